#include "helper/apps/apps_root_trash.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "helper/apps/apps_directory_measurement.h"
#include "platform/fs/trash.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

class AppsRootTrashTest : public ::testing::Test {
  protected:
    testing::ScopedHome home_;
    testing::TempDir root_;
};

// The policy judged a resolved path; by the time root acts, someone has put a link in
// its place. The action must fail rather than follow it.
TEST_F(AppsRootTrashTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
    const std::string outside = root_.write("outside/secret", "keep");
    root_.mkdir("Library/Caches");
    // The checked folder "Library/Caches/app" is now a link to "outside".
    fs::create_directory_symlink(root_ / "outside", root_ / "Library/Caches/app");
    const AppsTrashResult viaFolder =
        AppsRootTrash().moveToTrash(root_ / "Library/Caches/app/secret");
    EXPECT_FALSE(viaFolder.succeeded());
    EXPECT_NE(viaFolder.errorDescription.find("a link is on the way"), std::string::npos)
        << viaFolder.errorDescription;
    // The checked item itself is now a link.
    fs::create_symlink(outside, root_ / "Library/Caches/item");
    const AppsTrashResult viaItem = AppsRootTrash().moveToTrash(root_ / "Library/Caches/item");
    EXPECT_FALSE(viaItem.succeeded());
    EXPECT_NE(viaItem.errorDescription.find("it is now a link"), std::string::npos)
        << viaItem.errorDescription;

    EXPECT_EQ(testing::readFile(outside), "keep");
    EXPECT_TRUE(fs::is_symlink(root_ / "Library/Caches/item"));
    EXPECT_FALSE(fs::exists(platform::homeTrash().files));
    EXPECT_FALSE(AppsDirectoryMeasurer{}.measure(root_ / "Library/Caches/app").measurement);
}

// The item lands in the desktop Trash with the record a file manager restores it from.
TEST_F(AppsRootTrashTest, TheItemGoesToTheDesktopTrashWithItsRecord) {
    const std::string item = root_.write("Library/Caches/com.example/cache.db", "one");
    const AppsTrashResult moved = AppsRootTrash().moveToTrash(item);
    ASSERT_TRUE(moved.succeeded()) << moved.errorDescription;
    const platform::TrashLocation trash = platform::homeTrash();
    EXPECT_EQ(trash.folder, home_.path() + "/.local/share/Trash");
    EXPECT_EQ(moved.trashedPath, trash.files + "/cache.db");
    EXPECT_EQ(testing::readFile(*moved.trashedPath), "one");
    EXPECT_FALSE(fs::exists(item));
    const std::string record = testing::readFile(trash.info + "/cache.db.trashinfo");
    EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + platform::trashInfoEncodedPath(item) +
                                   "\nDeletionDate="))
        << record;

    const AppsTrashResult gone = AppsRootTrash().moveToTrash(item);
    EXPECT_FALSE(gone.succeeded());
    EXPECT_NE(gone.errorDescription.find(item), std::string::npos) << gone.errorDescription;
}

}  // namespace
}  // namespace brivane
