// The wire format's and the task model's way of reading JSON: the platform's object
// reader, with every failure a PerformanceDecodingError of the kind and coding path the
// peer expects. Includes nlohmann/json: for .cpp files only.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "helper/model/performance_decoding_error.h"
#include "platform/text/json_object_reader.h"

namespace brivane::strict_json {

using platform::Json;

// "a string", "a number", "null", ... for messages.
std::string_view foundDescription(const Json& value);

[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected,
                               const Json& found);

// Parses text; anything that is not JSON is dataCorrupted.
Json parse(std::string_view bytes);

// The failures as PerformanceDecodingErrors.
const platform::JsonReadErrors& decodingErrors();

// A reader of one object at `path`; typeMismatch when `object` is not an object.
class ObjectReader : public platform::JsonObjectReader {
  public:
    ObjectReader(const Json& object, std::string path)
        : JsonObjectReader(object, decodingErrors(), std::move(path)) {}
};

// A tagged value whose JSON form is an object with exactly one member named after its
// case: the index of that case in `caseNames`, ignoring members of other names.
// typeMismatch "Invalid number of keys found, expected one." otherwise.
std::size_t singleCaseIndex(const Json& object, std::span<const std::string_view> caseNames,
                            const std::string& path);

}  // namespace brivane::strict_json
