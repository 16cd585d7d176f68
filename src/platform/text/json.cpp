/*
 * Writes and parses JSON text through nlohmann/json and turns the library's exceptions into
 * JsonError with a readable message. Parsing first scans the raw text for its nesting depth and
 * only then runs the library's parser. The single-member getters build a short-lived lenient
 * reader over the object, so the rules for absent or mistyped members live in that reader alone.
 */
#include "platform/text/json.h"

#include "platform/text/json_object_reader.h"

namespace brivane::platform {

namespace {

// The comment on parseJson in the header states this number too, so change both together. Level
// 512 still passes; the 513th open bracket is refused.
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
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string, so brackets inside text stay uncounted. Broken or unbalanced text is left
            // for the parser to refuse.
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

}  // namespace

std::string jsonText(const Json& value, JsonStyle style, JsonSlashes slashes) {
    std::string text;
    try {
        // An indent of -1 makes dump write everything on one line without spaces; 2 gives one
        // member a line.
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
        // Catching the library's base exception covers syntax errors and also numbers too large
        // for a double, such as 1e999.
        throw JsonError("The data is not valid JSON: " + withoutExceptionTag(e.what()));
    }
}

// The reader only points at `object` and is gone at the end of the statement; the returned string
// is a copy.
std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    return JsonObjectReader::lenient(object).optionalString(key);
}

std::optional<std::int64_t> optionalInt64(const Json& object, std::string_view key) {
    return JsonObjectReader::lenient(object).optionalInt64(key);
}

std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    return JsonObjectReader::lenient(object).optionalNumber(key);
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    return JsonObjectReader::lenient(object).optionalBoolean(key);
}

std::optional<std::chrono::system_clock::time_point> optionalDate(const Json& object,
                                                                  std::string_view key) {
    return JsonObjectReader::lenient(object).optionalDate(key);
}

std::optional<Uuid> optionalUuid(const Json& object, std::string_view key) {
    return JsonObjectReader::lenient(object).optionalUuid(key);
}

}  // namespace brivane::platform
