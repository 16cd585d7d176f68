// The helper process's objects: the client requirement, the performance and apps
// listeners and their delegates, created once at start and kept for the life of the
// process. One requirement guards both services.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/authority/peer_authority.h"
#include "helper/daemon/apps_privileged_helper_delegate.h"
#include "helper/daemon/performance_privileged_helper_bootstrap_error.h"
#include "helper/daemon/performance_privileged_helper_delegate.h"
#include "platform/ipc/ipc_listener.h"
#include "platform/ipc/ipc_types.h"

namespace brivane {

inline constexpr std::string_view kClientRequirementVariable = "BRIVANE_HELPER_CLIENT_REQUIREMENT";
// The administrators' group, when not the first of sudo, wheel and admin that exists.
inline constexpr std::string_view kAdministratorGroupVariable =
    "BRIVANE_HELPER_ADMINISTRATOR_GROUP";
inline constexpr int kHelperStartFailureStatus = 78;

struct PrivilegedHelperOptions {
    // The environment variable's value; absent when it is unset.
    std::optional<std::string> clientRequirement;
    std::string runDirectory = platform::defaultIpcRunDirectory();
    // The product's run folder belongs to root and is made when missing.
    uid_t runDirectoryOwner = 0;
    bool createRunDirectory = true;
    platform::IpcLimits limits;
    // Who a peer is, for the default exported objects: the account database and the
    // administrators' group.
    PeerAuthoritySettings authority;
    // The exported objects; empty gives the product's defaults.
    std::shared_ptr<PerformancePrivilegedServiceEndpoint> performanceService;
    std::shared_ptr<AppsPrivilegedOperationService> appsService;
};

class PrivilegedHelperDaemon {
  public:
    // Creates both delegates (and with them the exported objects); opens nothing.
    explicit PrivilegedHelperDaemon(PrivilegedHelperOptions options);
    ~PrivilegedHelperDaemon();
    PrivilegedHelperDaemon(const PrivilegedHelperDaemon&) = delete;
    PrivilegedHelperDaemon& operator=(const PrivilegedHelperDaemon&) = delete;

    // Gives both listeners the requirement, or fails when it is missing or blank. A
    // requirement that does not parse, or names no uid and no group, still configures
    // them, and they admit nobody; admissionWarning() then says why.
    std::optional<PerformancePrivilegedHelperBootstrapError> configure();

    // Once configured: the line (with its line feed) the helper writes at start when its
    // listeners admit nobody, or no value when the requirement names who may connect.
    const std::optional<std::string>& admissionWarning() const { return admissionWarning_; }

    // Opens the performance socket, then the apps socket. Throws platform::IpcError;
    // nothing is left listening then.
    void resume();
    void invalidate();

    const PerformancePrivilegedHelperDelegate& performanceDelegate() const {
        return performanceDelegate_;
    }
    const AppsPrivilegedHelperDelegate& appsDelegate() const { return appsDelegate_; }
    // Present once configured.
    platform::IpcListener* performanceListener() const { return performanceListener_.get(); }
    platform::IpcListener* appsListener() const { return appsListener_.get(); }

  private:
    PrivilegedHelperOptions options_;
    PerformancePrivilegedHelperDelegate performanceDelegate_;
    AppsPrivilegedHelperDelegate appsDelegate_;
    std::unique_ptr<platform::IpcListener> performanceListener_;
    std::unique_ptr<platform::IpcListener> appsListener_;
    std::optional<std::string> admissionWarning_;
};

// "Brivane privileged helper failed to start: <message>" and a line feed.
std::string helperStartFailureLine(std::string_view message);

// The helper's start: configure and resume with the given options, say once on standard
// error when nobody can be admitted, then serve until the process is ended. Returns
// only when start-up fails, having written the failure line to standard error; the
// status is then 78.
int runPrivilegedHelper(PrivilegedHelperOptions options);

}  // namespace brivane
