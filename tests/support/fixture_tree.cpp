/*
 * Makes real files, folders and links under one root, with chosen sizes, holes, times, modes and
 * owners. FixtureTree creates an entry and returns a FixtureEntry, whose methods change it and
 * return it for chaining. Times asked for are kept in the tree's times_ map; later changes to
 * contents or folders go through settle, which sets them again because the file system has moved
 * them.
 */
#include "support/fixture_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/core/errno_text.h"
#include "platform/core/unique_fd.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace brivane::testing {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// Reads errno, so it has to be called straight after the call that failed.
[[noreturn]] void failAt(const std::string& what, const std::string& path) {
    throw std::runtime_error("fixture: cannot " + what + " " + path + ": " +
                             platform::errnoText(errno));
}

// Without O_CREAT the file must already exist, and O_NOFOLLOW makes a symbolic link fail here
// instead of having its target written.
platform::UniqueFd openForWriting(const std::string& path, int extraFlags) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | extraFlags));
    if (!fd)
        failAt("open", path);
    return fd;
}

// Writes `length` bytes at `offset`: the text of `pattern` when given, else filler.
void writeAt(int fd, const std::string& path, std::uint64_t offset, std::uint64_t length,
             std::string_view pattern) {
    static const std::string filler(kChunkBytes, 'x');
    // pwrite may take less than it is given, so the loop goes on from what was written: 150000
    // filler bytes go out as 65536, 65536 and 18928 when no call falls short.
    while (length > 0) {
        const std::string_view source = pattern.empty() ? std::string_view(filler) : pattern;
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, source.size()));
        const ssize_t written = ::pwrite(fd, source.data(), part, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failAt("write", path);
        }
        offset += static_cast<std::uint64_t>(written);
        length -= static_cast<std::uint64_t>(written);
        // A pattern is used up exactly as length reaches zero, since its caller passes the text's
        // own size; a larger length would go on with filler.
        if (!pattern.empty())
            pattern.remove_prefix(static_cast<std::size_t>(written));
    }
}

timespec timespecOf(const std::optional<platform::WallTime>& when) {
    if (!when)
        return {0, UTIME_OMIT};
    const auto since = when->time_since_epoch();
    // Rounds down, not toward zero, so the nanoseconds stay from 0 to 999999999 before 1970 too:
    // -1.5 seconds becomes -2 seconds and 500000000 nanoseconds.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

platform::WallTime daysAgo(double days) {
    return platform::wallNow() - std::chrono::duration_cast<platform::WallTime::duration>(
                                     std::chrono::duration<double, std::ratio<86400>>(days));
}

FixtureEntry& FixtureEntry::size(std::uint64_t bytes) {
    const platform::UniqueFd fd = openForWriting(path_, O_TRUNC);
    writeAt(fd.get(), path_, 0, bytes, {});
    tree_->settle(path_);
    return *this;
}

FixtureEntry& FixtureEntry::contents(std::string_view text) {
    const platform::UniqueFd fd = openForWriting(path_, O_TRUNC);
    writeAt(fd.get(), path_, 0, text.size(), text);
    tree_->settle(path_);
    return *this;
}

// Keeps what the file holds, up to the new length; a longer length adds a hole that reads as zeros
// and need not take blocks.
FixtureEntry& FixtureEntry::sparseSize(std::uint64_t length) {
    const platform::UniqueFd fd = openForWriting(path_, 0);
    if (::ftruncate(fd.get(), static_cast<off_t>(length)) != 0)
        failAt("set the length of", path_);
    tree_->settle(path_);
    return *this;
}

// Opened without truncation, so bytes outside the range stay; an offset past the end leaves a hole
// before it.
FixtureEntry& FixtureEntry::extent(std::uint64_t offset, std::uint64_t length) {
    const platform::UniqueFd fd = openForWriting(path_, 0);
    writeAt(fd.get(), path_, offset, length, {});
    tree_->settle(path_);
    return *this;
}

FixtureEntry& FixtureEntry::modified(platform::WallTime when) {
    // Recorded before it is applied, so that settle can set it again later. The other time, if
    // never asked for, stays empty and is left alone.
    tree_->times_[path_].modified = when;
    tree_->applyTimes(path_, tree_->times_[path_]);
    return *this;
}

FixtureEntry& FixtureEntry::accessed(platform::WallTime when) {
    tree_->times_[path_].accessed = when;
    tree_->applyTimes(path_, tree_->times_[path_]);
    return *this;
}

FixtureEntry& FixtureEntry::mode(unsigned bits) {
    struct stat status {};
    // lstat sees the link itself, while chmod follows it, so without this test the mode of the
    // target would change.
    if (::lstat(path_.c_str(), &status) != 0)
        failAt("read", path_);
    if (S_ISLNK(status.st_mode))
        throw std::runtime_error("fixture: a symbolic link has no mode of its own: " + path_);
    if (::chmod(path_.c_str(), static_cast<mode_t>(bits)) != 0)
        failAt("change the mode of", path_);
    return *this;
}

FixtureEntry& FixtureEntry::owner(uid_t uid, gid_t gid) {
    if (!FixtureTree::canChangeOwners()) {
        // GTEST_SKIP returns from the function it stands in and needs one that returns void, hence
        // the lambda. It ends only the lambda: the chain and the test body run on with the owner
        // unchanged.
        [this] {
            GTEST_SKIP() << "changing the owner of " << path_
                         << " needs root; this test runs as uid " << ::geteuid();
        }();
        return *this;
    }
    if (::lchown(path_.c_str(), uid, gid) != 0)
        failAt("change the owner of", path_);
    return *this;
}

FixtureTree::FixtureTree(std::string root) : root_(std::move(root)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec)
        throw std::runtime_error("fixture: cannot make " + root_ + ": " + ec.message());
}

FixtureTree::FixtureTree(const TempDir& dir) : FixtureTree(dir.path()) {}

std::string FixtureTree::path(std::string_view relative) const {
    if (relative.empty())
        return root_;
    return root_ + "/" + std::string(relative);
}

std::string FixtureTree::prepared(std::string_view relative) {
    const std::string full = path(relative);
    std::error_code ec;
    fs::create_directories(fs::path(full).parent_path(), ec);
    if (ec)
        throw std::runtime_error("fixture: cannot make the folders of " + full + ": " +
                                 ec.message());
    return full;
}

FixtureEntry FixtureTree::file(std::string_view relative) {
    const std::string full = prepared(relative);
    platform::UniqueFd fd(
        ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd)
        failAt("create", full);
    fd.reset();
    settle(full);
    return FixtureEntry(*this, full);
}

FixtureEntry FixtureTree::sparse(std::string_view relative, std::uint64_t length) {
    FixtureEntry entry = file(relative);
    entry.sparseSize(length);
    return entry;
}

FixtureEntry FixtureTree::folder(std::string_view relative) {
    const std::string full = path(relative);
    std::error_code ec;
    fs::create_directories(full, ec);
    if (ec || !fs::is_directory(full))
        throw std::runtime_error("fixture: cannot make the folder " + full);
    settle(full);
    return FixtureEntry(*this, full);
}

FixtureEntry FixtureTree::symlink(std::string_view relative, std::string_view target) {
    const std::string full = prepared(relative);
    // The target is stored as it is given and need not exist.
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0)
        failAt("make the link", full);
    settle(full);
    return FixtureEntry(*this, full);
}

FixtureEntry FixtureTree::hardLink(std::string_view relative, std::string_view existing) {
    const std::string full = prepared(relative);
    const std::string original = path(existing);
    // Both names lead to one file, so size, mode and times set through either show in both.
    if (::link(original.c_str(), full.c_str()) != 0)
        failAt("link " + original + " as", full);
    settle(full);
    return FixtureEntry(*this, full);
}

std::int64_t FixtureTree::allocatedSize(std::string_view relative) const {
    return allocatedSizeAt(path(relative));
}

std::int64_t FixtureTree::allocatedSizeAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        failAt("read", path);
    // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are
    // 4096 bytes; holes add nothing.
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

bool FixtureTree::canChangeOwners() {
    return ::geteuid() == 0;
}

void FixtureTree::settle(const std::string& path) {
    // A new or rewritten entry moves the times of its folder: set back those asked for,
    // from the entry up to the root.
    std::string current = path;
    // With root /t and entry /t/a/b this visits /t/a/b, /t/a and /t, then stops, because the path
    // is no longer than the root.
    for (;;) {
        if (const auto found = times_.find(current); found != times_.end())
            applyTimes(current, found->second);
        const std::size_t slash = current.rfind('/');
        if (current.size() <= root_.size() || slash == std::string::npos || slash == 0)
            break;
        current.resize(slash);
    }
}

void FixtureTree::applyTimes(const std::string& path, const Times& times) const {
    // utimensat takes the access time first and the modification time second.
    const timespec values[2] = {timespecOf(times.accessed), timespecOf(times.modified)};
    if (::utimensat(AT_FDCWD, path.c_str(), values, AT_SYMLINK_NOFOLLOW) != 0)
        failAt("set the times of", path);
}

}  // namespace brivane::testing
