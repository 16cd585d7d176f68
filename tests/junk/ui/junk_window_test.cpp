// The junk module in the real window, plugged in as the application plugs it in, over a
// fixture home and system root: the real scan engine finds the junk, the real removal
// removes it, and the user gets there by clicks and keys alone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/application_entry.h"
#include "app/main_window.h"
#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/sidebar_view.h"
#include "junk/journal/junk_removal_audit_event.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/scan/junk_scan_engine.h"
#include "junk/scan/junk_scan_task_list.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/cards/junk_removal_diagnostics_view.h"
#include "junk/ui/junk_cleanup_view.h"
#include "junk/ui/junk_execution_view.h"
#include "junk/ui/junk_feature_module.h"
#include "junk/ui/junk_review_cards.h"
#include "junk/ui/junk_review_view.h"
#include "junk/ui/junk_scan_pages.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_test_support.h"
#include "junk_ui_test_support.h"
#include "junk_window_fixture.h"
#include "platform/core/bundle.h"
#include "platform/system/account_database.h"
#include "scan/execution_mode.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"
#include "scan/path_size_cache.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "support_qt/tab_round.h"

namespace brivane::junk::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::MainWindow;
using app::MainWindowServices;

// Plays whole user journeys through the real window: the real engine scans a fixture home, and the
// real removal deletes from it or, in a dry run, leaves it alone. The constructor lays out the
// files, open() builds the window over junkServices(), scanFromTheDashboard() brings a test to the
// review, and the tests go on from there by clicks and keys. Results are read twice, on the page
// and on the disk. Files a scan should find have to be written before it runs, and the execution
// mode is set before the window opens.
class JunkWindowTest : public testing::JunkWindowFixture {
  protected:
    JunkWindowTest() {
        // Junk the scan selects by default, and a finding it leaves unticked.
        homeTree_.file("Library/Caches/com.apple.Safari/WebKitCache/blob").size(8192);
        homeTree_.file(".npm/_cacache/index/x").size(4096);
        // Dated three days back, so the log counts as old when the scan looks at it.
        homeTree_.file("Library/Logs/old.log").size(4096).modified(brivane::testing::daysAgo(3));
        // The finding that stays unticked: the clean must leave it, which shows that only the
        // selection is removed.
        homeTree_.file(".DocumentRevisions-V100/db-V1/db.sqlite").size(4096);
        // Users and groups come from these two small files, so the accounts on the test machine
        // have no influence on the scan.
        const std::string passwd =
            root_.dir().write("etc-fixture/passwd", "root:x:0:0:root:/root:/bin/sh\n");
        const std::string group = root_.dir().write("etc-fixture/group", "wheel:x:0:\n");
        accounts_ = std::make_shared<platform::FileAccountDatabase>(passwd, group);
    }
    // The scan context points at knowledgeBase_ and adapter_, and callbacks write to revealed_.
    // These members are destroyed before the base destructor runs, so the window has to close
    // here.
    ~JunkWindowTest() override { closeWindow(); }

    // The product's junk services over the fixture: the real engine and removal, with the
    // journal in the fixture home and no running applications.
    JunkCleanupServices junkServices() {
        JunkCleanupServices services = brivane::testing::quietServices(scheduler_);
        // The engine gets a function that makes its tasks, and the context is put together inside
        // it, from members that must outlive the engine.
        auto engine = std::make_shared<JunkScanEngine>([this] {
            JunkScanContext context;
            context.home = home_.path();
            context.knowledgeBase = &knowledgeBase_;
            context.adapter = &adapter_;
            context.accounts = accounts_;
            context.preferencesRereadDelay = 0ms;
            return makeJunkScanTasks(context);
        });
        // The callback holds the engine by shared pointer, which keeps it alive as long as the
        // services that use it.
        services.runFullScan = [engine](const ScanProgress& progress,
                                        const std::shared_ptr<ScanCancellationToken>& token) {
            return engine->runFullScan(progress, token, true);
        };
        // The mode is asked at the time of the call, so a ScopedExecutionMode held by the test
        // takes effect.
        services.isDryRun = [] { return isDryRun(); };
        services.removalEnvironment = removalEnvironment();
        // The history, its acknowledgements and the diagnostics export in the fixture home.
        const JunkCleanupServices live = JunkCleanupServices::live();
        // The paths the history is read from must name the same files that removalEnvironment()
        // and the tests write under the fixture home, or an interrupted run would go unnoticed.
        services.journalPath = live.journalPath;
        services.ackedRunsPath = live.ackedRunsPath;
        services.exportDiagnostics = live.exportDiagnostics;
        return services;
    }

    // A request to reveal a file is only noted in revealed_, so no file manager opens and the test
    // can check the path.
    MainWindow& open(std::vector<std::string> arguments) {
        return openWindow(
            {}, std::move(arguments), [this] { return junkServices(); },
            [this](const std::string& path) { revealed_.push_back(path); });
    }
    // Null unless the junk page shows a page of this type right now. A click may replace the page,
    // so tests ask again after each change of screen instead of keeping an old pointer.
    template <class Page>
    Page* current() const {
        return junkPage() != nullptr ? qobject_cast<Page*>(junkPage()->currentPage()) : nullptr;
    }
    // Asks about the entry itself without following a link, so a link whose target is gone still
    // counts as present.
    bool exists(const std::string& relative) const {
        return fs::exists(fs::symlink_status(home_.path() + "/" + relative));
    }

    // From the dashboard's junk page to the review of a finished scan.
    void scanFromTheDashboard() {
        click(window_->sidebar()->button(AppSidebarItem::systemJunk));
        // Choosing the sidebar item only turns the dashboard to junk; the page itself opens with
        // the hero button.
        EXPECT_EQ(window_->router().currentState(), AppState::dashboard);
        click(window_->heroButton());
        EXPECT_EQ(window_->router().currentState(), AppState::junkCleanup);
        ASSERT_NE(junkPage(), nullptr);
        // Still scanning although click() has settled: the scan waits on the virtual clock, which
        // leaves time to look at this page.
        EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::scanning);
        // The scanning picture is where the dashboard's picture flies to.
        auto* scanning = current<JunkCleanupScanningView>();
        ASSERT_NE(scanning, nullptr);
        // The registered target must be this page's own picture; a leftover from another page
        // would send the flight to the wrong place.
        EXPECT_EQ(
            window_->heroLinks().target(shell::HeroNamespace::junk, QStringLiteral("junkHeroIcon")),
            scanning->hero());
        testing::savePicture(*window_->centralWidget(), "window_scanning");
        scheduler_->advance(300ms);  // the scan starts after its short delay, and runs
        settle();
        ASSERT_EQ(junkPage()->screen(), JunkCleanupScreen::review);
    }
    // Clean on the System Junk card, then the execution page's result.
    JunkExecutionView* cleanSystemJunk() {
        // ASSERT can't be used in a function that returns a value, so a missing review is recorded
        // and null returned; callers assert on the result.
        auto* review = current<JunkCleanupReviewView>();
        EXPECT_NE(review, nullptr);
        if (review == nullptr)
            return nullptr;
        EXPECT_TRUE(review->systemCard()->cleanButton()->isVisible());
        click(review->systemCard()->cleanButton());
        // The click has settled the removal by now, so callers can read the result title straight
        // away.
        EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::execution);
        return current<JunkExecutionView>();
    }

    brivane::testing::ScopedSystemRoot root_;
    brivane::testing::FixtureTree homeTree_{home_.path()};
    KnowledgeBase knowledgeBase_{platform::Bundle::main()};
    // Declared before adapter_, which is built from it and so must be destroyed first.
    PathSizeCache cache_;
    DefaultFilesystemAdapter adapter_{cache_};
    std::shared_ptr<const platform::AccountDatabase> accounts_;
    std::vector<std::string> revealed_;
};

TEST_F(JunkWindowTest, ScanCleanSystemJunkAndRestartByClicks) {
    open({"brivane"});
    scanFromTheDashboard();
    testing::savePicture(*window_->centralWidget(), "window_review");

    JunkExecutionView* execution = cleanSystemJunk();
    ASSERT_NE(execution, nullptr);
    EXPECT_EQ(execution->resultTitle()->text(), QStringLiteral("Cleanup Complete"));
    testing::savePicture(*window_->centralWidget(), "window_execution");
    // Removed for good: nothing went to the Trash.
    EXPECT_FALSE(exists("Library/Caches/com.apple.Safari"));
    // The scan takes the whole _cacache folder, not just the file inside it.
    EXPECT_FALSE(exists(".npm/_cacache"));
    EXPECT_FALSE(exists("Library/Logs/old.log"));
    EXPECT_TRUE(exists(".DocumentRevisions-V100/db-V1/db.sqlite"));
    // Had the cache been moved instead of deleted, it would lie here under its own name.
    EXPECT_FALSE(exists(".local/share/Trash/files/com.apple.Safari"));

    click(execution->doneButton());
    ASSERT_EQ(junkPage()->screen(), JunkCleanupScreen::review);
    auto* review = current<JunkCleanupReviewView>();
    ASSERT_NE(review, nullptr);
    // The selected junk is gone, so the card has nothing left to clean, although the unticked
    // finding is still on disk.
    EXPECT_FALSE(review->systemCard()->cleanButton()->isVisible());

    click(review->restartButton());
    // The alert has to open without blocking: click() returns only when the button's handler does,
    // and only then can the test press anything in it.
    QMessageBox* alert = junkPage()->restartAlert();
    ASSERT_NE(alert, nullptr);
    QAbstractButton* restart = nullptr;
    // The button is found by its text. If none matches, restart stays null and click() reports it.
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("Restart"))
            restart = button;
    }
    click(restart);
    // Restart drops the finished scan and ends at idle, with the dashboard's hero button on view
    // for a new one.
    EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::idle);
    EXPECT_TRUE(window_->heroButton()->isVisible());
    testing::savePicture(*window_->centralWidget(), "window_after_restart");
}

TEST_F(JunkWindowTest, InDryRunEverythingStaysAndThePageSaysSo) {
    // Set before the window opens and held to the end of the test, since the services ask for the
    // mode whenever they need it.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    open({"brivane", "--brivane-dry-run"});
    scanFromTheDashboard();
    JunkExecutionView* execution = cleanSystemJunk();
    ASSERT_NE(execution, nullptr);
    EXPECT_EQ(execution->resultTitle()->text(), QStringLiteral("Dry Run \u00B7 Nothing Deleted"));
    // The page must say twice that nothing was deleted, in the title and in the line below it.
    EXPECT_EQ(execution->secondaryLine()->text(),
              QStringLiteral("Dry-run test mode: nothing was actually deleted."));
    testing::savePicture(*window_->centralWidget(), "window_execution_dry_run");
    // The same paths that the real clean removes must all still be there, down to the files.
    EXPECT_TRUE(exists("Library/Caches/com.apple.Safari/WebKitCache/blob"));
    EXPECT_TRUE(exists(".npm/_cacache/index/x"));
    EXPECT_TRUE(exists("Library/Logs/old.log"));
    EXPECT_TRUE(exists(".DocumentRevisions-V100/db-V1/db.sqlite"));
}

TEST_F(JunkWindowTest, TabReachesEveryButtonAndReturnIsDone) {
    open({"brivane"});
    scanFromTheDashboard();
    auto* review = current<JunkCleanupReviewView>();
    ASSERT_NE(review, nullptr);
    // The round starts at one button and collects the texts it meets. A set keeps one entry per
    // text, so cards with the same label count once: "Clean" shows that at least one such button
    // is reached.
    const std::set<QString> onReview = brivane::testing::tabRound(review->restartButton());
    for (const char* name : {"Restart", "View All Junk Files", "Check", "Clean"}) {
        EXPECT_TRUE(onReview.count(QString::fromUtf8(name))) << name;
    }

    JunkExecutionView* execution = cleanSystemJunk();
    ASSERT_NE(execution, nullptr);
    const std::set<QString> onExecution = brivane::testing::tabRound(execution->viewLogButton());
    for (const char* name : {"View Log", "Done"}) {
        EXPECT_TRUE(onExecution.count(QString::fromUtf8(name))) << name;
    }
    // Return on the page presses Done, wherever the focus is inside it.
    execution->viewLogButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(execution->viewLogButton(), Qt::Key_Return);
    // A key sent by QTest is not settled as click() does it, so this has to follow before the
    // screen is read.
    settle();
    EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::review);
}

// Two entries in the desktop's Trash, each with its information file.
void putInTheTrash(brivane::testing::FixtureTree& tree) {
    // An entry is a pair: the item under files and a .trashinfo of the same name under info. Both
    // are written so that the tests can see both halves go or stay.
    for (const char* name : {"old.zip", "draft.txt"}) {
        tree.file(std::string(".local/share/Trash/files/") + name).size(8192);
        tree.file(std::string(".local/share/Trash/info/") + name + ".trashinfo")
            .contents(std::string("[Trash Info]\nPath=/home/user/") + name +
                      "\nDeletionDate=2025-03-05T14:05:00\n");
    }
}

TEST_F(JunkWindowTest, TrashCleanConfirmsOnTheCardAndDeletesTheEntriesForGood) {
    // Written before the window opens, so the scan finds the entries.
    putInTheTrash(homeTree_);
    open({"brivane"});
    scanFromTheDashboard();
    auto* review = current<JunkCleanupReviewView>();
    ASSERT_NE(review, nullptr);

    // Cancel leaves the Trash as it was.
    click(review->trashCard()->cleanButton());
    ASSERT_NE(junkPage()->cleanCard(), nullptr);
    testing::savePicture(*window_->centralWidget(), "window_trash_confirmation");
    click(junkPage()->cleanCard()->dismissButton());
    // Dismissing must close the card and leave the review where it was, with the Trash untouched;
    // only the second round confirms.
    EXPECT_EQ(junkPage()->cleanCard(), nullptr);
    EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::review);
    EXPECT_TRUE(exists(".local/share/Trash/files/old.zip"));

    // The review is still the same page after Cancel, so its pointer can be used again.
    click(review->trashCard()->cleanButton());
    ASSERT_NE(junkPage()->cleanCard(), nullptr);
    click(junkPage()->cleanCard()->actionButton());
    ASSERT_EQ(junkPage()->screen(), JunkCleanupScreen::execution);
    auto* execution = current<JunkExecutionView>();
    ASSERT_NE(execution, nullptr);
    EXPECT_EQ(execution->resultTitle()->text(), QStringLiteral("Cleanup Complete"));
    for (const char* name : {"old.zip", "draft.txt"}) {
        EXPECT_FALSE(exists(std::string(".local/share/Trash/files/") + name)) << name;
        // An information file left behind would describe an item that no longer exists, so both
        // halves are checked for each name.
        EXPECT_FALSE(exists(std::string(".local/share/Trash/info/") + name + ".trashinfo")) << name;
    }
    click(execution->doneButton());
    EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::review);
}

TEST_F(JunkWindowTest, TrashCleanInDryRunLeavesTheTrashAsItWas) {
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    putInTheTrash(homeTree_);
    open({"brivane", "--brivane-dry-run"});
    scanFromTheDashboard();
    auto* review = current<JunkCleanupReviewView>();
    ASSERT_NE(review, nullptr);
    click(review->trashCard()->cleanButton());
    // The confirmation comes in a dry run too; the mode changes what the action does, not the
    // steps to it.
    ASSERT_NE(junkPage()->cleanCard(), nullptr);
    click(junkPage()->cleanCard()->actionButton());
    auto* execution = current<JunkExecutionView>();
    ASSERT_NE(execution, nullptr);
    EXPECT_EQ(execution->resultTitle()->text(), QStringLiteral("Dry Run \u00B7 Nothing Deleted"));
    EXPECT_TRUE(exists(".local/share/Trash/files/old.zip"));
    EXPECT_TRUE(exists(".local/share/Trash/info/old.zip.trashinfo"));
}

// A run that started and never finished, written to the removal journal.
void journalAnInterruptedRun(const std::string& home) {
    JunkRemovalAuditEvent started;
    // Fresh ids on each call, so a run written here can't be taken for one already in the journal.
    started.runID = platform::Uuid::random().string();
    started.eventID = platform::Uuid::random().string();
    started.origin = "junk.Caches";
    started.timestamp = "2025-03-05T14:05:00.000Z";
    started.kind = "runStarted";
    // Opening a file for writing doesn't create its folders, and no removal need have made them
    // yet.
    fs::create_directories(home + "/Library/Logs/Brivane");
    // Appended, so events already in the journal stay; the newline ends the record, one event to a
    // line.
    std::ofstream(home + "/Library/Logs/Brivane/junk-removal-audit.jsonl", std::ios::app)
        << *encodeAuditEvent(started) << "\n";
}

TEST_F(JunkWindowTest, TheManagerReadsTheHistoryAgainEachTimeItComesBackIntoView) {
    open({"brivane"});
    scanFromTheDashboard();
    auto* review = current<JunkCleanupReviewView>();
    ASSERT_NE(review, nullptr);
    click(review->viewAllButton());
    ASSERT_EQ(junkPage()->screen(), JunkCleanupScreen::detail);
    auto* manager = junkPage()->currentPage()->findChild<JunkCleanupManagerView*>();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->diagnosticsButton(), nullptr);
    // The starting point: no run has been journaled in this fresh home, so a dot seen later can
    // only come from the event written below.
    EXPECT_FALSE(manager->diagnosticsButton()->isDotted());

    // Away on another page, a run is cut off; back on the kept junk page, the manager
    // shows it.
    click(window_->sidebar()->button(AppSidebarItem::clutter));
    EXPECT_FALSE(manager->isVisible());
    // Written while the manager is hidden, so it can learn of the run only by reading the journal
    // again on its return.
    journalAnInterruptedRun(home_.path());
    click(window_->sidebar()->button(AppSidebarItem::systemJunk));
    // The same pointer proves that the page was kept and not rebuilt; a new manager would read the
    // history anyway and prove nothing.
    ASSERT_EQ(junkPage()->currentPage()->findChild<JunkCleanupManagerView*>(), manager);
    ASSERT_TRUE(manager->isVisible());
    EXPECT_TRUE(manager->diagnosticsButton()->isDotted());
    testing::savePicture(*window_->centralWidget(), "manager_back_with_an_interrupted_run");
}

TEST_F(JunkWindowTest, DiagnosticsAcknowledgeAnInterruptedRunAndExportByClicks) {
    // A run that started and never finished.
    const auto run = platform::Uuid::random();
    JunkRemovalAuditEvent started;
    started.runID = run.string();
    started.eventID = platform::Uuid::random().string();
    started.origin = "junk.Caches";
    started.timestamp = "2025-03-05T14:05:00.000Z";
    started.kind = "runStarted";
    // The stream below can't make the folder itself.
    homeTree_.folder("Library/Logs/Brivane");
    std::ofstream(home_.path() + "/Library/Logs/Brivane/junk-removal-audit.jsonl")
        << *encodeAuditEvent(started) << "\n";
    open({"brivane"});
    const auto module =
        std::dynamic_pointer_cast<JunkFeatureModule>(window_->shellView().modules().junk);
    // The cast gives null if the window holds another kind of junk module, so this is checked
    // before the model is used.
    ASSERT_NE(module, nullptr);
    const auto model = module->model();
    model->reloadRemovalHistory();
    settle();
    // Exactly one run is pending: it has a start and no end in the journal.
    ASSERT_EQ(model->pendingInterruptedRuns().size(), 1u);
    // Opened through the model, not by a click, so this test needs no scan; the card then appears
    // among the window's overlays.
    model->setDiagnosticsPresented(true);
    settle();
    auto* view = qobject_cast<JunkRemovalDiagnosticsView*>(window_->overlays()->topCard());
    ASSERT_NE(view, nullptr);
    // isHidden() reads the banner's own flag, so it tells whether the view has hidden it, apart
    // from whether the window is on screen.
    EXPECT_FALSE(view->banner()->isHidden());
    testing::savePicture(*window_->centralWidget(), "window_diagnostics");

    click(view->banner()->acknowledgeButton());
    EXPECT_TRUE(view->banner()->isHidden());
    std::ifstream acked(home_.path() + "/Library/Logs/Brivane/junk-removal-audit.acked");
    std::string line;
    std::getline(acked, line);
    // Acknowledging writes the run's id as the first line of its own file.
    EXPECT_EQ(line, run.string());

    click(view->exportButton());
    EXPECT_TRUE(view->exportedText().startsWith(QStringLiteral("Exported: ")));
    const std::string file = home_.path() + "/Library/Logs/Brivane/junk-removal-diagnostics.txt";
    EXPECT_TRUE(fs::exists(file));
    // Comparing the whole list checks the path and also that the file was revealed exactly once.
    EXPECT_EQ(revealed_, std::vector<std::string>{file});

    // Escape closes it.
    QTest::keyClick(view->closeButton(), Qt::Key_Escape);
    settle();
    // Both sides are checked: the model's flag and the overlay. A card closed with the flag still
    // set would leave the two out of step.
    EXPECT_FALSE(model->isDiagnosticsPresented());
    EXPECT_EQ(window_->overlays()->topCard(), nullptr);
}

}  // namespace
}  // namespace brivane::junk::ui
