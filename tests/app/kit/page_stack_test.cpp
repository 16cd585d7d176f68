#include "app/kit/page_stack.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/kit/focus_ring.h"
#include "app/kit/frame_clock.h"
#include "app/kit/pill_button.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

QWidget* colouredPage(QColor color) {
    auto* page = new QWidget();
    page->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, color);
    page->setPalette(palette);
    return page;
}

TEST(PageStack, MovesTheNewPageInAndTheOldOneOut) {
    testing::application();
    FrameClock::shared().freeze(50);
    PageStack stack;
    stack.resize(200, 100);
    QWidget* red = colouredPage(Qt::red);
    QWidget* blue = colouredPage(Qt::blue);
    stack.addPage(red);
    stack.addPage(blue);
    testing::picture(stack);
    EXPECT_EQ(stack.currentPage(), red);
    EXPECT_FALSE(blue->isVisible());

    QSignalSpy finished(&stack, &PageStack::transitionFinished);
    stack.setCurrentPage(
        blue, PageTransition::moveAndFade(Qt::BottomEdge, Qt::TopEdge, Animation::easeInOut(0.4)));
    EXPECT_TRUE(stack.isTransitioning());
    FrameClock::shared().advance(0.2);  // half way
    const QImage middle = testing::grabbed(stack);
    testing::saveArtifact(middle, "kit_page_stack_midway");
    // Blue rises from the bottom while red leaves through the top.
    EXPECT_GT(testing::colorAt(middle, QPointF(100, 95)).blue(),
              testing::colorAt(middle, QPointF(100, 95)).red());
    EXPECT_GT(testing::colorAt(middle, QPointF(100, 5)).red(),
              testing::colorAt(middle, QPointF(100, 5)).blue());
    EXPECT_FALSE(blue->isVisible());  // pictures only, meanwhile

    FrameClock::shared().advance(0.3);
    EXPECT_FALSE(stack.isTransitioning());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(blue->isVisible());
    EXPECT_FALSE(red->isVisible());

    // Without an animation the switch is at once.
    stack.setCurrentPage(red);
    EXPECT_TRUE(red->isVisible());
    EXPECT_FALSE(stack.isTransitioning());
    FrameClock::shared().unfreeze();
}

// A page with two buttons, the first a Tab stop.
QWidget* pageWithButtons(const QString& name, PillButton** first) {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    *first = new PillButton("star", name + " one", page);
    column->addWidget(*first);
    column->addWidget(new PillButton("star", name + " two", page));
    return page;
}

TEST(PageStack, FocusInThePageThatGoesMovesIntoThePageThatComes) {
    testing::application();
    FrameClock::shared().freeze(50);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* outside = new PillButton("star", "Outside", &window);  // as the sidebar
    auto* stack = new PageStack(&window);
    row->addWidget(outside);
    row->addWidget(stack, 1);
    window.resize(500, 200);
    PillButton* firstOfA = nullptr;
    PillButton* firstOfB = nullptr;
    PillButton* firstOfC = nullptr;
    QWidget* a = pageWithButtons("A", &firstOfA);
    QWidget* b = pageWithButtons("B", &firstOfB);
    QWidget* c = pageWithButtons("C", &firstOfC);
    stack->addPage(a);
    stack->addPage(b);
    stack->addPage(c);
    testing::picture(window);

    // From the keyboard, at once: the ring goes on with it.
    outside->setFocus(Qt::TabFocusReason);
    QTest::keyClick(outside, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), firstOfA);
    stack->setCurrentPage(b);
    EXPECT_EQ(QApplication::focusWidget(), firstOfB);
    EXPECT_EQ(focusRingWidget(), firstOfB);

    // Through a transition the stack holds it meanwhile and gives it on at the end.
    stack->setCurrentPage(c, PageTransition::fade(Animation::easeInOut(0.4)));
    EXPECT_EQ(QApplication::focusWidget(), stack);
    FrameClock::shared().advance(0.5);
    EXPECT_EQ(QApplication::focusWidget(), firstOfC);
    EXPECT_EQ(focusRingWidget(), firstOfC);

    // Focus outside the stack stays there, whatever the page.
    outside->setFocus(Qt::BacktabFocusReason);
    stack->setCurrentPage(a);
    EXPECT_EQ(QApplication::focusWidget(), outside);
    stack->setCurrentPage(b, PageTransition::fade(Animation::easeInOut(0.4)));
    FrameClock::shared().advance(0.5);
    EXPECT_EQ(QApplication::focusWidget(), outside);
    FrameClock::shared().unfreeze();
}

}  // namespace
}  // namespace brivane::kit
