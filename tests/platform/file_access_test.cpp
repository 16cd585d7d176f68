/*
 * Checks, on real files in a temporary folder, which names listDirectory returns and when
 * isDeletableFile says yes. The deletion test changes the mode of the containing folder and not of
 * the file, because removing a name is a change to the folder.
 */
#include "platform/fs/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fs/directory_listing.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using testing::TempDir;
using ::testing::UnorderedElementsAre;

TEST(DirectoryListingTest, ListsDirectEntriesWithOrWithoutHiddenOnes) {
    TempDir dir;
    dir.write("a/one", "");
    dir.write("a/.hidden", "");
    dir.write("a/sub/deeper", "");
    const auto names = [](const std::vector<DirectoryListingEntry>& entries) {
        std::vector<std::string> result;
        for (const auto& entry : entries)
            result.push_back(entry.name);
        return result;
    };

    // Without a second argument hidden names are left out; passing false below brings ".hidden"
    // back.
    const auto visible = listDirectory(dir / "a");
    ASSERT_TRUE(visible);
    EXPECT_THAT(names(*visible), UnorderedElementsAre("one", "sub"));
    const auto all = listDirectory(dir / "a", false);
    ASSERT_TRUE(all);
    EXPECT_THAT(names(*all), UnorderedElementsAre("one", ".hidden", "sub"));
    EXPECT_TRUE(std::any_of(all->begin(), all->end(),
                            [&](const auto& entry) { return entry.path == dir / "a/one"; }));
    EXPECT_FALSE(listDirectory(dir / "missing"));
    EXPECT_FALSE(listDirectory(dir / "a/one"));
}

TEST(FileAccessTest, DeletableNeedsAWritableFolderAndOwnershipInAStickyOne) {
    TempDir dir;
    const std::string file = dir.write("plain/file", "x");
    EXPECT_TRUE(isDeletableFile(file));
    EXPECT_FALSE(isDeletableFile(dir / "plain/missing"));
    EXPECT_FALSE(isDeletableFile("/"));
    // Mode bits do not stop root, so the refusal checked below can be seen only by an ordinary
    // user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may delete anything";
    ASSERT_EQ(::chmod((dir / "plain").c_str(), 0555), 0);
    EXPECT_FALSE(isDeletableFile(file));
    // Write permission is given back so that the file can be removed again. The check before it is
    // EXPECT, so this line runs even when that one fails.
    ASSERT_EQ(::chmod((dir / "plain").c_str(), 0755), 0);
}

}  // namespace
}  // namespace brivane::platform
