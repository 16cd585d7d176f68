// Runs an AppleScript through the system's script runner, with the script on standard input
// and its arguments on the command line. Guards against the two ways a run can hang: the
// Automation consent prompt (the caller is told once when a run takes long enough that it
// may be waiting for one) and a script that never ends (stopped at a deadline).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/process/process_runner.h"

namespace brivane::LoginItemAppleScriptRunner {

struct RunOutcome {
    // Exit status 0; standard output trimmed of white space and line ends.
    struct Ok {
        std::string standardOutput;
        bool operator==(const Ok&) const = default;
    };
    // Any other status; standard error trimmed. A run ended by a signal it did not get
    // from us reports the signal's number as its status.
    struct NonZero {
        std::int32_t status = 0;
        std::string standardError;
        bool operator==(const NonZero&) const = default;
    };
    // Still running at the deadline, and stopped.
    struct Timeout {
        bool operator==(const Timeout&) const = default;
    };
    // The script runner did not start; the system's description of why.
    struct LaunchFailed {
        std::string description;
        bool operator==(const LaunchFailed&) const = default;
    };

    std::variant<Ok, NonZero, Timeout, LaunchFailed> value = Timeout{};

    static RunOutcome ok(std::string standardOutput) { return {Ok{std::move(standardOutput)}}; }
    static RunOutcome nonZero(std::int32_t status, std::string standardError) {
        return {NonZero{status, std::move(standardError)}};
    }
    static RunOutcome timeout() { return {Timeout{}}; }
    static RunOutcome launchFailed(std::string description) {
        return {LaunchFailed{std::move(description)}};
    }

    bool operator==(const RunOutcome&) const = default;
};

struct RunTimings {
    // From the start: still running then, the run may be held by a consent prompt.
    std::chrono::milliseconds consentDelay{1500};
    // From the start, not from the consent call: the run is stopped then.
    std::chrono::milliseconds deadline{60000};
    // After the polite stop before the kill, and again after the kill.
    std::chrono::milliseconds stopGrace{1000};
};

// Runs `script` with `/usr/bin/osascript - <arguments...>` (under the system root) on
// `runner`. `awaitingConsent`, when given, is called at most once, on the calling thread,
// when the run has not ended after the consent delay. Blocks for up to the deadline plus two
// stop graces, so never call it on the main thread. `runner` must outlive the child it
// starts (the default runner always does).
RunOutcome run(const std::string& script, const std::vector<std::string>& arguments,
               const std::function<void()>& awaitingConsent = {}, const RunTimings& timings = {},
               platform::ProcessRunner& runner = platform::defaultProcessRunner());

// Adds the application at argument 1 as a login item. Prints "restored", or
// "restore-failed:" and the reason.
inline constexpr std::string_view restoreScript = R"(on run argv
    if (count of argv) < 1 then
        return "restore-failed:missing-path"
    end if
    set targetPath to item 1 of argv
    tell application "System Events"
        try
            make new login item at end of login items ¬
                with properties {path: targetPath}
            return "restored"
        on error errMsg number errNum
            return "restore-failed:" & errMsg
        end try
    end tell
end run)";

}  // namespace brivane::LoginItemAppleScriptRunner

template <>
struct std::hash<brivane::LoginItemAppleScriptRunner::RunOutcome> {
    std::size_t operator()(
        const brivane::LoginItemAppleScriptRunner::RunOutcome& outcome) const noexcept;
};
