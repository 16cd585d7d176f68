// Reads past the page cache, for measuring what a cold read costs and for comparing big
// files without pushing everything else out of memory. Such reads need their buffer,
// offset and length aligned to uncachedReadAlignment(); a file system that refuses them
// is read the ordinary way.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/unique_fd.h"

namespace brivane::platform {

struct UncachedReadFile {
    UniqueFd fd;
    // Whether reads go past the cache; false where the file system refused and the file
    // was opened for ordinary reads.
    bool uncached = false;
};

// Opens a regular file for reading, a final link not followed, past the cache where
// the file system allows. An empty descriptor (errno set) when it cannot be opened at
// all.
UncachedReadFile openForUncachedRead(const std::string& path);

// Turns reading past the cache on or off for a file already open; false, the file left
// as it was, where the file system refuses.
bool setUncachedReads(int fd, bool uncached);

// The open flag that makes a file read past the cache from its first read, sparing a later
// switch (0 where the system has none). A file system that refuses such reads fails the
// open with EINVAL.
int uncachedOpenFlag();

// What buffers, offsets and lengths of uncached reads are multiples of.
constexpr std::size_t uncachedReadAlignment() {
    return 4096;
}

}  // namespace brivane::platform
