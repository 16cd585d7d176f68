// Strict reading of a JSON object member by member, as the wire format and the task
// model's JSON forms need it: required members must be there with the right type,
// optionals may be missing or null, integers must fit their field. Every failure is a
// PerformanceDecodingError naming where it happened. Includes nlohmann/json: for .cpp
// files only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_decoding_error.h"
#include "platform/core/uuid.h"
#include "platform/text/json.h"

namespace brivane::strict_json {

using platform::Json;

std::string joinPath(const std::string& path, std::string_view key);

// "a string", "a number", "null", ... for messages.
std::string_view foundDescription(const Json& value);

[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected,
                               const Json& found);

// Parses text; anything that is not JSON is dataCorrupted.
Json parse(std::string_view bytes);

class ObjectReader {
  public:
    // Throws typeMismatch when `object` is not an object.
    ObjectReader(const Json& object, std::string path);

    const Json& object() const { return object_; }
    const std::string& path() const { return path_; }

    // The member, or nullptr when it is missing or null.
    const Json* optionalMember(std::string_view key) const;
    // The member; keyNotFound when missing, valueNotFound when null.
    const Json& requiredMember(std::string_view key, std::string_view expected) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool boolean(std::string_view key) const;
    double number(std::string_view key) const;
    std::int64_t int64(std::string_view key) const;
    std::int32_t int32(std::string_view key) const;
    std::uint32_t uint32(std::string_view key) const;
    platform::Uuid uuid(std::string_view key) const;
    std::optional<platform::Uuid> optionalUuid(std::string_view key) const;
    std::vector<std::string> stringArray(std::string_view key) const;

  private:
    const Json& object_;
    std::string path_;
};

// A tagged value whose JSON form is an object with exactly one member named after its
// case: the index of that case in `caseNames`, ignoring members of other names.
// typeMismatch "Invalid number of keys found, expected one." otherwise.
std::size_t singleCaseIndex(const Json& object, std::span<const std::string_view> caseNames,
                            const std::string& path);

}  // namespace brivane::strict_json
