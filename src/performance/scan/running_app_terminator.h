// Asks the running copies of an application to quit before its login item is removed, and
// waits a while for them to go.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process_signals.h"
#include "platform/process/running_applications.h"
#include "scan/execution_mode.h"

namespace brivane {

using RunningProcessSource = std::function<std::vector<platform::RunningProcess>()>;

inline constexpr std::chrono::milliseconds kTerminatePollInterval{100};

// The application folder a process runs from: the outermost "*.app" folder holding
// `executablePath`, standardised. None when the executable is not inside one.
std::optional<std::string> applicationBundlePath(std::string_view executablePath);

// Sends every running copy of the application at `bundlePath` (processes of this user whose
// application folder is that path, both standardised) the ordinary quit request, then polls
// until none is left or `timeoutSeconds` have passed. Returns how many were still running
// at the end: 0 when none was running or all quit. Never forces a quit, never throws, and
// blocks for up to the time-out plus one poll interval. In dry run nothing is asked to
// quit: it reports the copies it would ask, and returns their count at once.
int terminateRunningAppsAtPath(
    const std::string& bundlePath, double timeoutSeconds, ExecutionMode mode,
    const RunningProcessSource& processes = platform::runningProcesses,
    platform::ProcessSignals& signals = platform::defaultProcessSignals(),
    std::chrono::milliseconds pollInterval = kTerminatePollInterval);

}  // namespace brivane
