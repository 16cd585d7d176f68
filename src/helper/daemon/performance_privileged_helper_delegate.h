// The performance listener's delegate: it holds the client requirement and the one
// exported object that serves every performance connection.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "helper/daemon/performance_privileged_service_endpoint.h"
#include "platform/ipc/ipc_listener.h"

namespace brivane {

class PerformancePrivilegedHelperDelegate {
  public:
    // The requirement is stored trimmed of white space and line ends; one of only white
    // space becomes empty, which the helper treats as missing.
    explicit PerformancePrivilegedHelperDelegate(std::optional<std::string> codeSigningRequirement);
    PerformancePrivilegedHelperDelegate(
        std::optional<std::string> codeSigningRequirement,
        std::shared_ptr<PerformancePrivilegedServiceEndpoint> exportedObject);
    PerformancePrivilegedHelperDelegate() = delete;

    const std::optional<std::string>& codeSigningRequirement() const { return requirement_; }
    const std::shared_ptr<PerformancePrivilegedServiceEndpoint>& exportedObject() const {
        return exportedObject_;
    }
    // What the listener exports on each accepted connection: the same object every time.
    std::shared_ptr<platform::IpcService> connectionService() const { return connectionService_; }

  private:
    std::optional<std::string> requirement_;
    std::shared_ptr<PerformancePrivilegedServiceEndpoint> exportedObject_;
    std::shared_ptr<platform::IpcService> connectionService_;
};

// Trimmed as both delegates store it.
std::optional<std::string> trimmedRequirement(std::optional<std::string> requirement);

// How both delegates answer a call whose handler gives (data, error): the data, else the
// error, else an empty reply. Holds its own copy of `reply`, so it may be called later.
std::function<void(std::optional<platform::IpcBytes>, std::optional<platform::IpcRemoteError>)>
dataOrErrorReply(platform::IpcReplySender reply);

}  // namespace brivane
