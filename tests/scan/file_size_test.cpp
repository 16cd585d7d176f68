#include "scan/file_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/trace.h"
#include "scan/scan_cancellation_token.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedHome;
using testing::TempDir;

std::int64_t blocksOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

std::string makeSparse(const std::string& path, off_t logicalSize) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "x", 1, 0), 1);
    EXPECT_EQ(::ftruncate(fd, logicalSize), 0);
    ::close(fd);
    return path;
}

TEST(FileSize, AllocatedSizeCountsRegularFilesOnlyAndNeverFollowsLinks) {
    TempDir dir;
    const std::string big = dir.write("big.bin", std::string(200 * 1024, 'b'));
    const std::string sparse = makeSparse(dir / "sparse.bin", 64 * 1024 * 1024);
    fs::create_symlink(big, dir / "link");
    dir.mkdir("folder");

    EXPECT_EQ(allocatedFileSize(platform::FileURL(big)), blocksOf(big));
    EXPECT_GE(allocatedFileSize(platform::FileURL(big)), 200 * 1024);
    EXPECT_EQ(allocatedFileSize(platform::FileURL(sparse)), blocksOf(sparse));
    EXPECT_LT(allocatedFileSize(platform::FileURL(sparse)), 64 * 1024 * 1024);
    EXPECT_EQ(allocatedFileSize(platform::FileURL(dir / "link")), 0);
    EXPECT_EQ(allocatedFileSize(platform::FileURL(dir / "folder")), 0);
    EXPECT_EQ(allocatedFileSize(platform::FileURL(dir / "missing")), 0);
    EXPECT_EQ(allocatedFileSize(platform::FileURL()), 0);
}

TEST(FileSize, FolderAndLinkTestsExpandTheHomeFolder) {
    ScopedHome home;
    home.dir().mkdir("Library/Caches");
    home.dir().write("file.txt", "x");
    fs::create_symlink(home.path() + "/Library", home.path() + "/folderLink");
    fs::create_symlink(home.path() + "/nowhere", home.path() + "/dangling");

    struct Case {
        std::string path;
        bool directory;
        bool link;
    };
    const Case cases[] = {
        {"~", true, false},
        {"~/Library/Caches", true, false},
        {"~/file.txt", false, false},
        {"~/folderLink", true, true},
        {"~/dangling", false, true},
        {"~/missing", false, false},
        {"", false, false},
        // The part before a NUL byte is a folder, but the path as a whole names nothing.
        {std::string("~/Library\0/x", 12), false, false},
        {std::string("~/folderLink\0", 13), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directoryExists(c.path), c.directory) << c.path;
        EXPECT_EQ(isSymbolicLink(c.path), c.link) << c.path;
    }
}

TEST(FileSize, LegacyDirectorySizeSumsRegularFilesWithoutEnteringLinks) {
    TempDir outside;
    const std::string elsewhere = outside.write("elsewhere/huge.bin", std::string(300 * 1024, 'h'));
    TempDir dir;
    const std::string a = dir.write("root/a.bin", std::string(5000, 'a'));
    const std::string b = dir.write("root/sub/deeper/b.bin", std::string(70000, 'b'));
    const std::string c = dir.write("root/.hidden/c.bin", std::string(9000, 'c'));
    const std::string d = dir.write("root/Thing.app/d.bin", std::string(3000, 'd'));
    fs::create_symlink(elsewhere, dir / "root/fileLink");
    fs::create_symlink(outside / "elsewhere", dir / "root/sub/folderLink");
    fs::create_symlink(dir / "root", dir / "rootLink");

    std::vector<std::string> progress;
    const std::int64_t total = legacyDirectorySize(
        dir / "root", [&](const std::string& path) { progress.push_back(path); });
    EXPECT_EQ(total, blocksOf(a) + blocksOf(b) + blocksOf(c) + blocksOf(d));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), dir / "root");
    // Files and folders count; the two links do not.
    EXPECT_EQ(progress.size(), 1u + 8u);

    // A symbolic link to a folder is a folder to directoryExists but not walked here.
    EXPECT_TRUE(directoryExists(dir / "rootLink"));
    EXPECT_EQ(legacyDirectorySize(dir / "rootLink"), 0);
    EXPECT_EQ(legacyDirectorySize(a), 0);
    EXPECT_EQ(legacyDirectorySize(dir / "missing"), 0);
}

TEST(FileSize, LegacyDirectorySizeStopsWithAPartialTotalWhenCancelled) {
    TempDir dir;
    std::int64_t full = 0;
    for (int i = 0; i < 20; ++i)
        full += blocksOf(dir.write("root/f" + std::to_string(i), std::string(4096, 'x')));
    auto token = ScanCancellationToken::make();
    ScopedScanCancellationToken installed(token);
    platform::ScopedTraceCapture trace;
    int seen = 0;
    const std::int64_t partial = legacyDirectorySize(dir / "root", [&](const std::string&) {
        if (++seen == 6)
            token->cancel();  // the root plus five files
    });
    EXPECT_EQ(partial * 4, full);
    bool cancelledTraced = false;
    for (const auto& line : trace.lines())
        cancelledTraced |= line.starts_with("fileScanner.legacyDirectorySize.cancelled count=5");
    EXPECT_TRUE(cancelledTraced);
    EXPECT_EQ(legacyDirectorySize(dir / "root"), 0);  // still cancelled: stops at once
}

}  // namespace
}  // namespace brivane
