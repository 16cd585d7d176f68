#include "platform/fs/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

TEST(DirectoryListing, ListsOneLevelWithHiddenNames) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("a.txt");
    tree.file(".hidden");
    tree.file("sub/inner.txt");
    tree.symlink("dangling", "nowhere");
    auto names = directoryEntryNames(dir.path());
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a.txt", "dangling", "sub"}));
    EXPECT_EQ(directoryEntryNames(dir / "missing"), std::nullopt);
    EXPECT_EQ(directoryEntryNames(dir / "a.txt"), std::nullopt);

    EXPECT_TRUE(itemExists(dir / "a.txt"));
    EXPECT_FALSE(itemExists(dir / "dangling"));
    EXPECT_TRUE(folderExists(dir / "sub"));
    EXPECT_FALSE(folderExists(dir / "a.txt"));
}

TEST(DirectoryListing, DatesOfTheItemItself) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    const WallTime then = testing::daysAgo(3);
    tree.file("file").modified(then);
    tree.symlink("link", "file");
    const auto dates = itemDates(dir / "file");
    ASSERT_TRUE(dates);
    ASSERT_TRUE(dates->modification);
    EXPECT_LT(std::chrono::abs(*dates->modification - then), std::chrono::seconds(1));
    const auto linkDates = itemDates(dir / "link");
    ASSERT_TRUE(linkDates && linkDates->modification);
    EXPECT_GT(*linkDates->modification, then + std::chrono::hours(24));
    EXPECT_EQ(itemDates(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace brivane::platform
