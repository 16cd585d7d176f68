#include "performance/scan/items/bounded_command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "support/held_deadline.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short limits, so the stop and the kill are reached in a fraction of a second.
constexpr BoundedCommandLimits kShort{300ms, 200ms, 8 * 1024 * 1024};
// For tools that end by themselves: no busy machine makes them reach the limit.
constexpr BoundedCommandLimits kAmple{60s, 200ms, kShort.outputLimit};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool processIsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(BoundedCommandRunner, ReturnsTheTrimmedOutputAndTheStatus) {
    const testing::TempDir dir;
    const struct {
        const char* name;
        const char* body;
        BoundedCommandResult expected;
    } cases[] = {
        {"a line", "echo x\n", {"x", 0, false}},
        {"nothing, status 1", "exit 1\n", {"", 1, false}},
        {"white space at both ends", "printf '\\n  a b \\n\\n'\n", {"a b", 0, false}},
        {"not UTF-8", "printf 'ok\\377'\nexit 4\n", {"", 4, false}},
        // A signal reads as a shell gives it, never as the exit status of its number nor
        // as one of the runner's own statuses.
        {"ended by its own signal", "kill -USR1 $$\n", {"", 128 + SIGUSR1, false}},
        {"exited 9", "exit 9\n", {"", 9, false}},
        {"killed", "kill -KILL $$\n", {"", 137, false}},
        {"hung up", "kill -HUP $$\n", {"", 129, false}},
        {"interrupted", "kill -INT $$\n", {"", 130, false}},
        {"standard error is not output", "echo out\necho err >&2\n", {"out", 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tool = dir.writeExecutable("tool", std::string("#!/bin/sh\n") + c.body);
        EXPECT_EQ(runBoundedCommand(tool, {}, kAmple), c.expected);
    }
}

TEST(BoundedCommandRunner, PassesTheArgumentsAsGiven) {
    const testing::TempDir dir;
    const std::string tool = dir.writeExecutable("tool", "#!/bin/sh\nprintf '[%s]' \"$@\"\n");
    EXPECT_EQ(runBoundedCommand(tool, {"-e", "a b", "$HOME"}, kAmple).output, "[-e][a b][$HOME]");
}

TEST(BoundedCommandRunner, AToolThatCannotStartFailsAtOnce) {
    const testing::TempDir dir;
    dir.write("not-executable", "#!/bin/sh\necho x\n");
    for (const std::string& path : {dir / "missing", dir / "not-executable"}) {
        SCOPED_TRACE(path);
        const auto start = Clock::now();
        EXPECT_EQ(runBoundedCommand(path, {}, kAmple),
                  (BoundedCommandResult{"", kBoundedCommandLaunchFailed, false}));
        EXPECT_LT(secondsSince(start), 30.0);  // far sooner than the limit
    }
}

TEST(BoundedCommandRunner, AToolPastItsLimitEndsOnTheStopRequest) {
    const testing::TempDir dir;
    const std::string tool = dir.writeExecutable("tool", "#!/bin/sh\necho early\nexec sleep 100\n");
    const BoundedCommandLimits longGrace{300ms, 60s, kShort.outputLimit};
    const auto start = Clock::now();
    EXPECT_EQ(runBoundedCommand(tool, {}, longGrace),
              (BoundedCommandResult{"", kBoundedCommandTimedOut, false}));
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.3);
    EXPECT_LT(elapsed, 30.0);  // long before the kill was due
}

TEST(BoundedCommandRunner, AToolThatIgnoresTheStopRequestIsKilled) {
    const testing::TempDir dir;
    const std::string pidFile = dir / "pid";
    const std::string tool = dir.writeExecutable(
        "tool", "#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile + "'\nexec sleep 100\n");
    // The deadline comes once the tool has set its trap and written its pid.
    platform::PosixProcessRunner runner(testing::heldUntilMarker(pidFile));
    const auto start = Clock::now();
    EXPECT_EQ(runBoundedCommand(tool, {}, kShort, runner).status, kBoundedCommandTimedOut);
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.2);   // the grace
    EXPECT_LT(elapsed, 30.0);  // the sleep never ran out: the kill ended it
    EXPECT_TRUE(processIsGone(static_cast<pid_t>(std::stol(testing::readFile(pidFile)))));
}

TEST(BoundedCommandRunner, LargeOutputIsReadWhileTheToolRuns) {
    const testing::TempDir dir;
    // 2 MiB: far more than a pipe holds, so a tool whose output waited for its end would
    // block until the limit.
    const std::string tool =
        dir.writeExecutable("tool", "#!/bin/sh\nhead -c 2097152 /dev/zero | tr '\\0' 'a'\necho\n");
    const BoundedCommandResult whole = runBoundedCommand(tool, {}, kAmple);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.output, std::string(2097152, 'a'));

    // Past the kept amount the output is not whole, so none of it is handed on.
    BoundedCommandLimits small = kAmple;
    small.outputLimit = 1024;
    EXPECT_EQ(runBoundedCommand(tool, {}, small), (BoundedCommandResult{"", 0, true}));
}

}  // namespace
}  // namespace brivane
