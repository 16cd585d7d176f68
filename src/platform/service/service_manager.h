// Asking the system to run, as root, a daemon the application ships in its bundle:
// register it, unregister it and read its status. The bundle describes each daemon by
// its launchd property list in Contents/Library/LaunchDaemons/. The system's own
// manager here is SystemdServiceManager.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace brivane::platform {

enum class DaemonServiceStatus {
    notRegistered,
    enabled,
    requiresApproval,  // registered, waiting for the user to allow it
    notFound,          // the bundle does not describe the daemon
    unavailable,       // the system cannot tell, or cannot run it at all
};

struct DaemonServiceState {
    DaemonServiceStatus status = DaemonServiceStatus::unavailable;
    // Why the status is unavailable, said plainly ("systemd is not running on this
    // machine."); empty otherwise.
    std::string reason;

    bool operator==(const DaemonServiceState&) const = default;
};

// The folder of the daemons' property lists inside a bundle.
inline constexpr std::string_view kBundleLaunchDaemonsFolder = "Contents/Library/LaunchDaemons/";

struct DaemonService {
    std::string bundlePath;  // the application bundle
    std::string plistName;   // "<label>.plist" in the bundle's daemon folder

    // "<bundle>/Contents/Library/LaunchDaemons/<plistName>".
    std::string plistPath() const;
    // The plist name without ".plist", when it is a plain name (letters, digits, ".",
    // "-" and "_", not starting with "."); empty otherwise. Units, installed helpers and
    // configuration files are named after it.
    std::string daemonName() const;
};

// A registration or unregistration that did not happen; the description says why.
class ServiceManagementError : public Error {
  public:
    using Error::Error;
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    // Never throws; what cannot be known is `unavailable` with its reason.
    virtual DaemonServiceState status(const DaemonService& service) = 0;
    // Each throws ServiceManagementError.
    virtual void registerDaemon(const DaemonService& service) = 0;
    virtual void unregisterDaemon(const DaemonService& service) = 0;
};

// The running application's bundle. On this platform that is the main bundle's
// resources folder, which holds the daemon folder and the helper its plist names.
std::string runningApplicationBundlePath();

}  // namespace brivane::platform
