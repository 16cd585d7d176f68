// A folder a privileged process acts in, opened from "/" one component at a time with
// every step refusing a symbolic link. Every later action names an entry relative to
// the open folder and again refuses links, so a link swapped in after a check cannot
// send a read, a write, a move or a removal anywhere else.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/core/unique_fd.h"

namespace brivane::platform {

// A file action that failed; the description names the path and the reason.
class NoFollowError : public Error {
  public:
    NoFollowError(int errorNumber, const std::string& description)
        : Error(description), errorNumber_(errorNumber) {}
    // The system's error number: ELOOP for a link on the way, EINVAL for a path or name
    // that cannot be walked; 0 for a check of ours (owner, type, size, a changed file).
    int errorNumber() const { return errorNumber_; }

  private:
    int errorNumber_;
};

// The file a caller checked (device and inode, from lstat): what must still be at the
// path when it is acted on.
struct ExpectedEntry {
    dev_t device = 0;
    ino_t inode = 0;
};

// "/a/b/c" (or "/a/b/c/") -> {"/a/b", "c"}. No value for a path that is not absolute,
// for "/", and for a last component that is "." or "..".
struct SplitPath {
    std::string parent;
    std::string name;
};
std::optional<SplitPath> splitParentPath(std::string_view absolutePath);

class NoFollowFolder {
  public:
    struct Creation {
        mode_t mode = 0755;
        uid_t owner = 0;
        gid_t group = 0;
    };
    struct Options {
        // Folders that are missing are made with this mode and owner; without it a
        // missing folder is an error.
        std::optional<Creation> create;
        // Refuse a folder on the way that is not trusted (see chainTrusted).
        bool requireTrustedChain = false;
        // A folder the process chose itself (never a request): a path at or below it
        // takes its components as they stand, links included. By default the home
        // folder for a path in it, else the system root.
        std::optional<std::string> trustedBase;
    };

    // Throws NoFollowError. Components of the trusted base are taken as they stand;
    // everything below it, or the whole path when it lies outside the base, is walked
    // without following links. A ".." component is refused.
    static NoFollowFolder open(std::string_view absolutePath, const Options& options);
    static NoFollowFolder open(std::string_view absolutePath) { return open(absolutePath, {}); }

    const std::string& path() const { return path_; }
    int descriptor() const { return fd_.get(); }
    // The open folder itself (readable, for listing); this object is empty afterwards.
    UniqueFd releaseDescriptor() { return std::move(fd_); }
    // Whether every folder walked (below the trusted base) is owned by root or by this
    // process's user and writable by nobody else: only they can change what it holds.
    bool chainTrusted() const { return chainTrusted_; }
    // The folder's own status.
    struct stat status() const;

    // The entry itself (a link is not followed); no value when it does not exist.
    std::optional<struct stat> entryStatus(std::string_view name) const;

    // The whole content of a regular file in this folder. Throws for a link, any other
    // kind of file, a file larger than maxBytes, or a read error. `status`, when given,
    // receives the file's status as read.
    std::string readRegularFile(std::string_view name, std::size_t maxBytes,
                                struct stat* status = nullptr) const;

    // A new file that must not exist yet (nor a link by its name), written whole,
    // flushed, then given its owner and mode. A file left half written is removed.
    void createFile(std::string_view name, std::string_view contents, mode_t mode, uid_t owner,
                    gid_t group) const;
    // Written under a temporary name and renamed onto `name`, so readers see the old
    // content or the new, never a part.
    void replaceFile(std::string_view name, std::string_view contents, mode_t mode) const;

    // Moves the entry `name` (whatever it is; a link is moved as a link) into
    // `destination` as `newName` in one step, never over an existing entry. False when
    // `newName` is taken there; throws NoFollowError for every other failure.
    bool moveEntryWithoutReplacing(std::string_view name, const NoFollowFolder& destination,
                                   std::string_view newName) const;

    // Removes the entry only while it is still the file that was checked (same device
    // and inode as `expected`). Throws NoFollowError.
    void removeFile(std::string_view name, const struct stat& expected) const;
    // Removes the entry if present; ignores every failure.
    void removeFileIfPresent(std::string_view name) const noexcept;

    void setMode(mode_t mode) const;

    // Whether a status names a file only root or this process's user can change.
    static bool isTrustedStatus(const struct stat& status);

  private:
    NoFollowFolder(UniqueFd fd, std::string path, bool chainTrusted)
        : fd_(std::move(fd)), path_(std::move(path)), chainTrusted_(chainTrusted) {}

    std::string entryPath(std::string_view name) const;

    UniqueFd fd_;
    std::string path_;
    bool chainTrusted_ = false;
};

}  // namespace brivane::platform
