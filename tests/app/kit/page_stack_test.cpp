#include "app/kit/page_stack.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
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

// A window with a control outside the stack, as the sidebar, and the stack beside it.
struct StackWindow {
    StackWindow() {
        auto* row = new QHBoxLayout(&window);
        outside = new PillButton("star", "Outside", &window);
        stack = new PageStack(&window);
        row->addWidget(outside);
        row->addWidget(stack, 1);
        window.resize(500, 200);
    }
    QWidget window;
    PillButton* outside = nullptr;
    PageStack* stack = nullptr;
};

TEST(PageStack, FocusInThePageThatGoesMovesIntoThePageThatComes) {
    testing::application();
    FrameClock::shared().freeze(50);
    StackWindow frame;
    QWidget& window = frame.window;
    PillButton* outside = frame.outside;
    PageStack* stack = frame.stack;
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

// The application and the frozen clock, before any widget.
struct FrozenClock {
    FrozenClock() {
        testing::application();
        FrameClock::shared().freeze(50);
    }
    ~FrozenClock() { FrameClock::shared().unfreeze(); }
};

// The focus tests' window, on the frozen clock.
class PageStackFocus : public ::testing::Test, private FrozenClock, public StackWindow {};

// A control of the page on show that hides or is disabled while it holds the focus hands it
// to the page's first Tab stop, as the page's own, never along the window's chain to what
// lies before the stack (the sidebar's first entry); no ring comes with it unless the
// keyboard had put the focus there.
TEST_F(PageStackFocus, FocusOfAControlThatGoesStaysInThePage) {
    PillButton* firstOfA = nullptr;
    QWidget* a = pageWithButtons("A", &firstOfA);
    auto* last = new PillButton("star", "A three", a);
    a->layout()->addWidget(last);
    stack->addPage(a);
    testing::picture(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct {
        const char* what;
        Qt::FocusReason put;  // how the focus came to `last`
        bool hide;            // else it is disabled
        bool ring;
    } cases[] = {
        {"a click, then the control hides", Qt::MouseFocusReason, true, false},
        {"a click, then the control is disabled", Qt::MouseFocusReason, false, false},
        {"the keyboard, then the control hides", Qt::TabFocusReason, true, true},
    };
    for (const auto& c : cases) {
        last->setVisible(true);
        last->setEnabled(true);
        QTest::mouseClick(outside, Qt::LeftButton);  // no ring to begin with
        last->setFocus(c.put);
        ASSERT_EQ(QApplication::focusWidget(), last) << c.what;
        if (c.hide) {
            last->hide();
        } else {
            last->setEnabled(false);
        }
        EXPECT_EQ(QApplication::focusWidget(), firstOfA) << c.what;
        EXPECT_EQ(focusRingWidget() != nullptr, c.ring) << c.what;
    }
    // A page with no Tab stop left keeps the focus in the stack.
    last->setVisible(true);
    last->setEnabled(true);
    QTest::mouseClick(outside, Qt::LeftButton);
    firstOfA->setFocus(Qt::MouseFocusReason);
    for (QWidget* button : a->findChildren<PillButton*>()) {
        button->setEnabled(false);
    }
    EXPECT_EQ(QApplication::focusWidget(), stack);
    EXPECT_EQ(focusRingWidget(), nullptr);
}

// While another window is active (an alert over the page), the focus the window keeps for
// its return moves with the pages as the application's focus does: into the page that
// comes, not to the window's first Tab stop once the alert closes.
TEST_F(PageStackFocus, TheFocusAWindowKeepsMovesIntoThePageThatComes) {
    PillButton* firstOfA = nullptr;
    PillButton* firstOfB = nullptr;
    QWidget* a = pageWithButtons("A", &firstOfA);
    QPointer<QWidget> b = pageWithButtons("B", &firstOfB);
    stack->addPage(a);
    stack->addPage(b);
    testing::picture(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    firstOfA->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(window.focusWidget(), firstOfA);

    QWidget alert;
    alert.resize(100, 60);
    alert.show();
    alert.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&alert));
    ASSERT_NE(QApplication::focusWidget(), firstOfA);

    stack->setCurrentPage(b, PageTransition::fade(Animation::easeInOut(0.4)));
    FrameClock::shared().advance(0.5);
    EXPECT_EQ(window.focusWidget(), firstOfB);
    // The page that went is let go meanwhile, with what it held.
    stack->setCurrentPage(a);
    delete b;
    alert.hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), firstOfA);
    EXPECT_NE(QApplication::focusWidget(), outside);
}

// The pictures of a transition live only while it runs on a stack that shows. Hidden amid
// a transition (its page left for another), the stack shows its page once it is back, not
// the moment it was hidden at; the page coming in deleted amid its transition leaves no
// picture behind; and asked again for the page it shows, the stack hides what else was
// shown meanwhile.
TEST(PageStack, NoPictureOutlivesItsTransitionAndOnlyTheCurrentPageShows) {
    testing::application();
    FrameClock::shared().freeze(50);
    const auto fade = PageTransition::fade(Animation::easeInOut(0.4));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* stack = new PageStack(&window);
    column->addWidget(stack);
    window.resize(200, 100);
    QWidget* red = colouredPage(Qt::red);
    QWidget* blue = colouredPage(Qt::blue);
    stack->addPage(red);
    stack->addPage(blue);
    testing::picture(window);

    stack->setCurrentPage(blue, fade);
    FrameClock::shared().advance(0.1);
    ASSERT_TRUE(stack->isTransitioning());
    stack->hide();
    EXPECT_FALSE(stack->isTransitioning());
    stack->show();
    EXPECT_TRUE(blue->isVisible());
    EXPECT_FALSE(red->isVisible());
    const QImage back = testing::grabbed(window);
    testing::saveArtifact(back, "kit_page_stack_back_after_hiding");
    EXPECT_EQ(testing::colorAt(back, QPointF(100, 50)), QColor(Qt::blue));

    QPointer<QWidget> green = colouredPage(Qt::green);
    stack->addPage(green);
    stack->setCurrentPage(green, fade);
    FrameClock::shared().advance(0.1);
    ASSERT_TRUE(stack->isTransitioning());
    delete green;
    EXPECT_FALSE(stack->isTransitioning());
    EXPECT_FALSE(red->isVisible());
    EXPECT_FALSE(blue->isVisible());
    // The next page shows at once, alone.
    stack->setCurrentPage(red);
    EXPECT_TRUE(red->isVisible());
    EXPECT_FALSE(blue->isVisible());

    blue->show();  // as a page shown by mistake elsewhere
    stack->setCurrentPage(red, fade);
    EXPECT_FALSE(stack->isTransitioning());
    EXPECT_TRUE(red->isVisible());
    EXPECT_FALSE(blue->isVisible());
    FrameClock::shared().unfreeze();
}

}  // namespace
}  // namespace brivane::kit
