#include "app/preferences/release_feed.h"

#include "applications/updates/sparkle_feed_fetcher.h"
#include "applications/updates/update_check_support.h"
#include "applications/updates/version_comparison.h"
#include "platform/core/error.h"
#include "platform/plist/user_defaults.h"

namespace brivane {

namespace {

// The same limits as every other application's feed.
constexpr double kRequestTimeout = 4;
constexpr double kResourceTimeout = 5;

}  // namespace

std::string releaseFeedURL(const platform::UserDefaults& defaults) {
    if (auto value = defaults.stringForKey(kReleaseFeedURLKey); value && !value->empty()) {
        return *value;
    }
    return std::string(kDefaultReleaseFeedURL);
}

std::optional<AvailableRelease> releaseNewerThan(const std::optional<SparkleLatestRelease>& latest,
                                                 const AppVersion& running) {
    if (!latest) {
        return std::nullopt;
    }
    // "?" is a version the bundle could not tell.
    const auto known = [](const std::string& text) {
        return text.empty() || text == "?" ? std::nullopt : std::optional(text);
    };
    const auto offer = appcastOffer(*latest, running.shortVersion, known(running.build));
    if (!offer) {
        return std::nullopt;
    }
    return AvailableRelease{
        offer->availableVersion,
        latest->releaseNotesURL ? latest->releaseNotesURL->absoluteString() : std::string(),
        {}};
}

std::vector<std::string> releasePageHosts(const platform::WebURL& feedURL) {
    std::vector<std::string> hosts{feedURL.host()};
    for (const std::string_view host : kPublisherReleaseNotesHosts) {
        if (host != feedURL.host()) {
            hosts.emplace_back(host);
        }
    }
    return hosts;
}

ReleaseLookup appcastReleaseLookup(ReleaseFeedSettings settings) {
    return [settings = std::move(settings)]() -> std::optional<AvailableRelease> {
        const auto url = platform::WebURL::parse(settings.feedURL());
        if (!url || !url->isHTTPS()) {
            throw Error("The update feed's address is not an https address.");
        }
        // A session of its own for each check: checks are rare, and no thread waits idle
        // between them.
        SparkleFeedFetcher fetcher;
        fetcher.timeout = kRequestTimeout;
        fetcher.system = settings.system;
        fetcher.session = makeUpdateSession(settings.caFile, kRequestTimeout, kResourceTimeout);
        const SparkleFeedFetch fetch = fetcher.fetchFeed(*url);
        if (fetch.failure) {
            throw Error(*fetch.failure);
        }
        // Without a release for this system (only betas, another system's or one that needs
        // a newer system) there is nothing newer to offer.
        auto release = releaseNewerThan(fetch.latest, settings.runningVersion());
        if (release) {
            release->pageHosts = releasePageHosts(*url);
        }
        return release;
    };
}

}  // namespace brivane
