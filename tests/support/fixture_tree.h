// Builds a tree of test files below a folder: files of a given size (real bytes or
// sparse extents), chosen access and modification times, modes and owners, symbolic
// links (dangling ones too), hard links and folders; and reads back what a file
// occupies on disk. Every call acts at once and throws std::runtime_error, naming the
// path, when the file system refuses.
//
//   FixtureTree tree(dir);
//   tree.file("a/b.log").size(4096).modified(daysAgo(3)).mode(0600);
//   tree.symlink("c", "a");
//   tree.hardLink("d", "a/b.log");
//   tree.sparse("big.img", 1 << 30);
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/core/clock.h"

namespace brivane::testing {

class TempDir;

// A moment `days` before platform::wallNow(), so a test that overrides the clock gets
// times relative to its own now.
platform::WallTime daysAgo(double days);

// Ends the test as skipped unless it runs as root, the only user who can give files away.
#define BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE()              \
    if (!::brivane::testing::FixtureTree::canChangeOwners()) \
    GTEST_SKIP() << "changing a file's owner needs root; this test runs as uid " << ::geteuid()

class FixtureTree;

// One file, folder or link of the tree. The times asked for stay: writing into the
// entry, or making entries inside a folder, sets them again.
class FixtureEntry {
  public:
    const std::string& path() const { return path_; }

    // Real bytes: the file holds exactly `bytes` bytes of data, every block allocated.
    FixtureEntry& size(std::uint64_t bytes);
    // The file holds exactly this text.
    FixtureEntry& contents(std::string_view text);
    // Sets the length without writing: what lies past the data is a hole.
    FixtureEntry& sparseSize(std::uint64_t length);
    // Real bytes at `offset`, `length` of them; the file grows to reach them if needed.
    FixtureEntry& extent(std::uint64_t offset, std::uint64_t length);

    FixtureEntry& modified(platform::WallTime when);
    FixtureEntry& accessed(platform::WallTime when);
    // Permission bits; not for a symbolic link. Give a folder its mode after filling it.
    FixtureEntry& mode(unsigned bits);
    // The owner and group (of the link itself, for a link). Needs root: otherwise the
    // test is marked skipped and the owner stays; start such a test with
    // BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE() so that nothing after runs.
    FixtureEntry& owner(uid_t uid, gid_t gid);

  private:
    friend class FixtureTree;
    FixtureEntry(FixtureTree& tree, std::string path) : tree_(&tree), path_(std::move(path)) {}

    FixtureTree* tree_;
    std::string path_;
};

class FixtureTree {
  public:
    // The tree's root is made when missing.
    explicit FixtureTree(std::string root);
    explicit FixtureTree(const TempDir& dir);

    const std::string& root() const { return root_; }
    // The absolute path of an entry; "" is the root.
    std::string path(std::string_view relative) const;

    // An empty file (emptied when it exists), its folders made as needed.
    FixtureEntry file(std::string_view relative);
    // A file of `length` bytes with no data at all: one hole.
    FixtureEntry sparse(std::string_view relative, std::uint64_t length);
    // A folder and its parents.
    FixtureEntry folder(std::string_view relative);
    // A symbolic link holding `target` as written, whether or not anything is there.
    FixtureEntry symlink(std::string_view relative, std::string_view target);
    // A second name for the file at `existing` (relative to the root).
    FixtureEntry hardLink(std::string_view relative, std::string_view existing);

    // What the entry occupies on disk (its blocks x 512), links not followed.
    std::int64_t allocatedSize(std::string_view relative) const;
    static std::int64_t allocatedSizeAt(const std::string& path);

    static bool canChangeOwners();

  private:
    friend class FixtureEntry;
    struct Times {
        std::optional<platform::WallTime> accessed;
        std::optional<platform::WallTime> modified;
    };

    std::string prepared(std::string_view relative);
    // Sets again the times asked for on `path` and on each folder above it in the tree.
    void settle(const std::string& path);
    void applyTimes(const std::string& path, const Times& times) const;

    std::string root_;
    std::map<std::string, Times> times_;
};

}  // namespace brivane::testing
