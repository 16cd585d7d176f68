/*
 * Drives the Smart Care scanner through whole scans and cleans on a virtual clock. The fixture
 * builds the modules from scripted junk and clutter engines and from the performance and apps
 * adapters with stubbed sources; a test sets the findings, starts a phase, advances the clock, and
 * reads the state, the cards and the files in a temporary home. Holding the scheduler's background
 * work lets a test choose when an engine answers, which is how late answers, timeouts and stops
 * are staged. A clean needs a finished scan first, so scanToReview comes before
 * runSelectedActions. One test also runs the clutter page's view model, to compare its question
 * about last copies with the scanner's.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "platform/fs/trash.h"
#include "scan/execution_mode.h"
#include "smart_care_test_support.h"
#include "smartcare/smart_care_action_runner.h"
#include "smartcare/smart_care_modules.h"
#include "smartcare/smart_care_scanner.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::makeItem;
using testing::resultOf;
using testing::ScriptedEngine;

class PerformanceRecorder final : public PerformanceTaskExecutor {
  public:
    PerformanceTaskOutcome execute(const PerformanceTask& task, ExecutionMode,
                                   const std::shared_ptr<ScanCancellationToken>&) override {
        // The title is recorded before the throw, so ran lists the tasks that were tried, not
        // those that succeeded.
        ran.push_back(task.title());
        if (throws)
            throw Error("executor crashed");
        return {PerformanceExecutionOutcome::executed, std::nullopt};
    }
    std::vector<std::string> ran;
    bool throws = false;
};

// The callbacks handed to the scanner capture this and read the fields when they are called. A
// test can therefore change dryRun_, granted_ or owners_ after makeScanner and the running scanner
// sees it. Engines are different: their pointers are copied into the parts, so replacing one needs
// another makeScanner.
class ScannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The removal function stays the live one, so a clean really takes files away and tests
        // can look for them on disk. What is replaced is the mode, the journal, the running-app
        // check, which counts its calls and finds nothing running, and the capacity reading, which
        // gives no value.
        environment_ = JunkRemovalExecutorEnvironment::live();
        environment_.executionMode = ExecutionMode::live;
        environment_.auditSink = store_;
        environment_.owningAppIsRunning = [this](const platform::FileURL&) {
            ++ownerChecks_;
            return false;
        };
        environment_.capacityProvider = [](const platform::FileURL&) {
            return std::optional<std::int64_t>();
        };
        services_ = std::make_shared<SmartCareActionServices>();
        services_->isDryRun = [this] { return dryRun_; };
        // The return type has to be written out. Without it the lambda would return a copy of
        // environment_, whereas tests change the mode and the removal function later and need the
        // actions to see that.
        services_->junkEnvironment = [this]() -> const JunkRemovalExecutorEnvironment& {
            return environment_;
        };
        services_->clutterScope = [this] { return home_.path() + "/Downloads"; };
        services_->clutterDryRunPause = 0ns;
        services_->junkDryRunPause = 0ns;
        services_->performanceExecutor = performance_;

        gate_ = std::make_shared<RunningAppGate>(scheduler_, control_, [this] { return dryRun_; });
    }

    // Lets every task still waiting run to its end, so no coroutine outlives the test.
    void TearDown() override {
        // The reset and the dismissal come before the held work is released, so tasks that wake up
        // find their run already ended and do not start another phase. The hour on the virtual
        // clock then lets the remaining timers fire. scanner_ is null when a test made none.
        if (scanner_)
            scanner_->reset();
        gate_->dismiss();
        scheduler_.setBackgroundHeld(false);
        while (scheduler_.runOneHeldBackground()) {
        }
        scheduler_.advance(1h);
    }

    // May be called more than once in a test. The new scanner takes the engines as they are at
    // this call, and the assignment to watch_ replaces the connection to the scanner before it.
    // False gives a scanner with no modules.
    void makeScanner(bool withModules = true) {
        SmartCareModuleParts parts;
        parts.scheduler = &scheduler_;
        parts.services = services_;
        parts.pathRing = ring_;
        parts.junkEngine = junk_;
        parts.performanceEngine = performanceEngine_;
        parts.appsEngine = apps_;
        parts.clutterEngine = clutter_;
        SmartCareScanner::Dependencies deps;
        deps.scheduler = &scheduler_;
        deps.gate = gate_;
        // Keeps the paths asked about, so a test can tell a lookup with two junk files from no
        // lookup at all: in the second case lookedUp_ stays empty.
        deps.ownersForPaths = [this](const std::vector<std::string>& paths) {
            lookedUp_ = paths;
            return owners_;
        };
        deps.checkFullDiskAccess = [this] { return granted_; };
        deps.isDryRun = [this] { return dryRun_; };
        deps.beginJunkDiagnosticsSession = [this] { ++diagnosticsSessions_; };
        deps.pathRing = ring_;
        scanner_ = SmartCareScanner::make(
            withModules ? defaultModules(parts) : std::vector<AnyScannerModulePtr>{}, deps);
        // Records the states announced from here on, not the one the scanner starts in.
        // makeScanner does not empty states_, so a test that checks one phase clears the list just
        // before it.
        watch_ = scanner_->stateChanged().connect(
            [this](const SmartCareState& s) { states_.push_back(describe(s)); });
    }

    // Findings for every module: two junk files, a DNS task, an update, a duplicate.
    void scriptFindings() {
        // Real files of ten bytes each, matching the size given to the items below. This is where
        // the "20 B" on the junk card after a clean comes from.
        junkA_ = home_.dir().write("Library/Caches/com.example.app/a.db", "0123456789");
        junkB_ = home_.dir().write("Library/Caches/com.example.app/b.db", "0123456789");
        std::vector<ScanItem> junkItems;
        for (const auto& path : {junkA_, junkB_}) {
            ScanItem item = makeItem(path, 10, true, "Caches");
            item.classification = testing::junkClassification();
            item.displayName = fs::path(path).filename().string();
            junkItems.push_back(item);
        }
        junk_->answer(resultOf(junkItems));
        PerformanceOptimizationReport report;
        report.maintenanceTasks.push_back(PerformanceTask(PerformanceTask::Parameters{
            .kind = PerformanceTaskKind::flushDNS, .title = "Flush DNS Cache"}));
        // The performance and apps adapters read this report and the update list during the scan,
        // so both can be set or emptied after makeScanner, up to the moment the scan starts.
        performanceReport_ = report;
        updates_->updates = {{platform::FileURL("/Applications/A.app"),
                              "A",
                              "1.2",
                              "1.3",
                              100,
                              {SmartCareUpdateSource::Kind::macAppStore, ""},
                              std::nullopt,
                              std::nullopt}};
        dup_ = home_.dir().write("Downloads/copy (1).bin", "duplicate");
        ClutterFileItem duplicate;
        duplicate.id = duplicate.url = platform::FileURL(dup_);
        // The length of the text "duplicate" written to the file; the clutter card shows it as "9
        // B" once this copy has gone.
        duplicate.size = 9;
        duplicate.category = "Downloads";
        duplicate.kind = ClutterFileKind::duplicate;
        duplicate.isDefaultSelected = true;
        duplicate.subCategory = "abcd1234";
        // The copy the scan keeps, so the clean leaves one copy and asks nothing.
        ClutterFileItem original = duplicate;
        original.id = original.url =
            platform::FileURL(home_.dir().write("Downloads/copy.bin", "duplicate"));
        original.isDefaultSelected = false;
        clutter_->answer(SmartCareClutterScanEngine::resultFromDuplicates({duplicate, original}));
    }

    // Asks the current scanner on each call, so it stays right after a second makeScanner. An
    // unknown id gives null, and the tests use the result unchecked: pass one of the four ids, and
    // not with an empty module list.
    AnyScannerModulePtr module(const std::string& id) const {
        for (const auto& m : scanner_->modules()) {
            if (m->id() == id)
                return m;
        }
        return nullptr;
    }

    // Waits for the scan task to end, not for a given state: a scan with nothing actionable ends
    // in done instead of reviewing. ASSERT_TRUE leaves this helper and not the test that called
    // it, so a test that depends on the state checks it again.
    void scanToReview() {
        scanner_->startScan();
        ASSERT_TRUE(scheduler_.advanceUntil([&] { return !scanner_->scanTask(); }, 1h));
    }

    // Reports no application as unchecked, so the apps card's text depends on the update list
    // alone.
    class UpdatesDouble final : public ApplicationUpdateChecker {
      public:
        SmartCareUpdateCheck check(const std::vector<ApplicationModel>&,
                                   const ScanProgress&) override {
            return {updates, {}};
        }
        std::vector<SmartCareApplicationUpdate> updates;
    };

    // Declared first, so it is built before the other members and destroyed after them. The
    // temporary home is then in place for as long as the engines, the services and the scanner
    // exist.
    testing::ScopedHome home_;
    testing::TempDir journalDir_;
    // The initialiser reads journalDir_, which therefore has to be declared above this member.
    std::shared_ptr<JunkRemovalAuditStore> store_ = std::make_shared<JunkRemovalAuditStore>(
        journalDir_.path() + "/audit.jsonl", [] { return std::string("salt"); });
    JunkRemovalExecutorEnvironment environment_;
    int ownerChecks_ = 0;
    bool dryRun_ = false;
    bool granted_ = true;
    int diagnosticsSessions_ = 0;
    std::vector<RunningAppOwner> owners_;
    std::vector<std::string> lookedUp_;
    platform::VirtualScheduler scheduler_;
    testing::FakeAppControl control_;
    std::shared_ptr<RunningAppGate> gate_;
    std::shared_ptr<SmartCareActionServices> services_;
    std::shared_ptr<PerformanceRecorder> performance_ = std::make_shared<PerformanceRecorder>();
    std::shared_ptr<PathRingBuffer> ring_ = std::make_shared<PathRingBuffer>();
    std::shared_ptr<ScriptedEngine> junk_ = std::make_shared<ScriptedEngine>();
    PerformanceOptimizationReport performanceReport_;
    // Member initialisers run before SetUp, so services_ is still null here and the engine gets no
    // registry. A test that needs its task to reach the executor builds the engine again with
    // services_->performanceTasks, then makes a new scanner.
    std::shared_ptr<ScanEngine> performanceEngine_ =
        std::make_shared<SmartCarePerformanceScanEngine>(
            [this](const PerformanceCapabilityProgress&) { return performanceReport_; },
            services_ ? services_->performanceTasks : nullptr);
    std::shared_ptr<UpdatesDouble> updates_ = std::make_shared<UpdatesDouble>();
    // One default-made application is enough for the scan to have something to check; the updates
    // come from the double and do not depend on it.
    std::shared_ptr<ScanEngine> apps_ = std::make_shared<SmartCareAppsScanEngine>(
        [](const ScanProgress&) { return std::vector<ApplicationModel>(1); }, updates_);
    std::shared_ptr<ScriptedEngine> clutter_ = std::make_shared<ScriptedEngine>();
    std::shared_ptr<SmartCareScanner> scanner_;
    platform::ScopedConnection watch_;
    std::vector<std::string> states_;
    std::string junkA_, junkB_, dup_;
};

TEST_F(ScannerTest, AWholeRunOnTheVirtualClock) {
    makeScanner();
    // The performance adapter must hand its tasks to the services' registry.
    performanceEngine_ = std::make_shared<SmartCarePerformanceScanEngine>(
        [this](const PerformanceCapabilityProgress&) { return performanceReport_; },
        services_->performanceTasks);
    // The scanner made above already holds the first performance engine, so a second one is needed
    // to pick up the replacement.
    makeScanner();
    scriptFindings();
    const auto start = scheduler_.now();
    scanToReview();
    // The engines answer without using virtual time, so the scan lasts the 750 ms preflight plus
    // the minimum hold of 1800 ms for each of four modules, 7950 ms in all. A change to either
    // wait shows up here.
    EXPECT_EQ(scheduler_.now() - start, 750ms + 4 * 1800ms);
    EXPECT_EQ(states_,
              (std::vector<std::string>{"preparing", "scanning(junk)", "scanning(performance)",
                                        "scanning(apps)", "scanning(clutter)", "reviewing"}));
    EXPECT_EQ(module("junk")->status(), ModuleStatus::finished("L1\nL2"));
    EXPECT_EQ(module("performance")->status(), ModuleStatus::finished("1 task\nReady to run"));
    EXPECT_EQ(module("apps")->status(),
              ModuleStatus::finished("1 important update\nManual update required"));
    EXPECT_EQ(module("clutter")->status(),
              ModuleStatus::finished("1 duplicate download group\nRemovable"));
    EXPECT_FALSE(scanner_->isPathTickerRunning());

    states_.clear();
    std::vector<CleaningProgress> performanceProgress;
    platform::ScopedConnection progressWatch =
        module("performance")->objectWillChange().connect([&] {
            // objectWillChange fires before the value changes, so reading it at once would give
            // the old progress. Posting to the main queue reads it a turn later. Several notices
            // can lead to the same value, and the comparison with the last entry drops the
            // repeats.
            scheduler_.postMain([&] {
                const auto& p = module("performance")->cleaningProgress();
                if (performanceProgress.empty() || performanceProgress.back() != p) {
                    performanceProgress.push_back(p);
                }
            });
        });
    scanner_->runSelectedActions();
    ASSERT_TRUE(
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); }, 1h));
    EXPECT_EQ(performanceProgress,
              (std::vector<CleaningProgress>{
                  CleaningProgress::idle(),
                  CleaningProgress::working("Flush DNS Cache", 0,
                                            TaskKindIcon{PerformanceTaskKind::flushDNS}),
                  CleaningProgress::completed()}));
    EXPECT_EQ(states_, (std::vector<std::string>{"cleaning(junk)", "cleaning(performance)",
                                                 "cleaning(apps)", "cleaning(clutter)", "done"}));
    // The owner lookup gets the paths of the two selected junk files; the duplicate and the update
    // are not part of it.
    EXPECT_EQ(lookedUp_.size(), 2u);
    EXPECT_EQ(diagnosticsSessions_, 1);
    EXPECT_GT(ownerChecks_, 0);  // the junk removal ran with the running-app protection
    EXPECT_FALSE(fs::exists(junkA_));
    EXPECT_FALSE(fs::exists(junkB_));
    EXPECT_FALSE(fs::exists(dup_));
    EXPECT_EQ(performance_->ran, (std::vector<std::string>{"Flush DNS Cache"}));

    ASSERT_EQ(module("junk")->cleaningLog().size(), 1u);
    EXPECT_EQ(module("junk")->cleaningLog()[0].detail, "20 B · 2 items");
    EXPECT_EQ(module("junk")->status(), ModuleStatus::finished("20 B\nCleaned"));
    EXPECT_EQ(module("performance")->cleaningLog()[0].outcome, CleaningOutcome::success());
    EXPECT_EQ(module("performance")->status(), ModuleStatus::finished("1 task\nCompleted"));
    EXPECT_EQ(module("apps")->cleaningLog()[0].detail, "Update in the App Store");
    EXPECT_EQ(module("apps")->status(),
              ModuleStatus::finished("1 important update\nChecklist ready"));
    EXPECT_EQ(module("clutter")->status(), ModuleStatus::finished("9 B\nMoved to Trash"));
    for (const auto& m : scanner_->modules()) {
        EXPECT_EQ(m->cleaningProgress(), CleaningProgress::completed()) << m->id();
    }
    EXPECT_FALSE(scanner_->scanTask());
}

// The clock does not move here. The access check happens inside startScan itself, so the state has
// passed through preparing to permissionRequired by the time the call returns, without waiting for
// the preflight and without a scan task.
TEST_F(ScannerTest, WithoutFullDiskAccessNothingStarts) {
    granted_ = false;
    makeScanner();
    scanner_->startScan();
    EXPECT_EQ(states_, (std::vector<std::string>{"preparing", "permissionRequired"}));
    EXPECT_FALSE(scanner_->scanTask());
    EXPECT_FALSE(scanner_->isPathTickerRunning());
    for (const auto& m : scanner_->modules()) {
        EXPECT_EQ(m->status(), ModuleStatus::pending());
        EXPECT_TRUE(m->isSelectedForClean());
        EXPECT_FALSE(m->scanResult());
    }
}

TEST_F(ScannerTest, TheNoticeAfterAChangeReadsTheNewStateOncePerTurn) {
    granted_ = false;
    makeScanner();
    std::vector<std::string> seen;
    std::vector<std::optional<StateAnimation>> animations;
    platform::ScopedConnection onScanner =
        scanner_->objectDidChange().connect([&](const std::optional<StateAnimation>& animation) {
            seen.push_back(describe(scanner_->state()) +
                           (scanner_->showCleaningLog() ? " log" : "") +
                           (scanner_->pendingResetConfirmation() ? " reset" : ""));
            animations.push_back(animation);
        });
    std::vector<ModuleStatus> junkSeen;
    platform::ScopedConnection onModule = module("junk")->objectDidChange().connect(
        [&] { junkSeen.push_back(module("junk")->status()); });

    // Preparing (animated), then permission required (not), in one turn.
    scanner_->startScan();
    // Two state changes have already happened, yet nobody has been told. The notice goes out on a
    // later turn, and its listener then reads the last state, so preparing does not appear in
    // seen.
    EXPECT_TRUE(seen.empty());
    scheduler_.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"permissionRequired"}));
    // One notice stands for both changes and carries the animation of the first, although the
    // second had none. An animated change is not lost by being merged with a plain one.
    EXPECT_EQ(animations, (std::vector<std::optional<StateAnimation>>{
                              StateAnimation{StateAnimation::Kind::easeInOut, 0.45, 0}}));
    EXPECT_EQ(junkSeen, (std::vector<ModuleStatus>{ModuleStatus::pending()}));

    scanner_->setShowCleaningLog(true);
    scanner_->setPendingResetConfirmation(true);
    scheduler_.runUntilIdle();
    // Two setters in one turn make one more notice, which shows both flags. Neither change is
    // animated, so this notice carries no animation.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"permissionRequired", "permissionRequired log reset"}));
    EXPECT_EQ(animations.back(), std::nullopt);
}

// The two steps close in on the 750 ms limit from both sides: still preparing at 749 ms, done at
// 750 ms. With no modules there is no scanning state in between, and the preflight is waited out
// all the same.
TEST_F(ScannerTest, AnEmptyModuleListIsDoneAfterThePreflight) {
    makeScanner(false);
    scanner_->startScan();
    scheduler_.advance(749ms);
    EXPECT_EQ(scanner_->state(), SmartCareState::preparing());
    scheduler_.advance(1ms);
    EXPECT_EQ(scanner_->state(), SmartCareState::done());
}

// The hold counts from the start of the module, not from its answer. Junk answers 200 ms in, and
// 200 + 1599 = 1799 ms is still one short; the next millisecond completes 1800 and performance
// takes over. The card itself reads finished as soon as the answer is in.
TEST_F(ScannerTest, EachModuleStaysActiveForTheMinimumHold) {
    makeScanner();
    scriptFindings();
    scheduler_.setBackgroundHeld(true);
    scanner_->startScan();
    scheduler_.advance(750ms);
    EXPECT_EQ(scanner_->state(), SmartCareState::scanning("junk"));
    scheduler_.advance(200ms);
    scheduler_.runOneHeldBackground();  // the junk engine answers after 0.2 s
    EXPECT_EQ(module("junk")->status().kind, ModuleStatus::Case::finished);
    scheduler_.advance(1599ms);
    EXPECT_EQ(scanner_->state(), SmartCareState::scanning("junk"));
    scheduler_.advance(1ms);
    EXPECT_EQ(scanner_->state(), SmartCareState::scanning("performance"));
}

TEST_F(ScannerTest, ATimedOutModuleShowsItsErrorAndTheNextStillRuns) {
    makeScanner();
    scriptFindings();
    // Performance, apps and clutter are left without findings, and junk will time out, so the scan
    // has nothing to offer for cleaning at the end.
    performanceReport_ = {};
    updates_->updates.clear();
    clutter_->answer(ScanEngineResult{});
    scheduler_.setBackgroundHeld(true);
    scanner_->startScan();
    scheduler_.advance(750ms);
    // The junk engine never answers: after 300 s and the grace, its card shows the error.
    scheduler_.advance(330s);
    EXPECT_EQ(module("junk")->status(),
              ModuleStatus::error("Clean scan timed out. Try again later."));
    EXPECT_EQ(scanner_->state(), SmartCareState::scanning("performance"));
    // The later engines answer at once; the stuck junk engine stays held.
    scheduler_.setBackgroundHeld(false);
    // Two engines are held by now: junk, which is the older, and performance. Taking the newest
    // lets performance answer and leaves junk stuck. Apps and clutter start after the hold is
    // lifted, so they run without help.
    ASSERT_TRUE(scheduler_.runNewestHeldBackground());
    ASSERT_TRUE(scheduler_.advanceUntil([&] { return !scanner_->scanTask(); }, 1h));
    // Nothing else is actionable, so the phase ends done.
    EXPECT_EQ(scanner_->state(), SmartCareState::done());
}

TEST_F(ScannerTest, StopDuringScanAsksFirstThenKeepsWhatIsActionable) {
    makeScanner();
    scriptFindings();
    scheduler_.setBackgroundHeld(true);
    scanner_->startScan();
    scheduler_.advance(750ms);
    scheduler_.runOneHeldBackground();  // junk done
    scheduler_.advance(1800ms);
    EXPECT_EQ(scanner_->state(), SmartCareState::scanning("performance"));
    scanner_->requestStop();
    EXPECT_TRUE(scanner_->pendingStopConfirmation());
    // A second stop request while the question is open must change nothing. The generation number
    // would move if the scanner had begun a new phase or dropped the current one.
    const auto generation = scanner_->lifecycleGeneration();
    scanner_->requestStop();
    EXPECT_EQ(scanner_->lifecycleGeneration(), generation);
    // The screen's confirmation.
    scanner_->setPendingStopConfirmation(false);
    // The token is taken before the cancel, so it can still be looked at once the module has let
    // go of it.
    const auto token = module("performance")->module()->activeScanToken();
    scanner_->cancelScan();
    EXPECT_EQ(scanner_->state(), SmartCareState::reviewing());
    EXPECT_TRUE(token->isCancelled());
    EXPECT_EQ(module("performance")->status(), ModuleStatus::skipped());
    EXPECT_EQ(module("apps")->status(), ModuleStatus::skipped());
    EXPECT_EQ(module("clutter")->status(), ModuleStatus::skipped());
    // The performance engine answers late: its card takes the module's own outcome.
    scheduler_.runOneHeldBackground();
    scheduler_.advance(5s);
    EXPECT_EQ(scanner_->state(), SmartCareState::reviewing());
    // The late answer replaces "skipped" on the card, but the module stays unselected, so a
    // following clean would not take in results that came after the user stopped.
    EXPECT_EQ(module("performance")->status().kind, ModuleStatus::Case::finished);
    EXPECT_FALSE(module("performance")->isSelectedForClean());
    EXPECT_EQ(scanner_->currentDisplayPath(), "");
}

// The stop comes before the first engine has answered, so there is nothing to review and the
// scanner goes back to idle. In contrast to a stop that ends in review, a late answer here leaves
// no trace: the cards read pending.
TEST_F(ScannerTest, CancelWithNothingActionableGoesIdleAndDropsTheLateResult) {
    makeScanner();
    scriptFindings();
    scheduler_.setBackgroundHeld(true);
    scanner_->startScan();
    scheduler_.advance(750ms);
    const auto token = module("junk")->module()->activeScanToken();
    scanner_->cancelScan();
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
    EXPECT_TRUE(token->isCancelled());
    scheduler_.runOneHeldBackground();
    scheduler_.advance(10s);
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
    for (const auto& m : scanner_->modules())
        EXPECT_EQ(m->status(), ModuleStatus::pending());
}

TEST_F(ScannerTest, StartScanAgainStopsTheOldEngineAndStartsFresh) {
    makeScanner();
    scriptFindings();
    scheduler_.setBackgroundHeld(true);
    scanner_->startScan();
    scheduler_.advance(750ms);
    const auto oldToken = module("junk")->module()->activeScanToken();
    // No stop is asked for or confirmed here. Starting again is enough to cancel the running
    // engine's token and to return to preparing.
    scanner_->startScan();
    EXPECT_TRUE(oldToken->isCancelled());
    EXPECT_EQ(scanner_->state(), SmartCareState::preparing());
    scheduler_.setBackgroundHeld(false);
    scheduler_.runOneHeldBackground();  // the old engine's late answer changes nothing
    ASSERT_TRUE(scheduler_.advanceUntil([&] { return !scanner_->scanTask(); }, 1h));
    EXPECT_EQ(scanner_->state(), SmartCareState::reviewing());
}

TEST_F(ScannerTest, CancelDuringCleaningSettlesTheCards) {
    makeScanner();
    scriptFindings();
    scanToReview();
    ASSERT_EQ(scanner_->state(), SmartCareState::reviewing());
    scanner_->runSelectedActions();
    // Stopping at this state means that junk has been cleaned, performance is under way, and apps
    // and clutter have not begun. The checks below rely on that split.
    ASSERT_TRUE(scheduler_.advanceUntil(
        [&] { return scanner_->state() == SmartCareState::cleaning("performance"); }, 1h));
    // During cleaning requestStop neither asks nor stops. cancelScan does stop, and it ends in
    // done and not in reviewing, because part of the clean has already taken place.
    scanner_->requestStop();
    EXPECT_FALSE(scanner_->pendingStopConfirmation());
    EXPECT_EQ(scanner_->state(), SmartCareState::cleaning("performance"));
    scanner_->cancelScan();
    EXPECT_EQ(scanner_->state(), SmartCareState::done());
    EXPECT_FALSE(module("junk")->showsNotRunAfterCancellation());  // cleaned, keeps its log
    EXPECT_FALSE(module("junk")->cleaningLog().empty());
    EXPECT_TRUE(module("apps")->showsNotRunAfterCancellation());
    EXPECT_TRUE(module("clutter")->showsNotRunAfterCancellation());
    EXPECT_EQ(module("clutter")->status(), ModuleStatus::skipped());
    // Gives the interrupted clean time to go on if it could. The duplicate belongs to the last
    // module, so its still being there shows that the remaining modules did not run.
    scheduler_.advance(10s);
    EXPECT_EQ(scanner_->state(), SmartCareState::done());
    EXPECT_TRUE(fs::exists(dup_));
}

TEST_F(ScannerTest, StartScanDuringCleaningSupersedesTheClean) {
    makeScanner();
    scriptFindings();
    scanToReview();
    scanner_->runSelectedActions();
    ASSERT_TRUE(scheduler_.advanceUntil(
        [&] { return scanner_->state() == SmartCareState::cleaning("performance"); }, 1h));
    states_.clear();
    scanner_->startScan();
    ASSERT_TRUE(scheduler_.advanceUntil([&] { return !scanner_->scanTask(); }, 1h));
    // rfind with position 0 matches a prefix, so this catches "cleaning(...)" for whichever
    // module. The old clean must not announce a state while the new scan runs, nor reach the
    // duplicate afterwards.
    for (const auto& s : states_)
        EXPECT_EQ(s.rfind("cleaning", 0), std::string::npos) << s;
    EXPECT_TRUE(fs::exists(dup_));
}

TEST_F(ScannerTest, ResetClearsTheConfirmationsButNotTheLog) {
    makeScanner();
    // The open log is the one setting here that must outlive the reset; the two confirmations
    // belong to the run and go with it.
    scanner_->setShowCleaningLog(true);
    scanner_->requestReset();
    scanner_->setPendingStopConfirmation(true);
    scanner_->reset();
    EXPECT_FALSE(scanner_->pendingResetConfirmation());
    EXPECT_FALSE(scanner_->pendingStopConfirmation());
    EXPECT_TRUE(scanner_->showCleaningLog());
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
}

TEST_F(ScannerTest, ThePathTickerShowsTheNewestPath) {
    makeScanner();
    // With the engines held, nothing but the test writes to the ring. It is empty after 300 ms, so
    // the text is empty; a pushed path shows within 100 ms. When no newer path follows, the last
    // one stays instead of being cleared.
    scheduler_.setBackgroundHeld(true);
    scanner_->startScan();
    scheduler_.advance(300ms);
    EXPECT_EQ(scanner_->currentDisplayPath(), "");
    ring_->push("/Users/a/Library/Caches/x.db");
    scheduler_.advance(100ms);
    EXPECT_EQ(scanner_->currentDisplayPath(), "Caches/x.db");
    scheduler_.advance(500ms);
    EXPECT_EQ(scanner_->currentDisplayPath(), "Caches/x.db");
}

// A path reads as its folder and its name; a progress message that is no path reads as
// it came, with no folder put before it.
TEST(SmartCareShortDisplayPath, APathIsItsFolderAndNameAnyOtherTextAsItCame) {
    // Only a leading slash makes a text a path, so "~/Downloads/report.pdf" is not cut to its last
    // two parts. A trailing slash is ignored: "/Users/a/Library/Caches/" gives "Library/Caches". A
    // file directly under the root has no folder to name and stays "/x.db".
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"/Users/a/Library/Caches/x.db", "Caches/x.db"},
        {"/Users/a/Library/Caches/", "Library/Caches"},
        {"/x.db", "/x.db"},
        {"/", "/"},
        {"Finding applications through Spotlight...", "Finding applications through Spotlight..."},
        {"Applications/Photo Shrinker.app", "Applications/Photo Shrinker.app"},
        {"~/Downloads/report.pdf", "~/Downloads/report.pdf"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortDisplayPath(c.text), c.shown) << c.text;
    }
}

TEST_F(ScannerTest, NothingToCleanGoesStraightToDoneAndOutsideReviewNothingStarts) {
    makeScanner();
    // No scan has run, so the scanner is idle and not in review. The call must be ignored without
    // announcing a single state.
    scanner_->runSelectedActions();
    scheduler_.advance(1s);
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
    EXPECT_TRUE(states_.empty());
}

TEST_F(ScannerTest, OnlySelectedModulesAreCleanedAndTheOthersSkipped) {
    makeScanner();
    scriptFindings();
    scanToReview();
    module("junk")->setSelectedByUser(false);
    // Junk and apps are unticked as whole cards, while performance stays ticked and has its
    // entries cleared one level down. Both ways must count as nothing selected: the module is
    // skipped and gets no cleaning state.
    for (const auto& root : module("performance")->scanResult()->rootNodes)
        root->setIsSelected(false);
    module("apps")->setSelectedByUser(false);
    states_.clear();
    scanner_->runSelectedActions();
    ASSERT_TRUE(
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); }, 1h));
    EXPECT_EQ(states_, (std::vector<std::string>{"cleaning(clutter)", "done"}));
    EXPECT_TRUE(lookedUp_.empty());  // no junk selected: no owner lookup
    EXPECT_EQ(module("junk")->status(), ModuleStatus::skipped());
    EXPECT_EQ(module("performance")->status(), ModuleStatus::skipped());
    EXPECT_TRUE(fs::exists(junkA_));
    EXPECT_FALSE(fs::exists(dup_));
}

// A junk clean that takes the Trash's contents deletes them for good: the card says so
// before the run, the log and the result count the Trash apart from the other junk, in
// a dry run as what would have been.
TEST_F(ScannerTest, AJunkCleanThatEmptiesTheTrashSaysSoOnTheCardTheLogAndTheResult) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "live");
        dryRun_ = dryRun;
        // Both switches are needed. dryRun_ is what the scanner, the gate and the services ask,
        // while the junk removal takes its mode from the environment.
        environment_.executionMode = dryRun ? ExecutionMode::dryRun : ExecutionMode::live;
        makeScanner();
        scriptFindings();
        std::vector<ScanItem> items;
        for (const auto& path : {junkA_, junkB_}) {
            ScanItem item = makeItem(path, 10, true, "Caches");
            item.classification = testing::junkClassification();
            items.push_back(item);
        }
        std::vector<std::string> trashed;
        // The sizes are those of the items, not of the small files on disk. 2000 + 3000 gives the
        // 5 KB expected for the Trash, and the other junk stays apart with 2 × 10 = 20 bytes.
        for (const auto& [name, size] : {std::pair{"old report.pdf", 2000}, {"photo.jpg", 3000}}) {
            trashed.push_back(
                home_.dir().write(std::string(".local/share/Trash/files/") + name, "trashed"));
            ScanItem item = makeItem(trashed.back(), size, true, "System Trash");
            item.classification = testing::trashClassification();
            items.push_back(item);
        }
        // Replaces the answer set by scriptFindings, which has no Trash items. The card's second
        // line must then be the Trash notice and not "Cleanable".
        junk_->answer(resultOf(items, true, "5 KB of junk", "Cleanable"));
        scanToReview();

        // The card, before anything runs.
        const auto& card = module("junk")->status().text;
        EXPECT_EQ(card.substr(card.find('\n') + 1), "Empties the Trash: 2 items, 5 KB") << card;
        module("performance")->setSelectedByUser(false);
        module("apps")->setSelectedByUser(false);
        module("clutter")->setSelectedByUser(false);
        scanner_->runSelectedActions();
        ASSERT_TRUE(scheduler_.advanceUntil(
            [&] { return scanner_->state() == SmartCareState::done(); }, 1h));

        // The log: the other junk on its row, the Trash on its own.
        std::map<std::string, std::string> details;
        for (const auto& row : module("junk")->cleaningLog())
            details[row.name] = row.detail;
        const std::string trashRow = dryRun ? "Would Empty the Trash" : "Emptied the Trash";
        // Stops before the lookups below, since operator[] on a map adds an empty entry for a
        // missing name and would hide that the row is absent.
        ASSERT_TRUE(details.count(trashRow));
        EXPECT_EQ(details[trashRow],
                  dryRun ? "Dry run: 5 KB \u00B7 2 items" : "5 KB \u00B7 2 items");
        EXPECT_EQ(details["Clean"], dryRun ? "Dry run: " + summaryRowDetail(2, 20, true)
                                           : summaryRowDetail(2, 20, true));
        // The result, on the card.
        const auto& after = module("junk")->status().text;
        EXPECT_NE(after.find(emptiedTrashText(2, 5000, dryRun)), std::string::npos) << after;
        // The files exist exactly when the run was dry, so one comparison covers both modes: gone
        // after a live run, untouched after a dry one.
        for (const auto& path : trashed)
            EXPECT_EQ(fs::exists(path), dryRun) << path;
        scanner_->reset();
    }
}

// An unticked card reads "Skipped" at the finish whether or not its scan found anything;
// a ticked card with nothing to do keeps its result.
TEST_F(ScannerTest, AnUntickedCardIsSkippedEvenWithNothingFound) {
    const struct {
        const char* name;
        bool performanceTicked;
        bool appsTicked;
        ModuleStatus::Case performance;
        ModuleStatus::Case apps;
    } cases[] = {
        {"both unticked", false, false, ModuleStatus::Case::skipped, ModuleStatus::Case::skipped},
        {"both ticked", true, true, ModuleStatus::Case::finished, ModuleStatus::Case::finished},
        {"one of each", false, true, ModuleStatus::Case::skipped, ModuleStatus::Case::finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeScanner();
        scriptFindings();
        // Junk and clutter keep their findings, so the scan still ends in review and the clean
        // really runs. That is what lets the finish settle the two empty cards.
        performanceReport_ = {};    // nothing to run
        updates_->updates.clear();  // nothing to update
        scanToReview();
        ASSERT_TRUE(module("performance")->isResultEmpty());
        ASSERT_TRUE(module("apps")->isResultEmpty());
        module("performance")->setSelectedByUser(c.performanceTicked);
        module("apps")->setSelectedByUser(c.appsTicked);
        scanner_->runSelectedActions();
        ASSERT_TRUE(scheduler_.advanceUntil(
            [&] { return scanner_->state() == SmartCareState::done(); }, 1h));
        EXPECT_EQ(module("performance")->status().kind, c.performance);
        EXPECT_EQ(module("apps")->status().kind, c.apps);
        // The result it found stays on the card beside "Skipped".
        EXPECT_TRUE(module("performance")->scanResult());
        scanner_->reset();
    }
}

TEST_F(ScannerTest, AFailingActionShowsItsErrorAndTheCleanGoesOn) {
    makeScanner();
    scriptFindings();
    performance_->throws = true;
    // The rebuilt engine registers its task where the action looks for it, so the executor is
    // reached and its throw is what the card reports. The findings set above still hold, because
    // the new callback reads the same report.
    performanceEngine_ = std::make_shared<SmartCarePerformanceScanEngine>(
        [this](const PerformanceCapabilityProgress&) { return performanceReport_; },
        services_->performanceTasks);
    makeScanner();
    scanToReview();
    scanner_->runSelectedActions();
    ASSERT_TRUE(
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); }, 1h));
    EXPECT_EQ(module("performance")->status().kind, ModuleStatus::Case::error);
    // Clutter is cleaned after performance, so the missing duplicate shows that the error did not
    // end the clean.
    EXPECT_FALSE(fs::exists(dup_));
    // The card keeps the outcome of each clean until the next run or a reset.
    ASSERT_TRUE(module("performance")->lastClean());
    EXPECT_TRUE(module("performance")->lastClean()->threw);
    ASSERT_TRUE(module("clutter")->lastClean());
    EXPECT_FALSE(module("clutter")->lastClean()->failed());
    // The group has two copies and one was selected, so one is processed; the kept original does
    // not count.
    EXPECT_EQ(module("clutter")->lastClean()->processedCount, 1);
    scanner_->reset();
    EXPECT_FALSE(module("performance")->lastClean());
    EXPECT_FALSE(module("clutter")->lastClean());
}

TEST_F(ScannerTest, RunningOwnersGoThroughTheGate) {
    makeScanner();
    scriptFindings();
    owners_ = {{"com.example.app", "Example"}};
    scanToReview();
    scanner_->runSelectedActions();
    // No time needs to pass: the owner lookup and the prompt follow within the turns already
    // queued. The clean does not begin until the gate has an answer, so the state is checked after
    // that.
    scheduler_.runUntilIdle();
    ASSERT_TRUE(gate_->prompt());
    EXPECT_EQ(gate_->prompt()->owners, owners_);
    // Cancelling at the gate gives up the clean and not the review. The findings stay, which is
    // why the second half can run the actions again without a new scan.
    gate_->resolve(RunningAppDecision::cancel());
    scheduler_.advance(5s);
    EXPECT_EQ(scanner_->state(), SmartCareState::reviewing());
    EXPECT_TRUE(fs::exists(junkA_));

    // Quit and clean in a dry run: the clean runs without the running-app check.
    dryRun_ = true;
    environment_.executionMode = ExecutionMode::dryRun;
    ownerChecks_ = 0;
    scanner_->runSelectedActions();
    scheduler_.runUntilIdle();
    ASSERT_TRUE(gate_->prompt());
    gate_->resolve(RunningAppDecision::quitAndClean(true));
    ASSERT_TRUE(
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); }, 1h));
    // Quit and clean turns the running-app check off for the removal, hence no calls. In the dry
    // run the files stay and no application is opened again, even though the answer was given with
    // true.
    EXPECT_EQ(ownerChecks_, 0);
    EXPECT_FALSE(gate_->prompt());
    EXPECT_TRUE(control_.opened.empty());
    EXPECT_TRUE(fs::exists(junkA_));
}

TEST_F(ScannerTest, SkipCleansWithProtection) {
    makeScanner();
    scriptFindings();
    owners_ = {{"com.example.app", "Example"}};
    scanToReview();
    scanner_->runSelectedActions();
    scheduler_.runUntilIdle();
    gate_->resolve(RunningAppDecision::skip());
    ASSERT_TRUE(
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); }, 1h));
    // Skip goes on without quitting anything, so the removal must still ask whether the owner of a
    // file is running. Quit and clean is the case where that check is left out.
    EXPECT_GT(ownerChecks_, 0);
}

TEST_F(ScannerTest, AStateChangeDuringTheOwnerLookupDropsIt) {
    makeScanner();
    scriptFindings();
    owners_ = {{"com.example.app", "Example"}};
    scanToReview();
    // The lookup runs in the background. Holding it opens a gap between Run and the owners'
    // arrival, and the reset falls into that gap.
    scheduler_.setBackgroundHeld(true);
    scanner_->runSelectedActions();
    scheduler_.runUntilIdle();
    scanner_->reset();
    scheduler_.setBackgroundHeld(false);
    // The lookup now returns an owner, which would normally open the prompt. The scanner has moved
    // on since, so the answer must be dropped and the state stay idle.
    scheduler_.runOneHeldBackground();
    EXPECT_FALSE(gate_->prompt());
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

TEST_F(ScannerTest, StopAndCancelInTheOtherPhases) {
    makeScanner();
    scriptFindings();
    // While preparing: the stop is confirmed first; with nothing found yet it goes idle.
    scanner_->startScan();
    scanner_->requestStop();
    EXPECT_TRUE(scanner_->pendingStopConfirmation());
    scanner_->setPendingStopConfirmation(false);
    scanner_->cancelScan();
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
    // Well past the 750 ms preflight. The cancelled start must not wake up later and begin
    // scanning.
    scheduler_.advance(1min);
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());

    // In review a stop needs no confirmation and keeps the findings.
    scanToReview();
    scanner_->requestStop();
    EXPECT_FALSE(scanner_->pendingStopConfirmation());
    EXPECT_EQ(scanner_->state(), SmartCareState::reviewing());

    // When done, the hero button asks for a reset.
    scanner_->runSelectedActions();
    ASSERT_TRUE(
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); }, 1h));
    scanner_->requestReset();
    EXPECT_TRUE(scanner_->pendingResetConfirmation());
    scanner_->reset();
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
    scheduler_.runUntilIdle();  // the cards follow their modules one turn later
    for (const auto& m : scanner_->modules()) {
        EXPECT_EQ(m->status(), ModuleStatus::pending());
        EXPECT_TRUE(m->cleaningLog().empty());
    }
}

TEST_F(ScannerTest, AJunkRemovalStoppedEarlyEndsTheClean) {
    makeScanner();
    scriptFindings();
    scanToReview();
    // Copied before the member is replaced, and captured by value. The wrapper calls this copy;
    // going through environment_.performRemoval would call the wrapper itself without end.
    const auto live = environment_.performRemoval;
    environment_.performRemoval = [this, live](const platform::FileURL& url, RemovalMode mode,
                                               const std::optional<RemovalFileIdentity>& id) {
        // The executor's own stop: later items do not start.
        if (auto token = module("junk")->module()->activeActionToken())
            token->cancel();
        live(url, mode, id);
    };
    states_.clear();
    scanner_->runSelectedActions();
    ASSERT_TRUE(
        scheduler_.advanceUntil([&] { return scanner_->state() == SmartCareState::done(); }, 1h));
    // The token is cancelled just before the first file is removed, and that removal still
    // completes. After it the clean ends as a whole: the later modules get no cleaning state, the
    // executor is not called, and the apps card keeps its scan result.
    EXPECT_EQ(states_, (std::vector<std::string>{"cleaning(junk)", "done"}));
    EXPECT_TRUE(performance_->ran.empty());
    EXPECT_TRUE(fs::exists(dup_));
    EXPECT_EQ(module("apps")->status().kind, ModuleStatus::Case::finished);
}

TEST_F(ScannerTest, AnAbandonedEngineWritesNoMorePathsToTheRing) {
    makeScanner();
    std::shared_ptr<ScanCancellationToken> seen;
    // The answer is a function that runs as the engine, inside the clock's advance. It can
    // therefore reset the scanner between two progress calls and report a path while its own scan
    // is already abandoned.
    junk_->answer([&](const ScanProgress& progress) {
        progress("/Users/a/first");
        seen = ScanCancellationToken::current();
        scanner_->reset();  // abandoned while it runs
        progress("/Users/a/late");
        return ScanEngineResult{};
    });
    scanner_->startScan();
    scheduler_.advance(750ms);
    // Shows that the engine ran and had a token installed; without this the check on the ring
    // would say nothing about a late path.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->isCancelled());
    EXPECT_EQ(ring_->pop(), "/Users/a/first");  // "late" never arrived
}

// ---- Never every copy of a duplicate without asking, on either path

struct LastCopyRun {
    bool asked = false;
    std::vector<ClutterLastCopyGroup> groups;
};

// One row is run on both paths. The expected values are split because cancelling differs: in the
// second row the page leaves b (1).bin in place, while Smart Care still removes it. The picked
// numbers are positions in the list a.bin, a (1).bin, a copy.bin.
struct LastCopyCase {
    const char* name;
    std::vector<int> picked;  // of the three copies of a.bin
    bool dryRun;
    bool moveAll;  // the answer, when asked
    bool asks;
    // Copies of a.bin left on disk, and whether the picked copy of b.bin went, on the
    // clutter page (whose Cancel drops the whole removal) and in Smart Care (whose
    // Cancel keeps the group and cleans the rest).
    int leftOnPage;
    bool bGoneOnPage;
    int leftInSmartCare;
    bool bGoneInSmartCare;
};

TEST_F(ScannerTest, EveryCopyOfAGroupIsMovedOnlyAfterTheSameQuestionOnBothPaths) {
    // The question depends on whether a copy would remain, not on the mode: picking all three asks
    // in a dry run too, picking 1 and 2 does not. In the live rows without a question, 1 of 3
    // copies is left for two picks and 3 for none; a dry run leaves 3 whatever is picked.
    const std::vector<LastCopyCase> cases = {
        {"all, live, move all", {0, 1, 2}, false, true, true, 0, true, 0, true},
        {"all, live, cancel", {0, 1, 2}, false, false, true, 3, false, 3, true},
        {"all, dry run, move all", {0, 1, 2}, true, true, true, 3, false, 3, false},
        {"all, dry run, cancel", {0, 1, 2}, true, false, true, 3, false, 3, false},
        {"all but one, live", {1, 2}, false, true, false, 1, true, 1, true},
        {"all but one, dry run", {1, 2}, true, true, false, 3, false, 3, false},
        {"none, live", {}, false, true, false, 3, true, 3, true},
        {"none, dry run", {}, true, true, false, 3, false, 3, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        for (const bool smartCare : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (smartCare ? ", Smart Care" : ", clutter page"));
            // The rounds share one temporary home, so each gets its own folder. Copies removed or
            // left behind by one round cannot change the counts of the next.
            const std::string folder = "Downloads/Run" + std::to_string(++round) + "/";
            const auto copyOf = [&](const std::string& name, const std::string& group,
                                    const std::string& bytes, bool selected) {
                ClutterFileItem item;
                item.id = item.url = platform::FileURL(home_.dir().write(folder + name, bytes));
                item.size = static_cast<std::int64_t>(bytes.size());
                item.category = "Downloads";
                item.kind = ClutterFileKind::duplicate;
                item.subCategory = group;
                item.isDefaultSelected = selected;
                return item;
            };
            std::vector<ClutterFileItem> copies;
            int index = 0;
            for (const char* name : {"a.bin", "a (1).bin", "a copy.bin"}) {
                const bool picked =
                    std::find(c.picked.begin(), c.picked.end(), index++) != c.picked.end();
                copies.push_back(copyOf(name, "a", std::string(1000, 'a'), picked));
            }
            // Another group, one of whose two copies is always picked.
            const ClutterFileItem keptB = copyOf("b.bin", "b", "other bytes", false);
            const ClutterFileItem goneB = copyOf("b (1).bin", "b", "other bytes", true);
            std::vector<ClutterFileItem> all = copies;
            all.push_back(keptB);
            all.push_back(goneB);
            dryRun_ = c.dryRun;
            // The page is given nothing but a scheduler, so a dry run can reach it only through
            // this scoped mode. Being optional, the mode is set for the dry rows alone and ends
            // with the round.
            std::optional<ScopedExecutionMode> mode;
            if (c.dryRun)
                mode.emplace(ExecutionMode::dryRun);

            LastCopyRun run;
            if (smartCare) {
                clutter_->answer(SmartCareClutterScanEngine::resultFromDuplicates(all));
                makeScanner();
                scanToReview();
                ASSERT_EQ(scanner_->state(), SmartCareState::reviewing());
                scanner_->runSelectedActions();
                scheduler_.runUntilIdle();
                if (scanner_->pendingLastCopyQuestion()) {
                    run.asked = true;
                    run.groups = scanner_->pendingLastCopyQuestion()->groups;
                    // Unanswered, nothing runs.
                    scheduler_.advance(1min);
                    EXPECT_EQ(scanner_->state(), SmartCareState::reviewing());
                    EXPECT_TRUE(fs::exists(copies[0].url.path()));
                    scanner_->answerLastCopyQuestion(c.moveAll);
                }
                EXPECT_FALSE(scanner_->pendingLastCopyQuestion());
                EXPECT_TRUE(scheduler_.advanceUntil(
                    [&] { return scanner_->state() == SmartCareState::done(); }, 1h));
            } else {
                // The page works on a scheduler of its own, separate from the scanner's, and it
                // must be advanced and drained before the files are counted.
                auto pageScheduler = std::make_shared<testing::ManualScheduler>();
                ClutterViewModel::Dependencies deps;
                deps.scheduler = pageScheduler;
                auto page = ClutterViewModel::make(std::move(deps));
                ClutterReport report;
                report.duplicates = all;
                page->setReport(report);
                std::set<platform::FileURL> selection;
                // The page's selection is built from the same flag that ticks the items in Smart
                // Care, so both paths start from the same picks.
                for (const ClutterFileItem& item : all) {
                    if (item.isDefaultSelected)
                        selection.insert(item.url);
                }
                page->setSelectedItemURLs(selection);
                page->removeSelected(ClutterManagerCategory::duplicates);
                // There may be no presentation at all, for instance with nothing to confirm, so
                // the pointer is tested before its phase. A phase other than confirming means the
                // removal went ahead unasked.
                if (page->cleanupPresentation() &&
                    page->cleanupPresentation()->phase ==
                        ClutterCleanupPresentation::Phase::confirming()) {
                    run.asked = true;
                    run.groups = page->cleanupPresentation()->lastCopyGroups;
                    if (c.moveAll)
                        page->confirmCleanup();
                    else
                        page->cancelCleanup();
                }
                pageScheduler->advanceSeconds(10);
                pageScheduler->drain();
            }

            EXPECT_EQ(run.asked, c.asks);
            // The b group is never in the question, since one of its two copies is kept. With
            // every copy of a.bin picked there is exactly one group, of 3 × 1000 bytes, and the
            // message shows that as 3 KB.
            EXPECT_EQ(run.groups.size(), c.asks ? 1u : 0u);
            if (c.asks && run.groups.size() == 1) {
                // The same group, with its own bytes: the question's figure.
                EXPECT_EQ(run.groups[0].name, "a.bin");
                EXPECT_EQ(run.groups[0].count, 3);
                EXPECT_EQ(lastCopyBytes(run.groups), 3000);
                EXPECT_EQ(lastCopyAlert({run.groups}).message,
                          "a.bin\nNo copy of this file would be kept \u00B7 3 KB");
            }
            int left = 0;
            for (const ClutterFileItem& copy : copies)
                left += fs::exists(copy.url.path()) ? 1 : 0;
            EXPECT_EQ(left, smartCare ? c.leftInSmartCare : c.leftOnPage);
            EXPECT_EQ(!fs::exists(goneB.url.path()),
                      smartCare ? c.bGoneInSmartCare : c.bGoneOnPage);
            EXPECT_TRUE(fs::exists(keptB.url.path()));
        }
    }
}

// U+202E reverses the text after it on screen, so this name would seem to end in ".jpg"; the alert
// writes the character out as a visible code instead. The figure adds the groups' own bytes,
// 2,000,000 + 1,000,000, and does not multiply them by the copy counts 2 and 3.
TEST(LastCopyAlertTest, NamesFromDiskCannotPassForOthersAndTheFigureIsTheGroups) {
    const SmartCareLastCopyAlert alert =
        lastCopyAlert({{{"evil\u202Egpj.exe", 2, 2'000'000, {}}, {"b.pdf", 3, 1'000'000, {}}}});
    EXPECT_EQ(alert.title, "Move All Copies to the Trash?");
    EXPECT_EQ(alert.message,
              "evil<U+202E>gpj.exe and b.pdf\nNo copy of these 2 files would be kept \u00B7 3 MB");
    EXPECT_EQ(alert.cancelText, "Cancel");
    EXPECT_EQ(alert.confirmText, "Move All Copies");
}

TEST_F(ScannerTest, TheLastCopyQuestionWaitsAndGoesWithAReset) {
    makeScanner();
    const std::string a = home_.dir().write("Downloads/a.bin", "same");
    const std::string b = home_.dir().write("Downloads/b.bin", "same");
    std::vector<ClutterFileItem> both;
    for (const std::string& path : {a, b}) {
        ClutterFileItem item;
        item.id = item.url = platform::FileURL(path);
        item.size = 4;
        item.kind = ClutterFileKind::duplicate;
        item.subCategory = "ab";
        // Both copies are selected and share one group key, so the clean would leave none. That is
        // what raises the question.
        item.isDefaultSelected = true;
        both.push_back(item);
    }
    clutter_->answer(SmartCareClutterScanEngine::resultFromDuplicates(both));
    scanToReview();
    scanner_->runSelectedActions();
    scheduler_.runUntilIdle();
    ASSERT_TRUE(scanner_->pendingLastCopyQuestion());
    // A second Run while it is asked changes nothing.
    scanner_->runSelectedActions();
    scheduler_.runUntilIdle();
    EXPECT_EQ(scanner_->state(), SmartCareState::reviewing());
    scanner_->reset();
    EXPECT_FALSE(scanner_->pendingLastCopyQuestion());
    scanner_->answerLastCopyQuestion(true);  // too late: nothing to answer
    // Had the late "yes" been accepted, the minute would have let the clean finish. Idle and both
    // files in place show that the reset took the question with it.
    scheduler_.advance(1min);
    EXPECT_EQ(scanner_->state(), SmartCareState::idle());
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
}

}  // namespace
}  // namespace brivane
