#include "helper/apps/apps_root_trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "helper/apps/apps_directory_measurement.h"
#include "platform/fs/trash.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

platform::ExpectedEntry entryOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_dev, status.st_ino};
}

class AppsRootTrashTest : public ::testing::Test {
  protected:
    testing::ScopedHome home_;
    testing::TempDir root_;
};

// The policy judged a path; by the time root acts, someone has put a link in its place
// or on the way to it. The action must fail rather than follow it.
TEST_F(AppsRootTrashTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
    const std::string outside = root_.write("outside/secret", "keep");
    root_.mkdir("Library/Caches");
    // The checked folder "Library/Caches/app" is now a link to "outside".
    fs::create_directory_symlink(root_ / "outside", root_ / "Library/Caches/app");
    const AppsTrashResult viaFolder =
        AppsRootTrash().moveToTrash(root_ / "Library/Caches/app/secret", std::nullopt);
    EXPECT_FALSE(viaFolder.succeeded());
    EXPECT_NE(viaFolder.errorDescription.find("a link is on the way"), std::string::npos)
        << viaFolder.errorDescription;
    // The checked item itself is now a link (the file checked kept aside, so its inode
    // cannot come back as the link's).
    const std::string item = root_.write("Library/Caches/item", "checked");
    const platform::ExpectedEntry checked = entryOf(item);
    fs::rename(item, item + ".aside");
    fs::create_symlink(outside, item);
    const AppsTrashResult viaItem = AppsRootTrash().moveToTrash(item, checked);
    EXPECT_FALSE(viaItem.succeeded());
    EXPECT_NE(viaItem.errorDescription.find("changed after it was checked"), std::string::npos)
        << viaItem.errorDescription;

    EXPECT_EQ(testing::readFile(outside), "keep");
    EXPECT_TRUE(fs::is_symlink(item));
    EXPECT_FALSE(fs::exists(platform::homeTrash().files));
    EXPECT_FALSE(AppsDirectoryMeasurer{}.measure(root_ / "Library/Caches/app").measurement);
}

// The item lands in the desktop Trash with the record a file manager restores it from;
// a link named for itself lands there as the link.
TEST_F(AppsRootTrashTest, TheNamedEntryGoesToTheDesktopTrashWithItsRecord) {
    const std::string item = root_.write("Library/Caches/com.example/cache.db", "one");
    const AppsTrashResult moved = AppsRootTrash().moveToTrash(item, entryOf(item));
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

    const AppsTrashResult gone = AppsRootTrash().moveToTrash(item, std::nullopt);
    EXPECT_FALSE(gone.succeeded());
    EXPECT_NE(gone.errorDescription.find(item), std::string::npos) << gone.errorDescription;

    const std::string target = root_.write("elsewhere/kept", "kept");
    const std::string link = root_ / "Library/Caches/com.example/link";
    fs::create_symlink(target, link);
    const AppsTrashResult linked = AppsRootTrash().moveToTrash(link, entryOf(link));
    ASSERT_TRUE(linked.succeeded()) << linked.errorDescription;
    EXPECT_TRUE(fs::is_symlink(*linked.trashedPath));
    EXPECT_EQ(testing::readFile(target), "kept");
}

}  // namespace
}  // namespace brivane
