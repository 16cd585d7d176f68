// What the junk tests in the real window share: a fixture home, granted access, a virtual
// scheduler and the frozen frame clock; the removal's journal in the fixture home with no
// running application; the window with the junk module plugged in; clicks that settle.
#pragma once

#include <gtest/gtest.h>

#include <QListView>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "junk/ui/manager/junk_manager_panes.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk/viewmodel/junk_test_support.h"
#include "junk_ui_test_support.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::junk::ui::testing {

// Opens the real main window over a temporary home and drives it by mouse, with time in the tests'
// hands. Services pass through openWindow, which plugs in the junk module and builds the window,
// so it comes before any click. A click settles the scheduler, Qt's events and the frame clock
// before it returns, so the next line sees the outcome. The derived manager fixture feeds
// hand-made findings through the same path; its helpers run in order from viewAll through ticking
// and removing back to the review. The window must go before the members its services point at.
class JunkWindowFixture : public ::testing::Test {
  protected:
    // access_ is declared before permissions_, so it already exists when its check is handed over
    // here.
    JunkWindowFixture() : permissions_(access_.check()) {
        // Qt needs the application object before the first widget is made.
        application();
        *access_.granted = true;
        // From here the frame clock moves only when settle() advances it, so animations don't
        // depend on how fast the machine is.
        kit::FrameClock::shared().freeze(1000);
    }
    // The window goes while the clock is still frozen. Derived fixtures call closeWindow() in
    // their own destructors as well, because their members are gone by the time this one runs.
    ~JunkWindowFixture() override {
        closeWindow();
        kit::FrameClock::shared().unfreeze();
    }
    // Before what the window's services point at goes.
    void closeWindow() {
        // Resetting an empty pointer does nothing, so closing twice is fine.
        window_.reset();
        // Objects given to deleteLater() wait for an event loop, and none is running here; their
        // deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The live removal, its journal in the fixture home, no owner running.
    JunkRemovalExecutorEnvironment removalEnvironment() const {
        JunkRemovalExecutorEnvironment environment = JunkRemovalExecutorEnvironment::live();
        environment.auditSink = std::make_shared<JunkRemovalAuditStore>(
            home_.path() + "/Library/Logs/Brivane/junk-removal-audit.jsonl", [] { return "salt"; });
        // Whatever runs on the test machine must not decide whether a file may be removed.
        environment.owningAppIsRunning = [](const platform::FileURL&) { return false; };
        return environment;
    }
    // The services are taken by value, completed here and moved into the window. The order
    // matters: the module has to be plugged in before the move, and the window shown before
    // click(), which insists on a visible widget.
    app::MainWindow& openWindow(app::MainWindowServices services,
                                std::vector<std::string> arguments,
                                std::function<JunkCleanupServices()> makeServices,
                                std::function<void(const std::string&)> reveal = {}) {
        services.arguments = std::move(arguments);
        // The window gets a pointer to the fixture's own member, so the fixture must outlive it.
        services.permissions = &permissions_;
        app::plugInJunkCleanup(services, std::move(makeServices), std::move(reveal));
        window_ = std::make_unique<app::MainWindow>(std::move(services));
        window_->show();
        settle();
        return *window_;
    }
    // Runs what is due now. Work with a delay stays pending until a test advances the scheduler,
    // as viewAll() does with its 300 ms.
    void settle() { testing::settle(scheduler_.get()); }
    // A failed ASSERT leaves only this function, not the calling test, which goes on after the
    // recorded failure.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Null when the router's junk page is of another type or not there yet, so callers check
    // before use.
    JunkCleanupView* junkPage() const {
        return qobject_cast<JunkCleanupView*>(window_->pageWidget(shell::ShellPage::junkCleanup));
    }

    // Members go in reverse order of declaration: the window first, then the scheduler, the
    // permissions and the access, and the home last.
    brivane::testing::ScopedHome home_;
    shell::testing::FakeAccess access_;
    PermissionManager permissions_;
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::unique_ptr<app::MainWindow> window_;
};

// The junk manager in the real window: the scan replaced by findings over the fixture
// home (two caches selected by default, one left unticked, a simulator runtime, and what a
// test adds to System Junk), runtime deletion by a double that records what it got.
class JunkManagerWindowFixture : public JunkWindowFixture {
  protected:
    JunkManagerWindowFixture() {
        // The removal works on real files, so the caches that findings() lists exist on disk, with
        // the same sizes.
        tree_.file("Library/Caches/com.example.one/blob").size(8192);
        tree_.file("Library/Caches/com.example.two/blob").size(4096);
        tree_.file("Library/Caches/com.example.kept/blob").size(2048);
    }
    // The window closes while tree_ and deleted_ still exist, since the services capture this
    // fixture. The hour then runs out what is still scheduled, before those members go.
    ~JunkManagerWindowFixture() override {
        closeWindow();
        scheduler_->advance(std::chrono::hours(1));
    }

    // More System Junk groups, and the services as a test wants them.
    virtual ScanNodeList moreSystemJunk() const { return {}; }
    // Called last in services(), so an override can replace anything set there. That happens when
    // the window asks for its services, after construction, so the test's own override is reached.
    virtual void adjust(JunkCleanupServices&) {}

    std::string cache(const std::string& name) const {
        return home_.path() + "/Library/Caches/" + name;
    }
    ScanEngineResult findings() const {
        using brivane::testing::junkGroup;
        // Takes a path and a selection for each leaf, which the removal needs to find the file and
        // the manager to tick the row.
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
        ScanNodeList systemJunk = {
            junkGroup("User Caches",
                      {junkLeaf("com.example.one", 8192, true, cache("com.example.one")),
                       junkLeaf("com.example.two", 4096, true, cache("com.example.two")),
                       junkLeaf("com.example.kept", 2048, false, cache("com.example.kept"))}),
            junkGroup("Xcode",
                      {junkGroup("Simulator Runtimes",
                                 {makeScanNode({.name = "iOS 16.4",
                                                .category = "Xcode",
                                                .size = 7'000'000,
                                                .simctlRuntimeID = "runtime-ios-16-4"})})})};
        // Additions join the list before it is moved into the System Junk group.
        for (auto& node : moreSystemJunk())
            systemJunk.push_back(std::move(node));
        ScanEngineResult result =
            brivane::testing::resultWith({junkGroup("System Junk", std::move(systemJunk))});
        // With nothing added this is 8192 + 4096 + 2048 + 7,000,000 = 7,014,336.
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
        // Ids are recorded only for a real run, so deleted_ stays empty in a dry run; the report
        // is a default one either way.
        services.deleteRuntimes = [this](const std::vector<std::string>& ids, bool dryRun,
                                         const SimulatorRemovalProgress&) {
            if (!dryRun)
                deleted_.insert(deleted_.end(), ids.begin(), ids.end());
            return SimulatorRuntimeRemovalReport{};
        };
        services.removalEnvironment = removalEnvironment();
        adjust(services);
        return services;
    }
    void open(std::vector<std::string> arguments, app::MainWindowServices window = {}) {
        openWindow(std::move(window), std::move(arguments), [this] { return services(); });
    }
    // Ten virtual seconds in five steps, settling after each, so that work started by one step's
    // events can finish in a later one.
    void finishWork() {
        for (int i = 0; i < 5; ++i) {
            scheduler_->advance(std::chrono::seconds(2));
            settle();
        }
    }
    JunkCleanupManagerView* manager() const {
        return junkPage() != nullptr
                   ? junkPage()->currentPage()->findChild<JunkCleanupManagerView*>()
                   : nullptr;
    }
    // From the dashboard through the scan to the manager over every category.
    void viewAll() {
        click(window_->sidebar()->button(AppSidebarItem::systemJunk));
        click(window_->heroButton());
        // The scan starts after a short delay on the virtual clock; without this advance the page
        // would stay at scanning.
        scheduler_->advance(std::chrono::milliseconds(300));
        settle();
        ASSERT_EQ(junkPage()->screen(), JunkCleanupScreen::review);
        auto* review = qobject_cast<JunkCleanupReviewView*>(junkPage()->currentPage());
        ASSERT_NE(review, nullptr);
        click(review->viewAllButton());
        ASSERT_EQ(junkPage()->screen(), JunkCleanupScreen::detail);
        ASSERT_NE(manager(), nullptr);
        ASSERT_NE(manager()->rail(), nullptr);
    }
    // The first row of the category ticked by a click on its box.
    void tickFirstRow(JunkCleanupManagerCategory category) {
        click(manager()->rail()->rowButton(category));
        QListView* list = manager()->nodeList()->list();
        // visualRect() answers in the viewport's coordinates, so the click goes to the viewport
        // and not to the list. The delegate draws the box, so there is no widget to click and its
        // place is computed from the row.
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          JunkNodeFilterRowDelegate::checkboxRect(QRectF(row)).center().toPoint());
        settle();
    }
    void tickTheRuntime() { tickFirstRow(JunkCleanupManagerCategory::xcodeJunk); }
    // Removes through the card that lists every kind, then closes the file and runtime
    // results in turn.
    void removeFilesAndRuntimes(int kinds) {
        click(manager()->footerButton());
        auto* scoped = qobject_cast<JunkScopedRemovalConfirmationCard*>(manager()->card());
        ASSERT_NE(scoped, nullptr);
        EXPECT_EQ(scoped->bucketCount(), kinds);
        click(scoped->actionButton());
        finishWork();
        auto* files = qobject_cast<JunkFileRemovalResultCard*>(manager()->card());
        ASSERT_NE(files, nullptr);
        savePicture(*window_->centralWidget(), "manager_window_file_result");
        click(files->dismissButton());  // Close
        finishWork();
        // The runtime result is looked up only after the file result has been closed and its work
        // has finished.
        auto* runtimes = qobject_cast<SimulatorRuntimeRemovalResultCard*>(manager()->lowerCard(1));
        ASSERT_NE(runtimes, nullptr);
        click(runtimes->actionButton());  // Done
        finishWork();
        EXPECT_EQ(manager()->lowerCard(1), nullptr);
    }
    void backToTheReview() {
        EXPECT_EQ(manager()->card(), nullptr);
        click(manager()->backButton());
        finishWork();
        EXPECT_EQ(junkPage()->screen(), JunkCleanupScreen::review);
    }

    // home_ belongs to the base class and is built first, so its path is ready here.
    brivane::testing::FixtureTree tree_{home_.path()};
    std::vector<std::string> deleted_;
};

}  // namespace brivane::junk::ui::testing
