// Runs "xcrun simctl" for the simulator-runtime features: output captured up to a cap
// per stream, a time-out that stops the child's whole process group, and every failure
// turned into an exit status and a message instead of an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

namespace platform {
class ProcessRunner;
}

struct SimctlResult {
    std::int32_t exitCode = 0;
    std::string standardOutput;
    std::string standardError;

    bool operator==(const SimctlResult&) const = default;
};

// The runner's own statuses: the tool could not be started, and the time-out fired.
inline constexpr std::int32_t kSimctlLaunchFailedStatus = 127;
inline constexpr std::int32_t kSimctlTimedOutStatus = 124;

// The bytes of one output stream, up to `limit`; later bytes are dropped.
class SimulatorBoundedCapture {
  public:
    static constexpr std::size_t kDefaultLimit = 16 * 1024 * 1024;

    explicit SimulatorBoundedCapture(std::size_t limit = kDefaultLimit) : limit(limit) {}

    void append(std::string_view block);
    // The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
    std::string text() const;

    const std::size_t limit;

  private:
    mutable std::mutex lock_;
    std::string data_;
};

// The arguments after "simctl" and a time-out in seconds.
using SimctlRunner =
    std::function<SimctlResult(const std::vector<std::string>& arguments, double timeoutSeconds)>;

// How the runner runs: where xcrun is and how long the stop sequence may take. The
// defaults are the product's; tests shorten the waits.
struct SimctlRunnerOptions {
    // "/usr/bin/xcrun" under the system root when empty.
    std::string xcrunPath;
    double terminationGraceSeconds = 5;
    // After the kill: how long the pipes are still read, also when a grandchild holds
    // them open.
    double drainSeconds = 2;
    std::size_t outputLimit = SimulatorBoundedCapture::kDefaultLimit;
};

// Blocks until the child has ended or the stop sequence is over. At the time-out the
// child's process group gets SIGTERM, then SIGKILL after the grace, and whatever still
// holds the pipes is not waited for beyond the drain time.
SimctlResult runSimctl(const std::vector<std::string>& arguments, double timeoutSeconds,
                       const SimctlRunnerOptions& options, platform::ProcessRunner& runner);
SimctlResult runSimctl(const std::vector<std::string>& arguments, double timeoutSeconds);

// The product's runner.
SimctlRunner defaultSimctlRunner();

}  // namespace brivane
