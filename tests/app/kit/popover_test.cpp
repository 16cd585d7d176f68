#include "app/kit/popover.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "kit_test_support.h"

namespace brivane::kit {
namespace {

using Edge = PopoverEdge;

TEST(PopoverPlacement, HangsByTheAnchorTurnsWhenThereIsNoRoomAndStaysOnTheScreen) {
    const PopoverRect screen{0, 0, 1000, 800};
    const PopoverMetrics m;  // arrow 10 high, 11 half-wide, corners 10, margin 8
    struct Case {
        const char* name;
        PopoverRect anchor;
        double width;
        double height;
        Edge asked;
        PopoverRect frame;
        Edge anchorEdge;
        double arrowTipX;
    };
    const Case cases[] = {
        {"below, centred",
         {450, 100, 100, 30},
         200,
         100,
         Edge::bottom,
         {400, 130, 200, 110},
         Edge::bottom,
         100},
        {"above, centred",
         {450, 500, 100, 30},
         200,
         100,
         Edge::top,
         {400, 390, 200, 110},
         Edge::top,
         100},
        {"above has no room: below",
         {450, 50, 100, 30},
         200,
         100,
         Edge::top,
         {400, 80, 200, 110},
         Edge::bottom,
         100},
        {"below has no room: above",
         {450, 740, 100, 30},
         200,
         100,
         Edge::bottom,
         {400, 630, 200, 110},
         Edge::top,
         100},
        {"just fits above",
         {450, 118, 100, 30},
         200,
         100,
         Edge::top,
         {400, 8, 200, 110},
         Edge::top,
         100},
        {"by the left edge: pushed in, arrow still on the anchor",
         {0, 100, 40, 30},
         200,
         100,
         Edge::bottom,
         {8, 130, 200, 110},
         Edge::bottom,
         21},
        {"by the right edge",
         {960, 100, 40, 30},
         200,
         100,
         Edge::bottom,
         {792, 130, 200, 110},
         Edge::bottom,
         179},
        {"arrow kept clear of the corner",
         {994, 100, 6, 30},
         200,
         100,
         Edge::bottom,
         {792, 130, 200, 110},
         Edge::bottom,
         179},
        {"room on neither side: the roomier, on the screen",
         {450, 300, 100, 30},
         200,
         700,
         Edge::top,
         {400, 82, 200, 710},
         Edge::bottom,
         100},
    };
    for (const auto& c : cases) {
        const PopoverPlacement p = placePopover(c.anchor, c.width, c.height, c.asked, screen, m);
        EXPECT_EQ(p.frame, c.frame) << c.name << ": " << p.frame.x << "," << p.frame.y << " "
                                    << p.frame.width << "x" << p.frame.height;
        EXPECT_EQ(p.anchorEdge, c.anchorEdge) << c.name;
        EXPECT_EQ(p.arrowEdge, c.anchorEdge == Edge::top ? Edge::bottom : Edge::top) << c.name;
        EXPECT_DOUBLE_EQ(p.arrowTipX, c.arrowTipX) << c.name;
        // The content sits beside the arrow's strip, and the frame never leaves the screen.
        EXPECT_EQ(p.content,
                  (PopoverRect{0, c.anchorEdge == Edge::bottom ? 10.0 : 0.0, c.width, c.height}))
            << c.name;
        EXPECT_GE(p.frame.x, screen.x + m.screenMargin) << c.name;
        EXPECT_LE(p.frame.right(), screen.right() - m.screenMargin) << c.name;
        EXPECT_GE(p.frame.y, screen.y + m.screenMargin) << c.name;
    }
}

// A window with the anchor button, and a popover of a fixed-size content below it.
struct PopoverFixture {
    QWidget window;
    QPushButton* anchor = new QPushButton(QStringLiteral("Task Recap"), &window);
    QPushButton* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
    int anchorClicks = 0;
    Popover* popover = nullptr;

    PopoverFixture() {
        // Small enough for the screen at a scale of 2 (400 by 300 points), where the popover
        // would otherwise be pushed back onto the screen, away from its anchor.
        window.setGeometry(20, 20, 360, 260);
        anchor->setGeometry(120, 40, 120, 32);
        elsewhere->setGeometry(20, 200, 120, 32);
        QObject::connect(anchor, &QPushButton::clicked, [this] { ++anchorClicks; });
        auto* content = new QWidget();
        content->setFixedSize(260, 120);
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QPushButton(QStringLiteral("Open Full Log File")));
        QLinearGradient fill(0, 0, 1, 1);
        fill.setCoordinateMode(QGradient::ObjectMode);
        fill.setColorAt(0, hexColor("5A1F02", 0.96));
        fill.setColorAt(1, hexColor("3A0F00", 0.96));
        popover = new Popover(anchor, content, PopoverEdge::bottom, QBrush(fill), &window);
        window.show();
        QApplication::processEvents();
    }
};

TEST(Popover, OpensByItsAnchorAndClosesOnEscape) {
    testing::application();
    PopoverFixture f;
    QSignalSpy closed(f.popover, &Popover::closed);
    f.popover->open();
    QApplication::processEvents();
    ASSERT_TRUE(f.popover->isVisible());
    const QRect anchor(f.anchor->mapToGlobal(QPoint(0, 0)), f.anchor->size());
    EXPECT_EQ(f.popover->geometry().top(), anchor.bottom() + 1);
    // A window lands on a whole device pixel: at a scale of 0.75 a point may round away.
    EXPECT_NEAR(f.popover->geometry().center().x(), anchor.center().x(), 1);
    EXPECT_EQ(f.popover->placement().arrowEdge, PopoverEdge::top);
    EXPECT_EQ(f.popover->content()->geometry(), QRect(0, 10, 260, 120));

    // The popover as it looks over the window, for the eye.
    QImage image(f.window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 30, 40));
    {
        QPainter painter(&image);
        f.window.render(&painter);
        painter.translate(f.popover->geometry().topLeft() - f.window.geometry().topLeft());
        f.popover->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    testing::saveArtifact(image, "kit_popover");
    // Inside the arrow it is the popover's own fill; beside the arrow, the window shows.
    const QImage bubble = testing::grabbed(*f.popover);
    const int tip = static_cast<int>(f.popover->placement().arrowTipX);
    EXPECT_GT(testing::colorAt(bubble, QPointF(tip, 8)).alpha(), 200);
    EXPECT_EQ(testing::colorAt(bubble, QPointF(tip + 40, 4)).alpha(), 0);

    QTest::keyClick(f.popover, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(f.popover->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST(Popover, AClickOutsideClosesItAndOneOnTheAnchorDoesNotReopenIt) {
    testing::application();
    PopoverFixture f;
    QSignalSpy closed(f.popover, &Popover::closed);
    f.popover->open();
    QApplication::processEvents();
    // A click inside it keeps it open.
    QTest::mouseClick(f.popover, Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_TRUE(f.popover->isVisible());
    EXPECT_EQ(closed.count(), 0);
    // A press outside reaches the popover (it holds the pointer while open) and closes it.
    const QPoint outside = f.popover->mapFromGlobal(f.elsewhere->mapToGlobal(QPoint(5, 5)));
    QTest::mouseClick(f.popover, Qt::LeftButton, {}, outside);
    EXPECT_FALSE(f.popover->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(f.popover->testAttribute(Qt::WA_NoMouseReplay));

    f.popover->open();
    QApplication::processEvents();
    const QPoint onAnchor = f.popover->mapFromGlobal(f.anchor->mapToGlobal(QPoint(10, 10)));
    QTest::mousePress(f.popover, Qt::LeftButton, {}, onAnchor);
    EXPECT_FALSE(f.popover->isVisible());
    QTest::mouseRelease(f.anchor, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(f.anchorClicks, 0);
    EXPECT_EQ(closed.count(), 2);
    // The press is not passed on to the anchor, which would open it again.
    EXPECT_TRUE(f.popover->testAttribute(Qt::WA_NoMouseReplay));
}

}  // namespace
}  // namespace brivane::kit
