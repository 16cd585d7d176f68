/*
 * Drives the review screen with synthetic mouse, wheel, pinch and key events and checks what the
 * model, the view transform, the trace and the painted pixels make of them. The frame clock is
 * shared and frozen, so a test moves time itself: it steps frames until the particles settle,
 * looks one up by a predicate, turns its index into a widget point and sends events there. The two
 * longest scenarios are methods of the fixture, so that they run both with the usual threads and,
 * through a derived parameterised fixture, with few. Painting is compared pixel for pixel between
 * ways of composing the same instant.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/kit/frame_clock.h"
#include "platform/core/trace.h"
#include "radar/ui/particle_cloud_canvas.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_legend_view.h"
#include "radar/ui/radar_review_view.h"
#include "radar/ui/radar_side_panel.h"
#include "radar_ui_test_support.h"

namespace brivane::radar::ui {
namespace {

using testing::radarPicture;
using testing::RadarStage;

// A hair over a sixtieth of a second, so that rounding cannot leave a run of frames just short of
// its time: 60 steps make 1.00006 s, and the 600 used to settle the particles about 10 s.
constexpr double kFrame = 1.0 / 60.0 + 1e-6;

// A review screen of the window's page size over a scanned fixture, its clock frozen.
struct ReviewScene : ::testing::Test {
    // Declared first and so destroyed last, after the model and the stage that were built from it.
    testing::RadarScene scene;
    // Told apart where a scene is shown more than one way.
    std::string pictureSuffix;
    std::shared_ptr<ResidualRadarViewModel> model;
    // The root widget. It owns the layout and the review through Qt's parent links, so resetting
    // it destroys both.
    std::unique_ptr<RadarStage> stage;
    // Not owned: it dangles once TearDown has reset the stage.
    RadarReviewView* review = nullptr;

    // The order matters. The application must exist before any widget, the clock must stand still
    // before the view can start an animation, and the leftovers must be there before the scan that
    // is to find them. The view is built last, over a model already in review.
    void SetUp() override {
        testing::radarUiApplication();
        kit::FrameClock::shared().freeze(1000);
        scene.addLeftovers();
        model = scene.make();
        scene.scanToReview(model);
        stage = std::make_unique<RadarStage>(QSize(1100, 760));
        auto* layout = new QVBoxLayout(stage.get());
        layout->setContentsMargins(0, 0, 0, 0);
        review = new RadarReviewView(model);
        layout->addWidget(review);
        stage->show();
        // Lets the show and layout events through, so that the canvas has its size before a test
        // asks for positions on it.
        QApplication::processEvents();
    }
    // The widgets go before the drain, and the shared clock is released last: left frozen, it
    // would carry over into whatever test runs next in the process.
    void TearDown() override {
        stage.reset();
        // Loads asked for after the last drain hold the scheduler until they run.
        scene.scheduler->drain();
        kit::FrameClock::shared().unfreeze();
    }
    ParticleCloudCanvas& canvas() { return *review->canvas(); }
    // Steps frame by frame rather than in one jump, so that motion worked out per frame gets as
    // many steps as it would on screen.
    void runFrames(int frames) {
        for (int i = 0; i < frames; ++i)
            kit::FrameClock::shared().advance(kFrame);
    }
    // Returns the first match, so the answer depends on the order of the particles. A miss records
    // a failure without stopping the test and gives 0, which callers then use as an index.
    std::size_t indexWhere(const std::function<bool(const Particle&)>& test) {
        const auto& particles = model->system().particles;
        for (std::size_t i = 0; i < particles.size(); ++i) {
            if (test(particles[i]))
                return i;
        }
        ADD_FAILURE() << "no such particle";
        return 0;
    }
    // Holds for the current frame and view only. Take it again after a pan, a zoom or frames in
    // which particles still move.
    QPoint at(std::size_t index) { return canvas().screenPosition(index).toPoint(); }
    // Ctrl and the wheel stand in where no pinch comes.
    void zoomPastTwoByCtrlWheel() {
        // Each event is one wheel notch, 120 units of angle. The loop ends as soon as the zoom
        // reaches 2, and the cap of 8 keeps a canvas that ignores the wheel from hanging the test:
        // the caller's checks fail instead.
        for (int i = 0; i < 8 && canvas().viewTransform().zoomFinal < 2; ++i) {
            QWheelEvent zoom(QPointF(300, 300), canvas().mapToGlobal(QPointF(300, 300)), QPoint(),
                             QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                             false);
            QApplication::sendEvent(&canvas(), &zoom);
        }
    }
    void leaveCanvas() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&canvas(), &leave);
    }
    // Qt drops a move to where the pointer already is, and the seeded layout puts the
    // particles where an earlier test left the pointer: start from an empty corner.
    void pointerToCorner() {
        QTest::mouseMove(&canvas(), QPoint(2, 2));
        // The leave ends any hover the corner itself may have set, so the next move starts from
        // nothing hovered.
        leaveCanvas();
    }
    QImage picture(const std::string& name) { return radarPicture(*stage, name + pictureSuffix); }
    void atRestWithLabelsHoverAndSelection();
    void paintingInBandsGivesTheSamePixelsAsOnePainter();
};

// Keeps the pointer lines in the order they were traced, so that other trace output in between
// cannot upset a comparison.
std::vector<std::string> hitLines(const platform::ScopedTraceCapture& capture) {
    std::vector<std::string> hits;
    for (const std::string& line : capture.lines()) {
        if (line.starts_with("radar.hit."))
            hits.push_back(line);
    }
    return hits;
}

std::string pointText(QPoint p) {
    return "(" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ")";
}

// Each step undoes what it did, labels off, hover left, selection cleared, so that the next
// picture shows one thing alone. Keep that when adding a step in between.
void ReviewScene::atRestWithLabelsHoverAndSelection() {
    // Checked before any frame runs: the layout is ready as soon as the view is shown, and still
    // moving.
    EXPECT_TRUE(canvas().motion().isReady);
    EXPECT_TRUE(canvas().isAnimating());
    runFrames(600);
    picture("radar_review_at_rest");
    // The expected text is built from the model's own figures, so this checks that the label shows
    // them, not that the scan counted right.
    EXPECT_EQ(review->summaryLabel()->text().toStdString(),
              radarReviewSummary("Tool", model->categoryCount(), model->resourceCount(),
                                 model->totalBytes()));
    EXPECT_TRUE(review->sidePanelSlot()->isVisible());
    EXPECT_EQ(review->sidePanelSlot()->width(), RadarReviewView::kSidePanelWidth);

    review->labelsSwitch()->click();
    EXPECT_TRUE(model->showEdgeLabels());
    EXPECT_TRUE(model->state().is<RadarState::Review>());  // only the flag changed
    runFrames(2);
    picture("radar_review_labels");
    review->labelsSwitch()->click();
    EXPECT_FALSE(model->showEdgeLabels());

    // Hovering the largest resource shows its caption; leaving clears it.
    const std::size_t resource =
        indexWhere([](const Particle& p) { return p.resource() != nullptr; });
    pointerToCorner();
    QTest::mouseMove(&canvas(), at(resource));
    EXPECT_EQ(model->hoveredID(), model->system().particles[resource].id);
    runFrames(30);
    picture("radar_review_hovered_resource");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&canvas(), &leave);
    EXPECT_FALSE(model->hoveredID());

    // A tap selects it and dims what lies outside its focus; a second tap deselects.
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, at(resource));
    EXPECT_EQ(model->selectedID(), model->system().particles[resource].id);
    // The focus must reach beyond the tapped particle: particle 0, which rests at the centre of an
    // untransformed view, belongs to it too.
    EXPECT_TRUE(canvas().focusSet().contains(model->system().particles[0].id));
    runFrames(30);
    picture("radar_review_selected_resource");
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, at(resource));
    EXPECT_FALSE(model->selectedID());

    // A leaf: its ring; Escape clears the selection.
    const std::size_t leaf = indexWhere([](const Particle& p) { return p.file() != nullptr; });
    // Selected through the model and not by a tap, which shows that the canvas follows changes
    // made elsewhere.
    model->setSelectedID(model->system().particles[leaf].id);
    runFrames(30);
    picture("radar_review_selected_leaf");
    // The key goes to a button beside the canvas, so Escape has to work wherever the focus is
    // among the view's controls, not just on the canvas.
    QTest::keyClick(review->rescanButton(), Qt::Key_Escape);
    EXPECT_FALSE(model->selectedID());
    // Tapping empty space clears too.
    model->setSelectedID(model->system().particles[leaf].id);
    // Four points in from the bottom left corner, where no particle lies once the cloud is at
    // rest.
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(4, canvas().height() - 4));
    EXPECT_FALSE(model->selectedID());
}

// The canvas as it paints now, over transparent.
QImage canvasImage(ParticleCloudCanvas& canvas, int bands) {
    // The band count stays set on the canvas after the call, so each painting states its own.
    canvas.setPaintBands(bands);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, two paintings of the same scene could
    // differ where nothing is drawn.
    image.fill(Qt::transparent);
    canvas.render(&image);
    return image;
}

// The cases run in order on one canvas, and each starts from what the one before left: the dimming
// can fade out only because the first case selected something, and the reset needs the zoom before
// it. Moving or removing one changes what the next shows.
void ReviewScene::paintingInBandsGivesTheSamePixelsAsOnePainter() {
    runFrames(600);
    model->setShowEdgeLabels(true);
    const std::size_t resource =
        indexWhere([](const Particle& p) { return p.resource() != nullptr; });
    const std::size_t leaf = indexWhere([](const Particle& p) { return p.file() != nullptr; });
    // The callables capture the enclosing locals by reference, so a case must not outlive this
    // call.
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"at rest, a resource selected",
         [&] {
             model->setSelectedID(model->system().particles[resource].id);
             runFrames(60);
         }},
        {"the focus dimming on its way out",
         [&] {
             model->setSelectedID(std::nullopt);
             // Three frames, about 0.05 s, stop the fade part way, where partly transparent layers
             // would show up a difference between bands.
             runFrames(3);
         }},
        {"a hovered resource and a selected leaf, easing",
         [&] {
             model->setSelectedID(model->system().particles[leaf].id);
             model->setHoveredID(model->system().particles[resource].id);
             runFrames(4);
         }},
        {"zoomed past 200 %",
         [&] {
             // Just the hover is dropped here. The leaf stays selected, so the zoomed picture
             // still has its ring and dimming.
             model->setHoveredID(std::nullopt);
             zoomPastTwoByCtrlWheel();
             runFrames(60);
         }},
        {"resetting the view",
         [&] {
             canvas().resetViewAnimated();
             runFrames(5);
         }},
    };
    for (const Case& c : cases) {
        c.setUp();
        // No frame runs between this reference and the banded paintings, so all four show the same
        // instant even in the middle of an animation.
        const QImage whole = canvasImage(canvas(), 1);
        for (const int bands : {2, 6, 7}) {
            // The images are compared exactly, without tolerance: a seam one pixel high or a
            // colour off by one fails.
            EXPECT_TRUE(canvasImage(canvas(), bands) == whole)
                << c.name << ", " << bands << " bands";
        }
    }
}

TEST_F(ReviewScene, AtRestWithLabelsHoverAndSelection) {
    atRestWithLabelsHoverAndSelection();
}

// The two scrolls add up to exactly 2^32: 20000 + (4294967296 - 20000). An offset kept in 32 bits
// would wrap to 0 and bring the cloud back, while a clamped one stays at kPanLimit and paints the
// same empty picture as the first scroll.
TEST_F(ReviewScene, AFarPanStopsAtItsLimitAndShowsNoneOfTheCloud) {
    runFrames(600);
    canvas().scrollPan(20000, 0);  // the whole cloud lies off to the right
    const QImage away = canvasImage(canvas(), 1);
    // 2^32 points on: positions that wrapped round as whole pixels would be back on screen.
    canvas().scrollPan(4294967296.0 - 20000, 0);
    EXPECT_EQ(canvas().viewTransform().panFinal.x, kPanLimit);
    EXPECT_TRUE(canvasImage(canvas(), 1) == away);
    picture("radar_review_far_pan");
    canvas().scrollPan(std::nan(""), -5);  // not a number: that way it stays
    // The axes are judged apart: x ignores the bad delta and keeps its limit, while y still moves
    // from 0 to -5.
    EXPECT_EQ(canvas().viewTransform().panFinal, (RadarVector{kPanLimit, -5}));
    const QPoint start(200, 600);
    // A drag comes in by the mouse rather than the wheel, and must stop at the same limit when
    // pulled 300 further.
    QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&canvas(), start + QPoint(300, 0));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, start + QPoint(300, 0));
    EXPECT_EQ(canvas().viewTransform().panFinal.x, kPanLimit);
}

TEST_F(ReviewScene, PaintingInBandsGivesTheSamePixelsAsOnePainter) {
    paintingInBandsGivesTheSamePixelsAsOnePainter();
}

// Fewer threads than the frame has recordings and bands: Qt's pool of one or two (as on a
// machine of two processors), or one processor for the whole process. No frame waits for
// work queued behind itself; every picture is the same as with many.
enum class FewThreads { poolOfOne, poolOfTwo, oneProcessor };

// Serves both as a picture suffix and as a test name, so the results must be distinct and made of
// letters and digits. The last case leaves the switch for the common return, so that there is a
// result on every path.
std::string nameOf(FewThreads few) {
    switch (few) {
        case FewThreads::poolOfOne:
            return "PoolOfOne";
        case FewThreads::poolOfTwo:
            return "PoolOfTwo";
        case FewThreads::oneProcessor:
            break;
    }
    return "OneProcessor";
}

// Puts the limit in place before the base fixture builds anything and lifts it after the base has
// torn down, so that the loads still waiting at the end also run under it.
struct ReviewSceneOnFewThreads : ReviewScene, ::testing::WithParamInterface<FewThreads> {
    // Optional because the guard acts from its construction on and the parameter decides which one
    // is wanted. The other stays empty, and resetting it does nothing.
    std::optional<testing::ScopedGlobalPoolLimit> pool;
    std::optional<testing::ScopedSingleProcessor> processor;

    void SetUp() override {
        switch (GetParam()) {
            case FewThreads::poolOfOne:
                pool.emplace(1);
                break;
            case FewThreads::poolOfTwo:
                pool.emplace(2);
                break;
            case FewThreads::oneProcessor:
                processor.emplace();
                break;
        }
        // Keeps the runs from sharing a picture name: "radar_review_at_rest" becomes
        // "radar_review_at_rest_PoolOfOne".
        pictureSuffix = "_" + nameOf(GetParam());
        ReviewScene::SetUp();
    }
    void TearDown() override {
        ReviewScene::TearDown();
        processor.reset();
        pool.reset();
    }
};

TEST_P(ReviewSceneOnFewThreads, AtRestWithLabelsHoverAndSelection) {
    atRestWithLabelsHoverAndSelection();
}

TEST_P(ReviewSceneOnFewThreads, PaintingInBandsGivesTheSamePixelsAsOnePainter) {
    paintingInBandsGivesTheSamePixelsAsOnePainter();
}

// Gives six tests, two scenarios under three limits, with names such as
// Limits/ReviewSceneOnFewThreads.AtRestWithLabelsHoverAndSelection/PoolOfOne.
INSTANTIATE_TEST_SUITE_P(Limits, ReviewSceneOnFewThreads,
                         ::testing::Values(FewThreads::poolOfOne, FewThreads::poolOfTwo,
                                           FewThreads::oneProcessor),
                         [](const ::testing::TestParamInfo<FewThreads>& info) {
                             return nameOf(info.param);
                         });

TEST_F(ReviewScene, LayingTheFrameOnStraightGivesThePaintersPixels) {
    runFrames(600);
    model->setShowEdgeLabels(true);
    model->setSelectedID(
        model->system().particles[indexWhere([](const Particle& p) { return p.resource(); })].id);
    runFrames(60);
    // Into a larger image, moved, and through two windows of the canvas, as a window's
    // backing store is painted; opaque pixels or not.
    const QRegion shown = QRegion(QRect(10, 20, 300, 200)) + QRegion(QRect(400, 100, 250, 300));
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        QImage images[2];
        for (const bool straight : {true, false}) {
            canvas().setComposeDirectly(straight);
            // The extra 40 by 30 leaves room for the offset and for a border that painting must
            // not touch.
            QImage image(canvas().width() + 40, canvas().height() + 30, format);
            // The premultiplied image starts partly transparent, so that blending has to get alpha
            // right too. RGB32 has no alpha to keep and starts opaque.
            image.fill(QColor(30, 60, 90, format == QImage::Format_RGB32 ? 255 : 200));
            canvas().render(&image, QPoint(25, 13), shown);
            // Slot 0 holds the direct composition and slot 1 the painter's.
            images[straight ? 0 : 1] = image;
        }
        EXPECT_TRUE(images[0] == images[1]) << "format " << format;
    }
    canvas().setComposeDirectly(true);
}

TEST_F(ReviewScene, ThePrivilegedResourceShowsItsLock) {
    runFrames(600);
    const std::size_t daemon = indexWhere(
        [](const Particle& p) { return p.resource() && p.resource()->requiresPrivilege; });
    model->setSelectedID(model->system().particles[daemon].id);
    // Half a second for the selected node to grow, since the corner below is reckoned at its full
    // selected size.
    runFrames(30);
    const QImage picture = radarPicture(*stage, "radar_review_privileged_lock");
    // The orange badge at the core's top-right corner (scaled 1.6 while selected).
    const QPointF centre = canvas().screenPosition(daemon);
    // Half the core's side, scaled: a core of 20 would put the corner 16 from the centre. It is
    // added to x and taken from y, because y grows downwards.
    const double corner =
        resourceNodeSizes(model->system().particles[daemon].visualRadius).core / 2 * 1.6;
    bool orange = false;
    // Tries a square of 7 by 7 pixels, as the corner is cut to whole pixels. Canvas points are
    // used in the stage's picture as they are, which needs the canvas at the stage's top left,
    // hence the layout without margins.
    for (int dx = -3; dx <= 3 && !orange; ++dx) {
        for (int dy = -3; dy <= 3 && !orange; ++dy) {
            const QColor c = picture.pixelColor(QPoint(static_cast<int>(centre.x() + corner) + dx,
                                                       static_cast<int>(centre.y() - corner) + dy));
            // Each pixel overwrites the flag, so both loops must stop at the first hit or a later
            // pixel would undo it.
            orange = c.red() > 180 && c.green() > 90 && c.green() < 190 && c.blue() < 90;
        }
    }
    EXPECT_TRUE(orange);
}

TEST_F(ReviewScene, PanZoomWheelAndResetView) {
    runFrames(600);
    auto* reset = canvas().resetViewButton();
    EXPECT_FALSE(reset->isVisible());

    // A 5-point drag is no pan, but a tap.
    const QPoint start(200, 600);
    QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&canvas(), start + QPoint(5, 0));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, start + QPoint(5, 0));
    EXPECT_FALSE(canvas().viewTransform().isViewTransformed());

    // Zoomed to 2 by Ctrl and the wheel (where no pinch comes), a drag of 100 × 20 moves
    // the content exactly that far on screen.
    canvas().scrollPan(0, 0);
    zoomPastTwoByCtrlWheel();
    const double zoom = canvas().viewTransform().zoomFinal;
    EXPECT_GT(zoom, 2);
    EXPECT_LE(zoom, 3);
    // Measured on screen and not in content units: at a zoom of 2.5, a pan wrongly multiplied by
    // the zoom would move the particle 250 for a drag of 100.
    const QPointF before = canvas().screenPosition(0);
    QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, start);
    // Two moves, so that the first crosses the drag threshold and the second carries on. The sum
    // must still be the whole distance, with nothing lost to the threshold.
    QTest::mouseMove(&canvas(), start + QPoint(50, 10));
    EXPECT_TRUE(reset->isVisible());
    QTest::mouseMove(&canvas(), start + QPoint(100, 20));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 20));
    const QPointF after = canvas().screenPosition(0);
    EXPECT_NEAR(after.x() - before.x(), 100, 1e-9);
    EXPECT_NEAR(after.y() - before.y(), 20, 1e-9);

    // The wheel pans by its deltas as they come.
    const CanvasTransform panned = canvas().viewTransform();
    // Carries both kinds of delta. The pan must follow the pixel delta (-3, 5) and not the angle
    // delta (-24, 40).
    QWheelEvent wheel(QPointF(300, 300), canvas().mapToGlobal(QPointF(300, 300)), QPoint(-3, 5),
                      QPoint(-24, 40), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QApplication::sendEvent(&canvas(), &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(canvas().viewTransform().panFinal.x, panned.panFinal.x - 3);
    EXPECT_EQ(canvas().viewTransform().panFinal.y, panned.panFinal.y + 5);

    // A pinch to exactly 2 for the picture of the button with its percentage.
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2,
                                  QPointF(300, 300), QPointF(300, 300),
                                  canvas().mapToGlobal(QPointF(300, 300)), value, QPointF());
        QApplication::sendEvent(&canvas(), &event);
    };
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 2 / canvas().viewTransform().zoomFinal - 1);
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(canvas().viewTransform().zoomFinal, 2, 1e-12);
    // Sent without a begin, so a zoom event has to be able to start a pinch by itself. From 2, a
    // factor of 5 asks for 10, and the limit of 3 holds both for what is drawn and for what
    // remains after the end.
    pinch(Qt::ZoomNativeGesture, 4);  // 5 times during the pinch: drawn at the limit
    EXPECT_EQ(zoomPercentText(canvas().viewTransform().zoom()), "300%");
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_EQ(canvas().viewTransform().zoomFinal, 3.0);
    // A factor of two thirds brings 3 back to 2. It starts from the limit, not from the 10 asked
    // for, so the excess was not remembered.
    pinch(Qt::ZoomNativeGesture, 2.0 / 3.0 - 1);
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(canvas().viewTransform().zoomFinal, 2, 1e-12);
    runFrames(2);
    EXPECT_TRUE(reset->isVisible());
    EXPECT_TRUE(reset->isEnabled());
    radarPicture(*stage, "radar_review_zoomed_reset_view");

    reset->click();
    // The final transform is reset at the click, while what is drawn still eases towards it.
    EXPECT_FALSE(canvas().viewTransform().isViewTransformed());
    EXPECT_TRUE(canvas().isAnimating());  // the spring runs
    runFrames(60);
    EXPECT_FALSE(reset->isVisible());
    // Back at rest, particle 0 sits in the very middle of the canvas, which shows that neither pan
    // nor zoom left a remainder.
    EXPECT_EQ(canvas().screenPosition(0), QPointF(canvas().width() / 2.0, canvas().height() / 2.0));
}

TEST_F(ReviewScene, HoverAndTapTraceWhatThePointerFound) {
    runFrames(600);
    const std::size_t resource =
        indexWhere([](const Particle& p) { return p.resource() != nullptr; });
    const std::string name = model->system().particles[resource].resource()->displayName;
    const QPoint on = at(resource);
    const QPoint empty(4, canvas().height() - 4);
    pointerToCorner();
    // Begins after the pointer was put in the corner, so that the move there is not among the
    // lines compared below.
    platform::ScopedTraceCapture capture;
    QTest::mouseMove(&canvas(), on);
    QTest::mouseMove(&canvas(), on + QPoint(1, 0));  // the same particle: nothing new
    QTest::mouseMove(&canvas(), empty);
    leaveCanvas();  // a hover that ends says nothing
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, on);
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, on);
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, empty);
    // Unzoomed and unpanned, content and widget points agree.
    const std::string kind = " depth=2 kind=resource:" + name;
    // Seven actions leave five lines: the move within the same particle and the leave add none,
    // and the clicks trace taps without a hover before them.
    EXPECT_EQ(hitLines(capture),
              (std::vector<std::string>{
                  "radar.hit.hover at=" + pointText(on) + kind,
                  "radar.hit.hover at=" + pointText(empty) + " target=none",
                  "radar.hit.tap at=" + pointText(on) + kind + " action=select",
                  "radar.hit.tap at=" + pointText(on) + kind + " action=deselect",
                  "radar.hit.tap at=" + pointText(empty) + " target=none action=clear",
              }));

    // Zoomed past 2 about the centre, the line gives the content point.
    zoomPastTwoByCtrlWheel();
    runFrames(1);
    const std::size_t app = indexWhere([](const Particle& p) { return p.isApp(); });
    const QPointF centre(canvas().width() / 2.0, canvas().height() / 2.0);
    // Off the middle of the particle on purpose: a point at the canvas centre maps to itself at
    // any zoom and would prove nothing.
    const QPoint onApp = at(app) + QPoint(7, 3);
    // Undoes a zoom about the centre: at a zoom of 2.5, a point 10 right of the centre is content
    // 4 right of it. The trace is expected to cut the result to whole numbers.
    const QPointF content = centre + (QPointF(onApp) - centre) / canvas().viewTransform().zoomFinal;
    platform::ScopedTraceCapture zoomed;
    QTest::mouseMove(&canvas(), onApp);
    // Fatal, because the next check reads the first line.
    ASSERT_EQ(hitLines(zoomed).size(), 1u);
    EXPECT_EQ(hitLines(zoomed)[0], "radar.hit.hover at=(" +
                                       std::to_string(static_cast<int>(content.x())) + "," +
                                       std::to_string(static_cast<int>(content.y())) +
                                       ") depth=0 kind=app:com.example.tool");
}

TEST_F(ReviewScene, ATapMovesTheDetailsByItsSpringAndAClearByItsCurve) {
    runFrames(600);
    RadarSidePanel& panel = *review->sidePanel();
    const std::size_t resource =
        indexWhere([](const Particle& p) { return p.resource() != nullptr; });
    const QPoint on = at(resource);
    pointerToCorner();
    // Samples the fade at times counted from the tap. The clock takes steps, so each advance is
    // the difference to the time before: 0, 0.05, 0.05, 0.1 and so on. The sample at 0 catches a
    // fade that starts late or from the wrong opacity. An empty name means no picture.
    const auto follows = [&](const Animation& animation, const std::string& picture) {
        double elapsed = 0;
        for (const double t : {0.0, 0.05, 0.1, 0.2, 0.35, 0.6, 1.5}) {
            kit::FrameClock::shared().advance(t - elapsed);
            elapsed = t;
            EXPECT_NEAR(panel.detailOpacity(), animation.progress(t), 1e-9) << picture << " " << t;
            if (t == 0.1 && !picture.empty())
                radarPicture(*stage, picture);
        }
    };
    // Nothing was in focus; the tap brings the resource's details in by the tap spring.
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_EQ(model->selectedID(), model->system().particles[resource].id);
    follows(tapSelectionAnimation(), "radar_review_tap_details_coming");
    // The second tap deselects: the prompt comes in by the same spring.
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_FALSE(model->selectedID());
    follows(tapSelectionAnimation(), "");
    // A tap on empty space clears by the short curve.
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, on);
    // Two seconds let the details come in fully, so that the clear starts from rest and not from a
    // spring still running.
    runFrames(120);
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(4, canvas().height() - 4));
    ASSERT_FALSE(model->selectedID());
    follows(tapClearAnimation(), "");
    // Tapping the particle already shown by the hover changes nothing on the panel.
    QTest::mouseMove(&canvas(), on);
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_EQ(model->selectedID(), model->system().particles[resource].id);
    // No frame has run since the hover, so an opacity of 1 means that neither the hover nor the
    // tap began a fade.
    EXPECT_DOUBLE_EQ(panel.detailOpacity(), 1);
}

TEST_F(ReviewScene, ADragLeavesTheHoverAsItWas) {
    runFrames(600);
    const std::size_t resource =
        indexWhere([](const Particle& p) { return p.resource() != nullptr; });
    const QPoint on = at(resource);
    pointerToCorner();
    QTest::mouseMove(&canvas(), on);
    ASSERT_EQ(model->hoveredID(), model->system().particles[resource].id);
    // Counts the notifications as well, because a hover cleared and set again during the drag
    // would end with the same id and pass unseen.
    int hoverWrites = 0;
    const auto counting = model->changed.connect([&](ResidualRadarViewModel::Property property) {
        hoverWrites += property == ResidualRadarViewModel::Property::hoveredID ? 1 : 0;
    });
    platform::ScopedTraceCapture capture;
    QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, on);
    // Offsets from the press point, not from each other. The first, 3 points, is still within a
    // tap; the later ones pan, and the pointer passes over other places on the way.
    for (const QPoint step : {QPoint(3, 0), QPoint(40, 0), QPoint(160, 40), QPoint(-200, -90)})
        QTest::mouseMove(&canvas(), on + step);
    QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, on + QPoint(-200, -90));
    EXPECT_TRUE(canvas().viewTransform().isViewTransformed());
    EXPECT_EQ(model->hoveredID(), model->system().particles[resource].id);
    EXPECT_EQ(hoverWrites, 0);
    EXPECT_TRUE(hitLines(capture).empty());

    // Once the button is up the hover follows the pointer again.
    const std::size_t app = indexWhere([](const Particle& p) { return p.isApp(); });
    // The position is asked for after the drag, since the pan moved the particle. Going straight
    // from one particle to another must count as a single change.
    QTest::mouseMove(&canvas(), at(app));
    EXPECT_EQ(model->hoveredID(), model->system().particles[app].id);
    EXPECT_EQ(hoverWrites, 1);
    EXPECT_EQ(hitLines(capture).size(), 1u);
}

// Showing and hiding are not alike: the button appears at full presence in the same call as the
// pan, but leaves along the reset spring.
TEST_F(ReviewScene, ResetViewComesAtOnceAndLeavesSmallerAndFainter) {
    runFrames(600);
    auto* reset = canvas().resetViewButton();
    canvas().scrollPan(60, -20);  // the wheel is not animated: the button is just there
    EXPECT_TRUE(reset->isVisible());
    EXPECT_DOUBLE_EQ(reset->presence(), 1);
    runFrames(2);
    radarPicture(*stage, "radar_review_reset_view_shown");

    reset->click();
    const Animation spring = resetViewAnimation();
    double elapsed = 0;
    for (const double t : {0.0, 0.05, 0.1, 0.2, 0.3, 0.45}) {
        kit::FrameClock::shared().advance(t - elapsed);
        elapsed = t;
        EXPECT_TRUE(reset->isVisible()) << t;
        // While it fades the button is still visible yet lets the mouse through, so a click on it
        // reaches the canvas behind.
        EXPECT_TRUE(reset->testAttribute(Qt::WA_TransparentForMouseEvents)) << t;
        // Presence is the spring turned round, 1 at the click and falling towards 0 as the spring
        // completes.
        EXPECT_NEAR(reset->presence(), 1 - spring.progress(t), 1e-9) << t;
        if (t == 0.1)
            radarPicture(*stage, "radar_review_reset_view_leaving");
    }
    runFrames(120);
    EXPECT_FALSE(reset->isVisible());
    EXPECT_DOUBLE_EQ(reset->presence(), 0);
}

// A canvas at rest must stop asking for frames, and a change of hover must wake it again. The run
// of 3000 frames, about 50 s, is far longer than elsewhere because here the motion has to end and
// not just look settled.
TEST_F(ReviewScene, TheClockIsLetGoOnceEverythingRests) {
    runFrames(3000);
    EXPECT_FALSE(canvas().isAnimating());
    const auto hovered = model->system().particles[0].id;
    model->setHoveredID(hovered);
    EXPECT_TRUE(canvas().isAnimating());  // the hover eases in
    runFrames(120);
    EXPECT_FALSE(canvas().isAnimating());
}

TEST_F(ReviewScene, TabReachesTheControlsAndRescanGoesBack) {
    runFrames(10);
    review->rescanButton()->setFocus();
    EXPECT_TRUE(review->rescanButton()->hasFocus());
    // The order is rescan, labels, then reset view. Tab passes over hidden widgets, so the last
    // can be reached only after the pan has shown it.
    QTest::keyClick(review->rescanButton(), Qt::Key_Tab);
    EXPECT_TRUE(review->labelsSwitch()->hasFocus());
    canvas().scrollPan(10, 0);  // the reset button shows and takes focus next
    QTest::keyClick(review->labelsSwitch(), Qt::Key_Tab);
    EXPECT_TRUE(canvas().resetViewButton()->hasFocus());
    review->rescanButton()->click();
    EXPECT_TRUE(model->state().is<RadarState::Idle>());
}

TEST(RadarLegend, TitleInCapitals) {
    testing::radarUiApplication();
    RadarStage stage(QSize(420, 120));
    // Owned by the stage, its parent, which destroys it at the end of the test.
    auto* legend = new RadarLegendView(&stage);
    legend->move(20, 20);
    // There is no layout here to size the legend, so it takes its own preferred size.
    legend->resize(legend->sizeHint());
    EXPECT_EQ(RadarLegendView::title(), QStringLiteral("PARTICLE TYPES"));
    radarPicture(stage, "radar_legend");
    // With the inset of 20, a width under 400 keeps it inside the stage of 420.
    EXPECT_LT(legend->width(), 400);
}

}  // namespace
}  // namespace brivane::radar::ui
