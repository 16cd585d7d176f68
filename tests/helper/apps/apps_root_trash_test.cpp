#include "helper/apps/apps_root_trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "helper/apps/apps_directory_measurement.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

// The policy judged a resolved path; by the time root acts, someone has put a link in
// its place. The action must fail rather than follow it.
TEST(AppsRootTrashTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
    testing::TempDir root;
    const std::string trash = root / "home/.Trash";
    root.mkdir("home");
    const std::string outside = root.write("outside/secret", "keep");
    root.mkdir("Library/Caches");
    // The checked folder "Library/Caches/app" is now a link to "outside".
    fs::create_directory_symlink(root / "outside", root / "Library/Caches/app");
    const AppsTrashResult viaFolder =
        AppsRootTrash(trash).moveToTrash(root / "Library/Caches/app/secret");
    EXPECT_FALSE(viaFolder.succeeded());
    // The checked item itself is now a link.
    fs::create_symlink(outside, root / "Library/Caches/item");
    EXPECT_FALSE(AppsRootTrash(trash).moveToTrash(root / "Library/Caches/item").succeeded());
    EXPECT_EQ(testing::readFile(outside), "keep");
    EXPECT_FALSE(AppsDirectoryMeasurer{}.measure(root / "Library/Caches/app").measurement);
}

TEST(AppsRootTrashTest, TheTrashMustBeAPrivateFolder) {
    testing::TempDir root;
    const std::string item = root.write("Library/Caches/x", "x");
    root.mkdir("home/elsewhere");
    fs::create_directory_symlink(root / "home/elsewhere", root / "home/.Trash");
    EXPECT_FALSE(AppsRootTrash(root / "home/.Trash").moveToTrash(item).succeeded());
    EXPECT_TRUE(fs::is_empty(root / "home/elsewhere"));

    root.mkdir("open/.Trash");
    ::chmod((root / "open/.Trash").c_str(), 0777);
    EXPECT_FALSE(AppsRootTrash(root / "open/.Trash").moveToTrash(item).succeeded());

    const AppsTrashResult made = AppsRootTrash(root / "fresh/.Trash").moveToTrash(item);
    EXPECT_FALSE(made.succeeded());  // the home folder must exist
    root.mkdir("fresh");
    ASSERT_TRUE(AppsRootTrash(root / "fresh/.Trash").moveToTrash(item).succeeded());
    struct stat info {};
    ASSERT_EQ(::stat((root / "fresh/.Trash").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AppsRootTrashTest, NamesInTheTrashNeverClash) {
    testing::TempDir root;
    root.mkdir("home");
    const AppsRootTrash trash(root / "home/.Trash");
    const std::string longName(254, 'n');
    std::vector<std::string> placed;
    for (const std::string& name :
         std::vector<std::string>{"a.tar.gz", "a.tar.gz", "a.tar.gz", ".hidden", ".hidden",
                                  "folder", "folder", longName, longName}) {
        const std::string item = name == "folder" ? root.mkdir("Library/Caches/" + name)
                                                  : root.write("Library/Caches/" + name, "x");
        const auto result = trash.moveToTrash(item);
        ASSERT_TRUE(result.succeeded()) << result.errorDescription;
        placed.push_back(fs::path(*result.trashedPath).filename().string());
    }
    EXPECT_EQ(placed[0], "a.tar.gz");
    EXPECT_EQ(placed[1], "a.tar 2.gz");
    EXPECT_EQ(placed[2], "a.tar 3.gz");
    EXPECT_EQ(placed[4], ".hidden 2");
    EXPECT_EQ(placed[6], "folder 2");
    EXPECT_EQ(placed[8], std::string(253, 'n') + " 2");
}

}  // namespace
}  // namespace brivane
