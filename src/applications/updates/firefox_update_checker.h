// Firefox, Developer Edition and Nightly: one request of the product-details endpoint,
// each edition read under its own key.
#pragma once

#include <map>
#include <string>

#include "applications/updates/vendor_update_checker.h"

namespace brivane {

class FirefoxUpdateChecker final : public VendorUpdateChecker {
  public:
    static constexpr const char* kVendorName = "Firefox";

    double perRequestTimeout = 4;
    double aggregateTimeout = 6;
    std::shared_ptr<platform::HttpTransport> session;
    std::optional<platform::WebURL> endpointURL;
    std::optional<platform::WebURL> releaseNotesURL;

    static FirefoxUpdateChecker standard(const UpdateEndpoints& endpoints);
    // Lower-case bundle identifier -> product-details key.
    static const std::map<std::string, std::string>& firefoxProductKeysByBundleID();
    static bool handlesBundleID(const std::string& bundleID);

    std::string vendorName() const override { return kVendorName; }
    bool handles(const std::string& bundleID) const override { return handlesBundleID(bundleID); }
    std::vector<ApplicationUpdate> checkForUpdates(const std::vector<ApplicationModel>& candidates,
                                                   const UpdateProgress& progress) const override;
};

}  // namespace brivane
