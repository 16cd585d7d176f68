// Runs one system tool and returns what it printed and how it ended within a fixed time,
// so a tool held up by a consent prompt or stuck otherwise cannot stall a scan: past its
// limit it is asked to stop, then killed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/process_runner.h"

namespace brivane {

// The statuses the runner gives itself; any other is the tool's own.
inline constexpr std::int32_t kBoundedCommandLaunchFailed = -1;
inline constexpr std::int32_t kBoundedCommandTimedOut = -2;

struct BoundedCommandLimits {
    // For the tool to end on its own.
    std::chrono::milliseconds timeLimit{2000};
    // Between the stop request and the kill.
    std::chrono::milliseconds terminationGrace{1000};
    // Standard output kept. Both streams are read while the tool runs, so a tool that
    // prints a lot still ends; what comes past this is dropped.
    std::size_t outputLimit = 8 * 1024 * 1024;
};

struct BoundedCommandResult {
    // Standard output as UTF-8, trimmed of white space at both ends; empty when the
    // tool did not end in time, did not start, printed something that is not UTF-8 or
    // printed more than the limit.
    std::string output;
    // The tool's exit status (128 plus the signal's number when a signal ended it), or
    // one of the two statuses above.
    std::int32_t status = kBoundedCommandLaunchFailed;
    // The tool printed more than the limit, so its output is not whole.
    bool outputTruncated = false;

    bool operator==(const BoundedCommandResult&) const = default;
};

// Runs `executable` (an absolute path, taken as it stands) with `arguments`, no input,
// the fixed environment of the application's tools and the user's HOME. Never throws;
// blocks the calling thread until the tool ends or is killed: about the time limit plus
// the grace plus the kill at worst, so never call it on the main thread.
BoundedCommandResult runBoundedCommand(
    const std::string& executable, const std::vector<std::string>& arguments,
    const BoundedCommandLimits& limits = {},
    platform::ProcessRunner& runner = platform::defaultProcessRunner());

}  // namespace brivane
