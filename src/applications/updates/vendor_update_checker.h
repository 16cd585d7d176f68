// Built-in checkers for vendors that publish their latest release at a fixed endpoint,
// and the registry that finds the checker of a bundle identifier.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "applications/model/application_model.h"
#include "applications/updates/application_update.h"
#include "applications/updates/update_check_support.h"
#include "platform/net/http_transport.h"

namespace brivane {

struct UpdateEndpoints;

class VendorUpdateChecker {
  public:
    virtual ~VendorUpdateChecker() = default;
    // The vendor's display name and grouping key: "Chrome", "Firefox", "Zoom".
    virtual std::string vendorName() const = 0;
    // The lower-cased identifier is in the checker's bundle table.
    virtual bool handles(const std::string& bundleID) const = 0;
    // The updates of the handled candidates that have a newer version; blocks.
    virtual std::vector<ApplicationUpdate> checkForUpdates(
        const std::vector<ApplicationModel>& candidates, const UpdateProgress& progress) const = 0;
};

using VendorUpdateCheckers = std::vector<std::shared_ptr<const VendorUpdateChecker>>;

struct VendorUpdateCheckerRegistry {
    VendorUpdateCheckers checkers;

    // The first checker that handles the identifier.
    std::shared_ptr<const VendorUpdateChecker> checkerFor(const std::string& bundleID) const;
};

// Zoom, Chrome, Firefox, with the given endpoints and sessions of their own.
VendorUpdateCheckers makeDefaultCheckers(const UpdateEndpoints& endpoints);
// The built-in list, made on first use from the process-wide endpoints and shared.
const VendorUpdateCheckers& defaultCheckers();
// The shared list when it was made from these endpoints, else a list of their own.
VendorUpdateCheckers vendorCheckersFor(const UpdateEndpoints& endpoints);

// Compares one candidate with the vendor's latest version: an update when the latest is
// newer than the installed one.
std::optional<ApplicationUpdate> evaluateVendorCandidate(
    const ApplicationModel& candidate, const std::string& latestVersion,
    const platform::WebURL& endpoint, const std::optional<platform::WebURL>& releaseNotesURL);

}  // namespace brivane
