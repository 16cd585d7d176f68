// The service manager on this platform: a daemon is a systemd service unit started as
// root, installed and removed through pkexec, so the user authorises each change as an
// administrator. Registration reads the bundle as the system would: the daemon's
// property list names the helper program. The unit and the configuration are fixed
// text of this manager's, never the bundle's. What runs as root is only ever copied out
// of the bundle (which its user can write) into root-owned places, and only when it is
// the helper this application was built with: the file and, as root, its copy are
// checked against the digest built into the application before anything is enabled.
// Every folder from the system root to each place must be root's alone (owned by root,
// writable by nobody else, not a link), or nothing is installed; each file is made
// afresh in the folder so reached, never through a link. The configuration names who
// may connect: the registering user, running the registering executable, with that
// file's digest. There is no approval step after registration here (pkexec asks before
// anything changes), so this manager never reports requiresApproval.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/process/process_runner.h"
#include "platform/service/service_manager.h"

namespace brivane::platform {

// Where an installed daemon's files go, all root-owned.
struct SystemdServiceLayout {
    std::string helperFolder;         // <helperFolder>/<daemon name>
    std::string unitFolder;           // <unitFolder>/<daemon name>.service
    std::string configurationFolder;  // <configurationFolder>/<daemon name>.conf
    // The folder all three lie below, from which each is reached and checked.
    std::string systemRoot = "/";

    // /usr/local/libexec/brivane, /etc/systemd/system and /etc/brivane, under the
    // system root.
    static SystemdServiceLayout standard();
};

class SystemdServiceManager final : public ServiceManager {
  public:
    struct Options {
        // Must outlive the manager.
        ProcessRunner* runner = &defaultProcessRunner();
        // Present while systemd runs the machine.
        std::string systemdRunFolder;
        std::string systemctl;
        std::string pkexec;
        std::string shell = "/bin/sh";
        SystemdServiceLayout layout = SystemdServiceLayout::standard();
        // The SHA-256 (lower-case hex) the helper must have: the one built into the
        // application. Registration refuses without it.
        std::string helperDigest;
        // The client the installed daemon admits.
        uid_t clientUid = 0;
        std::string clientExecutable;
        std::chrono::milliseconds queryTimeout{std::chrono::seconds(5)};
        // Covers the user answering the authorisation prompt.
        std::chrono::milliseconds authorisationTimeout{std::chrono::minutes(5)};

        // The system's tools under the system root, and this process's user and
        // executable as the client.
        static Options standard();
    };

    explicit SystemdServiceManager(Options options = Options::standard());

    DaemonServiceState status(const DaemonService& service) override;
    void registerDaemon(const DaemonService& service) override;
    void unregisterDaemon(const DaemonService& service) override;

    // The scripts pkexec runs as root. Their text is fixed: every path and text they
    // act on comes as a separate argument, so nothing in a path can change a command.
    static const char* const kRegisterScript;
    static const char* const kUnregisterScript;

    // The unit installed for a daemon whose checked copy lies at `helperPath` (a plain
    // path). Fixed text: nothing of the bundle's goes into it.
    static std::string unitText(const std::string& helperPath);

  private:
    // A reason when systemd or pkexec is missing; empty when both are there.
    std::string missingSystemdReason() const;
    std::string missingPkexecReason() const;
    // The daemon's name, once it is plain and this machine can run and install it;
    // throws ServiceManagementError otherwise.
    std::string changeableDaemonName(const DaemonService& service) const;
    ProcessResult runAsAdministrator(const std::string& script,
                                     const std::vector<std::string>& arguments) const;

    Options options_;
};

}  // namespace brivane::platform
