/*
 * Finds Zoom's current version without downloading the package. One HEAD request yields the
 * address the endpoint points to, the version is read from that address's path, and each installed
 * Zoom candidate is compared with it. A failed step gives an empty result, which the caller cannot
 * tell from having no newer version.
 */
#include "applications/updates/zoom_update_checker.h"

#include "applications/updates/update_endpoints.h"
#include "applications/updates/version_comparison.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {

ZoomUpdateChecker ZoomUpdateChecker::standard(const UpdateEndpoints& endpoints) {
    ZoomUpdateChecker checker;
    checker.session = makeUpdateSession(endpoints.caFile, 4, 5, 6, false);
    checker.endpointURL = endpoints.zoomLatestPackageURL();
    checker.releaseNotesURL = platform::WebURL::parse(endpoints.zoomReleaseNotes);
    return checker;
}

const std::set<std::string>& ZoomUpdateChecker::zoomBundleIDs() {
    // Entries must be lower case, because the lookup lower-cases the identifier it is given.
    static const std::set<std::string> ids{"us.zoom.xos", "us.zoom.zoomus"};
    return ids;
}

bool ZoomUpdateChecker::handlesBundleID(const std::string& bundleID) {
    return zoomBundleIDs().count(platform::lowercased(bundleID)) > 0;
}

std::optional<std::string> ZoomUpdateChecker::versionFromPackageURL(const platform::WebURL& url) {
    const auto components = url.pathComponents();
    // Walks from the last component to the first; testing before the decrement keeps the unsigned
    // index from wrapping below 0. For a path ending in "5.17.11/Zoom.pkg" it stops at the package
    // and returns "5.17.11".
    for (std::size_t i = components.size(); i-- > 0;) {
        if (platform::lowercased(components[i]) != "zoom.pkg")
            continue;
        if (i == 0)
            return std::nullopt;
        const std::string& version = components[i - 1];
        // The search ends here instead of trying an earlier "zoom.pkg", so text that is not a
        // dotted number never reaches the comparison as a version.
        if (version.empty() || !isNumericDottedVersion(version))
            return std::nullopt;
        return version;
    }
    return std::nullopt;
}

std::optional<platform::WebURL> ZoomUpdateChecker::resolveLatestPackage() const {
    if (!endpointURL || !session)
        return std::nullopt;
    platform::HttpRequest request;
    // The status, the headers and the final address are enough, so no package body is asked for.
    request.method = "HEAD";
    request.url = *endpointURL;
    request.headers = {{"User-Agent", std::string(kUpdateUserAgent)}};
    request.timeout = platform::Seconds(perRequestTimeout);
    request.followRedirects = false;
    // The wait is half a second longer than the request's own timeout, 4.5 against 4 by default,
    // so the request can time out by itself before the wait is given up.
    const auto result = platform::performWaiting(*session, std::move(request),
                                                 platform::Seconds(perRequestTimeout + 0.5));
    if (!result || !result->response)
        return std::nullopt;
    const auto& response = *result->response;
    std::optional<platform::WebURL> target;
    // A 3xx answer names the target in its Location header. A 2xx answer counts only when its
    // address differs from the endpoint, meaning a redirect was followed after all; a 2xx from the
    // endpoint itself names no package.
    if (response.statusCode >= 300 && response.statusCode <= 399) {
        if (const auto location = response.header("Location"))
            target = platform::WebURL::parse(*location);
    } else if (response.statusCode >= 200 && response.statusCode <= 299 &&
               !(response.url == *endpointURL)) {
        target = response.url;
    }
    // A target the checker would report must be https like everything it asks.
    if (target && !target->isHTTPS())
        return std::nullopt;
    return target;
}

std::vector<ApplicationUpdate> ZoomUpdateChecker::checkForUpdates(
    const std::vector<ApplicationModel>& candidates, const UpdateProgress& progress) const {
    std::vector<ApplicationModel> kept;
    for (const auto& app : candidates)
        if (handlesBundleID(app.bundleID))
            kept.push_back(app);
    // Returning here avoids both the progress messages and the network request when no candidate
    // is Zoom.
    if (kept.empty())
        return {};
    if (progress) {
        progress(localizedCheckingSourceCountProgress(static_cast<std::int64_t>(kept.size()),
                                                      kVendorName));
        progress(localizedCheckingLatestVersionProgress(kVendorName));
    }
    // Blocks until the answer or the timeout. It is asked once, and its version serves all kept
    // candidates.
    const auto target = resolveLatestPackage();
    if (!target)
        return {};
    const auto version = versionFromPackageURL(*target);
    if (!version)
        return {};
    std::vector<ApplicationUpdate> updates;
    for (const auto& app : kept)
        if (auto update = evaluateVendorCandidate(app, *version, *target, releaseNotesURL))
            updates.push_back(std::move(*update));
    return updates;
}

}  // namespace brivane
