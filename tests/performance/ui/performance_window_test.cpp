// The performance module in the real window, plugged in as the application plugs it in:
// the real execution coordinator with only the helper's answer replaced, over a fixture
// home with one launch agent, reached by clicks alone.
#include <QAbstractButton>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <set>

#include "app/application_entry.h"
#include "app/main_window.h"
#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/ui/performance_detail_manager_view.h"
#include "performance/ui/performance_detail_row_delegate.h"
#include "performance/ui/performance_disabled_launch_items_sheet.h"
#include "performance/ui/performance_execution_view.h"
#include "performance/ui/performance_feature_module.h"
#include "performance/ui/performance_optimization_view.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance_ui_fixture.h"
#include "platform/fs/trash.h"
#include "platform/qt/qt_main_executor.h"
#include "scan/execution_mode.h"
#include "support_qt/tab_round.h"

namespace brivane::performance::ui::testing {
namespace {

namespace fs = std::filesystem;
using viewmodel_test::makeTask;
using RowState = PerformanceExecutionRowProgress::State;

class PerformanceWindow : public ScreenFixture {
  protected:
    PerformanceWindow() : permissions_(access_.check()) {
        *access_.granted = true;
        // A real file in the fixture's home, so the tests can tell from the disk whether the
        // disable took place.
        agent_ = home.dir().write("Library/LaunchAgents/com.acme.agent.plist",
                                  "<plist><dict><key>Label</key><string>com.acme.agent</string>"
                                  "</dict></plist>");
        // One background item and nothing else: the agent is therefore row 0 of the manager's list
        // and the only task of the run, which the tests rely on when they use index 0 and front().
        PerformanceOptimizationReport report;
        report.backgroundItems = {makeTask({.kind = PerformanceTaskKind::backgroundItem,
                                            .title = "com.acme.agent",
                                            .targetPath = agent_,
                                            .decision = PerformanceSafetyDecision::allowManual()})};
        setPhases(report);
        // The helper's part of a disable, done as it would: the agent leaves its folder.
        PerformanceExecutionCoordinator coordinator{
            services.auditStore, services.backupStore,
            [agent = agent_](const PerformanceCommandRequest&) {
                // The path is captured by value. Removing the file is the one visible trace of the
                // helper, so a plist that still exists after a run shows that this lambda was not
                // called.
                fs::remove(agent);
                return PerformanceCommandResult{};
            }};
        // The mode is looked up at each call instead of being stored here, because a test sets its
        // ScopedExecutionMode only after this constructor has finished. The same holds for
        // services.executionMode below.
        coordinator.environment.executionMode = [] { return processExecutionMode(); };
        // Waits in the coordinator return at once, so a run costs no real time.
        coordinator.environment.sleep = [](double) {};
        runBatchesThrough(coordinator);
        services.executionMode = [] { return processExecutionMode(); };
        // The real Trash operation, reduced to whether it succeeded; the first test looks for its
        // record on disk.
        services.moveToTrash = [](const std::string& path) {
            return platform::moveToTrash(path).succeeded();
        };
    }
    ~PerformanceWindow() override {
        // The window goes while the services and permissions it was given still exist. Objects it
        // left to deleteLater() are then deleted by hand, since no event loop will run again to do
        // it.
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    app::MainWindow& open(std::vector<std::string> arguments = {"brivane"}) {
        app::MainWindowServices windowServices;
        windowServices.arguments = std::move(arguments);
        // Passed as a pointer, so permissions_ has to outlive the window.
        windowServices.permissions = &permissions_;
        // The lambda returns services as they stand when it is called, so a test that replaces
        // one, such as helperDiagnostic, does so before open().
        app::plugInPerformance(windowServices, [this] { return services; });
        window_ = std::make_unique<app::MainWindow>(std::move(windowServices));
        window_->show();
        settle();
        return *window_;
    }
    // Brings the window to rest after an action. Scheduled work can post Qt events, and these can
    // start animations or schedule more work, so one pass is not enough: four rounds each drain,
    // process and move the frozen clock by 1.0, or 4.0 in total.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            scheduler->drain();
            QApplication::processEvents();
            kit::FrameClock::shared().advance(1.0);
        }
        // Handles what the last clock step posted. Deferred deletions need the explicit call, as
        // processEvents() does not carry them out when called outside a running event loop.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Returns void because the ASSERT macros need it. The null check lets callers pass a lookup
    // result straight in, and the visibility check stops a test from pressing something the user
    // could not see.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void confirm(QMessageBox* alert) {
        ASSERT_NE(alert, nullptr);
        for (auto* button : alert->buttons()) {
            // Picks the first button that isn't Cancel, so the helper works whatever the
            // confirming button is called. It returns straight after the click, because settling
            // may delete the alert and its buttons.
            if (button->text() != "Cancel") {
                click(button);
                return;
            }
        }
    }
    PerformanceOptimizationView* page() const {
        return qobject_cast<PerformanceOptimizationView*>(
            window_->pageWidget(shell::ShellPage::performanceOptimization));
    }
    // Null when the plugged-in module is not a PerformanceFeatureModule.
    std::shared_ptr<PerformanceOptimizationViewModel> model() const {
        auto module = std::dynamic_pointer_cast<PerformanceFeatureModule>(
            window_->shellView().modules().performance);
        return module ? module->model() : nullptr;
    }
    template <class T>
    T* named(const char* name) const {
        // Searches the page's whole subtree by object name and gives null when nothing of type T
        // matches.
        return page()->findChild<T*>(QString::fromLatin1(name));
    }

    // Sidebar, landing, Scan, review, background items, tick, footer button, confirm.
    void disableTheAgent() {
        click(window_->sidebar()->button(AppSidebarItem::performance));
        click(window_->heroButton());
        ASSERT_NE(page(), nullptr);
        runWholeScan();
        settle();
        ASSERT_EQ(model()->screen(), PerformanceOptimizationScreen::review);
        click(named<QAbstractButton>("backgroundItemsButton"));
        auto* manager = page()->detail();
        ASSERT_EQ(page()->currentScreen(), manager);
        // List rows are not widgets, so click() can't reach them. visualRect() answers in viewport
        // coordinates, which is why the mouse event goes to the viewport and not to the list.
        const QRect row = manager->list()->visualRect(manager->list()->model()->index(0, 0));
        QTest::mouseClick(manager->list()->viewport(), Qt::LeftButton, {},
                          QPoint(row.center().x(), row.center().y()));
        settle();
        ASSERT_EQ(manager->selectionSummary(), "1 item selected");
        click(manager->primaryButton());
        confirm(page()->findChild<QMessageBox*>());
        ASSERT_EQ(model()->screen(), PerformanceOptimizationScreen::execution);
        // settle() drains the scheduler without advancing it; the run needs its time moved on by 2
        // before the outcome is read.
        scheduler->advance(2);
        settle();
    }

    // Order matters: permissions_ is initialised from access_, and window_, declared last, would
    // also be destroyed first.
    shell::testing::FakeAccess access_;
    PermissionManager permissions_;
    std::string agent_;
    std::unique_ptr<app::MainWindow> window_;
};

TEST_F(PerformanceWindow, DisableTheAgentThenRemoveItsRecordToTheTrash) {
    open();
    disableTheAgent();
    ASSERT_EQ(model()->executionPresentation()->taskProgresses.front().state, RowState::succeeded);
    EXPECT_FALSE(fs::exists(agent_));
    save(window_->grab().toImage(), "window-execution");
    click(named<QAbstractButton>("doneButton"));
    // Done leaves the run for the review; the items' View opens the manager again.
    ASSERT_EQ(model()->screen(), PerformanceOptimizationScreen::review);
    click(named<QAbstractButton>("backgroundItemsButton"));
    auto* manager = page()->detail();
    ASSERT_EQ(page()->currentScreen(), manager);
    EXPECT_EQ(manager->disabledItemsButton()->text(), "Disabled Items (1)");
    click(manager->disabledItemsButton());
    auto* sheet = page()->sheet();
    ASSERT_NE(sheet, nullptr);
    // The section's header, then the agent's record.
    auto* list = sheet->list();
    ASSERT_EQ(list->model()->rowCount(), 2);
    ASSERT_TRUE(list->texts(1));
    EXPECT_TRUE(list->texts(1)->restoreEnabled);
    save(window_->grab().toImage(), "window-sheet");
    // partRect() is taken relative to the list while the click is relative to its viewport, hence
    // the subtraction: with a viewport at (1, 1), a centre of (50, 20) becomes (49, 19).
    const QRect remove = list->partRect(1, PerformanceRecoveryList::Part::remove);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      remove.center() - list->viewport()->pos());
    settle();
    confirm(sheet->confirmation());
    // Zero and not one: the section header disappears with its last record.
    EXPECT_EQ(list->model()->rowCount(), 0);
    // The backup went to the home's Trash, with the record of where it came from.
    int infos = 0;
    // A freedesktop Trash keeps one .trashinfo file for each trashed entry. Walking the whole home
    // finds it wherever the Trash folder lies, and a count of 1 also shows that nothing else was
    // trashed.
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        infos += entry.path().extension() == ".trashinfo" ? 1 : 0;
    EXPECT_EQ(infos, 1);

    // Restart leaves for the dashboard.
    QTest::keyClick(sheet->doneButton(), Qt::Key_Escape);
    settle();
    click(manager->findChild<QAbstractButton*>(QStringLiteral("backButton")));
    click(named<QAbstractButton>("restartButton"));
    confirm(page()->findChild<QMessageBox*>());
    EXPECT_EQ(window_->router().currentState(), AppState::dashboard);
}

TEST_F(PerformanceWindow, ADryRunMovesNothingAndItsRowsReadRehearsed) {
    // Set before the window opens, so the scan and the run both happen under the dry-run mode.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    open();
    disableTheAgent();
    EXPECT_EQ(model()->executionPresentation()->taskProgresses.front().state, RowState::rehearsed);
    EXPECT_TRUE(fs::exists(agent_));
    // A rehearsal must leave no record either, or the manager would offer to restore an agent that
    // was never disabled.
    EXPECT_TRUE(model()->disabledLaunchItems().empty());
    save(window_->grab().toImage(), "window-execution-dry-run");
}

TEST_F(PerformanceWindow, TheHelperValidationSwitchRunsTheDiagnosticWhoseOutcomeTheStripShows) {
    int diagnostics = 0;
    // Ignores its argument and answers at once with a failure, whose phase and message are looked
    // for in the strip below.
    services.helperDiagnostic = [&diagnostics](double) {
        ++diagnostics;
        PerformancePrivilegedHelperMonitorSnapshot answer;
        answer.phase = PerformancePrivilegedHelperMonitorPhase::failed;
        answer.message = "The helper did not answer within 5 seconds.";
        return answer;
    };
    // The window hands the diagnostic to the main queue, which Qt's loop runs here as in
    // the application.
    const auto previous =
        platform::setMainExecutor(std::make_shared<platform::qt::QtMainExecutor>());
    // The executor has to be in place before this call, because open() settles and so runs the
    // queued diagnostic. The previous one is put back right afterwards to keep the change out of
    // other tests.
    open({"brivane", "--brivane-performance-helper-validation"});
    platform::setMainExecutor(previous);
    // No click was made: the argument alone led to this page.
    EXPECT_EQ(window_->router().currentState(), AppState::performanceOptimization);
    EXPECT_EQ(diagnostics, 1);
    ASSERT_EQ(model()->helperMonitorSnapshot().phase,
              PerformancePrivilegedHelperMonitorPhase::failed);
    EXPECT_FALSE(model()->isRunningHelperDiagnostic());
    // The manager opened next shows the diagnostic's answer in its strip.
    model()->presentReview(PerformanceOptimizationReport{}, PerformanceDetailCategory::maintenance,
                           {});
    settle();
    ASSERT_EQ(page()->currentScreen(), page()->detail());
    auto* strip = page()->detail()->findChild<PerformanceHelperMonitorStrip*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    // The expected title comes from helperStripLook(), so the test pins the phase shown and not
    // the wording.
    EXPECT_EQ(strip->title().toStdString(),
              helperStripLook(PerformancePrivilegedHelperMonitorPhase::failed).title);
    bool showsMessage = false;
    // The message counts whether a label shows it as text or carries it as a tooltip.
    for (auto* label : strip->findChildren<QLabel*>())
        showsMessage |=
            label->toolTip().contains("did not answer") || label->text().contains("did not answer");
    EXPECT_TRUE(showsMessage);
}

// Tail for a failure message, listing what Tab did reach: {"Back", "View"} gives " among: [Back]
// [View]", in sorted order because the set is.
std::string seenText(const std::set<QString>& seen) {
    std::string text = " among:";
    for (const auto& name : seen)
        text += " [" + name.toStdString() + "]";
    return text;
}

TEST_F(PerformanceWindow, TabReachesTheReviewAndTheManagerAndEscapeClosesTheirAlerts) {
    open();
    click(window_->sidebar()->button(AppSidebarItem::performance));
    click(window_->heroButton());
    runWholeScan();
    settle();
    auto* restart = named<QAbstractButton>("restartButton");
    const auto onReview = brivane::testing::tabRound(restart);
    // An empty maintenance list and no RAM task leave Run Task and Release disabled: they
    // take no focus.
    for (const char* name : {"Restart", "View All", "View"})
        EXPECT_TRUE(onReview.count(QString::fromUtf8(name))) << name << seenText(onReview);
    // Escape on the restart alert keeps everything as it was.
    click(restart);
    auto* alert = page()->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    QTest::keyClick(alert, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model()->isRestartConfirmationPresented());
    EXPECT_EQ(model()->screen(), PerformanceOptimizationScreen::review);

    click(named<QAbstractButton>("backgroundItemsButton"));
    // The alert was a window of its own: the main window takes the keys again.
    window_->activateWindow();
    // Keyboard focus follows the active window, so the Tab round on the manager needs this first.
    QApplication::setActiveWindow(window_.get());
    settle();
    auto* manager = page()->detail();
    auto* back = manager->findChild<QAbstractButton*>(QStringLiteral("backButton"));
    const auto onManager = brivane::testing::tabRound(back);
    for (const char* name : {"Back", "Performance Maintenance Tasks", "Login Items",
                             "Background Items", "Disabled Items"})
        EXPECT_TRUE(onManager.count(QString::fromUtf8(name))) << name << seenText(onManager);
    // The list takes the focus too, and Space ticks its current row.
    manager->list()->setFocus(Qt::TabFocusReason);
    // Space acts on the current row, so one is chosen first. The summary must then match what a
    // mouse click on the row gives in disableTheAgent().
    manager->list()->setCurrentIndex(manager->list()->model()->index(0, 0));
    QTest::keyClick(manager->list(), Qt::Key_Space);
    settle();
    EXPECT_EQ(manager->selectionSummary(), "1 item selected");
}

}  // namespace
}  // namespace brivane::performance::ui::testing
