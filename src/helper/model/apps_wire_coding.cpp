#include "helper/model/apps_wire_coding.h"

namespace brivane::apps_wire {

namespace {

std::string quotedKey(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// A present member that is not null, or a "missing" error.
const platform::Json& requiredMember(const platform::Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null())
        throw AppsCodingError("No value for key " + quotedKey(key) + ".");
    return *found;
}

}  // namespace

platform::Json parseObject(const AppsWireBytes& bytes) {
    platform::Json value;
    try {
        value = platform::parseJson(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const platform::JsonError& error) {
        throw AppsCodingError("The data is not valid JSON: " + error.description());
    }
    if (!value.is_object())
        throw AppsCodingError("The data is not a JSON object.");
    return value;
}

platform::Uuid requiredUuid(const platform::Json& object, std::string_view key) {
    const platform::Json& member = requiredMember(object, key);
    if (!member.is_string())
        throw AppsCodingError("Key " + quotedKey(key) + " does not hold a string.");
    const auto uuid = platform::Uuid::parse(member.get_ref<const std::string&>());
    if (!uuid)
        throw AppsCodingError("Key " + quotedKey(key) + " does not hold a UUID.");
    return *uuid;
}

std::int64_t requiredInt64(const platform::Json& object, std::string_view key) {
    requiredMember(object, key);
    const auto value = platform::optionalInt64(object, key);
    if (!value)
        throw AppsCodingError("Key " + quotedKey(key) + " does not hold a 64-bit integer.");
    return *value;
}

std::string requiredString(const platform::Json& object, std::string_view key) {
    const platform::Json& member = requiredMember(object, key);
    if (!member.is_string())
        throw AppsCodingError("Key " + quotedKey(key) + " does not hold a string.");
    return member.get<std::string>();
}

std::optional<std::string> optionalString(const platform::Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw AppsCodingError("Key " + quotedKey(key) + " does not hold a string.");
    return found->get<std::string>();
}

AppsWireBytes encode(const platform::Json& object) {
    try {
        const std::string text = platform::jsonText(object, platform::JsonStyle::compact,
                                                    platform::JsonSlashes::escaped);
        return AppsWireBytes(text.begin(), text.end());
    } catch (const platform::JsonError& error) {
        throw AppsCodingError(error.description());
    }
}

}  // namespace brivane::apps_wire
