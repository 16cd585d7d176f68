/*
 * Turns the text of resource files into values, with no state kept between calls. The two manifest
 * decoders parse a document into a JSON object and hand it to small readers, one per member. Each
 * reader reports failure as `false`, and the first failure makes the whole decoder return no
 * value, so a caller never sees a half-filled manifest. For the line-based lists, separate
 * functions read a file, cut its text into lines and a line into fields, and interpret single
 * fields. The last of them joins a base folder and a relative path.
 */
#include "scan/knowledge_base_resources.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/core/locations.h"
#include "platform/text/json.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using platform::Json;

// Decoding of one member: `false` means the document does not decode.
bool readString(const Json& object, const char* key, bool required,
                std::optional<std::string>& out) {
    // A missing key and an explicit null count as the same thing. When the member is optional,
    // both succeed and leave `out` as it was, so callers pass in an empty optional.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return !required;
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

bool readRequiredString(const Json& object, const char* key, std::string& out) {
    std::optional<std::string> value;
    if (!readString(object, key, true, value))
        return false;
    // With `required` set, readString succeeds only after it has filled `value`, so the
    // dereference never meets an empty optional.
    out = std::move(*value);
    return true;
}

bool readBool(const Json& object, const char* key, bool required, std::optional<bool>& out) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return !required;
    if (!found->is_boolean())
        return false;
    out = found->get<bool>();
    return true;
}

bool readInt(const Json& object, const char* key, std::int64_t& out) {
    // There is no `required` switch here: a missing key fails at once, and a null falls through
    // the number tests to the final `false`.
    const auto found = object.find(key);
    if (found == object.end())
        return false;
    if (found->is_number_integer()) {
        // An unsigned value above the signed maximum would wrap in the conversion below:
        // 9223372036854775808 would come out negative. It is refused instead.
        if (found->is_number_unsigned() &&
            found->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = found->get<std::int64_t>();
        return true;
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // 2.0 is taken as 2, while 2.5 is refused. The bound lies just under 2^63 (about
        // 9.223e18), so the cast below cannot overflow.
        if (std::trunc(value) != value || std::abs(value) >= 9.2e18)
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    return false;
}

// An array member whose every element decodes with `decode`.
template <typename T, typename Decode>
bool readArray(const Json& object, const char* key, bool required,
               std::optional<std::vector<T>>& out, Decode decode) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return !required;
    if (!found->is_array())
        return false;
    // Elements gather in a local vector, so `out` is set only once all of them have decoded. An
    // empty array still sets `out`, to an empty vector, which keeps it distinct from a missing
    // key.
    std::vector<T> values;
    values.reserve(found->size());
    for (const Json& element : *found) {
        T value;
        if (!decode(element, value))
            return false;
        values.push_back(std::move(value));
    }
    out = std::move(values);
    return true;
}

bool decodeRule(const Json& json, AppCacheRule& rule) {
    if (!json.is_object())
        return false;
    std::optional<bool> selected;
    if (!readRequiredString(json, "name", rule.name) ||
        !readString(json, "cacheName", false, rule.cacheName) ||
        !readRequiredString(json, "path", rule.path) ||
        !readString(json, "bundleID", false, rule.bundleID) ||
        !readBool(json, "defaultSelected", true, selected)) {
        return false;
    }
    rule.defaultSelected = *selected;
    return true;
}

// Unlike in a rule or a group, the selection stays optional here, so that candidateRules can tell
// an unset value from an explicit false.
bool decodeLocation(const Json& json, AppCacheRuleLocation& location) {
    return json.is_object() && readString(json, "cacheName", false, location.cacheName) &&
           readRequiredString(json, "path", location.path) &&
           readString(json, "bundleID", false, location.bundleID) &&
           readBool(json, "defaultSelected", false, location.defaultSelected);
}

bool decodeGroup(const Json& json, AppCacheRuleGroup& group) {
    if (!json.is_object())
        return false;
    std::optional<bool> selected;
    std::optional<std::vector<AppCacheRuleLocation>> locations;
    if (!readString(json, "id", false, group.id) || !readRequiredString(json, "name", group.name) ||
        !readString(json, "bundleID", false, group.bundleID) ||
        !readBool(json, "defaultSelected", true, selected) ||
        !readArray(json, "locations", true, locations, decodeLocation)) {
        return false;
    }
    group.defaultSelected = *selected;
    group.locations = std::move(*locations);
    return true;
}

bool decodeAlias(const Json& json, AppCacheOwnerAlias& alias) {
    return json.is_object() && readRequiredString(json, "identifier", alias.identifier) &&
           readRequiredString(json, "name", alias.name);
}

bool decodeText(const Json& json, std::string& text) {
    if (!json.is_string())
        return false;
    text = json.get<std::string>();
    return true;
}

// Malformed text and a valid document whose top level is not an object, such as `[1]`, both end in
// no value. Exceptions other than JsonError pass through to the caller.
std::optional<Json> parseObject(std::string_view text) {
    try {
        Json json = platform::parseJson(text);
        if (json.is_object())
            return json;
    } catch (const platform::JsonError&) {
    }
    return std::nullopt;
}

// Where a line-end character starts at `i`, its length in bytes; else 0.
std::size_t lineBreakLength(std::string_view text, std::size_t i) {
    // Plain `char` may be signed, in which case a byte such as 0xC2 would be negative and never
    // equal the constants below.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f')
        return 1;
    // The length tests here and below keep a sequence cut off at the end of the text from being
    // read past it; such bytes count as ordinary text.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
        return 2;  // NEL
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xA8 || last == 0xA9)
            return 3;  // LINE and PARAGRAPH SEPARATOR
    }
    return 0;
}

}  // namespace

std::vector<AppCacheRule> AppCacheRulesManifest::candidateRules() const {
    std::vector<AppCacheRule> candidates;
    if (rules)
        candidates = *rules;
    if (groups) {
        for (const AppCacheRuleGroup& group : *groups) {
            for (const AppCacheRuleLocation& location : group.locations) {
                // The fallbacks test presence, not content: a location that says false stays false
                // in a group that says true. The values are given by position, so their order has
                // to follow the fields of AppCacheRule.
                candidates.push_back(
                    AppCacheRule{group.name, location.cacheName, location.path,
                                 location.bundleID ? location.bundleID : group.bundleID,
                                 location.defaultSelected.value_or(group.defaultSelected)});
            }
        }
    }
    return candidates;
}

std::optional<AppCacheRulesManifest> decodeAppCacheRulesManifest(std::string_view text) {
    const auto json = parseObject(text);
    if (!json)
        return std::nullopt;
    AppCacheRulesManifest manifest;
    // Only the version is required, so a document with nothing else decodes and yields no
    // candidate rules. One bad element in any list rejects the whole manifest.
    if (!readInt(*json, "version", manifest.version) ||
        !readArray(*json, "rules", false, manifest.rules, decodeRule) ||
        !readArray(*json, "groups", false, manifest.groups, decodeGroup) ||
        !readArray(*json, "ownerAliases", false, manifest.ownerAliases, decodeAlias)) {
        return std::nullopt;
    }
    return manifest;
}

std::optional<ProtectedBundleIDsManifest> decodeProtectedBundleIDsManifest(std::string_view text) {
    const auto json = parseObject(text);
    if (!json)
        return std::nullopt;
    ProtectedBundleIDsManifest manifest;
    std::optional<std::vector<std::string>> ids;
    if (!readInt(*json, "version", manifest.version) ||
        !readArray(*json, "ids", true, ids, decodeText)) {
        return std::nullopt;
    }
    manifest.ids = std::move(*ids);
    return manifest;
}

std::optional<std::string> readUtf8TextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream contents;
    // With an empty file this insertion sets the fail bit of `contents`, not of `in`, so an empty
    // file is not mistaken for a read error.
    contents << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string text = contents.str();
    if (!platform::isValidUtf8(text))
        return std::nullopt;
    return text;
}

std::vector<std::string> splitResourceLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = lineBreakLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        // For "a\r\nb", the CR at 1 adds "a" and moves `start` to 2. The LF at 2 then finds
        // nothing between `start` and `i`, so no empty line is added.
        if (i > start)
            lines.emplace_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    // The last line needs no line end: in the same example, "b" is added here.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> splitResourceFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        // Empty fields are kept so that positions hold: "a||b" gives "a", "" and "b", "a|" gives
        // "a" and "", and an empty line gives one empty field.
        const std::size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

int parseResourceGroupType(std::string_view field) {
    std::string_view digits = field;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return -1;
    // from_chars accepts a minus sign of its own, so without this check "+-5" would pass as a
    // number.
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return -1;
    if (negative)
        value = -value;
    // The wider type lets the magnitude of -2147483648 be read before it is negated. The text "-1"
    // also gives -1, so a caller cannot tell it from a refused field.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(value);
}

bool isResourceRegexFlag(std::string_view field) {
    return platform::trimmingWhitespace(field) == "true";
}

std::string resourceRowPath(std::string_view base, std::string_view relative,
                            const std::string& homeDir) {
    std::string path;
    for (const char c : base) {
        if (c == '~') {
            path += homeDir;
        } else {
            path += c;
        }
    }
    // The test looks at `base`, not at the expanded path: a base that starts with "~" stays under
    // the home folder even though its expansion may begin with a slash.
    if (!base.empty() && base.front() == '/')
        path = platform::systemPath(path);
    // Slashes are stripped on both sides of the joint and one is put back: with home "/Users/me",
    // "~/Library/" and "/Caches" give "/Users/me/Library/Caches". The size test keeps a lone "/"
    // from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    if (relative.empty())
        return path;
    if (path.empty())
        return std::string(relative);
    // A path that is just "/" already ends in the separator, and a second one would give "//name".
    if (path != "/")
        path += '/';
    path += relative;
    return path;
}

}  // namespace brivane
