// The whole junk scan over a macOS-shaped home folder and system root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/junk_removal_executor.h"
#include "junk/removal/junk_removal_planner.h"
#include "junk/scan/junk_scan_engine.h"
#include "junk/scan/junk_scan_fixture.h"
#include "junk/scan/junk_scan_task_list.h"
#include "platform/core/bundle.h"
#include "platform/plist/plist.h"
#include "scan/byte_count_format.h"
#include "scan/cancellation_error.h"
#include "support/forked_child.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using testing::daysAgo;
using testing::itemPaths;
using ::testing::UnorderedElementsAreArray;

// What one finding must look like after merging, nesting and the policy. The tick is therefore the
// final one, and the size already leaves out nested findings.
struct Expected {
    std::string path;
    const char* group;
    const char* category;
    bool selected;
    std::int64_t size;
};

// Builds one home and system root that give nearly every kind of task something to find, and makes
// the real tasks over them. buildMacShapedHome has to run before tasks, because it also sets the
// accounts that the tasks are given.
class JunkScanFixtureHomeTest : public testing::JunkScanTest {
  protected:
    JunkScanFixtureHomeTest() : knowledgeBase(platform::Bundle::main()) {}

    // Expected sizes are read back as allocated bytes, not taken from the numbers passed to size,
    // since a file system may round them up.
    std::int64_t homeSize(std::string_view relative) { return homeTree.allocatedSize(relative); }
    std::int64_t systemSize(std::string_view relative) {
        return systemTree.allocatedSize(relative);
    }

    // The macOS-shaped tree, and what the scan must find in it.
    std::vector<Expected> buildMacShapedHome() {
        // Browser caches: the outer Safari folder only.
        homeTree.file("Library/Caches/com.apple.Safari/WebKitCache/blob").size(8192);
        // Nested in the Google folder that the user cache task reports, so this file is what the
        // nesting checks turn on.
        homeTree.file("Library/Caches/Google/Chrome/Default/c").size(4096);
        // Beside Chrome's cache, the rest of the Google folder.
        homeTree.file("Library/Caches/Google/Drive/sync.db").size(8192);
        homeTree.file("Library/Caches/Google/token.bin").size(4096);
        // Logs, old and recent.
        homeTree.file("Library/Logs/old.log").size(4096).modified(daysAgo(3));
        // 0.05 days is a little over an hour. That is too recent to be junk, so this log has no
        // entry in the expected list.
        homeTree.file("Library/Logs/new.log").size(4096).modified(daysAgo(0.05));
        // System logs are reported by folder, so the expected path is Sys and not the file in it.
        systemTree.file("Library/Logs/Sys/system.log").size(4096).modified(daysAgo(2));
        // Mail.
        homeTree.file("Library/Mail/V10/acct/Sent.mbox/Attachments/1/a.pdf").size(16384);
        // A mailbox of deleted messages is expected whole and in the Trash group, unlike the
        // attachments of sent mail above.
        homeTree.file("Library/Mail/V10/acct/Deleted Messages.mbox/m.emlx").size(4096);
        homeTree.file("Library/Mail Downloads/invoice.pdf").size(4096);
        // Developer caches.
        homeTree.file(".npm/_cacache/index/x").size(4096);
        homeTree.file(".gradle/caches/modules/y.jar").size(8192);
        // An Electron application installed twice, with its caches.
        const std::string framework = "Contents/Frameworks/Electron Framework.framework/f";
        // Both installations lead to the same Code Cache folder, and the task reports it twice.
        // The expected list has it once, which checks the engine's merging along the way.
        systemTree.file("Applications/Chat.app/" + framework).size(10);
        homeTree.file("Applications/Chat.app/" + framework).size(10);
        homeTree.file("Library/Application Support/Chat/Code Cache/js").size(4096);
        // Broken launch registrations and preferences.
        platform::PlistDictionary agent;
        agent["Label"] = platform::PlistValue("com.example.updater");
        // Nothing creates Gone.app, so the registration points to a program that does not exist,
        // and that is what makes it broken.
        agent["Program"] =
            platform::PlistValue(homePath("Applications/Gone.app/Contents/MacOS/updater"));
        homeTree.file("Library/LaunchAgents/com.example.updater.plist")
            .contents(platform::writeXmlPropertyList(platform::PlistValue(agent)));
        // Left empty on purpose: there are no bytes to count, and the finding is expected with a
        // size of 1.
        systemTree.folder("Library/StartupItems/Legacy");
        // A well-formed property list whose top value is a string. It can be parsed, yet it is no
        // use as preferences, which have to be a dictionary.
        homeTree.file("Library/Preferences/com.example.broken.plist")
            .contents(platform::writeXmlPropertyList(platform::PlistValue("not a dictionary")));
        // Symbolication caches and the revision store.
        systemTree.file("Library/Caches/com.apple.coresymbolicationd/data").size(4096);
        homeTree.file(".DocumentRevisions-V100/db-V1/db.sqlite").size(4096);
        // A deleted user's home, owned by an id no account has.
        systemTree.file("Users/ghost/Desktop/photo.jpg").size(8192).owner(777, 20);
        // The ghost folder itself is given to 777 as well, like the photo inside it.
        systemTree.folder("Users/ghost").owner(777, 20);
        // Root is the only account here, so 777 is unknown. The descriptor test's child process
        // reads these two files again by the same relative paths.
        const std::string passwd =
            root.dir().write("etc-fixture/passwd", "root:x:0:0:root:/root:/bin/sh\n");
        const std::string group = root.dir().write("etc-fixture/group", "wheel:x:0:\n");

        accounts = std::make_shared<platform::FileAccountDatabase>(passwd, group);

        const char* junk = "System Junk";
        const char* mail = "Mail Attachments";
        // Holds one entry per path. Google is expected with 8192 + 4096 bytes as written, and
        // Chrome's 4096 appear only in Chrome's own entry. Adding anything to the tree above needs
        // a matching entry here, because the tests accept no extra findings.
        const std::vector<Expected> expected = {
            {homePath("Library/Caches/com.apple.Safari"), junk, "Safari Cache", true,
             homeSize("Library/Caches/com.apple.Safari/WebKitCache/blob")},
            {homePath("Library/Caches/Google/Chrome"), junk, "Chrome Cache", true,
             homeSize("Library/Caches/Google/Chrome/Default/c")},
            // The user cache task reports the folder around it, with only what Chrome's
            // cache leaves: each byte counts once.
            {homePath("Library/Caches/Google"), junk, "User Cache Files", true,
             homeSize("Library/Caches/Google/Drive/sync.db") +
                 homeSize("Library/Caches/Google/token.bin")},
            {homePath("Library/Logs/old.log"), junk, "User Log Files", true,
             homeSize("Library/Logs/old.log")},
            {systemPath("Library/Logs/Sys"), junk, "System Log Files", true,
             systemSize("Library/Logs/Sys/system.log")},
            {homePath("Library/Mail/V10/acct/Sent.mbox/Attachments"), mail, "Sent Mail", false,
             homeSize("Library/Mail/V10/acct/Sent.mbox/Attachments/1/a.pdf")},
            {homePath("Library/Mail/V10/acct/Deleted Messages.mbox"), "Trash", "Mail Trash", false,
             homeSize("Library/Mail/V10/acct/Deleted Messages.mbox/m.emlx")},
            {homePath("Library/Mail Downloads/invoice.pdf"), mail, "Mail Downloads", false,
             homeSize("Library/Mail Downloads/invoice.pdf")},
            {homePath(".npm/_cacache"), junk, "Developer Caches", true,
             homeSize(".npm/_cacache/index/x")},
            {homePath(".gradle/caches"), junk, "Gradle Cache", true,
             homeSize(".gradle/caches/modules/y.jar")},
            {homePath("Library/Application Support/Chat/Code Cache"), junk, "Electron App Cache",
             true, homeSize("Library/Application Support/Chat/Code Cache/js")},
            {homePath("Library/LaunchAgents/com.example.updater.plist"), junk,
             "Broken Launchd Items", true,
             homeSize("Library/LaunchAgents/com.example.updater.plist")},
            {systemPath("Library/StartupItems/Legacy"), junk, "Broken StartupItems", true, 1},
            // Corrupt, but preferences lie outside what the deletion boundary allows.
            {homePath("Library/Preferences/com.example.broken.plist"), junk, "Broken Preferences",
             false, homeSize("Library/Preferences/com.example.broken.plist")},
            {systemPath("Library/Caches/com.apple.coresymbolicationd"), junk,
             "CoreSymbolication Cache", true,
             systemSize("Library/Caches/com.apple.coresymbolicationd/data")},
            {homePath(".DocumentRevisions-V100/db-V1"), junk, "Document Versions", false,
             homeSize(".DocumentRevisions-V100/db-V1/db.sqlite")},
            {systemPath("Users/ghost"), junk, "Deleted Users", false,
             systemSize("Users/ghost/Desktop/photo.jpg")},
        };

        return expected;
    }

    // Makes new task objects on each call. They are given the addresses of the fixture's knowledge
    // base and adapter, so they must not outlive the fixture.
    std::vector<std::shared_ptr<ScanTask>> tasks() {
        JunkScanContext context;
        context.knowledgeBase = &knowledgeBase;
        context.adapter = &adapter;
        context.accounts = accounts;
        // No pause before a broken preference file is read again; nothing writes to it during the
        // test.
        context.preferencesRereadDelay = std::chrono::milliseconds(0);
        return makeJunkScanTasks(context);
    }

    KnowledgeBase knowledgeBase;
    std::shared_ptr<const platform::AccountDatabase> accounts;
};

// Runs the task it wraps, measuring how many run at once and noting what it found.
class ObservedTask : public ScanTask {
  public:
    // The start hook is optional. It runs before the wrapped scan, which lets a test cancel at an
    // exact point in the task list.
    ObservedTask(std::shared_ptr<ScanTask> task, std::function<void()> onStart = {})
        : task_(std::move(task)), onStart_(std::move(onStart)) {}
    std::string name() const override { return task_->name(); }
    // Not measured: the engine calls the variant with predicates below, and only that one is
    // counted.
    std::vector<ScanItem> scan(const ScanProgress& progress) override {
        return task_->scan(progress);
    }
    // The hook comes first, so a cancellation it makes is already in force when the wrapped task
    // begins. The paths are noted after the wrapped scan has returned, and stay empty if it
    // throws.
    std::vector<ScanItem> scanApplyingPredicates(const ScanProgress& progress,
                                                 const ScanPredicates& predicates) override {
        if (onStart_)
            onStart_();
        gauge->enter();
        auto items = task_->scanApplyingPredicates(progress, predicates);
        gauge->leave();
        found = itemPaths(items);
        return items;
    }

    // Each wrapper starts with a gauge of its own. A test that wants one count over all tasks
    // replaces it with a shared one before the run.
    std::shared_ptr<testing::ConcurrencyGauge> gauge =
        std::make_shared<testing::ConcurrencyGauge>();
    // The paths as the task gave them, before the engine merges or drops anything. Read it only
    // after the run has ended.
    std::vector<std::string> found;

  private:
    std::shared_ptr<ScanTask> task_;
    std::function<void()> onStart_;
};

// Runs the real tasks with the engine's default policy and compares path, group, category, tick
// and size of each finding with the list. The failing task in between must not cost any of them.
TEST_F(JunkScanFixtureHomeTest, FindsTheJunkOfAMacShapedHome) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    const std::vector<Expected> expected = buildMacShapedHome();
    auto gauge = std::make_shared<testing::ConcurrencyGauge>();
    std::vector<std::shared_ptr<ScanTask>> observed;
    for (auto& task : tasks()) {
        auto wrapped = std::make_shared<ObservedTask>(task);
        wrapped->gauge = gauge;
        observed.push_back(wrapped);
    }
    // One task that fails: the others' findings are all still there.
    auto failing = std::make_shared<testing::FakeScanTask>(
        "failing", std::vector<ScanItem>{testing::fakeItem(homePath("never"))});
    failing->failure = testing::FakeFailure::error;
    // Put in among the first tasks, so most of the others have yet to finish or start when it
    // fails.
    observed.insert(observed.begin() + 3, failing);
    JunkScanEngine engine([observed] { return observed; });

    // Atomic because tasks running side by side may report progress from different threads.
    std::atomic<int> progressCalls{0};
    const ScanEngineResult result = engine.runFullScan([&](const std::string&) { ++progressCalls; },
                                                       ScanCancellationToken::make(), true);

    std::vector<std::string> expectedPaths;
    std::int64_t expectedTotal = 0;
    for (const Expected& e : expected) {
        expectedPaths.push_back(e.path);
        // Unticked findings such as the mail attachments are listed in the result but not counted
        // in the total.
        if (e.selected)
            expectedTotal += e.size;
    }
    // Stops the test if a path is missing, because the loop below uses what find returns, and that
    // is null for an absent path.
    ASSERT_THAT(itemPaths(result.items), UnorderedElementsAreArray(expectedPaths));
    for (const Expected& e : expected) {
        const ScanItem* item = find(result.items, e.path);
        EXPECT_EQ(item->group, e.group) << e.path;
        EXPECT_EQ(item->category, e.category) << e.path;
        EXPECT_EQ(item->isDefaultSelected, e.selected) << e.path;
        EXPECT_EQ(item->size, e.size) << e.path;
        EXPECT_TRUE(item->classification) << e.path;
    }
    EXPECT_EQ(result.totalSize, expectedTotal);
    EXPECT_EQ(result.summaryLine1, formatByteCount(expectedTotal) + " of junk");
    std::vector<std::string> groups;
    for (const auto& node : result.rootNodes)
        groups.push_back(node->name());
    EXPECT_THAT(groups,
                ::testing::UnorderedElementsAre("System Junk", "Mail Attachments", "Trash"));
    EXPECT_GT(progressCalls.load(), 0);
    // The failing task was given no gauge, hence one less. Each of the others must have started.
    EXPECT_EQ(gauge->started.load(), static_cast<int>(observed.size()) - 1);
    // An upper limit only. Nothing holds these tasks back, so on a quick machine eight may never
    // run together.
    EXPECT_LE(gauge->most.load(), 8);
}

// The selected file findings of a review, and the paths of the ones left unticked.
struct Review {
    std::vector<ScanItem> selected;
    // Also holds the findings that were not ticked in the first place, so the planner learns of
    // everything that has to stay.
    std::vector<platform::FileURL> unticked;
    std::int64_t shownBytes = 0;
};

// Plays the user's part: takes the ticks as scanned and removes those whose path is in the set.
// Each finding ends up in exactly one of the two lists.
Review reviewOf(const std::vector<ScanItem>& items, const std::set<std::string>& untick = {}) {
    Review review;
    for (const ScanItem& item : items) {
        if (item.isDefaultSelected && untick.count(item.url.path()) == 0) {
            review.selected.push_back(item);
            review.shownBytes += item.size;
        } else {
            review.unticked.push_back(item.url);
        }
    }
    return review;
}

// Follows the bytes from scan to review, plan and removal for a folder with a finding inside it.
// First both are ticked, then the inner one is unticked, and only the second plan is carried out.
TEST_F(JunkScanFixtureHomeTest, ANestedFindingCountsOnceAndStaysWhenUntickedInsideItsParent) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    // Called for the files and accounts it sets up; the expected list is not needed here.
    buildMacShapedHome();
    JunkScanEngine engine([this] { return tasks(); });
    const ScanEngineResult result = engine.runFullScan({}, ScanCancellationToken::make(), false);
    const std::string google = homePath("Library/Caches/Google");
    const std::string chrome = homePath("Library/Caches/Google/Chrome");
    ASSERT_TRUE(find(result.items, google) && find(result.items, chrome));

    // Everything selected: the folder goes whole and the plan counts what was shown.
    const Review all = reviewOf(result.items);
    EXPECT_EQ(all.shownBytes, result.totalSize);
    // Chrome's finding is folded into the Google folder around it, which is the one coalesced
    // item. Its bytes still have to be planned: with the sizes as written, 12288 for Google and
    // 4096 for Chrome make the 16384 that were shown.
    const JunkRemovalPlan whole =
        JunkRemovalPlanner::buildFromScanItems(all.selected, all.unticked);
    ASSERT_EQ(whole.blockedCount() + whole.coversRejectedDescendantCount(), 0);
    EXPECT_EQ(whole.plannedBytes(), result.totalSize);
    EXPECT_EQ(whole.coalescedCount(), 1);

    // Chrome's cache unticked: the rest of Google goes, Chrome's cache stays.
    const Review review = reviewOf(result.items, {chrome});
    // Unticking Chrome lowers the shown sum by Chrome's size alone. Google's size does not change,
    // as it never included Chrome.
    EXPECT_EQ(review.shownBytes, result.totalSize - find(result.items, chrome)->size);
    // The unticked paths have to be passed along. Google is selected and contains Chrome, so from
    // the selected list alone the planner could not tell that part of it must stay.
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::buildFromScanItems(review.selected, review.unticked);
    ASSERT_EQ(plan.blockedCount() + plan.coversRejectedDescendantCount(), 0);
    EXPECT_EQ(plan.plannedBytes(), review.shownBytes);

    JunkRemovalExecutorEnvironment environment = JunkRemovalExecutorEnvironment::live();
    // Files are really deleted here, all of them inside the temporary home and system root.
    environment.executionMode = ExecutionMode::live;
    // The journal goes below the made-up root, so the run does not write to a real one.
    environment.auditSink = std::make_shared<JunkRemovalAuditStore>(
        root.dir() / "journal/junk-removal-audit.jsonl", [] { return "salt"; });
    // The stance passed below skips applications that are running. Answering no for all of them
    // keeps the outcome independent of what runs on the machine.
    environment.owningAppIsRunning = [](const platform::FileURL&) { return false; };
    // Gives no free-space figure, as the real value could change during the run.
    environment.capacityProvider = [](const platform::FileURL&) {
        return std::optional<std::int64_t>();
    };
    const JunkRemovalExecutionReport report = JunkRemovalExecutor::run(
        plan, "junk.test", RemovalMode::permanent, RunningAppStance::skipRunningThirdPartyApps, 6,
        ScanCancellationToken::make(), environment);
    EXPECT_TRUE(report.userVisibleFailures().empty());
    // Only the symbolication cache of the made-up system root is kept back, by the
    // removal's own protection check.
    std::int64_t keptBack = 0;
    // Anything not removed must be that one path. Its size is collected so that the sum below can
    // still be compared exactly.
    for (const auto& outcome : report.itemOutcomes) {
        if (outcome.kind != JunkRemovalOutcomeKind::removed) {
            EXPECT_EQ(outcome.url.path(),
                      systemPath("Library/Caches/com.apple.coresymbolicationd"));
            keptBack += find(result.items, outcome.url.path())->size;
        }
    }
    // Removed and kept-back bytes together give what the review showed, so no byte is lost or
    // counted twice on the way.
    EXPECT_EQ(report.estimatedRemovedBytes() + keptBack, review.shownBytes);
    // Chrome's file is still there while its neighbours in the Google folder are gone, so the
    // folder was cleared around it and not removed as a whole.
    EXPECT_TRUE(fs::exists(homePath("Library/Caches/Google/Chrome/Default/c")));
    EXPECT_FALSE(fs::exists(homePath("Library/Caches/Google/Drive")));
    EXPECT_FALSE(fs::exists(homePath("Library/Caches/Google/token.bin")));
    EXPECT_FALSE(fs::exists(homePath("Library/Caches/com.apple.Safari")));
}

// A first run without cancellation records what each task finds. A second run cancels halfway, and
// its partial result must equal what the tasks before that point had found.
TEST_F(JunkScanFixtureHomeTest, ACancellationMidScanKeepsWhatFinishedTasksFound) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    const std::vector<Expected> expected = buildMacShapedHome();
    // One task at a time, so "finished before the cancellation" is the tasks before it.
    std::vector<std::shared_ptr<ObservedTask>> firstRun;
    for (auto& task : tasks())
        firstRun.push_back(std::make_shared<ObservedTask>(task));
    // The last argument limits the engine to one task at a time. With more, tasks after the
    // halfway point could be running already when the token is cancelled.
    JunkScanEngine whole(
        [&] { return std::vector<std::shared_ptr<ScanTask>>(firstRun.begin(), firstRun.end()); },
        {}, {}, 1);
    whole.runFullScan({}, ScanCancellationToken::make(), false);

    for (const bool partial : {true, false}) {
        auto token = ScanCancellationToken::make();
        const std::size_t cancelAt = firstRun.size() / 2;
        std::vector<std::shared_ptr<ScanTask>> cancelling;
        std::set<std::string> finishedBefore;  // the engine keeps one item per path
        // New tasks for each pass. They are matched to the first run by position, so tasks must
        // return the same order on each call.
        const auto fresh = tasks();
        for (std::size_t i = 0; i < firstRun.size(); ++i) {
            std::function<void()> onStart;
            // This task cancels as it starts. Whatever it finds itself comes too late and is not
            // among the expected paths.
            if (i == cancelAt)
                onStart = [token] { token->cancel(); };
            cancelling.push_back(std::make_shared<ObservedTask>(fresh[i], onStart));
            if (i < cancelAt)
                finishedBefore.insert(firstRun[i]->found.begin(), firstRun[i]->found.end());
        }
        JunkScanEngine engine([cancelling] { return cancelling; }, {}, {}, 1);
        // Without permission for a partial result the same cancellation has to throw, even though
        // half of the tasks have finished.
        if (!partial) {
            EXPECT_THROW(engine.runFullScan({}, token, false), CancellationError);
            continue;
        }
        const ScanEngineResult result = engine.runFullScan({}, token, true);
        // If the first half had found nothing, the comparison below would pass without proving
        // anything.
        ASSERT_FALSE(finishedBefore.empty());
        // A set, because several tasks may report the same path while the result holds it once.
        EXPECT_THAT(itemPaths(result.items), UnorderedElementsAreArray(finishedBefore));
        for (const ScanItem& item : result.items) {
            const auto match =
                std::find_if(expected.begin(), expected.end(),
                             [&](const Expected& e) { return e.path == item.url.path(); });
            ASSERT_NE(match, expected.end()) << item.url.path();
            EXPECT_EQ(item.isDefaultSelected, match->selected) << item.url.path();
            // The sizes are those of a whole scan. Google's already leaves out Chrome, so if the
            // partial result has Google it must have Chrome too, or Google would be larger. Keep
            // that in mind when the order of tasks changes.
            EXPECT_EQ(item.size, match->size) << item.url.path();
        }
    }
}

// The names under which the parent case hands the child its system root and the number of free
// descriptors.
constexpr const char* kChildRoot = "BRIVANE_DESCRIPTOR_SCAN_ROOT";
constexpr const char* kChildSpare = "BRIVANE_DESCRIPTOR_SCAN_SPARE";

// Only in the child of the case below, a process of its own: the whole scan of the home
// it inherits, with so many descriptors free once its tasks are made.
TEST(JunkScanDescriptorLimit, ChildScan) {
    const char* root = std::getenv(kChildRoot);
    const char* spare = std::getenv(kChildSpare);
    // In a normal run of all tests the variables are not set, and the case has nothing to do.
    if (root == nullptr || spare == nullptr)
        GTEST_SKIP()
            << "runs only as the child of ShortOfDescriptorsEveryFindingOrItSaysWhatItMissed";
    platform::setSystemRoot(root);
    // Builds everything anew on each call except the size cache, which the caller supplies. The
    // tasks are made before the limit is lowered, so descriptors taken while making them do not
    // use up the spare ones.
    const auto scan = [&](PathSizeCache& cache, bool lowerTheLimit) {
        KnowledgeBase knowledgeBase(platform::Bundle::main());
        DefaultFilesystemAdapter adapter(cache);
        JunkScanContext context;
        context.knowledgeBase = &knowledgeBase;
        context.adapter = &adapter;
        context.accounts = std::make_shared<platform::FileAccountDatabase>(
            std::string(root) + "/etc-fixture/passwd", std::string(root) + "/etc-fixture/group");
        context.preferencesRereadDelay = std::chrono::milliseconds(0);
        const std::vector<std::shared_ptr<ScanTask>> tasks = makeJunkScanTasks(context);
        JunkScanEngine engine([tasks] { return tasks; });
        // Made last, so the limit is as before again when the rest is let go.
        std::optional<testing::ScopedSpareDescriptors> limit;
        if (lowerTheLimit) {
            limit.emplace(std::stoul(spare));
            EXPECT_EQ(limit->error(), "");
        }
        return engine.runFullScan({}, ScanCancellationToken::make(), true);
    };
    // The same scan once with descriptors to spare (and a cache of its own), so the
    // sanitizer's first look at each type, which itself takes descriptors, is made here.
    PathSizeCache warmCache;
    // The result is thrown away. The measured scan below gets a new cache, since sizes remembered
    // from this one would spare it the very reads that the limit is meant to make difficult.
    scan(warmCache, false);
    PathSizeCache cache;
    const ScanEngineResult result = scan(cache, true);
    // One line on how the reading went, then one line per finding with path and size, then END.
    // The parent looks for exactly these words, so both sides have to change together.
    std::string text = std::string("RESULT end=") +
                       platform::folderTreeWalkEndName(result.read.end) +
                       " unreadable=" + std::to_string(result.read.unreadableFolders) + "\n";
    for (const ScanItem& item : result.items)
        text += item.url.path() + " " + std::to_string(item.size) + "\n";
    // Marks where the findings stop, because the test framework prints more lines after them.
    text += "END\n";
    std::fputs(text.c_str(), stdout);
}

// The whole scan of a home with many caches, run with few descriptors free: with ten or
// two, every finding is there at its whole size and the result reads whole (a task that
// ran short beside the others runs again alone); with none, it finds what it can and
// says how many folders it could not read. It never reads as a whole scan that found less.
TEST_F(JunkScanFixtureHomeTest, ShortOfDescriptorsEveryFindingOrItSaysWhatItMissed) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    std::vector<Expected> expected = buildMacShapedHome();
    // Each application folder holds two files at different depths, in four folders one below the
    // other. That makes 480 more folders to open, and one that is missed shows as a missing
    // finding or a smaller size.
    for (int app = 0; app < 120; ++app) {
        const std::string folder = "Library/Caches/com.example.app" + std::to_string(app);
        homeTree.file(folder + "/a/b/c/blob.bin").size(4096);
        homeTree.file(folder + "/a/top.bin").size(4096);
        expected.push_back(
            {homePath(folder), "System Junk", "User Cache Files", true,
             homeSize(folder + "/a/b/c/blob.bin") + homeSize(folder + "/a/top.bin")});
    }
    std::map<std::string, std::int64_t> whole;
    for (const Expected& e : expected)
        whole[e.path] = e.size;
    struct Found {
        std::string read;
        std::map<std::string, std::int64_t> items;
    };
    // Runs the child with the given number of spare descriptors and turns its output back into a
    // first line and a map from path to size.
    const auto scanWith = [&](unsigned long spare) {
        const testing::ForkedChildResult child =
            testing::runTestCaseAlone("JunkScanDescriptorLimit.ChildScan",
                                      {std::string(kChildRoot) + "=" + root.path(),
                                       std::string(kChildSpare) + "=" + std::to_string(spare)});
        EXPECT_TRUE(child.exitedNormally) << child.output;
        Found found;
        // If the child printed no result, find gives npos. Taking the smaller of that and the
        // length yields an empty text, where substr with npos would throw. The first line is then
        // empty, and the checks on it fail with a plain difference.
        std::istringstream lines(
            child.output.substr(std::min(child.output.size(), child.output.find("RESULT "))));
        std::string line;
        std::getline(lines, line);
        found.read = line;
        while (std::getline(lines, line) && line != "END") {
            // Paths such as "Library/Mail Downloads/invoice.pdf" contain spaces, so the size is
            // what follows the last one.
            const std::size_t space = line.rfind(' ');
            found.items[line.substr(0, space)] = std::stoll(line.substr(space + 1));
        }
        return found;
    };
    const Found none = scanWith(0);
    EXPECT_TRUE(none.read.starts_with("RESULT end=outOfDescriptors unreadable=")) << none.read;
    // Running out must also be counted: at least one folder has to be reported as unreadable.
    EXPECT_NE(none.read, "RESULT end=outOfDescriptors unreadable=0");
    // Confirms that the limit really cost findings, so the message was called for.
    EXPECT_LT(none.items.size(), whole.size());
    for (const unsigned long spare : {2ul, 10ul}) {
        SCOPED_TRACE(spare);
        const Found found = scanWith(spare);
        EXPECT_EQ(found.read, "RESULT end=complete unreadable=0");
        // Compares paths and sizes together, so a finding that is missing, extra or too small
        // fails the check.
        EXPECT_EQ(found.items, whole);
    }
}

}  // namespace
}  // namespace brivane
