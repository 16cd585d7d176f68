/*
 * Tests the gate that settles what happens to running apps before a clean, first with a fake app
 * control on a virtual clock, then with real child processes. A request opens a prompt, and its
 * callback receives the decision. After a decision to quit and clean, the caller starts
 * quitAllThenContinue, which asks the apps to quit, runs the given work and, if wanted, reopens
 * the apps that ended. A newer request cancels the one still open, so one prompt at most is shown.
 */
#include "shared/running_app_gate.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "smart_care_test_support.h"
#include "support/temp_dir.h"

// POSIX leaves the declaration of this variable to the program. It hands the test's own
// environment to the spawned children.
extern char** environ;

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Decision = RunningAppDecision;

// A wait of 300 ms in steps of 10 ms allows about 30 looks at an app. The real-process test spends
// this time for real on the app that refuses, so the values have to stay small.
RunningAppGate::Timing quickTiming() {
    RunningAppGate::Timing timing;
    timing.gracefulWait = 300ms;
    timing.gracefulPoll = 10ms;
    timing.finalGrace = 300ms;
    timing.finalPoll = 10ms;
    return timing;
}

class GateTest : public ::testing::Test {
  protected:
    // Closes an open prompt first, then moves the clock so that timers still waiting come due
    // while the gate, the control and the scheduler exist.
    void TearDown() override {
        gate_->dismiss();
        scheduler_.advance(1h);
    }
    platform::VirtualScheduler scheduler_;
    testing::FakeAppControl control_;
    bool dryRun_ = false;
    // The gate refers to the scheduler and the control, so it is declared after them and destroyed
    // before them. The dry-run function reads the flag on each call, so a test can set it after
    // construction.
    std::shared_ptr<RunningAppGate> gate_ = std::make_shared<RunningAppGate>(
        scheduler_, control_, [this] { return dryRun_; }, quickTiming());
    const RunningAppOwner a_{"com.a", "A"};
    const RunningAppOwner b_{"com.b", "B"};
    const RunningAppOwner c_{"com.c", "C"};
};

TEST_F(GateTest, NoOwnersMeansSkipAtOnceWithoutAPrompt) {
    std::optional<Decision> got;
    // The answer is given inside ask itself, with no turn of the scheduler.
    gate_->ask({}, [&](Decision d) { got = d; });
    EXPECT_EQ(got, Decision::skip());
    EXPECT_FALSE(gate_->prompt());
}

TEST_F(GateTest, TheNoticeAfterAChangeReadsTheNewPromptOncePerTurn) {
    control_.add("com.a", 10);
    std::vector<std::size_t> shownOwners;
    // Records 0 when there is no prompt, so closing can be told from a prompt with owners.
    platform::ScopedConnection onGate = gate_->objectDidChange().connect(
        [&] { shownOwners.push_back(gate_->prompt() ? gate_->prompt()->owners.size() : 0); });
    std::vector<Decision> decisions;
    gate_->ask({a_, b_}, [&](Decision d) { decisions.push_back(d); });  // four writes
    EXPECT_TRUE(shownOwners.empty());
    scheduler_.runUntilIdle();
    EXPECT_EQ(shownOwners, (std::vector<std::size_t>{2}));

    // Cancels the first request, opens a prompt for one owner, and the next line closes it in the
    // same turn. Observers get one notice and read 0, and never see the single owner.
    gate_->ask({c_}, [&](Decision d) { decisions.push_back(d); });
    gate_->dismiss();
    scheduler_.runUntilIdle();
    EXPECT_EQ(shownOwners, (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(decisions.front(), Decision::cancel());
}

TEST_F(GateTest, ASecondRequestCancelsTheFirst) {
    control_.add("com.a", 10);
    std::vector<Decision> first, second;
    gate_->ask({a_}, [&](Decision d) { first.push_back(d); });
    // The row counts as pending at once, before the quit itself has run.
    gate_->quitSingle(a_);
    EXPECT_EQ(gate_->quitPending(), (std::set<std::string>{"com.a"}));
    // The first callback is told of the cancel inside this call. What was pending or quit belongs
    // to the old request and is cleared, or the new prompt would start with rows from the old one.
    gate_->ask({b_}, [&](Decision d) { second.push_back(d); });
    EXPECT_EQ(first, (std::vector<Decision>{Decision::cancel()}));
    EXPECT_TRUE(gate_->quitPending().empty());
    EXPECT_TRUE(gate_->quitted().empty());
    EXPECT_EQ(gate_->prompt()->owners, (std::vector<RunningAppOwner>{b_}));
    gate_->resolve(Decision::skip());
    EXPECT_EQ(second, (std::vector<Decision>{Decision::skip()}));
    EXPECT_FALSE(gate_->prompt());
    gate_->resolve(Decision::cancel());  // no prompt: ignored
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(GateTest, QuitOneThenQuitAllReopensEachEndedAppOnce) {
    control_.add("com.a", 10);
    control_.add("com.b", 20);
    // A second copy of the same app. Both have to end, yet the app is expected to be reopened once
    // and not once per copy.
    control_.add("com.b", 21);
    control_.add("com.c", 30, /*obeysQuit=*/false);
    std::vector<Decision> decisions;
    gate_->ask({a_, b_, c_}, [&](Decision d) { decisions.push_back(d); });
    gate_->quitSingle(a_);
    scheduler_.runUntilIdle();  // the row's quit runs
    scheduler_.advance(250ms);  // the observer sees it gone
    EXPECT_EQ(gate_->quitted(), (std::set<std::string>{"com.a"}));
    EXPECT_TRUE(gate_->quitPending().empty());

    gate_->resolve(Decision::quitAndClean(true));
    EXPECT_TRUE(gate_->isQuittingAll());
    // A has already gone through its row, so only B and C are still waited for.
    EXPECT_EQ(gate_->quitPending(), (std::set<std::string>{"com.b", "com.c"}));
    ASSERT_EQ(decisions, (std::vector<Decision>{Decision::quitAndClean(true)}));
    bool cleaned = false;
    // The list includes A, which has already quit, and A is among the apps reopened in the end.
    // The work runs although C never quits.
    gate_->quitAllThenContinue({a_, b_, c_}, true, [&]() -> Async<void> {
        cleaned = true;
        co_return;
    });
    scheduler_.runUntilIdle();
    EXPECT_TRUE(cleaned);
    EXPECT_FALSE(gate_->prompt());
    // A quit from its row and B quit by quit-all; C refused and keeps running, never reopened.
    std::vector<std::string> opened = control_.opened;
    // The order of reopening is not part of the rule, so the paths are sorted before they are
    // compared.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened,
              (std::vector<std::string>{"/Applications/com.a.app", "/Applications/com.b.app"}));
    EXPECT_FALSE(control_.instances("com.c").empty());
}

TEST_F(GateTest, WithoutRelaunchNothingIsReopened) {
    control_.add("com.a", 10);
    gate_->ask({a_}, [](Decision) {});
    gate_->resolve(Decision::quitAndClean(false));
    gate_->quitAllThenContinue({a_}, false, []() -> Async<void> { co_return; });
    scheduler_.runUntilIdle();
    EXPECT_TRUE(control_.instances("com.a").empty());
    EXPECT_TRUE(control_.opened.empty());
}

TEST_F(GateTest, ARowTurnsQuitOnlyWhenNoCopyIsLeftAndWhenQuitElsewhere) {
    // None of these copies obeys a quit request, so they can only go through the end calls below,
    // as if closed outside the gate.
    control_.add("com.b", 20, false);
    control_.add("com.b", 21, false);
    control_.add("com.a", 10, false);
    gate_->ask({a_, b_}, [](Decision) {});
    control_.end(20);
    // Copy 20 is gone but 21 still runs, so the row must not change yet. A step of 250 ms is
    // enough for the observer to look again.
    scheduler_.advance(250ms);
    EXPECT_FALSE(gate_->quitted().count("com.b"));
    control_.end(21);
    control_.end(10);  // the user quit it elsewhere
    scheduler_.advance(250ms);
    EXPECT_EQ(gate_->quitted(), (std::set<std::string>{"com.a", "com.b"}));
}

TEST_F(GateTest, DryRunTerminatesNothing) {
    dryRun_ = true;
    control_.add("com.a", 10);
    gate_->ask({a_}, [](Decision) {});
    gate_->quitSingle(a_);
    // In a dry run the row is marked as quit at once, with no request sent and no turn of the
    // scheduler, while the app goes on running.
    EXPECT_EQ(gate_->quitted(), (std::set<std::string>{"com.a"}));
    gate_->resolve(Decision::quitAndClean(true));
    bool cleaned = false;
    gate_->quitAllThenContinue({a_}, true, [&]() -> Async<void> {
        cleaned = true;
        co_return;
    });
    scheduler_.runUntilIdle();
    EXPECT_TRUE(cleaned);
    EXPECT_TRUE(control_.asked.empty());
    EXPECT_TRUE(control_.opened.empty());
    EXPECT_FALSE(control_.instances("com.a").empty());
}

// Real processes: two fixture bundles whose programs are copies of system tools.
class RealProcessGateTest : public ::testing::Test {
  protected:
    struct Child {
        pid_t pid = 0;
    };

    // Returns the path of the program and not of the bundle, which lies three levels higher. The
    // last check of the test depends on that depth.
    std::string makeBundle(const std::string& name, const std::string& id,
                           const std::string& tool) {
        const std::string bundle = dir_.path() + "/" + name + ".app";
        dir_.write(name + ".app/Contents/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIdentifier</key><string>" +
                       id + "</string></dict></plist>\n");
        fs::create_directories(bundle + "/Contents/MacOS");
        const std::string program = bundle + "/Contents/MacOS/" + name;
        // The tool is copied because a process is matched to its bundle by where its program lies,
        // and one started from the system path would not belong to this bundle.
        fs::copy_file(tool, program);
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // The argument list holds pointers into the strings of args, so args must not change between
    // filling it and the spawn. The program goes in as the first argument, and a null pointer ends
    // the list.
    pid_t spawn(const std::string& program, std::vector<std::string> args) {
        std::vector<char*> argv;
        args.insert(args.begin(), program);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        children_.push_back(pid);
        return pid;
    }

    // SIGKILL cannot be trapped, so it also ends the child that ignores SIGTERM. The wait then
    // collects the child, so that no zombie stays behind.
    void TearDown() override {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    testing::TempDir dir_;
    std::vector<pid_t> children_;
};

// Records reopening instead of starting programs.
class RecordingControl final : public RunningAppControl {
  public:
    std::vector<RunningAppInstance> instances(const std::string& id) override {
        return real.instances(id);
    }
    // Requests go to the real processes, so the signals in this test are real.
    void requestQuit(const RunningAppInstance& i) override { real.requestQuit(i); }
    bool isTerminated(const RunningAppInstance& i) override { return real.isTerminated(i); }
    void openInBackground(const RunningAppInstance& i) override { opened.push_back(i.bundlePath); }
    ProcRunningAppControl real;
    std::vector<std::string> opened;
};

TEST_F(RealProcessGateTest, OneThatObeysQuitsAndOneThatIgnoresTermIsLeftRunning) {
    const std::string obeying = makeBundle("Obeys", "com.example.obeys", "/bin/sleep");
    const std::string stubborn = makeBundle("Stubborn", "com.example.stubborn", "/bin/sh");
    // Sleeps for 30 seconds, so it is still running when the quit request comes unless something
    // ends it sooner.
    const pid_t obeysPid = spawn(obeying, {"30"});
    // Says when its trap is set, so the quit request never comes before it, then waits on a
    // pipe nobody writes: a loop that started programs would show a second copy while each
    // one was being started.
    const std::string trapped = dir_.path() + "/trapped";
    const std::string silent = dir_.path() + "/silent";
    ASSERT_EQ(::mkfifo(silent.c_str(), 0600), 0);
    // After -c comes the script, and the next two arguments become $0 and $1: the marker file and
    // the pipe. The pipe is opened for reading and writing, so opening it does not wait for a
    // writer and the read never meets an end of file.
    const pid_t stubbornPid = spawn(
        stubborn,
        {"-c", "trap '' TERM; : > \"$0\"; exec 3<> \"$1\"; read -r line <&3", trapped, silent});
    RecordingControl control;
    // Wait (bounded only against a hang) until both programs run from their bundles.
    for (int i = 0;
         i < 3000 && (control.instances("com.example.obeys").empty() ||
                      control.instances("com.example.stubborn").empty() || !fs::exists(trapped));
         ++i) {
        // At most 3000 rounds of 10 ms, about 30 s in all.
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(fs::exists(trapped));
    ASSERT_EQ(control.instances("com.example.obeys").size(), 1u);
    ASSERT_EQ(control.instances("com.example.stubborn").size(), 1u);

    platform::VirtualScheduler scheduler;
    auto gate = std::make_shared<RunningAppGate>(
        scheduler, control, [] { return false; }, quickTiming());
    const std::vector<RunningAppOwner> owners = {{"com.example.obeys", "Obeys"},
                                                 {"com.example.stubborn", "Stubborn"}};
    gate->ask(owners, [](Decision) {});
    gate->resolve(Decision::quitAndClean(true));
    bool cleaned = false;
    gate->quitAllThenContinue(owners, true, [&]() -> Async<void> {
        cleaned = true;
        co_return;
    });
    scheduler.runUntilIdle();  // the quit runs, really waiting
    EXPECT_TRUE(cleaned);
    int status = 0;
    // Ended by the request; it may still be on its way out when its program is gone.
    EXPECT_EQ(::waitpid(obeysPid, &status, 0), obeysPid);
    // The child must have died from SIGTERM itself. An exit of its own or a SIGKILL would fail
    // here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // With WNOHANG a result of 0 means that the child exists and has not ended.
    EXPECT_EQ(::waitpid(stubbornPid, &status, WNOHANG), 0);  // still running, never forced
    // Only the app that ended is reopened, although relaunch was asked for both. The program lies
    // at Obeys.app/Contents/MacOS/Obeys, so three steps up give the bundle.
    EXPECT_EQ(control.opened,
              (std::vector<std::string>{
                  fs::path(obeying).parent_path().parent_path().parent_path().string()}));
    // Lets the gate's remaining timers come due while the local gate, control and scheduler are
    // still alive.
    scheduler.advance(1h);
}

}  // namespace
}  // namespace brivane
