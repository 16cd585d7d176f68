/*
 * Runs launchctl to list the loaded jobs and to restart one of them. For a listing, capture() runs
 * the tool and accepts the output only after a complete, successful run, then parse() turns it
 * into entries keyed by label. For a restart, one function checks the label and builds the
 * command, and another runs a command and reports its status and error text. Both runs give none
 * when the tool is not executable or cannot be launched, but a restart that times out still gives
 * a result.
 */
#include "performance/scan/launchd_runtime_probe.h"

#include <cmath>
#include <utility>

#include "helper/model/performance_tool_paths.h"
#include "performance/scan/performance_scan_context.h"
#include "performance/scan/tool_output.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

constexpr std::chrono::milliseconds kKickstartTerminationGrace{1000};

using tool_output::parseSignedInteger;

// Splits on runs of spaces and tabs and yields no empty fields: "-  0\tcom.example.a" gives "-",
// "0" and "com.example.a". The fields are views into the line, so they must not outlive it.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find_first_of(" \t", start);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start)
            fields.push_back(line.substr(start, stop - start));
        start = stop + 1;
    }
    return fields;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += ' ';
        text += part;
    }
    return text;
}

std::chrono::milliseconds millisecondsOf(double seconds) {
    // NaN needs its own test because it compares false with everything and would slip past the
    // check for zero or less.
    if (std::isnan(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    const double milliseconds = std::trunc(seconds * 1000);
    // Beyond a year is no deadline anyone means; it also keeps the runner's arithmetic safe.
    constexpr double kLongest = 365.0 * 24 * 3600 * 1000;
    // The cap is applied before the cast, since converting a double too large for the integer type
    // is undefined. Infinity therefore becomes one year, and 1.2345 seconds becomes 1234
    // milliseconds.
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(milliseconds < kLongest ? milliseconds : kLongest));
}

}  // namespace

LaunchdRuntimeProbe::LaunchdRuntimeProbe()
    : LaunchdRuntimeProbe(platform::defaultProcessRunner()) {}

LaunchdRuntimeProbe::LaunchdRuntimeProbe(platform::ProcessRunner& runner,
                                         std::chrono::milliseconds listTimeout,
                                         std::chrono::milliseconds terminationGrace)
    : runner_(runner), listTimeout_(listTimeout), terminationGrace_(terminationGrace) {}

std::optional<LaunchdRuntimeProbe::Snapshot> LaunchdRuntimeProbe::capture() const {
    const std::string tool = platform::systemPath(PerformanceToolPaths::launchctl);
    if (!isExecutableFileAtPath(tool))
        return std::nullopt;

    const auto result =
        runner_.run(tool_output::request(tool, {"list"}, listTimeout_, terminationGrace_,
                                         tool_output::CapturedStream::standardOutput));
    if (result.outcome == platform::ProcessOutcome::launchFailed) {
        platform::emitTrace(
            platform::TraceLine("launchctl.list.launch.error").add("error", result.launchError));
        return std::nullopt;
    }
    // Both outcomes give none without a trace line, unlike the other failed runs.
    if (result.outcome == platform::ProcessOutcome::timedOut ||
        result.outcome == platform::ProcessOutcome::cancelled) {
        return std::nullopt;
    }
    // A listing that failed, or was cut short, would make every job it left out read as
    // not loaded.
    if (!result.exitedWith(0) || result.standardOutputTruncated) {
        platform::emitTrace(platform::TraceLine("launchctl.list.failed")
                                .add("status", result.exitStatus)
                                .add("signal", result.terminationSignal)
                                .add("truncated", result.standardOutputTruncated));
        return std::nullopt;
    }
    const auto listing = tool_output::text(result, tool_output::CapturedStream::standardOutput);
    if (!listing)
        return std::nullopt;
    // An empty listing still yields a snapshot, one with no entries; callers can tell it from
    // none, which means the state of the jobs is unknown.
    auto snapshot = parse(*listing);
    platform::emitTrace(
        platform::TraceLine("launchctl.list.ok").add("entries", snapshot.entries.size()));
    return snapshot;
}

// Reads rows of pid, status and label, and skips a row it cannot read instead of failing the whole
// listing. "412 0 com.example.agent" becomes the entry "com.example.agent" with pid 412 and status
// 0.
LaunchdRuntimeProbe::Snapshot LaunchdRuntimeProbe::parse(std::string_view text) {
    Snapshot snapshot;
    tool_output::forEachTrimmedLine(text, [&](std::string_view line) {
        const auto fields = fieldsOf(line);
        if (fields.size() < 3)
            return;
        if (fields[0] == "PID" && fields[1] == "Status")
            return;
        Snapshot::Entry entry;
        // launchctl prints "-" for a job that is loaded but not running, so the pid stays unset
        // and the entry is kept.
        if (fields[0] != "-") {
            entry.pid = parseSignedInteger(fields[0]);
            if (!entry.pid)
                return;
        }
        // The parser has to accept a sign: launchctl shows a job ended by signal 9 with the status
        // -9.
        const auto status = parseSignedInteger(fields[1]);
        if (!status)
            return;
        entry.status = *status;

        std::string label(fields[2]);
        // A label may contain spaces, so the remaining fields are joined again. A run of blanks
        // inside it comes back as a single space.
        for (std::size_t i = 3; i < fields.size(); ++i) {
            label += ' ';
            label += fields[i];
        }
        // When a label appears twice, the later row wins.
        snapshot.entries.insert_or_assign(std::move(label), entry);
    });
    return snapshot;
}

// Label "com.example.agent" and user 501 give the target "gui/501/com.example.agent". The "-k"
// option makes launchctl kill a running instance before it starts the job again.
std::optional<LaunchctlCommand> launchctlKickstartCommand(std::string_view label,
                                                          std::uint32_t userID) {
    // Letters and numbers of any script, and the few marks labels use; nothing that could
    // change which service the target names (no "/", no ":").
    static const platform::Regex allowed = platform::Regex::compile(R"([\p{L}\p{N}._\- ]+)");
    const std::string trimmed = platform::trimmingWhitespace(label);
    if (trimmed.empty() || !platform::isValidUtf8(trimmed) || !allowed.matches(trimmed))
        return std::nullopt;
    return LaunchctlCommand{
        platform::systemPath(PerformanceToolPaths::launchctl),
        {"kickstart", "-k", "gui/" + std::to_string(userID) + "/" + trimmed},
    };
}

std::optional<LaunchctlKickstartResult> runLaunchctlKickstart(
    const std::string& executablePath, const std::vector<std::string>& arguments,
    double timeoutSeconds, platform::ProcessRunner& runner) {
    if (!isExecutableFileAtPath(executablePath))
        return std::nullopt;

    // Only standard error is asked for, as that is the one stream the result carries.
    const auto result = runner.run(tool_output::request(
        executablePath, arguments, millisecondsOf(timeoutSeconds), kKickstartTerminationGrace,
        tool_output::CapturedStream::standardError));
    switch (result.outcome) {
        case platform::ProcessOutcome::launchFailed:
            platform::emitTrace(platform::TraceLine("launchctl.kickstart.launch.error")
                                    .add("error", result.launchError));
            return std::nullopt;
        case platform::ProcessOutcome::timedOut:
        case platform::ProcessOutcome::cancelled:
            platform::emitTrace(
                platform::TraceLine("launchctl.kickstart.timeout").add("args", joined(arguments)));
            // A timeout or a cancellation is reported as status -1, so that it stays distinct from
            // none, which means that the tool never ran.
            return LaunchctlKickstartResult{-1, "timeout"};
        case platform::ProcessOutcome::exited:
        case platform::ProcessOutcome::killedBySignal:
            break;
    }
    // A tool ended by a signal reports that signal as its status, as the platform does.
    const std::int32_t status = result.outcome == platform::ProcessOutcome::exited
                                    ? result.exitStatus
                                    : result.terminationSignal;
    // Error text that is not valid UTF-8 is dropped whole, while the status is still returned.
    std::string standardError =
        platform::isValidUtf8(result.standardError) ? result.standardError : std::string();
    platform::emitTrace(platform::TraceLine("launchctl.kickstart.finish")
                            .add("status", status)
                            .add("args", joined(arguments)));
    return LaunchctlKickstartResult{status, std::move(standardError)};
}

}  // namespace brivane
