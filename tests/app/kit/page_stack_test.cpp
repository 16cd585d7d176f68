#include "app/kit/page_stack.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "app/kit/frame_clock.h"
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
    const QImage middle = stack.grab().toImage();
    testing::saveArtifact(middle, "kit_page_stack_midway");
    // Blue rises from the bottom while red leaves through the top.
    EXPECT_GT(QColor(middle.pixel(100, 95)).blue(), QColor(middle.pixel(100, 95)).red());
    EXPECT_GT(QColor(middle.pixel(100, 5)).red(), QColor(middle.pixel(100, 5)).blue());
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

}  // namespace
}  // namespace brivane::kit
