/*
 * Builds the list of vendor checkers, finds the one for a bundle identifier, and turns a vendor's
 * latest version into an update record. One list is made on first use and kept beside the
 * endpoints it was made from. Callers whose endpoints are equal share that list, while others get
 * a new one.
 */
#include "applications/updates/vendor_update_checker.h"

#include "applications/updates/chrome_update_checker.h"
#include "applications/updates/firefox_update_checker.h"
#include "applications/updates/update_endpoints.h"
#include "applications/updates/version_comparison.h"
#include "applications/updates/zoom_update_checker.h"

namespace brivane {

// Null entries are skipped. When two checkers handle the same identifier, their order in the list
// decides. The result is null when none does, so callers must test it.
std::shared_ptr<const VendorUpdateChecker> VendorUpdateCheckerRegistry::checkerFor(
    const std::string& bundleID) const {
    for (const auto& checker : checkers)
        if (checker && checker->handles(bundleID))
            return checker;
    return nullptr;
}

VendorUpdateCheckers makeDefaultCheckers(const UpdateEndpoints& endpoints) {
    VendorUpdateCheckers checkers;
    checkers.push_back(std::make_shared<ZoomUpdateChecker>(ZoomUpdateChecker::standard(endpoints)));
    checkers.push_back(
        std::make_shared<ChromeUpdateChecker>(ChromeUpdateChecker::standard(endpoints)));
    checkers.push_back(
        std::make_shared<FirefoxUpdateChecker>(FirefoxUpdateChecker::standard(endpoints)));
    return checkers;
}

namespace {

struct SharedCheckers {
    UpdateEndpoints endpoints = UpdateEndpoints::current();
    // Must stay below the endpoints: members are initialised in declaration order, and this
    // initialiser reads them.
    VendorUpdateCheckers checkers = makeDefaultCheckers(endpoints);
};

const SharedCheckers& sharedCheckers() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together.
    static const SharedCheckers shared;
    return shared;
}

}  // namespace

const VendorUpdateCheckers& defaultCheckers() {
    return sharedCheckers().checkers;
}

VendorUpdateCheckers vendorCheckersFor(const UpdateEndpoints& endpoints) {
    // The first call builds the shared list even if the endpoints then turn out to differ.
    if (sharedCheckers().endpoints == endpoints)
        return sharedCheckers().checkers;
    return makeDefaultCheckers(endpoints);
}

std::optional<ApplicationUpdate> evaluateVendorCandidate(
    const ApplicationModel& candidate, const std::string& latestVersion,
    const platform::WebURL& endpoint, const std::optional<platform::WebURL>& releaseNotesURL) {
    const auto installed = installedVersion(candidate);
    // Only a strictly newer version passes: "5.2.0" against an installed "5.2" compares as 0 and
    // gives no update. A candidate without a readable installed version gives none either.
    if (!installed || compareVersions(latestVersion, *installed) != 1)
        return std::nullopt;
    return ApplicationUpdate{candidate.bundleID,
                             candidate,
                             ApplicationUpdate::UpdateSource::vendorManifest(endpoint),
                             *installed,
                             latestVersion,
                             std::nullopt,
                             std::nullopt,
                             httpsLinkOnly(releaseNotesURL),
                             std::nullopt};
}

}  // namespace brivane
