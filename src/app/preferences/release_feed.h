// Where the application's own updater looks for releases: an appcast feed read over the
// project's HTTPS client, its address a setting in the user defaults. A check reads the
// setting afresh, asks the feed for its newest stable release and keeps it only when it
// is newer than the running version.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/self_updater.h"
#include "app/preferences/app_version.h"
#include "applications/updates/sparkle_feed_fetcher.h"
#include "platform/net/web_url.h"

namespace brivane::platform {
class UserDefaults;
}

namespace brivane {

inline constexpr std::string_view kReleaseFeedURLKey = "selfUpdate.feedURL";
inline constexpr std::string_view kDefaultReleaseFeedURL = "https://brivane.com/appcast.xml";
// The hosts the publisher keeps release notes on, whatever feed the setting names.
inline constexpr std::string_view kPublisherReleaseNotesHosts[] = {"brivane.com",
                                                                   "www.brivane.com"};

// The setting when it holds a non-empty text, else the default. Only an https address is
// ever asked.
std::string releaseFeedURL(const platform::UserDefaults& defaults);

// The feed's release when it is above the running one (by build when both have one, else
// by short version); its page is the item's release notes link (never its download).
std::optional<AvailableRelease> releaseNewerThan(const std::optional<SparkleLatestRelease>& latest,
                                                 const AppVersion& running);

struct ReleaseFeedSettings {
    std::function<std::string()> feedURL;
    std::function<AppVersion()> runningVersion = mainBundleAppVersion;
    // PEM certificates trusted in place of the system's; none in the product.
    std::optional<std::string> caFile = std::nullopt;
    // The system the feed's items must be for: the one this program runs on.
    AppcastSystem system = AppcastSystem::running();
};

// The hosts a release's notes page may be on: the feed's own and the publisher's.
std::vector<std::string> releasePageHosts(const platform::WebURL& feedURL);

// Blocks for at most the feed's time-outs (4 s a request, 5 s in all). Throws an Error
// saying why when the feed cannot be read or lists no release. The release's page hosts
// are those of releasePageHosts.
ReleaseLookup appcastReleaseLookup(ReleaseFeedSettings settings);

}  // namespace brivane
