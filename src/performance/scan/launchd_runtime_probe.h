// Which launchd jobs of the logged-in user are loaded, running or failed, from one
// `launchctl list`; and the one launchd action the application takes itself, restarting
// a job with `launchctl kickstart`.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process_runner.h"

namespace brivane {

class LaunchdRuntimeProbe {
  public:
    struct Snapshot {
        struct Entry {
            // Absent when the listing shows "-": the job is not running.
            std::optional<std::int64_t> pid;
            // The job's last exit status as listed; may be negative (a signal).
            std::int64_t status = 0;

            bool operator==(const Entry&) const = default;
        };

        // By job label. A label missing here is not loaded.
        std::map<std::string, Entry> entries;

        bool operator==(const Snapshot&) const = default;
    };

    static constexpr std::chrono::milliseconds kDefaultListTimeout{2000};
    // Between asking a stuck tool to stop and killing it.
    static constexpr std::chrono::milliseconds kDefaultTerminationGrace{1000};

    // The product's probe, on the default process runner.
    LaunchdRuntimeProbe();
    explicit LaunchdRuntimeProbe(
        platform::ProcessRunner& runner,
        std::chrono::milliseconds listTimeout = kDefaultListTimeout,
        std::chrono::milliseconds terminationGrace = kDefaultTerminationGrace);

    // Runs `launchctl list` once. Absent when no listing could be taken (tool missing,
    // not started, past its time-out, failed, or output cut short or not UTF-8): then the
    // state of every job is unknown, which is not the same as "not loaded". Blocks for up
    // to the time-out, so never call it on the main thread.
    std::optional<Snapshot> capture() const;

    // The listing text to its entries; lines that do not fit its shape are skipped.
    static Snapshot parse(std::string_view text);

  private:
    platform::ProcessRunner& runner_;
    std::chrono::milliseconds listTimeout_;
    std::chrono::milliseconds terminationGrace_;
};

struct LaunchctlCommand {
    std::string executablePath;
    std::vector<std::string> arguments;

    bool operator==(const LaunchctlCommand&) const = default;
};

struct LaunchctlKickstartResult {
    // The tool's exit status; -1 after a time-out.
    std::int32_t exitStatus = 0;
    // The tool's standard error, untrimmed; "timeout" after a time-out.
    std::string standardError;

    bool operator==(const LaunchctlKickstartResult&) const = default;
};

// `launchctl kickstart -k gui/<uid>/<label>`. Absent when the label, once trimmed, is
// empty or holds anything but letters, numbers, ".", "-", "_" and spaces.
std::optional<LaunchctlCommand> launchctlKickstartCommand(std::string_view label,
                                                          std::uint32_t userID);

// Runs the command and waits up to `timeoutSeconds`. Absent when the executable is not
// an executable file or cannot be started. Interpreting the status is the caller's task.
std::optional<LaunchctlKickstartResult> runLaunchctlKickstart(
    const std::string& executablePath, const std::vector<std::string>& arguments,
    double timeoutSeconds, platform::ProcessRunner& runner = platform::defaultProcessRunner());

}  // namespace brivane
