// Quits every running instance of an application: a quit request first, a wait, then
// (in the full form) a forced quit for what is left. An instance is a process of this
// user whose executable lies inside the application's bundle, pinned so that the quit
// and the force reach the process that was found; a name never decides.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brivane {

class RunningInstance {
  public:
    virtual ~RunningInstance() = default;
    virtual void terminate() = 0;
    virtual void forceTerminate() = 0;
    virtual bool isTerminated() const = 0;
};

using RunningInstances = std::vector<std::shared_ptr<RunningInstance>>;

class RunningInstanceSource {
  public:
    virtual ~RunningInstanceSource() = default;
    // The instances running now of the application with this identifier, whose bundle
    // lies at `bundlePath`.
    virtual RunningInstances list(const std::string& bundleID, const std::string& bundlePath) = 0;
};

// The processes of the current user that run an executable at or below the bundle's
// folder (as written or with its links resolved), each pinned by a pidfd; TERM to quit,
// KILL to force.
class BundleProcessSource final : public RunningInstanceSource {
  public:
    explicit BundleProcessSource(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    RunningInstances list(const std::string& bundleID, const std::string& bundlePath) override;

  private:
    std::string procRoot_;
};

struct ProcessTerminator {
    enum class Outcome { notRunning, quitGracefully, quitForcefully, stillRunning };
    using Sleep = std::function<void(std::chrono::nanoseconds)>;

    double gracefulTimeout = 4;
    double forceTimeout = 2;
    std::shared_ptr<RunningInstanceSource> source = std::make_shared<BundleProcessSource>();
    // Between polls of a wait; tests move a manual clock here instead of sleeping.
    Sleep sleep;

    static constexpr std::chrono::milliseconds kPollInterval{100};

    // Every instance asked to quit and waited for in turn; what is left then forced.
    Outcome terminate(const std::string& bundleID, const std::string& bundlePath) const;
    // Asks and waits, never forces: notRunning, quitGracefully or stillRunning.
    Outcome terminateGracefully(const std::string& bundleID, const std::string& bundlePath) const;
    // Polls every 0.1 s on the platform's monotonic clock; a timeout of 0 answers at once.
    bool waitForTermination(const RunningInstance& instance, double seconds) const;
};

std::string_view rawValue(ProcessTerminator::Outcome outcome);

}  // namespace brivane
