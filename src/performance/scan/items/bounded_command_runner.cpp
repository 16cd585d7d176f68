/*
 * Folds the ways a tool can end into one status and one text. A failed launch or a run cut short
 * gets one of the runner's own negative statuses and no output; a tool that exited or was killed
 * by a signal passes on its reported status and, when whole and valid, its text.
 */
#include "performance/scan/items/bounded_command_runner.h"

#include <exception>

#include "performance/scan/tool_output.h"
#include "platform/core/locations.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

BoundedCommandResult runBoundedCommand(const std::string& executable,
                                       const std::vector<std::string>& arguments,
                                       const BoundedCommandLimits& limits,
                                       platform::ProcessRunner& runner) {
    // Standard error goes nowhere: read or not, it can no longer fill a pipe.
    platform::ProcessRequest request =
        tool_output::request(executable, arguments, limits.timeLimit, limits.terminationGrace,
                             tool_output::CapturedStream::standardOutput);
    request.environment.push_back("HOME=" + platform::homeDirectory());
    request.outputLimit = limits.outputLimit;

    platform::ProcessResult result;
    // An exception from the process runner becomes an ordinary result here, which is what lets the
    // function promise not to throw on a failed run.
    try {
        result = runner.run(request);
    } catch (const std::exception& error) {
        result = {};
        result.launchError = error.what();
    }

    BoundedCommandResult bounded;
    switch (result.outcome) {
        case platform::ProcessOutcome::launchFailed:
            bounded.status = kBoundedCommandLaunchFailed;
            return bounded;
        // A cancelled run shares the timeout's status, so callers cannot tell the two apart.
        case platform::ProcessOutcome::timedOut:
        case platform::ProcessOutcome::cancelled:
            bounded.status = kBoundedCommandTimedOut;
            return bounded;
        case platform::ProcessOutcome::exited:
        case platform::ProcessOutcome::killedBySignal:
            bounded.status = result.reportedStatus();
            break;
    }
    bounded.outputTruncated = result.standardOutputTruncated;
    // Cut output is withheld because half an answer could be taken for a whole one. Text that is
    // not UTF-8 also comes back empty, but with the truncation flag false and the tool's status
    // kept.
    if (!bounded.outputTruncated && platform::isValidUtf8(result.standardOutput))
        bounded.output = platform::trimmingWhitespace(result.standardOutput);
    return bounded;
}

}  // namespace brivane
