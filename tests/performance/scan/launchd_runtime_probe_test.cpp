/*
 * Checks how the output of launchctl is turned into a snapshot of jobs, and how a job is restarted
 * through launchctl kickstart. The parser is tested on text alone, including cut and garbled
 * input. The capture and kickstart tests install small shell scripts as bin/launchctl in a
 * temporary system root and run them as real processes, so exit codes, signals, deadlines and
 * launch errors are genuine. A failed capture must give no snapshot, never an empty one, and the
 * trace lines are compared as part of the behaviour.
 */
#include "performance/scan/launchd_runtime_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "performance/scan/scan_test_helpers.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Snapshot = LaunchdRuntimeProbe::Snapshot;
using Entry = Snapshot::Entry;

Entry running(std::int64_t pid, std::int64_t status = 0) {
    return Entry{pid, status};
}
// No process id: the job is loaded but not running, and the status is what remains of its last
// run.
Entry idle(std::int64_t status) {
    return Entry{std::nullopt, status};
}

// The temporary root must be in place first, because the path of launchctl is resolved inside it.
// A second call replaces the script at the same path, so a path returned earlier stays valid.
std::string installTool(const testing::ScopedSystemRoot& root, const std::string& body) {
    return root.dir().writeExecutable("bin/launchctl", "#!/bin/sh\n" + body);
}

TEST(LaunchdRuntimeProbe, ParsesFixtureListing) {
    const Snapshot parsed =
        LaunchdRuntimeProbe::parse(testing::readFile(testing::performanceScanFixture("launchctl_list.txt")));
    const std::map<std::string, Entry> expected = {
        {"com.apple.SafariHistoryServiceAgent", idle(0)},
        {"com.apple.Finder", running(612)},
        {"com.apple.quicklook.ThumbnailsAgent", idle(-9)},
        {"com.apple.homed", idle(0)},
        {"application.com.apple.Terminal.30214617.30214623", running(1487)},
        {"com.example.updater.agent", idle(78)},
        {"com.apple.Dock.agent", running(734, -15)},
        {"com.google.keystone.agent", idle(0)},
        {"com.example.helper", running(2210)},
    };
    EXPECT_EQ(parsed.entries, expected);
}

// A line counts only if the process id is a dash or a number, the status is a number and a label
// follows. Numbers may carry one sign and must fit their type, so "+42" is read while "+-5" and
// the twenty-digit value drop their lines. Runs of blanks within a label shrink to one space, and
// of two lines with the same label the later one wins.
TEST(LaunchdRuntimeProbe, ParsesLineShapes) {
    const struct {
        const char* text;
        std::map<std::string, Entry> expected;
    } cases[] = {
        {"PID\tStatus\tLabel\n-\t0\tcom.example.agent\n", {{"com.example.agent", idle(0)}}},
        {"-\t-9\tcom.example.killed\n", {{"com.example.killed", idle(-9)}}},
        {"+42\t+1\tcom.example.signed\n", {{"com.example.signed", running(42, 1)}}},
        {"abc\t0\tcom.example.bad\n12\tx\tcom.example.bad2\n-\t0\n", {}},
        {"+-5\t0\ta\n5\t--1\tb\n99999999999999999999\t0\tc\n", {}},
        {"1\t0\tcom.example.twice\n-\t3\tcom.example.twice\n", {{"com.example.twice", idle(3)}}},
        {"-\t0\tMy  Agent\t \textra\n", {{"My Agent extra", idle(0)}}},
        {"  7 \t 0   spaced.label  \r\n\r\n\n", {{"spaced.label", running(7)}}},
        // A header-looking line is skipped only when both fields say so.
        {"PID\t0\tlabel\n", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchdRuntimeProbe::parse(c.text).entries, c.expected) << c.text;
}

// Parses every prefix of the fixture, from empty to complete. A cut before the label drops the
// line, and a cut inside the label yields a shorter label that the full listing does not have, so
// at most one entry may differ.
TEST(LaunchdRuntimeProbe, TruncatedOrGarbledListingNeverCrashes) {
    const std::string full = testing::readFile(testing::performanceScanFixture("launchctl_list.txt"));
    const auto complete = LaunchdRuntimeProbe::parse(full).entries;
    for (std::size_t length = 0; length <= full.size(); ++length) {
        const auto entries = LaunchdRuntimeProbe::parse(full.substr(0, length)).entries;
        EXPECT_LE(entries.size(), complete.size());
        // Whole lines come through unchanged; only a line cut in its label can differ.
        std::size_t differing = 0;
        for (const auto& [label, entry] : entries) {
            const auto found = complete.find(label);
            differing += found == complete.end() || !(found->second == entry);
        }
        EXPECT_LE(differing, 1u) << length;
    }
    // The text contains zero bytes, so it is passed with an explicit length; a plain C string
    // would end at the first of them. One is subtracted to leave out the terminator.
    const char raw[] = "\xff\xfe\x00PID\x80Status\n\t\t\t\n-\x00\t0\n\xe2\x28\xa1\t\xc3\x28";
    EXPECT_TRUE(LaunchdRuntimeProbe::parse(std::string(raw, sizeof raw - 1)).entries.empty());
}

class LaunchdCapture : public ::testing::Test {
  protected:
    testing::ScopedSystemRoot root;
    // Ample for a listing that ends by itself, however busy the machine.
    LaunchdRuntimeProbe probe{platform::defaultProcessRunner(), 60s, 200ms};
    // A short deadline for scripts that fail or never finish, so that the sleeping one does not
    // hold up the test for a minute.
    LaunchdRuntimeProbe hurried{platform::defaultProcessRunner(), 300ms, 200ms};
};

// The script saves its arguments, writes noise to standard error and prints the fixture. This
// shows that the probe passes just "list" and that text on standard error neither spoils the
// listing nor counts as failure.
TEST_F(LaunchdCapture, CapturesTheListingOnStandardOutput) {
    const std::string args = root.dir() / "args";
    installTool(root, "printf '%s\\n' \"$*\" > '" + args + "'\necho 'noise on stderr' >&2\ncat '" +
                          testing::performanceScanFixture("launchctl_list.txt") + "'\n");
    platform::ScopedTraceCapture traces;
    const auto snapshot = probe.capture();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(*snapshot,
              LaunchdRuntimeProbe::parse(testing::readFile(testing::performanceScanFixture("launchctl_list.txt"))));
    EXPECT_EQ(testing::readFile(args), "list\n");
    // The count is the number of parsed entries, nine in this fixture, not the number of lines,
    // which would include the header.
    EXPECT_EQ(traces.lines(), std::vector<std::string>{"launchctl.list.ok entries=9"});
}

TEST_F(LaunchdCapture, ReportsNoListingRatherThanNoJobsWhenItFails) {
    // No tool at all.
    EXPECT_EQ(probe.capture(), std::nullopt);

    const std::string listing = "cat '" + testing::performanceScanFixture("launchctl_list.txt") + "'\n";
    const struct {
        const char* name;
        std::string body;
    } failures[] = {
        {"exit status", listing + "exit 1\n"},
        {"no output at all", "exit 3\n"},
        {"killed", listing + "kill -9 $$\n"},
        {"not UTF-8", "printf 'PID\\tStatus\\tLabel\\n-\\t0\\tcom.ex\\377mple\\n'\n"},
        // A partial listing is never taken for the whole.
        {"past the deadline", listing + "exec sleep 30\n"},
    };
    for (const auto& failure : failures) {
        installTool(root, failure.body);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(hurried.capture(), std::nullopt) << failure.name;
        // The script would sleep for 30 seconds, so finishing within 10 proves that the wait was
        // cut short, with ample room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << failure.name;
    }

    // The file exists but may not be executed, which is a different case from a missing tool.
    const std::string tool = installTool(root, "exit 0\n");
    ::chmod(tool.c_str(), 0644);
    EXPECT_EQ(probe.capture(), std::nullopt);

    // The script is executable but its interpreter does not exist, so the failure appears only at
    // launch. The trace capture starts here and therefore sees this one attempt alone.
    root.dir().writeExecutable("bin/launchctl", "#!/nonexistent/interpreter\n");
    platform::ScopedTraceCapture traces;
    EXPECT_EQ(probe.capture(), std::nullopt);
    ASSERT_EQ(traces.lines().size(), 1u);
    EXPECT_TRUE(traces.lines()[0].starts_with("launchctl.list.launch.error error="));
}

// The header alone gives an engaged but empty snapshot, which callers can tell from the nullopt of
// a failed capture.
TEST_F(LaunchdCapture, AnEmptyButSuccessfulListingMeansNothingIsLoaded) {
    installTool(root, "printf 'PID\\tStatus\\tLabel\\n'\n");
    EXPECT_EQ(probe.capture(), Snapshot{});
}

// The label becomes the last part of gui/<uid>/<label>, so a slash or other punctuation that could
// change the target is refused. Outer blanks are trimmed, while letters and digits of other
// scripts and single inner spaces are kept. The largest 32-bit user id must appear unsigned.
TEST(LaunchctlKickstart, BuildsTheCommandOnlyForPlainLabels) {
    testing::ScopedSystemRoot root;
    const std::string tool = platform::systemPath("/bin/launchctl");
    EXPECT_EQ(launchctlKickstartCommand("com.example.agent", 501),
              (LaunchctlCommand{tool, {"kickstart", "-k", "gui/501/com.example.agent"}}));
    EXPECT_EQ(launchctlKickstartCommand(" \tcom.example.agent \n", 0),
              (LaunchctlCommand{tool, {"kickstart", "-k", "gui/0/com.example.agent"}}));
    EXPECT_EQ(
        launchctlKickstartCommand("com.exämple.агент_2-x ٣", 4294967295u),
        (LaunchctlCommand{tool, {"kickstart", "-k", "gui/4294967295/com.exämple.агент_2-x ٣"}}));
    for (const char* refused : {"com/example", "system:com.example", "", "  \n ", "a;b", "a\tb",
                                "a\nb", "$(id)", "a\xff"}) {
        EXPECT_EQ(launchctlKickstartCommand(refused, 501), std::nullopt) << refused;
    }
}

// Standard output is ignored and the text comes from standard error, with its final newline kept.
// The script prints its third argument, which proves that the target arrived unchanged.
TEST(LaunchctlKickstart, ReportsStatusTextAndTimeOut) {
    testing::ScopedSystemRoot root;
    const std::string tool = installTool(
        root, "echo ignored\nprintf 'Could not find service \"%s\"\\n' \"$3\" >&2\nexit 113\n");
    platform::ScopedTraceCapture traces;

    const std::vector<std::string> args = {"kickstart", "-k", "gui/501/com.example.agent"};
    EXPECT_EQ(
        runLaunchctlKickstart(tool, args, 20),
        (LaunchctlKickstartResult{113, "Could not find service \"gui/501/com.example.agent\"\n"}));

    installTool(root, "exec sleep 30\n");
    const auto start = std::chrono::steady_clock::now();
    // Running out of time is reported as a result with status -1, unlike a tool that cannot start,
    // which gives no result.
    EXPECT_EQ(runLaunchctlKickstart(tool, args, 0.2), (LaunchctlKickstartResult{-1, "timeout"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    installTool(root, "printf 'bad \\377\\n' >&2\nexit 5\n");
    // Text that is not valid UTF-8 is replaced by an empty string, but the exit status is kept.
    EXPECT_EQ(runLaunchctlKickstart(tool, args, 20), (LaunchctlKickstartResult{5, ""}));

    EXPECT_EQ(
        traces.lines(),
        (std::vector<std::string>{
            "launchctl.kickstart.finish status=113 args=kickstart -k gui/501/com.example.agent",
            "launchctl.kickstart.timeout args=kickstart -k gui/501/com.example.agent",
            "launchctl.kickstart.finish status=5 args=kickstart -k gui/501/com.example.agent",
        }));
}

// No result means that the command never ran. Both a missing file and a missing interpreter lead
// there, and the second must also leave exactly one launch error in the trace.
TEST(LaunchctlKickstart, AbsentWhenTheToolIsMissingOrCannotStart) {
    testing::ScopedSystemRoot root;
    const std::string tool = platform::systemPath("/bin/launchctl");
    EXPECT_EQ(runLaunchctlKickstart(tool, {"kickstart"}, 1), std::nullopt);

    root.dir().writeExecutable("bin/launchctl", "#!/nonexistent/interpreter\n");
    platform::ScopedTraceCapture traces;
    EXPECT_EQ(runLaunchctlKickstart(tool, {"kickstart"}, 1), std::nullopt);
    ASSERT_EQ(traces.lines().size(), 1u);
    EXPECT_TRUE(traces.lines()[0].starts_with("launchctl.kickstart.launch.error error="));
}

}  // namespace
}  // namespace brivane
