/*
 * Checks how the user cache scan gathers folders, merges those found twice and decides how they
 * are shown. Candidates come from three sources: the entries of ~/Library/Caches, the paths listed
 * in the knowledge base and the app cache rules. conservativeDeduplicate joins items for the same
 * path, while containerRoot and ownerName work out the app behind a path. A test sets up its
 * folders and its rules and then calls scan(); the static helpers are tested without a scan.
 */
#include "junk/scan/user_cache_scan_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/junk_scan_fixture.h"
#include "platform/core/bundle.h"
#include "platform/core/trace.h"
#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class UserCacheScanTest : public testing::JunkScanTest {
  protected:
    UserCacheScanTest() : knowledgeBase(platform::Bundle(emptyBundle.path())) {
        // Cleared after construction, so that findings can come just from the folders and rules a
        // test adds itself.
        knowledgeBase.userCachePaths.clear();
        knowledgeBase.appCacheRules.clear();
        knowledgeBase.appCacheOwnerAliases.clear();
    }
    std::vector<ScanItem> scan() {
        // A new task is built on each call, so edits a test has made to knowledgeBase are in
        // force.
        return UserCacheScanTask(true, knowledgeBase, adapter).scan({});
    }
    void fill(std::string_view relative) {
        homeTree.file(std::string(relative) + "/data").size(4096);
    }
    // The order differs from the struct's: cacheName is second there but last here, so that it can
    // be left out. The bundle identifier is left unset.
    static KnowledgeBase::AppCacheRule rule(std::string name, std::string path, bool selected,
                                            std::optional<std::string> cacheName = std::nullopt) {
        return {std::move(name), std::move(cacheName), std::move(path), std::nullopt, selected};
    }

    // Must stay above knowledgeBase: members are built in the order of declaration, and the
    // constructor needs emptyBundle.path() to build the knowledge base.
    testing::TempDir emptyBundle;
    KnowledgeBase knowledgeBase;
};

TEST_F(UserCacheScanTest, CacheEntriesAreMeasuredAndPresentedByTheirOwner) {
    fill("Library/Caches/com.example.plain");
    fill("Library/Caches/com.example.aliased");
    fill("Library/Caches/CloudKit");  // out of junk scope
    // A loose file directly in Caches is not reported; with CloudKit left out as well, two items
    // remain.
    homeTree.file("Library/Caches/loose.db").size(4096);
    knowledgeBase.appCacheOwnerAliases["com.example.aliased"] = "Aliased App";

    const auto items = scan();
    ASSERT_EQ(items.size(), 2u);
    const ScanItem* plain = find(items, homePath("Library/Caches/com.example.plain"));
    ASSERT_TRUE(plain);
    // Without an alias there is no owner to show, so subcategory and container stay unset and the
    // folder name is displayed. With an alias, as below, the folder itself becomes the container
    // URL.
    EXPECT_FALSE(plain->subCategory);
    EXPECT_FALSE(plain->containerURL);
    EXPECT_EQ(plain->displayName, "com.example.plain");
    EXPECT_EQ(plain->category, "User Cache Files");
    EXPECT_EQ(plain->group, "System Junk");
    EXPECT_TRUE(plain->isDefaultSelected);
    EXPECT_EQ(plain->classification->reason, RemovalReason::userCache);
    const ScanItem* aliased = find(items, homePath("Library/Caches/com.example.aliased"));
    ASSERT_TRUE(aliased);
    EXPECT_EQ(aliased->subCategory, "Aliased App");
    EXPECT_EQ(aliased->containerURL,
              platform::FileURL(homePath("Library/Caches/com.example.aliased")));
}

TEST_F(UserCacheScanTest, KnowledgeBasePathsSkipTheScopeTest) {
    fill("Library/Caches/CloudKit");
    // A listed path is kept even where the ordinary walk drops it, and a listed path that does not
    // exist gives no item.
    knowledgeBase.userCachePaths = {"~/Library/Caches/CloudKit", "~/Library/Missing"};
    const auto items = scan();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].url.path(), homePath("Library/Caches/CloudKit"));
}

TEST_F(UserCacheScanTest, RulesResolveWildcardsAndNeedACacheShapedDeclaration) {
    fill("Library/Application Support/Tool/Cache/a");
    fill("Library/Application Support/Tool/Cache/b");
    fill("Library/Application Support/Tool/Cache/c");
    fill("Library/Application Support/Other/Blobs");
    // A cache name of blanks counts as none, so Tool's items are shown by their folder names a, b
    // and c. The spaces round "Blob Store" are trimmed.
    knowledgeBase.appCacheRules = {
        rule("Missing", "~/Library/Application Support/Nothing/Cache", true),
        rule("Tool", "~/Library/Application Support/Tool/Cache/*", true, "  "),
        rule("Other", "~/Library/Application Support/Other/Blobs", true, " Blob Store "),
    };
    platform::ScopedTraceCapture trace;
    const auto items = scan();
    ASSERT_EQ(items.size(), 4u);
    for (const ScanItem& item : items) {
        if (item.subCategory == "Tool") {
            EXPECT_TRUE(item.isDefaultSelected) << item.url.path();
            EXPECT_EQ(item.displayName, item.url.lastPathComponent());
            EXPECT_EQ(item.containerURL,
                      platform::FileURL(homePath("Library/Application Support/Tool")));
        }
    }
    const ScanItem* other = find(items, homePath("Library/Application Support/Other/Blobs"));
    ASSERT_TRUE(other);
    // The rule asks for selection, but nothing in its path marks Blobs as a cache, so the item is
    // offered unselected. The trace records this as declared=true resolved=false.
    EXPECT_FALSE(other->isDefaultSelected);
    EXPECT_EQ(other->displayName, "Blob Store");
    const auto lines = trace.lines();
    EXPECT_THAT(lines, Contains("task.targeted.miss pattern=" +
                                homePath("Library/Application Support/Nothing/Cache")));
    EXPECT_THAT(lines,
                Contains("task.targeted.glob pattern=" +
                         homePath("Library/Application Support/Tool/Cache/*") + " matches=3"));
    EXPECT_THAT(lines,
                Contains("task.targeted.resolve rule=Other declared=true resolved=false path=" +
                         homePath("Library/Application Support/Other/Blobs")));
    // The summary reports selections lost in merging. No folder is found twice here, and Other
    // lost its selection earlier, when its rule was resolved.
    EXPECT_THAT(lines, Not(Contains(HasSubstr("task.dedup.summary"))));
}

TEST_F(UserCacheScanTest, AFolderFoundTwiceTakesTheRulesPresentationAtItsFirstPlace) {
    fill("Library/Caches/com.example.tool");
    fill("Library/Caches/zz.later");
    // The walk of Caches finds this folder too. The rule supplies the owner name, but its false
    // does not switch off the selection that the walk gave.
    knowledgeBase.appCacheRules = {rule("Tool", "~/Library/Caches/com.example.tool", false)};
    const auto items = scan();
    ASSERT_EQ(items.size(), 2u);
    const ScanItem* tool = find(items, homePath("Library/Caches/com.example.tool"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->subCategory, "Tool");
    EXPECT_TRUE(tool->isDefaultSelected);  // both regenerable: either source's selection
}

TEST_F(UserCacheScanTest, CancellationReturnsNothing) {
    fill("Library/Caches/com.example.plain");
    auto token = ScanCancellationToken::make();
    token->cancel();
    ScopedScanCancellationToken installed(token);
    // A cancelled scan ends with an exception, so a caller can't mistake a cut-off list for a
    // complete one.
    EXPECT_THROW(scan(), CancellationError);
}

ScanItem classified(std::string path, bool selected,
                    std::optional<RemovalContentClass> contentClass,
                    std::optional<std::string> subCategory = std::nullopt) {
    ScanItem item;
    item.url = platform::FileURL(path, true);
    item.isDefaultSelected = selected;
    item.subCategory = std::move(subCategory);
    // Without a content class the item stays unclassified, which the merge cases below treat as
    // something other than C::unknown.
    if (contentClass) {
        item.classification =
            RemovalClassification{*contentClass, Recoverability::systemRegenerates,
                                  RemovalReason::userCache, ClassificationConfidence::high};
    }
    return item;
}

TEST(ConservativeDeduplicate, TheMoreConservativeClassDecidesTheSelection) {
    using C = RemovalContentClass;
    // In the first row the reclaimable artifact outranks regenerable junk, and its false takes the
    // selection away. Two regenerable items need just one of them selected, while user data ends
    // unselected though both were selected. A class replaces a missing one: with userDiscarded the
    // unclassified item's selection is kept, with unknown it is lost.
    const struct {
        std::optional<C> first;
        bool firstSelected;
        std::optional<C> second;
        bool secondSelected;
        std::optional<C> merged;
        bool selected;
        // True when a selection that either input had is gone from the merged item.
        bool lost;
    } cases[] = {
        {C::regenerableJunk, true, C::reclaimableArtifact, false, C::reclaimableArtifact, false,
         true},
        {C::regenerableJunk, false, C::regenerableJunk, true, C::regenerableJunk, true, false},
        {C::userData, true, C::userData, true, C::userData, false, true},
        {C::reclaimableArtifact, true, C::reclaimableArtifact, true, C::reclaimableArtifact, true,
         false},
        {std::nullopt, true, std::nullopt, false, std::nullopt, true, false},
        {C::userDiscarded, false, std::nullopt, true, C::userDiscarded, true, false},
        {std::nullopt, true, C::unknown, false, C::unknown, false, true},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so a summary from an earlier row can't be taken for this
        // one's.
        platform::ScopedTraceCapture trace;
        // "/c/./y/../x" comes down to "/c/x". If paths were compared as written, two items would
        // be left instead of one.
        const auto out = UserCacheScanTask::conservativeDeduplicate(
            {classified("/c/x", c.firstSelected, c.first),
             classified("/c/./y/../x", c.secondSelected, c.second)});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].classification ? std::optional<C>(out[0].classification->contentClass)
                                        : std::nullopt,
                  c.merged);
        EXPECT_EQ(out[0].isDefaultSelected, c.selected);
        // The test for an empty list comes first, because back() needs at least one line.
        const bool traced =
            !trace.lines().empty() &&
            trace.lines().back().starts_with("task.dedup.summary lostDefaultSelections=1");
        EXPECT_EQ(traced, c.lost);
    }
}

TEST(ConservativeDeduplicate, BetterPresentationKeepsItsFieldsAndItsSize) {
    ScanItem plain = classified("/c/x", true, RemovalContentClass::regenerableJunk);
    plain.size = 1;
    // Having an owner makes this the better presented item, so its size of 2 is kept: it is not
    // added to the other to make 3, nor replaced by the 1 that came first. The selection still
    // comes from plain.
    ScanItem named = classified("/c/x", false, RemovalContentClass::regenerableJunk, "Owner");
    named.size = 2;
    const auto out = UserCacheScanTask::conservativeDeduplicate({plain, named});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].subCategory, "Owner");
    EXPECT_EQ(out[0].size, 2);
    EXPECT_TRUE(out[0].isDefaultSelected);

    // The two copies differ in display name alone, so the longer name decides. An item is not
    // better than itself, which keeps the comparison strict.
    ScanItem shortName = plain, longName = plain;
    shortName.displayName = "ab";
    longName.displayName = "abc";
    EXPECT_TRUE(UserCacheScanTask::isBetterPresented(longName, shortName));
    EXPECT_FALSE(UserCacheScanTask::isBetterPresented(shortName, shortName));
}

TEST(CachePresentation, ContainerRootsAndOwners) {
    testing::TempDir empty;
    KnowledgeBase kb{platform::Bundle(empty.path())};
    kb.appCacheOwnerAliases = {{"chrome", "Google Chrome"}, {"example.tool", "Tool"}};
    const auto root = [](std::string path) {
        const auto found = UserCacheScanTask::containerRoot(platform::FileURL(path));
        return found ? found->path() : std::string("none");
    };
    // The root is the folder right below Application Support, so Google and not Chrome. Inside a
    // sandbox container, the inner Application Support/App is taken before the container.
    EXPECT_EQ(root("/u/Library/Application Support/Google/Chrome/Default/Cache"),
              "/u/Library/Application Support/Google");
    EXPECT_EQ(root("/u/Library/Containers/com.x/Data/Library/Application Support/App/Cache"),
              "/u/Library/Containers/com.x/Data/Library/Application Support/App");
    EXPECT_EQ(root("/u/Library/Group Containers/group.x/Library/Caches"),
              "/u/Library/Group Containers/group.x");
    EXPECT_EQ(root("/u/Library/Caches/x"), "none");
    // Nothing follows Application Support here, so there is no app folder to return.
    EXPECT_EQ(root("/u/Library/Application Support"), "none");

    const auto owner = [&](std::string path) {
        return UserCacheScanTask::ownerName(platform::FileURL(path), std::nullopt, kb);
    };
    // The alias key is example.tool and the container is com.example.tool: a key matches the end
    // of an identifier.
    EXPECT_EQ(owner("/u/Library/Containers/com.example.tool/Data/Library/Caches"), "Tool");
    // Below Caches the last component is the owner. Where a path ends in Caches itself, as with
    // group.a and Thing, a name further up is used.
    EXPECT_EQ(owner("/u/Library/Containers/com.other/Data/Library/Caches/deeper"), "deeper");
    EXPECT_EQ(owner("/u/Library/Group Containers/group.a/Library/Caches"), "group.a");
    EXPECT_EQ(owner("/u/Projects/Thing/Caches"), "Thing");
    EXPECT_EQ(owner("/u/Library/Caches/org.chrome"), "Google Chrome");
    EXPECT_EQ(owner("/u/Library/Caches/chromeish"), "chromeish");  // contains, does not end with
    // A hint is returned ahead of anything in the path, which would have given no better name than
    // x.
    EXPECT_EQ(UserCacheScanTask::ownerName(platform::FileURL("/x"), "Hint", kb), "Hint");
}

}  // namespace
}  // namespace brivane
