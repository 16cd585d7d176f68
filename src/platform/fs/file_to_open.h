// A file or folder held open from the moment it is examined until the desktop has opened
// it: the check reads the held descriptor, and the desktop is handed a name of that very
// descriptor, so nothing put in its place in between (a link, another file under the
// name) is what opens.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/core/unique_fd.h"

namespace brivane::platform {

class FileToOpen {
  public:
    enum class Kind { regularFile, folder, other };

    // What `path` names now, links followed, held for reading; a pipe or a device is
    // held without being read (it never blocks). No value when it cannot be opened.
    static std::optional<FileToOpen> hold(const std::string& path);

    Kind kind() const { return kind_; }
    mode_t mode() const { return mode_; }
    off_t size() const { return size_; }
    // Where the held file lay when it was held: the target of every link on the way.
    const std::string& resolvedPath() const { return resolvedPath_; }
    // Up to `count` bytes from the start of a regular file; empty for anything else.
    std::string head(std::size_t count) const;
    // The whole regular file when it has at most `limit` bytes; no value otherwise.
    std::optional<std::string> contents(std::size_t limit) const;
    // A path that names the held descriptor itself to every process of this user, as long
    // as it stays held.
    std::string heldPath() const;

  private:
    FileToOpen() = default;

    UniqueFd fd_;
    Kind kind_ = Kind::other;
    mode_t mode_ = 0;
    off_t size_ = 0;
    std::string resolvedPath_;
};

// Keeps the file held while the desktop opens it: the last few handed over stay held (the
// oldest is let go once more follow).
void keepHeldWhileOpening(FileToOpen file);

}  // namespace brivane::platform
