/*
 * Ties a pid to a pidfd before judging it, then signals and queries through that descriptor alone.
 * pin() opens the pidfd, reads the executable, asks the caller, and checks for exit last; the
 * order is what makes the answer belong to the pinned process.
 */
#include "platform/process/pinned_process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/running_applications.h"

namespace brivane::platform {

std::optional<PinnedProcess> PinnedProcess::pin(
    pid_t pid, const std::function<bool(const std::string& executablePath)>& accepts) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    if (pid <= 1 || pid == ::getpid())
        return std::nullopt;
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0)
        return std::nullopt;
    UniqueFd pidfd(static_cast<int>(fd));
    // With the pidfd held the pid cannot pass to another process, so what /proc shows
    // now belongs to the pinned one.
    std::string executable = processExecutablePath("/proc/" + std::to_string(pid));
    // An empty accepts function counts as a refusal.
    if (executable.empty() || !accepts || !accepts(executable))
        return std::nullopt;
    PinnedProcess pinned(pid, std::move(pidfd), std::move(executable));
    // Drops a process that ended while it was being checked.
    if (pinned.hasExited())
        return std::nullopt;
    return pinned;
#else
    (void)pid;
    (void)accepts;
    return std::nullopt;
#endif
}

bool PinnedProcess::sendSignal(int signal) const {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, pidfd_->get(), signal, nullptr, 0) == 0;
#else
    (void)signal;
    return false;
#endif
}

bool PinnedProcess::hasExited() const {
    // A pidfd becomes readable when its process ends; the zero timeout makes this a look, not a
    // wait.
    pollfd entry{pidfd_->get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace brivane::platform
