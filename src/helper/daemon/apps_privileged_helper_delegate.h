// The apps listener's delegate: it holds the client requirement and the one
// AppsPrivilegedOperationService that serves every apps connection.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "helper/apps/apps_privileged_operation_service.h"
#include "platform/ipc/ipc_listener.h"

namespace brivane {

class AppsPrivilegedHelperDelegate {
  public:
    // The requirement is stored trimmed, as the performance delegate stores it.
    explicit AppsPrivilegedHelperDelegate(std::optional<std::string> codeSigningRequirement);
    AppsPrivilegedHelperDelegate(std::optional<std::string> codeSigningRequirement,
                                 std::shared_ptr<AppsPrivilegedOperationService> exportedObject);
    AppsPrivilegedHelperDelegate() = delete;

    const std::optional<std::string>& codeSigningRequirement() const { return requirement_; }
    const std::shared_ptr<AppsPrivilegedOperationService>& exportedObject() const {
        return exportedObject_;
    }
    // Calls are answered on the connection's own thread, in the order they arrive.
    std::shared_ptr<platform::IpcService> connectionService() const { return connectionService_; }

  private:
    std::optional<std::string> requirement_;
    std::shared_ptr<AppsPrivilegedOperationService> exportedObject_;
    std::shared_ptr<platform::IpcService> connectionService_;
};

}  // namespace brivane
