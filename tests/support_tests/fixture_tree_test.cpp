/*
 * Checks the fixture builder against the real file system: sizes and allocated blocks, times,
 * links, modes, owners and error messages. Each test builds a small tree in its own temporary
 * folder through chained calls, then reads the result back with lstat, so a link is judged by
 * itself and not by its target. The owner test runs only where owners can be changed.
 */
#include "support/fixture_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace brivane::testing {
namespace {

using namespace std::chrono;

struct stat statusOf(const std::string& path) {
    // Zeroed first, since a failed lstat is only reported and the test goes on with this value.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

platform::WallTime modificationOf(const std::string& path) {
    const struct stat status = statusOf(path);
    return platform::WallTime(duration_cast<platform::WallTime::duration>(
        seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec)));
}

platform::WallTime accessOf(const std::string& path) {
    const struct stat status = statusOf(path);
    return platform::WallTime(duration_cast<platform::WallTime::duration>(
        seconds(status.st_atim.tv_sec) + nanoseconds(status.st_atim.tv_nsec)));
}

TEST(FixtureTree, FilesHaveRealBytesOrHoles) {
    TempDir dir;
    FixtureTree tree(dir);
    const std::string real = tree.file("a/b.log").size(200 * 1024).path();
    EXPECT_EQ(statusOf(real).st_size, 200 * 1024);
    // At least, not exactly: the file system hands out whole blocks and may add some of its own.
    EXPECT_GE(tree.allocatedSize("a/b.log"), 200 * 1024);
    EXPECT_EQ(readFile(tree.file("text").contents("hello").path()), "hello");

    const std::string big = tree.sparse("big.img", std::uint64_t{1} << 30).path();
    EXPECT_EQ(statusOf(big).st_size, std::int64_t{1} << 30);
    // The length is 1 GiB, yet under 64 KiB may be allocated, which shows the file is a hole.
    EXPECT_LT(tree.allocatedSize("big.img"), 64 * 1024);

    // A real extent inside the hole: the length stays, the blocks grow by the extent.
    tree.sparse("mixed.img", 32 << 20).extent(16 << 20, 64 * 1024);
    EXPECT_EQ(statusOf(tree.path("mixed.img")).st_size, 32 << 20);
    EXPECT_GE(tree.allocatedSize("mixed.img"), 64 * 1024);
    // The upper bound of 1 MiB shows that the rest of the 32 MiB stayed a hole.
    EXPECT_LT(tree.allocatedSize("mixed.img"), 1 << 20);
    EXPECT_EQ(FixtureTree::allocatedSizeAt(big), tree.allocatedSize("big.img"));
    EXPECT_EQ(tree.path(""), dir.path());
}

TEST(FixtureTree, TimesStayAsAskedWhateverIsWrittenAfterwards) {
    TempDir dir;
    FixtureTree tree(dir);
    // The extra 5000 nanoseconds would be lost if times were set in whole seconds only.
    const platform::WallTime old = platform::WallTime(seconds(1'000'000'000) + nanoseconds(5000));
    const platform::WallTime older = platform::WallTime(seconds(900'000'000));
    tree.folder("cache").modified(old).accessed(older);
    // Writing into the file and making entries in the folder would move both times.
    const std::string log = tree.file("cache/x.log").modified(old).accessed(older).path();
    // Names the file again without giving times: those asked for earlier must survive this write.
    tree.file("cache/x.log").size(4096);
    tree.folder("cache/sub");
    tree.symlink("cache/link", "x.log");

    // The access time is older than the modification time, so swapping the two would fail here.
    for (const std::string& path : {tree.path("cache"), log}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(modificationOf(path), old);
        EXPECT_EQ(accessOf(path), older);
    }
    // Shows that the later write took place and the times were not kept by skipping it.
    EXPECT_EQ(statusOf(log).st_size, 4096);

    // Relative to the clock's now, overridden or not.
    platform::ManualClock clock(platform::WallTime(hours(24 * 365 * 40)));
    platform::ClockOverride useClock([&] { return clock.wall(); }, nullptr);
    tree.file("aged").modified(daysAgo(3));
    // Three days are 72 hours before the manual clock's time, so the real clock plays no part.
    EXPECT_EQ(modificationOf(tree.path("aged")), clock.wall() - hours(72));
}

TEST(FixtureTree, LinksDanglingOrNotAndHardLinksShareTheFile) {
    TempDir dir;
    FixtureTree tree(dir);
    tree.file("a/b.log").contents("data");
    tree.symlink("c", "a");
    tree.symlink("gone", "nowhere/at/all");
    const platform::WallTime when = platform::WallTime(seconds(1'200'000'000));
    tree.symlink("dated", "a/b.log").modified(when);
    tree.hardLink("d", "a/b.log");

    EXPECT_TRUE(S_ISLNK(statusOf(tree.path("c")).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(tree.path("c")), "a");
    EXPECT_EQ(readFile(tree.path("c/b.log")), "data");
    // exists() follows the link and finds no target, while is_symlink() looks at the link itself.
    EXPECT_FALSE(std::filesystem::exists(tree.path("gone")));
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("gone")));
    EXPECT_EQ(modificationOf(tree.path("dated")), when);  // the link's own time
    EXPECT_NE(modificationOf(tree.path("a/b.log")), when);

    const struct stat original = statusOf(tree.path("a/b.log"));
    const struct stat second = statusOf(tree.path("d"));
    EXPECT_EQ(original.st_ino, second.st_ino);
    // Two names for one inode; the symbolic links to the file add nothing to this count.
    EXPECT_EQ(original.st_nlink, 2u);
    EXPECT_EQ(tree.allocatedSize("c"), FixtureTree::allocatedSizeAt(tree.path("c")));
}

TEST(FixtureTree, ModesApplyToFilesAndFoldersButNotLinks) {
    TempDir dir;
    FixtureTree tree(dir);
    tree.file("private").mode(0600);
    tree.file("tool").contents("#!/bin/sh\n").mode(0755);
    tree.file("locked/inside");
    // Locked only after the file inside is made: without write permission the folder would refuse
    // new entries to an ordinary user.
    tree.folder("locked").mode(0500);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(statusOf(tree.path("private")).st_mode & 07777, 0600u);
    EXPECT_EQ(statusOf(tree.path("tool")).st_mode & 07777, 0755u);
    EXPECT_EQ(statusOf(tree.path("locked")).st_mode & 07777, 0500u);
    EXPECT_THROW(tree.symlink("link", "private").mode(0600), std::runtime_error);
}

TEST(FixtureTree, OwnersChangeForFilesAndForTheLinkItself) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    TempDir dir;
    FixtureTree tree(dir);
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    tree.file("theirs").size(10).owner(kUser, kGroup);
    tree.file("mine");
    tree.symlink("link", "mine").owner(kUser, kGroup);
    EXPECT_EQ(statusOf(tree.path("theirs")).st_uid, kUser);
    EXPECT_EQ(statusOf(tree.path("theirs")).st_gid, kGroup);
    EXPECT_EQ(statusOf(tree.path("link")).st_uid, kUser);
    // The link's target keeps the owner of the running process, so the change did not follow the
    // link.
    EXPECT_EQ(statusOf(tree.path("mine")).st_uid, ::geteuid());
}

TEST(FixtureTree, RefusalsNameThePath) {
    TempDir dir;
    FixtureTree tree(dir);
    tree.file("plain");
    const auto messageOf = [](const auto& call) -> std::string {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        // Contains no path, so a call that fails to throw also fails the search for one.
        return "no error";
    };
    EXPECT_NE(messageOf([&] { tree.hardLink("copy", "missing"); }).find(tree.path("missing")),
              std::string::npos);
    // A regular file stands where a folder would be needed, so nothing can be made below it.
    EXPECT_NE(messageOf([&] { tree.file("plain/below"); }).find(tree.path("plain/below")),
              std::string::npos);
    EXPECT_NE(messageOf([&] { tree.allocatedSize("absent"); }).find(tree.path("absent")),
              std::string::npos);
}

}  // namespace
}  // namespace brivane::testing
