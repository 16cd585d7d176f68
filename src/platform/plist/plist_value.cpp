#include "platform/plist/plist_value.h"

namespace brivane::platform {

namespace {

const char* typeName(PlistType type) {
    switch (type) {
        case PlistType::boolean:
            return "boolean";
        case PlistType::integer:
            return "integer";
        case PlistType::real:
            return "real";
        case PlistType::string:
            return "string";
        case PlistType::data:
            return "data";
        case PlistType::date:
            return "date";
        case PlistType::array:
            return "array";
        case PlistType::dictionary:
            return "dictionary";
    }
    return "unknown";
}

template <typename T, typename Storage>
auto& access(Storage& storage, PlistType actual, PlistType wanted) {
    if (actual != wanted) {
        throw PlistError(std::string("Property-list value is a ") + typeName(actual) + ", not a " +
                         typeName(wanted) + ".");
    }
    return std::get<T>(storage);
}

}  // namespace

std::string PlistInteger::toString() const {
    return fitsSigned() ? std::to_string(signedValue()) : std::to_string(unsignedValue());
}

bool PlistValue::boolean() const {
    return access<bool>(storage_, type(), PlistType::boolean);
}
PlistInteger PlistValue::integer() const {
    return access<PlistInteger>(storage_, type(), PlistType::integer);
}
double PlistValue::real() const {
    return access<double>(storage_, type(), PlistType::real);
}
const std::string& PlistValue::string() const {
    return access<std::string>(storage_, type(), PlistType::string);
}
const PlistData& PlistValue::data() const {
    return access<PlistData>(storage_, type(), PlistType::data);
}
PlistDate PlistValue::date() const {
    return access<PlistDate>(storage_, type(), PlistType::date);
}
const PlistArray& PlistValue::array() const {
    return access<PlistArray>(storage_, type(), PlistType::array);
}
PlistArray& PlistValue::array() {
    return access<PlistArray>(storage_, type(), PlistType::array);
}
const PlistDictionary& PlistValue::dictionary() const {
    return access<PlistDictionary>(storage_, type(), PlistType::dictionary);
}
PlistDictionary& PlistValue::dictionary() {
    return access<PlistDictionary>(storage_, type(), PlistType::dictionary);
}

const PlistValue* PlistValue::find(std::string_view key) const {
    const auto* dict = std::get_if<PlistDictionary>(&storage_);
    if (dict == nullptr)
        return nullptr;
    const auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

std::optional<std::string> PlistValue::stringForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    if (member == nullptr || !member->isString())
        return std::nullopt;
    return member->string();
}

std::optional<bool> PlistValue::booleanForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    if (member == nullptr || !member->isBoolean())
        return std::nullopt;
    return member->boolean();
}

const PlistArray* PlistValue::arrayForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    return member == nullptr ? nullptr : std::get_if<PlistArray>(&member->storage_);
}

const PlistDictionary* PlistValue::dictionaryForKey(std::string_view key) const {
    const PlistValue* member = find(key);
    return member == nullptr ? nullptr : std::get_if<PlistDictionary>(&member->storage_);
}

}  // namespace brivane::platform
