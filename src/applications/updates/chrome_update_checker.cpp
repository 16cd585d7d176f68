/*
 * Looks up the newest Chrome version per release channel and compares it with the installed
 * editions. Candidates are first grouped by channel, then one task per channel asks the dashboard
 * and stores its version in a map guarded by a lock. Once the tasks are done or the overall
 * deadline has passed, the caller copies that map and evaluates each group against its channel's
 * version. A failed lookup becomes an absent entry, not an error.
 */
#include "applications/updates/chrome_update_checker.h"

#include <mutex>

#include "applications/updates/update_endpoints.h"
#include "applications/updates/version_comparison.h"
#include "platform/text/json.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {

ChromeUpdateChecker ChromeUpdateChecker::standard(const UpdateEndpoints& endpoints) {
    ChromeUpdateChecker checker;
    checker.session = makeUpdateSession(endpoints.caFile, 4, 5);
    checker.dashboardURL = endpoints.chromeReleaseDashboardURL();
    checker.releaseNotesURL = platform::WebURL::parse(endpoints.chromeReleaseNotes);
    return checker;
}

const std::map<std::string, std::string>& ChromeUpdateChecker::chromeChannelsByBundleID() {
    // Built once on first use and kept for the program's life, so the references handed out stay
    // valid and iterators from separate calls belong to the same map.
    static const std::map<std::string, std::string> channels{
        {"com.google.chrome", "Stable"},
        {"com.google.chrome.beta", "Beta"},
        {"com.google.chrome.canary", "Canary"},
        {"com.google.chrome.dev", "Dev"},
    };
    return channels;
}

bool ChromeUpdateChecker::handlesBundleID(const std::string& bundleID) {
    return chromeChannelsByBundleID().count(platform::lowercased(bundleID)) > 0;
}

std::optional<platform::WebURL> ChromeUpdateChecker::releaseDashboardURL(
    const std::string& channel) const {
    if (!dashboardURL)
        return std::nullopt;
    return dashboardURL->appendingQueryItems(
        {{"channel", channel}, {"platform", "Mac"}, {"num", "1"}});
}

std::optional<std::string> ChromeUpdateChecker::latestVersionFromResponse(
    const platform::HttpResult& result) {
    if (!result.response || !result.body || result.response->statusCode < 200 ||
        result.response->statusCode > 299)
        return std::nullopt;
    platform::Json releases;
    try {
        releases = platform::parseJson(*result.body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!releases.is_array() || releases.empty())
        return std::nullopt;
    // Only the first release is read, yet one element that is not an object rejects the whole
    // answer: an array of a release and the number 5 gives none.
    for (const auto& release : releases)
        if (!release.is_object())
            return std::nullopt;
    const auto version = platform::optionalString(releases.front(), "version");
    if (!version || version->empty() || !isNumericDottedVersion(*version))
        return std::nullopt;
    return version;
}

std::optional<std::string> ChromeUpdateChecker::fetchLatestVersion(
    const std::string& channel) const {
    const auto url = releaseDashboardURL(channel);
    if (!url || !session)
        return std::nullopt;
    const auto result = requestWaiting(
        *session, *url,
        {{"User-Agent", std::string(kUpdateUserAgent)}, {"Accept", "application/json"}},
        perRequestTimeout);
    if (!result)
        return std::nullopt;
    return latestVersionFromResponse(*result);
}

std::vector<ApplicationUpdate> ChromeUpdateChecker::checkForUpdates(
    const std::vector<ApplicationModel>& candidates, const UpdateProgress& progress) const {
    // Two apps on the same channel share one entry and so one request. The sorted map also fixes
    // the result order, Beta before Stable, whatever order the candidates came in.
    std::map<std::string, std::vector<ApplicationModel>> groups;
    std::size_t kept = 0;
    for (const auto& app : candidates) {
        const auto found = chromeChannelsByBundleID().find(platform::lowercased(app.bundleID));
        if (found == chromeChannelsByBundleID().end())
            continue;
        groups[found->second].push_back(app);
        ++kept;
    }
    if (kept == 0)
        return {};
    if (progress)
        progress(
            localizedCheckingSourceCountProgress(static_cast<std::int64_t>(kept), kVendorName));

    struct Shared {
        std::mutex lock;
        std::map<std::string, std::string> latest;
    };
    // The tasks hold this state and a copy of the checker by shared pointer, since one may still
    // be running when the deadline ends the wait and this call returns.
    auto shared = std::make_shared<Shared>();
    const auto self = std::make_shared<ChromeUpdateChecker>(*this);
    // At most four channels, so every channel runs at once.
    DeadlineFanOut fanOut("com.brivane.apps.chromeCheck", 4, aggregateTimeout);
    for (const auto& [channel, apps] : groups) {
        if (fanOut.deadlinePassed())
            break;
        fanOut.submit([self, shared, channel = channel, progress = fanOut.guarded(progress),
                       deadline = fanOut.deadline()] {
            // A task may get its turn only after the deadline; it then leaves without sending a
            // request.
            if (platform::monotonicNow() > deadline)
                return;
            if (progress)
                progress(localizedCheckingLatestVersionProgress("Chrome (" + channel + ")"));
            if (auto version = self->fetchLatestVersion(channel)) {
                std::lock_guard guard(shared->lock);
                shared->latest[channel] = *version;
            }
        });
    }
    fanOut.wait();
    std::map<std::string, std::string> latest;
    {
        // A late task may still be writing, so the map is copied under the lock and the evaluation
        // below works on a copy that cannot change.
        std::lock_guard guard(shared->lock);
        latest = shared->latest;
    }
    std::vector<ApplicationUpdate> updates;
    for (const auto& [channel, apps] : groups) {
        const auto version = latest.find(channel);
        const auto endpoint = releaseDashboardURL(channel);
        // A channel that failed or ran out of time has no entry; its apps are left out and the
        // other channels are unaffected.
        if (version == latest.end() || !endpoint)
            continue;
        for (const auto& app : apps)
            if (auto update =
                    evaluateVendorCandidate(app, version->second, *endpoint, releaseNotesURL))
                updates.push_back(std::move(*update));
    }
    return updates;
}

}  // namespace brivane
