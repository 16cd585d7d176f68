// Replacing a file all at once: a reader sees the old contents or the new, never a
// part, and the new contents are on disk before the call returns.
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

// Writes a new file beside `path` (created exclusively, with `mode` less the umask),
// flushes it, renames it over `path` and flushes the folder. On failure the new file
// is removed, the old one is left as it was, and FileWriteError says what failed.
void writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         unsigned mode = 0644);

}  // namespace brivane::platform
