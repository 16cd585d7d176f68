/*
 * Runs requestQuit against a real child process and against pids it must refuse. The first test
 * shows that a wrong or empty executable path leaves the child running, that the matching path
 * ends it with SIGTERM, and that the same pid is refused once the child is reaped. The second
 * passes this process, init, 0 and -1 and expects false each time.
 */
#include "platform/process/process_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace brivane::platform {
namespace {

using namespace std::chrono_literals;

// A child of this test only: `sleep 30`, stopped and reaped at the end whatever happens.
class SleepingChild {
  public:
    SleepingChild() {
        char program[] = "sleep";
        char duration[] = "30";
        char* argv[] = {program, duration, nullptr};
        // The link is resolved first because /bin/sleep may point elsewhere, while the kernel
        // reports the final file as the executable.
        executable_ = std::filesystem::canonical("/bin/sleep").string();
        if (::posix_spawn(&pid_, executable_.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~SleepingChild() {
        // After a failed spawn pid_ is -1, and kill(-1) would reach every process this user may
        // signal.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    pid_t pid() const { return pid_; }
    const std::string& executable() const { return executable_; }
    // A nonzero answer for the child also reaps it, so the status is kept for a later wait(),
    // which could no longer collect it.
    bool stillRunning() {
        int status = 0;
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            reaped_ = true;
            status_ = status;
        }
        return result == 0;
    }
    int wait() {
        if (!reaped_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::string executable_;
    bool reaped_ = false;
    int status_ = 0;
};

TEST(ProcessSignals, QuitsOnlyTheProcessThatStillRunsTheNamedExecutable) {
    PosixProcessSignals signals;
    SleepingChild child;
    ASSERT_GT(child.pid(), 0);

    EXPECT_FALSE(signals.requestQuit(child.pid(), "/usr/bin/something-else"));
    EXPECT_FALSE(signals.requestQuit(child.pid(), ""));
    // A signal sent by mistake needs a moment to end the child; without the pause the next check
    // could pass too early.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(child.stillRunning());

    EXPECT_TRUE(signals.requestQuit(child.pid(), child.executable()));
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // Reaped: the pid no longer names it.
    EXPECT_FALSE(signals.requestQuit(child.pid(), child.executable()));
}

TEST(ProcessSignals, NeverSignalsThisProcessOrInit) {
    PosixProcessSignals signals;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_FALSE(signals.requestQuit(::getpid(), self));
    std::error_code error;
    // Without root the link of init is usually unreadable; the error_code overload then gives an
    // empty path instead of throwing.
    EXPECT_FALSE(signals.requestQuit(1, std::filesystem::read_symlink("/proc/1/exe", error)));
    // To kill(), 0 means the caller's process group and -1 every process it may signal.
    EXPECT_FALSE(signals.requestQuit(0, self));
    EXPECT_FALSE(signals.requestQuit(-1, self));
}

}  // namespace
}  // namespace brivane::platform
