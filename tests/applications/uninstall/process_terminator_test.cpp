/*
 * Checks how running instances are asked to quit, forced and waited for, in two ways. The scripted
 * tests use fake instances and a manual clock that the terminator's sleep moves forward, so waits
 * of seconds cost no real time. The bundle tests start real children from a copy of /bin/sleep
 * inside a temporary bundle and let a default terminator signal them, with real waits. A scripted
 * terminator keeps a pointer to its ManualTime, which therefore has to outlive it.
 */
#include "applications/uninstall/process_terminator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "platform/core/clock.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using TerminationOutcome = ProcessTerminator::Outcome;

// An instance that ends after so many quit or force requests, on a manual clock.
class ScriptedInstance final : public RunningInstance {
  public:
    ScriptedInstance(bool endsOnTerm, bool endsOnForce)
        : endsOnTerm_(endsOnTerm), endsOnForce_(endsOnForce) {}
    void terminate() override {
        ++terms;
        if (endsOnTerm_)
            ended = true;
    }
    void forceTerminate() override {
        ++forces;
        if (endsOnForce_)
            ended = true;
    }
    bool isTerminated() const override { return ended; }

    int terms = 0;
    int forces = 0;
    bool ended = false;

  private:
    bool endsOnTerm_;
    bool endsOnForce_;
};

class ScriptedSource final : public RunningInstanceSource {
  public:
    RunningInstances list(const std::string&, const std::string&) override {
        ++lists;
        RunningInstances running;
        for (const auto& instance : instances) {
            if (!instance->ended)
                running.push_back(instance);
        }
        return running;
    }
    std::vector<std::shared_ptr<ScriptedInstance>> instances;
    int lists = 0;
};

// The clock is declared before the override because the override's lambdas read it: it is built
// first and destroyed last. The captured pointer is also why the object has to stay where it was
// built.
struct ManualTime {
    platform::ManualClock clock;
    platform::ClockOverride override{[this] { return clock.wall(); },
                                     [this] { return clock.monotonic(); }};
    ProcessTerminator terminator(std::shared_ptr<RunningInstanceSource> source) {
        ProcessTerminator t;
        t.source = std::move(source);
        t.sleep = [this](std::chrono::nanoseconds by) { clock.advance(by); };
        return t;
    }
};

TEST(ProcessTerminatorTest, OutcomesFollowHowTheInstancesEnd) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, bool>> instances;  // ends on term, ends on force
        TerminationOutcome full;
        TerminationOutcome graceful;
        std::vector<int> forces;
        std::chrono::seconds fullWaited;
    };
    // The waits show the two stages of terminate(). In the third case the first instance ends at
    // once, the second sits out the 4 s and then ends when forced: 4 s in all. In the last case
    // nothing ends it, so the same 4 s and 2 s more after the force make 6 s.
    const std::vector<Case> cases = {
        {"none", {}, TerminationOutcome::notRunning, TerminationOutcome::notRunning, {}, 0s},
        {"obeys", {{true, true}}, TerminationOutcome::quitGracefully, TerminationOutcome::quitGracefully, {0}, 0s},
        {"second ignores term",
         {{true, true}, {false, true}},
         TerminationOutcome::quitForcefully,
         TerminationOutcome::stillRunning,
         {0, 1},
         4s},
        {"ignores everything",
         {{false, false}},
         TerminationOutcome::stillRunning,
         TerminationOutcome::stillRunning,
         {1},
         6s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each mode gets a fresh clock and fresh instances, since both keep state: an instance
        // ended by one run would not be listed in the next.
        for (const bool graceful : {false, true}) {
            ManualTime time;
            auto source = std::make_shared<ScriptedSource>();
            for (const auto& [onTerm, onForce] : c.instances)
                source->instances.push_back(std::make_shared<ScriptedInstance>(onTerm, onForce));
            const ProcessTerminator terminator = time.terminator(source);
            const auto began = time.clock.monotonic();
            const TerminationOutcome outcome =
                graceful ? terminator.terminateGracefully("a.b", "/Applications/A.app")
                         : terminator.terminate("a.b", "/Applications/A.app");
            EXPECT_EQ(outcome, graceful ? c.graceful : c.full);
            for (std::size_t i = 0; i < c.instances.size(); ++i) {
                EXPECT_EQ(source->instances[i]->terms, 1);
                EXPECT_EQ(source->instances[i]->forces, graceful ? 0 : c.forces[i]);
            }
            if (!graceful) {
                const auto waited = time.clock.monotonic() - began;
                EXPECT_GE(waited, c.fullWaited);
                // Leaves room for overshoot: the 4 s case has to land in [4 s, 4.2 s).
                EXPECT_LT(waited, c.fullWaited + 200ms);
            }
        }
    }
}

TEST(ProcessTerminatorTest, AZeroWaitAnswersAtOnce) {
    ManualTime time;
    const ProcessTerminator terminator = time.terminator(std::make_shared<ScriptedSource>());
    ScriptedInstance running(false, false);
    EXPECT_FALSE(terminator.waitForTermination(running, 0));
    running.ended = true;
    EXPECT_TRUE(terminator.waitForTermination(running, 0));
    // The manual clock moves when something sleeps, so a zero reading means neither call slept.
    EXPECT_EQ(time.clock.monotonic(), platform::MonotonicTime{});
}

// A copy of a real program inside a bundle, so its executable lies in the bundle.
class BundleChildTest : public ::testing::Test {
  protected:
    BundleChildTest() {
        bundle_ = dir_.mkdir("Fixture.app");
        const std::string macos = dir_.mkdir("Fixture.app/Contents/MacOS");
        executable_ = macos + "/Fixture";
        // It has to be a copy: through a link the process would count as running /bin/sleep,
        // outside the bundle.
        std::filesystem::copy_file("/bin/sleep", executable_);
        ::chmod(executable_.c_str(), 0755);
    }
    // Tests that reap their child clear the list first. A reaped pid may be reused, and the
    // SIGKILL here would then hit an unrelated process.
    ~BundleChildTest() override {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Returns once the child runs the bundle's program: the pipe closes at its exec.
    pid_t spawn(bool ignoreTerm) {
        int ready[2];
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // An ignored signal stays ignored across exec, whereas a handler would be reset, so
            // the setting still holds in the program that replaces the child.
            if (ignoreTerm)
                ::signal(SIGTERM, SIG_IGN);
            char* const argv[] = {const_cast<char*>("Fixture"), const_cast<char*>("60"), nullptr};
            ::execv(executable_.c_str(), argv);
            ::_exit(127);
        }
        ::close(ready[1]);
        // The parent has closed its own write end by now; otherwise the read would wait for ever.
        // Nothing is written, so the read returns 0 once the child's end closes.
        char byte;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        children_.push_back(pid);
        return pid;
    }

    testing::TempDir dir_;
    std::string bundle_;
    std::string executable_;
    std::vector<pid_t> children_;
};

TEST_F(BundleChildTest, AChildThatObeysTermQuitsGracefully) {
    const pid_t child = spawn(false);
    const ProcessTerminator terminator;
    EXPECT_EQ(terminator.source->list("com.example.fixture", bundle_).size(), 1u);
    EXPECT_EQ(terminator.terminate("com.example.fixture", bundle_), TerminationOutcome::quitGracefully);
    int status = 0;
    // The child is reaped here, after terminate() returned. Until then it is a zombie, so the
    // outcome above also shows that the terminator counts a zombie as ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    children_.clear();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST_F(BundleChildTest, AChildThatIgnoresTermIsForcedAfterTheGracefulWait) {
    const pid_t child = spawn(true);
    const ProcessTerminator terminator;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(terminator.terminate("com.example.fixture", bundle_), TerminationOutcome::quitForcefully);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 4s);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    children_.clear();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(BundleChildTest, OnlyProcessesRunningFromInsideTheBundleAreTargeted) {
    spawn(false);
    const ProcessTerminator terminator;
    // Same program name elsewhere, a sibling bundle whose name begins the same way.
    const std::string sibling = dir_.mkdir("Fixture.app2");
    EXPECT_TRUE(terminator.source->list("com.example.fixture", sibling).empty());
    EXPECT_TRUE(terminator.source->list("com.example.fixture", dir_.path() + "/Other.app").empty());
    EXPECT_EQ(terminator.terminateGracefully("x", dir_.path() + "/Other.app"), TerminationOutcome::notRunning);
    // Still one match: the empty lists above come from the paths asked for, not from a child that
    // had died.
    EXPECT_EQ(terminator.source->list("com.example.fixture", bundle_).size(), 1u);
}

}  // namespace
}  // namespace brivane
