// The running applications and processes, read from /proc. Linux has no application
// bundles, so a process never has a bundle identifier here; its localized name is the
// file name of its executable. A test replaces the answer with
// ScopedRunningApplications or reads a /proc-shaped tree of its own.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivane::platform {

struct RunningProcess {
    pid_t pid = 0;
    uid_t uid = 0;  // real user id
    // The kernel's short command name (at most 15 bytes).
    std::string shortName;
    // Where the executable lives; empty when it cannot be read (another user's process,
    // a kernel thread).
    std::string executablePath;
    // Kernel threads have no command line.
    bool hasCommandLine = false;
    bool operator==(const RunningProcess&) const = default;
};

struct RunningApplication {
    pid_t pid = 0;
    // Always absent on Linux, which has no bundle identifiers.
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    std::string processName;
    bool operator==(const RunningApplication&) const = default;
};

// Every process listed under `procRoot` ("/proc"), by ascending pid. Processes that end
// while the tree is read are left out; an unreadable tree gives an empty list.
std::vector<RunningProcess> readRunningProcesses(const std::string& procRoot = "/proc");

// The executable of the process whose /proc folder is `processFolder` ("/proc/42"), as
// the process list shows it: the target of its "exe" link without the mark the kernel adds
// for a replaced or removed file. Empty when the link cannot be read.
std::string processExecutablePath(const std::string& processFolder);
// The same for a process by its id, and for this process.
std::string processExecutablePath(pid_t pid);
std::string currentProcessExecutablePath();

// The processes of the current user that run a program (kernel threads left out), each
// named after its executable's file name, or its short name when the executable
// cannot be read.
std::vector<RunningApplication> applicationsFromProcesses(const std::vector<RunningProcess>& list,
                                                          uid_t user);

// applicationsFromProcesses over the processes under `procRoot`, reading no more than the
// command line and status of any process that cannot be one of `user`'s applications.
std::vector<RunningApplication> readRunningApplications(const std::string& procRoot, uid_t user);

// The current user's running applications (the test override when one is set).
std::vector<RunningApplication> runningApplications();
// Every running process (the test override when one is set).
std::vector<RunningProcess> runningProcesses();

// Replaces what runningApplications() and runningProcesses() answer for the life of
// the object. Overrides nest.
class ScopedRunningApplications {
  public:
    explicit ScopedRunningApplications(std::vector<RunningApplication> applications,
                                       std::vector<RunningProcess> processes = {});
    ~ScopedRunningApplications();
    ScopedRunningApplications(const ScopedRunningApplications&) = delete;
    ScopedRunningApplications& operator=(const ScopedRunningApplications&) = delete;

    struct Snapshot;

  private:
    std::shared_ptr<const Snapshot> previous_;
};

}  // namespace brivane::platform
