#include "helper/model/strict_json_reader.h"

#include <cmath>
#include <limits>

namespace brivane::strict_json {

namespace {

using Kind = PerformanceDecodingError::Kind;

// An integral JSON number as signed 128 bits would be ideal; two checks do the same:
// negative values as int64, the rest as uint64.
struct Integral {
    bool negative = false;
    std::int64_t negativeValue = 0;
    std::uint64_t value = 0;
};

std::optional<Integral> integral(const Json& json) {
    if (json.is_number_unsigned())
        return Integral{false, 0, json.get<std::uint64_t>()};
    if (json.is_number_integer()) {
        const auto n = json.get<std::int64_t>();
        if (n < 0)
            return Integral{true, n, 0};
        return Integral{false, 0, static_cast<std::uint64_t>(n)};
    }
    if (json.is_number_float()) {
        const double d = json.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d)
            return std::nullopt;
        if (d < 0) {
            if (d < -9223372036854775808.0)
                return std::nullopt;
            return Integral{true, static_cast<std::int64_t>(d), 0};
        }
        if (d >= 18446744073709551616.0)
            return std::nullopt;
        return Integral{false, 0, static_cast<std::uint64_t>(d)};
    }
    return std::nullopt;
}

[[noreturn]] void doesNotFit(const std::string& path, const Json& json, std::string_view type) {
    throw PerformanceDecodingError(
        Kind::dataCorrupted, path,
        "Parsed JSON number <" + json.dump() + "> does not fit in " + std::string(type) + ".");
}

template <typename T>
T integerOfWidth(const Json& json, const std::string& path, std::string_view type) {
    if (!json.is_number())
        typeMismatch(path, type, json);
    const auto n = integral(json);
    if (!n)
        doesNotFit(path, json, type);
    if (n->negative) {
        if (n->negativeValue < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
            doesNotFit(path, json, type);
        return static_cast<T>(n->negativeValue);
    }
    if (n->value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        doesNotFit(path, json, type);
    return static_cast<T>(n->value);
}

}  // namespace

std::string joinPath(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string_view foundDescription(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "a dictionary";
        default:
            return "a number";
    }
}

void typeMismatch(const std::string& path, std::string_view expected, const Json& found) {
    throw PerformanceDecodingError(Kind::typeMismatch, path,
                                   "Expected to decode " + std::string(expected) + " but found " +
                                       std::string(foundDescription(found)) + " instead.");
}

Json parse(std::string_view bytes) {
    try {
        return platform::parseJson(bytes);
    } catch (const platform::JsonError& e) {
        throw PerformanceDecodingError(Kind::dataCorrupted, {},
                                       "The given data was not valid JSON. " + e.description());
    }
}

ObjectReader::ObjectReader(const Json& object, std::string path)
    : object_(object), path_(std::move(path)) {
    if (!object_.is_object())
        typeMismatch(path_, "Dictionary<String, Any>", object_);
}

const Json* ObjectReader::optionalMember(std::string_view key) const {
    const auto it = object_.find(std::string(key));
    if (it == object_.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& ObjectReader::requiredMember(std::string_view key, std::string_view expected) const {
    const auto it = object_.find(std::string(key));
    if (it == object_.end()) {
        throw PerformanceDecodingError(
            Kind::keyNotFound, path_, "No value associated with key \"" + std::string(key) + "\".");
    }
    if (it->is_null()) {
        throw PerformanceDecodingError(
            Kind::valueNotFound, joinPath(path_, key),
            "Expected " + std::string(expected) + " value but found null instead.");
    }
    return *it;
}

std::string ObjectReader::string(std::string_view key) const {
    const Json& value = requiredMember(key, "String");
    if (!value.is_string())
        typeMismatch(joinPath(path_, key), "String", value);
    return value.get<std::string>();
}

std::optional<std::string> ObjectReader::optionalString(std::string_view key) const {
    const Json* value = optionalMember(key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        typeMismatch(joinPath(path_, key), "String", *value);
    return value->get<std::string>();
}

bool ObjectReader::boolean(std::string_view key) const {
    const Json& value = requiredMember(key, "Bool");
    if (!value.is_boolean())
        typeMismatch(joinPath(path_, key), "Bool", value);
    return value.get<bool>();
}

double ObjectReader::number(std::string_view key) const {
    const Json& value = requiredMember(key, "Double");
    if (!value.is_number())
        typeMismatch(joinPath(path_, key), "Double", value);
    return value.get<double>();
}

std::int64_t ObjectReader::int64(std::string_view key) const {
    return integerOfWidth<std::int64_t>(requiredMember(key, "Int64"), joinPath(path_, key),
                                        "Int64");
}

std::int32_t ObjectReader::int32(std::string_view key) const {
    return integerOfWidth<std::int32_t>(requiredMember(key, "Int32"), joinPath(path_, key),
                                        "Int32");
}

std::uint32_t ObjectReader::uint32(std::string_view key) const {
    return integerOfWidth<std::uint32_t>(requiredMember(key, "UInt32"), joinPath(path_, key),
                                         "UInt32");
}

platform::Uuid ObjectReader::uuid(std::string_view key) const {
    const std::string text = string(key);
    const auto parsed = platform::Uuid::parse(text);
    if (!parsed) {
        throw PerformanceDecodingError(Kind::dataCorrupted, joinPath(path_, key),
                                       "Attempted to decode UUID from invalid UUID string.");
    }
    return *parsed;
}

std::optional<platform::Uuid> ObjectReader::optionalUuid(std::string_view key) const {
    if (optionalMember(key) == nullptr)
        return std::nullopt;
    return uuid(key);
}

std::vector<std::string> ObjectReader::stringArray(std::string_view key) const {
    const Json& value = requiredMember(key, "Array<String>");
    const std::string path = joinPath(path_, key);
    if (!value.is_array())
        typeMismatch(path, "Array<String>", value);
    std::vector<std::string> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json& element = value[i];
        if (!element.is_string())
            typeMismatch(path + "[" + std::to_string(i) + "]", "String", element);
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::size_t singleCaseIndex(const Json& object, std::span<const std::string_view> caseNames,
                            const std::string& path) {
    if (!object.is_object())
        typeMismatch(path, "Dictionary<String, Any>", object);
    std::optional<std::size_t> found;
    std::size_t count = 0;
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        if (object.contains(std::string(caseNames[i]))) {
            found = i;
            ++count;
        }
    }
    if (count != 1) {
        throw PerformanceDecodingError(Kind::typeMismatch, path,
                                       "Invalid number of keys found, expected one.");
    }
    return *found;
}

}  // namespace brivane::strict_json
