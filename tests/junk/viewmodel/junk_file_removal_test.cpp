/*
 * Checks that JunkCleanupViewModel removes the right files from a real temporary home folder and
 * reports the run through its state, tree, texts and journal. The fixture wires the model to a
 * virtual scheduler, a running-app gate and a fake application control, so a test decides when
 * waits and background work go on. A typical test writes files, passes matching leaves through
 * adopt to get targets, starts a removal and calls settle before reading the report. Removals
 * start with requestJunkRemoval, which may stop at the gate's prompt, or with removeJunkFiles,
 * which is handed its stance on running applications.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/junk_removal_error.h"
#include "junk/scan/fake_scan_task.h"
#include "junk/scan/junk_scan_engine.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk/viewmodel/junk_removal_card_texts.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "junk_test_support.h"
#include "scan/byte_count_format.h"
#include "scan/scan_tree_builder.h"
#include "shared/running_app_gate.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Category = JunkCleanupManagerCategory;
using Kind = JunkFileRemovalState::Case;

// The default classification for leaves. Two tests vary it: one passes nullopt and expects a
// failure, the other changes only the reason to logs and gets removal by age.
const RemovalClassification kJunk{RemovalContentClass::regenerableJunk,
                                  Recoverability::systemRegenerates, RemovalReason::userCache,
                                  ClassificationConfidence::high};

// Applications that run until asked to quit, and what was opened again.
class FakeControl final : public RunningAppControl {
  public:
    // The bundle path is derived from the id, so com.example.editor gives
    // /Applications/com.example.editor.app. requestQuit and isTerminated rebuild that same string
    // to find the id again, so the format has to stay equal in all three methods.
    std::vector<RunningAppInstance> instances(const std::string& bundleID) override {
        if (!running.count(bundleID))
            return {};
        return {{100, "/Applications/" + bundleID + ".app/Contents/MacOS/app",
                 "/Applications/" + bundleID + ".app"}};
    }
    void requestQuit(const RunningAppInstance& instance) override {
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (instance.bundlePath == "/Applications/" + *it + ".app") {
                // Erasing invalidates the iterator, so the method has to return before the loop
                // increments it.
                running.erase(it);
                return;
            }
        }
    }
    // Terminated means absent from the running set, so the answer turns true as soon as
    // requestQuit has erased the id. An application that was never started also counts as
    // terminated.
    bool isTerminated(const RunningAppInstance& instance) override {
        for (const auto& id : running) {
            if (instance.bundlePath == "/Applications/" + id + ".app")
                return false;
        }
        return true;
    }
    void openInBackground(const RunningAppInstance& instance) override {
        // The path is recorded before the hook runs, so a callback already finds it in the list.
        // The id is not put back into the running set.
        reopened.push_back(instance.bundlePath);
        if (onOpen)
            onOpen();
    }

    std::set<std::string> running;
    std::vector<std::string> reopened;
    // Lets a test look at the model at the very moment of reopening; it stays empty unless a test
    // sets it.
    std::function<void()> onOpen;
};

// The two waits add up to 100ms of scheduler time, far below the 1min limit the tests give
// advanceUntil, so a wait that runs out still ends inside a test.
RunningAppGate::Timing quickTiming() {
    RunningAppGate::Timing timing;
    timing.gracefulWait = 50ms;
    timing.gracefulPoll = 1ms;
    timing.finalGrace = 50ms;
    timing.finalPoll = 1ms;
    return timing;
}

class JunkFileRemovalTest : public ::testing::Test {
  protected:
    // Completes the environment before assigning it to the services, and the services before they
    // are moved into the model. A test that changes environment_ later has to build a new model
    // from it, as EveryOutcomeKindLandsInItsGroup does.
    void SetUp() override {
        environment_ = JunkRemovalExecutorEnvironment::live();
        environment_.auditSink = store_;
        // Reads the running set at the time of the call, not at setup. The same path is therefore
        // owned before the editor quits and free afterwards, which is what lets the quit-and-clean
        // run remove it.
        environment_.owningAppIsRunning = [this](const platform::FileURL& url) {
            return url.path().find("com.example.editor") != std::string::npos &&
                   control_.running.count("com.example.editor") > 0;
        };
        // Each reading is 1000 above the last, so the first call gives 1000 and the second 2000.
        // Two readings around a run then differ by a known step, whatever happens on the real
        // disk.
        environment_.capacityProvider = [this](const platform::FileURL&) {
            return std::optional<std::int64_t>(capacity_ += 1000);
        };
        auto services = testing::quietServices(scheduler_);
        services.removalEnvironment = environment_;
        // Asked through a callback, so a test can set dryRun_ after SetUp has built the model. The
        // gate reads the same flag through its own callback.
        services.isDryRun = [this] { return dryRun_; };
        services.runningAppOwners = [this](const std::vector<std::string>& paths) {
            std::vector<RunningAppOwner> owners;
            for (const auto& path : paths) {
                if (path.find("com.example.editor") != std::string::npos &&
                    control_.running.count("com.example.editor")) {
                    owners.push_back({"com.example.editor", "Editor"});
                    // One match is enough: the owner is listed once, however many of the paths
                    // belong to it. With no match the list stays empty and the gate has nothing to
                    // ask about.
                    break;
                }
            }
            return owners;
        };
        // The model and the test share one gate, so a test can read the prompt and answer it
        // directly through gate_.
        services.gate = gate_;
        services.beginDiagnosticsSession = [this] { ++sessions_; };
        // Keeps a copy of the execution report of each run, which is a different type from the
        // report in the model's state. A run that publishes nothing to the state can still be
        // examined here.
        services.recordDiagnostics = [this](const JunkRemovalExecutionReport& report) {
            recorded_.push_back(report);
        };
        model_ = JunkCleanupViewModel::create(std::move(services));
    }
    // Clears a prompt that was left open, lets held background work go and runs what is due within
    // an hour of virtual time. The callbacks from SetUp capture this, so leftover work should run
    // while the fixture's members still exist.
    void TearDown() override {
        gate_->dismiss();
        scheduler_->setBackgroundHeld(false);
        scheduler_->advance(1h);
    }

    // Resolves against the same folder as tree_, so tree_.file("a") and cache("a") mean the same
    // file.
    std::string cache(const std::string& relative) const {
        return home_.path() + "/Library/Caches/" + relative;
    }
    // symlink_status does not follow links, so a link whose target is gone would still count as
    // existing.
    bool exists(const std::string& relative) const {
        return fs::exists(fs::symlink_status(cache(relative)));
    }
    // A selected leaf for each relative path, as the review shows them.
    ScanNodePtr leafFor(const std::string& relative, std::int64_t size = 100,
                        std::optional<RemovalClassification> classification = kJunk) {
        // The size is what a scan would claim, 100 by default, and need not match the file on
        // disk. The file need not exist either, which is how the tests stage items that vanished
        // after the scan.
        return makeScanNode({.name = relative,
                             .path = cache(relative),
                             .category = "Caches",
                             .size = size,
                             .isDefaultSelected = true,
                             .classification = classification});
    }
    // Puts the leaves into the model both as a tree and as a flat item list, the two forms a scan
    // result carries. Each leaf must have a path, as it is dereferenced unchecked. All leaves land
    // under System Junk and Caches, even those whose path lies elsewhere.
    std::vector<JunkFileRemovalTarget> adopt(ScanNodeList leaves) {
        ScanEngineResult result = testing::resultWith(
            {testing::junkGroup("System Junk", {testing::junkGroup("Caches", leaves)})});
        ScanItem item;
        for (const auto& leaf : leaves) {
            item.url = platform::FileURL(*leaf->path());
            item.displayName = leaf->name();
            item.size = leaf->size();
            item.group = "System Junk";
            item.category = "Caches";
            item.isDefaultSelected = true;
            result.items.push_back(item);
        }
        model_->adoptScanResult(result);
        // The targets are read back from the model's tree instead of being made from the
        // arguments, so a leaf that is not selected yields no target.
        return selectedFileRemovalTargets(model_->rootNodes(Category::systemJunk));
    }
    // Waits up to a virtual minute for the removal to stop being busy. The extra second then runs
    // work that was queued as the run ended, so the tests read a state that has come to rest.
    void settle() {
        scheduler_->advanceUntil([this] { return !model_->isJunkFileRemovalBusy(); }, 1min);
        scheduler_->advance(1s);
    }
    // Dereferences the state's report without a check, so it may be called only once a run has
    // published one. Asserting Kind::finished first stops a test before it reads a missing report.
    const JunkFileRemovalReport& report() const { return *model_->junkFileRemovalState().report; }

    // Declared first because tree_ and journal_ take their paths from it while they are
    // constructed. It is also destroyed last, after everything that points into that folder.
    testing::ScopedHome home_;
    testing::FixtureTree tree_{home_.path() + "/Library/Caches"};
    const std::string journal_ = home_.path() + "/journal/junk-removal-audit.jsonl";
    std::shared_ptr<JunkRemovalAuditStore> store_ =
        std::make_shared<JunkRemovalAuditStore>(journal_, [] { return "salt"; });
    JunkRemovalExecutorEnvironment environment_;
    std::int64_t capacity_ = 0;
    bool dryRun_ = false;
    int sessions_ = 0;
    std::vector<JunkRemovalExecutionReport> recorded_;
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    FakeControl control_;
    // Built from *scheduler_ and control_, so both have to be declared above it; members are
    // initialised in declaration order and destroyed in reverse.
    std::shared_ptr<RunningAppGate> gate_ = std::make_shared<RunningAppGate>(
        *scheduler_, control_, [this] { return dryRun_; }, quickTiming());
    std::shared_ptr<JunkCleanupViewModel> model_;
};

TEST_F(JunkFileRemovalTest, WithoutRunningOwnersTheFilesGoAtOnceAndLeaveTheTree) {
    tree_.file("a.cache").size(10);
    tree_.folder("folder");
    tree_.file("folder/inner").size(10);
    // Two targets stand for three entries on disk, as the folder goes with its inner file. The
    // report counts targets, hence two successes below.
    const auto targets = adopt({leafFor("a.cache"), leafFor("folder")});
    // Switched on beforehand so that the last part of the test can show that closing the result
    // switches it off again.
    model_->setJunkExecutionFullScreen(true);
    model_->requestJunkRemoval(targets, Category::systemJunk);
    settle();
    EXPECT_FALSE(gate_->prompt());
    EXPECT_FALSE(exists("a.cache"));
    EXPECT_FALSE(exists("folder"));
    ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
    EXPECT_EQ(report().successes.size(), 2u);
    EXPECT_EQ(report().terminationReason, JunkRemovalTerminationReason::completed);
    EXPECT_EQ(model_->itemCount(Category::systemJunk), 0) << "the removed files left the tree";
    EXPECT_EQ(model_->screen(), JunkCleanupScreen::execution);
    EXPECT_EQ(sessions_, 1);
    ASSERT_EQ(recorded_.size(), 1u);
    // The origin joins a fixed prefix with the name of the category that the removal was requested
    // for.
    EXPECT_EQ(recorded_[0].origin, "junk.System Junk");

    model_->closeJunkRemovalResult();
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::idle);
    EXPECT_FALSE(model_->junkExecutionFullScreen());
    EXPECT_EQ(model_->state(), JunkCleanupState::review());
}

TEST_F(JunkFileRemovalTest, ANestedFindingCountsOnceAndStaysWhenUntickedInsideItsParent) {
    tree_.file("Google/Chrome/Default/c").size(4096);
    tree_.file("Google/Drive/sync.db").size(8192);
    tree_.file("Google/token.bin").size(4096);
    // Sizes are measured, since a file system allocates in blocks of its own. With 4096-byte
    // blocks the browser's cache takes 4096 and the whole folder 4096 + 8192 + 4096 = 16384.
    const std::int64_t chromeBytes = tree_.allocatedSize("Google/Chrome/Default/c");
    const std::int64_t googleBytes = chromeBytes + tree_.allocatedSize("Google/Drive/sync.db") +
                                     tree_.allocatedSize("Google/token.bin");
    // What the scan reports: the user caches' folder and the browser's cache inside it.
    const auto finding = [](const std::string& path, const char* category, std::int64_t size) {
        ScanItem item = testing::fakeItem(path, category);
        item.size = size;
        item.classification = kJunk;
        return item;
    };
    std::vector<ScanItem> items = {finding(cache("Google"), "User Cache Files", googleBytes),
                                   finding(cache("Google/Chrome"), "Chrome Cache", chromeBytes)};
    // Has to run before the tree is built. The parent's 16384 bytes already include the nested
    // 4096, and the totals below must come to 16384, not to 20480.
    resolveNestedFindings(items);
    ScanEngineResult result = ScanEngineResult::empty();
    result.rootNodes = buildScanTree(items);
    result.items = items;
    model_->adoptScanResult(result);

    EXPECT_EQ(model_->selectedSizeAllCategories(), googleBytes);
    EXPECT_EQ(model_->totalSizeAllCategories(), googleBytes);
    ScanNodePtr chrome;
    // The tree was made by buildScanTree, so the test holds no pointer to the leaf and finds it by
    // its path.
    for (const auto& leaf : leafNodes(model_->rootNodes(Category::systemJunk))) {
        if (leaf->path() == cache("Google/Chrome"))
            chrome = leaf;
    }
    ASSERT_TRUE(chrome);
    // The node is shared with the model, so unticking it changes the model's own sum at once:
    // 16384 - 4096 = 12288 with the block size above.
    chrome->setIsSelected(false);
    const std::int64_t shown = model_->selectedSizeAllCategories();
    EXPECT_EQ(shown, googleBytes - chromeBytes);

    // The parent is still selected while a folder inside it is not. The removal has to work around
    // the unticked folder instead of deleting the parent as a whole.
    model_->requestJunkRemoval(selectedFileRemovalTargets(model_->rootNodes(Category::systemJunk)),
                               Category::systemJunk);
    settle();
    EXPECT_TRUE(exists("Google/Chrome/Default/c"));
    EXPECT_FALSE(exists("Google/Drive"));
    EXPECT_FALSE(exists("Google/token.bin"));
    ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
    EXPECT_TRUE(report().failures.empty());
    // The estimate in the report must equal the figure shown before the removal, so the user gets
    // the number that was promised.
    EXPECT_EQ(report().estimatedRemovedBytes, shown);
}

TEST_F(JunkFileRemovalTest, SkipKeepsTheRunningApplicationsFilesAsProtections) {
    control_.running.insert("com.example.editor");
    tree_.file("com.example.editor/state").size(10);
    tree_.file("other.cache").size(10);
    const auto targets = adopt({leafFor("com.example.editor"), leafFor("other.cache")});
    model_->requestJunkRemoval(targets, Category::systemJunk);
    // Runs the queued work up to the point where the gate has put its question. Resolving before
    // that would answer a prompt that does not exist yet.
    scheduler_->runUntilIdle();
    ASSERT_TRUE(gate_->prompt());
    gate_->resolve(RunningAppDecision::skip());
    settle();
    EXPECT_TRUE(exists("com.example.editor/state"));
    EXPECT_FALSE(exists("other.cache"));
    // The protection names the selected folder, not the file inside it, so one chosen item gives
    // one entry.
    ASSERT_EQ(report().protections.size(), 1u);
    EXPECT_EQ(report().protections[0].path, cache("com.example.editor"));
    EXPECT_FALSE(report().protections[0].message.empty());
}

TEST_F(JunkFileRemovalTest, CancelRemovesNothingAndLeavesTheStateIdle) {
    control_.running.insert("com.example.editor");
    tree_.file("com.example.editor/state").size(10);
    const auto targets = adopt({leafFor("com.example.editor")});
    model_->setJunkExecutionFullScreen(true);
    model_->requestJunkRemoval(targets, Category::systemJunk);
    scheduler_->runUntilIdle();
    gate_->resolve(RunningAppDecision::cancel());
    settle();
    EXPECT_TRUE(exists("com.example.editor/state"));
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::idle);
    EXPECT_FALSE(model_->junkExecutionFullScreen());
    // Cancelling at the prompt ends the request before a diagnostics session begins, so an
    // abandoned request leaves no trace of a run.
    EXPECT_EQ(sessions_, 0);
}

TEST_F(JunkFileRemovalTest, QuitAndCleanReopensTheApplicationsOnlyAfterTheResultIsOut) {
    control_.running.insert("com.example.editor");
    tree_.file("com.example.editor/state").size(10);
    const auto targets = adopt({leafFor("com.example.editor")});
    // Optional, so that a hook that never ran cannot pass for a recorded state: an empty optional
    // does not equal Kind::finished.
    std::optional<Kind> stateWhenReopened;
    control_.onOpen = [&] { stateWhenReopened = model_->junkFileRemovalState().kind; };
    model_->setJunkExecutionFullScreen(true);
    model_->requestJunkRemoval(targets, Category::systemJunk);
    scheduler_->runUntilIdle();
    gate_->resolve(RunningAppDecision::quitAndClean(true));
    // Checked before the scheduler moves on, so the state must change inside resolve itself.
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::running)
        << "the progress shows while the applications quit";
    // Waits for the reopening and not for the end of the removal, because the application is
    // opened only after the result has been published.
    scheduler_->advanceUntil([&] { return !control_.reopened.empty(); }, 1min);
    EXPECT_FALSE(exists("com.example.editor"));
    ASSERT_EQ(control_.reopened.size(), 1u);
    EXPECT_EQ(stateWhenReopened, Kind::finished);
}

TEST_F(JunkFileRemovalTest, DryRunLeavesTheDiskAndTheTreeAsTheyWere) {
    dryRun_ = true;
    control_.running.insert("com.example.editor");
    tree_.file("com.example.editor/state").size(10);
    tree_.file("b.cache").size(10);
    const auto targets = adopt({leafFor("com.example.editor"), leafFor("b.cache")});
    model_->requestJunkRemoval(targets, Category::systemJunk);
    scheduler_->runUntilIdle();
    // The choice to quit is made as in a real run, but the gate also reads dryRun_ and must leave
    // the application alone. The false asks for no reopening.
    gate_->resolve(RunningAppDecision::quitAndClean(false));
    scheduler_->advanceUntil([&] { return model_->junkFileRemovalState().kind == Kind::finished; },
                             1min);
    EXPECT_TRUE(exists("com.example.editor/state"));
    EXPECT_TRUE(exists("b.cache"));
    EXPECT_EQ(control_.running.count("com.example.editor"), 1u) << "nothing was quit";
    ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
    // The editor is still in the running set, so the owner check from SetUp would answer true for
    // its folder. The dry run must list it all the same, as a real run would have quit the editor
    // first.
    EXPECT_EQ(report().successes.size(), 2u) << "a dry run lists the running app's files too";
    EXPECT_EQ(model_->itemCount(Category::systemJunk), 2);
}

// Stages seven targets, one for each way an item can end. Two count as done, four as failed and
// one as protected, so none may be lost or listed twice.
TEST_F(JunkFileRemovalTest, EveryOutcomeKindLandsInItsGroup) {
    tree_.file("removed").size(10);
    tree_.file("failing").size(10);
    tree_.file("replaced").size(10);
    tree_.folder("half");
    tree_.file("half/x").size(10);
    tree_.file("unclassified").size(10);
    const std::string outside = home_.path() + "/Documents/report.txt";
    testing::FixtureTree(home_.path()).file("Documents/report.txt").size(10);
    // The original operation is kept by value, so the wrapper can still do the real removal for
    // names it does not intercept. Calling environment_.performRemoval from inside would call the
    // wrapper itself.
    auto base = environment_.performRemoval;
    environment_.performRemoval = [base](const platform::FileURL& url, RemovalMode mode,
                                         const std::optional<RemovalFileIdentity>& expected) {
        const std::string name = url.lastPathComponent();
        if (name == "failing")
            throw RemovalError::fromErrno(EACCES, "Permission denied");
        if (name == "replaced")
            throw RemovalError::targetChanged("replaced");
        // Throws before the real operation is reached, so the folder's content is untouched and
        // half/x must still exist at the end.
        if (name == "half")
            throw RemovalError::fromErrno(EIO, "stopped");
        base(url, mode, expected);
    };
    auto services = testing::quietServices(scheduler_);
    services.removalEnvironment = environment_;
    // Replaces the model from SetUp, whose services were filled before the wrapper was installed.
    // The new services leave the gate unset by this test, which is fine because removeJunkFiles is
    // called directly.
    model_ = JunkCleanupViewModel::create(std::move(services));

    // Classified exactly like the others, so only its place outside the caches can turn it into a
    // protection.
    auto outsideLeaf = makeScanNode({.name = "report",
                                     .path = outside,
                                     .size = 10,
                                     .isDefaultSelected = true,
                                     .classification = kJunk});
    auto targets =
        adopt({leafFor("removed"), leafFor("gone"), leafFor("failing"), leafFor("replaced"),
               leafFor("half"), leafFor("unclassified", 10, std::nullopt), outsideLeaf});
    model_->removeJunkFiles(targets, Category::systemJunk, RunningAppStance::qvxParityDeleteAnyway);
    settle();
    ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
    // Reduces an outcome list to a set of file names, so the comparison does not depend on order.
    // It is generic because the three lists may hold different entry types.
    const auto paths = [](const auto& list) {
        std::set<std::string> out;
        for (const auto& entry : list)
            out.insert(platform::FileURL(entry.path).lastPathComponent());
        return out;
    };
    // "gone" was never written to disk, yet it is a success: what the user wanted absent is
    // absent.
    EXPECT_EQ(paths(report().successes), (std::set<std::string>{"removed", "gone"}));
    // "unclassified" exists and would be removable by its path; the missing classification alone
    // makes it a failure.
    EXPECT_EQ(paths(report().failures),
              (std::set<std::string>{"failing", "replaced", "half", "unclassified"}));
    EXPECT_EQ(paths(report().protections), (std::set<std::string>{"report.txt"}));
    EXPECT_EQ(report().blockedCount, 1);
    for (const auto& failure : report().failures)
        EXPECT_FALSE(failure.message.empty()) << failure.path;
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(exists("half/x"));
}

TEST_F(JunkFileRemovalTest, ItemsGoneBeforeTheirTurnAreNamedApartAndFreeNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
        std::vector<std::string> gone;
        std::string secondary;
        std::string removedFigure;
    };
    // The turns share one home folder, so each uses file names of its own; a file left by an
    // earlier turn could otherwise stand in for one that should be gone.
    for (const Case& c : std::vector<Case>{
             {"one removed, two gone",
              {"kept-1"},
              {"gone-1", "gone-2"},
              "Cleaned 1 \u00B7 2 were already gone",
              "1"},
             {"all gone",
              {},
              {"gone-3", "gone-4", "gone-5"},
              "Cleaned 0 \u00B7 3 were already gone",
              "0"},
             {"none gone", {"kept-2"}, {}, "Cleaned successfully", "1"},
         }) {
        SCOPED_TRACE(c.name);
        ScanNodeList leaves;
        std::int64_t present = 0;
        for (const auto& name : c.present) {
            tree_.file(name).size(4096);
            // Sums the allocated size of the files that really exist. This is the only amount the
            // run may claim to have freed.
            present += tree_.allocatedSize(name);
            leaves.push_back(leafFor(name, tree_.allocatedSize(name)));
        }
        // Listed by the scan, removed by someone else since.
        for (const auto& name : c.gone)
            leaves.push_back(leafFor(name, 700'000));
        model_->removeJunkFiles(adopt(leaves), Category::systemJunk,
                                RunningAppStance::qvxParityDeleteAnyway);
        settle();
        ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
        EXPECT_EQ(executionSecondaryLine(report(), false), c.secondary);
        EXPECT_EQ(executionPrimaryLine(report(), false),
                  formatByteCount(present) + " of System Junk");
        EXPECT_EQ(report().estimatedRemovedBytes, present);
        EXPECT_TRUE(isCleanRun(report())) << "gone is done, as the outcome says";
        EXPECT_EQ(fileResultFigures(report(), false).at(0).value, c.removedFigure);
        // Returns the state to idle, so the next turn starts from the same point as the first.
        model_->closeJunkRemovalResult();
    }
}

TEST_F(JunkFileRemovalTest, ASecondRequestWhileOneRunsAndAnEmptyOneChangeNothing) {
    tree_.file("a").size(10);
    tree_.file("b").size(10);
    const auto targets = adopt({leafFor("a"), leafFor("b")});
    // An empty list is turned away before the state changes, so no run with a total of zero
    // appears.
    model_->removeJunkFiles({}, Category::systemJunk, RunningAppStance::qvxParityDeleteAnyway);
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::idle);
    // Holding background work freezes the first removal in its running state, so the second
    // request surely arrives while it is busy.
    scheduler_->setBackgroundHeld(true);
    model_->removeJunkFiles({targets[0]}, Category::systemJunk,
                            RunningAppStance::qvxParityDeleteAnyway);
    // Uses another target and another category, so if it replaced the first run, the state
    // compared below would show it.
    model_->removeJunkFiles({targets[1]}, Category::trashBins,
                            RunningAppStance::qvxParityDeleteAnyway);
    EXPECT_EQ(model_->junkFileRemovalState(),
              JunkFileRemovalState::running(Category::systemJunk, 1, 0, "a"));
    scheduler_->setBackgroundHeld(false);
    // Work that was already held is run here one piece at a time until none is left, before settle
    // waits for the end.
    while (scheduler_->runOneHeldBackground()) {
    }
    settle();
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(exists("b"));
}

// A reset during a removal: the family stays busy until the task has returned, the old
// run publishes nothing over the reset, and only then may a new removal start.
TEST_F(JunkFileRemovalTest, AResetRunNeverTouchesTheStateOrTheNextRun) {
    tree_.file("a").size(10);
    tree_.file("b").size(10);
    const auto targets = adopt({leafFor("a"), leafFor("b")});
    // The task is held, so the reset arrives before any item has been started.
    scheduler_->setBackgroundHeld(true);
    model_->removeJunkFiles({targets[0]}, Category::systemJunk,
                            RunningAppStance::qvxParityDeleteAnyway);
    model_->resetScan();
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::idle);
    EXPECT_TRUE(model_->isJunkFileRemovalBusy()) << "still busy until the task returns";

    model_->removeJunkFiles({targets[1]}, Category::systemJunk,
                            RunningAppStance::qvxParityDeleteAnyway);
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::idle) << "refused while the old one runs";
    // One held task, the first: the refused request was dropped and not queued for later.
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 1u);

    ASSERT_TRUE(scheduler_->runOneHeldBackground());
    scheduler_->runUntilIdle();
    EXPECT_FALSE(model_->isJunkFileRemovalBusy());
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::idle)
        << "the reset run's progress and report stay out";
    EXPECT_TRUE(exists("a")) << "the cancelled run started no item";
    // The cancelled run still hands its report to diagnostics, although the model's state never
    // shows it.
    ASSERT_EQ(recorded_.size(), 1u);
    EXPECT_EQ(recorded_[0].terminationReason, JunkRemovalTerminationReason::cancelled);

    scheduler_->setBackgroundHeld(false);
    model_->removeJunkFiles({targets[1]}, Category::systemJunk,
                            RunningAppStance::qvxParityDeleteAnyway);
    settle();
    EXPECT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
    EXPECT_FALSE(exists("b"));
}

TEST_F(JunkFileRemovalTest, OneRejectedOfThreeShrinksTheTotalAndProgressNeverGoesBack) {
    tree_.file("a").size(10);
    tree_.file("b").size(10);
    testing::FixtureTree(home_.path()).file("Documents/keep.txt").size(10);
    // Lies outside the caches and is therefore rejected, although it is selected and classified as
    // junk.
    auto rejected = makeScanNode({.name = "keep",
                                  .path = home_.path() + "/Documents/keep.txt",
                                  .size = 10,
                                  .isDefaultSelected = true,
                                  .classification = kJunk});
    const auto targets = adopt({leafFor("a"), rejected, leafFor("b")});
    scheduler_->setBackgroundHeld(true);
    model_->removeJunkFiles(targets, Category::systemJunk, RunningAppStance::qvxParityDeleteAnyway);
    // The total starts as the number of requested targets, since the background check that rejects
    // one has not run yet. It drops to two afterwards.
    EXPECT_EQ(model_->junkFileRemovalState().total, 3);
    ASSERT_TRUE(scheduler_->runOneHeldBackground());
    // Progress hops land out of order on purpose: the count keeps its maximum.
    int lastCompleted = 0;
    // Goes on until a pass runs nothing more. Figures are compared only while the state is
    // running, because the finished state is judged by its report.
    while (scheduler_->runUntilIdle() > 0) {
        if (model_->junkFileRemovalState().kind == Kind::running) {
            EXPECT_EQ(model_->junkFileRemovalState().total, 2);
            EXPECT_GE(model_->junkFileRemovalState().completed, lastCompleted);
            lastCompleted = model_->junkFileRemovalState().completed;
        }
    }
    ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
    EXPECT_EQ(report().blockedCount, 1);
    ASSERT_EQ(report().protections.size(), 1u);
    EXPECT_EQ(report().protections[0].displayName, "keep");
}

TEST_F(JunkFileRemovalTest, AnItemRefusedBeforeRemovalIsCountedAsNotRemovedEverywhere) {
    testing::FixtureTree(home_.path()).file("Documents/broken.plist").size(10);
    auto refused = makeScanNode({.name = "broken.plist",
                                 .path = home_.path() + "/Documents/broken.plist",
                                 .size = 10,
                                 .isDefaultSelected = true,
                                 .classification = kJunk});
    // The only target is refused, so nothing is removed and yet the run must finish with a report
    // instead of looking like a success or an empty request.
    model_->removeJunkFiles(adopt({refused}), Category::systemJunk,
                            RunningAppStance::qvxParityDeleteAnyway);
    settle();
    ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);
    EXPECT_TRUE(fs::exists(home_.path() + "/Documents/broken.plist"));
    EXPECT_EQ(executionResultTitle(report(), false), "Some Items Were Not Removed");
    EXPECT_EQ(executionSecondaryLine(report(), false), "Cleaned 0, 1 not removed");
    EXPECT_EQ(executionBadge(report()).symbol, "exclamationmark.triangle.fill");
    // The log gives the whole reason, not a cut one.
    const auto rows = executionLogRows(report());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reason,
              "This item may be in use by a running app or did not pass deletion-boundary safety "
              "checks, so Brivane skipped it.");
    // The journal's summary counts it against the run.
    ASSERT_EQ(recorded_.size(), 1u);
    EXPECT_EQ(recorded_[0].plan.blockedCount(), 1);
    // None of one item succeeded, which gives 0.0. Leaving the refused item out would hide it from
    // the rate altogether.
    EXPECT_EQ(makeRunSummaryPayload(recorded_[0]).successRate, 0.0);
    EXPECT_EQ(makeRunSummaryPayload(recorded_[0]).notRemovedCount, 1);
}

TEST_F(JunkFileRemovalTest, ALogFolderLosesOnlyItsOldLogsAndLeavesTheListAsOneItem) {
    const auto hoursAgo = [](int hours) { return platform::wallNow() - std::chrono::hours(hours); };
    testing::FixtureTree logs(home_.path() + "/Library/Logs");
    // Recent logs are 2 hours old and old ones 48 or 72, so the test depends only on the age limit
    // lying somewhere between 2 and 48 hours.
    for (int i = 0; i < 10; ++i)
        logs.file("SomeApp/recent" + std::to_string(i) + ".log").size(4096).modified(hoursAgo(2));
    logs.file("SomeApp/old1.log").size(4096).modified(hoursAgo(48));
    logs.file("SomeApp/old2.log").size(4096).modified(hoursAgo(72));
    logs.file("Other/old.log").size(4096).modified(hoursAgo(72));
    // Old at the scan, written to since.
    logs.file("Busy/a.log").size(4096).modified(hoursAgo(1));
    RemovalClassification logClass = kJunk;
    // The reason is what brings in the age rule: the other tests remove files written moments
    // before under the user cache reason.
    logClass.reason = RemovalReason::logs;
    const auto folderLeaf = [&](const std::string& name) {
        return makeScanNode({.name = name,
                             .path = home_.path() + "/Library/Logs/" + name,
                             .category = "Caches",
                             .size = 8192,
                             .isDefaultSelected = true,
                             .classification = logClass});
    };
    const auto targets = adopt({folderLeaf("SomeApp"), folderLeaf("Other"), folderLeaf("Busy")});
    model_->removeJunkFiles(targets, Category::systemJunk, RunningAppStance::qvxParityDeleteAnyway);
    settle();
    ASSERT_EQ(model_->junkFileRemovalState().kind, Kind::finished);

    const std::string someApp = home_.path() + "/Library/Logs/SomeApp";
    EXPECT_FALSE(fs::exists(someApp + "/old1.log"));
    EXPECT_FALSE(fs::exists(someApp + "/old2.log"));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(fs::exists(someApp + "/recent" + std::to_string(i) + ".log")) << i;
    // Everything in the other folder counted: it goes whole, as before.
    EXPECT_FALSE(fs::exists(home_.path() + "/Library/Logs/Other"));
    // The user chose two items and reads two: each left the list.
    ASSERT_EQ(report().successes.size(), 2u);
    EXPECT_EQ(report().successes[0].path, someApp);
    EXPECT_EQ(report().successes[0].displayName, "SomeApp");
    // The removed logs can no longer be measured, so a surviving log of the same 4096 bytes stands
    // in for them. Two such files make 8192 with 4096-byte blocks.
    EXPECT_EQ(report().successes[0].freedBytes,
              2 * testing::FixtureTree::allocatedSizeAt(someApp + "/recent0.log"));
    EXPECT_TRUE(report().failures.empty());
    // The folder with nothing old left stays, and says so.
    EXPECT_TRUE(fs::exists(home_.path() + "/Library/Logs/Busy/a.log"));
    ASSERT_EQ(report().protections.size(), 1u);
    EXPECT_EQ(report().protections[0].displayName, "Busy");
    EXPECT_EQ(report().protections[0].message,
              "None of the logs in this folder is old enough to remove now, so Brivane kept it.");
    // Of three items only Busy remains. SomeApp has left the list although its folder and ten
    // recent logs are still on disk.
    EXPECT_EQ(model_->itemCount(Category::systemJunk), 1);
}

}  // namespace
}  // namespace brivane
