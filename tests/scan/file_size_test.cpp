/*
 * Tests the size of a single file, the folder and link tests, and the recursive folder total, on
 * small trees made on disk. Expected sizes come from the allocated blocks of the very files
 * written, so they hold whatever the file system's block size. The recursive total reports each
 * path to a callback, which the last test uses to cancel the scan's token in the middle of a run.
 */
#include "scan/file_size.h"

#include <gtest/gtest.h>

#include "platform/core/trace.h"
#include "scan/scan_cancellation_token.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::FixtureTree;
using testing::ScopedHome;
using testing::TempDir;

TEST(FileSize, AllocatedSizeCountsRegularFilesOnlyAndNeverFollowsLinks) {
    TempDir dir;
    FixtureTree tree(dir);
    const std::string big = tree.file("big.bin").size(200 * 1024).path();
    // 64 MiB long with data only at its start, so a size taken from the length would fail the
    // upper bound below.
    const std::string sparse = tree.sparse("sparse.bin", 64 * 1024 * 1024).extent(0, 1).path();
    tree.symlink("link", big);
    tree.folder("folder");

    EXPECT_EQ(allocatedFileSize(platform::FileURL(big)), FixtureTree::allocatedSizeAt(big));
    EXPECT_GE(allocatedFileSize(platform::FileURL(big)), 200 * 1024);
    EXPECT_EQ(allocatedFileSize(platform::FileURL(sparse)), FixtureTree::allocatedSizeAt(sparse));
    EXPECT_LT(allocatedFileSize(platform::FileURL(sparse)), 64 * 1024 * 1024);
    // The link points at the 200 KiB file, so a result of 0 shows that it was not followed.
    EXPECT_EQ(allocatedFileSize(platform::FileURL(dir / "link")), 0);
    EXPECT_EQ(allocatedFileSize(platform::FileURL(dir / "folder")), 0);
    EXPECT_EQ(allocatedFileSize(platform::FileURL(dir / "missing")), 0);
    EXPECT_EQ(allocatedFileSize(platform::FileURL()), 0);
}

TEST(FileSize, FolderAndLinkTestsExpandTheHomeFolder) {
    ScopedHome home;
    FixtureTree tree(home.dir());
    tree.folder("Library/Caches");
    tree.file("file.txt").contents("x");
    tree.symlink("folderLink", home.path() + "/Library");
    tree.symlink("dangling", home.path() + "/nowhere");

    struct Case {
        std::string path;
        bool directory;
        bool link;
    };
    // The folder test follows a link and the link test does not: folderLink is both, while
    // dangling is a link but no folder. The explicit lengths 12 and 13 keep the NUL byte inside
    // the string, where a plain literal would end at it.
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
    // 300 KiB outside the measured tree, reached from it through two links; following either would
    // spoil the total.
    const std::string elsewhere =
        FixtureTree(outside).file("elsewhere/huge.bin").size(300 * 1024).path();
    TempDir dir;
    FixtureTree tree(dir);
    const std::string a = tree.file("root/a.bin").size(5000).path();
    const std::string b = tree.file("root/sub/deeper/b.bin").size(70000).path();
    const std::string c = tree.file("root/.hidden/c.bin").size(9000).path();
    const std::string d = tree.file("root/Thing.app/d.bin").size(3000).path();
    tree.symlink("root/fileLink", elsewhere);
    tree.symlink("root/sub/folderLink", outside / "elsewhere");
    tree.symlink("rootLink", dir / "root");

    std::vector<std::string> progress;
    const std::int64_t total = legacyDirectorySize(
        dir / "root", [&](const std::string& path) { progress.push_back(path); });
    EXPECT_EQ(total, FixtureTree::allocatedSizeAt(a) + FixtureTree::allocatedSizeAt(b) +
                         FixtureTree::allocatedSizeAt(c) + FixtureTree::allocatedSizeAt(d));
    ASSERT_FALSE(progress.empty());
    // The root comes first, then eight entries: four files and the folders sub, deeper, .hidden
    // and Thing.app.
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
    // The files have equal length, so a partial total can be compared with the full one as a
    // simple fraction.
    for (int i = 0; i < 20; ++i)
        full += FixtureTree::allocatedSizeAt(
            dir.write("root/f" + std::to_string(i), std::string(4096, 'x')));
    auto token = ScanCancellationToken::make();
    ScopedScanCancellationToken installed(token);
    platform::ScopedTraceCapture trace;
    int seen = 0;
    const std::int64_t partial = legacyDirectorySize(dir / "root", [&](const std::string&) {
        // A file's callback does not prevent its own size from being added: the fifth file cancels
        // and still counts, and the sixth is not reached.
        if (++seen == 6)
            token->cancel();  // the root plus five files
    });
    // Five files of twenty are a quarter of the total.
    EXPECT_EQ(partial * 4, full);
    bool cancelledTraced = false;
    for (const auto& line : trace.lines())
        cancelledTraced |= line.starts_with("fileScanner.legacyDirectorySize.cancelled count=5");
    EXPECT_TRUE(cancelledTraced);
    EXPECT_EQ(legacyDirectorySize(dir / "root"), 0);  // still cancelled: stops at once
}

}  // namespace
}  // namespace brivane
