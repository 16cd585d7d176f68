/*
 * Converts an application's identity to and from compact JSON, and supplies its text form and its
 * hash. Decoding is strict about the two members it needs and ignores others, while encoding
 * writes just those two.
 */
#include "applications/model/app_identity.h"

#include "helper/model/model_hash.h"
#include "platform/text/json.h"

namespace brivane {

namespace {

// A missing member and one of the wrong type give different messages; a JSON null counts as
// present, so it is reported as not being a string.
std::string requiredText(const platform::Json& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end())
        throw platform::JsonError(std::string("AppIdentity: missing key \"") + key + "\"");
    if (!member->is_string())
        throw platform::JsonError(std::string("AppIdentity: \"") + key + "\" is not a string");
    return member->get<std::string>();
}

}  // namespace

std::string AppIdentity::description() const {
    return bundleID + "|" + urlPath;
}

std::string encodeAppIdentity(const AppIdentity& identity) {
    platform::Json object = platform::Json::object();
    object["bundleID"] = identity.bundleID;
    object["urlPath"] = identity.urlPath;
    return platform::jsonText(object, platform::JsonStyle::compact);
}

AppIdentity decodeAppIdentity(std::string_view json) {
    const platform::Json object = platform::parseJson(json);
    if (!object.is_object())
        throw platform::JsonError("AppIdentity: expected an object");
    // Braces evaluate from left to right, so when both members are wrong the error names
    // "bundleID".
    return AppIdentity{requiredText(object, "bundleID"), requiredText(object, "urlPath")};
}

}  // namespace brivane

std::size_t std::hash<brivane::AppIdentity>::operator()(
    const brivane::AppIdentity& identity) const noexcept {
    // Covers the same two fields as the defaulted equality, so equal identities hash alike.
    std::size_t seed = std::hash<std::string>{}(identity.bundleID);
    brivane::model_hash::combine(seed, std::hash<std::string>{}(identity.urlPath));
    return seed;
}
