/*
 * Reads an application's bundle on disk to find its appcast feed and the update settings beside
 * it. manifest tests the application's flags first, then the embedded framework, and only then
 * reads Info.plist, from which feedText picks the address. Each failed step ends in an empty
 * result, so a caller cannot tell which one it was.
 */
#include "applications/updates/sparkle_app_validator.h"

#include <filesystem>
#include <system_error>

#include "platform/plist/plist.h"

namespace brivane {
namespace {

// SUFeedURL wins when it is a string; otherwise SUFeedURLs is tried, as a list or a dictionary.
// One element that is not a string rejects the whole collection.
std::optional<std::string> feedText(const platform::PlistValue& info) {
    if (const auto* single = info.find("SUFeedURL"); single != nullptr && single->isString())
        return single->string();
    const auto* several = info.find("SUFeedURLs");
    if (several == nullptr)
        return std::nullopt;
    if (several->isArray()) {
        const auto& list = several->array();
        for (const auto& element : list)
            if (!element.isString())
                return std::nullopt;
        if (list.empty())
            return std::nullopt;
        return list.front().string();
    }
    if (several->isDictionary()) {
        const auto& map = several->dictionary();
        for (const auto& [key, value] : map)
            if (!value.isString())
                return std::nullopt;
        if (map.empty())
            return std::nullopt;
        // Takes the first entry in the map's own iteration order; its key plays no part.
        return map.begin()->second.string();
    }
    return std::nullopt;
}

}  // namespace

std::optional<SparkleManifest> SparkleAppValidator::manifest(const ApplicationModel& app) const {
    if (app.isFromAppStore || app.isSystemApp || app.isRestricted)
        return std::nullopt;
    const std::string bundle = app.url.path();
    std::error_code error;
    // With an error code passed in, a path that cannot be examined counts as absent and does not
    // throw.
    if (!std::filesystem::exists(bundle + "/Contents/Frameworks/Sparkle.framework", error))
        return std::nullopt;
    platform::PlistValue info;
    try {
        info = platform::readPropertyListFile(bundle + "/Contents/Info.plist");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!info.isDictionary())
        return std::nullopt;
    const auto text = feedText(info);
    if (!text)
        return std::nullopt;
    auto url = platform::WebURL::parse(*text);
    if (!url || !url->isHTTPS())
        return std::nullopt;
    SparkleManifest manifest{*url, true, std::nullopt, std::nullopt};
    // The manifest starts with automatic updates allowed; only a value in the plist changes that.
    if (const auto automatic = info.booleanForKey("SUAllowsAutomaticUpdates"))
        manifest.allowsAutomaticUpdates = *automatic;
    manifest.edPublicKey = info.stringForKey("SUPublicEDKey");
    manifest.dsaPublicKeyFile = info.stringForKey("SUPublicDSAKeyFile");
    return manifest;
}

}  // namespace brivane
