/*
 * Turns one command into a runner request and the runner's result into a PerformanceCommandResult.
 * The call fills the request from the limits, runs it, passes both streams through bounded
 * captures and then takes one of three endings: a throw when nothing started, status 124 when the
 * run timed out or was cancelled, otherwise the status the runner reports.
 */
#include "helper/service/performance_process_executor.h"

#include "platform/core/error.h"
#include "platform/text/text.h"

namespace brivane {

PerformanceProcessExecutor::PerformanceProcessExecutor(platform::ProcessRunner& runner,
                                                       Limits limits)
    : runner_(&runner), limits_(limits) {}

std::string PerformanceProcessExecutor::secondsText(std::chrono::milliseconds duration) {
    const long long ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (const long long fraction = ms % 1000; fraction != 0) {
        // The fraction is padded to three digits before its trailing zeros go: 1050 ms leaves 50,
        // which becomes "050" and then "05", so the text reads "1.05" and not "1.5".
        std::string digits = std::to_string(fraction);
        digits.insert(0, 3 - digits.size(), '0');
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text;
}

PerformanceCommandResult PerformanceProcessExecutor::operator()(
    const std::string& executablePath, const std::vector<std::string>& arguments) const {
    platform::ProcessRequest request;
    request.executable = executablePath;
    request.arguments = arguments;
    // Nothing of the helper's own environment, input or descriptors reaches a child
    // that runs as root.
    request.environment = platform::minimalEnvironment();
    request.standardInput.reset();
    request.timeout = limits_.timeout;
    request.terminationGrace = limits_.terminationGrace;
    // The runner may keep a little more than the captures' cap, so a stream that passes the cap
    // still reaches its capture as longer than the cap.
    request.outputLimit =
        limits_.maxCapturedOutputBytes + PerformanceBoundedPipeCapture::lookaheadBytes;

    const platform::ProcessResult result = runner_->run(request);
    if (result.outcome == platform::ProcessOutcome::launchFailed)
        throw Error("Could not start " + executablePath + ": " + result.launchError + ".");

    PerformanceBoundedPipeCapture output(limits_.maxCapturedOutputBytes);
    PerformanceBoundedPipeCapture error(limits_.maxCapturedOutputBytes);
    output.append(result.standardOutput);
    error.append(result.standardError);
    // The capture sees only the bytes the runner kept, so a cut made by the runner has to be
    // passed on separately.
    if (result.standardOutputTruncated)
        output.markTruncated();
    if (result.standardErrorTruncated)
        error.markTruncated();

    const bool timedOut = result.outcome == platform::ProcessOutcome::timedOut ||
                          result.outcome == platform::ProcessOutcome::cancelled;
    if (timedOut) {
        const std::string note =
            "Command timed out after " + secondsText(limits_.timeout) + " seconds.";
        // The child's own error text comes first and the note last; without error text the note
        // stands alone.
        const std::string errorText = error.string();
        return {timeoutExitCode, output.string(),
                platform::trimmingWhitespace(errorText.empty() ? note : errorText + "\n" + note),
                std::nullopt};
    }
    // A child a signal ended answers 128 plus the signal, with the signal named after
    // its standard error, so it never reads as a command that exited with that number.
    const std::string errorText = platform::trimmingWhitespace(error.string());
    const std::string note = result.signalNote();
    return {result.reportedStatus(), platform::trimmingWhitespace(output.string()),
            note.empty() ? errorText : (errorText.empty() ? note : errorText + "\n" + note),
            std::nullopt};
}

}  // namespace brivane
