// Asks another process to quit. A pid read from a process list may belong to a stranger by
// the time it is signalled, so every request names the executable the process must still
// run. Callers hold a ProcessSignals so a test can record the requests instead.
#pragma once

#include <sys/types.h>

#include <string>

namespace brivane::platform {

class ProcessSignals {
  public:
    virtual ~ProcessSignals() = default;
    // The ordinary quit request (SIGTERM), sent only while `pid` still runs
    // `executablePath`. False when it was not sent: the process is gone, runs something
    // else, is this process itself, or may not be signalled by us.
    virtual bool requestQuit(pid_t pid, const std::string& executablePath) = 0;
};

// Pins the process with a pidfd before checking what it runs, so the check and the signal
// reach the same process; falls back to kill() where the kernel has no pidfds.
class PosixProcessSignals final : public ProcessSignals {
  public:
    bool requestQuit(pid_t pid, const std::string& executablePath) override;
};

ProcessSignals& defaultProcessSignals();

}  // namespace brivane::platform
