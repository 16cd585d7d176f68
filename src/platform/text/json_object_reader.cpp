/*
 * Reads typed members out of a JSON object and reports problems through an exchangeable errors
 * object. A getter looks its member up, passes it to a conversion that returns either a value or
 * the kind of problem, and lets the shared required or optional template decide whether that
 * problem is raised. Lenient readers turn a mistyped object or optional member into an absent one,
 * while the required getters fail in both modes. Readers hold pointers to the JSON value and the
 * errors object, so both must outlive them.
 */
#include "platform/text/json_object_reader.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace brivane::platform {

namespace {

using Kind = JsonReadFailure::Kind;

class PlainErrors final : public JsonReadErrors {
  public:
    [[noreturn]] void fail(const JsonReadFailure& failure) const override {
        const std::string key = "\"" + std::string(failure.key) + "\"";
        switch (failure.kind) {
            case Kind::notAnObject:
                throw JsonError("The value is not a JSON object.");
            case Kind::missing:
            case Kind::null:
                throw JsonError("No value for key " + key + ".");
            // Wrong type, out of range and invalid text share this wording. The name comes from
            // `expected`, so a malformed identifier reads: Key "id" does not hold a UUID.
            default:
                throw JsonError("Key " + key + " does not hold a " + std::string(failure.expected) +
                                ".");
        }
    }
};

// The failure a conversion reports when it gives no value, and the field it names
// when that is not the one asked for (a string that is no UUID names "UUID").
template <typename T>
struct Converted {
    std::optional<T> value;
    // The default makes `return {}` in the conversions below mean "wrong type". It is read only
    // when `value` is empty.
    Kind problem = Kind::wrongType;
    std::string_view field = {};
};

// An integral JSON number as signed 128 bits would be ideal; two ranges do the same:
// negative values as int64, the rest as uint64.
template <typename T>
Converted<T> integer(const Json& json) {
    if (!json.is_number())
        return {};
    const Converted<T> outOfRange{std::nullopt, Kind::outOfRange};
    bool negative = false;
    std::int64_t negativeValue = 0;
    std::uint64_t value = 0;
    // Asked before is_number_integer, which is true for unsigned values too; reading one above
    // 2^63 - 1 as int64 would change it.
    if (json.is_number_unsigned()) {
        value = json.get<std::uint64_t>();
    } else if (json.is_number_integer()) {
        const auto n = json.get<std::int64_t>();
        negative = n < 0;
        negativeValue = n;
        value = negative ? 0 : static_cast<std::uint64_t>(n);
    } else {
        const double d = json.get<double>();
        // A fraction counts as out of range, not as a wrong type: 3.5 is refused here, while 3.0
        // goes on and becomes 3.
        if (!std::isfinite(d) || std::trunc(d) != d)
            return outOfRange;
        if (d < 0) {
            // -2^63 itself fits; every double above it converts exactly.
            if (d < -9223372036854775808.0)
                return outOfRange;
            negative = true;
            negativeValue = static_cast<std::int64_t>(d);
        } else {
            // This is 2^64. The largest uint64 has no exact double and would round up to this same
            // number, hence >=. The test must come before the cast, which is undefined for a
            // double outside the target's range.
            if (d >= 18446744073709551616.0)
                return outOfRange;
            value = static_cast<std::uint64_t>(d);
        }
    }
    if (negative) {
        // For an unsigned T the minimum is 0, so -1 read as uint32 is out of range. Narrowing to T
        // happens only after this test.
        if (negativeValue < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
            return outOfRange;
        return {static_cast<T>(negativeValue)};
    }
    // Compared as uint64 so that 9223372036854775808 is refused for int64 instead of wrapping to a
    // negative number.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return outOfRange;
    return {static_cast<T>(value)};
}

Converted<std::string> text(const Json& json) {
    if (!json.is_string())
        return {};
    return {json.get<std::string>()};
}

Converted<bool> boolean(const Json& json) {
    if (!json.is_boolean())
        return {};
    return {json.get<bool>()};
}

Converted<double> number(const Json& json) {
    if (!json.is_number())
        return {};
    return {json.get<double>()};
}

// A string that must parse as `field`: read as a String first, so only text that is
// there and does not parse names the field.
template <typename T, typename Parse>
Converted<T> parsed(const Json& json, std::string_view field, Parse parse) {
    if (!json.is_string())
        return {};
    if (auto value = parse(json.get_ref<const std::string&>()))
        return {std::move(value)};
    return {std::nullopt, Kind::invalidText, field};
}

Converted<Uuid> uuid(const Json& json) {
    return parsed<Uuid>(json, "UUID", [](const std::string& s) { return Uuid::parse(s); });
}

Converted<std::chrono::system_clock::time_point> date(const Json& json) {
    return parsed<std::chrono::system_clock::time_point>(
        json, "Date", [](const std::string& s) { return parseISO8601(s); });
}

// Static, because a lenient reader keeps a pointer to it after its constructor has returned.
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

}  // namespace

const JsonReadErrors& plainJsonReadErrors() {
    static const PlainErrors errors;
    return errors;
}

// "a" and "b" give "a.b"; with an empty path the result is just "b", without a leading dot.
std::string joinJsonPath(std::string_view path, std::string_view key) {
    return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

JsonObjectReader::JsonObjectReader(const Json& object, const JsonReadErrors& errors,
                                   std::string path, Optionals optionals)
    : object_(&object), errors_(&errors), path_(std::move(path)), optionals_(optionals) {
    if (object.is_object())
        return;
    // With the empty object in place, lookups find nothing, so a lenient reader over an array or a
    // number needs no further checks.
    if (optionals_ == Optionals::mistypedAbsent)
        object_ = &emptyObject();
    else
        fail(Kind::notAnObject, {}, path_, "Dictionary<String, Any>", &object);
}

JsonObjectReader JsonObjectReader::lenient(const Json& object) {
    return JsonObjectReader(object, plainJsonReadErrors(), {}, Optionals::mistypedAbsent);
}

// `valuePath` may view a temporary string built for this call, so an errors class must copy any
// text it wants to keep in its exception.
void JsonObjectReader::fail(Kind kind, std::string_view key, std::string_view valuePath,
                            std::string_view expected, const Json* found) const {
    errors_->fail(JsonReadFailure{kind, key, path_, valuePath, expected, found});
    std::abort();  // unreachable: a format's errors always throw
}

// Missing and null both give nullptr, in strict readers too. Otherwise the pointer leads into the
// object being read and is valid only as long as that member is.
const Json* JsonObjectReader::optionalMember(std::string_view key) const {
    const auto it = object_->find(std::string(key));
    if (it == object_->end() || it->is_null())
        return nullptr;
    return &*it;
}

// Unlike optionalMember, this tells missing from null: a null member is passed on as the found
// value, a missing one as nullptr.
const Json& JsonObjectReader::requiredMember(std::string_view key,
                                             std::string_view expected) const {
    const auto it = object_->find(std::string(key));
    if (it == object_->end())
        fail(Kind::missing, key, memberPath(key), expected, nullptr);
    if (it->is_null())
        fail(Kind::null, key, memberPath(key), expected, &*it);
    return *it;
}

template <typename T, typename Convert>
T JsonObjectReader::required(std::string_view key, std::string_view expected,
                             Convert convert) const {
    const Json& value = requiredMember(key, expected);
    Converted<T> converted = convert(value);
    // A field name set by the conversion wins over `expected`. For a UUID member, the number 5 is
    // reported as not a "String", but the text "xyz" as not a "UUID".
    if (!converted.value)
        fail(converted.problem, key, memberPath(key),
             converted.field.empty() ? expected : converted.field, &value);
    return *std::move(converted.value);
}

template <typename T, typename Convert>
std::optional<T> JsonObjectReader::optional(std::string_view key, std::string_view expected,
                                            Convert convert) const {
    const Json* value = optionalMember(key);
    if (value == nullptr)
        return std::nullopt;
    Converted<T> converted = convert(*value);
    // Only a strict reader raises a value that is present but unusable; a lenient one falls
    // through and returns the empty optional.
    if (!converted.value && optionals_ == Optionals::strict)
        fail(converted.problem, key, memberPath(key),
             converted.field.empty() ? expected : converted.field, value);
    return std::move(converted.value);
}

std::string JsonObjectReader::string(std::string_view key) const {
    return required<std::string>(key, "String", text);
}

std::optional<std::string> JsonObjectReader::optionalString(std::string_view key) const {
    return optional<std::string>(key, "String", text);
}

bool JsonObjectReader::boolean(std::string_view key) const {
    // The qualifier is needed: inside the class, plain `boolean` would name this method instead of
    // the conversion. The same holds for `number` and `uuid` below.
    return required<bool>(key, "Bool", platform::boolean);
}

std::optional<bool> JsonObjectReader::optionalBoolean(std::string_view key) const {
    return optional<bool>(key, "Bool", platform::boolean);
}

double JsonObjectReader::number(std::string_view key) const {
    return required<double>(key, "Double", platform::number);
}

std::optional<double> JsonObjectReader::optionalNumber(std::string_view key) const {
    return optional<double>(key, "Double", platform::number);
}

std::int64_t JsonObjectReader::int64(std::string_view key) const {
    return required<std::int64_t>(key, "Int64", integer<std::int64_t>);
}

std::optional<std::int64_t> JsonObjectReader::optionalInt64(std::string_view key) const {
    return optional<std::int64_t>(key, "Int64", integer<std::int64_t>);
}

std::int32_t JsonObjectReader::int32(std::string_view key) const {
    return required<std::int32_t>(key, "Int32", integer<std::int32_t>);
}

std::uint32_t JsonObjectReader::uint32(std::string_view key) const {
    return required<std::uint32_t>(key, "UInt32", integer<std::uint32_t>);
}

Uuid JsonObjectReader::uuid(std::string_view key) const {
    return required<Uuid>(key, "String", platform::uuid);
}

std::optional<Uuid> JsonObjectReader::optionalUuid(std::string_view key) const {
    return optional<Uuid>(key, "String", platform::uuid);
}

std::optional<std::chrono::system_clock::time_point> JsonObjectReader::optionalDate(
    std::string_view key) const {
    return optional<std::chrono::system_clock::time_point>(key, "String", date);
}

// All or nothing: one bad element fails the whole call, and an empty array gives an empty vector.
// There is no lenient form, so a missing or null member fails as well.
std::vector<std::string> JsonObjectReader::stringArray(std::string_view key) const {
    constexpr std::string_view kExpected = "Array<String>";
    const Json& value = requiredMember(key, kExpected);
    if (!value.is_array())
        fail(Kind::wrongType, key, memberPath(key), kExpected, &value);
    std::vector<std::string> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json& element = value[i];
        // The failure points at the element, not the array: for ["a", 3] the path ends in "[1]"
        // and the expected type is "String". A null element fails the same way.
        if (!element.is_string())
            fail(Kind::wrongType, key, memberPath(key) + "[" + std::to_string(i) + "]", "String",
                 &element);
        out.push_back(element.get<std::string>());
    }
    return out;
}

}  // namespace brivane::platform
