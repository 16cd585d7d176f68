// The junk manager in the real window over the real view model and removal, its scan
// and runtime deletion replaced by doubles over a fixture home: View All, files and a
// simulator runtime selected by clicks, one Remove through the card that lists both, the
// file result and then the runtime result closed in turn, and Back to the review.
#include <gtest/gtest.h>

#include <QListView>
#include <QTest>
#include <filesystem>

#include "app/application_entry.h"
#include "app/main_window.h"
#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/cards/junk_scoped_removal_card.h"
#include "junk/ui/cards/simulator_runtime_removal_cards.h"
#include "junk/ui/junk_cleanup_view.h"
#include "junk/ui/junk_review_view.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_panes.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk/viewmodel/junk_test_support.h"
#include "junk_ui_test_support.h"
#include "scan/execution_mode.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::junk::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::MainWindow;
using app::MainWindowServices;

class JunkManagerWindowTest : public ::testing::Test {
  protected:
    JunkManagerWindowTest() : permissions_(access_.check()) {
        testing::application();
        *access_.granted = true;
        kit::FrameClock::shared().freeze(1000);
        tree_.file("Library/Caches/com.example.one/blob").size(8192);
        tree_.file("Library/Caches/com.example.two/blob").size(4096);
        tree_.file("Library/Caches/com.example.kept/blob").size(2048);
    }
    ~JunkManagerWindowTest() override {
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scheduler_->advance(1h);
        kit::FrameClock::shared().unfreeze();
    }

    std::string cache(const std::string& name) const {
        return home_.path() + "/Library/Caches/" + name;
    }
    // Two caches selected by default, one left unticked, and a simulator runtime.
    ScanEngineResult findings() const {
        using brivane::testing::junkGroup;
        const auto junkLeaf = [](const std::string& name, std::int64_t size, bool selected,
                                 const std::string& path) {
            return makeScanNode(
                {.name = name,
                 .path = path,
                 .category = "Caches",
                 .size = size,
                 .isDefaultSelected = selected,
                 .classification = RemovalClassification{
                     RemovalContentClass::regenerableJunk, Recoverability::systemRegenerates,
                     RemovalReason::userCache, ClassificationConfidence::high}});
        };
        ScanEngineResult result = brivane::testing::resultWith({junkGroup(
            "System Junk",
            {junkGroup("User Caches",
                       {junkLeaf("com.example.one", 8192, true, cache("com.example.one")),
                        junkLeaf("com.example.two", 4096, true, cache("com.example.two")),
                        junkLeaf("com.example.kept", 2048, false, cache("com.example.kept"))}),
             junkGroup("Xcode",
                       {junkGroup("Simulator Runtimes",
                                  {makeScanNode({.name = "iOS 16.4",
                                                 .category = "Xcode",
                                                 .size = 7'000'000,
                                                 .simctlRuntimeID = "runtime-ios-16-4"})})})})});
        result.totalSize = result.rootNodes.front()->totalSize();
        return result;
    }
    JunkCleanupServices services() {
        JunkCleanupServices services = brivane::testing::quietServices(scheduler_);
        services.runFullScan = [this](const ScanProgress&,
                                      const std::shared_ptr<ScanCancellationToken>&) {
            return findings();
        };
        services.isDryRun = [] { return isDryRun(); };
        services.deleteRuntimes = [this](const std::vector<std::string>& ids, bool dryRun,
                                         const SimulatorRemovalProgress&) {
            if (!dryRun)
                deleted_.insert(deleted_.end(), ids.begin(), ids.end());
            return SimulatorRuntimeRemovalReport{};
        };
        JunkRemovalExecutorEnvironment environment = JunkRemovalExecutorEnvironment::live();
        environment.auditSink = std::make_shared<JunkRemovalAuditStore>(
            home_.path() + "/Library/Logs/Brivane/junk-removal-audit.jsonl", [] { return "salt"; });
        environment.owningAppIsRunning = [](const platform::FileURL&) { return false; };
        services.removalEnvironment = environment;
        return services;
    }
    void open(std::vector<std::string> arguments) {
        MainWindowServices window;
        window.arguments = std::move(arguments);
        window.permissions = &permissions_;
        app::plugInJunkCleanup(window, [this] { return services(); });
        window_ = std::make_unique<MainWindow>(std::move(window));
        window_->show();
        settle();
    }
    void settle() { testing::settle(scheduler_.get()); }
    void finishWork() {
        for (int i = 0; i < 5; ++i) {
            scheduler_->advance(2s);
            settle();
        }
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    JunkCleanupView* page() const {
        return qobject_cast<JunkCleanupView*>(window_->pageWidget(shell::ShellPage::junkCleanup));
    }
    JunkCleanupManagerView* manager() const {
        return page() != nullptr ? page()->currentPage()->findChild<JunkCleanupManagerView*>()
                                 : nullptr;
    }
    // From the dashboard through the scan to the manager over every category.
    void viewAll() {
        click(window_->sidebar()->button(AppSidebarItem::systemJunk));
        click(window_->heroButton());
        scheduler_->advance(300ms);
        settle();
        ASSERT_EQ(page()->screen(), JunkCleanupScreen::review);
        auto* review = qobject_cast<JunkCleanupReviewView*>(page()->currentPage());
        ASSERT_NE(review, nullptr);
        click(review->viewAllButton());
        ASSERT_EQ(page()->screen(), JunkCleanupScreen::detail);
        ASSERT_NE(manager(), nullptr);
        ASSERT_NE(manager()->rail(), nullptr);
    }
    // The runtime ticked by a click on its row's box in the Xcode category.
    void tickTheRuntime() {
        click(manager()->rail()->rowButton(JunkCleanupManagerCategory::xcodeJunk));
        QListView* list = manager()->nodeList()->list();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          JunkNodeRowDelegate::checkboxRect(QRectF(row)).center().toPoint());
        settle();
    }
    // Removes through the card that lists both kinds, then closes each result in turn.
    void removeBoth() {
        click(manager()->footerButton());
        auto* scoped = qobject_cast<JunkScopedRemovalConfirmationCard*>(manager()->card());
        ASSERT_NE(scoped, nullptr);
        EXPECT_EQ(scoped->bucketCount(), 2);
        click(scoped->actionButton());
        finishWork();
        auto* files = qobject_cast<JunkFileRemovalResultCard*>(manager()->card());
        ASSERT_NE(files, nullptr);
        testing::savePicture(*window_->centralWidget(), "manager_window_file_result");
        click(files->dismissButton());  // Close
        finishWork();
        auto* runtimes = qobject_cast<SimulatorRuntimeRemovalResultCard*>(manager()->lowerCard(1));
        ASSERT_NE(runtimes, nullptr);
        click(runtimes->actionButton());  // Done
        finishWork();
        EXPECT_EQ(manager()->card(), nullptr);
        EXPECT_EQ(manager()->lowerCard(1), nullptr);
        click(manager()->backButton());
        finishWork();
        EXPECT_EQ(page()->screen(), JunkCleanupScreen::review);
    }

    brivane::testing::ScopedHome home_;
    brivane::testing::FixtureTree tree_{home_.path()};
    shell::testing::FakeAccess access_;
    PermissionManager permissions_;
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::unique_ptr<MainWindow> window_;
    std::vector<std::string> deleted_;
};

TEST_F(JunkManagerWindowTest, ViewAllRemoveFilesAndARuntimeAndBackToTheReview) {
    open({"brivane"});
    viewAll();
    tickTheRuntime();
    removeBoth();
    EXPECT_FALSE(fs::exists(cache("com.example.one")));
    EXPECT_FALSE(fs::exists(cache("com.example.two")));
    EXPECT_TRUE(fs::exists(cache("com.example.kept")));
    EXPECT_EQ(deleted_, (std::vector<std::string>{"runtime-ios-16-4"}));
}

TEST_F(JunkManagerWindowTest, InDryRunTheSameClicksChangeNothing) {
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    open({"brivane", "--brivane-dry-run"});
    viewAll();
    tickTheRuntime();
    removeBoth();
    EXPECT_TRUE(fs::exists(cache("com.example.one")));
    EXPECT_TRUE(fs::exists(cache("com.example.two")));
    EXPECT_TRUE(deleted_.empty());
}

}  // namespace
}  // namespace brivane::junk::ui
