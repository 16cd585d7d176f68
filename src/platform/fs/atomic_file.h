// Replacing a file all at once: a reader sees the old contents or the new, never a
// part, and the new contents are on disk before the call returns. The one writer every
// store, property list and copy goes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"

namespace brivane::platform {

class FileWriteError : public Error {
  public:
    using Error::Error;
};

// What becomes of the permission bits of a file that is already at the path.
enum class ExistingFileMode {
    replaced,  // the new file has the mode the caller asks, whatever was there
    kept,      // a regular file there (after links) passes its bits on to the new one
};

// Writes a new file beside `path` (a random name, created exclusively), gives it `mode`
// exactly (the umask does not narrow it), flushes it, renames it over `path` and
// flushes the folder. On failure the new file is removed, the old one is left as it
// was, and FileWriteError names the path and says what failed.
void writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644,
                         ExistingFileMode existing = ExistingFileMode::replaced);
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         unsigned mode = 0644,
                         ExistingFileMode existing = ExistingFileMode::replaced);

// Copies the regular file at `source` (links followed) over `target` the same way. The
// copy has the source's read, write and execute bits, never its set-id or sticky bits.
void copyFileAtomically(const std::string& source, const std::string& target);

}  // namespace brivane::platform
