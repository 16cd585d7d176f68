// Whole writes to a blocking descriptor (write(2) may write less than asked), and the
// flush that puts a file's data on the storage device itself.
#pragma once

#include <string_view>

namespace brivane::platform {

// Writes every byte, retrying short and interrupted writes. Returns 0, or the errno of
// the write that failed.
int writeFully(int fd, std::string_view bytes);

// Puts the file's data and size on the storage device before returning, past any cache
// the system keeps. Returns 0, or the errno of the flush that failed.
int flushToStorageDevice(int fd);

}  // namespace brivane::platform
