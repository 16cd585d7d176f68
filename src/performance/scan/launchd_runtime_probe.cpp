#include "performance/scan/launchd_runtime_probe.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "performance/scan/performance_scan_context.h"
#include "platform/locations.h"
#include "platform/regex.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/utf8.h"

namespace brivane {

namespace {

constexpr std::chrono::milliseconds kKickstartTerminationGrace{1000};

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> parseSignedInteger(std::string_view text) {
    // from_chars reads a "-" itself but no "+", and a second sign is no integer.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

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
    if (std::isnan(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    const double milliseconds = std::trunc(seconds * 1000);
    // Beyond a year is no deadline anyone means; it also keeps the runner's arithmetic safe.
    constexpr double kLongest = 365.0 * 24 * 3600 * 1000;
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
    const std::string tool = platform::systemPath("/bin/launchctl");
    if (!isExecutableFileAtPath(tool))
        return std::nullopt;

    platform::ProcessRequest request;
    request.executable = tool;
    request.arguments = {"list"};
    request.environment = platform::minimalEnvironment();
    request.timeout = listTimeout_;
    request.terminationGrace = terminationGrace_;
    // Drained while the tool runs, so a long listing cannot stall it on a full pipe.
    request.captureStandardOutput = true;
    request.captureStandardError = false;

    const auto result = runner_.run(request);
    if (result.outcome == platform::ProcessOutcome::launchFailed) {
        platform::emitTrace(
            platform::TraceLine("launchctl.list.launch.error").add("error", result.launchError));
        return std::nullopt;
    }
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
    if (!platform::isValidUtf8(result.standardOutput))
        return std::nullopt;
    auto snapshot = parse(result.standardOutput);
    platform::emitTrace(
        platform::TraceLine("launchctl.list.ok").add("entries", snapshot.entries.size()));
    return snapshot;
}

LaunchdRuntimeProbe::Snapshot LaunchdRuntimeProbe::parse(std::string_view text) {
    Snapshot snapshot;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = platform::trimmingWhitespace(text.substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;

        const auto fields = fieldsOf(line);
        if (fields.size() < 3)
            continue;
        if (fields[0] == "PID" && fields[1] == "Status")
            continue;
        Snapshot::Entry entry;
        if (fields[0] != "-") {
            entry.pid = parseSignedInteger(fields[0]);
            if (!entry.pid)
                continue;
        }
        const auto status = parseSignedInteger(fields[1]);
        if (!status)
            continue;
        entry.status = *status;

        std::string label(fields[2]);
        for (std::size_t i = 3; i < fields.size(); ++i) {
            label += ' ';
            label += fields[i];
        }
        snapshot.entries.insert_or_assign(std::move(label), entry);
    }
    return snapshot;
}

std::optional<LaunchctlCommand> launchctlKickstartCommand(std::string_view label,
                                                          std::uint32_t userID) {
    // Letters and numbers of any script, and the few marks labels use; nothing that could
    // change which service the target names (no "/", no ":").
    static const platform::Regex allowed = platform::Regex::compile(R"([\p{L}\p{N}._\- ]+)");
    const std::string trimmed = platform::trimmingWhitespace(label);
    if (trimmed.empty() || !platform::isValidUtf8(trimmed) || !allowed.matches(trimmed))
        return std::nullopt;
    return LaunchctlCommand{
        platform::systemPath("/bin/launchctl"),
        {"kickstart", "-k", "gui/" + std::to_string(userID) + "/" + trimmed},
    };
}

std::optional<LaunchctlKickstartResult> runLaunchctlKickstart(
    const std::string& executablePath, const std::vector<std::string>& arguments,
    double timeoutSeconds, platform::ProcessRunner& runner) {
    if (!isExecutableFileAtPath(executablePath))
        return std::nullopt;

    platform::ProcessRequest request;
    request.executable = executablePath;
    request.arguments = arguments;
    request.environment = platform::minimalEnvironment();
    request.timeout = millisecondsOf(timeoutSeconds);
    request.terminationGrace = kKickstartTerminationGrace;
    request.captureStandardOutput = false;
    request.captureStandardError = true;

    const auto result = runner.run(request);
    switch (result.outcome) {
        case platform::ProcessOutcome::launchFailed:
            platform::emitTrace(platform::TraceLine("launchctl.kickstart.launch.error")
                                    .add("error", result.launchError));
            return std::nullopt;
        case platform::ProcessOutcome::timedOut:
        case platform::ProcessOutcome::cancelled:
            platform::emitTrace(
                platform::TraceLine("launchctl.kickstart.timeout").add("args", joined(arguments)));
            return LaunchctlKickstartResult{-1, "timeout"};
        case platform::ProcessOutcome::exited:
        case platform::ProcessOutcome::killedBySignal:
            break;
    }
    // A tool ended by a signal reports that signal as its status, as the platform does.
    const std::int32_t status = result.outcome == platform::ProcessOutcome::exited
                                    ? result.exitStatus
                                    : result.terminationSignal;
    std::string standardError =
        platform::isValidUtf8(result.standardError) ? result.standardError : std::string();
    platform::emitTrace(platform::TraceLine("launchctl.kickstart.finish")
                            .add("status", status)
                            .add("args", joined(arguments)));
    return LaunchctlKickstartResult{status, std::move(standardError)};
}

}  // namespace brivane
