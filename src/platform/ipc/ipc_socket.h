// Descriptor-level helpers shared by the IPC listener and client: reads and writes bounded by a
// deadline, and the checked run folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/unique_fd.h"

namespace brivane::platform {

using IpcDeadline = std::chrono::steady_clock::time_point;

IpcDeadline ipcDeadlineAfter(std::chrono::milliseconds timeout);

enum class IpcIoResult {
    ok,
    timedOut,
    closed,     // end of stream before all bytes arrived, or the peer went away
    cancelled,  // the cancel descriptor became readable
    failed,
};

// Waits until `fd` is readable (or has hung up). A cancel descriptor of -1 is none.
IpcIoResult ipcWaitReadable(int fd, IpcDeadline deadline, int cancelFd = -1);

// Reads exactly `size` bytes from a non-blocking socket. `bytesRead` counts what arrived.
IpcIoResult ipcReadExact(int fd, std::uint8_t* data, std::size_t size, IpcDeadline deadline,
                         int cancelFd = -1, std::size_t* bytesRead = nullptr);

// Writes all bytes to a non-blocking socket, never raising SIGPIPE.
IpcIoResult ipcWriteAll(int fd, const std::uint8_t* data, std::size_t size, IpcDeadline deadline);

// Opens the run folder for sockets: it must be a real folder (not a symbolic link),
// owned by `requiredOwner` and writable by nobody else. Returns an O_PATH descriptor;
// throws IpcError (setupFailed) saying what is wrong.
UniqueFd ipcOpenCheckedRunDirectory(const std::string& path, uid_t requiredOwner);

// "/proc/self/fd/<fd>/<name>": a name inside an already opened folder that does not
// depend on the folder's path staying put.
std::string ipcPathBelowDescriptor(int directoryFd, const std::string& name);

}  // namespace brivane::platform
