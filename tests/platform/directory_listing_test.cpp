/*
 * Runs the directory listing functions over small trees built in a temporary folder and compares
 * names, dates and entry statuses with what was put there. The statuses go through
 * statusedListing, which flattens a listing into one sorted line, so a whole folder is compared
 * with a single string. Permission cases run in a forked child as another user, because root would
 * pass the mode bits they depend on.
 */
#include "platform/fs/directory_listing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "support/fixture_tree.h"
#include "support/forked_child.h"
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
    // A directory is read in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a.txt", "dangling", "sub"}));
    EXPECT_EQ(directoryEntryNames(dir / "missing"), std::nullopt);
    EXPECT_EQ(directoryEntryNames(dir / "a.txt"), std::nullopt);

    EXPECT_TRUE(itemExists(dir / "a.txt"));
    // The listing names the dangling link, but itemExists follows it to a target that is not there
    // and so answers false.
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
    // The file is dated three days back while the link is made now. Had the link been followed,
    // its date would be about `then` and fall short of the 24 hour margin.
    EXPECT_GT(*linkDates->modification, then + std::chrono::hours(24));
    EXPECT_EQ(itemDates(dir / "missing"), std::nullopt);
}

// Each entry's kind and size as the listing read it: "file:5", "folder", "link", or
// "none" when its status could not be read; sorted by name.
std::string statusedListing(const std::string& folder, bool skipHidden) {
    const auto entries = listDirectoryWithStatuses(folder, skipHidden);
    if (!entries)
        return "unreadable";
    // The map sorts by bytes, which puts ".hidden" before "a.log" whatever order the folder was
    // read in.
    std::map<std::string, std::string> kinds;
    for (const StatusedListingEntry& entry : *entries) {
        EXPECT_EQ(entry.path, folder + "/" + entry.name);
        std::string kind = "none";
        if (entry.status && S_ISREG(entry.status->st_mode))
            kind = "file:" + std::to_string(entry.status->st_size);
        else if (entry.status && S_ISDIR(entry.status->st_mode))
            kind = "folder";
        else if (entry.status && S_ISLNK(entry.status->st_mode))
            kind = "link";
        kinds[entry.name] = kind;
    }
    std::string text;
    for (const auto& [name, kind] : kinds)
        text += (text.empty() ? "" : " ") + name + "=" + kind;
    return text;
}

// The temporary folder is set to 0755 so that the child, running as kNobody, can pass through it
// to the two restricted folders.
TEST(DirectoryListing, StatusesAreOfTheEntriesThemselves) {
    testing::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    testing::FixtureTree tree(dir);
    tree.file("logs/a.log").contents("hello");
    tree.file("logs/.hidden").contents("hi");
    tree.file("logs/sub/inner.log");
    tree.symlink("logs/to-sub", "sub");
    tree.symlink("logs/dangling", "nowhere");
    tree.file("shut/a.log").contents("a");
    tree.file("unsearchable/a.log").contents("a");
    // The modes are set only after the files inside are made, since an ordinary user could not
    // create anything in a folder of mode 0.
    tree.folder("shut").mode(0);
    tree.folder("unsearchable").mode(0444);
    // Links are not followed, hidden names only when asked for.
    EXPECT_EQ(statusedListing(dir / "logs", false),
              ".hidden=file:2 a.log=file:5 dangling=link sub=folder to-sub=link");
    EXPECT_EQ(statusedListing(dir / "logs", true),
              "a.log=file:5 dangling=link sub=folder to-sub=link");
    EXPECT_EQ(statusedListing(dir / "logs/a.log", true), "unreadable");
    EXPECT_EQ(statusedListing(dir / "missing", true), "unreadable");
    // As an ordinary user: a folder that cannot be read is no listing, and one that can
    // be read but not searched lists its names without statuses.
    const testing::ForkedChildResult child =
        testing::runInForkedChild({testing::kNobody, std::nullopt, std::nullopt}, [&] {
            // Both answers travel back as the child's output, joined by "; ", and are compared in
            // the parent.
            return statusedListing(dir / "shut", true) + "; " +
                   statusedListing(dir / "unsearchable", true);
        });
    EXPECT_TRUE(child.exitedNormally) << child.output;
    EXPECT_EQ(child.output, "unreadable; a.log=none");
}

}  // namespace
}  // namespace brivane::platform
