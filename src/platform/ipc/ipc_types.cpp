/*
 * Checks method codes and builds the run folder's path and the socket file names.
 */
#include "platform/ipc/ipc_types.h"

#include "platform/core/locations.h"

namespace brivane::platform {

bool isIpcMethodCode(std::uint8_t code) {
    // The enum has a fixed underlying type, so casting an unknown code such as 2 is well defined
    // and falls through to false. A new method must be listed here to be recognised.
    switch (static_cast<IpcMethod>(code)) {
        case IpcMethod::executePrivilegedOperation:
        case IpcMethod::trashFile:
        case IpcMethod::inspectDirectory:
        case IpcMethod::reportVersion:
            return true;
    }
    return false;
}

std::string defaultIpcRunDirectory() {
    return systemPath("/run/brivane");
}

std::string ipcSocketFileName(std::string_view serviceName) {
    if (serviceName.empty() || serviceName == "." || serviceName == ".." ||
        serviceName.find('/') != std::string_view::npos ||
        serviceName.find('\0') != std::string_view::npos) {
        throw IpcError(IpcError::Kind::setupFailed,
                       "Invalid service name \"" + std::string(serviceName) + "\".");
    }
    return std::string(serviceName) + ".sock";
}

}  // namespace brivane::platform
