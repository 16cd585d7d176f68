/*
 * Sets known times on real files and links and reads them back, both from a stat already taken and
 * by path, then opens files for reads past the page cache and checks their bytes and descriptor
 * flags. The first test stays in one temporary folder. The second repeats its steps in a temporary
 * folder and, if one can be made, in a folder under /dev/shm, because whether O_DIRECT is taken
 * depends on the file system.
 */
#include "platform/fs/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/uncached_read.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using testing::FixtureTree;
using testing::TempDir;

WallTime at(std::int64_t seconds, std::int64_t nanoseconds) {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

// Sets a link's own times, not its target's, since the call does not follow the last component. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void setTimes(const std::string& path, timespec access, timespec modification) {
    const timespec times[2] = {access, modification};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FileTimes, TimesKeepTheirNanosecondsAndALinkIsItsOwnUnlessFollowed) {
    TempDir dir;
    FixtureTree tree(dir);
    const std::string file = tree.file("file").size(10).path();
    const std::string link = tree.symlink("link", "file").path();
    setTimes(file, {1'600'000'000, 123'456'789}, {1'500'000'000, 987'654'321});
    // All four times differ, so a mix-up of access with modification, or of link with file, shows
    // as a wrong value.
    setTimes(link, {1'400'000'000, 1}, {1'300'000'000, 2});

    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    const FileTimes fromStatus = fileTimesOf(status);
    EXPECT_EQ(fromStatus.access, at(1'600'000'000, 123'456'789));
    EXPECT_EQ(fromStatus.modification, at(1'500'000'000, 987'654'321));
    // utimensat cannot choose the change time, the kernel stamps it, so the expected value comes
    // from the same lstat.
    EXPECT_EQ(fromStatus.statusChange, at(status.st_ctim.tv_sec, status.st_ctim.tv_nsec));
    // struct stat has no field for a birth time on Linux, so one built from it stays empty.
    EXPECT_EQ(fromStatus.birth, std::nullopt);
    EXPECT_EQ(modificationTimespecOf(status).tv_nsec, 987'654'321);
    EXPECT_EQ(statusChangeTimespecOf(status).tv_sec, status.st_ctim.tv_sec);
    // Half a second is exact in a double. At this size doubles lie about 238 ns apart, so most
    // nanosecond values would not be.
    EXPECT_DOUBLE_EQ(secondsSince1970(at(1'500'000'000, 500'000'000)), 1'500'000'000.5);

    struct Case {
        std::string path;
        FinalLink finalLink;
        std::optional<WallTime> modification;
    };
    // The last path holds a NUL after the file's name. Cut there as a C string it would name the
    // existing file, so an empty result shows the whole string was looked at.
    for (const Case& c : std::vector<Case>{
             {file, FinalLink::notFollowed, at(1'500'000'000, 987'654'321)},
             {link, FinalLink::notFollowed, at(1'300'000'000, 2)},
             {link, FinalLink::followed, at(1'500'000'000, 987'654'321)},
             {dir / "missing", FinalLink::followed, std::nullopt},
             {"", FinalLink::notFollowed, std::nullopt},
             {file + std::string("\0x", 2), FinalLink::notFollowed, std::nullopt},
         }) {
        const std::optional<FileTimes> read = readFileTimes(c.path, c.finalLink);
        EXPECT_EQ(read ? std::optional(read->modification) : std::nullopt, c.modification)
            << c.path;
        // A birth time, where the file system keeps one, lies before any later change.
        if (read && read->birth) {
            EXPECT_LE(*read->birth, read->statusChange) << c.path;
        }
    }
}

// Past the cache where the file system takes it, the ordinary way where it refuses
// (a memory file system may): either way the file reads whole.
TEST(UncachedRead, OpensPastTheCacheOrFallsBackAndReadsTheSameBytes) {
    TempDir disk;
    std::vector<std::string> folders{disk.path()};
    char memory[] = "/dev/shm/brivane-uncached-XXXXXX";
    // mkdtemp writes the final name into the array itself, so it must be writable. On failure only
    // the disk folder is tried.
    const bool haveMemory = ::mkdtemp(memory) != nullptr;
    if (haveMemory)
        folders.push_back(memory);
    for (const std::string& folder : folders) {
        const std::string path = folder + "/data";
        const std::string contents(8192, 'q');
        FixtureTree(folder).file("data").contents(contents);
        UncachedReadFile opened = openForUncachedRead(path);
        ASSERT_TRUE(opened.fd) << folder;
        const int flags = ::fcntl(opened.fd.get(), F_GETFL);
        EXPECT_EQ((flags & O_DIRECT) != 0, opened.uncached) << folder;
        // Direct reads want buffer address, length and offset on block boundaries, hence the
        // aligned buffer, the 8192 bytes and offset 0.
        void* buffer = std::aligned_alloc(uncachedReadAlignment(), 8192);
        EXPECT_EQ(::pread(opened.fd.get(), buffer, 8192, 0), 8192) << folder;
        EXPECT_EQ(std::string(static_cast<const char*>(buffer), 8192), contents) << folder;
        std::free(buffer);
        // Turned off and on again where the file system takes it; refused, nothing changes.
        EXPECT_TRUE(setUncachedReads(opened.fd.get(), false));
        EXPECT_EQ(::fcntl(opened.fd.get(), F_GETFL) & O_DIRECT, 0);
        EXPECT_EQ(setUncachedReads(opened.fd.get(), true), opened.uncached) << folder;

        FixtureTree(folder).symlink("link", "data");
        // Cleared first, so the ELOOP checked below has to come from opening the link.
        errno = 0;
        EXPECT_FALSE(openForUncachedRead(folder + "/link").fd) << folder;
        EXPECT_EQ(errno, ELOOP) << folder;
        EXPECT_FALSE(openForUncachedRead(folder + "/missing").fd) << folder;
        ::unlink((folder + "/link").c_str());
        ::unlink(path.c_str());
    }
    // rmdir removes only an empty folder, which is why the loop unlinks the link and the data
    // file.
    if (haveMemory)
        ::rmdir(memory);
}

}  // namespace
}  // namespace brivane::platform
