/*
 * Turns an application's tile in the Dock into one resource that points at the Dock's preferences
 * file. The cheap test in shouldFetch uses identifiers gathered when the context was built; fetch
 * then reads the file again and looks for a tile that matches by bundle identifier or by path. An
 * unreadable file and a file without such a tile both give an empty result.
 */
#include "applications/leftovers/dock_icon_fetcher.h"

#include <algorithm>

#include "applications/leftovers/fetcher_support.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

std::string withoutFileScheme(std::string text) {
    constexpr std::string_view scheme = "file://";
    // Erasing moves the rest of the text left, so the next search starts at the same index.
    for (std::size_t at = text.find(scheme); at != std::string::npos; at = text.find(scheme, at))
        text.erase(at, scheme.size());
    return text;
}

bool tileBelongsTo(const platform::PlistValue& tileData, const ApplicationModel& application) {
    if (tileData.stringForKey("bundle-identifier") == application.bundleID)
        return true;
    const platform::PlistValue* fileData = tileData.find("file-data");
    if (fileData == nullptr)
        return false;
    const std::optional<std::string> urlString = fileData->stringForKey("_CFURLString");
    if (!urlString)
        return false;
    const auto decoded = platform::percentDecoded(withoutFileScheme(*urlString));
    // If decoding fails or gives invalid UTF-8, the stored string is compared untouched, scheme
    // included.
    const std::string compared = decoded && platform::isValidUtf8(*decoded) ? *decoded : *urlString;
    const std::string& bundlePath = application.url.path();
    return compared == bundlePath || compared == bundlePath + "/";
}

}  // namespace

bool DockIconFetcher::shouldFetch(const ApplicationModel& application,
                                  const FetcherContext& context) const {
    return context.dockedBundleIDs.contains(application.bundleID);
}

std::vector<AppResource> DockIconFetcher::fetch(const ApplicationModel& application,
                                                const FetcherContext& context) const {
    const platform::FileURL preferences =
        context.homeURL.appendingPathComponent("Library/Preferences/com.apple.dock.plist");
    const auto tiles = readDockTileData(preferences.path());
    if (!tiles)
        return {};
    // One matching tile is enough: an application with two tiles still yields a single resource.
    const bool matched = std::any_of(
        tiles->begin(), tiles->end(),
        [&](const platform::PlistValue& data) { return tileBelongsTo(data, application); });
    if (!matched)
        return {};
    context.report(preferences.path());
    // A registration: the url is where it is kept, never the application's to remove.
    return {AppResource::make(preferences, AppResource::Kind::dockEntry,
                              ApplicationGroupType::preferencesUser, 0,
                              AppResource::Source::bundleIDMatch(), application.bundleID)};
}

}  // namespace brivane
