// A whole file read into memory, within a size bound, without being stalled by a FIFO
// standing where a file should be.
#pragma once

#include <cstdint>
#include <string>

namespace brivane::platform {

// The bytes of the regular file at the path (links followed). Throws Error, naming the
// path and the reason, when it cannot be opened or read, is not a regular file, or holds
// more than `maxBytes`.
std::string readFileContents(const std::string& path, std::uint64_t maxBytes);

}  // namespace brivane::platform
