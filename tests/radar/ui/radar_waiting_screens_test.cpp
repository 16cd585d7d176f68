/*
 * Drives the screens the radar shows around a review, namely the drop zone, the scanning screen
 * and the error screen, and checks the springs and curves behind their motion. The widgets get Qt
 * events sent straight to them, and where their motion is measured the shared frame clock is
 * frozen and moved by hand, so opacities and scales are read at exact moments. A drop passes
 * through the zone into the view model, whose state is then read. The scene's manual scheduler is
 * not drained here, so a scan that starts stays in its scanning state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <numbers>

#include "app/kit/frame_clock.h"
#include "radar/ui/radar_canvas_animations.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_drop_zone.h"
#include "radar/ui/radar_waiting_screens.h"
#include "radar_ui_test_support.h"

namespace brivane::radar::ui {
namespace {

using testing::radarPicture;
using testing::RadarStage;

// Puts the screen on a radar-coloured stage of the page's size.
template <class Screen>
Screen* onStage(RadarStage& stage, Screen* screen) {
    // The layout makes the screen a child of the stage, so the stage deletes both and the tests
    // hold plain pointers.
    auto* layout = new QVBoxLayout(&stage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    return screen;
}

// The caller owns the result and must keep it until the last event that uses it has been sent, as
// drag events hold only a pointer to it. Each drag also ends with a web address, so the receiver
// has to pick out the local paths itself.
QMimeData* urlDrag(const std::vector<QString>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    urls << QUrl(QStringLiteral("https://example.invalid/page"));  // not a local file
    data->setUrls(urls);
    return data;
}

// The clock is shared by the whole process. The destructor gives it back even when a failed
// assertion leaves the test early, so later tests don't start with a frozen clock. It is declared
// before the stage, so the widgets go first.
struct FrozenClock {
    explicit FrozenClock(double at) { kit::FrameClock::shared().freeze(at); }
    ~FrozenClock() { kit::FrameClock::shared().unfreeze(); }
};

TEST(RadarDropZone, TargetingAndDropPassEveryLocalPathInOrder) {
    testing::radarUiApplication();
    // About 1.208 seconds: times 1.3 that gives pi / 2, where a sine has its peak.
    FrozenClock clock(std::numbers::pi / 2 / 1.3);  // ring 0 at its widest
    testing::RadarScene scene;
    auto model = scene.make();
    RadarStage stage(QSize(1040, 780));
    auto* zone = onStage(stage, new RadarDropZoneView(model));
    const QImage idle = radarPicture(stage, "radar_drop_zone_idle");
    EXPECT_FALSE(zone->isTargeted());
    EXPECT_EQ(zone->title(), QStringLiteral("Drop an App to Map Residual Files"));

    // A text file still targets: the zone looks only at the URL type.
    std::unique_ptr<QMimeData> hovering(
        urlDrag({scene.home.path().c_str() + QStringLiteral("/notes.txt")}));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, hovering.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone->isTargeted());
    EXPECT_EQ(zone->title(), QStringLiteral("Release to Analyze"));
    kit::FrameClock::shared().advance(0.5);  // the spring and the outline arrive
    EXPECT_NEAR(zone->emblemScale(), 1.1, 0.01);
    // The outline's curve lasts 0.22 seconds and is over after half a second, so its value is
    // exact. The spring above only comes close to its target, hence its wider tolerance.
    EXPECT_NEAR(zone->outlineOpacity(), 1, 1e-9);
    const QImage targeted = radarPicture(stage, "radar_drop_zone_targeted");
    // The dashed teal outline lies 36 points in from the edges.
    bool lit = false;
    // A dashed line has gaps, and a single fixed pixel could fall into one. Walking down column 37
    // and stopping at the first teal pixel works wherever the dashes begin.
    for (int y = 30; y < 700 && !lit; ++y) {
        const QColor c = targeted.pixelColor(37, y);
        lit = c.green() > 150 && c.blue() > 130 && c.red() < 150;
    }
    EXPECT_TRUE(lit);
    EXPECT_NE(idle, targeted);

    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(zone->isTargeted());
    EXPECT_EQ(zone->title(), QStringLiteral("Drop an App to Map Residual Files"));
    // The full length of the outline's curve, so the fade has just reached 0.
    kit::FrameClock::shared().advance(0.22);
    EXPECT_NEAR(zone->outlineOpacity(), 0, 1e-9);

    // A drop on an empty corner with several items: one call, every local path, in order.
    const QString notes = scene.home.path().c_str() + QStringLiteral("/notes.txt");
    // The text file comes before the bundle, so looking at the first path alone would not find the
    // application.
    std::unique_ptr<QMimeData> dropped(urlDrag({notes, QString::fromStdString(scene.bundle)}));
    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, dropped.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(zone, &again);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(zone->isTargeted());
    EXPECT_TRUE(model->state().is<RadarState::Scanning>());  // the bundle was found among them
    EXPECT_EQ(model->droppedAppName(), "Tool");
}

// Taking a drop and judging it are separate steps: the zone accepts a drag whose one local path is
// a text file, and the model turns it into a failed state with a reason. The user then gets a
// message instead of a drag that silently bounces.
TEST(RadarDropZone, ADropOfNoApplicationIsAcceptedAndTheModelSaysWhy) {
    testing::radarUiApplication();
    testing::RadarScene scene;
    auto model = scene.make();
    RadarDropZoneView zone(model);
    zone.resize(800, 600);
    zone.show();
    std::unique_ptr<QMimeData> dropped(urlDrag({QStringLiteral("/tmp/readme.txt")}));
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, dropped.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&zone, &enter);
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, dropped.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(model->state(), RadarState::failed("Drop a .app application bundle."));
}

TEST(RadarScanningScreen, IconOrSymbolAndAMessageCutInTheMiddle) {
    testing::radarUiApplication();
    FrozenClock clock(1.0);  // the spinner at 90 degrees
    RadarStage stage(QSize(1040, 780));
    auto* scanning = onStage(stage, new RadarScanningView());
    scanning->setAppName(QStringLiteral("Tool"));
    scanning->setMessage(QStringLiteral("Scanning related files with 22 fetchers..."));
    EXPECT_EQ(scanning->title(), QStringLiteral("Scanning Tool"));
    radarPicture(stage, "radar_scanning_no_icon");

    QPixmap art(96, 96);
    art.fill(QColor(236, 72, 153));
    {
        QPainter p(&art);
        p.fillRect(QRect(24, 24, 48, 48), QColor(250, 250, 250));
    }
    scanning->setIcon(QIcon(art));
    const QString longPath = QStringLiteral("/Users/someone/Library/Application Support/") +
                             QString(80, QLatin1Char('x')) + QStringLiteral("/the-end.db");
    // Eighty filler characters make the path too long for the line, which forces the cut.
    scanning->setMessage(longPath);
    // 0x2026 is the ellipsis. Together with the next two checks it shows that only the middle
    // went: the root folder and the file name can both still be read.
    EXPECT_TRUE(scanning->displayedMessage().contains(QChar(0x2026)));
    EXPECT_TRUE(scanning->displayedMessage().endsWith(QStringLiteral("the-end.db")));
    EXPECT_TRUE(scanning->displayedMessage().startsWith(QStringLiteral("/Users")));
    kit::FrameClock::shared().advance(0.5);  // the new line has faded in
    radarPicture(stage, "radar_scanning_icon_long_message");

    // The title is a fixed word followed by the name, so an empty name leaves the space behind and
    // no substitute is put in.
    scanning->setAppName(QString());
    EXPECT_EQ(scanning->title(), QStringLiteral("Scanning "));
}

TEST(RadarScanningScreen, TheLineBeforeFadesOutAsTheNewOneFadesIn) {
    testing::radarUiApplication();
    FrozenClock clock(1.0);
    RadarStage stage(QSize(1040, 780));
    auto* scanning = onStage(stage, new RadarScanningView());
    scanning->setAppName(QStringLiteral("Tool"));
    scanning->setMessage(QStringLiteral("Fetching related files..."));
    stage.show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(scanning->messageOpacity(), 1);  // the first line is there at once
    EXPECT_DOUBLE_EQ(scanning->outgoingOpacity(), 0);

    scanning->setMessage(QStringLiteral("Expanding directory structure..."));
    EXPECT_EQ(scanning->outgoingMessage(), QStringLiteral("Fetching related files..."));
    EXPECT_EQ(scanning->message(), QStringLiteral("Expanding directory structure..."));
    // The expected opacities come from the animation itself, so this test follows a change of its
    // length or curve. The last moment, 0.5, lies past the 0.35 seconds and shows that both lines
    // stay at their end values.
    const Animation fade = scanningMessageAnimation();
    double elapsed = 0;
    for (const double at : {0.0, 0.07, 0.175, 0.28, 0.35, 0.5}) {
        // advance() takes a step, not a moment: going from 0.07 to 0.175 moves the clock by 0.105.
        kit::FrameClock::shared().advance(at - elapsed);
        elapsed = at;
        EXPECT_NEAR(scanning->messageOpacity(), std::min(1.0, fade.progress(at)), 1e-9) << at;
        EXPECT_NEAR(scanning->outgoingOpacity(), 1 - std::min(1.0, fade.progress(at)), 1e-9) << at;
        // Half of 0.35 seconds, where both lines stand at half opacity, which makes the most
        // telling picture. Comparing with == works because `at` holds this very literal, not a
        // computed sum.
        if (at == 0.175)
            radarPicture(stage, "radar_scanning_message_crossfade");
    }
    EXPECT_DOUBLE_EQ(scanning->outgoingOpacity(), 0);

    // A line that comes mid-fade sends the current one out from where it stands.
    scanning->setMessage(QStringLiteral("Building the particle cloud..."));
    kit::FrameClock::shared().advance(0.1);
    // After 0.1 of 0.35 seconds the line is only partly in. The value is kept because the line
    // must leave from this opacity; starting its way out from 1 would make the text flash.
    const double halfIn = scanning->messageOpacity();
    scanning->setMessage(QStringLiteral("Almost there..."));
    EXPECT_EQ(scanning->outgoingMessage(), QStringLiteral("Building the particle cloud..."));
    EXPECT_NEAR(scanning->outgoingOpacity(), halfIn, 1e-9);
    EXPECT_NEAR(scanning->messageOpacity(), 0, 1e-9);
}

TEST(RadarErrorScreen, WrapsLongMessagesAndBackRuns) {
    testing::radarUiApplication();
    int backs = 0;
    RadarStage stage(QSize(1040, 780));
    const QString message = QStringLiteral(
        "This .app cannot be identified because Info.plist is missing, and the bundle at "
        "/Users/someone/Downloads/Some Very Long Application Name.app has no other way to tell "
        "what it is.");
    // The callback counts into a local declared before the stage, so the counter outlives the
    // widget that calls it.
    auto* error = onStage(stage, new RadarErrorView(message, [&] { ++backs; }));
    radarPicture(stage, "radar_error_long_message");
    // A height of two lines or more shows that the text wrapped instead of being cut off at the
    // edge.
    EXPECT_GE(error->messageLabel()->height(),
              2 * QFontMetrics(error->messageLabel()->font()).height());
    EXPECT_EQ(error->backButton()->text(), QStringLiteral("Back"));
    QTest::mouseClick(error->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    // The key goes to the view, not to the button, so Return has to work without the button having
    // the focus.
    QTest::keyClick(error, Qt::Key_Return);
    EXPECT_EQ(backs, 2);
}

TEST(RadarAnimations, NamedSpringsAndCurves) {
    struct Case {
        Animation animation;
        Animation expected;
    };
    // Animations are compared whole, so changing a duration or a spring's damping means changing
    // its row here as well.
    for (const Case& c : {Case{nodeDimAnimation(), Animation::easeInOut(0.25)},
                          Case{nodeHoverAnimation(), Animation::springWith(0.4, 0.75)},
                          Case{nodeSelectionAnimation(), Animation::springWith(0.4, 0.8)},
                          Case{tapSelectionAnimation(), Animation::springWith(0.35, 0.82)},
                          Case{resetViewAnimation(), Animation::springWith(0.45, 0.85)},
                          Case{dropEmblemAnimation(), Animation::springWith(0.4, 0.7)},
                          Case{dropOutlineAnimation(), Animation::easeInOut(0.22)},
                          Case{tapClearAnimation(), Animation::easeInOut(0.2)},
                          Case{scanningMessageAnimation(), Animation::easeInOut(0.35)}}) {
        EXPECT_EQ(c.animation, c.expected);
    }
    // A tween read at frozen moments: half-way at half time for the symmetric curve, at its
    // target once over, and a retarget starts from where it stands.
    CanvasTween dim{0, 1, 10, nodeDimAnimation()};
    // Times are absolute: the tween starts at 10 and lasts 0.25 seconds, so 10.125 is its middle
    // and 10.25 its end.
    EXPECT_NEAR(dim.value(10), 0, 1e-12);
    EXPECT_NEAR(dim.value(10.125), 0.5, 1e-6);
    EXPECT_NEAR(dim.value(10.25), 1, 1e-9);
    EXPECT_FALSE(dim.isMoving(10.25));
    CanvasTween hover{0, 1, 0, nodeHoverAnimation()};
    const double midway = hover.value(0.1);
    hover.retarget(0, 0.1, nodeHoverAnimation());
    EXPECT_NEAR(hover.value(0.1), midway, 1e-12);
    EXPECT_GT(hover.value(0.1), 0);
    // A spring only approaches its target, so even after almost five seconds the check allows 1e-3
    // instead of asking for exactly 0.
    EXPECT_NEAR(hover.value(5), 0, 1e-3);
}

}  // namespace
}  // namespace brivane::radar::ui
