// The JSON conventions of every store, record and wire message: objects with sorted
// keys (byte order), pretty or compact text, slashes escaped as the platform encoder
// does, dates as ISO-8601 UTC with milliseconds, UUIDs as upper-case text, and absent
// optionals written as null. The one header that brings in nlohmann/json: include it
// from .cpp files only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/error.h"
#include "platform/core/uuid.h"
#include "platform/text/iso8601.h"

namespace brivane::platform {

// nlohmann::json keeps object members in a std::map, so keys come out sorted.
using Json = nlohmann::json;

class JsonError : public Error {
  public:
    using Error::Error;
};

enum class JsonStyle {
    pretty,   // two-space indent, one member a line
    compact,  // no white space at all
};

enum class JsonSlashes {
    escaped,  // "/" written as "\/", the platform encoder's default; readers take both
    plain,
};

// Throws JsonError when a string is not valid UTF-8.
std::string jsonText(const Json& value, JsonStyle style = JsonStyle::pretty,
                     JsonSlashes slashes = JsonSlashes::escaped);

// Throws JsonError, saying where and why, for anything that is not one JSON value
// (also for nesting deeper than 512 levels).
Json parseJson(std::string_view text);

template <typename T>
Json optionalToJson(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// One member of an object read leniently (JsonObjectReader::lenient): a missing member,
// null, a value of another type or a text that does not parse all give no value.
// optionalInt64 takes integral numbers only (3 or 3.0, not 3.5, nothing outside the
// 64-bit range).
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInt64(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<std::chrono::system_clock::time_point> optionalDate(const Json& object,
                                                                  std::string_view key);
std::optional<Uuid> optionalUuid(const Json& object, std::string_view key);

// A Uuid becomes its upper-case text: Json(uuid), optionalToJson(maybeUuid).
inline void to_json(Json& json, const Uuid& uuid) {
    json = uuid.string();
}

}  // namespace brivane::platform

// A point in time becomes its ISO-8601 text with milliseconds: Json(time).
namespace nlohmann {
template <typename Duration>
struct adl_serializer<std::chrono::time_point<std::chrono::system_clock, Duration>> {
    template <typename BasicJson>
    static void to_json(BasicJson& j,
                        const std::chrono::time_point<std::chrono::system_clock, Duration>& time) {
        j = brivane::platform::formatISO8601(time);
    }
};
}  // namespace nlohmann
