#include "performance/scan/login_item_apple_script_runner.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "helper/model/model_hash.h"
#include "helper/model/performance_tool_paths.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane::LoginItemAppleScriptRunner {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the caller and the worker that waits for the child, so a caller that gives up
// at the deadline leaves the worker something valid to finish into.
struct RunState {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    platform::ProcessResult result;
};

// Invalid UTF-8 reads as empty text. A capture cut at its cap may end inside a character;
// that cut is not the script's fault, so only the partial character is dropped.
std::string decodedAndTrimmed(const std::string& bytes, bool truncated) {
    std::string_view text = bytes;
    if (truncated)
        text = platform::utf8PrefixWithin(text, text.size());
    if (!platform::isValidUtf8(text))
        return {};
    return platform::trimmingWhitespace(text);
}

platform::ProcessRequest makeRequest(const std::string& script,
                                     const std::vector<std::string>& arguments,
                                     const RunTimings& timings) {
    platform::ProcessRequest request;
    request.executable = platform::systemPath(PerformanceToolPaths::osascript);
    // "-": the script comes on standard input.
    request.arguments.reserve(arguments.size() + 1);
    request.arguments.push_back("-");
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = platform::minimalEnvironment();
    request.environment.push_back("HOME=" + platform::homeDirectory());
    request.standardInput = script;
    // The runner stops the child itself at the deadline: asks first, kills after the grace.
    request.timeout = timings.deadline;
    request.terminationGrace = timings.stopGrace;
    return request;
}

RunOutcome outcomeOf(const platform::ProcessResult& result) {
    switch (result.outcome) {
        case platform::ProcessOutcome::launchFailed:
            return RunOutcome::launchFailed(result.launchError);
        case platform::ProcessOutcome::exited:
            if (result.exitStatus == 0) {
                return RunOutcome::ok(
                    decodedAndTrimmed(result.standardOutput, result.standardOutputTruncated));
            }
            return RunOutcome::nonZero(
                result.exitStatus,
                decodedAndTrimmed(result.standardError, result.standardErrorTruncated));
        case platform::ProcessOutcome::killedBySignal:
            return RunOutcome::nonZero(
                result.terminationSignal,
                decodedAndTrimmed(result.standardError, result.standardErrorTruncated));
        case platform::ProcessOutcome::timedOut:
        case platform::ProcessOutcome::cancelled:
            break;
    }
    return RunOutcome::timeout();
}

RunOutcome timedOut(const RunTimings& timings) {
    platform::emitTrace(
        platform::TraceLine("loginitem.osascript.timeout")
            .addDuration("deadline", std::chrono::duration<double>(timings.deadline).count()));
    return RunOutcome::timeout();
}

}  // namespace

RunOutcome run(const std::string& script, const std::vector<std::string>& arguments,
               const std::function<void()>& awaitingConsent, const RunTimings& timings,
               platform::ProcessRunner& runner) {
    const auto start = Clock::now();
    auto state = std::make_shared<RunState>();
    try {
        platform::globalQueue(platform::QualityOfService::userInitiated)
            .async([state, request = makeRequest(script, arguments, timings), &runner] {
                platform::ProcessResult result;
                try {
                    result = runner.run(request);
                } catch (const std::exception& error) {
                    result = {};
                    result.launchError = error.what();
                }
                std::lock_guard guard(state->lock);
                state->result = std::move(result);
                state->finished = true;
                state->changed.notify_all();
            });
    } catch (const std::exception& error) {
        return RunOutcome::launchFailed(error.what());
    }

    const auto finished = [&state] { return state->finished; };
    std::unique_lock lock(state->lock);
    if (!state->changed.wait_until(lock, start + timings.consentDelay, finished) &&
        awaitingConsent) {
        lock.unlock();
        try {
            awaitingConsent();
        } catch (...) {
            // Only a notice to the caller; the run goes on either way.
        }
        lock.lock();
    }
    // The runner asks the script to stop at the deadline and kills it one grace later; one
    // grace more for it to go. Past that the run is given up without waiting further.
    const auto giveUp = start + timings.deadline + 2 * timings.stopGrace;
    if (!state->changed.wait_until(lock, giveUp, finished))
        return timedOut(timings);
    const platform::ProcessResult result = std::move(state->result);
    lock.unlock();
    RunOutcome outcome = outcomeOf(result);
    if (std::holds_alternative<RunOutcome::Timeout>(outcome.value))
        return timedOut(timings);
    return outcome;
}

}  // namespace brivane::LoginItemAppleScriptRunner

std::size_t std::hash<brivane::LoginItemAppleScriptRunner::RunOutcome>::operator()(
    const brivane::LoginItemAppleScriptRunner::RunOutcome& outcome) const noexcept {
    using Outcome = brivane::LoginItemAppleScriptRunner::RunOutcome;
    namespace model_hash = brivane::model_hash;
    return std::visit(
        [&outcome](const auto& value) -> std::size_t {
            using Case = std::decay_t<decltype(value)>;
            const std::size_t tag = outcome.value.index();
            if constexpr (std::is_same_v<Case, Outcome::Ok>)
                return model_hash::values(tag, value.standardOutput);
            else if constexpr (std::is_same_v<Case, Outcome::NonZero>)
                return model_hash::values(tag, value.status, value.standardError);
            else if constexpr (std::is_same_v<Case, Outcome::LaunchFailed>)
                return model_hash::values(tag, value.description);
            else
                return model_hash::values(tag);
        },
        outcome.value);
}
