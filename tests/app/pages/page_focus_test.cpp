// Where the keyboard's focus goes as the user moves round the product's window: it stays on
// the sidebar entry chosen from the keyboard, and a button that opens another page hands
// it into that page, never back to the first sidebar entry; a click elsewhere takes the
// ring away.
#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <string>

#include "app/kit/focus_ring.h"
#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/pages/product_window_pages.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "app/shell/ui/top_bar_view.h"
#include "junk/ui/junk_feature_module.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "scan/execution_mode.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::app {
namespace {

using pages::saveArtifact;
using pages::settle;

QAbstractButton* buttonNamed(QWidget& root, const QString& text) {
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

class PageFocus : public pages::ProductWindowPages {};

TEST_F(PageFocus, StaysWhereTheUserPutItAndMovesIntoThePageThatOpens) {
    shell::ui::SidebarView* sidebar = window->sidebar();
    QWidget* first = sidebar->button(AppSidebarItem::smartCare);
    QWidget* junkItem = sidebar->button(AppSidebarItem::systemJunk);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), junkItem);

    // Chosen from the keyboard, the sidebar entry keeps the focus and its ring.
    QTest::keyClick(junkItem, Qt::Key_Return);
    settle();
    EXPECT_EQ(window->router().selectedSidebarItem(), AppSidebarItem::systemJunk);
    EXPECT_EQ(QApplication::focusWidget(), junkItem);
    EXPECT_EQ(kit::focusRingWidget(), junkItem);

    // A click that takes no focus leaves the focus where it was, without its ring.
    QTest::mouseClick(sidebar->button(AppSidebarItem::performance), Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), junkItem);
    EXPECT_EQ(kit::focusRingWidget(), nullptr);

    // From the junk review, View All Junk Files opens the manager: the focus goes into it.
    scanToReview(AppSidebarItem::systemJunk, *window->shellView().modules().junk);
    QAbstractButton* viewAll = buttonNamed(*window, QStringLiteral("View All Junk Files"));
    ASSERT_NE(viewAll, nullptr);
    QWidget* reviewPage = viewAll->parentWidget();
    while (reviewPage != nullptr && reviewPage->parentWidget() != nullptr &&
           !reviewPage->parentWidget()->inherits("brivane::kit::PageStack")) {
        reviewPage = reviewPage->parentWidget();
    }
    const QPointer<QWidget> page = reviewPage;  // a page that goes may be deleted
    viewAll->setFocus(Qt::TabFocusReason);
    QTest::keyClick(viewAll, Qt::Key_Return);
    settle();
    const auto junk =
        std::dynamic_pointer_cast<junk::ui::JunkFeatureModule>(window->shellView().modules().junk);
    ASSERT_NE(junk, nullptr);
    EXPECT_TRUE(junk->model()->managerCategory().has_value());
    saveArtifact(*window->centralWidget(), "focus after opening the junk manager");
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(sidebar->isAncestorOf(focus)) << focus->metaObject()->className();
    EXPECT_FALSE(page != nullptr && page->isAncestorOf(focus)) << "still on the review";
    EXPECT_TRUE(focus->isVisible()) << focus->metaObject()->className();
    EXPECT_EQ(kit::focusRingWidget() != nullptr, true);
}

// The Smart Care result takes the review's checkboxes and View buttons away: the focus one
// of them held stays on the page, on its first Tab stop, and no ring appears anywhere.
TEST_F(PageFocus, AResultThatTakesTheFocusedControlAwayKeepsTheFocusOnThePage) {
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    auto& scanner = *window->shellView().modules().scanner;
    window->heroController().handleTap();
    ASSERT_TRUE(
        pages::settleUntil([&] { return scanner.state() == shell::SmartCarePhase::reviewing; }));
    settle();
    auto* page = dynamic_cast<smartcare::ui::SmartCareView*>(
        window->pageWidget(shell::ShellPage::smartCare));
    ASSERT_NE(page, nullptr);
    QWidget* checkBox = page->grid()->card(0)->checkBox();
    ASSERT_TRUE(checkBox->isVisible());
    // Where the page puts the focus it is handed, as after a detail's Back, the pointer
    // having been used last.
    QTest::mouseClick(window->topBar(), Qt::LeftButton);
    checkBox->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(kit::focusRingWidget(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), checkBox);

    window->heroController().handleTap();  // Run: the clean, in dry run
    ASSERT_TRUE(pages::settleUntil([&] { return scanner.state() == shell::SmartCarePhase::done; }));
    settle();
    saveArtifact(*window->centralWidget(), "focus after the smart care result");
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(window->sidebar()->isAncestorOf(focus)) << focus->metaObject()->className();
    EXPECT_TRUE(focus == window->pages() || page->isAncestorOf(focus))
        << focus->metaObject()->className();
    EXPECT_TRUE(focus->isVisible()) << focus->metaObject()->className();
    EXPECT_EQ(kit::focusRingWidget(), nullptr) << kit::focusRingWidget()->metaObject()->className();
}

// Started from the keyboard on the hero button, a scan's screen takes the focus when the
// button goes (applications, clutter), or the button keeps it (junk, performance): never
// the sidebar's first entry. So it stays once the review comes.
TEST_F(PageFocus, RunFromTheKeyboardKeepsTheFocusOnTheFeature) {
    struct Case {
        AppSidebarItem item;
        Qt::Key key;
    };
    const shell::ShellModules& modules = window->shellView().modules();
    for (const Case& c : {Case{AppSidebarItem::systemJunk, Qt::Key_Return},
                          Case{AppSidebarItem::performance, Qt::Key_Space},
                          Case{AppSidebarItem::applications, Qt::Key_Return},
                          Case{AppSidebarItem::clutter, Qt::Key_Space}}) {
        const std::string name = navigationTitle(c.item);
        SCOPED_TRACE(name);
        shell::FeatureModule& module =
            c.item == AppSidebarItem::systemJunk     ? *modules.junk
            : c.item == AppSidebarItem::performance  ? *modules.performance
            : c.item == AppSidebarItem::applications ? *modules.applications
                                                     : *modules.clutter;
        show(c.item, AppState::dashboard);
        QWidget* hero = window->heroButton();
        ASSERT_TRUE(hero->isVisible());
        hero->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(kit::focusRingWidget(), hero);
        QTest::keyClick(hero, c.key);
        settle();
        EXPECT_NE(module.state(), shell::ModuleState::idle);
        const auto onTheFeature = [&](const char* when) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << when;
            EXPECT_FALSE(window->sidebar()->isAncestorOf(focus))
                << when << ": " << focus->objectName().toStdString();
            EXPECT_TRUE(focus->isVisible()) << when << ": " << focus->metaObject()->className();
            EXPECT_TRUE((focus == hero && hero->isVisible()) ||
                        window->pages()->isAncestorOf(focus))
                << when << ": " << focus->metaObject()->className();
            // Put there by the keyboard, it keeps its ring.
            EXPECT_EQ(kit::focusRingWidget(), focus) << when;
        };
        onTheFeature("scanning");
        saveArtifact(*window->centralWidget(), "focus after run on " + name);
        EXPECT_TRUE(
            pages::settleUntil([&] { return module.state() == shell::ModuleState::review; }));
        settle();
        onTheFeature("review");
    }
}

// Escape on Smart Care's cleaning log gives the focus back to View Log, which opened it.
TEST_F(PageFocus, TheCleaningLogGivesTheFocusBackToViewLog) {
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    auto& scanner = *window->shellView().modules().scanner;
    QWidget* hero = window->heroButton();
    hero->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hero, Qt::Key_Return);  // Scan
    ASSERT_TRUE(
        pages::settleUntil([&] { return scanner.state() == shell::SmartCarePhase::reviewing; }));
    settle();
    EXPECT_FALSE(window->sidebar()->isAncestorOf(QApplication::focusWidget()));
    hero->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hero, Qt::Key_Space);  // Run: the clean, in dry run
    ASSERT_TRUE(pages::settleUntil([&] { return scanner.state() == shell::SmartCarePhase::done; }));
    settle();
    EXPECT_FALSE(window->sidebar()->isAncestorOf(QApplication::focusWidget()));

    auto* viewLog = window->findChild<QAbstractButton*>(QStringLiteral("smartCareViewLog"));
    ASSERT_NE(viewLog, nullptr);
    ASSERT_TRUE(viewLog->isVisible());
    viewLog->setFocus(Qt::TabFocusReason);
    QTest::keyClick(viewLog, Qt::Key_Return);
    settle();
    ASSERT_TRUE(scanner.showCleaningLog());
    QWidget* log = window->overlays()->topCard();
    ASSERT_NE(log, nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(log->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == log);
    saveArtifact(*window, "focus in the cleaning log");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(scanner.showCleaningLog());
    EXPECT_EQ(QApplication::focusWidget(), viewLog)
        << QApplication::focusWidget()->metaObject()->className();
    EXPECT_EQ(kit::focusRingWidget(), viewLog);
    saveArtifact(*window, "focus back on view log");
}

// Residual Radar by its shortcut, and Preferences by its entry, whose controls Tab reaches
// from the sidebar without a pointer.
TEST_F(PageFocus, RadarAndPreferencesOpenAndTakeTheKeyboard) {
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    const auto tabIntoPage = [&](const char* what) {
        for (int i = 0; i < 20; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (window->pages()->currentPage()->isAncestorOf(focus)) {
                EXPECT_TRUE(focus->isVisible()) << what;
                EXPECT_NE(kit::focusRingWidget(), nullptr) << what;
                return;
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        ADD_FAILURE() << "Tab never reached " << what;
    };
    QWidget* entry = window->sidebar()->button(AppSidebarItem::smartCare);
    entry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(entry, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_EQ(window->router().currentState(), AppState::residualRadar);
    // Its drop zone takes a drop, not a key: the focus stays where the shortcut was pressed.
    EXPECT_EQ(QApplication::focusWidget(), entry);
    EXPECT_EQ(kit::focusRingWidget(), entry);
    saveArtifact(*window->centralWidget(), "focus on the radar");

    QWidget* preferences = window->sidebar()->button(AppSidebarItem::preferences);
    ASSERT_NE(preferences, nullptr);
    preferences->setFocus(Qt::TabFocusReason);
    QTest::keyClick(preferences, Qt::Key_Return);
    settle();
    ASSERT_EQ(window->router().currentState(), AppState::preferences);
    EXPECT_EQ(QApplication::focusWidget(), preferences);
    tabIntoPage("the preferences");
    saveArtifact(*window->centralWidget(), "focus on the preferences");
}

}  // namespace
}  // namespace brivane::app
