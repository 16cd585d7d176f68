#include "junk/removal/junk_removal_planner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Reason = JunkRemovalSkipReason;

// A home whose caches folder the guard lets the planner remove from.
class JunkRemovalPlannerTest : public ::testing::Test {
  protected:
    std::string cache(const std::string& relative) const {
        return home_.path() + "/Library/Caches/" + relative;
    }
    JunkRemovalCandidate candidate(const std::string& relative, std::int64_t bytes = 10) {
        JunkRemovalCandidate c;
        c.url = platform::FileURL(cache(relative));
        c.displayName = relative;
        c.estimatedBytes = bytes;
        c.group = c.category = "Caches";
        c.sourceIndex = index_++;
        c.classification = RemovalClassification{};
        return c;
    }
    void make(const std::string& relative) const {
        home_.dir().write("Library/Caches/" + relative, "x");
    }

    static std::vector<std::string> planned(const JunkRemovalPlan& plan) {
        std::vector<std::string> names;
        for (const auto& item : plan.plannedItems)
            names.push_back(item.displayName);
        return names;
    }
    static std::vector<std::pair<std::string, Reason>> skipped(const JunkRemovalPlan& plan) {
        std::vector<std::pair<std::string, Reason>> result;
        for (const auto& item : plan.skippedItems)
            result.emplace_back(item.displayName, item.reason);
        return result;
    }

    testing::ScopedHome home_;
    std::int64_t index_ = 0;
};

TEST_F(JunkRemovalPlannerTest, AnEmptySelectionGivesAnEmptyPlan) {
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({});
    EXPECT_EQ(plan.requestedCount, 0);
    EXPECT_EQ(plan.requestedBytes, 0);
    EXPECT_TRUE(plan.plannedItems.empty());
    EXPECT_TRUE(plan.skippedItems.empty());
}

TEST_F(JunkRemovalPlannerTest, APlannedFolderAbsorbsItsDescendantsAndItsDuplicates) {
    make("app/a/file");
    make("app/b/file");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build(
        {candidate("app/a", 1), candidate("app", 100), candidate("app/b", 2), candidate("app", 100),
         candidate("app/./b/../b", 2)});
    EXPECT_EQ(planned(plan), (std::vector<std::string>{"app"}));
    EXPECT_EQ(plan.requestedCount, 5);
    EXPECT_EQ(plan.requestedBytes, 205);
    EXPECT_EQ(plan.coalescedCount(), 4);
    EXPECT_EQ(plan.skippedItems.front().detail,
              "Covered by a parent directory, preventing duplicate deletion and duplicate "
              "counting.");
}

TEST_F(JunkRemovalPlannerTest, AFolderHoldingARefusedItemIsNotRemovedWhole) {
    make("parent/com.apple.finder/state");
    make("parent/safe/file");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build(
        {candidate("parent"), candidate("parent/com.apple.finder"), candidate("parent/safe")});
    EXPECT_EQ(planned(plan), (std::vector<std::string>{"parent/safe"}));
    EXPECT_EQ(skipped(plan), (std::vector<std::pair<std::string, Reason>>{
                                 {"parent/com.apple.finder", Reason::safetyRejected},
                                 {"parent", Reason::coversRejectedDescendant}}));
    EXPECT_EQ(plan.blockedCount(), 1);
    EXPECT_EQ(plan.coversRejectedDescendantCount(), 1);
}

TEST_F(JunkRemovalPlannerTest, SiblingsThatShareANamePrefixStayApart) {
    make("x/cache/file");
    make("x/cache-old/file");
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("x/cache"), candidate("x/cache-old")});
    EXPECT_EQ(planned(plan), (std::vector<std::string>{"x/cache", "x/cache-old"}));
}

TEST_F(JunkRemovalPlannerTest, PlansParentsFirstInTheFileBrowsersOrder) {
    for (const char* name : {"d1/d2/deep", "top", "d1/mid", "d1/file10", "d1/file2"})
        make(name);
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("d1/d2/deep"), candidate("top"), candidate("d1/mid"),
                                   candidate("d1/file10"), candidate("d1/file2")});
    EXPECT_EQ(planned(plan),
              (std::vector<std::string>{"top", "d1/file2", "d1/file10", "d1/mid", "d1/d2/deep"}));
}

TEST_F(JunkRemovalPlannerTest, ASelectedLinkIsPlannedAsTheLinkItself) {
    make("target/file");
    home_.dir().mkdir("Library/Caches/real");
    fs::create_directory_symlink(cache("target"), cache("real/link"));
    fs::create_directory_symlink(cache("real"), cache("alias"));

    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("real/link"), candidate("alias/link")});
    ASSERT_EQ(plan.plannedItems.size(), 2u);
    const JunkRemovalPlanItem& link = plan.plannedItems[0];
    EXPECT_EQ(link.url.path(), cache("alias/link"));
    // Its folders are resolved; the link it names stays the link, never its target.
    EXPECT_EQ(link.resolvedURL.path(), cache("real/link"));
    ASSERT_TRUE(link.identity);
    EXPECT_EQ(link.identity->fileType, RemovalFileIdentity::FileType::symlink);
    EXPECT_EQ(plan.plannedItems[1].resolvedURL.path(), cache("real/link"));
    EXPECT_EQ(plan.plannedItems[1].identity, link.identity);
}

TEST_F(JunkRemovalPlannerTest, AMissingItemIsPlannedWithoutAnIdentity) {
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({candidate("not-there")});
    ASSERT_EQ(plan.plannedItems.size(), 1u);
    EXPECT_FALSE(plan.plannedItems[0].identity);
}

TEST_F(JunkRemovalPlannerTest, ScanItemsBecomeCandidatesWithTheirNamesAndClampedSizes) {
    ScanItem item;
    item.url = platform::FileURL(cache("com.example/Cache.db"));
    item.size = -5;
    item.group = "System Junk";
    item.category = "User Cache";
    item.displayName = "";
    item.subCategory = "Example";
    item.classification = RemovalClassification{};
    JunkRemovalCandidate c = JunkRemovalPlanner::candidateFromScanItem(item, 3);
    EXPECT_EQ(c.displayName, "Example");
    EXPECT_EQ(c.estimatedBytes, 0);
    EXPECT_EQ(c.sourceIndex, 3);
    EXPECT_EQ(c.group, "System Junk");
    item.subCategory.reset();
    EXPECT_EQ(JunkRemovalPlanner::candidateFromScanItem(item, 0).displayName, "Cache.db");
    item.displayName = "Shown";
    EXPECT_EQ(JunkRemovalPlanner::candidateFromScanItem(item, 0).displayName, "Shown");

    make("com.example/Cache.db");
    const JunkRemovalPlan fromItems = JunkRemovalPlanner::buildFromScanItems({item});
    JunkRemovalCandidate same = JunkRemovalPlanner::candidateFromScanItem(item, 0);
    JunkRemovalPlan fromCandidates = JunkRemovalPlanner::build({same});
    fromCandidates.createdAt = fromItems.createdAt;
    EXPECT_EQ(fromItems, fromCandidates);
}

TEST_F(JunkRemovalPlannerTest, ExpandsOnlyFoldersWithMoreChildrenThanTheThreshold) {
    for (const char* name : {"big/a", "big/b", "big/.c"})
        make(name);
    JunkRemovalCandidate big = candidate("big");
    big.sourceIndex = 7;

    const auto expanded = JunkRemovalPlanner::expandDirectories({big}, 2, listDirectoryChildren);
    ASSERT_EQ(expanded.size(), 3u);
    std::set<std::int64_t> indices;
    for (const auto& c : expanded) {
        indices.insert(c.sourceIndex);
        EXPECT_EQ(c.estimatedBytes, 0);
        EXPECT_FALSE(c.classification);
        EXPECT_EQ(c.category, "Caches");
    }
    EXPECT_EQ(indices, (std::set<std::int64_t>{700000, 700001, 700002}));
    EXPECT_EQ(JunkRemovalPlanner::expandDirectories({big}, 3, listDirectoryChildren).size(), 1u);
    int listed = 0;
    const auto counting = [&](const platform::FileURL& url) {
        ++listed;
        return listDirectoryChildren(url);
    };
    EXPECT_EQ(JunkRemovalPlanner::expandDirectories({big}, -1, counting).size(), 1u);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(JunkRemovalPlanner::build({big}, RemovalFileIdentity::capture, 2).requestedCount, 3);
    EXPECT_TRUE(listDirectoryChildren(platform::FileURL(cache("big/a"))).empty());
}

}  // namespace
}  // namespace brivane
