// The manager by keyboard (Tab round, Escape, Return) and its motion on the frozen frame
// clock: the hover amount of a sidebar button and the 0.3 s ease-in-out close.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <set>

#include "app/core/animation.h"
#include "app/core/app_router.h"
#include "app/kit/hover_state.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/page_stack.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/ui/applications_view.h"
#include "apps_ui_support.h"

namespace brivane::apps_ui {
namespace {

using testing::makeApp;
using testing::ScreenHarness;
using Category = ApplicationsManagerCategory;

// A report made by hand and given straight to the view model, so these tests run no scan. It has
// two apps, of which only A has a vendor, and one disk image for the leftovers.
ApplicationsReport keyboardReport() {
    ApplicationsReport report;
    report.applications = {makeApp("A", "/Applications/A.app", 10),
                           makeApp("B", "/Applications/B.app", 20)};
    report.applications[0].vendor = "Acme";
    InstallerArtifact installer;
    installer.url = platform::FileURL("/home/u/Downloads/Tool.dmg");
    installer.id = installer.url;
    installer.size = 2'000'000;
    report.installers = {installer};
    return report;
}

// The object names the focus passes, Tab by Tab from the Back button.
std::set<QString> managerTabRound(ApplicationsManagerView& view) {
    view.resize(1280, 800);
    view.show();
    // Keyboard focus belongs to the active window, so without this focusWidget could return null
    // and end the round at once.
    QApplication::setActiveWindow(&view);
    QApplication::processEvents();
    view.backButton()->setFocus(Qt::TabFocusReason);
    std::set<QString> reached;
    // The bound stops a round that would otherwise circle for ever. Names met a second time change
    // nothing in the set, so passing the full circle more than once does no harm.
    for (int i = 0; i < 80; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr)
            break;
        // Recorded before the Tab is sent, so the Back button where the round starts counts as
        // reached.
        reached.insert(focused->objectName());
        QTest::keyClick(focused, Qt::Key_Tab);
        QApplication::processEvents();
    }
    return reached;
}

TEST(ApplicationsManagerKeyboard, TabReachesRailSidebarMenusSearchRowsAndTheActions) {
    ScreenHarness s;
    s.vm().setReport(keyboardReport());
    // Tab passes over disabled widgets, so an app is ticked first to let the round reach the
    // Uninstall button.
    s.vm().toggleAppSelection(s.vm().report().applications[0]);
    {
        // The inner block destroys this view before the second one is shown, so the two never
        // compete for the focus.
        ApplicationsManagerView view(s.vm(), Category::uninstall);
        const std::set<QString> reached = managerTabRound(view);
        for (const char* name :
             {"managerBackButton", "managerRail_0", "managerRail_3", "managerFilter_0",
              "managerFilter_1", "uninstallSelectMenu", "uninstallSearchText", "uninstallSortMenu",
              "uninstallList", "uninstallButton"})
            EXPECT_EQ(reached.count(QString::fromLatin1(name)), 1u) << name;

        // Shift+Tab from Sort comes back into the search open, and on out of it to Select.
        auto* pane = view.findChild<UninstallListPane*>(QStringLiteral("uninstallListPane"));
        ASSERT_NE(pane, nullptr);
        pane->sortMenu()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pane->sortMenu(), Qt::Key_Tab, Qt::ShiftModifier);
        QApplication::processEvents();
        // The focus lands in the line edit inside the search field, not on the field, and its
        // arrival alone expands it.
        EXPECT_EQ(QApplication::focusWidget(), pane->searchField()->lineEdit());
        EXPECT_TRUE(pane->searchField()->state().isExpanded());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("uninstallSelectMenu"));
        // Nothing was typed, so the search closes again once the focus has left.
        EXPECT_FALSE(pane->searchField()->state().isActive());
    }
    s.vm().setLeftoversSidebar(ApplicationsViewModel::LeftoversSidebar::installers);
    // Ticks the only disk image, which lets the round reach the Remove button and fixes the
    // starting count of the Space checks below at one.
    s.vm().selectAllLeftovers();
    ApplicationsManagerView view(s.vm(), Category::leftovers);
    const std::set<QString> reached = managerTabRound(view);
    for (const char* name : {"leftoversSidebar_0", "leftoversSidebar_1", "leftoversSelectMenu",
                             "leftoversSortMenu", "leftoversList", "leftoversRemoveButton"})
        EXPECT_EQ(reached.count(QString::fromLatin1(name)), 1u) << name;

    // Space on a row ticks it; Return on Remove asks, Escape cancels, Return confirms
    // nothing destructive unasked.
    auto* pane = view.findChild<LeftoversListPane*>(QStringLiteral("leftoversPane"));
    ASSERT_NE(pane, nullptr);
    pane->list()->setFocus(Qt::TabFocusReason);
    // Space acts on the current row, so one is set explicitly. The count then goes from 1 to 0
    // with the first press and back to 1 with the second.
    pane->list()->setCurrentIndex(pane->list()->model()->index(0, 0));
    QTest::keyClick(pane->list(), Qt::Key_Space);
    EXPECT_EQ(s.vm().selectedLeftoversCount(), 0);
    QTest::keyClick(pane->list(), Qt::Key_Space);
    EXPECT_EQ(s.vm().selectedLeftoversCount(), 1);
    pane->removeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pane->removeButton(), Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_NE(pane->alert(), nullptr);
    QTest::keyClick(pane->alert(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(s.vm().leftoversRemoveConfirmPresented());
    EXPECT_FALSE(s.vm().leftoversRemoveInProgress());
    // Raised through the view model this time, without the button. The alert is expected at once,
    // with no events turned in between.
    s.vm().setLeftoversRemoveConfirmPresented(true);
    ASSERT_NE(pane->alert(), nullptr);
    // Return activates a message box's default button. The two checks below together show that the
    // alert was answered and that no removal began.
    QTest::keyClick(pane->alert(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(s.vm().leftoversRemoveConfirmPresented());
    EXPECT_FALSE(s.vm().leftoversRemoveInProgress()) << "Return takes Cancel, not the move";
}

TEST(ApplicationsManagerKeyboard, SpaceChecksAnUpdateAndReturnShowsIt) {
    ScreenHarness s;
    ApplicationsReport report = keyboardReport();
    report.updates = {brivane::testing::makeUpdate("/Applications/A.app"),
                      brivane::testing::makeUpdate("/Applications/B.app")};
    s.vm().setReport(report);
    ApplicationsManagerView view(s.vm(), Category::updates);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    auto* pane = view.findChild<UpdatesDetailPane*>(QStringLiteral("updatesPane"));
    ASSERT_NE(pane, nullptr);
    pane->list()->setFocus(Qt::TabFocusReason);
    // Makes the second update current without showing it: the detail side still has another one
    // when Space is pressed below.
    pane->list()->setCurrentIndex(pane->list()->model()->index(1, 0));
    const std::string second = report.updates[1].id();
    ASSERT_EQ(s.vm().selectedUpdateIDs().count(second), 1u);
    QTest::keyClick(pane->list(), Qt::Key_Space);
    EXPECT_EQ(s.vm().selectedUpdateIDs().count(second), 0u);
    EXPECT_NE(s.vm().selectedUpdate()->id(), second) << "the check leaves the shown update";
    // Return changes only which update is shown; the check that Space removed stays off.
    QTest::keyClick(pane->list(), Qt::Key_Return);
    EXPECT_EQ(s.vm().selectedUpdate()->id(), second);
    EXPECT_EQ(s.vm().selectedUpdateIDs().count(second), 0u);
}

TEST(ApplicationsManagerKeyboard, EscapeClosesAnOpenMenu) {
    ScreenHarness s;
    s.vm().setReport(keyboardReport());
    ApplicationsManagerView view(s.vm(), Category::uninstall);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    auto* pane = view.findChild<UninstallListPane*>(QStringLiteral("uninstallListPane"));
    ASSERT_NE(pane, nullptr);
    QMenu* menu = pane->sortMenu()->menu();
    // popup returns immediately, whereas exec would block in its own loop until the menu closed.
    // The offset by the button's height places the menu just under it.
    menu->popup(pane->sortMenu()->mapToGlobal(QPoint(0, pane->sortMenu()->height())));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
}

TEST(ApplicationsManagerMotion, HoverAmountOfASidebarButtonOnTheFrameClock) {
    ScreenHarness s;
    s.vm().setReport(keyboardReport());
    ApplicationsManagerView view(s.vm(), Category::uninstall);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    auto* button = view.findChild<ManagerPillButton*>(QStringLiteral("managerFilter_1"));
    ASSERT_NE(button, nullptr);
    // The enter event is sent by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(button, &enter);
    // The kit's hover eases out over 0.16 s to the 0.06 fill.
    double elapsed = 0;
    for (double t : {0.0, 0.04, 0.08, 0.12, 0.16, 0.3}) {
        // The listed times are absolute but advance takes a step, so the time already passed is
        // subtracted: going from 0.08 to 0.12 advances by 0.04.
        kit::FrameClock::shared().advance(t - elapsed);
        elapsed = t;
        // The share of the 0.16 s is capped at 1. At 0.08 the curve is read at 0.5, and at 0.3 it
        // is at its end, giving the full 0.06.
        const double expected =
            0.06 * timingCurveProgress(TimingCurve::easeOut, std::min(t / 0.16, 1.0));
        EXPECT_NEAR(button->fillOpacity(), expected, 1e-3) << "t = " << t;
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // Half a second is far more than the hover's 0.16 s, so the fade out has ended.
    kit::FrameClock::shared().advance(0.5);
    EXPECT_NEAR(button->fillOpacity(), 0, 1e-9);
    // A selected button shows its fill whatever the pointer does.
    auto* selected = view.findChild<ManagerPillButton*>(QStringLiteral("managerFilter_0"));
    EXPECT_NEAR(selected->fillOpacity(), 0.14, 1e-9);
}

TEST(ApplicationsManagerMotion, BackClosesWithAThreeTenthsEaseInOut) {
    ScreenHarness s;
    s.vm().setReport(keyboardReport());
    AppRouter router;
    // Opened before the page is built, so the page starts on the manager and there is no opening
    // transition to wait for.
    s.vm().openManager(Category::uninstall);
    ApplicationsView page(s.vm(), router, nullptr);
    page.resize(1280, 800);
    page.show();
    QApplication::processEvents();
    auto* manager =
        dynamic_cast<ApplicationsManagerView*>(page.screenWidget(ApplicationsScreen::detail));
    ASSERT_NE(manager, nullptr);
    QTest::mouseClick(manager->backButton(), Qt::LeftButton);
    // The view model gives up its category with the click, and the page already names the new
    // screen as shown, while the picture is still moving.
    EXPECT_FALSE(s.vm().managerCategory().has_value());
    EXPECT_NE(page.shownScreen(), ApplicationsScreen::detail);
    double elapsed = 0;
    // The samples at 0.29 and 0.31 bracket the 0.3 s end. The exact end is left out because the
    // steps are sums of rounded numbers.
    for (const auto& [t, moving] : std::vector<std::pair<double, bool>>{
             {0.0, true}, {0.1, true}, {0.2, true}, {0.29, true}, {0.31, false}}) {
        kit::FrameClock::shared().advance(t - elapsed);
        elapsed = t;
        EXPECT_EQ(page.stack()->isTransitioning(), moving) << "t = " << t;
    }
    // The rail and the page follow the view model's category.
    s.vm().openManager(Category::extensions);
    kit::FrameClock::shared().advance(2);
    // Fetched again because the widget from before the close need not be the one now on show.
    manager = dynamic_cast<ApplicationsManagerView*>(page.screenWidget(ApplicationsScreen::detail));
    EXPECT_EQ(manager->category(), Category::extensions);
}

}  // namespace
}  // namespace brivane::apps_ui
