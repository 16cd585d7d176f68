/*
 * Checks how running copies of an app bundle are found from their executable paths, asked to quit
 * and counted if they stay. Each termination test feeds a made-up process list to
 * terminateRunningAppsAtPath through FakeWorkspace, which serves both as the list source and as
 * the receiver of quit requests, so no real process is touched. A request changes what later lists
 * contain, which is how waiting and timing out are exercised. Results are read from the returned
 * count, the recorded requests and, in most tests, the captured trace lines.
 */
#include "performance/scan/running_app_terminator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/trace.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::RunningProcess;

constexpr const char* kFoo = "/Applications/Foo.app/Contents/MacOS/Foo";
// This executable lies in an app folder nested inside Foo.app, so it belongs to Foo only if the
// outermost .app folder is taken.
constexpr const char* kFooHelper =
    "/Applications/Foo.app/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper";

// The uid defaults to the user running the test, so an entry counts as somebody else's only when a
// test passes another uid. The short name is the same for every entry, which leaves the path and
// the uid to tell them apart.
RunningProcess app(pid_t pid, std::string executable, uid_t uid = ::getuid()) {
    RunningProcess p;
    p.pid = pid;
    p.uid = uid;
    p.shortName = "app";
    p.executablePath = std::move(executable);
    p.hasCommandLine = true;
    return p;
}

// A process list that a quit request shortens: a copy that obeys is gone two lists after it
// was asked; the others stay.
class FakeWorkspace final : public platform::ProcessSignals {
  public:
    explicit FakeWorkspace(std::vector<RunningProcess> running, std::set<pid_t> refusing = {})
        : running_(std::move(running)), refusing_(std::move(refusing)) {}

    // The returned function holds a pointer to this object, so the workspace must outlive it. Each
    // call moves the countdowns on by one list and then returns a copy made under the lock.
    RunningProcessSource source() {
        return [this] {
            std::lock_guard lock(mutex_);
            for (auto& [pid, listsLeft] : leaving_) {
                // The test comes before the decrement: a count of 2 is seen as 2, then 1, then 0,
                // so the process is still in the first two lists after the request and missing
                // from the third. Later the count is negative and no longer matches.
                if (listsLeft-- == 0)
                    std::erase_if(running_,
                                  [pid = pid](const RunningProcess& p) { return p.pid == pid; });
            }
            return running_;
        };
    }
    bool requestQuit(pid_t pid, const std::string& executablePath) override {
        std::lock_guard lock(mutex_);
        requests_.emplace_back(pid, executablePath);
        if (!refusing_.contains(pid))
            leaving_[pid] = 2;
        // A refusing process gets true as well: the request was delivered, and only the later
        // lists show that it was not obeyed.
        return true;
    }
    std::vector<std::pair<pid_t, std::string>> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    // Guards the list, the countdowns and the recorded requests, which both the source function
    // and requestQuit use.
    std::mutex mutex_;
    std::vector<RunningProcess> running_;
    std::set<pid_t> refusing_;
    std::map<pid_t, int> leaving_;
    std::vector<std::pair<pid_t, std::string>> requests_;
};

TEST(RunningAppTerminator, BundleOfAnExecutableIsItsOutermostAppFolder) {
    const struct {
        const char* executable;
        std::optional<std::string> bundle;
    } cases[] = {
        {kFoo, "/Applications/Foo.app"},
        {kFooHelper, "/Applications/Foo.app"},
        {"/Users/me/Tools/../Apps/Bar.app/Contents/MacOS/Bar", "/Users/me/Apps/Bar.app"},
        {"/usr/bin/foo", std::nullopt},
        {"/Applications/Foo.app", std::nullopt},  // a file so named is no folder
        {"/Applications/.app/Contents/MacOS/x", std::nullopt},
        {"/Applications/Foo.apps/Contents/MacOS/Foo", std::nullopt},
        {"Foo.app/Contents/MacOS/Foo", std::nullopt},
        {"", std::nullopt},
    };
    // The ".." case is resolved in the result: Tools/../Apps becomes Apps. A relative path, a bare
    // ".app" name and the longer suffix ".apps" give no bundle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(applicationBundlePath(c.executable), c.bundle);
    }
}

// Food.app shares its first letters with Foo.app, so comparing by bare string prefix
// "/Applications/Foo" would wrongly match pid 11.
TEST(RunningAppTerminator, NothingRunningReturnsAtOnce) {
    FakeWorkspace workspace({
        app(10, "/usr/bin/foo"),
        app(11, "/Applications/Food.app/Contents/MacOS/Food"),
        app(12, kFoo, ::getuid() + 1),  // another user's copy
        app(13, ""),
    });
    const platform::ScopedTraceCapture trace;
    const auto start = Clock::now();
    // Nothing to wait for: far sooner than the time-out, however busy the machine.
    EXPECT_EQ(terminateRunningAppsAtPath("/Applications/Foo.app", 120, ExecutionMode::live,
                                         workspace.source(), workspace),
              0);
    EXPECT_LT(Clock::now() - start, 60s);
    EXPECT_TRUE(workspace.requests().empty());
    ASSERT_EQ(trace.lines().size(), 1u);
    EXPECT_EQ(trace.lines()[0], "loginitem.terminate.skip path=/Applications/Foo.app");

    // Pid 13 has an empty executable path, so an empty bundle path must not be taken as equal to
    // it.
    EXPECT_EQ(terminateRunningAppsAtPath("", 5, ExecutionMode::live, workspace.source(), workspace),
              0);
}

TEST(RunningAppTerminator, CopiesThatQuitInTimeLeaveNoneRunning) {
    FakeWorkspace workspace({app(20, kFoo), app(21, "/usr/bin/other"), app(22, kFooHelper)});
    const platform::ScopedTraceCapture trace;
    // Written with "..", a trailing slash: the standardised paths still match.
    EXPECT_EQ(terminateRunningAppsAtPath("/Applications/Utilities/../Foo.app/", 10,
                                         ExecutionMode::live, workspace.source(), workspace, 10ms),
              0);
    // Requests follow the list order and carry each process's own executable path, not the
    // bundle's; pid 21 lies outside the bundle and is not asked.
    EXPECT_EQ(workspace.requests(),
              (std::vector<std::pair<pid_t, std::string>>{{20, kFoo}, {22, kFooHelper}}));
    ASSERT_EQ(trace.lines().size(), 2u);
    EXPECT_TRUE(trace.lines()[0].starts_with("loginitem.terminate.request count=2 path="));
    EXPECT_TRUE(trace.lines()[1].starts_with("loginitem.terminate.ok path="));
}

TEST(RunningAppTerminator, ACopyThatRefusesIsCountedAfterTheTimeOut) {
    FakeWorkspace workspace({app(30, kFoo), app(31, kFooHelper)}, {30});
    const platform::ScopedTraceCapture trace;
    const auto start = Clock::now();
    // Pid 31 obeys and drops out after a few lists 20ms apart, well inside the 300ms, so only the
    // refusing pid 30 is left to count.
    EXPECT_EQ(terminateRunningAppsAtPath("/Applications/Foo.app", 0.3, ExecutionMode::live,
                                         workspace.source(), workspace, 20ms),
              1);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 30s);  // the refusing copy never quits: only the time-out ends it
    EXPECT_EQ(workspace.requests().size(), 2u);  // asked once each, never forced
    ASSERT_EQ(trace.lines().size(), 2u);
    EXPECT_EQ(trace.lines()[1], "loginitem.terminate.timeout count=1 path=/Applications/Foo.app");
}

TEST(RunningAppTerminator, DryRunOnlyReportsWhatItWouldEnd) {
    FakeWorkspace workspace({app(50, kFoo), app(51, kFooHelper), app(52, "/usr/bin/other")});
    const platform::ScopedTraceCapture trace;
    const auto start = Clock::now();
    EXPECT_EQ(terminateRunningAppsAtPath("/Applications/Foo.app", 120, ExecutionMode::dryRun,
                                         workspace.source(), workspace),
              2);
    // The time-out is 120 seconds, so returning within 60 shows that a dry run does not wait for
    // the copies it counts.
    EXPECT_LT(Clock::now() - start, 60s);
    EXPECT_TRUE(workspace.requests().empty());
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{
                  "loginitem.terminate.dry_run count=2 path=/Applications/Foo.app"}));
}

TEST(RunningAppTerminator, NoTimeOutAsksAndCountsWithoutWaiting) {
    // NaN compares false with everything, so it needs its own case beside zero and the negative
    // value.
    for (const double timeout : {0.0, -1.0, std::nan("")}) {
        // Two processes with the same executable are separate copies, each asked and counted. Both
        // would obey, yet the count is 2 because nothing waits for them to leave.
        FakeWorkspace workspace({app(40, kFoo), app(41, kFoo)});
        const auto start = Clock::now();
        EXPECT_EQ(terminateRunningAppsAtPath("/Applications/Foo.app", timeout, ExecutionMode::live,
                                             workspace.source(), workspace),
                  2);
        EXPECT_LT(Clock::now() - start, 30s);
        EXPECT_EQ(workspace.requests().size(), 2u);
    }
}

}  // namespace
}  // namespace brivane
