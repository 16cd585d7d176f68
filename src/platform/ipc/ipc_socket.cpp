/*
 * Moves exact byte counts over a socket under a deadline, and opens the folder that sockets live
 * in. Reads and writes try the system call first and turn to waitFor when it would block. The
 * deadline is an absolute time, and each poll gets a time-out worked out afresh from it, so
 * interrupted waits do not lengthen the whole. The folder is checked through an open descriptor,
 * and names can then be reached below that same descriptor.
 */
#include "platform/ipc/ipc_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/core/errno_text.h"
#include "platform/ipc/ipc_types.h"

namespace brivane::platform {

IpcDeadline ipcDeadlineAfter(std::chrono::milliseconds timeout) {
    const auto now = std::chrono::steady_clock::now();
    // Compared before adding, because now plus a huge timeout would overflow the clock's range.
    // Such a timeout becomes max(), which pollTimeout turns into an unlimited wait; a negative one
    // counts as zero.
    if (timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(IpcDeadline::max() - now))
        return IpcDeadline::max();
    return now + std::max(timeout, std::chrono::milliseconds::zero());
}

namespace {

int pollTimeout(IpcDeadline deadline) {
    if (deadline == IpcDeadline::max())
        return -1;
    // Rounded up: with 0.4 ms left this gives 1, where rounding down would give 0 and make waitFor
    // spin until the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
}

// Waits for `events` on fd; ok when they (or a hang-up) arrive.
IpcIoResult waitFor(int fd, short events, IpcDeadline deadline, int cancelFd) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int count = ::poll(fds, cancelFd >= 0 ? 2 : 1, pollTimeout(deadline));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return IpcIoResult::failed;
        }
        // Looked at before fd, so cancellation wins when both are ready.
        if (cancelFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            return IpcIoResult::cancelled;
        // Errors and hang-ups count as ok too; the caller's next recv or send then reports what
        // happened.
        if (fds[0].revents != 0)
            return IpcIoResult::ok;
        // The clock is asked again because pollTimeout caps long waits at INT_MAX milliseconds, so
        // poll can run out before the deadline does.
        if (count == 0 && std::chrono::steady_clock::now() >= deadline)
            return IpcIoResult::timedOut;
    }
}

}  // namespace

IpcIoResult ipcWaitReadable(int fd, IpcDeadline deadline, int cancelFd) {
    return waitFor(fd, POLLIN, deadline, cancelFd);
}

IpcIoResult ipcReadExact(int fd, std::uint8_t* data, std::size_t size, IpcDeadline deadline,
                         int cancelFd, std::size_t* bytesRead) {
    std::size_t done = 0;
    while (done < size) {
        // Bytes already waiting are taken without a look at the deadline or cancelFd; both matter
        // once the socket runs dry.
        const ssize_t count = ::recv(fd, data + done, size - done, MSG_DONTWAIT);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            // Added to the caller's count, not assigned, and kept up to date per chunk, so a read
            // that later fails still counts what arrived.
            if (bytesRead != nullptr)
                *bytesRead += static_cast<std::size_t>(count);
            continue;
        }
        if (count == 0)
            return IpcIoResult::closed;
        if (errno == EINTR)
            continue;
        if (errno == ECONNRESET || errno == EPIPE)
            return IpcIoResult::closed;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return IpcIoResult::failed;
        const IpcIoResult waited = waitFor(fd, POLLIN, deadline, cancelFd);
        if (waited != IpcIoResult::ok)
            return waited;
    }
    return IpcIoResult::ok;
}

IpcIoResult ipcWriteAll(int fd, const std::uint8_t* data, std::size_t size, IpcDeadline deadline) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE || errno == ECONNRESET)
            return IpcIoResult::closed;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return IpcIoResult::failed;
        // Waits with no cancel descriptor, so a full socket holds the caller until room, an error
        // or the deadline. After a time-out part of the data may already be sent, and the result
        // does not say how much.
        const IpcIoResult waited = waitFor(fd, POLLOUT, deadline, -1);
        if (waited != IpcIoResult::ok)
            return waited;
    }
    return IpcIoResult::ok;
}

UniqueFd ipcOpenCheckedRunDirectory(const std::string& path, uid_t requiredOwner) {
    const auto fail = [&](const std::string& why) {
        throw IpcError(IpcError::Kind::setupFailed, "Run folder " + path + " " + why);
    };
    // O_NOFOLLOW with O_PATH opens a symbolic link itself, which the check below refuses.
    UniqueFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        fail("cannot be opened: " + errnoText(errno) + ".");
    // Examines the opened descriptor rather than the path, so the checks hold for the very folder
    // that is returned, even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail("cannot be examined: " + errnoText(errno) + ".");
    if (!S_ISDIR(info.st_mode))
        fail("is not a folder.");
    if (info.st_uid != requiredOwner)
        fail("is not owned by user " + std::to_string(requiredOwner) + ".");
    // Mode 0755 passes; 0775 and 0757 are refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        fail("is writable by other users.");
    return fd;
}

std::string ipcPathBelowDescriptor(int directoryFd, const std::string& name) {
    // Works only while directoryFd stays open, and only in this process. The name is appended
    // unchecked.
    return "/proc/self/fd/" + std::to_string(directoryFd) + "/" + name;
}

}  // namespace brivane::platform
