// The junk manager's view state over the real view model: focus through appear, sort,
// search and category changes; the selection commands with the risky confirmation; the
// footer per scope; one confirmation for each mix of kinds; the card layer's order; and
// the chain of a scoped request through its result cards, with the gate's Cancel.
#include <gtest/gtest.h>

#include "junk/viewmodel/junk_manager_controller.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk_test_support.h"
#include "platform/dispatch/notification_center.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using testing::junkGroup;
using testing::junkLeaf;
using Category = JunkCleanupManagerCategory;

// Only the content class is set, and the other fields keep their defaults. User data is what makes
// a bulk selection stop and ask, so the leaf that carries this stands for the risky case in the
// selection tests.
RemovalClassification personalData() {
    RemovalClassification classification;
    classification.contentClass = RemovalContentClass::userData;
    return classification;
}

// The leaf carries both a path and a runtime ID, so it could be taken for a plain file. The
// confirmation tests rely on that to show that the ID decides its kind. It is not selected by
// default, so a test that needs it has to select it.
ScanNodePtr runtimeLeaf(const std::string& name, std::int64_t size) {
    return makeScanNode({.name = name,
                         .path = "/Library/Developer/CoreSimulator/" + name,
                         .category = "Xcode",
                         .size = size,
                         .isDefaultSelected = false,
                         .simctlRuntimeID = "runtime-" + name});
}

// The path runs through the bundle down to the executable, because the safe removal target gets
// its application path from it: "/Applications/Tool.app/Contents/MacOS/Tool" has to give
// "/Applications/Tool.app".
ScanNodePtr binaryLeaf(const std::string& name) {
    return junkLeaf(name, 40, false, "/Applications/" + name + ".app/Contents/MacOS/" + name,
                    "Universal Binaries");
}

class JunkManagerControllerTest : public ::testing::Test {
  protected:
    // The services must be complete before create() takes them by move. The observer comes last,
    // so whatever the adoption of the scan posts is not in the count and each test starts with
    // posted_ at 0.
    void SetUp() override {
        auto services = testing::quietServices(scheduler_);
        services.isDryRun = [] { return true; };
        // The lambda reads owners_ when it is called, not when it is set up. No test of this
        // fixture fills the list, so these removals go ahead without a question about a running
        // application.
        services.runningAppOwners = [this](const std::vector<std::string>&) { return owners_; };
        // Stands in for the real runtime deletion: it appends the IDs it was given, so several
        // calls add up in one list, and answers with an empty report.
        services.deleteRuntimes = [this](const std::vector<std::string>& ids, bool,
                                         const SimulatorRemovalProgress&) {
            deletedRuntimes_.insert(deletedRuntimes_.end(), ids.begin(), ids.end());
            return SimulatorRuntimeRemovalReport{};
        };
        model_ = JunkCleanupViewModel::create(std::move(services));
        // The pointer is kept as a member because the same node goes into the tree below. A test
        // can then pass it to a command and read the tree's selection from it.
        personal_ = makeScanNode({.name = "Attachments",
                                  .path = "/junk/mail/Attachments",
                                  .category = "Mail",
                                  .size = 70,
                                  .classification = personalData()});
        // Eight leaves in all, of which alpha and mail.cache are selected by default. The runtimes
        // and the binaries sit under System Junk here but are listed in categories of their own,
        // so System Junk itself shows only User Caches (300 + 200) and Logs (400). In its category
        // the runtime is itself a root node, while the binary lies under the root "Universal
        // Binaries".
        model_->adoptScanResult(testing::resultWith({
            junkGroup("System Junk", {junkGroup("User Caches", {junkLeaf("alpha", 300, true),
                                                                junkLeaf("beta", 200, false)}),
                                      junkGroup("Logs", {junkLeaf("gamma.log", 400, false)}),
                                      junkGroup("Xcode Runtimes", {runtimeLeaf("iOS 15", 900)}),
                                      junkGroup("Universal Binaries", {binaryLeaf("Tool")})}),
            junkGroup("Trash", {junkLeaf("old.zip", 50, false)}),
            junkGroup("Mail Attachments", {personal_, junkLeaf("mail.cache", 5, true)}),
        }));
        posts_ = platform::NotificationCenter::defaultCenter().addObserver(
            kScanNodeSelectionChangedNotification,
            [this](const platform::Notification&) { ++posted_; });
    }
    // Runs what is still due within an hour of virtual time while the model and the members that
    // the callbacks write to are alive. The members are destroyed only after TearDown.
    void TearDown() override { scheduler_->advance(1h); }

    // Each controller gets its own focus, search and pending cards, but all of them work on the
    // same model_, so a selection made through one shows in the others. With the rail the scope is
    // every category, without it only the given one.
    std::unique_ptr<JunkManagerController> make(Category category, bool rail = false) {
        JunkManagerOptions options;
        options.showsCategoryRail = rail;
        return std::make_unique<JunkManagerController>(model_, options, category);
    }
    static std::vector<std::string> names(const ScanNodeList& nodes) {
        std::vector<std::string> out;
        for (const auto& node : nodes)
            out.push_back(node->name());
        return out;
    }
    // Finds a node by its exact name among the top nodes of one category, not deeper in the tree.
    // Callers dereference the result at once, so the name must be one that the category lists.
    ScanNodePtr root(Category category, const std::string& name) const {
        for (const auto& node : model_->rootNodes(category))
            if (node->name() == name)
                return node;
        return nullptr;
    }
    // The nodes a category lists can lie below the scan's own roots, as User Caches lies below
    // System Junk. The second loop therefore works out the state of the trees above them again,
    // which would otherwise still show the old selection.
    void clearAll() {
        for (Category category : allJunkCleanupManagerCategories())
            for (const auto& node : model_->rootNodes(category))
                node->setSelectedRecursively(false);
        for (const auto& node : model_->result().rootNodes)
            node->recomputeSelectionState();
    }
    // Takes a root node of either sort. "Logs" is a folder, so selecting it brings gamma.log with
    // it, while "old.zip" and "iOS 15" are single leaves.
    void selectLeaf(Category category, const std::string& rootName) {
        root(category, rootName)->setIsSelected(true);
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<JunkCleanupViewModel> model_;
    ScanNodePtr personal_;
    std::vector<RunningAppOwner> owners_;
    std::vector<std::string> deletedRuntimes_;
    int posted_ = 0;
    // Declared last and so destroyed first: the observer is disconnected before the counter it
    // writes to goes away.
    platform::ScopedConnection posts_;
};

TEST_F(JunkManagerControllerTest, FocusFollowsAppearSortSearchAndCategory) {
    auto manager = make(Category::systemJunk);
    // The list is there before appear() is called. It starts in size order, 500 bytes before 400,
    // and leaves out the runtimes and the binaries.
    EXPECT_EQ(names(manager->visibleNodes()), (std::vector<std::string>{"User Caches", "Logs"}));
    manager->appear();
    ASSERT_TRUE(manager->selectedNodeID());
    EXPECT_EQ(manager->focusedNode()->name(), "User Caches");
    manager->focusNode(*root(Category::systemJunk, "Logs"));
    // A sort change puts the first node of the new order in focus.
    manager->chooseSortOrder(JunkManagerSortOrder::name);
    EXPECT_EQ(manager->focusedNode()->name(), "Logs");
    // Logs was in focus before the name sort too, so this second change is the one that shows the
    // focus moving: by size User Caches comes first again.
    manager->chooseSortOrder(JunkManagerSortOrder::size);
    EXPECT_EQ(manager->focusedNode()->name(), "User Caches");
    // A search that keeps the focused node leaves it; one that matches nothing clears the
    // focus; clearing the search focuses the first node again.
    manager->setSearchText("  ALPHA \n");
    // The text is trimmed and its case ignored. The match is the leaf alpha inside User Caches,
    // which is enough to keep the folder listed and in focus.
    EXPECT_EQ(manager->focusedNode()->name(), "User Caches");
    // With an empty list there is no node to fall back on, so both the stored ID and the focused
    // node must be empty.
    manager->setSearchText("nothing-here");
    EXPECT_FALSE(manager->selectedNodeID());
    EXPECT_EQ(manager->focusedNode(), nullptr);
    manager->setSearchText("");
    EXPECT_EQ(manager->focusedNode()->name(), "User Caches");
    // A category change under an old search that matches nothing there ends with the
    // new category's first node, the search cleared.
    manager->setSearchText("alpha");
    // The only Trash item is old.zip, which "alpha" does not match. Keeping the search would leave
    // the new category with an empty list and no focus.
    manager->setCategory(Category::trashBins);
    EXPECT_EQ(manager->searchText(), "");
    EXPECT_EQ(manager->focusedNode()->name(), "old.zip");
    // A stale id is not rewritten; the first listed node shows meanwhile.
    manager->setCategory(Category::systemJunk);
    // This node belongs to no scan, so its ID is stored but can never be found in the list. It
    // acts like a focus left over from an earlier scan.
    manager->focusNode(*junkLeaf("gone", 1));
    const auto stale = manager->selectedNodeID();
    EXPECT_EQ(manager->focusedNode()->name(), "User Caches");
    // Reading the focus must not write to it. The fallback to the first node is worked out on each
    // read, and the stored ID stays until a command or appear() changes it.
    EXPECT_EQ(manager->selectedNodeID(), stale);
    // Choosing the category already shown only clears the stored focus.
    manager->selectRailCategory(Category::systemJunk);
    EXPECT_FALSE(manager->selectedNodeID());
    EXPECT_EQ(model_->managerCategory(), Category::systemJunk);
}

TEST_F(JunkManagerControllerTest, SelectionCommandsAndTheRiskyConfirmation) {
    auto manager = make(Category::mailAttachments);
    // Taken before any command, to be compared after the confirmed selection. Only a difference is
    // checked, so the test does not depend on how the value changes.
    const auto trigger = manager->selectionUpdateTrigger();
    // An empty category toggles nothing and posts nothing.
    manager->toggle(ScanNodeList{});
    EXPECT_EQ(posted_, 0);
    // Select-all over an unselected personal-data leaf waits for the confirmation.
    manager->selectAll({personal_});
    // The request is held back as a whole: the leaf must stay unselected until selectAllAnyway()
    // or cancelRiskySelection() answers it.
    ASSERT_TRUE(manager->pendingRiskyBulkSelection());
    EXPECT_FALSE(personal_->isSelected());
    manager->cancelRiskySelection();
    // Select-only clears the whole category first, then asks: Cancel leaves it cleared.
    manager->selectOnly(personal_);
    // mail.cache was selected by default, so an unselected category proves that the clearing has
    // already happened, while the new selection still waits for its answer.
    EXPECT_EQ(combinedSelectionState(model_->rootNodes(Category::mailAttachments)),
              NodeSelectionState::unselected);
    ASSERT_TRUE(manager->pendingRiskyBulkSelection());
    // Carries out the selection that is pending, which is why it takes no nodes. Afterwards the
    // request has to be gone, or the question would come up a second time.
    manager->selectAllAnyway();
    EXPECT_TRUE(personal_->isSelected());
    EXPECT_FALSE(manager->pendingRiskyBulkSelection());
    EXPECT_NE(manager->selectionUpdateTrigger(), trigger);
    // Safe only deselects what is not a safe candidate, the personal data included.
    manager->selectAll(model_->rootNodes(Category::mailAttachments));
    EXPECT_FALSE(manager->pendingRiskyBulkSelection());  // its personal leaf is selected now
    // Clearing brings the leaf back to the state in which select-all has to ask. A leaf that is
    // already selected adds no new risk and raises no question, as the step above shows.
    manager->clear(personal_);
    manager->selectAll({personal_});
    manager->selectSafeOnly();
    EXPECT_FALSE(personal_->isSelected());
    // A rail toggle clears a fully selected category and selects a mixed one.
    auto trash = make(Category::trashBins);
    // old.zip starts unselected, so the first toggle selects the whole category and the second one
    // clears it.
    trash->toggleCategory(Category::trashBins);
    EXPECT_EQ(combinedSelectionState(model_->rootNodes(Category::trashBins)),
              NodeSelectionState::selected);
    trash->toggleCategory(Category::trashBins);
    EXPECT_EQ(combinedSelectionState(model_->rootNodes(Category::trashBins)),
              NodeSelectionState::unselected);
}

// Appearing pins the node the screen already shows and redraws nothing; only a focus that
// no longer stands (its node gone with a new scan) is announced, with the first node in it.
TEST_F(JunkManagerControllerTest, AppearAnnouncesOnlyAFocusThatMoved) {
    auto manager = make(Category::systemJunk);
    int changes = 0;
    // Connected before the first appear(), so that an announcement made there would be counted. It
    // is declared after the counter and is therefore disconnected before the counter goes out of
    // scope.
    platform::ScopedConnection counting = manager->changed.connect([&] { ++changes; });
    manager->appear();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(manager->focusedNode()->name(), "User Caches");
    manager->focusNode(*root(Category::systemJunk, "Logs"));
    EXPECT_EQ(changes, 1);
    manager->appear();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(manager->focusedNode()->name(), "Logs");
    // The new scan has no Logs node, so the stored ID now points to nothing. Up to here both calls
    // of appear() found the focus valid and stayed silent.
    model_->adoptScanResult(testing::resultWith(
        {junkGroup("System Junk", {junkGroup("Browser Caches", {junkLeaf("firefox", 7, true)})})}));
    manager->appear();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(manager->focusedNode()->name(), "Browser Caches");
    // Unlike a plain read, appear() stores the fallback: the ID must now be that of the node on
    // show, not the one from the old scan.
    EXPECT_EQ(*manager->selectedNodeID(), manager->focusedNode()->id());
}

TEST_F(JunkManagerControllerTest, FooterPerScope) {
    // Two controllers over one model that differ only in scope, so the difference between their
    // footers comes from the rail option alone.
    auto one = make(Category::systemJunk);
    auto all = make(Category::systemJunk, true);
    // System Junk alone: alpha (300) of three files; all: alpha and mail.cache of eight.
    EXPECT_EQ(one->footer().selectedText.rfind("Selected 1 ", 0), 0u) << one->footer().selectedText;
    // The total counts every file in scope, selected or not: 300 + 200 + 400 gives 900 B for three
    // files. The runtime and the binary are left out although the scan holds them under System
    // Junk.
    EXPECT_NE(one->footer().totalText.find("3 \u00b7 900 B"), std::string::npos)
        << one->footer().totalText;
    EXPECT_EQ(all->footer().selectedText.rfind("Selected 2 ", 0), 0u) << all->footer().selectedText;
    clearAll();
    // The footer reads the model's present selection, so clearing the nodes directly is enough to
    // disable the button. No command of the controller is needed.
    EXPECT_FALSE(one->footer().buttonEnabled);
    JunkManagerOptions smartCare;
    smartCare.showsCategoryRail = true;
    smartCare.completionTitle = "Done";
    int closed = 0;
    smartCare.onClose = [&] { ++closed; };
    JunkManagerController detail(model_, smartCare, Category::systemJunk);
    // With a completion title the button ends the screen instead of removing files, so it must
    // work even though nothing is selected after clearAll().
    EXPECT_TRUE(detail.footer().buttonEnabled);
    model_->openManager(Category::systemJunk);
    // The footer button and the back command each reach onClose once, which makes two calls. The
    // model's manager was opened just before, so that a close which wrongly reached it would show.
    detail.footerAction();
    detail.back();
    EXPECT_EQ(closed, 2);
    // The host's close leaves the view model's manager alone.
    EXPECT_EQ(model_->managerCategory(), Category::systemJunk);
}

TEST_F(JunkManagerControllerTest, OneConfirmationForEachMixOfKinds) {
    using Overlay = JunkManagerOverlay;
    // The overlay is a variant, and the rows name its alternatives by position. 0 means no card at
    // all. If the order of the alternatives changes, the numbers in the table must change with it.
    const auto kindOf = [](const Overlay& overlay) { return overlay.index(); };
    // Each row gives the root nodes to select and the position of the card expected. One kind
    // alone gets its own card, and two or more kinds share the scoped one at position 4.
    const struct {
        std::vector<std::pair<Category, std::string>> select;
        std::size_t overlay;
    } rows[] = {
        {{}, 0},
        {{{Category::systemJunk, "Logs"}}, 1},
        {{{Category::universalBinaries, "Universal Binaries"}}, 2},
        {{{Category::xcodeJunk, "iOS 15"}}, 3},
        {{{Category::systemJunk, "Logs"}, {Category::xcodeJunk, "iOS 15"}}, 4},
        {{{Category::systemJunk, "Logs"},
          {Category::xcodeJunk, "iOS 15"},
          {Category::universalBinaries, "Universal Binaries"}},
         4},
        // Files of two categories: the card that lists them, not one category's.
        {{{Category::systemJunk, "Logs"}, {Category::trashBins, "old.zip"}}, 4},
    };
    for (const auto& row : rows) {
        // The rows share one model, so the selection of the row before has to go first. The
        // controller is made anew for each row, so no earlier card is left open in it.
        clearAll();
        for (const auto& [category, name] : row.select)
            selectLeaf(category, name);
        auto manager = make(Category::systemJunk, true);
        manager->collectRemovalTargets();
        EXPECT_EQ(kindOf(manager->overlay()), row.overlay) << row.select.size();
    }
    // Only Trash files while System Junk is focused: the card names Trash.
    clearAll();
    selectLeaf(Category::trashBins, "old.zip");
    auto manager = make(Category::systemJunk, true);
    manager->collectRemovalTargets();
    // Kept in a local variable because get_if gives a pointer into the variant. A pointer into the
    // temporary result of overlay() would not outlive the statement.
    const auto overlay = manager->overlay();
    const auto* files = std::get_if<JunkManagerFileConfirmation>(&overlay);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->category, Category::trashBins);
    // A runtime leaf with a path is a runtime target only.
    clearAll();
    selectLeaf(Category::xcodeJunk, "iOS 15");
    // No rail here, so the scope is the one category. If the path also made the leaf a file
    // target, there would be two kinds and the card would not be the runtime one.
    auto xcode = make(Category::xcodeJunk);
    xcode->collectRemovalTargets();
    EXPECT_TRUE(std::holds_alternative<JunkManagerRuntimeConfirmation>(xcode->overlay()));
}

TEST_F(JunkManagerControllerTest, ConfirmationsComeBeforeProgressAndCardsStack) {
    clearAll();
    selectLeaf(Category::systemJunk, "Logs");
    auto manager = make(Category::systemJunk);
    manager->collectRemovalTargets();
    // Started on the model directly and not through the open card, so that a waiting confirmation
    // and a running removal exist at the same time. Only then can the test see which one is shown
    // first.
    model_->removeJunkFiles(selectedFileRemovalTargets(model_->rootNodes(Category::systemJunk)),
                            Category::systemJunk, RunningAppStance::qvxParityDeleteAnyway);
    // The scheduler has not been advanced since the call, so the removal cannot have finished yet.
    ASSERT_EQ(model_->junkFileRemovalState().kind, JunkFileRemovalState::Case::running);
    EXPECT_TRUE(std::holds_alternative<JunkManagerFileConfirmation>(manager->overlay()));
    // Drops only the waiting card. The removal already running goes on, and its progress comes
    // into view.
    manager->cancelFileRemoval();
    EXPECT_TRUE(std::holds_alternative<JunkManagerFileProgress>(manager->overlay()));
    // Steps virtual time until the removal is no longer busy, with one minute as the upper limit,
    // so a removal that hangs ends in a failed check and not in an endless loop.
    scheduler_->advanceUntil([this] { return !model_->isJunkFileRemovalBusy(); }, 1min);
    EXPECT_TRUE(std::holds_alternative<JunkManagerFileResult>(manager->overlay()));
    // The manager's Close keeps the manager and the review.
    model_->openManager(Category::systemJunk);
    // The manager was opened just before, which gives Close a category that it could lose by
    // mistake.
    manager->closeFileResult();
    EXPECT_EQ(model_->managerCategory(), Category::systemJunk);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(manager->overlay()));
    // The lower layers: the recovery list and a runtime result together.
    model_->setUniversalBinaryRestoreState(UniversalBinaryRestoreState::purgingAll());
    // A runtime target written by hand is enough, since only the result card matters here. The
    // restore state set above stays in place, so both layers have something to show.
    model_->removeSimulatorRuntimes({{platform::Uuid::random(), "r", "R", 1}});
    scheduler_->advanceUntil([this] { return !model_->isSimulatorRuntimeRemovalBusy(); }, 1min);
    const auto overlay = manager->overlay();
    const auto* layers = std::get_if<JunkManagerLowerLayers>(&overlay);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->binary, JunkManagerLowerLayers::Binary::backupProgress);
    // The scan and the services set up no backups, so the text for purging all of them counts 0.
    EXPECT_EQ(layers->backupActiveName, "0 backups");
    EXPECT_EQ(layers->runtime, JunkManagerLowerLayers::Runtime::result);
}

TEST_F(JunkManagerControllerTest, ScopedRequestRunsItsKindsInTurn) {
    clearAll();
    selectLeaf(Category::systemJunk, "Logs");
    selectLeaf(Category::xcodeJunk, "iOS 15");
    selectLeaf(Category::universalBinaries, "Universal Binaries");
    auto manager = make(Category::systemJunk, true);
    manager->collectRemovalTargets();
    ASSERT_TRUE(std::holds_alternative<JunkManagerScopedConfirmation>(manager->overlay()));
    manager->confirmScopedRemoval();
    // Confirming starts only the file removal. The runtime and the binary wait in their follow-up
    // lists until the card before them is closed.
    EXPECT_EQ(manager->followUpRuntimeTargets().size(), 1u);
    EXPECT_EQ(manager->followUpUBTargets().size(), 1u);
    scheduler_->advanceUntil([this] { return !model_->isJunkFileRemovalBusy(); }, 1min);
    // A request made in the manager keeps its progress and result there, and the full-screen view
    // of the removal stays closed.
    EXPECT_FALSE(model_->junkExecutionFullScreen());
    ASSERT_TRUE(std::holds_alternative<JunkManagerFileResult>(manager->overlay()));
    // Closing the file result is what starts the runtime removal. Without this call the second
    // kind would never run.
    manager->closeFileResult();
    scheduler_->advanceUntil([this] { return !model_->isSimulatorRuntimeRemovalBusy(); }, 1min);
    EXPECT_EQ(deletedRuntimes_, (std::vector<std::string>{"runtime-iOS 15"}));
    // Binaries are not removed straight after the runtimes. Closing the runtime result brings up
    // their own confirmation, so the user has to agree once more.
    manager->closeRuntimeResult();
    const auto overlay = manager->overlay();
    const auto* safe = std::get_if<JunkManagerSafeRemovalConfirmation>(&overlay);
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(safe->targets.front().appPath, "/Applications/Tool.app");
    // The targets moved into the card when it opened. Had they stayed in the list as well, a later
    // close could offer them again.
    EXPECT_TRUE(manager->followUpUBTargets().empty());
}

TEST_F(JunkManagerControllerTest, CancelAtTheRunningApplicationQuestionDropsTheRest) {
    // Reports no running instances and does nothing when asked to quit or open an application. The
    // question in this test comes from the owners lookup below and not from a real process.
    class NoApps final : public RunningAppControl {
      public:
        std::vector<RunningAppInstance> instances(const std::string&) override { return {}; }
        void requestQuit(const RunningAppInstance&) override {}
        bool isTerminated(const RunningAppInstance&) override { return true; }
        void openInBackground(const RunningAppInstance&) override {}
    } control;
    auto gate = std::make_shared<RunningAppGate>(*scheduler_, control, [] { return false; });
    // The fixture's model was created without this gate, and the gate has to be in the services
    // before create(). The test therefore builds a second model on the same scheduler.
    auto services = testing::quietServices(scheduler_);
    services.gate = gate;
    // Names an owner whatever paths are asked about, so the file removal must stop at the gate's
    // question.
    services.runningAppOwners = [](const std::vector<std::string>&) {
        return std::vector<RunningAppOwner>{{"com.example.editor", "Editor"}};
    };
    auto model = JunkCleanupViewModel::create(std::move(services));
    model->adoptScanResult(testing::resultWith(
        {junkGroup("System Junk", {junkGroup("Logs", {junkLeaf("a.log", 5, true)}),
                                   junkGroup("Xcode Runtimes", {runtimeLeaf("iOS 16", 9)})})}));
    // a.log is selected by default and the runtime is not. Selecting it makes a request of two
    // kinds, so there is a follow-up for Cancel to drop.
    model->rootNodes(Category::xcodeJunk).front()->setIsSelected(true);
    JunkManagerOptions options;
    options.showsCategoryRail = true;
    JunkManagerController manager(model, options, Category::systemJunk);
    manager.collectRemovalTargets();
    manager.confirmScopedRemoval();
    // The question is raised by scheduled work, so the queue has to run before the prompt can be
    // read, and again after the answer before its effects can be checked.
    scheduler_->runUntilIdle();
    ASSERT_TRUE(gate->prompt());
    gate->resolve(RunningAppDecision::cancel());
    scheduler_->runUntilIdle();
    EXPECT_TRUE(manager.followUpRuntimeTargets().empty());
    // Idle means that the cancelled removal leaves no result card. There is then nothing whose
    // closing could go on to the runtimes.
    EXPECT_EQ(model->junkFileRemovalState().kind, JunkFileRemovalState::Case::idle);
    gate->dismiss();
}

}  // namespace
}  // namespace brivane
