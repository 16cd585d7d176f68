/*
 * Runs xcrun simctl through a ProcessRunner and folds its result into a SimctlResult, so callers
 * only have to look at an exit code and two texts. The path is checked first, then a request is
 * built from the arguments, the user's environment and the limits in the options. What comes back
 * is split three ways: not launched, stopped early, or ended by itself. Both streams pass through
 * a SimulatorBoundedCapture before they are handed on.
 */
#include "junk/simulators/simctl_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/core/locations.h"
#include "platform/process/process_runner.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

extern char** environ;

namespace brivane {

namespace {

constexpr const char* kXcrunPath = "/usr/bin/xcrun";

// Written as a negated comparison so that NaN becomes zero along with negative values. Rounding up
// keeps a tiny wait from vanishing: 0.0004 seconds gives 1 ms, not 0.
std::chrono::milliseconds toMilliseconds(double seconds) {
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    // Far beyond any time-out a caller passes, and still well inside the clock's range.
    constexpr double kLongest = 365.0 * 24 * 3600;
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(std::ceil(std::min(seconds, kLongest) * 1000)));
}

// The developer tools read the user's own environment (home, developer folder).
std::vector<std::string> userEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// The regular-file test is needed because a directory can pass the X_OK check too.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

void SimulatorBoundedCapture::append(std::string_view block) {
    if (block.empty())
        return;
    const std::lock_guard guard(lock_);
    if (data_.size() >= limit)
        return;
    // The block that crosses the limit is cut at a byte, possibly inside a character; text()
    // repairs such a broken tail.
    data_.append(block.substr(0, limit - data_.size()));
}

std::string SimulatorBoundedCapture::text() const {
    const std::lock_guard guard(lock_);
    return platform::repairingInvalidUtf8(data_);
}

SimctlResult runSimctl(const std::vector<std::string>& arguments, double timeoutSeconds,
                       const SimctlRunnerOptions& options, platform::ProcessRunner& runner) {
    const std::string xcrun =
        options.xcrunPath.empty() ? platform::systemPath(kXcrunPath) : options.xcrunPath;
    if (!isExecutableFile(xcrun))
        return {kSimctlLaunchFailedStatus, "", "xcrun not found at /usr/bin/xcrun"};

    platform::ProcessRequest request;
    request.executable = xcrun;
    request.arguments.push_back("simctl");
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = userEnvironment();
    request.timeout = toMilliseconds(timeoutSeconds);
    request.terminationGrace = toMilliseconds(options.terminationGraceSeconds);
    request.drainLimit = toMilliseconds(options.drainSeconds);
    request.outputLimit = options.outputLimit;
    const platform::ProcessResult result = runner.run(request);

    if (result.outcome == platform::ProcessOutcome::launchFailed) {
        return {kSimctlLaunchFailedStatus, "",
                "failed to launch xcrun simctl: " + result.launchError};
    }
    // Capped again here, so the limit holds for the result whatever amount the runner returned.
    SimulatorBoundedCapture output(options.outputLimit);
    SimulatorBoundedCapture error(options.outputLimit);
    output.append(result.standardOutput);
    error.append(result.standardError);

    // A cancelled run shares the time-out's status and message, so callers cannot tell the two
    // apart.
    if (result.outcome == platform::ProcessOutcome::timedOut ||
        result.outcome == platform::ProcessOutcome::cancelled) {
        // Clamped before the cast, since converting an out-of-range double is undefined; a
        // time-out of 2.9 is reported as "2s".
        const auto wholeSeconds = static_cast<std::int64_t>(
            std::trunc(std::min(timeoutSeconds, double(std::numeric_limits<std::int32_t>::max()))));
        std::string message = "simctl timed out after " + std::to_string(wholeSeconds) + "s";
        const std::string captured = error.text();
        // The tool's own error text comes first, the time-out message on the line after it.
        if (!captured.empty())
            message = captured + "\n" + message;
        return {kSimctlTimedOutStatus, output.text(), platform::trimmingWhitespace(message)};
    }
    // A child ended by a signal reports 128 plus the signal, as a shell would; never 0,
    // so it can never pass for success.
    const std::int32_t status = result.reportedStatus();
    return {status, platform::trimmingWhitespace(output.text()),
            platform::trimmingWhitespace(error.text())};
}

SimctlResult runSimctl(const std::vector<std::string>& arguments, double timeoutSeconds) {
    return runSimctl(arguments, timeoutSeconds, SimctlRunnerOptions{},
                     platform::defaultProcessRunner());
}

SimctlRunner defaultSimctlRunner() {
    return [](const std::vector<std::string>& arguments, double timeoutSeconds) {
        return runSimctl(arguments, timeoutSeconds);
    };
}

}  // namespace brivane
