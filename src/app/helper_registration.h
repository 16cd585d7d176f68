// The helper bootstrap's view of the real helper: its registration through the helper's
// installer (and so the service manager), and its protocol version asked of its apps
// service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/helper_bootstrap.h"
#include "junk/scan/system_location_scan_tasks.h"

namespace brivane {

class PerformancePrivilegedHelperInstalling;

class InstalledHelperRegistration final : public HelperRegistration {
  public:
    using VersionQuery = std::function<std::optional<std::int64_t>()>;

    // The apps service's own version query (3 s at most) when `queryVersion` is empty.
    explicit InstalledHelperRegistration(
        std::shared_ptr<PerformancePrivilegedHelperInstalling> installer,
        VersionQuery queryVersion = {});

    Status currentStatus() override;
    // The installer's errors are thrown on; a registration the system has still to
    // allow is no error.
    void registerHelper() override;
    // Stopping the helper would cut off a request in flight: it waits for none, and new
    // ones fail while it unregisters.
    bool unregisterHelperWhenIdle() override;
    std::optional<std::int64_t> queryHelperVersion() override;

    PerformancePrivilegedHelperInstalling& installer() const { return *installer_; }

  private:
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer_;
    VersionQuery queryVersion_;
};

class PrivilegedFileRemoverClient;

// The junk scans' way to the helper for the system caches this user cannot read: the
// apps service's inspection through `client`, once the helper is registered and enabled.
// The registration is asked once, at the first such folder of a scan; where it is not
// enabled, or the exchange fails, the helper counts as unavailable and the scan leaves
// the rest of the root-owned folders out.
PrivilegedDirectoryInspectorFactory helperDirectoryInspection(
    std::shared_ptr<HelperRegistration> registration,
    std::shared_ptr<const PrivilegedFileRemoverClient> client);

}  // namespace brivane
