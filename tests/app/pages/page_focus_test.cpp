// Where the keyboard's focus goes as the user moves round the product's window: it stays on
// the sidebar entry chosen from the keyboard, and a button that opens another page hands
// it into that page, never back to the first sidebar entry; a click elsewhere takes the
// ring away.
#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <string>

#include "app/kit/focus_ring.h"
#include "app/kit/page_stack.h"
#include "app/pages/product_window_pages.h"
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

}  // namespace
}  // namespace brivane::app
