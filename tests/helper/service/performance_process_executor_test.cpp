/*
 * Checks how child output is cut and how each way a process can end becomes a command result. The
 * capture buffer is tested alone, then the executor runs over a scripted runner whose result is
 * set before each call, and last over real shell scripts. The real runs go through the core: a
 * request is encoded, handled, and its reply decoded, so they cover the whole path from request to
 * answer. Scripted and real tests share the one-mebibyte cap and the note that marks a cut.
 */
#include "helper/service/performance_process_executor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "helper/service/performance_bounded_pipe_capture.h"
#include "helper/service/performance_privileged_operation_service_core.h"
#include "platform/core/error.h"
#include "support/held_deadline.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Executor = PerformanceProcessExecutor;

constexpr std::size_t kMiB = 1024 * 1024;
// The number is the cap, not the bytes kept, and has to agree with kMiB. The leading line feed
// puts the note on its own line.
const std::string kNote = "\n[output truncated at 1048576 bytes]";

// Answers every run with one scripted result and keeps the request it was given.
class ScriptedRunner final : public platform::ProcessRunner {
  public:
    platform::ProcessResult result;
    // Each run overwrites this copy, so it describes the latest call.
    platform::ProcessRequest lastRequest;

    platform::ProcessResult run(const platform::ProcessRequest& request) override {
        lastRequest = request;
        // What a real runner keeps: at most outputLimit bytes a stream.
        platform::ProcessResult kept = result;
        // The pairs point into kept, so cutting leaves result whole for the next run. A stream of
        // exactly outputLimit bytes is neither cut nor flagged, and a cut may fall inside a
        // character.
        for (auto [text, truncated] :
             {std::pair{&kept.standardOutput, &kept.standardOutputTruncated},
              std::pair{&kept.standardError, &kept.standardErrorTruncated}}) {
            if (text->size() > request.outputLimit) {
                text->resize(request.outputLimit);
                *truncated = true;
            }
        }
        return kept;
    }
};

// Sets the outcome, status and texts only. Tests for other endings start from this and then
// replace the outcome.
platform::ProcessResult exited(int status, std::string out, std::string err = {}) {
    platform::ProcessResult result;
    result.outcome = platform::ProcessOutcome::exited;
    result.exitStatus = status;
    result.standardOutput = std::move(out);
    result.standardError = std::move(err);
    return result;
}

TEST(PerformanceBoundedPipeCaptureTest, KeepsTheLimitAndCutsAtACharacterBoundary) {
    // Four, zero and four bytes fill the limit exactly, which does not count as truncated.
    PerformanceBoundedPipeCapture exact(8);
    exact.append("1234");
    exact.append("");
    exact.append("5678");
    EXPECT_EQ(exact.string(), "12345678");
    EXPECT_FALSE(exact.truncated());

    PerformanceBoundedPipeCapture over(8);
    over.append("12345678");
    over.append("9");
    // Appending after the cut changes nothing: the note appears once, and it comes on top of the
    // eight kept bytes.
    over.append("more that is dropped");
    EXPECT_EQ(over.string(), "12345678\n[output truncated at 8 bytes]");

    // "é" takes bytes 8 and 9: it goes whole, the text before it stays.
    PerformanceBoundedPipeCapture split(8);
    split.append("1234567\xC3\xA9");
    EXPECT_EQ(split.string(), "1234567\n[output truncated at 8 bytes]");

    // A four-byte character starting right at the limit's last byte.
    PerformanceBoundedPipeCapture emoji(8);
    // The character would need bytes 8 to 11, so seven bytes of text remain.
    emoji.append("1234567\xF0\x9F\x98\x80");
    EXPECT_EQ(emoji.string(), "1234567\n[output truncated at 8 bytes]");

    // FF cannot occur in UTF-8. Three bytes are well under the limit, so this is no cut, and the
    // whole text becomes empty, valid "ab" included.
    PerformanceBoundedPipeCapture invalid(8);
    invalid.append("ab\xFF");
    EXPECT_EQ(invalid.string(), "");
}

TEST(PerformanceProcessExecutorTest, ChildrenGetAFixedEnvironmentAndNoInput) {
    ScriptedRunner runner;
    runner.result = exited(0, "");
    Executor executor(
        runner, {.timeout = 1500ms, .terminationGrace = 300ms, .maxCapturedOutputBytes = 100});
    executor("/bin/launchctl", {"bootout", "system", "/x.plist"});
    const platform::ProcessRequest& request = runner.lastRequest;
    EXPECT_EQ(request.executable, "/bin/launchctl");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"bootout", "system", "/x.plist"}));
    EXPECT_EQ(request.environment, platform::minimalEnvironment());
    EXPECT_FALSE(request.standardInput);
    EXPECT_EQ(request.timeout, 1500ms);
    EXPECT_EQ(request.terminationGrace, 300ms);
    // Only a lower bound: a smaller limit would lose output the executor has to return, while
    // anything extra is left for it to cut.
    EXPECT_GE(request.outputLimit, 100u);
    EXPECT_TRUE(request.captureStandardOutput);
    EXPECT_TRUE(request.captureStandardError);
}

TEST(PerformanceProcessExecutorTest, ResultsByOutcome) {
    ScriptedRunner runner;
    // Default limits; the cases below depend on their 1048576-byte cap and 120-second timeout.
    Executor executor(runner, {});

    // After a normal exit both streams lose the white space at their ends.
    runner.result = exited(3, "  out\n", "\nerr  ");
    EXPECT_EQ(executor("/t", {}), (PerformanceCommandResult{3, "out", "err", std::nullopt}));

    runner.result = exited(0, std::string(kMiB, 'a'));
    EXPECT_EQ(executor("/t", {}).standardOutput, std::string(kMiB, 'a'));

    runner.result = exited(0, std::string(kMiB + 1, 'a'));
    EXPECT_EQ(executor("/t", {}).standardOutput, std::string(kMiB, 'a') + kNote);

    // The cut falls inside "€" (three bytes): the text up to it survives.
    runner.result = exited(0, std::string(kMiB - 1, 'a') + "\xE2\x82\xAC" + "tail");
    // Only the first byte of the character fits under the cap, so 1048575 bytes are kept, and
    // "tail" is dropped with it.
    EXPECT_EQ(executor("/t", {}).standardOutput, std::string(kMiB - 1, 'a') + kNote);

    // Blank up to a cut character: trimming takes the note's leading line feed too.
    runner.result = exited(0, std::string(kMiB - 1, ' ') + "\xE2\x82\xAC");
    // Shows that the note is added before trimming; in the other order its line feed would remain.
    EXPECT_EQ(executor("/t", {}).standardOutput, "[output truncated at 1048576 bytes]");

    // A timed-out run is not trimmed: " partial\n" keeps its space and line feed, and "stalled\n"
    // plus the separating line feed leaves an empty line before the note. Status 124 replaces the
    // runner's -1.
    platform::ProcessResult timedOut = exited(-1, " partial\n", "stalled\n");
    timedOut.outcome = platform::ProcessOutcome::timedOut;
    runner.result = timedOut;
    EXPECT_EQ(
        executor("/t", {}),
        (PerformanceCommandResult{
            124, " partial\n", "stalled\n\nCommand timed out after 120 seconds.", std::nullopt}));
    // With no error text there is nothing to separate, so the note stands alone without a line
    // feed.
    runner.result.standardError.clear();
    EXPECT_EQ(executor("/t", {}).standardError, "Command timed out after 120 seconds.");

    // A child killed by SIGKILL and one that exited 9 answer differently, and the
    // killed one says so; neither collides with the helper's own statuses.
    const struct {
        const char* name;
        platform::ProcessResult result;
        PerformanceCommandResult expected;
    } endings[] = {
        {"exited9", exited(9, "out", "err"), {9, "out", "err", std::nullopt}},
        {"killed",
         [] {
             auto r = exited(-1, "out", "err\n");
             r.outcome = platform::ProcessOutcome::killedBySignal;
             // The answered status is 128 plus the signal: 9 gives 137, and 15 gives 143 below.
             // Here "err\n" is followed directly by the note, with no empty line as after a
             // timeout.
             r.terminationSignal = 9;
             return r;
         }(),
         {137, "out", "err\nEnded by signal 9 (Killed).", std::nullopt}},
        {"killedSilently",
         [] {
             auto r = exited(-1, "");
             r.outcome = platform::ProcessOutcome::killedBySignal;
             r.terminationSignal = 15;
             return r;
         }(),
         {143, "", "Ended by signal 15 (Terminated).", std::nullopt}},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        runner.result = e.result;
        EXPECT_EQ(executor("/t", {}), e.expected);
    }

    platform::ProcessResult failed;
    // A failed launch throws instead of returning a result, and the message puts a full stop after
    // the runner's text.
    failed.outcome = platform::ProcessOutcome::launchFailed;
    failed.launchError = "No such file or directory";
    runner.result = failed;
    try {
        executor("/usr/bin/missing", {});
        ADD_FAILURE() << "started";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(),
                  "Could not start /usr/bin/missing: No such file or directory.");
    }

    // Whole seconds have no decimal point and trailing zeros are dropped, but zeros inside the
    // fraction stay, as in 1.005.
    EXPECT_EQ(Executor::secondsText(120s), "120");
    EXPECT_EQ(Executor::secondsText(250ms), "0.25");
    EXPECT_EQ(Executor::secondsText(1005ms), "1.005");
}

// Real children, through the platform's runner and the core's entry.
class RealProcessTest : public ::testing::Test {
  protected:
    testing::ScopedSystemRoot root;

    // A stand-in for the system tool the core runs for the background-task dump.
    void installTool(const std::string& script) {
        root.dir().writeExecutable("usr/bin/sfltool", "#!/bin/sh\n" + script + "\n");
    }

    // Builds a new core for each call, so every test can choose its own limits and runner. The
    // path and arguments come from the policy for the same operation and are not spelled out here.
    PerformancePrivilegedResponse dump(
        Executor::Limits limits,
        platform::ProcessRunner& runner = platform::defaultProcessRunner()) {
        PerformancePrivilegedOperationServiceCore::Configuration configuration;
        configuration.commandExecutor = Executor(runner, limits);
        const PerformancePrivilegedOperationServiceCore core(std::move(configuration));
        const PerformancePrivilegedOperation operation = PerformancePrivilegedOperation::dumpBTM();
        const PerformanceCommandLine line =
            PerformancePrivilegedOperationPolicy::commandLine(operation);
        const PerformanceCommandRequest request{platform::Uuid::random(),
                                                operation,
                                                line.executablePath,
                                                line.arguments,
                                                false,
                                                std::nullopt,
                                                std::nullopt};
        return PerformancePrivilegedOperationXPC::decodeResponse(
            core.handle(PerformancePrivilegedOperationXPC::encode(request), 0));
    }
};

TEST_F(RealProcessTest, TimeOutAnswers124WithTheNote) {
    // The deadline comes once the tool has written both lines.
    const std::string written = root.dir() / "written";
    // The marker is written after both echoes, so its presence proves that the output exists. With
    // exec, sleep takes over the shell's process, so ending that process leaves no child behind
    // holding the pipes open.
    installTool("echo started; echo working >&2; : > '" + written + "'; exec sleep 30");
    platform::PosixProcessRunner runner(testing::heldUntilMarker(written));
    const auto start = std::chrono::steady_clock::now();
    const PerformancePrivilegedResponse reply =
        dump({.timeout = 300ms, .terminationGrace = 200ms}, runner);
    // Far below the 30 seconds of sleep, so the child was stopped and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(reply.terminationStatus, 124);
    EXPECT_EQ(reply.standardOutput, "started\n");
    // The captured text, a line feed, then the note.
    EXPECT_EQ(reply.standardError, "working\n\nCommand timed out after 0.3 seconds.");
}

TEST_F(RealProcessTest, OutputOverTheCapIsCutWithTheNote) {
    // Writes one byte more than the cap to standard output. The short error text and status 4 show
    // that cutting one stream leaves the other and the exit status alone.
    installTool("head -c 1048577 /dev/zero | tr '\\000' x; echo done >&2; exit 4");
    const PerformancePrivilegedResponse reply = dump({});
    EXPECT_EQ(reply.terminationStatus, 4);
    EXPECT_EQ(reply.standardOutput, std::string(kMiB, 'x') + kNote);
    EXPECT_EQ(reply.standardError, "done");
}

TEST_F(RealProcessTest, ChildSeesOnlyTheMinimalEnvironmentAndEmptyInput) {
    ::setenv("BRIVANE_SECRET_FOR_TEST", "leaked", 1);
    // cat returns only at end of input, so the last line is printed only if standard input ends;
    // otherwise the run would reach its timeout and the status would not be 0.
    installTool("env | sort; cat; echo end-of-input");
    const PerformancePrivilegedResponse reply = dump({.timeout = 10s});
    ::unsetenv("BRIVANE_SECRET_FOR_TEST");
    EXPECT_EQ(reply.terminationStatus, 0);
    EXPECT_EQ(reply.standardOutput.find("BRIVANE_SECRET_FOR_TEST"), std::string::npos);
    EXPECT_NE(reply.standardOutput.find("end-of-input"), std::string::npos);
    // Looks for each expected entry and does not compare the whole list, since a shell may add
    // variables of its own.
    for (const std::string& entry : platform::minimalEnvironment())
        EXPECT_NE(reply.standardOutput.find(entry), std::string::npos) << entry;
}

}  // namespace
}  // namespace brivane
