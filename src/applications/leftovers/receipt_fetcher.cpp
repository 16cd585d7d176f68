/*
 * Gathers the receipt files named after the bundle identifier in the system's receipts folder, and
 * the SoftwareMap entry of an App Store application. Candidate paths are built first and then
 * looked up one by one, so the result holds at most three resources.
 */
#include "applications/leftovers/receipt_fetcher.h"

#include "applications/leftovers/fetcher_support.h"
#include "platform/core/locations.h"

namespace brivane {

bool ReceiptFetcher::shouldFetch(const ApplicationModel& application, const FetcherContext&) const {
    return application.isFromAppStore;
}

std::vector<AppResource> ReceiptFetcher::fetch(const ApplicationModel& application,
                                               const FetcherContext& context) const {
    const std::string receipts = platform::systemPath("/var/db/receipts");
    std::vector<std::optional<std::string>> paths = {
        bundleIDPath(receipts, application, ".bom"),
        bundleIDPath(receipts, application, ".plist"),
    };
    // Tested again because fetch itself doesn't call shouldFetch.
    if (application.isFromAppStore)
        paths.push_back(bundleIDPath(platform::systemPath("/var/db/SoftwareMap"), application));
    std::vector<AppResource> resources;
    for (const auto& path : paths) {
        // An empty entry means that no path could be built from the identifier.
        if (!path)
            continue;
        if (auto resource = resourceForExistingPath(
                *path, AppResource::Kind::receipt, ApplicationGroupType::other,
                AppResource::Source::bundleIDMatch(), application.bundleID, context)) {
            // Set whatever the lookup decided, so removal of a receipt is always treated as
            // needing privilege.
            resource->requiresPrivilege = true;
            resources.push_back(std::move(*resource));
        }
    }
    return resources;
}

}  // namespace brivane
