// Whole writes to a blocking descriptor (write(2) may write less than asked), the flush
// that puts a file's data on the storage device itself, and room kept past a file's end.
#pragma once

#include <cstdint>
#include <string_view>

namespace brivane::platform {

// Writes every byte, retrying short and interrupted writes. Returns 0, or the errno of
// the write that failed.
int writeFully(int fd, std::string_view bytes);

// Puts the file's data and size on the storage device before returning, past any cache
// the system keeps. Returns 0, or the errno of the flush that failed.
int flushToStorageDevice(int fd);

// Keeps `bytes` allocated past the file's end, its size unchanged, so that appends up to
// that much take no new space from the file system: what other writers fill meanwhile
// cannot be this room. Returns 0, or the errno (ENOSPC when the file system has less
// room; EOPNOTSUPP where it cannot keep room this way).
int keepRoomPastEnd(int fd, std::uint64_t bytes);
// Gives back to the file system what is allocated past the file's end. Returns 0, or the
// errno.
int releaseRoomPastEnd(int fd);

}  // namespace brivane::platform
