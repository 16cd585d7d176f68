// Smart Care in the real window at rest: frame by frame of the frozen clock, the window
// repaints only what moves (the cards' rocking pictures and the hero's aura), never the
// whole of it from its background; while a module scans, its card's band steps at its own
// pace, not at every frame.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>

#include "app/main_window.h"
#include "app/shell/ui/ambient_background_view.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/smart_care_pages.h"
#include "smart_care_ui_test_support.h"
#include "smart_care_window_fixture.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::smartcare::ui {
namespace {

using testing::settle;

// The region the watched widget was painted in, in its own coordinates, and how often.
class PaintedRegion final : public QObject {
  public:
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

class SmartCareWindowRestTest : public testing::SmartCareWindowFixture {
  protected:
    shell::ui::AmbientBackgroundView* background() const {
        return window_->findChild<shell::ui::AmbientBackgroundView*>();
    }
};

TEST_F(SmartCareWindowRestTest, AtRestOnlyTheRockingPicturesAndTheAuraArePainted) {
    rig_.scriptFindings();
    open();
    clickHero();
    ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
    settle(&rig_.scheduler);
    ASSERT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    ASSERT_NE(page(), nullptr);
    auto* field = background();
    ASSERT_NE(field, nullptr);

    // Where the pictures lie over the frames to come, and the hero, on the background.
    auto& clock = kit::FrameClock::shared();
    constexpr int kFrames = 120;
    const auto onField = [&](QWidget* widget, const QRect& area) {
        return QRect(field->mapFrom(window_.get(), widget->mapTo(window_.get(), area.topLeft())),
                     area.size());
    };
    QRegion moving = onField(window_->heroButton(), window_->heroButton()->rect());
    std::vector<SmartCareTaskCard*> cards;
    for (int i = 0; page()->grid()->card(i) != nullptr; ++i) {
        cards.push_back(page()->grid()->card(i));
    }
    ASSERT_EQ(cards.size(), 4u);
    for (int frame = 0; frame <= kFrames; ++frame) {
        for (SmartCareTaskCard* card : cards) {
            const QRect area = card->illustrationArea(clock.now() + frame / 60.0)
                                   .toAlignedRect()
                                   .adjusted(-2, -2, 2, 2);
            moving += onField(card, area);
        }
    }
    std::vector<std::uint64_t> drawnBefore;
    for (SmartCareTaskCard* card : cards) {
        drawnBefore.push_back(card->framesDrawn());
    }

    PaintedRegion painted(field);
    for (int frame = 0; frame < kFrames; ++frame) {
        clock.advance(1.0 / 60);
        QApplication::processEvents();
    }
    // The pictures did move, and nothing else was painted: no step of the whole window.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_GT(cards[i]->framesDrawn(), drawnBefore[i]) << i;
    }
    EXPECT_GT(painted.paints, 0);
    const QRegion outside = painted.region - moving;
    EXPECT_TRUE(outside.isEmpty())
        << "painted beyond what moves: " << outside.boundingRect().x() << ","
        << outside.boundingRect().y() << " " << outside.boundingRect().width() << "x"
        << outside.boundingRect().height();
    long long paintedPixels = 0;
    for (const QRect& r : painted.region) {
        paintedPixels += static_cast<long long>(r.width()) * r.height();
    }
    EXPECT_LT(paintedPixels, field->width() * field->height() / 2);
    testing::saveSmartCarePicture(*window_, "window_review_at_rest");
}

TEST_F(SmartCareWindowRestTest, AScanningCardStepsThirtyTimesASecondNotEveryFrame) {
    rig_.scriptFindings();
    open();
    clickHero();
    ASSERT_TRUE(rig_.advanceUntil(
        [&] { return rig_.scanner->state().is(SmartCareState::Case::scanning); }));
    settle();
    ASSERT_NE(page(), nullptr);
    SmartCareTaskCard* scanning = page()->grid()->card(0);
    ASSERT_NE(scanning, nullptr);
    ASSERT_TRUE(isRunningPhase(scanning->phase()));
    auto& clock = kit::FrameClock::shared();
    const std::uint64_t before = scanning->framesDrawn();
    for (int frame = 0; frame < 60; ++frame) {
        clock.advance(1.0 / 60);
        QApplication::processEvents();
    }
    const std::uint64_t drawn = scanning->framesDrawn() - before;
    EXPECT_GE(drawn, 25u);  // the band goes on gliding
    EXPECT_LE(drawn, 31u);
    testing::saveSmartCarePicture(*window_, "window_scanning_band");
}

}  // namespace
}  // namespace brivane::smartcare::ui
