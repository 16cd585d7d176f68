/*
 * Builds removal plans from chosen findings and checks which paths would go, which are skipped and
 * why, and what sizes they carry. The fixtures set up a temporary home, write small trees under
 * its caches or logs folder, hand candidates or scan items to the planner and reduce the plan to
 * names, reasons and bytes for comparison. Nothing is removed through a plan here. Where a test
 * needs files they have to exist before the plan is built, since identities, folder listings,
 * links and file ages are read from disk. The log folder tests at the end use a fixture of their
 * own, because there the age of each file decides what is planned.
 */
#include "junk/removal/junk_removal_planner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "junk/removal/log_folder_parts.h"
#include "scan/scan_predicates.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Reason = JunkRemovalSkipReason;

// A home whose caches folder the guard lets the planner remove from.
class JunkRemovalPlannerTest : public ::testing::Test {
  protected:
    // An empty argument gives the caches folder with its trailing slash, which planAround relies
    // on as the prefix to cut off.
    std::string cache(const std::string& relative) const {
        return home_.path() + "/Library/Caches/" + relative;
    }
    // Nothing is created on disk here; a test calls make for what has to exist. The display name
    // is the relative path as typed, so planned and skipped can be compared with the same strings,
    // and each call takes the next source index.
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

    // Keeps the plan's order, so comparing with a list checks the order as well as the names.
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

    // A plan that leaves the unticked findings in place, each entry sized from the table.
    JunkRemovalPlan planAround(const std::vector<JunkRemovalCandidate>& candidates,
                               const std::vector<std::string>& unticked,
                               std::map<std::string, std::int64_t> sizes = {}) const {
        // Unticked findings are passed as locations only; the planner works out from them which
        // selected folders it has to open.
        std::vector<platform::FileURL> kept;
        for (const auto& relative : unticked)
            kept.emplace_back(cache(relative));
        const std::string prefix = cache("");
        return JunkRemovalPlanner::build(
            candidates, RemovalFileIdentity::capture, std::nullopt, listDirectoryChildren, kept,
            [sizes, prefix](const platform::FileURL& url) {
                // The prefix ends in a slash, so the entry Google/Drive under the caches folder is
                // looked up as "Google/Drive". An entry the table does not list measures 0, which
                // shows up in a byte comparison.
                const auto it = sizes.find(url.path().substr(prefix.size()));
                return it == sizes.end() ? std::int64_t{0} : it->second;
            });
    }
    static std::vector<std::pair<std::string, std::int64_t>> plannedBytes(
        const JunkRemovalPlan& plan) {
        std::vector<std::pair<std::string, std::int64_t>> result;
        for (const auto& item : plan.plannedItems)
            result.emplace_back(item.displayName, item.estimatedBytes);
        return result;
    }

    testing::ScopedHome home_;
    // Counts up within one test, which is why candidate cannot be const.
    std::int64_t index_ = 0;
};

// No selection is an ordinary case: the plan comes back with zero counts rather than an error.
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
    // A child comes before its parent and the parent appears twice, so absorbing cannot depend on
    // the order of the selection. The last path is another spelling of app/b.
    const JunkRemovalPlan plan = JunkRemovalPlanner::build(
        {candidate("app/a", 1), candidate("app", 100), candidate("app/b", 2), candidate("app", 100),
         candidate("app/./b/../b", 2)});
    EXPECT_EQ(planned(plan), (std::vector<std::string>{"app"}));
    // The request is counted as it was made, repeats included: five entries, and 1 + 100 + 2 + 100
    // + 2 = 205 bytes. Only one is planned, which leaves four coalesced.
    EXPECT_EQ(plan.requestedCount, 5);
    EXPECT_EQ(plan.requestedBytes, 205);
    EXPECT_EQ(plan.coalescedCount(), 4);
    EXPECT_EQ(plan.skippedItems.front().detail,
              "Covered by a parent directory, preventing duplicate deletion and duplicate "
              "counting.");
}

TEST_F(JunkRemovalPlannerTest, APlannedFolderGathersTheEstimatesOfWhatItAbsorbs) {
    make("app/a/file");
    make("app/b/file");
    // The scan's estimates: the folder's leaves out what the findings inside it report.
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("app/a", 1), candidate("app", 100),
                                   candidate("app/b", 2), candidate("app/./b/../b", 2)});
    // The folder's 100 gains 1 for app/a and 2 for app/b. The second spelling of app/b adds
    // nothing, or the sum would be 105, which is what the request below still reports.
    EXPECT_EQ(plannedBytes(plan),
              (std::vector<std::pair<std::string, std::int64_t>>{{"app", 103}}));
    EXPECT_EQ(plan.requestedBytes, 105);
}

TEST_F(JunkRemovalPlannerTest, AFolderHoldingAnUntickedFindingIsRemovedAroundIt) {
    for (const char* name :
         {"Google/Chrome/Default/c", "Google/Drive/sync.db", "Google/token.bin", "Google/.hidden"})
        make(name);
    // The 30 bytes equal the three table sizes below, 16 + 8 + 6, so this is the folder's estimate
    // without the unticked Chrome folder.
    JunkRemovalCandidate google = candidate("Google", 30);
    // Index and classification differ from what the helper sets, so the checks in the loop show
    // that the entries inherit them from the folder and do not fall back to defaults.
    google.sourceIndex = 4;
    google.classification = RemovalClassification{
        RemovalContentClass::regenerableJunk, Recoverability::systemRegenerates,
        RemovalReason::userCache, ClassificationConfidence::high};

    const JunkRemovalPlan plan =
        planAround({google}, {"Google/Chrome"},
                   {{"Google/Drive", 16}, {"Google/token.bin", 8}, {"Google/.hidden", 6}});

    // Opening the folder lists hidden entries too. Each entry is named by its last component
    // alone, which is why the loop puts Google/ in front to get its path.
    EXPECT_EQ(plannedBytes(plan), (std::vector<std::pair<std::string, std::int64_t>>{
                                      {".hidden", 6}, {"Drive", 16}, {"token.bin", 8}}));
    for (const auto& item : plan.plannedItems) {
        EXPECT_EQ(item.url.path(), cache("Google/" + item.displayName));
        EXPECT_EQ(item.sourceIndex, 4);
        EXPECT_EQ(item.category, "Caches");
        EXPECT_EQ(item.classification, google.classification);
        EXPECT_TRUE(item.identity);
    }
    // The folder left in place is not reported as skipped: the user never selected it. The request
    // also stays at one finding of 30 bytes, although three entries are planned for it.
    EXPECT_TRUE(plan.skippedItems.empty());
    EXPECT_EQ(plan.requestedCount, 1);
    EXPECT_EQ(plan.requestedBytes, 30);
    // Ticked after all, the folder goes whole.
    EXPECT_EQ(planned(planAround({google}, {})), (std::vector<std::string>{"Google"}));
}

TEST_F(JunkRemovalPlannerTest, AnUntickedFindingDeepDownKeepsTheFoldersAboveIt) {
    for (const char* name :
         {"p/a/b/kept/x/f", "p/a/b/kept/y", "p/a/b/other", "p/a/side", "p/top/inner/f"})
        make(name);
    // Only folders on the way to the unticked one are opened: p, then p/a, then p/a/b. The folder
    // p/top has nothing unticked inside and goes whole with its measured 9 bytes; the 3 of
    // p/top/inner are not added to make 12. Entries found by opening carry their bare name, while
    // the selected p/a/b/kept/x keeps the name it came with.
    const JunkRemovalPlan plan =
        planAround({candidate("p", 100), candidate("p/a", 20), candidate("p/a/b/kept/x", 5),
                    candidate("p/top/inner", 3)},
                   {"p/a/b/kept"}, {{"p/a/b/other", 7}, {"p/a/side", 8}, {"p/top", 9}});

    // p/top holds a selected finding: its estimate is its own bytes once it absorbed it.
    // Inside the unticked folder, what the user ticked still goes.
    EXPECT_EQ(plannedBytes(plan), (std::vector<std::pair<std::string, std::int64_t>>{
                                      {"other", 7}, {"side", 8}, {"top", 9}, {"p/a/b/kept/x", 5}}));
    // p/a would take the unticked folder along.
    EXPECT_EQ(skipped(plan), (std::vector<std::pair<std::string, Reason>>{
                                 {"p/a", Reason::coveredByPlannedParent},
                                 {"p/top/inner", Reason::coveredByPlannedParent}}));
}

TEST_F(JunkRemovalPlannerTest, RemovingAroundAnUntickedFindingStaysSafe) {
    make("viaLink/kept/f");
    // The folder has to exist before the link can be created in it.
    home_.dir().mkdir("Library/Caches/p");
    fs::create_directory_symlink(cache("viaLink"), cache("p/link"));
    make("p/file");
    make("p/com.apple.finder/state");
    make("both/com.apple.finder/state");
    make("both/kept/f");
    make("linked/kept/f");
    fs::create_directory_symlink(cache("linked"), cache("alias"));

    // A link on the way down stays whole, and what the guard refuses is skipped.
    const JunkRemovalPlan plan = planAround({candidate("p")}, {"p/link/kept"});
    EXPECT_EQ(planned(plan), (std::vector<std::string>{"file"}));
    // The link appears in neither list: it leads to something unticked, so it is left alone
    // without a skip. The refused entry was only met while opening p, so it does not hold back the
    // file beside it.
    EXPECT_EQ(skipped(plan), (std::vector<std::pair<std::string, Reason>>{
                                 {"com.apple.finder", Reason::safetyRejected}}));
    // A folder holding a refused selected item is still not removed at all.
    const JunkRemovalPlan refused =
        planAround({candidate("both"), candidate("both/com.apple.finder")}, {"both/kept"});
    EXPECT_TRUE(refused.plannedItems.empty());
    // A selected link goes as the link; what lies behind it stays anyway.
    EXPECT_EQ(planned(planAround({candidate("alias")}, {"alias/kept"})),
              (std::vector<std::string>{"alias"}));
    // A path both selected and unticked is selected.
    EXPECT_EQ(planned(planAround({candidate("p/file")}, {"p/file"})),
              (std::vector<std::string>{"p/file"}));
}

TEST(JunkRemovalEntrySize, MeasuresAsTheScanMeasuresACacheFolder) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir.path());
    tree.file("folder/a").size(5000);
    tree.file("folder/sub/b").size(9000);
    tree.file("loose").size(3000);
    fs::create_symlink(dir / "loose", dir / "link");
    // The expected sum holds the allocated sizes of the two files, not their lengths of 5000 and
    // 9000, and nothing for the folders themselves.
    EXPECT_EQ(measureRemovalEntry(platform::FileURL(dir / "folder")),
              tree.allocatedSize("folder/a") + tree.allocatedSize("folder/sub/b"));
    EXPECT_EQ(measureRemovalEntry(platform::FileURL(dir / "loose")), tree.allocatedSize("loose"));
    // The link is not followed: its target has bytes, yet the link counts as 0. A missing path
    // gives 0 as well, so an entry that vanishes does not fail the measuring.
    EXPECT_EQ(measureRemovalEntry(platform::FileURL(dir / "link")), 0);
    EXPECT_EQ(measureRemovalEntry(platform::FileURL(dir / "missing")), 0);
}

TEST_F(JunkRemovalPlannerTest, AFolderHoldingARefusedItemIsNotRemovedWhole) {
    make("parent/com.apple.finder/state");
    make("parent/safe/file");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build(
        {candidate("parent"), candidate("parent/com.apple.finder"), candidate("parent/safe")});
    // Removing the parent would take the refused folder along, so the parent drops out. It then no
    // longer absorbs parent/safe, which is planned in its own right.
    EXPECT_EQ(planned(plan), (std::vector<std::string>{"parent/safe"}));
    EXPECT_EQ(skipped(plan), (std::vector<std::pair<std::string, Reason>>{
                                 {"parent/com.apple.finder", Reason::safetyRejected},
                                 {"parent", Reason::coversRejectedDescendant}}));
    // The two skips are counted apart: blocked covers only the item the guard refused, not the
    // parent that was given up because of it.
    EXPECT_EQ(plan.blockedCount(), 1);
    EXPECT_EQ(plan.coversRejectedDescendantCount(), 1);
}

TEST_F(JunkRemovalPlannerTest, SiblingsThatShareANamePrefixStayApart) {
    make("x/cache/file");
    make("x/cache-old/file");
    // "x/cache" is a leading part of the string "x/cache-old" but not a folder above it. Comparing
    // plain strings would swallow the second folder as a descendant of the first.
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
    // Depth decides first, so top comes before everything in d1 although d1 sorts earlier by name.
    // Within one depth names compare with their numbers read as numbers, which puts file2 before
    // file10.
    EXPECT_EQ(planned(plan),
              (std::vector<std::string>{"top", "d1/file2", "d1/file10", "d1/mid", "d1/d2/deep"}));
}

TEST_F(JunkRemovalPlannerTest, ASelectedLinkIsPlannedAsTheLinkItself) {
    make("target/file");
    home_.dir().mkdir("Library/Caches/real");
    fs::create_directory_symlink(cache("target"), cache("real/link"));
    fs::create_directory_symlink(cache("real"), cache("alias"));

    // Both paths reach the same link, one of them through the alias of its folder.
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("real/link"), candidate("alias/link")});
    // The two spellings are not coalesced: each keeps its own item, and both share the resolved
    // path and the identity. They have the same depth, so alias sorts before real.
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
    // Nothing was created at this path. The planner does not skip it; the empty identity is the
    // only sign that there was no file to capture.
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({candidate("not-there")});
    ASSERT_EQ(plan.plannedItems.size(), 1u);
    EXPECT_FALSE(plan.plannedItems[0].identity);
}

TEST_F(JunkRemovalPlannerTest, ScanItemsBecomeCandidatesWithTheirNamesAndClampedSizes) {
    ScanItem item;
    item.url = platform::FileURL(cache("com.example/Cache.db"));
    // A negative size would lower the totals, so it is expected to come out as 0.
    item.size = -5;
    item.group = "System Junk";
    item.category = "User Cache";
    item.displayName = "";
    item.subCategory = "Example";
    item.classification = RemovalClassification{};
    JunkRemovalCandidate c = JunkRemovalPlanner::candidateFromScanItem(item, 3);
    // The name falls back in steps: an empty display name gives way to the subcategory, and
    // without one the last path component is used. A display name that is set wins over both.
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
    // Each plan is stamped when it is built, so the two stamps have to be made equal before the
    // plans can be compared as a whole.
    fromCandidates.createdAt = fromItems.createdAt;
    EXPECT_EQ(fromItems, fromCandidates);
}

TEST_F(JunkRemovalPlannerTest, ExpandsOnlyFoldersWithMoreChildrenThanTheThreshold) {
    for (const char* name : {"big/a", "big/b", "big/.c"})
        make(name);
    JunkRemovalCandidate big = candidate("big");
    // A child's index is built from its folder's: 7 times 100000 plus the child's position, giving
    // 700000 to 700002.
    big.sourceIndex = 7;

    // Three children, the hidden one included, are more than the threshold of 2. With a threshold
    // of 3 further down they are not, and the folder stays one candidate.
    const auto expanded = JunkRemovalPlanner::expandDirectories({big}, 2, listDirectoryChildren);
    ASSERT_EQ(expanded.size(), 3u);
    // Collected in a set, so the test does not depend on the order in which the folder is listed.
    std::set<std::int64_t> indices;
    for (const auto& c : expanded) {
        indices.insert(c.sourceIndex);
        // The folder's estimate and classification are not passed on to its children; group data
        // such as the category is.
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
    // A negative threshold turns expansion off, and the count shows that the folder is not even
    // listed.
    EXPECT_EQ(JunkRemovalPlanner::expandDirectories({big}, -1, counting).size(), 1u);
    EXPECT_EQ(listed, 0);
    // Expansion happens before the request is counted, so one selected folder is reported as three
    // requested items.
    EXPECT_EQ(JunkRemovalPlanner::build({big}, RemovalFileIdentity::capture, 2).requestedCount, 3);
    // Listing a plain file gives no children rather than an error.
    EXPECT_TRUE(listDirectoryChildren(platform::FileURL(cache("big/a"))).empty());
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

// Measured back from the current time, so the files keep their intended age whenever the test
// runs. Fractions are cut to whole minutes: 1.5 hours is 90 minutes.
platform::WallTime hoursAgo(double hours) {
    return platform::wallNow() - std::chrono::minutes(static_cast<long>(hours * 60));
}

// A log folder's finding counts only its old files, so only they go: the folder and the
// logs too recent to count stay, however the finding came to stand for the folder.
class LogFolderPlanTest : public ::testing::Test {
  protected:
    std::string logs(const std::string& relative) const {
        return home_.path() + "/Library/Logs/" + relative;
    }
    static RemovalClassification logClass(RemovalReason reason = RemovalReason::logs) {
        RemovalClassification c;
        c.contentClass = RemovalContentClass::regenerableJunk;
        c.recoverability = Recoverability::systemRegenerates;
        c.reason = reason;
        c.confidence = ClassificationConfidence::high;
        return c;
    }
    // The size of 100 has nothing to do with the files on disk, so a plan whose bytes match the
    // files must have measured them.
    ScanItem finding(const std::string& relative,
                     RemovalReason reason = RemovalReason::logs) const {
        ScanItem item;
        item.url = platform::FileURL(logs(relative), true);
        item.size = 100;
        item.group = "System Junk";
        item.category = "User Log Files";
        item.classification = logClass(reason);
        return item;
    }
    // Cuts off the logs folder and sorts by byte value, so expected lists must put capitals before
    // small letters: SomeApp/Today comes before SomeApp/old.log.
    std::vector<std::string> plannedPaths(const JunkRemovalPlan& plan) const {
        std::vector<std::string> paths;
        for (const auto& item : plan.plannedItems)
            paths.push_back(item.url.path().substr(logs("").size()));
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    testing::ScopedHome home_;
    // Initialised from home_, so it has to stay declared after it.
    testing::FixtureTree tree_{home_.path() + "/Library/Logs"};
};

TEST_F(LogFolderPlanTest, OnlyTheFilesOldEnoughGoAndTheFolderWithItsRecentLogsStays) {
    tree_.file("AllOld/a.log").size(4096).modified(hoursAgo(72));
    tree_.file("AllOld/b.log").size(4096).modified(hoursAgo(30));
    for (int i = 0; i < 10; ++i)
        tree_.file("SomeApp/recent" + std::to_string(i) + ".log").size(4096).modified(hoursAgo(2));
    tree_.file("SomeApp/old.log").size(4096).modified(hoursAgo(48));
    // Only an hour old and still expected in the plan, unlike the recent .log files beside it: a
    // young age does not hold back every kind of file.
    tree_.file("SomeApp/state.plist").size(4096).modified(hoursAgo(1));
    // Archive holds nothing recent and goes as one folder. Today mixes a recent log with an old
    // text file, so it is opened and only z.txt goes.
    tree_.file("SomeApp/Archive/x.log").size(4096).modified(hoursAgo(100));
    tree_.file("SomeApp/Today/y.log").size(4096).modified(hoursAgo(3));
    tree_.file("SomeApp/Today/z.txt").size(4096).modified(hoursAgo(50));
    tree_.file("Young/a.log").size(4096).modified(hoursAgo(1));
    // The same content as Young. Only the reason of the finding differs, and that alone decides
    // between the whole folder and nothing.
    tree_.file("Caches/a.log").size(4096).modified(hoursAgo(1));
    tree_.file("Hidden/old.log").size(4096).modified(hoursAgo(72));
    // Made as old as the log next to it, so it is being hidden, not its age, that keeps the folder
    // from going whole.
    tree_.file("Hidden/.keep").size(10).modified(hoursAgo(72));

    struct Case {
        const char* folder;
        RemovalReason reason;
        std::vector<std::string> planned;
    };
    const std::vector<Case> cases = {
        // Everything in it still counts: the folder goes whole, as it was counted.
        {"AllOld", RemovalReason::logs, {"AllOld"}},
        // Old and recent side by side: the old files and the subfolder old throughout.
        {"SomeApp",
         RemovalReason::logs,
         {"SomeApp/Archive", "SomeApp/Today/z.txt", "SomeApp/old.log", "SomeApp/state.plist"}},
        // Nothing counts any more: nothing goes.
        {"Young", RemovalReason::logs, {}},
        // A hidden file is never counted, so the folder is not whole.
        {"Hidden", RemovalReason::logs, {"Hidden/old.log"}},
        // The age rule belongs to log findings alone.
        {"Caches", RemovalReason::userCache, {"Caches"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const JunkRemovalPlan plan =
            JunkRemovalPlanner::buildFromScanItems({finding(c.folder, c.reason)});
        EXPECT_EQ(plannedPaths(plan), c.planned);
        // Files that stay because they are recent or hidden are not reported as skipped, not even
        // when nothing at all is planned.
        EXPECT_TRUE(plan.skippedItems.empty());
        for (const auto& item : plan.plannedItems) {
            EXPECT_EQ(item.classification, logClass(c.reason));
            EXPECT_EQ(item.category, "User Log Files");
        }
    }
    // Each part carries its own bytes.
    const JunkRemovalPlan some = JunkRemovalPlanner::buildFromScanItems({finding("SomeApp")});
    std::int64_t bytes = 0;
    for (const auto& item : some.plannedItems)
        bytes += item.estimatedBytes;
    // Four parts are planned for SomeApp and each comes down to one file of 4096 bytes, so the sum
    // is four times the allocated size of one, not the finding's 100.
    EXPECT_EQ(bytes, 4 * tree_.allocatedSize("SomeApp/old.log"));
}

// The age of a log file comes from the status its folder's listing read. A file whose
// path cannot be read again by name (here: longer than a path may be) is still recent,
// so it stays and keeps its folder from going whole.
TEST_F(LogFolderPlanTest, AFileWhosePathCannotBeReadAgainIsJudgedByItsListedTime) {
    std::string folder = logs("Deep");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Each round adds 201 characters, so the loop ends with a path of 3800 to 4000, still short
    // enough for mkdir to take by its full name.
    while (folder.size() < 3800) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder.size();
    }
    // At 244 characters the name fits the usual limit of 255 for one component; only the joined
    // path gets too long.
    const std::string name = std::string(240, 'r') + ".log";
    // The file can only be created and removed relative to its open folder, since its full path is
    // over the limit. The descriptor therefore stays open until the clean-up.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const int file = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "recent\n", 7), 7);
    ::close(file);
    // The total depends on the length of the home's own path, so it is checked first. With a
    // shorter path the file could be read by name and the test would prove nothing.
    ASSERT_GT(folder.size() + 1 + name.size(), static_cast<std::size_t>(PATH_MAX));

    const CountedLogFolder counted =
        countLogFolder(folder, *KnowledgeBasePredicate::defaultInstance(), removalLogFolderRules());
    // The folder may not go whole, no part of it is offered and no bytes are counted. Had the
    // file's age been lost and taken as old, it would turn up in one of these.
    EXPECT_FALSE(counted.whole);
    EXPECT_TRUE(counted.parts.empty());
    EXPECT_EQ(counted.bytes, 0);

    // The folder is too deep for the temporary folder's own clean-up.
    ::unlinkat(dir, name.c_str(), 0);
    ::close(dir);
    // Works upwards from the deepest folder, cutting one component each round, because rmdir only
    // takes empty folders; the file has to be unlinked before this. Deep itself is left, empty,
    // for the temporary home to remove.
    for (std::string path = folder; path.size() > logs("Deep").size(); path.erase(path.rfind('/')))
        ::rmdir(path.c_str());
}

}  // namespace
}  // namespace brivane
