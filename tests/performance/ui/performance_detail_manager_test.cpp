/*
 * Drives the performance detail manager with prepared reports, clicks and keys, then reads the
 * outcome from the view model, the widgets and the row layouts. A test calls create(), presents a
 * report, builds the view, resets it to a category and then has it drawn with picture(), since
 * rows can be located or clicked only once they are laid out. Buttons inside a row are areas the
 * delegate computes, so clicks are aimed at its rectangles and not at child widgets. The saved
 * images are for looking at; the expectations decide the result.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/kit/kit_font.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/popover.h"
#include "performance/ui/performance_detail_manager_view.h"
#include "performance/ui/performance_detail_row_delegate.h"
#include "performance/ui/performance_disabled_launch_items_sheet.h"
#include "performance/ui/performance_modal_presenter.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_texts.h"
#include "performance_ui_fixture.h"

namespace brivane::performance::ui::testing {
namespace {

using viewmodel_test::makeTask;
using Kind = PerformanceTaskKind;
using Category = PerformanceDetailCategory;
using Decision = PerformanceSafetyDecision;
using Availability = PerformanceTaskAvailability;

// Builds a login or background item whose decision is fixed at allowManual, so that rows differ by
// runtime state, origin and owner. Leaving out the origin or the owner leaves that field unset on
// the task.
PerformanceTask itemTask(Kind kind, std::string title, std::string path,
                         LaunchdRuntimeState runtime,
                         std::optional<LoginItemOrigin> origin = std::nullopt,
                         std::optional<PerformanceOwnership> owner = std::nullopt) {
    PerformanceTask::Parameters p;
    p.kind = kind;
    p.title = std::move(title);
    p.targetPath = std::move(path);
    p.safetyDecision = Decision::allowManual();
    p.runtimeState = runtime;
    p.loginItemOrigin = std::move(origin);
    p.ownership = std::move(owner);
    return PerformanceTask(std::move(p));
}

class DetailManager : public ScreenFixture {
  protected:
    // Several tests count on the size of this report: six maintenance tasks, two login items and
    // four background items. The maintenance tasks carry five different decisions plus one that is
    // already optimized, so the pills can be compared side by side.
    PerformanceOptimizationReport managerReport() {
        PerformanceOptimizationReport report;
        report.maintenanceTasks = {
            makeTask({.kind = Kind::flushDNS,
                      .title = "Flush DNS cache",
                      .decision = Decision::allowAuto(),
                      .subtitle = "Clears the resolver cache so names resolve afresh."}),
            makeTask({.kind = Kind::reindexSpotlight,
                      .title = "Reindex Spotlight",
                      .decision = Decision::requiresConfirmation("Reindexing takes a while")}),
            makeTask({.kind = Kind::repairDiskPermissions,
                      .title = "Repair permissions",
                      .decision = Decision::requiresAdminAuthorization("Needs the helper")}),
            makeTask({.kind = Kind::speedUpMail,
                      .title = "Speed up Mail",
                      .decision = Decision::blocked("Mail is running")}),
            makeTask({.kind = Kind::clearFontCaches,
                      .title = "Clear font caches",
                      .availability = Availability::alreadyOptimized("Caches are fresh")}),
            makeTask({.kind = Kind::releasePurgeableSpace,
                      .title = "Release purgeable space",
                      .decision = Decision::allowManual()}),
        };
        // The files are really written, and the paths returned are shared: the first two serve a
        // login item and a background item each.
        const std::string a = dir.write("LaunchAgents/com.acme.sync.plist", "x");
        const std::string b = dir.write("LaunchAgents/com.acme.update.plist", "x");
        const std::string c = dir.write("LaunchAgents/com.beta.idle.plist", "x");
        const std::string d = dir.write("LaunchAgents/com.beta.off.plist", "x");
        const PerformanceOwnership acme{.displayName = "Acme",
                                        .teamIdentifier = "ACME123456",
                                        .developerName = "Acme Software Inc."};
        // The two items are opposites. The first has a known runtime, an AppleScript origin and a
        // full owner; the second is known to BTM only, has an unknown runtime and carries just a
        // team identifier padded with spaces.
        report.loginItems = {
            itemTask(Kind::loginItem, "Acme Sync", a, LaunchdRuntimeState::loadedRunning(812),
                     LoginItemOrigin::appleScript("Acme Sync", a), acme),
            itemTask(Kind::loginItem, "Beta Helper", b, LaunchdRuntimeState::unknown(),
                     LoginItemOrigin::btmOnly("com.beta", "x-settings:"),
                     PerformanceOwnership{.teamIdentifier = "  BETA99  "})};
        // Set by default, so a test that expects no permission banner has to clear it.
        report.loginItemsAutomationDenied = true;
        // One item for each of four runtime states: running, errored, idle and unloaded. None is
        // unknown, which is why each row is expected to show a dot.
        report.backgroundItems = {
            itemTask(Kind::backgroundItem, "com.acme.sync", a,
                     LaunchdRuntimeState::loadedRunning(812), std::nullopt, acme),
            itemTask(Kind::backgroundItem, "com.acme.update", b, LaunchdRuntimeState::errored(78)),
            itemTask(Kind::backgroundItem, "com.beta.idle", c, LaunchdRuntimeState::loadedIdle()),
            itemTask(Kind::backgroundItem, "com.beta.off", d, LaunchdRuntimeState::unloaded())};
        return report;
    }

    // The report is presented before the view is built, and the view is reset to the same category
    // afterwards. Tests that change the report, or need a step in between, repeat this sequence by
    // hand.
    PerformanceDetailManagerView* manager(Category category,
                                          PerformanceDetailManagerOptions options = {}) {
        create();
        viewModel->presentReview(managerReport(), category, {});
        auto* view = new PerformanceDetailManagerView(viewModel, std::move(options));
        view->reset(category);
        return view;
    }

    // The centre of a row's part, in the list's viewport.
    QPoint pointIn(PerformanceDetailManagerView* view, int row,
                   QRectF PerformanceDetailRowLayout::*part) {
        // The rectangle is in viewport coordinates, the same ones the mouse events use. It is
        // meaningful only after the view has been laid out, and the row must exist.
        const QRect rect = view->list()->visualRect(view->list()->model()->index(row, 0));
        // Asks the view's own delegate for the layout, so the click follows the row's parts if
        // their measures change. The member pointer picks the part.
        const auto layout = view->delegate()->layoutOf(viewModel->detailRows().at(row), rect);
        return (layout.*part).center().toPoint();
    }
};

TEST_F(DetailManager, MaintenanceRowsShowEveryPillTheBadgeAndTheHelpBubble) {
    auto* view = manager(Category::maintenance);
    auto image = picture(view, {1120, 760});
    EXPECT_EQ(viewModel->detailRows().size(), 6);
    // Nothing is ticked when a report is first presented, so the main button has nothing to run
    // and stays disabled.
    EXPECT_EQ(view->selectionSummary(), "0 tasks selected");
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    EXPECT_FALSE(view->disabledItemsButton()->isVisible());
    save(image, "manager-maintenance");

    // A click on the row of a selectable task ticks it; the footer follows.
    const int flush = [&] {
        // The row is searched by title, so the test does not depend on the order in which the view
        // model lists the tasks.
        for (int i = 0; i < viewModel->detailRows().size(); ++i)
            if (viewModel->detailRows().at(i).task->title() == "Flush DNS cache")
                return i;
        return -1;
    }();
    // Stops the test when the title was not found, before -1 is used as a row.
    ASSERT_GE(flush, 0);
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                      pointIn(view, flush, &PerformanceDetailRowLayout::title));
    EXPECT_TRUE(viewModel->detailRows().at(flush).selected);
    EXPECT_EQ(view->selectionSummary(), "1 task selected");
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    // Ticking a row by hand moves the select menu to "Manual".
    EXPECT_EQ(view->selectMenu()->spec().value, "Manual");

    // The help button opens the kind's help in a bubble.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                      pointIn(view, flush, &PerformanceDetailRowLayout::help));
    EXPECT_TRUE(view->isShowingHelp());
    // The view is left to settle before the bubble is searched for and grabbed.
    settled();
    auto* bubble = view->findChild<kit::Popover*>();
    ASSERT_NE(bubble, nullptr);
    save(bubble->grab().toImage(), "manager-maintenance-help");
}

TEST_F(DetailManager, ThePaneTitlesAndTheHelperStripMessageReadWhole) {
    // The plan is prepared before the view model is created and then taken up by
    // refreshHelperSnapshot(), ahead of the drawing, so that the strip is laid out with its
    // message.
    helperPlan = viewmodel_test::planSnapshot(PerformancePrivilegedHelperConnectionAction::connect,
                                              PerformancePrivilegedHelperMonitorPhase::unavailable,
                                              "Privileged helper status is unavailable.");
    auto* view = manager(Category::maintenance);
    viewModel->refreshHelperSnapshot();
    const auto image = picture(view, {1120, 760});
    save(image, "manager-pane-and-strip");

    auto* strip = view->findChild<PerformanceHelperMonitorStrip*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    const auto* message = strip->findChild<QLabel*>(QStringLiteral("helperStripMessage"));
    EXPECT_EQ(message->text(), "Privileged helper status is unavailable.");

    // A title too long for the 220-wide pane wraps onto a second line, in full, and its
    // button grows to hold both.
    auto* pane = view->findChild<PerformanceManagerCategoryPane*>();
    ASSERT_NE(pane, nullptr);
    // The measuring font has to be the one the pane draws its titles with, or the height and width
    // checks below would compare unrelated sizes.
    const QFontMetrics metrics(kit::systemFont(15, FontWeight::bold));
    bool wrapped = false;
    for (std::size_t i = 0; i < pane->buttons().size(); ++i) {
        const auto* button = pane->buttons()[i];
        const QStringList lines = pane->titleLines(i);
        wrapped = wrapped || lines.size() > 1;
        // Joining the lines with spaces must give back the whole title, which fails if a word was
        // cut or replaced by an ellipsis.
        EXPECT_EQ(lines.join(' '), button->text());
        // A title on two lines needs a button at least twice the font's height.
        EXPECT_GE(button->height(), static_cast<int>(lines.size()) * metrics.height());
        // 32 of the button's width has to stay free of text: a button 200 wide leaves 168 for a
        // line.
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), button->width() - 32) << line.toStdString();
    }
    // Without one wrapped title the loop would only have checked single lines and proved nothing
    // about wrapping.
    EXPECT_TRUE(wrapped);
}

TEST_F(DetailManager, LoginItemsShowTheBannersDotsSignerAndSettingsButton) {
    auto* view = manager(Category::loginItems);
    const auto image = picture(view);
    auto* composition = view->findChild<QWidget*>(QStringLiteral("compositionBanner"));
    EXPECT_TRUE(composition->isVisible());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("automationDeniedBanner"))->isVisible());
    const auto& rows = viewModel->detailRows();
    // Row 1 is read below, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 2);
    const QRect rect = view->list()->visualRect(view->list()->model()->index(1, 0));
    // A part that a row does not show has an empty rectangle in the layout, so isEmpty() stands
    // for "not offered". Row 1 is Beta Helper.
    const auto beta = view->delegate()->layoutOf(rows.at(1), rect);
    EXPECT_FALSE(beta.settings.isEmpty());   // BTM-only: only System Settings turns it off
    EXPECT_TRUE(beta.dot.isEmpty());         // runtime unknown
    EXPECT_FALSE(beta.thirdLine.isEmpty());  // the team alone, trimmed
    EXPECT_TRUE(view->disabledItemsButton()->isVisible());
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                      beta.settings.center().toPoint());
    // One click on the settings area makes exactly one request to open something.
    EXPECT_EQ(opened.size(), 1u);
    save(image, "manager-login-items");
}

// A listing refused its permission offers the settings; a listing tool that cannot start
// is unavailable: no permission named, no button that could open nothing.
TEST_F(DetailManager, TheLoginItemsBannerSaysUnavailableWhenTheToolCannotStart) {
    // The title is compared only where a banner is expected, so the empty one in the first case is
    // never looked at.
    const struct {
        const char* name;
        bool denied;
        bool unavailable;
        bool banner;
        const char* title;
        bool button;
    } cases[] = {
        {"whole", false, false, false, "", false},
        {"denied", true, false, true, "Login items scan incomplete", true},
        {"unavailable", false, true, true, "Login items unavailable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        create();
        PerformanceOptimizationReport report = managerReport();
        // Both flags are set in each case, because the prepared report already has the denied flag
        // on and the first and last cases need it off.
        report.loginItemsAutomationDenied = c.denied;
        report.loginItemsUnavailable = c.unavailable;
        viewModel->presentReview(report, Category::loginItems, {});
        auto* view = new PerformanceDetailManagerView(viewModel, {});
        view->reset(Category::loginItems);
        const auto image = picture(view);
        auto* banner = view->findChild<QWidget*>(QStringLiteral("automationDeniedBanner"));
        EXPECT_EQ(banner->isVisible(), c.banner);
        // The notice worked out from the report alone has to agree with what the view shows, and
        // its body names Automation only when permission was refused.
        const auto notice = loginItemsNotice(report);
        EXPECT_EQ(notice.has_value(), c.banner);
        if (notice) {
            EXPECT_EQ(notice->title, c.title);
            EXPECT_EQ(notice->body.find("Automation") != std::string::npos, c.denied);
        }
        EXPECT_EQ(view->findChild<QAbstractButton*>(QStringLiteral("openPermissionSettingsButton"))
                      ->isVisible(),
                  c.button);
        // The note beside the selection asks for an authorization only where one could help.
        bool asksAuthorization = false;
        // Looks through the labels for the word, whichever one holds the note. isVisibleTo()
        // leaves out labels hidden themselves or by a parent inside the view, so a hidden note
        // does not count.
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            asksAuthorization = asksAuthorization || (label->isVisibleTo(view) &&
                                                      label->text().contains("authorization"));
        }
        // The note is expected both for a whole listing and for a denied one; only the unavailable
        // tool removes it.
        EXPECT_EQ(asksAuthorization, !c.unavailable);
        if (c.unavailable)
            save(image, "manager-login-items-unavailable");
    }
}

TEST_F(DetailManager, BackgroundItemsShowRuntimeDotsRestartAndTheDisabledItemsCount) {
    // Two backups of launch agents and one login record are written before the view model reloads,
    // and together they give the 3 in the button's text.
    writeBackup(dir / "Library/LaunchAgents/gone.one.plist", "one");
    writeBackup(dir / "Library/LaunchAgents/gone.two.plist", "two");
    writeLoginRecord("Old App", dir / "Applications/Old.app");
    auto* view = manager(Category::backgroundItems);
    // Reads the stored records again, so the button's count is up to date before the view is
    // drawn.
    viewModel->reloadDisabledLoginItems();
    auto image = picture(view);
    EXPECT_EQ(view->disabledItemsButton()->text(), "Disabled Items (3)");
    const auto& rows = viewModel->detailRows();
    ASSERT_EQ(rows.size(), 4);
    int restarts = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QRect rect = view->list()->visualRect(view->list()->model()->index(i, 0));
        const auto layout = view->delegate()->layoutOf(rows.at(i), rect);
        EXPECT_FALSE(layout.dot.isEmpty()) << rows.at(i).task->title();
        // Adds 1 for each row whose layout has room for a restart button. The four rows give 1 + 1
        // + 1 + 0.
        restarts += layout.restart.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(restarts, 3);  // running, errored and loaded on demand; not the unloaded one
    save(image, "manager-background-items");

    // A restart in flight reads "Restarting..." and takes no second click.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                      pointIn(view, 0, &PerformanceDetailRowLayout::restart));
    // The row itself carries the in-flight mark, so the delegate can change its text without a
    // widget of its own.
    EXPECT_TRUE(viewModel->detailRows().at(0).restartInFlight);
    save(settled(), "manager-background-restarting");
}

TEST_F(DetailManager, AnEmptyCategoryAndTheSmartCareHost) {
    create();
    viewModel->presentReview(PerformanceOptimizationReport::empty(), Category::loginItems, {});
    auto* empty = new PerformanceDetailManagerView(viewModel, {});
    empty->reset(Category::loginItems);
    const auto image = picture(empty);
    EXPECT_TRUE(empty->findChild<QWidget*>(QStringLiteral("emptyDetail"))->isVisible());
    EXPECT_FALSE(empty->list()->isVisible());
    save(image, "manager-empty");

    // Counts the calls of onClose. The main button and Back should each add one, which makes 2 at
    // the end.
    int closed = 0;
    PerformanceDetailManagerOptions smartCare;
    smartCare.onClose = [&closed] { ++closed; };
    smartCare.showsCategoryPane = false;
    smartCare.completionTitle = "Done";
    auto* hosted = manager(Category::maintenance, std::move(smartCare));
    const auto hostedImage = picture(hosted);
    EXPECT_FALSE(hosted->findChild<QWidget*>(QStringLiteral("categoryPane"))->isVisible());
    EXPECT_EQ(hosted->primaryButton()->text(), "Done");
    // With a completion title the main button only closes the view, so it is enabled although no
    // task is selected. On the page the same state leaves it disabled.
    EXPECT_TRUE(hosted->primaryButton()->isEnabled());
    hosted->primaryButton()->click();
    // Back's padding around its label takes the click too, not only the label.
    auto* back = hosted->findChild<QAbstractButton*>(QStringLiteral("backButton"));
    const QFontMetrics metrics(back->font());
    // The area inside the margins has to hold the text's full width plus 20, so the label is not
    // squeezed.
    EXPECT_GE(back->contentsRect().width(), metrics.horizontalAdvance(back->text()) + 14 + 6);
    // The margins add 20 to the width and 16 to the height, or 10 at each side and 8 above and
    // below when split evenly. The click at (3, 3) then lands in the padding, outside the label.
    EXPECT_EQ(back->size(), back->contentsRect().size() + QSize(20, 16));
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(closed, 2);
    // Closing through the main button must not ask for or start any maintenance task.
    EXPECT_FALSE(viewModel->pendingExecutionConfirmation());
    EXPECT_FALSE(viewModel->isExecutingTasks());
    save(hostedImage, "manager-smart-care");
}

TEST_F(DetailManager, HostedOutsideThePageItPutsTheConfirmationAndTheSheetOverItself) {
    PerformanceDetailManagerOptions smartCare;
    smartCare.onClose = [] {};
    smartCare.showsCategoryPane = false;
    smartCare.completionTitle = "Done";
    auto* hosted = manager(Category::maintenance, std::move(smartCare));
    picture(hosted);
    ASSERT_NE(hosted->modals(), nullptr);
    // The bridge's view model asks for a confirmation: the manager shows it.
    for (int i = 0; i < viewModel->detailRows().size(); ++i)
        if (viewModel->detailRows().at(i).task->title() == "Reindex Spotlight")
            viewModel->toggleTaskSelection(*viewModel->detailRows().at(i).task);
    // The ticked task requires confirmation, so the request stops at a pending question and
    // nothing runs yet.
    viewModel->requestExecution(Category::maintenance);
    ASSERT_TRUE(viewModel->pendingExecutionConfirmation());
    auto* alert = hosted->modals()->executionAlert();
    ASSERT_NE(alert, nullptr);
    // Escape answers no. The events are processed before the checks so that the dismissal has
    // reached the view model, which must then hold neither a pending question nor a running task.
    QTest::keyClick(alert, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(viewModel->pendingExecutionConfirmation());
    EXPECT_FALSE(viewModel->isExecutingTasks());

    // Asked in a dry run, the question says nothing will change and its button says so.
    mode = ExecutionMode::dryRun;
    // The same request is made again without ticking anything, since dismissing the question keeps
    // the selection.
    viewModel->requestExecution(Category::maintenance);
    // The alert is fetched anew, because the earlier pointer belongs to the box that was
    // dismissed.
    alert = hosted->modals()->executionAlert();
    ASSERT_NE(alert, nullptr);
    // The dry-run notice may stand in the main text or in the informative text, so either place is
    // accepted and both are printed on failure.
    EXPECT_TRUE(alert->informativeText().startsWith("Dry-run test mode:") ||
                alert->text().contains("Dry-run test mode:"))
        << alert->text().toStdString() << " / " << alert->informativeText().toStdString();
    QStringList buttons;
    for (QAbstractButton* button : alert->buttons())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains("Start Dry Run")) << buttons.join(", ").toStdString();
    save(alert->grab().toImage(), "manager-dry-run-confirmation");
    QTest::keyClick(alert, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(viewModel->isExecutingTasks());
    // Back to live mode, so the steps that follow do not run under the dry-run setting.
    mode = ExecutionMode::live;

    viewModel->openDisabledItemsSheet();
    settled();
    ASSERT_NE(hosted->modals()->sheet(), nullptr);
    // The sheet has to be a descendant of the manager, which is what places it over this view and
    // not over some other window.
    EXPECT_TRUE(hosted->isAncestorOf(hosted->modals()->sheet()));
    viewModel->closeDisabledItemsSheet();
    // The sheet is gone only once the view has settled, so the null check has to wait for it.
    settled();
    EXPECT_EQ(hosted->modals()->sheet(), nullptr);

    // On the performance page the root hosts them: the manager makes none of its own.
    auto* onPage = new PerformanceDetailManagerView(viewModel, {});
    // Built with default options, that is without onClose or a completion title, the view creates
    // no modal presenter and returns null.
    EXPECT_EQ(onPage->modals(), nullptr);
    // This view was given no parent and was never drawn, so the test deletes it itself.
    delete onPage;
}

TEST_F(DetailManager, TheHeaderAndTheHelperStripScrollAwayWithTheRows) {
    // A failed phase makes the helper strip visible, which gives the page a second item above the
    // rows to scroll away.
    helperPlan = viewmodel_test::planSnapshot(
        PerformancePrivilegedHelperConnectionAction::registerHelper,
        PerformancePrivilegedHelperMonitorPhase::failed, "The helper did not answer.");
    create();
    scheduler->drain();
    viewModel->refreshHelperSnapshot();
    PerformanceOptimizationReport report = managerReport();
    // 24 more items on top of the prepared four make 28 rows, enough to overflow a page 780 tall.
    // The titles run from 100 to 123, so they all have the same length and sort as text in number
    // order.
    for (int i = 0; i < 24; ++i)
        report.backgroundItems.push_back(
            itemTask(Kind::backgroundItem, "com.many.agent" + std::to_string(100 + i),
                     dir.write("LaunchAgents/com.many.agent" + std::to_string(i) + ".plist", "x"),
                     LaunchdRuntimeState::loadedIdle()));
    viewModel->presentReview(report, Category::backgroundItems, {});
    auto* view = new PerformanceDetailManagerView(viewModel, {});
    view->reset(Category::backgroundItems);
    picture(view, {1248, 780});
    auto* title = view->findChild<QLabel*>(QStringLiteral("categoryTitle"));
    auto* strip = view->findChild<QWidget*>(QStringLiteral("performanceHelperStrip"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    // The list is as tall as its rows; the page scrolls, not the list.
    const int rows = view->list()->model()->rowCount();
    EXPECT_EQ(rows, 28);
    // The list is given the full height of its rows, so its own scroll bar has no range left and
    // the page's bar does all the scrolling.
    EXPECT_EQ(view->list()->height(), detailListHeight(rows));
    EXPECT_EQ(view->list()->verticalScrollBar()->maximum(), 0);
    QScrollBar* page = view->scrollArea()->verticalScrollBar();
    // If the page could not scroll, setValue() would stay at 0 and the checks below would say
    // nothing about scrolling.
    ASSERT_GT(page->maximum(), 0);
    // Gives a widget's top relative to the visible part of the page. It falls as the page scrolls
    // and is negative once the widget's top has passed the upper edge.
    const auto topOf = [&](QWidget* widget) {
        return widget->mapTo(view->scrollArea()->viewport(), QPoint()).y();
    };
    const int titleTop = topOf(title);
    const int stripTop = topOf(strip);
    EXPECT_GT(titleTop, 0);
    // Scrolls 10 beyond the strip's lower edge. With the strip at 120 and 40 tall that is 170,
    // which puts its bottom at -10. The scroll bar limits the value to its maximum, so the title
    // is compared with page->value() and not with the figure asked for.
    page->setValue(stripTop + strip->height() + 10);
    QApplication::processEvents();
    EXPECT_EQ(topOf(title), titleTop - page->value());
    EXPECT_LT(topOf(strip) + strip->height(), 0);
    save(backdrop->grab().toImage(), "detail-scrolled-past-header");
    // The keyboard's row comes into sight on the page.
    page->setValue(0);
    // Focus is given as the Tab key would give it, so the change of row that follows is treated as
    // keyboard movement.
    view->list()->setFocus(Qt::TabFocusReason);
    // The list cannot scroll by itself, so the page has to follow the current row. Going from the
    // top to the last row makes the longest jump.
    view->list()->setCurrentIndex(view->list()->model()->index(rows - 1, 0));
    QApplication::processEvents();
    const QRect last = view->list()->visualRect(view->list()->model()->index(rows - 1, 0));
    // The row's rectangle is relative to the list, so it is mapped to the page's viewport before
    // it is compared with that viewport's height.
    const int lastTop =
        view->list()->viewport()->mapTo(view->scrollArea()->viewport(), last.topLeft()).y();
    EXPECT_GE(lastTop, 0);
    // Together with the check above, this requires the whole row to be in sight, not just its top
    // edge.
    EXPECT_LE(lastTop + last.height(), view->scrollArea()->viewport()->height());
}

}  // namespace
}  // namespace brivane::performance::ui::testing
