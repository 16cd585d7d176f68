#include "platform/process/process_signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/process/running_applications.h"

namespace brivane::platform {

namespace {

class SignalFd {
  public:
    explicit SignalFd(int fd) : fd_(fd) {}
    ~SignalFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SignalFd(const SignalFd&) = delete;
    SignalFd& operator=(const SignalFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int sendThroughPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    (void)pidfd;
    (void)signal;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

bool PosixProcessSignals::requestQuit(pid_t pid, const std::string& executablePath) {
    if (pid <= 1 || pid == ::getpid() || executablePath.empty())
        return false;
    const SignalFd pidfd(openPidfd(pid));
    if (pidfd.get() < 0 && errno != ENOSYS)
        return false;  // gone already, or not ours to pin
    // With the pidfd held the pid cannot pass to another process, so what /proc shows
    // now is what the signal reaches; read as the process list reads it.
    if (processExecutablePath("/proc/" + std::to_string(pid)) != executablePath)
        return false;
    if (pidfd.get() >= 0)
        return sendThroughPidfd(pidfd.get(), SIGTERM) == 0;
    return ::kill(pid, SIGTERM) == 0;
}

ProcessSignals& defaultProcessSignals() {
    static PosixProcessSignals signals;
    return signals;
}

}  // namespace brivane::platform
