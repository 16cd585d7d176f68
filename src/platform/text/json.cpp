#include "platform/text/json.h"

#include <cmath>
#include <limits>

namespace brivane::platform {

namespace {

constexpr int kMaximumDepth = 512;

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest reads well.
std::string withoutExceptionTag(const char* what) {
    std::string text = what;
    if (!text.empty() && text.front() == '[') {
        if (const std::size_t end = text.find("] "); end != std::string::npos) {
            text.erase(0, end + 2);
        }
    }
    return text;
}

// Nesting is counted before parsing, so a hostile text cannot exhaust the stack of a
// later recursive walk over the value.
bool nestsTooDeeply(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaximumDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

}  // namespace

std::string jsonText(const Json& value, JsonStyle style, JsonSlashes slashes) {
    std::string text;
    try {
        text = value.dump(style == JsonStyle::pretty ? 2 : -1);
    } catch (const Json::exception& e) {
        throw JsonError("The value could not be written as JSON: " + withoutExceptionTag(e.what()));
    }
    if (slashes == JsonSlashes::plain || text.find('/') == std::string::npos)
        return text;
    // A '/' can only stand inside a string in JSON text, so every one of them is escaped.
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

Json parseJson(std::string_view text) {
    if (nestsTooDeeply(text)) {
        throw JsonError("The data is not valid JSON: it nests deeper than " +
                        std::to_string(kMaximumDepth) + " levels.");
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw JsonError("The data is not valid JSON: " + withoutExceptionTag(e.what()));
    }
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> optionalInt64(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        constexpr double kLimit = 9223372036854775808.0;
        if (!std::isfinite(d) || std::trunc(d) != d || d < -kLimit || d >= kLimit) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::chrono::system_clock::time_point> optionalDate(const Json& object,
                                                                  std::string_view key) {
    const auto text = optionalString(object, key);
    return text ? parseISO8601(*text) : std::nullopt;
}

std::optional<Uuid> optionalUuid(const Json& object, std::string_view key) {
    const auto text = optionalString(object, key);
    return text ? Uuid::parse(*text) : std::nullopt;
}

}  // namespace brivane::platform
