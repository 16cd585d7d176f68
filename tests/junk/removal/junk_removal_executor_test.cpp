/*
 * Runs the removal executor against real files in a temporary home and checks three things
 * together: what is left on disk, what the report says and what the journal recorded. A test
 * builds files with the fixture tree, turns candidates into a plan, often changes the disk after
 * planning, then calls run() and compares. The fixture replaces the running applications and the
 * free-space reading, and single tests swap in their own removal, sensitivity or volume functions
 * to force failures and overlaps. Planning must come before the changes, since the plan holds the
 * state that the executor's rechecks compare with.
 */
#include "junk/removal/junk_removal_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "junk/diagnostics/junk_removal_diagnostics.h"
#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/junk_removal_error.h"
#include "junk/removal/junk_removal_planner.h"
#include "junk/removal/running_app_ownership.h"
#include "platform/fs/trash.h"
#include "platform/scoped_mount.h"
#include "removal_test_support.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = JunkRemovalOutcomeKind;
using Tier = JunkRemovalAuditDurabilityTier;

constexpr std::int64_t kGiB = 1'073'741'824;

using testing::junkClass;

// A home with a caches folder, a journal of its own, and the live environment around
// them with the running applications and the free space made up.
class JunkRemovalExecutorTest : public ::testing::Test {
  protected:
    // Starts from the live environment and overrides parts of it, so the checks and removals not
    // replaced here are the real ones. A test that changes environment_ must do so before it calls
    // run().
    void SetUp() override {
        environment_ = JunkRemovalExecutorEnvironment::live();
        environment_.executionMode = ExecutionMode::live;
        environment_.auditSink = store_;
        // Ownership is decided from the path and the made-up snapshot, so a folder named
        // com.example.editor belongs to a running application whatever runs on the machine.
        environment_.owningAppIsRunning = [this](const platform::FileURL& url) {
            return pathBelongsToRunningApp(url.path(), runningApps_.runningBundleIDs());
        };
        // Each reading is 1000 higher than the last. A run that reads once before and once after
        // therefore measures exactly 1000 freed bytes, and an extra reading in between would show
        // up as a larger number.
        environment_.capacityProvider = [this](const platform::FileURL&) {
            return std::optional<std::int64_t>(capacity_ += 1000);
        };
    }

    std::string cache(const std::string& relative) const {
        return home_.path() + "/Library/Caches/" + relative;
    }
    // Passing std::nullopt makes an unclassified candidate; leaving the argument out gives an
    // ordinary junk class. The display name is the relative path, which outcomeFor() later
    // searches for.
    JunkRemovalCandidate candidate(
        const std::string& relative, std::int64_t bytes = 100,
        std::optional<RemovalClassification> classification = junkClass()) {
        JunkRemovalCandidate c;
        c.url = platform::FileURL(cache(relative));
        c.displayName = relative;
        c.estimatedBytes = bytes;
        c.group = c.category = "Caches";
        // The running counter gives candidates of one test distinct source indexes in the order
        // they were created.
        c.sourceIndex = static_cast<std::int64_t>(index_++);
        c.classification = classification;
        return c;
    }
    // Passes the current environment_ on, so two runs in one test can differ by what was changed
    // between them. They share the journal, which keeps growing.
    JunkRemovalExecutionReport run(
        const JunkRemovalPlan& plan, RemovalMode mode = RemovalMode::permanent,
        const JunkRemovalExecutor::Progress& progress = {},
        int width = JunkRemovalExecutor::kDefaultMaxInFlight,
        std::shared_ptr<ScanCancellationToken> token = ScanCancellationToken::make()) {
        return JunkRemovalExecutor::run(plan, "junk.Caches", mode,
                                        RunningAppStance::skipRunningThirdPartyApps, width, token,
                                        environment_, progress);
    }
    std::vector<JunkRemovalAuditEvent> events() const {
        return JunkRemovalAuditReconciler::readAuditEvents(journal_);
    }
    // Returns a reference into the report, so the report must outlive it. A missing name throws,
    // which fails the test at once with the name in the message.
    static const JunkRemovalExecutionItem& outcomeFor(const JunkRemovalExecutionReport& report,
                                                      const std::string& name) {
        for (const auto& item : report.itemOutcomes) {
            if (item.displayName == name)
                return item;
        }
        throw std::runtime_error("no outcome for " + name);
    }
    bool exists(const std::string& relative) const {
        // symlink_status looks at the link itself, so a dangling link still counts as present.
        // Following a link loop would throw instead of answering.
        return fs::exists(fs::symlink_status(cache(relative)));
    }

    // Members are initialized in this order: the tree and the journal path need the home, and the
    // store needs the journal path. Moving home_ or journal_ further down would make the others
    // read an unconstructed member.
    testing::ScopedHome home_;
    testing::FixtureTree tree_{home_.path() + "/Library/Caches"};
    const std::string journal_ = home_.path() + "/journal/junk-removal-audit.jsonl";
    std::shared_ptr<JunkRemovalAuditStore> store_ =
        std::make_shared<JunkRemovalAuditStore>(journal_, [] { return "salt"; });
    RunningAppsSnapshot runningApps_{[] {
        return std::vector<RunningRegularApplication>{{"com.example.editor", "Editor"}};
    }};
    JunkRemovalExecutorEnvironment environment_;
    std::int64_t capacity_ = 0;
    std::size_t index_ = 0;
};

// Eleven small files and ten special cases make 21 candidates. One is absorbed by its parent,
// which leaves 20 planned items: 15 get removed and 5 end in five different other kinds.
TEST_F(JunkRemovalExecutorTest, APlanOfTwentyRemovesOnlyWhatIsStillSafeAndJournalsEveryStep) {
    std::vector<JunkRemovalCandidate> candidates;
    for (int i = 0; i < 11; ++i) {
        tree_.file("small/f" + std::to_string(i) + ".cache").size(64);
        candidates.push_back(candidate("small/f" + std::to_string(i) + ".cache", 64));
    }
    tree_.file("folder/a").size(10);
    tree_.file("folder/sub/b").size(10);
    // As the scan reports them: the folder's estimate leaves out what its sub-folder
    // reports, and gets it back when it absorbs it.
    candidates.push_back(candidate("folder", 10));
    // The planner drops this item and adds its 10 bytes to the parent's 10, so folder counts as 20
    // in the total checked below.
    candidates.push_back(candidate("folder/sub", 10));
    // The protected path lies several levels below the selected folder, so the whole subtree has
    // to be searched before the folder may go.
    tree_.file("guarded/x/Spotify/PersistentCache/Storage/song.bin").size(10);
    candidates.push_back(candidate("guarded", 10));
    tree_.file("swapped.db").contents("planned");
    candidates.push_back(candidate("swapped.db"));
    tree_.file("com.example.editor/cache.db");
    candidates.push_back(candidate("com.example.editor"));
    tree_.file("unclassified.bin");
    candidates.push_back(candidate("unclassified.bin", 100, std::nullopt));
    tree_.file("large.img").size(4096);
    // The file is 4096 bytes but its estimate is 2 GiB. The durability tier and the reported total
    // come from the estimate, so no large file is needed.
    candidates.push_back(candidate("large.img", 2 * kGiB));
    tree_.file("vanished.tmp");
    candidates.push_back(candidate("vanished.tmp"));
    // A hard link: removing the cache's name must leave the document.
    home_.dir().write("Documents/keep.txt", "mine");
    tree_.hardLink("linked/keep.txt", "../../Documents/keep.txt");
    candidates.push_back(candidate("linked"));
    // A selected link goes, its target stays.
    tree_.file("target/data").contents("stays");
    // A link to a directory, so the removal must neither descend into it nor treat it as a folder
    // when choosing the tier.
    tree_.symlink("shortcut", cache("target"));
    candidates.push_back(candidate("shortcut"));
    ASSERT_EQ(candidates.size(), 21u);

    const JunkRemovalPlan plan = JunkRemovalPlanner::build(candidates);
    ASSERT_EQ(plan.plannedItems.size(), 20u);
    ASSERT_EQ(plan.coalescedCount(), 1);

    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::atomic<bool> waitedForCompany{false};
    environment_.performRemoval = [&](const platform::FileURL& url, RemovalMode mode,
                                      const std::optional<RemovalFileIdentity>& expected) {
        const int now = ++inFlight;
        // Raises the recorded maximum without a lock. A failed exchange reloads seen with the
        // current value, so the loop ends when this thread has stored now or another has stored
        // something at least as high.
        for (int seen = mostInFlight;
             now > seen && !mostInFlight.compare_exchange_weak(seen, now);) {
        }
        // The first removal waits for company, so an overlap is seen however the threads
        // are scheduled (the limit only keeps a serial build from hanging).
        if (!waitedForCompany.exchange(true)) {
            const auto giveUp = std::chrono::steady_clock::now() + 30s;
            while (mostInFlight < 2 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
        }
        // Counted down before the real removal because that call can throw, and a throw would
        // leave the counter raised for good. The counter thus covers the stretch up to here and
        // not the deletion itself.
        --inFlight;
        performLiveRemoval(url, mode, expected);
    };
    // Progress is reported for an item before its last checks, which makes it the place to change
    // the disk between planning and removal.
    const auto progress = [&](std::size_t, const JunkRemovalPlanItem& item) {
        if (item.displayName == "swapped.db") {
            // A different file takes the name: written first, then renamed over it.
            testing::TempDir scratch;
            // Both files exist at the same moment, so the new one cannot be given the old one's
            // inode. Overwriting swapped.db in place would keep the inode and test something
            // weaker.
            home_.dir().write("Library/Caches/.swap", "someone else's");
            fs::rename(cache(".swap"), cache("swapped.db"));
        } else if (item.displayName == "vanished.tmp") {
            fs::remove(cache("vanished.tmp"));
        }
    };
    const JunkRemovalExecutionReport report = run(plan, RemovalMode::permanent, progress);

    // Disk state.
    for (int i = 0; i < 11; ++i)
        EXPECT_FALSE(exists("small/f" + std::to_string(i) + ".cache"));
    EXPECT_FALSE(exists("folder"));
    EXPECT_FALSE(exists("large.img"));
    EXPECT_FALSE(exists("linked"));
    EXPECT_FALSE(exists("shortcut"));
    // One protected file keeps the whole selected folder, not just its own branch.
    EXPECT_TRUE(exists("guarded/x/Spotify/PersistentCache/Storage/song.bin"));
    EXPECT_EQ(testing::readFile(cache("swapped.db")), "someone else's");
    EXPECT_TRUE(exists("com.example.editor/cache.db"));
    EXPECT_TRUE(exists("unclassified.bin"));
    EXPECT_EQ(testing::readFile(home_.path() + "/Documents/keep.txt"), "mine");
    EXPECT_EQ(testing::readFile(cache("target/data")), "stays");

    // Outcomes and counts.
    ASSERT_EQ(report.itemOutcomes.size(), 20u);
    EXPECT_EQ(report.terminationReason, JunkRemovalTerminationReason::completed);
    // 11 small files, folder, large.img, linked and shortcut.
    EXPECT_EQ(report.count(Kind::removed), 15);
    EXPECT_EQ(report.alreadyGoneCount(), 1);
    EXPECT_EQ(report.identityMismatchCount(), 1);
    EXPECT_EQ(report.subtreeProtectedCount(), 1);
    EXPECT_EQ(report.runningAppProtectedCount(), 1);
    EXPECT_EQ(report.classificationMissingCount(), 1);
    // 704 for the small files, 20 for folder with its absorbed sub-folder, 2 GiB for large.img,
    // and the default 100 each for linked and shortcut.
    EXPECT_EQ(report.estimatedRemovedBytes(), 11 * 64 + 20 + 2 * kGiB + 100 + 100);
    const auto& guarded = outcomeFor(report, "guarded");
    EXPECT_EQ(guarded.triggerReason, "landmine");
    // The subpath is relative to the selected item and names the protected folder, not the file
    // found in it.
    EXPECT_EQ(guarded.triggerSubpath, "x/Spotify/PersistentCache/Storage");
    EXPECT_EQ(guarded.isDirectory, true);
    EXPECT_EQ(outcomeFor(report, "vanished.tmp").estimatedRemovedBytes, 0);
    EXPECT_EQ(report.measurement.scope, JunkRemovalCapacityMeasurement::Scope::singleVolume);
    EXPECT_EQ(report.measurement.measuredFreedBytes, 1000);
    // Plan order, whatever order they finished in.
    for (std::size_t i = 0; i < report.itemOutcomes.size(); ++i)
        EXPECT_EQ(report.itemOutcomes[i].url, plan.plannedItems[i].url);

    EXPECT_LE(mostInFlight.load(), JunkRemovalExecutor::kDefaultMaxInFlight);
    // At least two overlapped, so the order check above ran against items that were really in
    // progress at the same time.
    EXPECT_GE(mostInFlight.load(), 2);

    // The journal: a start, each removal's attempt and outcome, each protection's
    // outcome, and the summary.
    const auto lines = events();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().kind, "runStarted");
    EXPECT_EQ(lines.front().plannedCount, 20);
    EXPECT_EQ(lines.back().kind, "runSummary");
    // The 15 removed items plus the one already gone. The 2 visible failures are the swapped file
    // and the unclassified one; the two protected items are in neither number.
    EXPECT_EQ(lines.back().summary->successCount, 16);
    EXPECT_EQ(lines.back().summary->userVisibleFailureCount, 2);
    EXPECT_EQ(lines.back().summary->coalescedCount, 1);
    // Holds pointers into lines, which is const and outlives the map, so they stay valid.
    std::map<std::string, const JunkRemovalAuditEvent*> attempts;
    std::map<std::string, std::string> tierByHash;
    int protections = 0;
    int closed = 0;
    for (const auto& e : lines) {
        EXPECT_EQ(e.runID, report.runID.string());
        if (e.kind == "attempting") {
            attempts[e.eventID] = &e;
            tierByHash[*e.pathHash] = *e.durabilityTier;
        } else if (e.kind == "outcome" && !e.parentEventID) {
            ++protections;
            EXPECT_EQ(e.durabilityTier, "standard");
        } else if (e.kind == "outcome") {
            // The lines are read in file order, so finding the parent here also proves that the
            // attempt was written before its outcome.
            ASSERT_TRUE(attempts.count(*e.parentEventID)) << "an outcome before its attempt";
            EXPECT_EQ(attempts[*e.parentEventID]->pathHash, e.pathHash);
            EXPECT_EQ(attempts[*e.parentEventID]->durabilityTier, e.durabilityTier);
            EXPECT_EQ(e.outcomeKind, "removed");
            ++closed;
        }
    }
    // 15 attempts closed by 15 outcomes means that none is left open. The 4 others are outcomes
    // that never had an attempt.
    EXPECT_EQ(attempts.size(), 15u);
    EXPECT_EQ(closed, 15);
    EXPECT_EQ(protections, 4);
    const auto hash = [&](const std::string& name) {
        return store_->pathHash(platform::FileURL(cache(name)));
    };
    // Tiers in turn: an estimate of at least 1 GiB, a directory below that, a plain file, and a
    // link to a directory, which counts as a file. An item that had vanished before its turn has
    // no attempt and so no tier.
    EXPECT_EQ(tierByHash[hash("large.img")], "critical");
    EXPECT_EQ(tierByHash[hash("folder")], "standard");
    EXPECT_EQ(tierByHash[hash("small/f0.cache")], "batched");
    EXPECT_EQ(tierByHash[hash("shortcut")], "batched");
    EXPECT_EQ(tierByHash.count(hash("vanished.tmp")), 0u);
    EXPECT_TRUE(JunkRemovalAuditReconciler::interruptedRuns(lines, {}).empty());
}

TEST_F(JunkRemovalExecutorTest, TheWaysAListCanMisleadARemovalLoseNothing) {
    // One file named twice, once through a linked folder: removed once, counted once.
    tree_.file("real/twice").size(10);
    tree_.symlink("alias", cache("real"));
    // A link loop selected, and one inside a selected folder.
    tree_.symlink("loop-a", cache("loop-b"));
    tree_.symlink("loop-b", cache("loop-a"));
    tree_.file("holder/plain");
    tree_.symlink("holder/x", cache("holder/y"));
    tree_.symlink("holder/y", cache("holder/x"));
    // The planner keeps both spellings of the file because it does not merge them. Of four
    // candidates it blocks loop-a, which leaves three planned items.
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("real/twice", 10), candidate("alias/twice", 10),
                                   candidate("loop-a"), candidate("holder")});
    EXPECT_EQ(plan.blockedCount(), 1);
    ASSERT_EQ(plan.plannedItems.size(), 3u);

    const auto report = run(plan);
    EXPECT_FALSE(exists("real/twice"));
    // Whichever spelling comes first removes the file and counts its 10 bytes; the other finds
    // nothing and adds 0, so the total is 10 and not 20.
    EXPECT_EQ(report.count(Kind::removed), 1);
    EXPECT_EQ(report.alreadyGoneCount(), 1);
    EXPECT_EQ(report.estimatedRemovedBytes(), 10);
    // The links inside holder cannot be resolved to a place within it, so the folder is kept
    // whole, its plain file included.
    EXPECT_EQ(outcomeFor(report, "holder").triggerReason, "symlink-escape");
    EXPECT_TRUE(exists("holder/plain"));
    EXPECT_TRUE(exists("loop-a"));
}

TEST_F(JunkRemovalExecutorTest, CancellationStopsLaunchingAndLetsRunningItemsFinish) {
    std::vector<JunkRemovalCandidate> candidates;
    for (int i = 0; i < 10; ++i) {
        tree_.file("item" + std::to_string(i));
        candidates.push_back(candidate("item" + std::to_string(i)));
    }
    const JunkRemovalPlan plan = JunkRemovalPlanner::build(candidates);
    const auto token = ScanCancellationToken::make();
    const auto progress = [&](std::size_t index, const JunkRemovalPlanItem&) {
        // Cancels while item 2 is being started. That item still finishes, and with a width of 1
        // nothing else is running, so exactly items 0, 1 and 2 have outcomes.
        if (index == 2)
            token->cancel();
    };
    const auto report = run(plan, RemovalMode::permanent, progress, 1, token);

    EXPECT_EQ(report.terminationReason, JunkRemovalTerminationReason::cancelled);
    ASSERT_EQ(report.itemOutcomes.size(), 3u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(exists("item" + std::to_string(i)), i >= 3) << i;
    const auto lines = events();
    EXPECT_EQ(lines.back().summary->terminationReason, "cancelled");
    // A cancelled run still writes its summary, so it is not taken for one that was cut off.
    EXPECT_TRUE(JunkRemovalAuditReconciler::interruptedRuns(lines, {}).empty());

    // Set before the start: nothing runs, both ends are still journaled.
    const auto early = ScanCancellationToken::make();
    early->cancel();
    const auto none = run(plan, RemovalMode::permanent, {}, 6, early);
    EXPECT_TRUE(none.itemOutcomes.empty());
    EXPECT_EQ(none.terminationReason, JunkRemovalTerminationReason::cancelled);
    EXPECT_TRUE(exists("item3"));
    // The same plan can be used again since this run removes nothing. It adds two lines, the start
    // and the summary.
    EXPECT_EQ(events().size(), lines.size() + 2);
}

TEST_F(JunkRemovalExecutorTest, ADryRunReportsWhatALiveRunWouldDoAndTouchesNothing) {
    environment_.executionMode = ExecutionMode::dryRun;
    tree_.file("plain").size(10);
    tree_.file("swapped").contents("old");
    tree_.file("gone");
    tree_.file("unclassified");
    tree_.file("guarded/Spotify/PersistentCache/Storage/x");
    tree_.file("com.example.editor/c");
    // The plan is built while all six items are in their first state; the swap and the deletion
    // after it are what the dry run has to notice.
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("plain", 10), candidate("swapped"), candidate("gone"),
                                   candidate("unclassified", 100, std::nullopt),
                                   candidate("guarded"), candidate("com.example.editor")});
    home_.dir().write("Library/Caches/.new", "new");
    fs::rename(cache(".new"), cache("swapped"));
    fs::remove(cache("gone"));

    const auto report = run(plan);
    EXPECT_EQ(outcomeFor(report, "plain").kind, Kind::dryRun);
    EXPECT_EQ(outcomeFor(report, "plain").estimatedRemovedBytes, 10);
    EXPECT_EQ(outcomeFor(report, "swapped").kind, Kind::identityMismatch);
    EXPECT_EQ(outcomeFor(report, "gone").kind, Kind::alreadyGone);
    EXPECT_EQ(outcomeFor(report, "unclassified").kind, Kind::classificationMissing);
    EXPECT_EQ(outcomeFor(report, "guarded").kind, Kind::subtreeProtected);
    EXPECT_EQ(outcomeFor(report, "com.example.editor").kind, Kind::runningAppProtected);
    // Only plain contributes its 10 bytes. The five items that would not be removed add nothing.
    EXPECT_EQ(report.estimatedRemovedBytes(), 10);
    EXPECT_TRUE(exists("plain"));
    EXPECT_TRUE(exists("guarded/Spotify/PersistentCache/Storage/x"));

    // Of the items, only the running application's protection is journaled.
    std::vector<std::string> kinds;
    // Each event becomes its kind, with the outcome kind after a colon where there is one, so one
    // comparison checks both the content and the order of the journal.
    for (const auto& e : events())
        kinds.push_back(e.kind + (e.outcomeKind ? ":" + *e.outcomeKind : ""));
    EXPECT_EQ(kinds, (std::vector<std::string>{"runStarted", "outcome:runningAppProtected",
                                               "runSummary"}));
    // Every one of them says it belongs to a dry run.
    EXPECT_TRUE(report.dryRun);
    for (const auto& e : events())
        EXPECT_EQ(e.dryRun, true) << e.kind;
    EXPECT_EQ(events().back().summary->dryRun, true);
    ASSERT_EQ(JunkRemovalAuditReconciler::recentRuns(journal_, 1).size(), 1u);
    EXPECT_TRUE(JunkRemovalAuditReconciler::recentRuns(journal_, 1)[0].dryRun);
    // The free space grew meanwhile by someone else's doing: a dry run measures nothing,
    // and its records say so.
    EXPECT_FALSE(report.measurement.measuredFreedBytes);
    // The fixture's free space still rises with each reading, so a measurement taken by mistake
    // would give a believable number. The quality has to say why there is none.
    EXPECT_EQ(rawValue(report.measurement.quality), "dryRun");
    EXPECT_EQ(JunkRemovalAuditReconciler::recentRuns(journal_, 1)[0].measurementQuality, "dryRun");
    const std::string exported =
        junkRemovalDiagnosticsText(journal_, "now", 50, journal_ + ".acked");
    // The spaces at both ends pin the whole field, so a longer value such as estimated=100 would
    // not match.
    EXPECT_NE(exported.find(" estimated=10 measured=n/a(dryRun) "), std::string::npos) << exported;
    EXPECT_EQ(junkRemovalReconciliationText({report}).find("实测释放"), std::string::npos);
}

TEST_F(JunkRemovalExecutorTest, ACancelledDryRunPauseGivesNoOutcome) {
    environment_.executionMode = ExecutionMode::dryRun;
    tree_.file("plain");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({candidate("plain")});
    const auto cancelled = [] { return true; };
    // Calls one item's step directly with a cancellation check that answers yes at once. No value
    // comes back, which is different from an outcome that says failed.
    EXPECT_FALSE(JunkRemovalExecutor::executeItem(
        0, plan.plannedItems[0], platform::Uuid::random(), "junk.Caches", RemovalMode::permanent,
        RunningAppStance::skipRunningThirdPartyApps, environment_, *store_, {}, cancelled));
    const auto started = std::chrono::steady_clock::now();
    const auto item = JunkRemovalExecutor::executeItem(
        0, plan.plannedItems[0], platform::Uuid::random(), "junk.Caches", RemovalMode::permanent,
        RunningAppStance::skipRunningThirdPartyApps, environment_, *store_, {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, Kind::dryRun);
    // Without a cancellation check the dry run really pauses, for at least 5 milliseconds per
    // item. This is the pause that the call above broke off.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 5ms);
}

TEST_F(JunkRemovalExecutorTest, RecoverableModesSkipThePermanentOnlyChecks) {
    // The Trash keeps the identity check: it must move only the file that was planned.
    const std::map<RemovalMode, Kind> swappedOutcome = {
        {RemovalMode::trash, Kind::identityMismatch}, {RemovalMode::shadowBin, Kind::removed}};
    for (const RemovalMode mode : {RemovalMode::trash, RemovalMode::shadowBin}) {
        // Each mode works in a folder named after it, so the second round does not meet what the
        // first one left behind.
        const std::string tag(rawValue(mode));
        tree_.file(tag + "/unclassified");
        tree_.file(tag + "/swapped").contents("old");
        tree_.file(tag + "/guarded/Spotify/PersistentCache/Storage/x");
        tree_.file(tag + "/com.example.editor/c");
        const JunkRemovalPlan plan = JunkRemovalPlanner::build(
            {candidate(tag + "/unclassified", 1, std::nullopt), candidate(tag + "/swapped"),
             candidate(tag + "/guarded"), candidate(tag + "/com.example.editor")});
        home_.dir().write("Library/Caches/.new", "new");
        fs::rename(cache(".new"), cache(tag + "/swapped"));

        const auto report = run(plan, mode);
        EXPECT_EQ(outcomeFor(report, tag + "/swapped").kind, swappedOutcome.at(mode)) << tag;
        // Four items are planned per mode. The Trash refuses the swapped one and takes 3; the
        // shadow bin takes all 4, the unclassified, guarded and running application's items
        // included.
        EXPECT_EQ(report.count(Kind::removed), mode == RemovalMode::trash ? 3 : 4) << tag;
        EXPECT_FALSE(exists(tag + "/guarded")) << tag;
    }
    const platform::TrashLocation trash = platform::homeTrash();
    // This is the cache folder named after the mode, not the Trash itself: the replacement file
    // must still be there with its new content.
    EXPECT_EQ(testing::readFile(cache("trash/swapped")), "new");
    EXPECT_FALSE(fs::exists(trash.files + "/swapped"));
    std::vector<std::string> shadowed;
    for (const auto& folder : fs::directory_iterator(shadowBinPath())) {
        // The shadow bin groups entries in folders named by a UUID, so items with equal names do
        // not collide.
        ASSERT_TRUE(platform::Uuid::parse(folder.path().filename().string()));
        for (const auto& entry : fs::directory_iterator(folder.path()))
            shadowed.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(shadowed.begin(), shadowed.end());
    EXPECT_EQ(shadowed, (std::vector<std::string>{"com.example.editor", "guarded", "swapped",
                                                  "unclassified"}));
}

TEST_F(JunkRemovalExecutorTest, AFolderSwappedForALinkJustBeforeTheTrashMoveTakesNothingElse) {
    tree_.file("app/data/a.cache").contents("junk");
    tree_.file("app/data/b.cache").contents("junk");
    // The folder has the same name as the one that was planned. After the swap the path app/data
    // leads here, and only the identity can tell the two apart.
    home_.dir().write("Documents/data/thesis.tex", "mine");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({candidate("app/data")});
    ASSERT_EQ(plan.plannedItems.size(), 1u);
    // The executor's own checks have passed when the move begins; the swap lands there.
    const platform::ScopedTrashMoveHook hook(
        [&](platform::TrashMoveStage stage, const std::string&) {
            // Acts at this one stage and lets the others pass. Renaming the parent app, not data
            // itself, means that the last component still looks like an ordinary folder.
            if (stage == platform::TrashMoveStage::beforeOpeningFolder) {
                fs::rename(cache("app"), cache("app.away"));
                fs::create_directory_symlink(home_.path() + "/Documents", cache("app"));
            }
        });
    const auto report = run(plan, RemovalMode::trash);
    const auto& outcome = outcomeFor(report, "app/data");
    EXPECT_EQ(outcome.kind, Kind::identityMismatch);
    EXPECT_EQ(outcome.estimatedRemovedBytes, 0);
    EXPECT_EQ(testing::readFile(home_.path() + "/Documents/data/thesis.tex"), "mine");
    // The planned folder still exists under its new parent, and it must not be chased there
    // either.
    EXPECT_TRUE(exists("app.away/data/a.cache"));
    EXPECT_FALSE(fs::exists(platform::homeTrash().files + "/data"));
    // Attempted, so journaled, and closed as the mismatch it was.
    const auto journaled = events();
    ASSERT_GE(journaled.size(), 2u);
    // The last line is the run's summary, so the one before it is the outcome of the single item.
    EXPECT_EQ(journaled[journaled.size() - 2].outcomeKind,
              std::optional<std::string>("identityMismatch"));
}

// A finding with a tmpfs and a bind mount three folders down, moved to the Trash as the
// junk page (and Smart Care's clean) moves it: it stays where it is, whole, the result
// names both mounts, and nothing of them reaches the Trash.
TEST_F(JunkRemovalExecutorTest, AFindingHoldingMountsIsLeftInPlaceByATrashRunThatNamesThem) {
    tree_.file("big/a/b/old.cache").contents("junk");
    tree_.folder("big/a/b/disk");
    tree_.folder("big/a/b/shared");
    const testing::TempDir outside;
    outside.write("precious.txt", "keep");
    std::string why;
    // The mounts are declared after the directory they expose, so they are destroyed before it.
    // Moving outside below them would reverse that.
    const auto disk = testing::ScopedMount::tmpfs(cache("big/a/b/disk"), why);
    // Mounting needs rights that a test machine may not grant. The test is then skipped with the
    // reason, not failed.
    if (!disk)
        GTEST_SKIP() << why;
    const auto shared = testing::ScopedMount::bind(outside.path(), cache("big/a/b/shared"), why);
    ASSERT_TRUE(shared) << why;
    // Written after mounting, so the file lies on the tmpfs and not in the folder hidden beneath
    // it.
    tree_.file("big/a/b/disk/data.bin").contents("on the tmpfs");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({candidate("big")});
    ASSERT_EQ(plan.plannedItems.size(), 1u);

    const auto report = run(plan, RemovalMode::trash);
    const auto& outcome = outcomeFor(report, "big");
    EXPECT_EQ(outcome.kind, Kind::failed);
    // The message lists both mount points in full, so whoever reads it knows what to unmount. The
    // whole text is compared, including the order of the two paths.
    EXPECT_EQ(outcome.message, cache("big") + " holds other file systems mounted at " +
                                   cache("big/a/b/disk") + ", " + cache("big/a/b/shared") +
                                   "; it was left in place.");
    EXPECT_EQ(outcome.estimatedRemovedBytes, 0);
    EXPECT_EQ(report.successfulCount(), 0);
    // Ordinary content next to the mounts must stay as well: a move that took what it could would
    // have split the finding.
    EXPECT_EQ(testing::readFile(cache("big/a/b/old.cache")), "junk");
    EXPECT_EQ(testing::readFile(cache("big/a/b/disk/data.bin")), "on the tmpfs");
    EXPECT_EQ(testing::readFile(cache("big/a/b/shared/precious.txt")), "keep");
    EXPECT_FALSE(fs::exists(platform::homeTrash().files + "/big"));
}

TEST_F(JunkRemovalExecutorTest, ALinkThatNowLeadsOutsideFailsTheRecheckWithoutAnEvent) {
    tree_.folder("target");
    tree_.symlink("link", cache("target"));
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({candidate("link")});
    ASSERT_EQ(plan.plannedItems.size(), 1u);
    home_.dir().write("Documents/private.txt", "mine");
    fs::remove(cache("link"));
    // The path is the same and still a link, but it now leads to the user's documents instead of a
    // cache folder.
    fs::create_directory_symlink(home_.path() + "/Documents", cache("link"));

    const auto report = run(plan);
    EXPECT_EQ(report.itemOutcomes[0].kind, Kind::failed);
    EXPECT_EQ(report.itemOutcomes[0].message,
              "The safety recheck before deletion failed because the path changed after "
              "validation, so Brivane skipped it.");
    EXPECT_TRUE(exists("link"));
    // Just the start and the summary. The safety recheck comes before the attempt is journaled, so
    // an item that fails it leaves no line of its own.
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(JunkRemovalExecutorTest, FailedRemovalsBecomeOutcomesByWhatIsLeft) {
    tree_.file("vanishing");
    tree_.file("partial/a");
    tree_.file("partial/sub/b");
    tree_.file("partial-inside/sub/a");
    tree_.file("partial-inside/sub/b");
    tree_.file("untouched/a");
    tree_.file("untouched/sub/b");
    tree_.file("gone-anyway/a");
    tree_.file("locked-file");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build(
        {candidate("vanishing"), candidate("partial"), candidate("partial-inside"),
         candidate("untouched"), candidate("gone-anyway"), candidate("locked-file")});
    // Each name stands for one way a removal can go wrong. The executor has to look at the disk
    // after the error to tell the cases apart, because three folders throw the very same one.
    environment_.performRemoval = [&](const platform::FileURL& url, RemovalMode mode,
                                      const std::optional<RemovalFileIdentity>& expected) {
        const std::string name = url.lastPathComponent();
        if (name == "vanishing") {
            fs::remove(url.path());
            // The real removal runs on a path that has just been deleted, so the error is the one
            // it gives for a missing file and not an invented one.
            performLiveRemoval(url, mode, expected);
        } else if (name == "gone-anyway") {
            fs::remove_all(url.path());
            // Everything is gone although an error is thrown, so the item counts as removed with
            // its full estimate and the error goes into the message.
            throw RemovalError::fromErrno(EBUSY, "busy");
        } else if (name == "partial") {
            fs::remove(url.path() + "/a");
            throw RemovalError::fromErrno(EACCES, "not permitted");
        } else if (name == "partial-inside") {
            // Deep inside: every top-level entry is still there.
            fs::remove(url.path() + "/sub/a");
            throw RemovalError::fromErrno(EACCES, "not permitted");
        } else {
            throw RemovalError::fromErrno(EACCES, "not permitted");
        }
    };
    const auto report = run(plan);
    const auto& vanished = outcomeFor(report, "vanishing");
    EXPECT_EQ(vanished.kind, Kind::alreadyGone);
    // A folder that lost something stopped part-way; one that lost nothing failed.
    struct FolderCase {
        const char* name;
        Kind kind;
        const char* message;
    };
    for (const FolderCase& c : std::vector<FolderCase>{
             {"partial", Kind::partiallyRemoved,
              "Directory removal stopped after a partial delete: not permitted"},
             {"partial-inside", Kind::partiallyRemoved,
              "Directory removal stopped after a partial delete: not permitted"},
             {"untouched", Kind::failed, "Nothing in this folder could be removed: not permitted"},
         }) {
        const auto& folder = outcomeFor(report, c.name);
        EXPECT_EQ(folder.kind, c.kind) << c.name;
        // A partial removal claims no bytes, since the estimate covers the whole folder and how
        // much of it went is not known.
        EXPECT_EQ(folder.estimatedRemovedBytes, 0) << c.name;
        EXPECT_EQ(folder.errorCode, "NSCocoaErrorDomain#513") << c.name;
        EXPECT_EQ(folder.message, c.message) << c.name;
        EXPECT_EQ(folder.isDirectory, true) << c.name;
    }
    // vanishing, gone-anyway and the two partial folders. Partly removed counts as a success even
    // though it reports no bytes.
    EXPECT_EQ(report.successfulCount(), 4);
    const auto& goneAnyway = outcomeFor(report, "gone-anyway");
    EXPECT_EQ(goneAnyway.kind, Kind::removed);
    EXPECT_EQ(goneAnyway.estimatedRemovedBytes, 100);
    EXPECT_EQ(goneAnyway.message,
              "Deletion completed, but the filesystem returned an error afterward: busy");
    const auto& locked = outcomeFor(report, "locked-file");
    EXPECT_EQ(locked.kind, Kind::failed);
    EXPECT_EQ(locked.isDirectory, false);

    std::map<std::string, std::string> classes;
    for (const auto& e : events()) {
        // Keyed by outcome kind and path hash together, so a lookup below finds an entry only if
        // the item was journaled with the expected kind.
        if (e.kind == "outcome")
            classes[*e.outcomeKind + "/" + *e.pathHash] = e.errorClass.value_or("-");
    }
    EXPECT_EQ(classes["alreadyGone/" + store_->pathHash(platform::FileURL(cache("vanishing")))],
              "NSCocoaErrorDomain#4");
    // The item is journaled as removed, yet the error is kept beside it: 16 is EBUSY on Linux.
    EXPECT_EQ(classes["removed/" + store_->pathHash(platform::FileURL(cache("gone-anyway")))],
              "NSPOSIXErrorDomain#16");
}

TEST_F(JunkRemovalExecutorTest, NothingIsRemovedWhoseAttemptCouldNotBeJournaled) {
    tree_.file("keep/file");
    tree_.file("keep-too");
    const JunkRemovalPlan plan =
        JunkRemovalPlanner::build({candidate("keep"), candidate("keep-too")});
    // With a file in that place the journal's folder cannot be created, so no attempt can be
    // written. An unwritten attempt must stop the removal, or files could disappear without a
    // record.
    home_.dir().write("journal", "a file where the journal's folder should be");
    const auto report = run(plan);
    ASSERT_EQ(report.itemOutcomes.size(), 2u);
    for (const auto& item : report.itemOutcomes) {
        EXPECT_EQ(item.kind, Kind::failed);
        EXPECT_EQ(item.estimatedRemovedBytes, 0);
        EXPECT_TRUE(item.message);
    }
    EXPECT_TRUE(exists("keep/file"));
    EXPECT_TRUE(exists("keep-too"));

    // Having no journal at all is treated like a journal that cannot be written.
    environment_.auditSink.reset();
    EXPECT_EQ(run(plan).itemOutcomes[0].kind, Kind::failed);
    EXPECT_TRUE(exists("keep/file"));
}

TEST_F(JunkRemovalExecutorTest, ThePrivilegedModeRemovesNothing) {
    tree_.file("file");
    const auto report =
        run(JunkRemovalPlanner::build({candidate("file")}), RemovalMode::privileged);
    EXPECT_EQ(report.itemOutcomes[0].kind, Kind::failed);
    // The mode is refused with an error of the executor's own, not one that came from the file
    // system.
    EXPECT_EQ(report.itemOutcomes[0].errorCode, "JunkRemovalError#0");
    EXPECT_TRUE(exists("file"));
}

TEST_F(JunkRemovalExecutorTest, AFolderTooLargeToCheckIsRemovedOnlyForDisposableClasses) {
    // Every folder is reported as only partly searched, as if it held too many entries. The
    // verdict names no protected path, so the content class alone decides.
    environment_.subtreeSensitivity = [](const platform::FileURL&) {
        JunkRemovalSubtreeVerdict verdict;
        verdict.truncated = true;
        return verdict;
    };
    tree_.file("discarded/a");
    tree_.file("personal/a");
    const auto report = run(JunkRemovalPlanner::build(
        {candidate("discarded", 1, junkClass(RemovalContentClass::userDiscarded)),
         candidate("personal", 1, junkClass(RemovalContentClass::userData))}));
    EXPECT_EQ(outcomeFor(report, "discarded").kind, Kind::removed);
    const auto& personal = outcomeFor(report, "personal");
    EXPECT_EQ(personal.kind, Kind::subtreeProtected);
    // The reason differs from "landmine": nothing protected was found, but the search did not get
    // far enough to rule it out.
    EXPECT_EQ(personal.triggerReason, "truncated-untrusted");
    EXPECT_TRUE(exists("personal/a"));
}

TEST_F(JunkRemovalExecutorTest, TiersFollowSizeAndKind) {
    // The limit is inclusive: exactly 1 GiB is critical, while one byte less falls back to the
    // kind, standard for a directory and batched for a file.
    EXPECT_EQ(JunkRemovalExecutor::durabilityTier(kGiB, false), Tier::critical);
    EXPECT_EQ(JunkRemovalExecutor::durabilityTier(kGiB - 1, true), Tier::standard);
    EXPECT_EQ(JunkRemovalExecutor::durabilityTier(kGiB - 1, false), Tier::batched);
}

TEST_F(JunkRemovalExecutorTest, RunsMeasureOnTheirVolumesAndNeverWiderThanAsked) {
    const auto empty = run(JunkRemovalPlan{});
    EXPECT_EQ(empty.measurement.scope, JunkRemovalCapacityMeasurement::Scope::none);
    EXPECT_EQ(empty.measurement.quality, CapacityMeasurementQuality::unavailable);
    EXPECT_FALSE(empty.measurement.capacityBefore);
    EXPECT_EQ(empty.terminationReason, JunkRemovalTerminationReason::completed);
    // With no item to point at, the home folder is the place whose volume would be measured.
    EXPECT_EQ(JunkRemovalExecutor::capacityMeasurementURL(JunkRemovalPlan{}).path(), home_.path());
    const auto startEvent = events().front();
    EXPECT_EQ(startEvent.plannedCount, 0);
    EXPECT_EQ(startEvent.plannedBytes, 0);

    tree_.file("a/x");
    tree_.file("b/y");
    const JunkRemovalPlan plan = JunkRemovalPlanner::build({candidate("a/x"), candidate("b/y")});
    // Pretends that each last path component is its own volume. The folders a and b and the files
    // x and y all differ, so the two items land on different volumes.
    environment_.volumeRoot = [](const platform::FileURL& url) -> std::optional<std::string> {
        return url.lastPathComponent();
    };
    const auto cross = run(plan);
    EXPECT_EQ(cross.measurement.quality, CapacityMeasurementQuality::crossVolumeUnsupported);
    EXPECT_TRUE(cross.measurement.capacityBefore);
    EXPECT_TRUE(cross.measurement.capacityAfter);
    // The folder that holds the first planned item is measured, not the item itself, because the
    // item may no longer exist when the second reading is taken.
    EXPECT_EQ(JunkRemovalExecutor::capacityMeasurementURL(plan).path(), cache("a"));

    std::atomic<int> inFlight{0};
    bool overlapped = false;
    environment_.performRemoval = [&](const platform::FileURL&, RemovalMode,
                                      const std::optional<RemovalFileIdentity>&) {
        // The replacement removes nothing. It stays busy for 2 milliseconds so that a second
        // removal running beside it would be noticed.
        if (++inFlight > 1)
            overlapped = true;
        std::this_thread::sleep_for(2ms);
        --inFlight;
    };
    tree_.file("a/x");
    tree_.file("b/y");
    // A width of 0 is raised to one removal at a time: the run neither stalls nor falls back to
    // the default width.
    run(JunkRemovalPlanner::build({candidate("a/x"), candidate("b/y")}), RemovalMode::permanent, {},
        0);
    EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

TEST(JunkPermanentRemoval, AnItemDeletedFromTheTrashTakesItsInfoFileAlong) {
    testing::ScopedHome home;
    home.dir().write("Downloads/old.zip", "zip");
    home.dir().write("Downloads/keep.zip", "zip");
    const platform::TrashResult trashed = platform::moveToTrash(home.path() + "/Downloads/old.zip");
    // A second item stays in the Trash, so the test can tell removing one record from clearing
    // them all.
    const platform::TrashResult kept = platform::moveToTrash(home.path() + "/Downloads/keep.zip");
    ASSERT_TRUE(trashed.succeeded()) << trashed.error;
    ASSERT_TRUE(fs::exists(trashed.infoPath));

    // Given the item's path inside the Trash, the removal has to find the matching info file by
    // itself. Without that step the record would remain for an item that no longer exists.
    performLiveRemoval(platform::FileURL(trashed.trashedPath), RemovalMode::permanent,
                       std::nullopt);
    EXPECT_FALSE(fs::exists(trashed.trashedPath));
    EXPECT_FALSE(fs::exists(trashed.infoPath));
    EXPECT_TRUE(fs::exists(kept.infoPath));
    // Outside the Trash there is no record to remove, and nothing else goes.
    home.dir().write("Library/Caches/x.cache", "x");
    performLiveRemoval(platform::FileURL(home.path() + "/Library/Caches/x.cache"),
                       RemovalMode::permanent, std::nullopt);
    EXPECT_FALSE(fs::exists(home.path() + "/Library/Caches/x.cache"));
    EXPECT_TRUE(fs::exists(kept.trashedPath));
}

}  // namespace
}  // namespace brivane
