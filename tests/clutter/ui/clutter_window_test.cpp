/*
 * Drives the real main window through the clutter feature with mouse and key events, from the
 * landing through scan, review and manager and back, saving pictures on the way. The fixture owns
 * the home, permissions, fake engine and frozen frame clock, and each test opens a window over
 * them. Time moves in two separate ways: settleClutter runs queued Qt work and animations, while
 * the scan waits on a manual scheduler until finishScan. An action therefore needs settleClutter
 * before its result is read, and the scanning screen stays up until the test ends the scan.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "app/application_entry.h"
#include "app/kit/page_stack.h"
#include "app/main_window.h"
#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "clutter/ui/clutter_review_view.h"
#include "clutter/ui/clutter_scope_picker.h"
#include "clutter/ui/clutter_screens.h"
#include "clutter/ui/clutter_view.h"
#include "clutter_ui_test_support.h"
#include "platform/system/privacy_gate.h"

namespace brivane::clutter_ui {
namespace {

using testing::clutterApplication;
using testing::clutterFinding;
using testing::FakeClutter;
using testing::savePicture;
using testing::settleClutter;

// The real window with the clutter feature plugged in as the application does it, over a
// fake engine, in a home of its own with a few duplicate files.
class ClutterWindowTest : public ::testing::Test {
  protected:
    // The gate is held from the initialiser list on, so it is in place before the body writes
    // files into home, which is declared, and so built, ahead of it. The application comes first
    // in the body because Qt cannot make widgets without one.
    ClutterWindowTest() : gate(std::make_shared<shell::testing::GuardingGate>()) {
        clutterApplication();
        // Frozen before a window exists, so animations move only when settleClutter advances the
        // clock.
        kit::FrameClock::shared().freeze(1000);
        *access.granted = true;
        // Access is granted just above, before the manager exists, so no check it makes can find
        // access refused.
        permissions = std::make_unique<PermissionManager>(access.check());
        home.dir().mkdir("Library/Safari");
        const auto a =
            clutterFinding(home, "Downloads/report.pdf", 4000, ClutterFileKind::duplicate, "g1");
        const auto b =
            clutterFinding(home, "Documents/report.pdf", 4000, ClutterFileKind::duplicate, "g1");
        const auto c =
            clutterFinding(home, "Downloads/photo.png", 9000, ClutterFileKind::duplicate, "g2");
        const auto d =
            clutterFinding(home, "Pictures/photo.png", 9000, ClutterFileKind::duplicate, "g2");
        auto download =
            clutterFinding(home, "Downloads/setup.dmg", 52000, ClutterFileKind::download);
        // Captured by copy: the items are locals of this constructor, while the engine asks for
        // its output later, during a test's scan. The two groups of two make the four duplicates
        // the tests count.
        fake.output = [=] {
            ClutterScanOutput out;
            out.duplicates = {a, b, c, d};
            out.downloads = {download};
            return out;
        };
    }
    // The frame clock is shared across the process, so a clock left frozen would hold up tests
    // that run after this one.
    ~ClutterWindowTest() override { kit::FrameClock::shared().unfreeze(); }

    // The window receives permissions as a plain pointer, and the plugged-in dependencies call
    // into fake by address. The window returned must therefore be destroyed before the fixture, as
    // a local of the test body is.
    std::unique_ptr<app::MainWindow> open() {
        app::MainWindowServices services;
        services.arguments = {"brivane"};
        services.permissions = permissions.get();
        // As the application plugs it in, over the fake engine and Trash.
        app::plugInClutter(services, [this] { return fake.dependencies(); });
        auto window = std::make_unique<app::MainWindow>(std::move(services));
        // The view model the window itself uses, so a test can read its state or set a scope
        // without going through the widgets.
        viewModel = clutterViewModelOf(*window->shellView().modules().clutter);
        window->show();
        settleClutter();
        return window;
    }

    // The click is aimed at the middle of the button's frame; with no point given, QTest would aim
    // at the middle of the whole widget.
    void clickHero(app::MainWindow& window) {
        QTest::mouseClick(window.heroButton(), Qt::LeftButton, {},
                          window.heroButton()->frameRect().center().toPoint());
        settleClutter();
    }

    brivane::testing::ScopedHome home;
    platform::ScopedPrivacyGate gate;
    shell::testing::FakeAccess access;
    std::unique_ptr<PermissionManager> permissions;
    FakeClutter fake;
    // Declared after fake and so released before it: members are destroyed in reverse order, and
    // the view model's callbacks point into fake.
    std::shared_ptr<ClutterViewModel> viewModel;
};

TEST_F(ClutterWindowTest, FromTheLandingThroughAScanToTheReviewAndBack) {
    auto window = open();
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::clutter), Qt::LeftButton);
    settleClutter();
    auto* picker = window->findChild<ClutterScopePicker*>(QStringLiteral("clutterScopePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(window->heroButton()->isEnabled());
    savePicture(*window->centralWidget(), "clutter_landing_home");

    // The menu picks Downloads; the label follows.
    picker->openMenu();
    settleClutter();
    {
        // The window with its menu over it, as the user sees it.
        QImage shot = window->centralWidget()->grab().toImage();
        QPainter painter(&shot);
        // Where the menu opens below the capsule (the offscreen screen is too small to hold
        // it there, so it is placed by hand).
        const QPoint at = picker->mapTo(window->centralWidget(), QPoint(0, picker->height() + 6));
        painter.drawPixmap(at, picker->scopeMenu()->grab());
        painter.end();
        kit::testing::saveArtifact(shot, "clutter_landing_menu_open");
    }
    // A folder of the user's own: its name and the folder symbol on the landing.
    viewModel->setSelectedScope(
        ClutterScanScope{platform::FileURL(home.dir().mkdir("Work/Projects")), true});
    settleClutter();
    savePicture(*window->centralWidget(), "clutter_landing_custom_folder");
    picker->openMenu();
    // The second entry is Downloads. Triggering it replaces the custom folder set above, so the
    // check below cannot pass on a leftover scope.
    picker->scopeMenu()->actions()[1]->trigger();
    settleClutter();
    ASSERT_NE(viewModel, nullptr);
    EXPECT_EQ(viewModel->selectedScope(), ClutterScanScope::downloads());
    savePicture(*window->centralWidget(), "clutter_landing_downloads");

    // Run: the page takes over with the scanning screen while the engine works.
    clickHero(*window);
    EXPECT_EQ(window->router().currentState(), AppState::clutter);
    auto* page = qobject_cast<ClutterView*>(window->pageWidget(shell::ShellPage::clutter));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownChild(), PageChild::scanning);
    EXPECT_EQ(window->heroButton()->text(), QStringLiteral("Stop"));
    savePicture(*window->centralWidget(), "clutter_window_scanning");

    // Steps over the scan's start delay, then runs the queued work. Until this call the page had
    // to stay on the scanning screen, however often it was settled.
    fake.finishScan();
    settleClutter();
    EXPECT_EQ(fake.lastScopeRoot, ClutterScanScope::downloads().root.path());
    EXPECT_EQ(page->shownChild(), PageChild::review);
    EXPECT_FALSE(window->heroButton()->isVisible());
    savePicture(*window->centralWidget(), "clutter_window_review");

    // Restart asks first; Escape is Cancel and keeps everything.
    auto* review = page->currentScreen();
    // This button is clicked again for the two later attempts, which relies on a cancelled restart
    // leaving the same review screen in place.
    auto* restart = review->findChild<QAbstractButton*>(QStringLiteral("clutterRestart"));
    ASSERT_NE(restart, nullptr);
    QTest::mouseClick(restart, Qt::LeftButton);
    settleClutter();
    QMessageBox* alert = page->restartAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Reset the current scan results and restart?"));
    {
        QImage shot = window->centralWidget()->grab().toImage();
        QPainter painter(&shot);
        const QImage box = alert->grab().toImage();
        painter.drawImage(
            QPoint((shot.width() - box.width()) / 2, (shot.height() - box.height()) / 3), box);
        painter.end();
        kit::testing::saveArtifact(shot, "clutter_restart_alert");
    }
    QTest::keyClick(alert, Qt::Key_Escape);
    settleClutter();
    // settleClutter also delivers deferred deletes, so by now a closed alert has to be gone and
    // not merely hidden.
    EXPECT_EQ(page->restartAlert(), nullptr);
    EXPECT_FALSE(viewModel->isRestartConfirmationPresented());
    EXPECT_EQ(page->shownChild(), PageChild::review);
    EXPECT_EQ(viewModel->report().duplicates.size(), 4u);
    EXPECT_EQ(window->router().currentState(), AppState::clutter);

    // Cancel by its button keeps them too.
    QTest::mouseClick(restart, Qt::LeftButton);
    settleClutter();
    ASSERT_NE(page->restartAlert(), nullptr);
    // The button is found by its label, so this goes through a real click rather than the Escape
    // key used before.
    for (QAbstractButton* button : page->restartAlert()->buttons()) {
        if (button->text() == QStringLiteral("Cancel"))
            button->click();
    }
    settleClutter();
    EXPECT_EQ(page->shownChild(), PageChild::review);
    EXPECT_EQ(viewModel->report().duplicates.size(), 4u);

    // Return is Restart: back to the landing, the results gone, the scope kept.
    QTest::mouseClick(restart, Qt::LeftButton);
    settleClutter();
    ASSERT_NE(page->restartAlert(), nullptr);
    QTest::keyClick(page->restartAlert(), Qt::Key_Return);
    settleClutter();
    // A restart has to reach the router, the view model and the page alike: the dashboard state,
    // an idle screen with an empty report, and no child left on the clutter page.
    EXPECT_EQ(window->router().currentState(), AppState::dashboard);
    EXPECT_EQ(viewModel->screen(), ClutterScreen::idle);
    EXPECT_TRUE(viewModel->report().allItems().empty());
    EXPECT_EQ(viewModel->selectedScope(), ClutterScanScope::downloads());
    EXPECT_EQ(page->shownChild(), PageChild::none);
    EXPECT_EQ(window->pages()->currentPage(), window->pageWidget(shell::ShellPage::dashboard));
    // Looked up afresh, so the check does not depend on the landing having kept its earlier
    // picker.
    auto* landingPicker =
        window->findChild<ClutterScopePicker*>(QStringLiteral("clutterScopePicker"));
    ASSERT_NE(landingPicker, nullptr);
    EXPECT_TRUE(landingPicker->isVisible());
    savePicture(*window->centralWidget(), "clutter_landing_after_restart");

    // The keyboard reaches the scope picker on the landing.
    QApplication::setActiveWindow(window.get());
    // Focus starts in the sidebar. The window was made active first because Qt reports no focus
    // widget while none of its windows is active.
    window->sidebar()->setFocus(Qt::TabFocusReason);
    bool reached = false;
    // At most 20 Tab presses, so a picker outside the tab order fails the test instead of looping
    // forever. While nothing has focus, the key goes to the central widget.
    for (int i = 0; i < 20 && !reached; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : window->centralWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == landingPicker;
    }
    EXPECT_TRUE(reached);
}

TEST_F(ClutterWindowTest, TheManagersBackButtonLeadsBackToTheReview) {
    auto window = open();
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::clutter), Qt::LeftButton);
    settleClutter();
    clickHero(*window);
    fake.finishScan();
    settleClutter();
    auto* page = qobject_cast<ClutterView*>(window->pageWidget(shell::ShellPage::clutter));
    ASSERT_NE(page, nullptr);
    auto* review = qobject_cast<ClutterReviewView*>(page->currentScreen());
    ASSERT_NE(review, nullptr);
    QTest::mouseClick(review->card(ClutterManagerCategory::duplicates)->checkButton(),
                      Qt::LeftButton);
    settleClutter();
    EXPECT_EQ(viewModel->managerCategory(), ClutterManagerCategory::duplicates);
    EXPECT_EQ(page->shownChild(), PageChild::manager);
    EXPECT_FALSE(window->heroButton()->isVisible());
    // The current screen is asked for again because it is now the manager. The review pointer
    // above belongs to the screen that was replaced and should not be used from here on.
    auto* back =
        page->currentScreen()->findChild<QAbstractButton*>(QStringLiteral("clutterManagerBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    settleClutter();
    EXPECT_EQ(page->shownChild(), PageChild::review);
}

}  // namespace
}  // namespace brivane::clutter_ui
