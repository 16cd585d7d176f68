// Chrome: each installed edition follows one release channel; every channel among the
// candidates is asked once, all at the same time, under one overall deadline.
#pragma once

#include <map>
#include <string>

#include "applications/updates/vendor_update_checker.h"

namespace brivane {

class ChromeUpdateChecker final : public VendorUpdateChecker {
  public:
    static constexpr const char* kVendorName = "Chrome";

    double perRequestTimeout = 4;
    double aggregateTimeout = 8;
    std::shared_ptr<platform::HttpTransport> session;
    // The release dashboard's address (path "/fetch_releases").
    std::optional<platform::WebURL> dashboardURL;
    std::optional<platform::WebURL> releaseNotesURL;

    static ChromeUpdateChecker standard(const UpdateEndpoints& endpoints);
    // Lower-case bundle identifier -> channel ("Stable", "Beta", "Canary", "Dev").
    static const std::map<std::string, std::string>& chromeChannelsByBundleID();
    static bool handlesBundleID(const std::string& bundleID);

    std::string vendorName() const override { return kVendorName; }
    bool handles(const std::string& bundleID) const override { return handlesBundleID(bundleID); }
    std::vector<ApplicationUpdate> checkForUpdates(const std::vector<ApplicationModel>& candidates,
                                                   const UpdateProgress& progress) const override;

    // The dashboard with channel, platform "Mac" and num "1", in that order.
    std::optional<platform::WebURL> releaseDashboardURL(const std::string& channel) const;
    std::optional<std::string> fetchLatestVersion(const std::string& channel) const;
    // The first release's numeric "version" from a dashboard answer.
    static std::optional<std::string> latestVersionFromResponse(const platform::HttpResult& result);
};

}  // namespace brivane
