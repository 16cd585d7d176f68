// The real command executor of the privileged helper: the child runs with a fixed
// minimal environment, standard input from /dev/null and no descriptor of the helper,
// under a time-out that escalates from SIGTERM to SIGKILL, with each output stream
// capped and drained while it runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "helper/model/performance_command_result.h"
#include "helper/service/performance_bounded_pipe_capture.h"
#include "platform/process/process_runner.h"

namespace brivane {

class PerformanceProcessExecutor {
  public:
    struct Limits {
        std::chrono::milliseconds timeout{std::chrono::seconds(120)};
        // Between SIGTERM and SIGKILL.
        std::chrono::milliseconds terminationGrace{std::chrono::seconds(5)};
        std::size_t maxCapturedOutputBytes = PerformanceBoundedPipeCapture::defaultLimit;
    };

    // The exit status a command that ran past the time-out answers with.
    static constexpr std::int32_t timeoutExitCode = 124;

    // `runner` must outlive the executor and every copy of it.
    explicit PerformanceProcessExecutor(platform::ProcessRunner& runner, Limits limits);
    PerformanceProcessExecutor()
        : PerformanceProcessExecutor(platform::defaultProcessRunner(), {}) {}
    explicit PerformanceProcessExecutor(Limits limits)
        : PerformanceProcessExecutor(platform::defaultProcessRunner(), limits) {}

    // Finished in time: its exit status (128 plus the signal's number when a signal ended
    // it, the signal then named on the last line of the standard error) and both texts
    // trimmed. Timed out: 124, the output untrimmed, and the standard error
    // followed by "Command timed out after <seconds> seconds.". Throws brivane::Error
    // when the command cannot be started.
    PerformanceCommandResult operator()(const std::string& executablePath,
                                        const std::vector<std::string>& arguments) const;

    const Limits& limits() const { return limits_; }

    // "120" for 120 s, "0.25" for 250 ms: as the time-out note writes it.
    static std::string secondsText(std::chrono::milliseconds duration);

  private:
    platform::ProcessRunner* runner_;
    Limits limits_;
};

}  // namespace brivane
