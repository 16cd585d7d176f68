/*
 * Lays out cache folders for several browsers in the fixture's home and checks that
 * BrowserCacheScanTask reports the outermost ones in table order. The other two tests call static
 * helpers directly, one for the table of owners and one for the pruning and sorting that also
 * shape the scan's output. Order is part of these results, so they are compared by position.
 */
#include "junk/scan/browser_cache_scan_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/junk_scan_fixture.h"

namespace brivane {
namespace {

using ::testing::ElementsAre;
using testing::itemPaths;

class BrowserCacheScanTaskTest : public testing::JunkScanTest {};

TEST_F(BrowserCacheScanTaskTest, ReportsTheOutermostFoldersOfEachBrowserInTableOrder) {
    homeTree.file("Library/Caches/com.apple.Safari/top.db").size(4096);
    // Lies inside the Safari folder, so it adds to that item's size and gets no item of its own.
    homeTree.file("Library/Caches/com.apple.Safari/WebKitCache/inner.db").size(8192);
    const std::string chromeProfile = "Library/Application Support/Google/Chrome/Default/";
    // Written before Cache but expected after it, so the order cannot come from creation.
    homeTree.file(chromeProfile + "Code Cache/js/a").size(4096);
    homeTree.file(chromeProfile + "Cache/b").size(4096);
    homeTree.file("Library/Caches/Google/Chrome/c").size(4096);
    homeTree.folder("Library/Caches/Firefox");           // empty
    homeTree.file("Library/Caches/Mozilla").size(4096);  // a file, not a folder
    homeTree.file("Library/Caches/company.thebrowser.Browser/d").size(4096);

    const auto items =
        BrowserCacheScanTask(BrowserCacheScanTask::defaultBrowsers(), adapter).scan({});

    EXPECT_THAT(
        itemPaths(items),
        ElementsAre(homePath("Library/Caches/com.apple.Safari"),
                    homePath("Library/Caches/Google/Chrome"), homePath(chromeProfile + "Cache"),
                    homePath(chromeProfile + "Code Cache"),
                    homePath("Library/Caches/company.thebrowser.Browser")));
    EXPECT_EQ(items[0].size,
              homeTree.allocatedSize("Library/Caches/com.apple.Safari/top.db") +
                  homeTree.allocatedSize("Library/Caches/com.apple.Safari/WebKitCache/inner.db"));
    EXPECT_EQ(items[0].subCategory, "Safari");
    EXPECT_EQ(items[0].displayName, "com.apple.Safari");
    // Item 0 is Safari and item 4 the last browser; the three between are Chrome's folders.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(items[i].subCategory, "Chrome");
        EXPECT_EQ(items[i].category, "Chrome Cache");
        EXPECT_EQ(items[i].classification->reason, RemovalReason::browserCache);
    }
}

TEST(BrowserCacheOwnersTest, FiveBrowsersWhateverIsOnDisk) {
    const auto entries = BrowserCacheScanTask::ownerPathEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].second, "com.apple.Safari");
    EXPECT_EQ(entries[4].second, "company.thebrowser.Browser");
    EXPECT_EQ(entries[1].first.size(), 4u);
}

// "/a/./x" is the same path as "/a/x" and merges with it, "/a/x/inner" lies below it and is
// dropped, and the siblings in "/a/b" come out as Cache, then Code Cache.
TEST(BrowserCacheOwnersTest, OutermostPathsDropNestedOnesAndSortSiblingsLikeTheFileBrowser) {
    EXPECT_THAT(BrowserCacheScanTask::outermostExistingPaths(
                    {"/a/b/Code Cache", "/a/b/Cache", "/a/./x", "/a/x/inner", "/a/x"}),
                ElementsAre("/a/x", "/a/b/Cache", "/a/b/Code Cache"));
}

}  // namespace
}  // namespace brivane
