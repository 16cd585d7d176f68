// Zoom: a HEAD request of the latest-package endpoint on a session that follows no
// redirect; the version is read from the redirect target's path.
#pragma once

#include <set>
#include <string>

#include "applications/updates/vendor_update_checker.h"

namespace brivane {

class ZoomUpdateChecker final : public VendorUpdateChecker {
  public:
    static constexpr const char* kVendorName = "Zoom";

    double perRequestTimeout = 4;
    double aggregateTimeout = 6;
    // Must not follow redirects: the redirect itself is the answer.
    std::shared_ptr<platform::HttpTransport> session;
    std::optional<platform::WebURL> endpointURL;
    std::optional<platform::WebURL> releaseNotesURL;

    static ZoomUpdateChecker standard(const UpdateEndpoints& endpoints);
    static const std::set<std::string>& zoomBundleIDs();
    static bool handlesBundleID(const std::string& bundleID);
    // The component before the last "zoom.pkg" (any case) when it is a numeric version.
    static std::optional<std::string> versionFromPackageURL(const platform::WebURL& url);

    std::string vendorName() const override { return kVendorName; }
    bool handles(const std::string& bundleID) const override { return handlesBundleID(bundleID); }
    std::vector<ApplicationUpdate> checkForUpdates(const std::vector<ApplicationModel>& candidates,
                                                   const UpdateProgress& progress) const override;

    // Where the endpoint points now; none when it does not redirect to an https address.
    std::optional<platform::WebURL> resolveLatestPackage() const;
};

}  // namespace brivane
