#include "app/kit/straight_painter.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <functional>
#include <string>

#include "kit_test_support.h"
#include "support_qt/pixel_compare.h"

namespace brivane::kit {
namespace {

using brivane::testing::largestChannelDifference;
using brivane::testing::paintedPicture;
using brivane::testing::shownPicture;

// A backdrop whose every pixel changes when it shifts.
class Shifting final : public QWidget {
  public:
    using QWidget::QWidget;
    void shift() {
        ++shade_;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        testing::paintShade(painter, rect(), shade_);
    }

  private:
    int shade_ = 0;
};

// A translucent card with a bright stripe that slides down it a frame at a time, its frames
// painted straight to the window where they can be.
class Ticker final : public QWidget {
  public:
    explicit Ticker(QWidget* parent) : QWidget(parent) {}
    int paints = 0;
    // The stripe moves; whether the frame went straight to the window.
    bool frame() {
        const QRegion changed = QRegion(stripe()) + QRegion(stripe(row_ + 3));
        row_ += 3;
        if (straight_.paint(changed, [&](QPainter& painter, const QRect&) { draw(painter); })) {
            return true;
        }
        update(changed);
        return false;
    }
    StraightPainter& straight() { return straight_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        straight_.keepBelow(painter);
        draw(painter);
    }

  private:
    QRect stripe(int row) const { return QRect(0, row % height(), width(), 12); }
    QRect stripe() const { return stripe(row_); }
    void draw(QPainter& painter) const {
        painter.fillRect(rect(), QColor(20, 0, 40, 120));
        painter.fillRect(stripe(), QColor(255, 255, 255, 90));
    }
    int row_ = 0;
    StraightPainter straight_{this};
};

struct TickerScene {
    QWidget window;
    Shifting* backdrop;
    Ticker* ticker;

    TickerScene() {
        window.resize(320, 220);
        backdrop = new Shifting(&window);
        backdrop->setGeometry(window.rect());
        ticker = new Ticker(backdrop);
        ticker->setGeometry(40, 20, 200, 160);
        window.show();
        QApplication::processEvents();
    }
    int shownFromFresh() {
        return largestChannelDifference(shownPicture(window), paintedPicture(window));
    }
};

TEST(StraightPainter, FramesGoStraightToTheWindowAndShowWhatAPaintThroughQtWould) {
    testing::application();
    TickerScene scene;
    for (int i = 0; i < 5; ++i) {
        const int paints = scene.ticker->paints;
        ASSERT_TRUE(scene.ticker->frame()) << i;
        QApplication::processEvents();
        EXPECT_EQ(scene.ticker->paints, paints) << "no paint through Qt";
        EXPECT_LE(scene.shownFromFresh(), 1) << i;
    }
    // What lies below changes: Qt paints the ticker over it, which keeps it again.
    const int paints = scene.ticker->paints;
    scene.backdrop->shift();
    QApplication::processEvents();
    EXPECT_GT(scene.ticker->paints, paints);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(scene.ticker->frame()) << i;
        EXPECT_LE(scene.shownFromFresh(), 1) << i;
    }
}

// Where it cannot paint straight, a frame goes through Qt and the window shows it all the
// same.
TEST(StraightPainter, AFrameGoesThroughQtWhereItCannotGoStraight) {
    testing::application();
    const struct {
        std::string what;
        std::function<void(TickerScene&)> arrange;
    } cases[] = {
        {"a sibling over it", [](TickerScene& s) {
             auto* over = new QWidget(s.backdrop);
             over->setGeometry(30, 10, 100, 100);
             over->show();
         }},
        {"a child over it", [](TickerScene& s) {
             auto* inner = new QWidget(s.ticker);
             inner->setGeometry(0, 0, 200, 60);
             inner->show();
         }},
        {"a sibling of a parent over it", [](TickerScene& s) {
             auto* over = new QWidget(&s.window);
             over->setGeometry(0, 0, 320, 60);
             over->show();
         }},
        {"drawn through an effect", [](TickerScene& s) {
             s.backdrop->setGraphicsEffect(new QGraphicsOpacityEffect);
         }},
        {"moved since it was kept", [](TickerScene& s) { s.ticker->move(44, 24); }},
        {"nothing kept", [](TickerScene& s) { s.ticker->straight().forget(); }},
    };
    for (const auto& row : cases) {
        TickerScene scene;
        row.arrange(scene);
        EXPECT_FALSE(scene.ticker->frame()) << row.what;
        QApplication::processEvents();
        EXPECT_LE(scene.shownFromFresh(), 1) << row.what;
    }
    // A sibling beside it covers none of it.
    TickerScene scene;
    auto* beside = new QWidget(scene.backdrop);
    beside->setGeometry(250, 20, 60, 160);
    beside->show();
    QApplication::processEvents();
    EXPECT_TRUE(scene.ticker->frame());
    EXPECT_LE(scene.shownFromFresh(), 1);
}

// A picture of the widget is not the window: painting one keeps nothing.
TEST(StraightPainter, APictureOfTheWidgetKeepsNothing) {
    testing::application();
    TickerScene scene;
    scene.ticker->straight().forget();
    (void)scene.ticker->grab();
    EXPECT_TRUE(scene.ticker->straight().kept().isEmpty());
    EXPECT_FALSE(scene.ticker->frame());
}

}  // namespace
}  // namespace brivane::kit
