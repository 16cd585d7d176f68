/*
 * Checks how a simctl call is carried out and how its end is turned into an exit code and two
 * texts. Several tests write a small shell script where xcrun is looked up, inside a temporary
 * system root, and run it through the real process runner; the time-out texts come from a runner
 * that starts nothing and returns a fixed answer. The script has to be written before the call,
 * because a missing one ends it early with status 127. The last test feeds the output buffer
 * directly, without a process.
 */
#include "junk/simulators/simctl_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/core/locations.h"
#include "platform/process/process_runner.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::ScopedSystemRoot;

class SimctlRunnerTest : public ::testing::Test {
  protected:
    // A stand-in for xcrun at its system place.
    void xcrun(const std::string& body) {
        root.dir().writeExecutable("usr/bin/xcrun", "#!/bin/sh\n" + body);
    }
    SimctlResult run(const std::vector<std::string>& arguments, double timeout) {
        return runSimctl(arguments, timeout, options, platform::defaultProcessRunner());
    }

    ScopedSystemRoot root;
    SimctlRunnerOptions options{.xcrunPath = {},
                                .terminationGraceSeconds = 0.3,
                                .drainSeconds = 0.3,
                                .outputLimit = SimulatorBoundedCapture::kDefaultLimit};
};

TEST_F(SimctlRunnerTest, MissingXcrunIsStatus127WithoutStartingAnything) {
    // The message names the usual system path, not the temporary root the lookup went through.
    EXPECT_EQ(run({"help"}, 8), (SimctlResult{127, "", "xcrun not found at /usr/bin/xcrun"}));
}

TEST_F(SimctlRunnerTest, PassesSimctlAndArgumentsAndTrimsBothStreams) {
    // The shell's printf repeats its format for each argument, so four arguments give four fields
    // ending in a bar. The blank lines and spaces around the texts must be gone from the result.
    xcrun("printf '%s|' \"$@\"; printf '\\n\\n'; printf ' warn \\n' >&2; exit 3\n");
    const SimctlResult result = run({"runtime", "list", "-j"}, 8);
    EXPECT_EQ(result, (SimctlResult{3, "simctl|runtime|list|-j|", "warn"}));
}

// Answers every run with a time-out, as the real runner reports one.
class TimedOutRunner : public platform::ProcessRunner {
  public:
    platform::ProcessResult run(const platform::ProcessRequest& request) override {
        seen = request;
        platform::ProcessResult result;
        result.outcome = platform::ProcessOutcome::timedOut;
        result.standardOutput = stdoutText;
        result.standardError = stderrText;
        return result;
    }
    platform::ProcessRequest seen;
    std::string stdoutText = "out\n";
    std::string stderrText;
};

// What the child wrote before its deadline comes from the runner as it was captured, so
// these need no race between a real child and a real deadline.
TEST_F(SimctlRunnerTest, TimeOutReportsWholeSecondsAndKeepsOutputUntrimmed) {
    xcrun("exit 0\n");
    TimedOutRunner runner;
    runner.stdoutText = "partial\n";
    // The 0.2 seconds are cut to whole seconds for the message, which gives 0s.
    const SimctlResult result = runSimctl({"help"}, 0.2, options, runner);
    EXPECT_EQ(result.exitCode, 124);
    EXPECT_EQ(result.standardOutput, "partial\n");
    EXPECT_EQ(result.standardError, "simctl timed out after 0s");
}

TEST_F(SimctlRunnerTest, TimeOutPutsCapturedErrorTextFirst) {
    xcrun("exit 0\n");
    TimedOutRunner runner;
    // The captured text keeps its own line end and a further one joins the message on, hence the
    // empty line between them.
    runner.stderrText = "slow tool\n";
    EXPECT_EQ(runSimctl({"help"}, 0.2, options, runner).standardError,
              "slow tool\n\nsimctl timed out after 0s");
}

TEST_F(SimctlRunnerTest, ChildIgnoringTermIsKilledAndStillTimesOut) {
    xcrun("trap '' TERM; while :; do sleep 0.05; done\n");
    const auto start = std::chrono::steady_clock::now();
    // TERM is ignored, so the script has to be killed once the 0.3 seconds of grace are over; the
    // status is still 124.
    EXPECT_EQ(run({"help"}, 0.2).exitCode, 124);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SimctlRunnerTest, GrandchildHoldingThePipesDoesNotHoldTheRunner) {
    // The grandchild leaves the process group and keeps standard output open.
    xcrun("setsid sh -c 'trap \"\" TERM; sleep 4' &\nexit 0\n");
    const auto start = std::chrono::steady_clock::now();
    const SimctlResult result = run({"help"}, 20);
    // The script itself exits at once, so its own status is returned, not the time-out's 124.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SimctlRunnerTest, OutputBeyondTheLimitIsDropped) {
    options.outputLimit = 1000;
    xcrun("head -c 5000 /dev/zero | tr '\\0' 'a'\n");
    EXPECT_EQ(run({"help"}, 8).standardOutput, std::string(1000, 'a'));
}

TEST_F(SimctlRunnerTest, TimeOutMessageTruncatesTheSecondsAndTheStopSequenceIsPassedOn) {
    xcrun("exit 0\n");
    TimedOutRunner runner;
    // Default options here, not the shortened ones of the fixture, so the checks below read the
    // real stop times.
    const SimctlResult result = runSimctl({"help"}, 8.9, SimctlRunnerOptions{}, runner);
    EXPECT_EQ(result, (SimctlResult{124, "out\n", "simctl timed out after 8s"}));
    EXPECT_EQ(runner.seen.timeout, std::chrono::milliseconds(8900));
    EXPECT_EQ(runner.seen.terminationGrace, std::chrono::seconds(5));
    EXPECT_EQ(runner.seen.drainLimit, std::chrono::seconds(2));
    EXPECT_EQ(runner.seen.outputLimit, 16u * 1024 * 1024);
    EXPECT_TRUE(runner.seen.endLeftovers);
    EXPECT_EQ(runner.seen.arguments, (std::vector<std::string>{"simctl", "help"}));
    EXPECT_EQ(runSimctl({"help"}, 20, SimctlRunnerOptions{}, runner).standardError,
              "simctl timed out after 20s");
}

TEST(SimulatorBoundedCapture, KeepsTheFirstLimitBytesAndRepairsInvalidText) {
    SimulatorBoundedCapture capture(5);
    capture.append("");
    capture.append("abc");
    // Three of the five bytes are taken, so d and e still fit while f, g and the later h are
    // dropped.
    capture.append("defg");
    capture.append("h");
    EXPECT_EQ(capture.text(), "abcde");

    SimulatorBoundedCapture invalid;
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    invalid.append(
        "a\xff"
        "b");
    // The invalid byte becomes U+FFFD, which is three bytes in UTF-8.
    EXPECT_EQ(invalid.text(),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(SimulatorBoundedCapture().limit, 16u * 1024 * 1024);
}

}  // namespace
}  // namespace brivane
