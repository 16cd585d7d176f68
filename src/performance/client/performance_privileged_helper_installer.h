// The real installer: the helper's daemon registered, unregistered and queried through
// the platform's service manager, its status put in the helper's own words.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "performance/client/performance_privileged_helper_bundle_manifest.h"
#include "performance/client/performance_privileged_helper_installer_error.h"
#include "performance/client/performance_privileged_helper_installing.h"
#include "platform/service/service_manager.h"

namespace brivane {

class PerformancePrivilegedHelperInstaller final : public PerformancePrivilegedHelperInstalling {
  public:
    // `runningAppBundleURL` is the bundle registration checks and the service manager
    // reads: the running application's own, whatever URL a caller validates.
    PerformancePrivilegedHelperInstaller(std::string serviceName, std::string plistName,
                                         PerformancePrivilegedHelperBundleManifest bundleManifest,
                                         std::shared_ptr<platform::ServiceManager> serviceManager,
                                         std::string runningAppBundleURL);

    // The default configuration over the system's service manager and the running
    // application's bundle.
    static std::shared_ptr<PerformancePrivilegedHelperInstaller> standard();

    // The bundle manifest's validate with the real file tests.
    std::vector<std::string> validateBundle(const std::string& appBundleURL) const override;
    PerformancePrivilegedHelperState currentState() const override;
    // Validates the running application's bundle first and registers nothing when it
    // fails. A registration the system has yet to allow comes back requiresApproval.
    PerformancePrivilegedHelperState registerHelper() override;
    // Makes no bundle check.
    PerformancePrivilegedHelperState unregisterHelper() override;

    // The helper's state for what the service manager reports. An unavailable status
    // keeps the manager's reason after the fixed text.
    static PerformancePrivilegedHelperState mappedState(const std::string& serviceName,
                                                        const std::string& plistName,
                                                        const platform::DaemonServiceState& state);

    const std::string& serviceName() const { return serviceName_; }
    const std::string& plistName() const { return plistName_; }
    const PerformancePrivilegedHelperBundleManifest& bundleManifest() const {
        return bundleManifest_;
    }

  private:
    platform::DaemonService daemonService() const;

    std::string serviceName_;
    std::string plistName_;
    PerformancePrivilegedHelperBundleManifest bundleManifest_;
    std::shared_ptr<platform::ServiceManager> serviceManager_;
    std::string runningAppBundleURL_;
};

}  // namespace brivane
