/*
 * Checks the installed Firefox editions against a single JSON object that holds a version for each
 * of them. Candidates are filtered by bundle identifier first, so without a Firefox edition
 * nothing is reported and no request is sent. A failed request, a status outside 200 to 299 or an
 * unusable body ends the check with an empty list, which callers cannot tell from everything being
 * up to date.
 */
#include "applications/updates/firefox_update_checker.h"

#include "applications/updates/update_endpoints.h"
#include "platform/text/json.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {

FirefoxUpdateChecker FirefoxUpdateChecker::standard(const UpdateEndpoints& endpoints) {
    FirefoxUpdateChecker checker;
    checker.session = makeUpdateSession(endpoints.caFile, 4, 5);
    checker.endpointURL = endpoints.firefoxProductDetailsURL();
    checker.releaseNotesURL = platform::WebURL::parse(endpoints.firefoxReleaseNotes);
    return checker;
}

const std::map<std::string, std::string>& FirefoxUpdateChecker::firefoxProductKeysByBundleID() {
    static const std::map<std::string, std::string> keys{
        {"org.mozilla.firefox", "LATEST_FIREFOX_VERSION"},
        {"org.mozilla.firefoxdeveloperedition", "FIREFOX_DEVEDITION"},
        {"org.mozilla.nightly", "FIREFOX_NIGHTLY"},
    };
    return keys;
}

bool FirefoxUpdateChecker::handlesBundleID(const std::string& bundleID) {
    return firefoxProductKeysByBundleID().count(platform::lowercased(bundleID)) > 0;
}

std::vector<ApplicationUpdate> FirefoxUpdateChecker::checkForUpdates(
    const std::vector<ApplicationModel>& candidates, const UpdateProgress& progress) const {
    std::vector<ApplicationModel> kept;
    for (const auto& app : candidates)
        if (handlesBundleID(app.bundleID))
            kept.push_back(app);
    if (kept.empty())
        return {};
    // Both lines go out before the endpoint is checked, so they appear even when no request
    // follows.
    if (progress) {
        progress(localizedCheckingSourceCountProgress(static_cast<std::int64_t>(kept.size()),
                                                      kVendorName));
        progress(localizedCheckingLatestVersionProgress(kVendorName));
    }
    if (!endpointURL || !session)
        return {};
    const auto result = requestWaiting(
        *session, *endpointURL,
        {{"User-Agent", std::string(kUpdateUserAgent)}, {"Accept", "application/json"}},
        perRequestTimeout);
    if (!result || result->error || !result->response || !result->body ||
        result->response->statusCode < 200 || result->response->statusCode > 299)
        return {};
    platform::Json payload;
    try {
        payload = platform::parseJson(*result->body);
    } catch (const std::exception&) {
        return {};
    }
    if (!payload.is_object())
        return {};
    std::vector<ApplicationUpdate> updates;
    for (const auto& app : kept) {
        // at() throws for an unknown key, which cannot happen here: `kept` holds just the apps
        // that passed handlesBundleID, and that lower-cases the identifier the same way.
        const auto& key = firefoxProductKeysByBundleID().at(platform::lowercased(app.bundleID));
        const auto latest = platform::optionalString(payload, key);
        // A missing or empty version drops this edition alone; the others are still read from the
        // same payload.
        if (!latest || latest->empty())
            continue;
        if (auto update = evaluateVendorCandidate(app, *latest, *endpointURL, releaseNotesURL))
            updates.push_back(std::move(*update));
    }
    return updates;
}

}  // namespace brivane
