/*
 * Checks how entries left in the Library of a temporary home are grouped by the identifier in
 * their names and dropped when they are too small, protected, the system's or tied to an installed
 * application. Groups come back largest first, while the URLs inside a group and the reported
 * paths follow the order in which the scan visits its roots. Cancellation reaches the scan through
 * a token installed for the scope, not through an argument.
 */
#include "applications/engine/orphan_leftover_scan.h"

#include <gtest/gtest.h>

#include "scan/path_ring_buffer.h"
#include "scan/scan_cancellation_token.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

class OrphanScanTest : public ::testing::Test {
  protected:
    // Reported paths are appended to reported_ as they arrive; a second call in the same test
    // would add to them, not start over.
    std::vector<OrphanLeftoverGroup> scan(const std::set<std::string>& installed = {}) {
        return scanOrphanLeftovers(installed,
                                   [this](const std::string& path) { reported_.push_back(path); });
    }
    // The pointer leads into the given list, so the list must outlive it. Null means that the
    // identifier formed no group.
    const OrphanLeftoverGroup* group(const std::vector<OrphanLeftoverGroup>& groups,
                                     const std::string& id) {
        for (const auto& g : groups) {
            if (g.id == id)
                return &g;
        }
        return nullptr;
    }

    testing::ScopedHome home_;
    testing::FixtureTree tree_{home_.path()};
    std::vector<std::string> reported_;
};

TEST_F(OrphanScanTest, EntriesOfOneIdentifierFormOneGroupInRootOrder) {
    // Without .plist and .savedState the three names give the same identifier, so they end up in
    // one group.
    tree_.file("Library/Caches/com.example.tool/cache.db").size(8192);
    tree_.file("Library/Preferences/com.example.tool.plist").size(4096);
    tree_.file("Library/Saved Application State/com.example.tool.savedState/x").size(4096);
    // Its length is a megabyte, so its absence below shows that entries are judged by the space
    // they take on disk.
    tree_.sparse("Library/Caches/com.other.small", 1 << 20);  // takes no blocks
    tree_.file("Library/Caches/com.other.edge").size(4096);
    const auto groups = scan();
    const auto* tool = group(groups, "com.example.tool");
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->resourceURLs.size(), 3u);
    // Created second but listed first: the order of the roots decides, not the order of creation.
    EXPECT_EQ(tool->resourceURLs[0].path(),
              tree_.path("Library/Preferences/com.example.tool.plist"));
    EXPECT_EQ(tool->resourceURLs[1].path(), tree_.path("Library/Caches/com.example.tool"));
    EXPECT_EQ(tool->totalSize, 8192 + 4096 + 4096);
    EXPECT_TRUE(tool->lastModified);
    EXPECT_FALSE(tool->isPreselectable);
    EXPECT_EQ(group(groups, "com.other.small"), nullptr);
    ASSERT_NE(group(groups, "com.other.edge"), nullptr);
    EXPECT_EQ(groups.front().id, "com.example.tool");  // largest first
    EXPECT_EQ(reported_.front(), tree_.path("Library/Preferences/com.example.tool.plist"));
}

TEST(OrphanScanSizeTest, EntriesUpTo4095BytesAreTooSmall) {
    EXPECT_TRUE(isOrphanEntryTooSmall(0));
    EXPECT_TRUE(isOrphanEntryTooSmall(4095));
    EXPECT_FALSE(isOrphanEntryTooSmall(4096));
}

TEST_F(OrphanScanTest, NamesAreJudgedWithoutLetterCase) {
    struct Case {
        std::string entry;
        std::set<std::string> installed;
        bool kept;
    };
    // An installed identifier covers a name only at a dot: com.example.tool covers
    // com.example.tool.agent, but com.example.toolbox merely begins with the same letters and
    // stays a leftover. The relation works in both directions, so an installed
    // com.example.tool.mac covers com.example.tool as well.
    const std::vector<Case> cases = {
        {"com.example.plist", {}, false},  // one dot after the extension goes
        {"com.example.tool.PLIST", {}, true},
        {"Com.Apple.foo.bar", {}, false},  // the system's, in any case
        {"GROUP.com.example.shared", {}, false},
        {"com.example.tool", {"com.example.tool"}, false},
        {"COM.EXAMPLE.TOOL", {"com.example.tool"}, false},
        {"com.example.tool.agent", {"com.example.tool"}, false},  // below an installed one
        {"com.example.tool", {"com.example.tool.mac"}, false},    // above an installed one
        {"com.example.toolbox", {"com.example.tool"}, true},
        {"com.example.App.ImageCache", {}, false},
        {"IO.Sentry.cache", {}, false},
        {"org.example.kept", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A fresh home for each case keeps entries of earlier cases out of the group count.
        const testing::ScopedHome home;
        testing::FixtureTree tree(home.path());
        // At 8192 bytes the entry is above the size limit, so the name alone decides.
        tree.file("Library/Caches/" + c.entry).size(8192);
        const auto groups = scanOrphanLeftovers(c.installed, {});
        EXPECT_EQ(groups.size(), c.kept ? 1u : 0u);
    }
}

TEST_F(OrphanScanTest, TheKnowledgeBaseJudgesTheEntryWhereItLies) {
    // A protected bundle (a virtual machine) stays out of the leftovers.
    tree_.file("Library/Application Support/com.example.vm.vmwarevm/disk").size(8192);
    // Same folder and same size as the protected entry, so the two differ only in their names.
    tree_.file("Library/Application Support/com.example.plain/data").size(8192);
    const auto groups = scan();
    EXPECT_EQ(group(groups, "com.example.vm"), nullptr);
    EXPECT_NE(group(groups, "com.example.plain"), nullptr);
}

TEST_F(OrphanScanTest, CancellationKeepsWhatWasFound) {
    tree_.file("Library/Preferences/com.example.first.plist").size(4096);
    tree_.file("Library/Caches/com.example.second").size(8192);
    const auto token = ScanCancellationToken::make();
    const ScopedScanCancellationToken installed(token);
    // The first report cancels the scan. Preferences come before Caches, so com.example.first is
    // already found and com.example.second is never reached.
    const auto groups = scanOrphanLeftovers({}, [&](const std::string&) { token->cancel(); });
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "com.example.first");

    PathRingBuffer ring;
    // The cancelled token is still in scope, so a new one has to take its place before the next
    // scan can find both entries.
    const ScopedScanCancellationToken fresh(ScanCancellationToken::make());
    EXPECT_EQ(scanOrphanLeftoversSpecialized({}, ring).size(), 2u);
    // This form reports its paths through the ring instead of a callback, so at least one must be
    // waiting.
    EXPECT_TRUE(ring.pop());
}

}  // namespace
}  // namespace brivane
