/*
 * Runs Runner::run against shell scripts that stand in for osascript, so processes are really
 * started, fed, timed and stopped. The usual order is a ScopedSystemRoot, an OsascriptStub
 * installed into it, a call to run, then a comparison of the returned Outcome. What the child
 * received is read back from files the stub leaves in the root. StuckRunner takes the place of a
 * real process where run must return even though its runner does not.
 */
#include "performance/scan/login_item_apple_script_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/trace.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace Runner = LoginItemAppleScriptRunner;
using Outcome = Runner::RunOutcome;

// An osascript stand-in under the test root. It keeps what it was given (standard input, its
// arguments one per line, its pid) next to itself, then runs `body`.
class OsascriptStub {
  public:
    explicit OsascriptStub(const testing::ScopedSystemRoot& root) : root_(root) {}

    // The recording comes before `body`, so a body that exits, kills itself or sleeps still leaves
    // all three files. `$$` is the shell's own pid, and a body that uses `exec` keeps it, so the
    // file then names the program that replaced the shell.
    void install(const std::string& body) const {
        root_.dir().writeExecutable("usr/bin/osascript", "#!/bin/sh\ncat > '" + file("stdin") +
                                                             "'\nprintf '%s\\n' \"$@\" > '" +
                                                             file("args") + "'\necho $$ > '" +
                                                             file("pid") + "'\n" + body);
    }
    std::string file(const std::string& name) const { return root_.dir() / ("stub-" + name); }
    std::string read(const std::string& name) const { return testing::readFile(file(name)); }
    // std::stol stops at the newline echo adds but throws when there is no number, so call this
    // after a run that has written the file.
    pid_t pid() const { return static_cast<pid_t>(std::stol(read("pid"))); }

  private:
    const testing::ScopedSystemRoot& root_;
};

// Signal 0 delivers nothing and just checks that the pid exists. A child that has ended but was
// not waited for still exists, so ESRCH also shows that it was reaped.
bool processIsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(LoginItemAppleScriptRunner, HandsOverTheScriptAndArgumentsAndReadsTheOutcome) {
    const testing::ScopedSystemRoot root;
    const OsascriptStub stub(root);
    // The octal escapes are bytes for the shell's printf: \342\200\224 is the UTF-8 em dash
    // expected back, while \377\376 can't occur in UTF-8, so the whole output is dropped, `ok`
    // included. A child ended by a signal reports the signal number in place of an exit status.
    const struct {
        const char* name;
        std::string body;
        Outcome expected;
    } cases[] = {
        {"ok, trimmed", "printf '  removed-by-path\\n\\n'\n", Outcome::ok("removed-by-path")},
        {"ok, empty", "exit 0\n", Outcome::ok("")},
        {"non-zero keeps the trimmed error, drops the output",
         "echo removed-by-name\nprintf ' execution error: Not authorized. (-1743)\\n' >&2\nexit "
         "1\n",
         Outcome::nonZero(1, "execution error: Not authorized. (-1743)")},
        {"non-zero without a message", "exit 3\n", Outcome::nonZero(3, "")},
        {"output that is not UTF-8 reads as empty", "printf 'ok\\377\\376'\n", Outcome::ok("")},
        {"UTF-8 output kept", "printf 'restore-failed:Zugriff verweigert \\342\\200\\224 \\n'\n",
         Outcome::ok("restore-failed:Zugriff verweigert —")},
        {"ended by a signal of its own", "kill -KILL $$\n", Outcome::nonZero(SIGKILL, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.install(c.body);
        EXPECT_EQ(Runner::run("on run argv\n  return \"x\"\nend run",
                              {"/Applications/Foo App.app", "Foo"}),
                  c.expected);
        EXPECT_EQ(stub.read("stdin"), "on run argv\n  return \"x\"\nend run");
        // The leading `-` tells osascript to read the script from standard input. One argument per
        // line shows that the path with a space stayed in one piece.
        EXPECT_EQ(stub.read("args"), "-\n/Applications/Foo App.app\nFoo\n");
    }
}

TEST(LoginItemAppleScriptRunner, ConsentCallbackFiresOnceOnlyForARunStillGoing) {
    const testing::ScopedSystemRoot root;
    const OsascriptStub stub(root);
    int calls = 0;
    std::thread::id caller;
    // Writes to plain locals without a lock, which works only while the callback runs on the
    // thread that called run; the check on `caller` below pins that.
    const auto callback = [&] {
        ++calls;
        caller = std::this_thread::get_id();
    };

    stub.install("echo quick\n");
    EXPECT_EQ(Runner::run("s", {}, callback, {.consentDelay = 3s, .deadline = 20s}),
              Outcome::ok("quick"));
    EXPECT_EQ(calls, 0);

    // The body takes 500 ms and the consent delay is 100 ms, so the callback falls due in mid-run.
    // run must still wait for the ordinary result; the 450 ms bound leaves some timer slack.
    stub.install("sleep 0.5\necho slow\n");
    const auto start = Clock::now();
    EXPECT_EQ(Runner::run("s", {}, callback, {.consentDelay = 100ms, .deadline = 20s}),
              Outcome::ok("slow"));
    EXPECT_GE(Clock::now() - start, 450ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, std::this_thread::get_id());

    // Without a callback the run simply goes on.
    EXPECT_EQ(Runner::run("s", {}, {}, {.consentDelay = 100ms, .deadline = 20s}),
              Outcome::ok("slow"));
}

TEST(LoginItemAppleScriptRunner, AScriptPastTheDeadlineIsStoppedAndGone) {
    const testing::ScopedSystemRoot root;
    const OsascriptStub stub(root);
    // The callback is due at 50 ms, the deadline at 400 ms and the kill 200 ms after that, so both
    // cases see one callback before they time out. The first may end at 400 ms, the second not
    // before 400 + 200 = 600 ms.
    const Runner::RunTimings timings{.consentDelay = 50ms, .deadline = 400ms, .stopGrace = 200ms};
    const struct {
        const char* name;
        const char* body;
        std::chrono::milliseconds atLeast;
    } cases[] = {
        {"stops when asked", "exec sleep 30\n", 400ms},
        // An ignored signal stays ignored across exec, so only the kill one grace later ends
        // this one.
        {"ignores the polite stop", "trap '' TERM\nexec sleep 30\n", 600ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.install(c.body);
        const platform::ScopedTraceCapture trace;
        int calls = 0;
        const auto start = Clock::now();
        EXPECT_EQ(Runner::run(
                      "s", {}, [&] { ++calls; }, timings),
                  Outcome::timeout());
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, c.atLeast);
        EXPECT_LT(elapsed, 10s);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(processIsGone(stub.pid()));
        ASSERT_EQ(trace.lines().size(), 1u);
        EXPECT_TRUE(trace.lines()[0].starts_with("loginitem.osascript.timeout"))
            << trace.lines()[0];
    }
}

// A process runner that ignores its deadline until the test lets it go.
class StuckRunner final : public platform::ProcessRunner {
  public:
    platform::ProcessResult run(const platform::ProcessRequest& request) override {
        std::unique_lock lock(mutex_);
        request_ = request;
        changed_.wait(lock, [this] { return released_; });
        returned_ = true;
        changed_.notify_all();
        platform::ProcessResult result;
        result.outcome = platform::ProcessOutcome::exited;
        result.exitStatus = 0;
        return result;
    }
    // Waits on `returned_`, which run sets under a lock it holds until it leaves, so this can't
    // come back while run still touches the flags. If run has not been entered yet, it will find
    // `released_` true and go straight through.
    void releaseAndWait() {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return returned_; });
    }
    platform::ProcessRequest request() {
        std::lock_guard lock(mutex_);
        return request_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool returned_ = false;
    platform::ProcessRequest request_;
};

TEST(LoginItemAppleScriptRunner, GivesUpTwoGracesAfterTheDeadlineWhateverTheRunnerDoes) {
    const testing::ScopedSystemRoot root;
    StuckRunner runner;
    const auto start = Clock::now();
    EXPECT_EQ(Runner::run("the script", {"a", "b"}, {},
                          {.consentDelay = 50ms, .deadline = 200ms, .stopGrace = 100ms}, runner),
              Outcome::timeout());
    const auto elapsed = Clock::now() - start;
    // 200 ms of deadline plus two graces of 100 ms: the earliest moment run may give up on its
    // runner.
    EXPECT_GE(elapsed, 400ms);
    EXPECT_LT(elapsed, 10s);

    const platform::ProcessRequest request = runner.request();
    EXPECT_EQ(request.executable, root.path() + "/usr/bin/osascript");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"-", "a", "b"}));
    EXPECT_EQ(request.standardInput, "the script");
    EXPECT_EQ(request.timeout, 200ms);
    EXPECT_EQ(request.terminationGrace, 100ms);
    // The runner is a local of this test and another thread is still inside it, so that thread
    // must be let out before the scope ends.
    runner.releaseAndWait();  // the abandoned worker still finishes cleanly
}

TEST(LoginItemAppleScriptRunner, AMissingOrUnrunnableScriptRunnerFailsToLaunch) {
    const testing::ScopedSystemRoot root;
    const auto launchFailed = [](const Outcome& outcome) {
        const auto* failure = std::get_if<Outcome::LaunchFailed>(&outcome.value);
        return failure != nullptr && !failure->description.empty();
    };
    EXPECT_TRUE(launchFailed(Runner::run("s", {"a"})));

    root.dir().write("usr/bin/osascript", "#!/bin/sh\necho never\n");  // not executable
    EXPECT_TRUE(launchFailed(Runner::run("s", {"a"})));
}

TEST(LoginItemAppleScriptRunner, SystemEventsScriptsAreHandedOverAsWritten) {
    for (const std::string_view script : {Runner::restoreScript}) {
        EXPECT_TRUE(script.starts_with("on run argv\n")) << script;
        EXPECT_TRUE(script.ends_with("\nend run"));  // no line end after the last line
        EXPECT_EQ(script.find('\r'), std::string_view::npos);
        EXPECT_EQ(script.find('\t'), std::string_view::npos);
    }
    // \xC2\xAC is the UTF-8 form of AppleScript's line continuation sign. It has to end its line,
    // hence the newline right after it in the search.
    EXPECT_NE(Runner::restoreScript.find("at end of login items \xC2\xAC\n"),
              std::string_view::npos);
}

TEST(LoginItemAppleScriptRunner, OutcomesCompareAndHashByCaseAndPayload) {
    const std::hash<Outcome> hash;
    EXPECT_EQ(Outcome::ok("a"), Outcome::ok("a"));
    EXPECT_NE(Outcome::ok("a"), Outcome::launchFailed("a"));
    EXPECT_NE(Outcome::nonZero(1, "e"), Outcome::nonZero(2, "e"));
    EXPECT_EQ(hash(Outcome::nonZero(1, "e")), hash(Outcome::nonZero(1, "e")));
    EXPECT_NE(hash(Outcome::ok("a")), hash(Outcome::launchFailed("a")));
    // Neither outcome carries any text, so the hashes can differ only if the case itself is mixed
    // in.
    EXPECT_NE(hash(Outcome::timeout()), hash(Outcome::ok("")));
}

}  // namespace
}  // namespace brivane
