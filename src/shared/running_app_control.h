// What the running-application gate does to applications: list the running copies of
// one, ask a copy to quit and wait for it, and open one again in the background. The
// Linux side reads /proc: a copy is a process of this user whose executable lies inside
// the application's bundle, and the quit request is pinned to that process and program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process_signals.h"
#include "platform/process/running_applications.h"

namespace brivane {

struct RunningAppInstance {
    pid_t pid = 0;
    std::string executablePath;
    // The application bundle the copy runs from.
    std::string bundlePath;
    bool operator==(const RunningAppInstance&) const = default;
};

class RunningAppControl {
  public:
    virtual ~RunningAppControl() = default;
    virtual std::vector<RunningAppInstance> instances(const std::string& bundleID) = 0;
    // The ordinary quit request; never a forced one.
    virtual void requestQuit(const RunningAppInstance& instance) = 0;
    virtual bool isTerminated(const RunningAppInstance& instance) = 0;
    // Starts the application without bringing it to the front; failures are ignored.
    virtual void openInBackground(const RunningAppInstance& instance) = 0;

    // Polls every `interval` until the copy ended or `timeout` passed; blocks.
    bool waitForTermination(const RunningAppInstance& instance, std::chrono::nanoseconds timeout,
                            std::chrono::nanoseconds interval = std::chrono::milliseconds(100));
    // Asks every copy to quit, each followed by a wait of `timeout`; blocks. Whether all ended.
    bool terminateGracefully(const std::string& bundleID, std::chrono::nanoseconds timeout);
};

class ProcRunningAppControl final : public RunningAppControl {
  public:
    using ProcessSource = std::vector<platform::RunningProcess> (*)();
    explicit ProcRunningAppControl(
        ProcessSource processes = &platform::runningProcesses,
        platform::ProcessSignals& processSignals = platform::defaultProcessSignals());

    std::vector<RunningAppInstance> instances(const std::string& bundleID) override;
    void requestQuit(const RunningAppInstance& instance) override;
    bool isTerminated(const RunningAppInstance& instance) override;
    void openInBackground(const RunningAppInstance& instance) override;

    static ProcRunningAppControl& shared();

  private:
    ProcessSource processes_;
    platform::ProcessSignals& signals_;
};

}  // namespace brivane
