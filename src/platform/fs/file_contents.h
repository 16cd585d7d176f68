// A whole file read into memory, within a size bound, without being stalled by a FIFO
// standing where a file should be.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace brivane::platform {

// Why a file could not be read, so a caller can tell a file that is not there, or too
// large to be what it should, from one the system failed to hand over (a full descriptor
// table, no memory, an I/O error), which may read well the next time.
class FileReadError : public Error {
  public:
    enum class Reason {
        open,            // errorNumber says why; ENOENT when nothing is there
        read,            // opened, then a read failed
        notRegularFile,  // a folder, FIFO, socket or device
        tooLarge,        // more than the bound; nothing was read
    };
    FileReadError(const std::string& description, Reason reason, int errorNumber = 0)
        : Error(description), reason_(reason), errorNumber_(errorNumber) {}
    Reason reason() const { return reason_; }
    int errorNumber() const { return errorNumber_; }

  private:
    Reason reason_;
    int errorNumber_;
};

// The bytes of the regular file at the path (links followed). Throws FileReadError,
// naming the path and the reason, when it cannot be opened or read, is not a regular file,
// or holds more than `maxBytes`.
std::string readFileContents(const std::string& path, std::uint64_t maxBytes);

// Where the symbolic links at the path's last component end: the path itself when it is
// not a link or nothing is there, else the end of the chain (which may not exist yet).
// Folders on the way are left as given. Throws FileReadError (open) when a link cannot be
// read or the chain loops.
std::string linkTargetPath(const std::string& path);

}  // namespace brivane::platform
