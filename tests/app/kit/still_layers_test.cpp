#include "app/kit/still_layers.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/kit/glass_card.h"
#include "kit_test_support.h"
#include "support_qt/pixel_compare.h"

namespace brivane::kit {
namespace {

using brivane::testing::largestChannelDifference;
using brivane::testing::paintedPicture;
using brivane::testing::shownPicture;

// Pictures laid down translucent may round a level from the widgets painted afresh.
constexpr int kRounding = 3;

// Pictures of a run at another pixel ratio are kept apart.
std::string artifact(const std::string& name, const QWidget& window) {
    const double ratio = window.devicePixelRatioF();
    return ratio == 1.0 ? name : name + "_at_" + QString::number(ratio).toStdString() + "x";
}

// A backdrop whose every pixel changes at each step.
class Backdrop final : public QWidget {
  public:
    explicit Backdrop(QWidget* parent) : QWidget(parent), layers_(new StillLayers(this)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    StillLayers& layers() { return *layers_; }
    void step() {
        ++shade_;
        layers_->step();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        testing::paintShade(painter, rect(), shade_);
    }

  private:
    StillLayers* layers_;
    int shade_ = 0;
};

// A translucent rounded panel with a word on it that counts its paints.
class Panel final : public QWidget {
  public:
    Panel(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {}
    int paints = 0;
    std::function<void()> painted;  // called at each paint, after it
    void setFill(QColor fill) {
        fill_ = fill;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        painter.setPen(QColor(255, 255, 255, 230));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Panel"));
        if (painted) {
            painted();
        }
    }

  private:
    QColor fill_;
};

// Lightens what lies below it: its look depends on the backdrop.
class Brightener final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.fillRect(rect(), QColor(90, 60, 30, 200));
    }
};

// A window with a backdrop and, over it, a glass card holding a label and a panel, and a
// panel beside them; each case changes one thing between two steps.
struct Scene {
    QWidget window;
    Backdrop* backdrop;
    GlassCard* card;
    QLabel* label;
    Panel* inner;
    Panel* side;
    QWidget* line;

    Scene() {
        window.resize(320, 220);
        backdrop = new Backdrop(&window);
        backdrop->setGeometry(window.rect());
        card = new GlassCard(16, &window);
        card->setGeometry(20, 20, 180, 150);
        label = new QLabel(QStringLiteral("Some text"), card);
        label->setGeometry(14, 12, 150, 24);
        inner = new Panel(QColor(255, 255, 255, 40), card);
        inner->setGeometry(14, 50, 150, 80);
        side = new Panel(QColor(20, 0, 60, 120), &window);
        side->setGeometry(216, 32, 88, 160);
        // A separator Qt fills itself, translucent.
        line = new QWidget(card);
        line->setGeometry(14, 42, 150, 2);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, QColor(255, 255, 255, 90));
        line->setPalette(palette);
        window.show();
        QApplication::processEvents();
        backdrop->step();  // the pictures are drawn
    }
};

TEST(StillLayers, AStepMovesTheBackdropAloneAndShowsWhatAFreshPaintWould) {
    testing::application();
    Scene scene;
    const int inner = scene.inner->paints;
    const int side = scene.side->paints;
    const long long redrawn = scene.backdrop->layers().redrawnPixels();
    const QImage before = shownPicture(scene.window);
    scene.backdrop->step();
    const QImage after = shownPicture(scene.window);
    // Nothing over the backdrop painted itself or was drawn again (below a ratio of 1, where
    // Qt paints nothing as a picture would show it, all paints as usual)...
    if (scene.window.devicePixelRatioF() >= 1) {
        EXPECT_EQ(scene.inner->paints, inner);
        EXPECT_EQ(scene.side->paints, side);
    } else {
        EXPECT_GT(scene.inner->paints, inner);
    }
    EXPECT_EQ(scene.backdrop->layers().redrawnPixels(), redrawn);
    // ...yet the backdrop moved under them, and the window looks as if all had painted.
    EXPECT_GT(largestChannelDifference(before, after), 40);
    EXPECT_LE(largestChannelDifference(after, paintedPicture(scene.window)), kRounding);
    testing::saveArtifact(after, artifact("kit_still_layers_step", scene.window));
}

TEST(StillLayers, WhatChangesBetweenStepsIsShownAtTheNext) {
    testing::application();
    struct Case {
        std::string name;
        std::function<void(Scene&)> change;
    };
    const std::vector<Case> cases = {
        {"a text", [](Scene& s) { s.label->setText(QStringLiteral("Other words, longer")); }},
        {"a fill", [](Scene& s) { s.inner->setFill(QColor(255, 80, 80, 160)); }},
        {"a move", [](Scene& s) { s.side->move(151, 61); }},  // amid a pixel at 1.5
        {"a hide", [](Scene& s) { s.card->hide(); }},
        {"a show",
         [](Scene& s) {
             auto* panel = new Panel(QColor(0, 255, 120, 90), &s.window);
             panel->setGeometry(60, 120, 200, 60);
             panel->show();
         }},
        {"a resize", [](Scene& s) { s.card->resize(120, 90); }},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.backdrop->step();
        const QImage before = shownPicture(scene.window);
        c.change(scene);
        scene.backdrop->step();
        const QImage after = shownPicture(scene.window);
        EXPECT_LE(largestChannelDifference(after, paintedPicture(scene.window)), kRounding)
            << c.name;
        // And stays shown at the steps after it.
        scene.backdrop->step();
        EXPECT_LE(
            largestChannelDifference(shownPicture(scene.window), paintedPicture(scene.window)),
            kRounding)
            << c.name;
        EXPECT_NE(before, after) << c.name;
    }
}

// A widget gone from over the backdrop (hidden, deleted, or the backdrop itself hidden, as
// in a window put away) takes its picture with it at once, not at a step that may never
// come; shown again, it is drawn again and looks as a fresh paint would.
TEST(StillLayers, APictureGoesWithItsWidget) {
    testing::application();
    struct Case {
        std::string name;
        std::function<void(Scene&)> leave;
        std::function<void(Scene&)> back;
        bool keepsSome;  // the other widget's picture stays
    };
    const std::vector<Case> cases = {
        {"hidden", [](Scene& s) { s.card->hide(); }, [](Scene& s) { s.card->show(); }, true},
        {"deleted",
         [](Scene& s) {
             delete s.card;
             s.card = nullptr;
         },
         [](Scene&) {}, true},
        {"backdrop hidden", [](Scene& s) { s.backdrop->hide(); },
         [](Scene& s) { s.backdrop->show(); }, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        StillLayers& layers = scene.backdrop->layers();
        if (scene.window.devicePixelRatioF() < 1) {
            EXPECT_EQ(layers.pictureBytes(), 0) << c.name;  // a step paints as usual there
            continue;
        }
        const double ratio = scene.window.devicePixelRatioF();
        const auto bytesOf = [ratio](const QWidget* widget) {
            return static_cast<qsizetype>(std::ceil(widget->width() * ratio)) *
                   static_cast<qsizetype>(std::ceil(widget->height() * ratio)) * 4;
        };
        ASSERT_EQ(layers.pictureBytes(), bytesOf(scene.card) + bytesOf(scene.side)) << c.name;
        const qsizetype side = bytesOf(scene.side);
        c.leave(scene);
        EXPECT_EQ(layers.pictureBytes(), c.keepsSome ? side : 0) << c.name;
        EXPECT_EQ(StillLayers::allPictureBytes(), layers.pictureBytes()) << c.name;
        c.back(scene);
        QApplication::processEvents();
        scene.backdrop->step();
        EXPECT_LE(
            largestChannelDifference(shownPicture(scene.window), paintedPicture(scene.window)),
            kRounding)
            << c.name;
    }
}

// A widget that changes another, drawn before it, at each of its first paints (as one laying
// out what it holds): a step draws the pictures again until nothing waits, or paints as
// usual, and never lays down a picture drawn before the last change.
TEST(StillLayers, WhatChangesWhileThePicturesAreDrawnIsShownAtTheStep) {
    testing::application();
    for (const int changes : {1, 4, 6}) {
        Scene scene;
        auto* lazy = new Panel(QColor(0, 0, 0, 60), scene.card);
        lazy->setGeometry(20, 100, 60, 40);
        lazy->painted = [&scene, lazy, changes] {
            if (lazy->paints <= changes) {
                scene.inner->setFill(QColor::fromHsv((lazy->paints * 71) % 360, 255, 255, 160));
            }
        };
        lazy->show();
        for (int i = 0; i < 4; ++i) {
            scene.backdrop->step();
            QApplication::processEvents();
        }
        EXPECT_LE(
            largestChannelDifference(shownPicture(scene.window), paintedPicture(scene.window)),
            kRounding)
            << changes;
        EXPECT_GT(lazy->paints, changes) << "it changes nothing more";
    }
}

// What cannot go into a picture is painted live at each step and left out of the
// pictures, so it neither counts twice nor shows an old backdrop or a wrong place: a widget
// that blends with the backdrop, and one drawn through an effect (Qt places such a widget
// wrongly in a picture of a widget holding it).
TEST(StillLayers, WhatCannotBeAPictureIsPaintedLiveAtEachStep) {
    testing::application();
    struct Case {
        std::string name;
        std::function<QWidget*(Scene&)> make;
    };
    const std::vector<Case> cases = {
        {"blending",
         [](Scene& s) {
             auto* brightener = new Brightener(&s.window);
             brightener->setGeometry(100, 100, 150, 90);
             StillLayers::paintLive(brightener);
             return brightener;
         }},
        {"faded through an effect",
         [](Scene& s) {
             auto* panel = new Panel(QColor(255, 200, 0, 120), s.card);
             panel->setGeometry(60, 70, 100, 60);
             auto* fade = new QGraphicsOpacityEffect(panel);
             fade->setOpacity(0.6);
             panel->setGraphicsEffect(fade);
             return panel;
         }},
        {"drawn whole through an effect",
         [](Scene& s) {
             auto* panel = new Panel(QColor(0, 200, 255, 120), s.card);
             panel->setGeometry(60, 70, 100, 60);
             panel->setGraphicsEffect(new QGraphicsOpacityEffect(panel));
             return panel;
         }},
    };
    for (const Case& c : cases) {
        Scene scene;
        c.make(scene)->show();
        for (int i = 0; i < 3; ++i) {
            scene.backdrop->step();
            EXPECT_LE(
                largestChannelDifference(shownPicture(scene.window), paintedPicture(scene.window)),
                kRounding)
                << c.name << " " << i;
        }
        std::string name = "kit_still_layers_live_" + c.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        testing::saveArtifact(shownPicture(scene.window), artifact(name, scene.window));
    }
}

// Over a backdrop mostly covered by a widget painted live, a step repaints as any widget is
// repainted: what moves live in the same turn paints once, not first alone and then again
// over the moved backdrop, and the window still shows what a fresh paint would.
TEST(StillLayers, OverAMostlyLiveBackdropAStepPaintsWhatMovesOnce) {
    testing::application();
    Scene scene;
    auto* page = new Panel(QColor(30, 0, 40, 100), &scene.window);
    page->setGeometry(10, 10, 300, 200);
    StillLayers::paintLive(page);
    page->show();
    scene.backdrop->step();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        const int before = page->paints;
        page->update();  // it moves in the same turn as the backdrop
        scene.backdrop->step();
        QApplication::processEvents();
        EXPECT_EQ(page->paints, before + 1) << i;
        EXPECT_LE(
            largestChannelDifference(shownPicture(scene.window), paintedPicture(scene.window)),
            kRounding)
            << i;
    }
}

}  // namespace
}  // namespace brivane::kit
