// How the Smart Care screen moves: a resting card repaints only around its picture and
// only once it has moved, a running card's band, glows and picture each redraw only what
// they changed, the texts of a new layout fade in while the old ones fade out, the
// cleaning strip scales in with a spinner in the module's colour, and the stage title, the
// completion row and the error card come with their transitions. Each moment is pictured
// among the artifacts.
#include <gtest/gtest.h>

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/spinner.h"
#include "performance/ui/performance_widgets.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_running_frames.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::smartcare::ui {
namespace {

using testing::saveSmartCarePicture;
using testing::ScannerRig;
using testing::settle;
using testing::SmartCareStage;

// Notes the region of every paint a widget gets.
class PaintSpy final : public QObject {
  public:
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

// Below a pixel ratio of 1 Qt cannot paint part of a window as a paint of all of it shows
// it, so a card asks for the whole window to be painted: only above it are its frames parts.
bool paintsParts(const QWidget& widget) {
    return widget.devicePixelRatioF() >= 1;
}

// A card on its own stage: its size, role and phase.
struct CardCase {
    QSize size;
    SmartCareCardRole role;
    SmartCareCardPhase phase;
};

class SmartCareMotionTest : public testing::SmartCareScreenFixture {
  protected:
    // One frame of the frozen clock, and the paints it causes.
    void frame(double seconds) {
        kit::FrameClock::shared().advance(seconds);
        QApplication::processEvents();
    }
    // A card on its own stage, as the grid would size it.
    SmartCareTaskCard* standaloneCard(QSize size, SmartCareCardRole role,
                                      SmartCareCardPhase phase) {
        stage_ = std::make_unique<SmartCareStage>(size + QSize(32, 32));
        auto* card = new SmartCareTaskCard(
            rig_.module("junk"), [] {}, stage_.get());
        card->setGeometry(16, 16, size.width(), size.height());
        card->update(role, phase, "/home/user/Library/Caches/com.example.app");
        stage_->show();
        settle();
        return card;
    }

    // How far, in a colour's steps, what the screen shows is from a whole repaint of it.
    int wholeRepaintDifference() {
        const auto onScreen = [&] {
            return stage_->screen()->grabWindow(stage_->winId()).toImage();
        };
        const QImage shown = onScreen();
        stage_->repaint();
        const QImage again = onScreen();
        int most = 0;
        for (int y = 0; y < again.height(); ++y) {
            for (int x = 0; x < again.width(); ++x) {
                const QRgb p = again.pixel(x, y);
                const QRgb q = shown.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        }
        return most;
    }
};

TEST_F(SmartCareMotionTest, ARestingCardRepaintsOnlyAroundItsPictureAndOnlyWhenItHasMoved) {
    rig_.scriptFindings();
    rig_.scanToReview();
    show();
    SmartCareTaskCard* card = view_->grid()->card(0);
    for (int p = 0; p < 4; ++p) {
        SmartCareTaskCard* each = view_->grid()->card(p);
        ASSERT_FALSE(isRunningPhase(each->phase())) << p;
        EXPECT_GT(each->frameInterval(), 1.0 / 30) << p;
        if (each->width() > card->width()) {
            card = each;
        }
    }
    PaintSpy spy(card);
    const std::uint64_t drawn = card->framesDrawn();
    // Sooner than the card needs a frame: nothing is drawn again.
    frame(card->frameInterval() / 3);
    EXPECT_TRUE(spy.regions.empty());
    EXPECT_EQ(card->framesDrawn(), drawn);
    // Then only once the picture has moved a pixel or turned a step, through one paint.
    for (int i = 0; i < 30 && card->framesDrawn() == drawn; ++i) {
        frame(card->frameInterval());
    }
    ASSERT_EQ(card->framesDrawn(), drawn + 1);
    EXPECT_LE(spy.regions.size(), 1u);
    const QRect painted = card->lastFrame().boundingRect();
    const double t = kit::FrameClock::shared().now();
    // Where the picture is now, and was a frame before (it moves a fraction of a point).
    const QRect picture = card->illustrationArea(t).toAlignedRect().adjusted(-2, -2, 2, 2);
    EXPECT_TRUE(picture.contains(painted)) << "painted " << painted.x() << "," << painted.y() << " "
                                           << painted.width() << "x" << painted.height();
    EXPECT_LT(painted.width() * painted.height(), card->width() * card->height() * 3 / 4);
}

TEST_F(SmartCareMotionTest, ARestingPictureKeepsRockingFromAFewTurnedPicturesMadeOnce) {
    rig_.scriptFindings();
    rig_.scanToReview();
    SmartCareTaskCard* card =
        standaloneCard(QSize(510, 250), SmartCareCardRole::wide, SmartCareCardPhase::review);
    const QRect picture = card->illustrationArea(kit::FrameClock::shared().now()).toAlignedRect();
    const QImage before = card->grab(picture).toImage();
    // A rock takes five seconds: after one, every step it reaches has its picture.
    for (int i = 0; i < 6 * 15; ++i) {
        frame(1.0 / 15);
    }
    const std::size_t made = card->turnedPictureCount();
    EXPECT_GT(made, 2u);
    EXPECT_LT(made, 20u);
    frame(0.7);
    EXPECT_NE(card->grab(picture).toImage(), before);
    for (int i = 0; i < 6 * 15; ++i) {
        frame(1.0 / 15);
    }
    EXPECT_EQ(card->turnedPictureCount(), made);
    saveSmartCarePicture(*stage_, "card_review_resting_rocked");
}

TEST_F(SmartCareMotionTest, AHiddenScreenTakesNoFrames) {
    rig_.scriptFindings();
    rig_.scanToReview();
    kit::FrameClock& clock = kit::FrameClock::shared();
    const int elsewhere = clock.activeSubscriberCount();
    show();
    EXPECT_GE(clock.activeSubscriberCount(), elsewhere + 4);  // each card's picture bobs
    view_->hide();
    QApplication::processEvents();
    EXPECT_EQ(clock.activeSubscriberCount(), elsewhere);
    PaintSpy spy(view_->grid()->card(0));
    frame(1);
    EXPECT_TRUE(spy.regions.empty());
}

TEST_F(SmartCareMotionTest, ARunningCardRedrawsTheBandsEdgesEachFrameAndMoreOnlyAsTheGlowsStep) {
    SmartCareTaskCard* card =
        standaloneCard(QSize(1040, 300), SmartCareCardRole::hero, SmartCareCardPhase::active);
    // Its own frames, a thirtieth of a second apart.
    const double step = cardFrameInterval(SmartCareCardPhase::active);
    EXPECT_EQ(card->frameInterval(), step);
    PaintSpy spy(card);
    int steps = 0;
    int frames = 0;
    long long between = 0;
    const long long whole = static_cast<long long>(card->width()) * card->height();
    for (int i = 0; i < 60; ++i) {
        spy.regions.clear();
        const double glows = card->glowMoment();
        const std::uint64_t drawn = card->framesDrawn();
        frame(step);
        // The band slides every frame, and the frame is painted through Qt where it drew.
        ASSERT_EQ(card->framesDrawn(), drawn + 1) << i;
        ASSERT_EQ(spy.regions.size(), 1u) << i;
        if (paintsParts(*card)) {
            EXPECT_EQ(spy.regions.front().boundingRect(), card->lastFrame().boundingRect()) << i;
        }
        long long painted = 0;
        for (const QRect& r : card->lastFrame()) {
            painted += static_cast<long long>(r.width()) * r.height();
        }
        if (card->glowMoment() != glows) {
            ++steps;
        } else {
            // Between the glows' steps, the band's soft edges and the picture's patch only (or
            // the band's two places as its sweep starts again).
            between += painted;
            ++frames;
        }
    }
    // The glows take a step several times a second, not every frame.
    EXPECT_GE(steps, 10);
    EXPECT_LE(steps, 60);
    EXPECT_LT(between, frames * whole * 2 / 3);
    EXPECT_GT(frames, 20);
    // The band and glows at two moments: they move.
    const QImage first = card->grab().toImage();
    frame(0.5);
    EXPECT_NE(card->grab().toImage(), first);
    saveSmartCarePicture(*stage_, "card_hero_running_half_second");
}

// The glows and the halo are drawn in a light of a quarter of the card's size: each steps
// once it has moved a pixel of it, four points, and not before.
TEST_F(SmartCareMotionTest, TheGlowsAndTheHaloStepOncePastAPixelOfTheirLight) {
    SmartCareTaskCard* card =
        standaloneCard(QSize(718, 310), SmartCareCardRole::hero, SmartCareCardPhase::active);
    const double W = card->width();
    const double H = card->height();
    const double S = illustrationSize(card->role(), card->phase(), W, H);
    const double bob = illustrationPhase(card->module()->id());
    const double step = cardFrameInterval(SmartCareCardPhase::active);
    frame(step);
    int glowSteps = 0;
    int haloSteps = 0;
    for (int i = 0; i < 90; ++i) {
        const double glows = card->glowMoment();
        const double halo = card->haloMoment();
        frame(step);
        const double now = kit::FrameClock::shared().now();
        if (card->glowMoment() != glows) {
            ++glowSteps;
            EXPECT_GE(glowTravel(glows, now, W, H), 4.0) << i;
        } else {
            EXPECT_LT(glowTravel(glows, now, W, H), 4.0) << i;
        }
        if (card->haloMoment() != halo) {
            ++haloSteps;
            EXPECT_TRUE(card->glowMoment() != glows ||
                        haloTravel(card->phase(), halo, now, bob, S) >= 4.0)
                << i;
        } else {
            EXPECT_LT(haloTravel(card->phase(), halo, now, bob, S), 4.0) << i;
        }
    }
    EXPECT_GT(glowSteps, 3);
    EXPECT_GT(haloSteps, glowSteps);
}

// Between the glows' steps the picture's halo may move far enough to show on its own: its
// step draws the light again only over the halo's patch, so the frame repaints the band's
// rows and, besides them, only where the halo was and is; the screen then shows what a
// whole repaint shows.
TEST_F(SmartCareMotionTest, AHaloStepOnItsOwnRepaintsOnlyTheHalosPatch) {
    SmartCareTaskCard* card =
        standaloneCard(QSize(1040, 300), SmartCareCardRole::hero, SmartCareCardPhase::active);
    const double W = card->width();
    const double H = card->height();
    const double S = illustrationSize(card->role(), card->phase(), W, H);
    const double bob = illustrationPhase(card->module()->id());
    // A moment from which the halo travels a step some frames on while the glows stay
    // short of one, clear of the step's edge either way.
    const double now = kit::FrameClock::shared().now();
    double start = 0;
    int frames = 0;
    const double step = cardFrameInterval(SmartCareCardPhase::active);
    for (double t = now + 1; frames == 0 && t < now + 600; t += step / 4) {
        for (int n = 1; n <= 12; ++n) {
            const double at = t + n * step;
            if (glowTravel(t, at, W, H) > kGlowStepPoints - 0.2) {
                break;
            }
            const double halo = haloTravel(card->phase(), t, at, bob, S);
            if (halo >= kGlowStepPoints) {
                const double before = haloTravel(card->phase(), t, at - step, bob, S);
                if (halo > kGlowStepPoints + 0.05 && before < kGlowStepPoints - 0.05) {
                    start = t;
                    frames = n;
                }
                break;
            }
        }
    }
    ASSERT_GT(frames, 0);
    // There, the glows and the halo take a step together.
    frame(start - now);
    EXPECT_NEAR(card->glowMoment(), start, 1e-6);
    EXPECT_NEAR(card->haloMoment(), start, 1e-6);
    for (int i = 1; i < frames; ++i) {
        frame(step);
    }
    EXPECT_NEAR(card->haloMoment(), start, 1e-6);
    frame(step);
    EXPECT_NEAR(card->glowMoment(), start, 1e-6);
    EXPECT_GT(card->haloMoment(), start + 0.01);
    const QRegion painted = card->lastFrame();
    // The halo at both moments (with the picture, where the frame before left it too), and
    // two pixels of the small light it is worked out in round it for the smoothing of its
    // scaling, and two points more for the picture's shadow, which a thirtieth of a second
    // carries further than the halo's reach.
    const double k = 4;
    const QRegion halo =
        QRegion(card->illustrationArea(start).toAlignedRect())
            .united(card->illustrationArea(card->haloMoment()).toAlignedRect())
            .united(card->illustrationArea(card->haloMoment() - step).toAlignedRect())
            .boundingRect()
            .adjusted(-2 * k - 3, -2 * k - 3, 2 * k + 3, 2 * k + 3);
    // The band's rows go across the whole card.
    QRegion band;
    for (int y = 0; y < card->height(); ++y) {
        if (painted.contains(QPoint(0, y))) {
            band += QRect(0, y, card->width(), 1);
        }
    }
    EXPECT_TRUE((painted - halo - band).isEmpty()) << (painted - halo - band).boundingRect().x();
    EXPECT_FALSE((painted & halo).subtracted(band).isEmpty());
    long long area = 0;
    for (const QRect& r : painted) {
        area += static_cast<long long>(r.width()) * r.height();
    }
    EXPECT_LT(area, static_cast<long long>(card->width()) * card->height() * 3 / 4);
    EXPECT_LE(wholeRepaintDifference(), 1);
    saveSmartCarePicture(*stage_, "card_hero_running_halo_step");
}

// What the frames leave on screen, each drawing only where something moved, is what
// drawing the whole window at once shows.
TEST_F(SmartCareMotionTest, ACardsPartialFramesAddUpToAWholeRepaint) {
    rig_.scriptFindings();
    rig_.scanToReview();
    for (const CardCase& row :
         {CardCase{QSize(718, 310), SmartCareCardRole::hero, SmartCareCardPhase::active},
          CardCase{QSize(482, 155), SmartCareCardRole::wide, SmartCareCardPhase::pending},
          CardCase{QSize(482, 220), SmartCareCardRole::wide, SmartCareCardPhase::review}}) {
        SmartCareTaskCard* card = standaloneCard(row.size, row.role, row.phase);
        ASSERT_EQ(card->phase(), row.phase);
        int frames = 0;
        // Through a whole sweep of the band, and its jump back to the top.
        for (const int until : {20, 55, 90, 125, 160}) {
            while (frames < until) {
                frame(1.0 / 60);
                ++frames;
            }
            // Blended span by span, a pixel may come out a step apart.
            EXPECT_LE(wholeRepaintDifference(), 1) << describe(row.phase) << " after " << frames;
        }
    }
}

// The scanner publishes many times a second, mostly a new path for the running card: that
// repaints the path's line and what the screen shows is what a whole repaint shows; a
// publish that changes nothing on a card repaints nothing of it.
TEST_F(SmartCareMotionTest, APublishRepaintsOnlyWhatItChangedOnACard) {
    for (const CardCase& row :
         {CardCase{QSize(718, 310), SmartCareCardRole::hero, SmartCareCardPhase::active},
          CardCase{QSize(482, 155), SmartCareCardRole::wide, SmartCareCardPhase::pending}}) {
        SmartCareTaskCard* card = standaloneCard(row.size, row.role, row.phase);
        frame(1.0 / 60);
        PaintSpy spy(card);
        card->update(row.role, row.phase, "/home/user/Library/Caches/com.example.app");
        QApplication::processEvents();
        EXPECT_TRUE(spy.regions.empty()) << describe(row.phase);
        if (!isRunningPhase(row.phase)) {
            continue;
        }
        card->update(row.role, row.phase, "/home/user/Library/Logs/another.log");
        QApplication::processEvents();
        ASSERT_EQ(spy.regions.size(), 1u);
        const QRect line = spy.regions.front().boundingRect();
        if (paintsParts(*card)) {
            EXPECT_GT(line.top(), card->height() * 2 / 3);
            EXPECT_LT(line.height(), card->height() / 4);
        }
        EXPECT_LE(wholeRepaintDifference(), 1);
        saveSmartCarePicture(*stage_, "card_hero_running_new_path");
    }
}

// A publish re-reads the scanner and brings the page in line: one that changes nothing
// repaints nothing of it.
TEST_F(SmartCareMotionTest, APublishThatChangesNothingRepaintsNothingOfThePage) {
    rig_.scriptFindings();
    rig_.scanToReview();
    show();
    frame(1.0 / 60);
    std::vector<std::unique_ptr<PaintSpy>> spies;
    spies.push_back(std::make_unique<PaintSpy>(view_.get()));
    spies.push_back(std::make_unique<PaintSpy>(view_->grid()));
    for (int p = 0; p < 4; ++p) {
        spies.push_back(std::make_unique<PaintSpy>(view_->grid()->card(p)));
    }
    view_->sync();
    QApplication::processEvents();
    for (std::size_t i = 0; i < spies.size(); ++i) {
        EXPECT_TRUE(spies[i]->regions.empty()) << i;
    }
}

// The scanning screen as the window shows it, at a few moments of frames at sixty a second:
// the band sweeps down, the glows drift and the picture bobs.
TEST_F(SmartCareMotionTest, TheScanningScreenAtAFewMomentsOfTheSweep) {
    rig_.scriptFindings();
    rig_.scanner->startScan();
    ASSERT_TRUE(rig_.advanceUntil(
        [&] { return rig_.scanner->state() == SmartCareState::scanning("junk"); }));
    show(QSize(1248, 760));
    SmartCareTaskCard* hero = view_->grid()->card(0);
    ASSERT_EQ(hero->role(), SmartCareCardRole::hero);
    ASSERT_EQ(hero->phase(), SmartCareCardPhase::active);
    std::vector<QImage> shots;
    int frames = 0;
    for (const int milliseconds : {200, 650, 1100, 1600}) {
        while (frames * 1000 < milliseconds * 60) {
            frame(1.0 / 60);
            ++frames;
        }
        saveSmartCarePicture(*stage_, "scanning_sweep_" + std::to_string(milliseconds));
        shots.push_back(hero->grab().toImage());
        if (shots.size() > 1) {
            EXPECT_NE(shots.back(), shots[shots.size() - 2]) << milliseconds;
        }
    }
}

TEST_F(SmartCareMotionTest, ARunningPictureBobsTurnsAndPulsesFromAFewPicturesMadeOnce) {
    SmartCareTaskCard* card =
        standaloneCard(QSize(1040, 300), SmartCareCardRole::hero, SmartCareCardPhase::active);
    const QRect picture = card->illustrationArea(kit::FrameClock::shared().now()).toAlignedRect();
    const QImage before = card->grab(picture).toImage();
    // The rock takes five seconds and the pulse three: after six, every step has its picture.
    const auto run = [&] {
        for (int i = 0; i < 6 * 60; ++i) {
            frame(1.0 / 60);
        }
    };
    run();
    const std::size_t turned = card->turnedPictureCount();
    EXPECT_GT(turned, 4u);
    EXPECT_LT(turned, 40u);
    frame(0.7);
    EXPECT_NE(card->grab(picture).toImage(), before);
    const std::size_t bytes = card->cachedPictureBytes();
    run();
    EXPECT_EQ(card->turnedPictureCount(), turned);
    // Nothing else piles up either.
    EXPECT_EQ(card->cachedPictureBytes(), bytes);
    saveSmartCarePicture(*stage_, "card_hero_running_cached_picture");
}

// A card that has run keeps none of its running layers once it rests: four cards of a
// scan left in review or reset would otherwise hold several of their own size each.
TEST_F(SmartCareMotionTest, ACardThatRanKeepsNoRunningLayersOnceItRests) {
    SmartCareTaskCard* card =
        standaloneCard(QSize(1040, 300), SmartCareCardRole::hero, SmartCareCardPhase::review);
    for (int i = 0; i < 60; ++i) {
        frame(1.0 / 60);
    }
    const std::size_t resting = card->cachedPictureBytes();
    card->update(SmartCareCardRole::hero, SmartCareCardPhase::active, "/home/user/Library");
    for (int i = 0; i < 60; ++i) {
        frame(1.0 / 60);
    }
    EXPECT_GT(card->cachedPictureBytes(), resting + (1u << 20));
    card->update(SmartCareCardRole::hero, SmartCareCardPhase::review, {});
    for (int i = 0; i < 120; ++i) {
        frame(1.0 / 60);
    }
    // Pictures grow with the square of the pixel ratio, and so does what a rest may keep.
    const double ratio = card->devicePixelRatioF();
    EXPECT_LE(card->cachedPictureBytes(),
              resting + static_cast<std::size_t>((512u << 10) * std::max(1.0, ratio * ratio)));
    saveSmartCarePicture(*stage_, "card_hero_rests_after_running");
}

// The card's moving layers go down in bands; where two bands meet over an area that starts
// between pixels (the sweeping band's), no line may be drawn twice or left out.
TEST(SmartCareBands, BandsOverAnAreaBetweenPixelsMeetWithoutASeam) {
    testing::application();
    const QRectF area(3.5, 10.4, 90.2, 200.3);
    const auto draw = [&](bool banded) {
        QImage image(100, 230, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 40, 60));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        const auto fill = [&] {
            painter.fillRect(QRectF(0, 0, 100, 230), QColor(90, 90, 90, 120));
        };
        if (banded) {
            kit::drawInBands(painter, area, fill);
        } else {
            painter.setClipRect(area.toAlignedRect());
            fill();
        }
        return image;
    };
    EXPECT_EQ(draw(true), draw(false));
}

TEST_F(SmartCareMotionTest, ANewLayoutFadesInOverTheOldAndTheButtonsWithIt) {
    rig_.scriptFindings();
    rig_.scanToReview();
    SmartCareTaskCard* card =
        standaloneCard(QSize(510, 250), SmartCareCardRole::wide, SmartCareCardPhase::review);
    EXPECT_EQ(card->layoutTransition(), 1);
    // Within the result layout nothing is swapped.
    card->update(SmartCareCardRole::wide, SmartCareCardPhase::skipped, {});
    EXPECT_EQ(card->layoutTransition(), 1);
    card->update(SmartCareCardRole::wide, SmartCareCardPhase::review, {});
    settle();
    const QImage review = card->grab().toImage();

    card->update(SmartCareCardRole::hero, SmartCareCardPhase::cleaning, "/home/user/Library");
    EXPECT_EQ(card->layoutTransition(), 0);
    frame(0.08);
    const double p = card->layoutTransition();
    EXPECT_GT(p, 0.05);
    EXPECT_LT(p, 0.95);
    saveSmartCarePicture(*stage_, "card_layout_fading_to_cleaning");
    settle();
    EXPECT_EQ(card->layoutTransition(), 1);
    EXPECT_NE(card->grab().toImage(), review);

    // Back to the result: the checkbox fades in with its texts.
    card->update(SmartCareCardRole::wide, SmartCareCardPhase::review, {});
    frame(0.08);
    EXPECT_TRUE(card->checkBox()->isVisible());
    saveSmartCarePicture(*stage_, "card_layout_fading_to_review");
    settle();
    EXPECT_EQ(card->layoutTransition(), 1);
}

TEST_F(SmartCareMotionTest, TheCleaningStripScalesInWithASpinnerInTheModulesColour) {
    auto junk = rig_.module("junk");
    SmartCareTaskCard* card =
        standaloneCard(QSize(1040, 300), SmartCareCardRole::hero, SmartCareCardPhase::cleaning);
    CleaningMiniProgressCard* strip = card->miniProgress();
    EXPECT_FALSE(strip->isVisible());
    junk->module()->setCleaningProgress(
        CleaningProgress::working("Free Up RAM", 0, TaskKindIcon{PerformanceTaskKind::releaseRAM}));
    settle(&rig_.scheduler);
    card->update(SmartCareCardRole::hero, SmartCareCardPhase::cleaning, "/home/user/Library");
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->presence(), 0);
    frame(0.08);
    EXPECT_GT(strip->presence(), 0.05);
    EXPECT_LT(strip->presence(), 0.95);
    saveSmartCarePicture(*stage_, "card_cleaning_strip_coming");
    settle();
    EXPECT_EQ(strip->presence(), 1);
    EXPECT_EQ(strip->spinner()->tint(), themeQColor(junk->themeColor()));
    saveSmartCarePicture(*stage_, "card_cleaning_strip_task_tile");

    // When the clean ends the strip leaves the same way, and the path line comes back.
    junk->module()->setCleaningProgress(CleaningProgress::completed());
    settle(&rig_.scheduler);
    card->update(SmartCareCardRole::hero, SmartCareCardPhase::cleaning, "/home/user/Library");
    frame(0.08);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_LT(strip->presence(), 0.95);
    settle();
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(SmartCareMotionTest, TheTitleUnblursAsItFadesInAndTheCompletionRowFadesIn) {
    rig_.scriptFindings();
    show();
    EXPECT_EQ(view_->titleOpacity(), 0);
    rig_.scanToReview();
    QApplication::processEvents();
    ASSERT_EQ(rig_.scanner->state(), SmartCareState::reviewing());
    frame(0.1);
    EXPECT_GT(view_->titleOpacity(), 0.05);
    EXPECT_LT(view_->titleOpacity(), 0.95);
    EXPECT_GT(view_->titleBlur(), 0.4);
    EXPECT_LT(view_->titleBlur(), 7.6);
    EXPECT_GT(view_->completionRowOpacity(), 0.05);
    EXPECT_LT(view_->completionRowOpacity(), 0.95);
    EXPECT_TRUE(view_->restartButton()->isVisible());
    saveSmartCarePicture(*stage_, "review_title_fading_in");
    settle(&rig_.scheduler);
    EXPECT_EQ(view_->titleBlur(), 0);
    EXPECT_EQ(view_->completionRowOpacity(), 1);

    // Leaving the result, the row fades out and takes no clicks meanwhile.
    ASSERT_TRUE(rig_.startCleaningHeld());
    view_->sync();
    frame(0.05);
    EXPECT_LT(view_->completionRowOpacity(), 1);
    EXPECT_FALSE(view_->restartButton()->isEnabled());
    settle();
    EXPECT_FALSE(view_->restartButton()->isVisible());
}

TEST_F(SmartCareMotionTest, RestartHasNoPaddingAndViewLogItsCapsulesSix) {
    show();
    const double line = QFontMetricsF(kit::systemFont(13, FontWeight::semibold)).height();
    EXPECT_EQ(view_->restartButton()->sizeHint().height(), static_cast<int>(std::ceil(line)));
    EXPECT_EQ(view_->viewLogButton()->sizeHint().height(), static_cast<int>(std::ceil(line + 12)));
}

TEST_F(SmartCareMotionTest, TheErrorCardCapsItsTextAt420InsideItsPaddingAndScalesIn) {
    SmartCareStage stage(QSize(640, 420));
    auto* card = new SmartCareErrorCard(&stage);
    card->setMessage(
        "The scan could not start: the folder ~/Library could not be read, and neither could "
        "any folder below it, so nothing was looked at.");
    // The text takes the room up to 420, and the padding lies outside it.
    EXPECT_GT(card->width(), 440);
    EXPECT_LE(card->width(), 420 + 2 * 28);
    card->move((stage.width() - card->width()) / 2, (stage.height() - card->height()) / 2);
    stage.show();
    card->setPresence(0.4);
    settle();
    saveSmartCarePicture(stage, "error_card_coming");
    const QImage coming = card->grab().toImage();
    card->setPresence(1);
    settle();
    EXPECT_NE(card->grab().toImage(), coming);
}

TEST(SmartCareCardText, ANameTooLongForALineTakesASecondOneAndOnlyThenIsCut) {
    testing::application();
    const QFont font = kit::systemFont(16, FontWeight::semibold);
    const QString name = QStringLiteral("Performance Optimization");
    const double whole = QFontMetricsF(font).horizontalAdvance(name);
    struct Row {
        QString text;
        double width;
        QStringList lines;
    };
    const std::vector<Row> rows = {
        {name, whole + 1, {name}},
        {name, whole * 0.7, {QStringLiteral("Performance"), QStringLiteral("Optimization")}},
        {QString(), 100, {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(wrappedLines(row.text, font, row.width, 2), row.lines) << row.text.toStdString();
    }
    // A word with no break in it is broken, and what is left over is cut.
    const QString word(60, QLatin1Char('x'));
    const QStringList cut = wrappedLines(word, font, whole * 0.7, 2);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut.back().endsWith(QChar(0x2026)));
    for (const QString& line : cut) {
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), whole * 0.7 + 0.5);
    }
}

TEST(SmartCareCardText, EveryPerformanceTaskShowsItsOwnTileInBothSizes) {
    testing::application();
    const QColor theme(230, 90, 40);
    const auto draw = [&](const CleaningIconHint& hint, double side, CleaningIconVariant variant) {
        QImage image(static_cast<int>(side), static_cast<int>(side),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        cleaningItemIcon(painter, hint, theme, QRectF(0, 0, side, side), variant);
        return image;
    };
    const auto tile = [](PerformanceTaskKind kind, double side) {
        QImage image(static_cast<int>(side), static_cast<int>(side),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        performance::ui::paintTaskIcon(painter, QRectF(0, 0, side, side), kind, {});
        return image;
    };
    const PerformanceTaskKind kinds[] = {PerformanceTaskKind::releaseRAM,
                                         PerformanceTaskKind::flushDNS,
                                         PerformanceTaskKind::backgroundItem};
    for (const auto& [side, variant] :
         {std::pair{36.0, CleaningIconVariant::logRow}, {32.0, CleaningIconVariant::miniCard}}) {
        std::vector<QImage> drawn;
        for (const PerformanceTaskKind kind : kinds) {
            drawn.push_back(draw(TaskKindIcon{kind}, side, variant));
            EXPECT_EQ(drawn.back(), tile(kind, side)) << side;
        }
        EXPECT_NE(drawn[0], drawn[1]) << side;
        EXPECT_NE(drawn[1], drawn[2]) << side;
    }
}

}  // namespace
}  // namespace brivane::smartcare::ui
