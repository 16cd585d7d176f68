#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/application_entry.h"
#include "app/kit/frame_clock.h"
#include "app/main_window.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_drop_zone.h"
#include "radar/ui/radar_review_view.h"
#include "radar/ui/radar_waiting_screens.h"
#include "radar/ui/residual_radar_view.h"
#include "radar_ui_test_support.h"
#include "support/app_bundle_fixture.h"

namespace brivane::radar::ui {
namespace {

void dropOn(QWidget* zone, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
}

void settle() {
    for (int i = 0; i < 40; ++i)
        kit::FrameClock::shared().advance(1.0 / 60.0 + 1e-6);
    QApplication::processEvents();
}

TEST(RadarInTheWindow, DropScanReviewRescanAndAnError) {
    testing::radarUiApplication();
    kit::FrameClock::shared().freeze(0);
    testing::RadarScene scene;
    scene.addLeftovers();
    const std::string bundle = brivane::testing::writeAppBundle(
        scene.home.path(), "Applications/Fixture.app",
        brivane::testing::infoWithIdentifier("com.example.fixture", "Fixture"));
    auto dependencies = [&] {
        ResidualRadarViewModel::Dependencies deps;
        deps.scheduler = scene.scheduler;
        deps.readApplication = [](const platform::FileURL& url) -> std::optional<ApplicationModel> {
            ApplicationModel app;
            app.bundleID = "com.example.fixture";
            app.displayName = "Fixture";
            app.url = url;
            return app;
        };
        deps.fetchResources = [&scene](const ApplicationModel& app) {
            ApplicationModel filled = app;
            filled.resources = scene.resources;
            return filled;
        };
        deps.isApplicationRunning = [](const ApplicationModel&) { return false; };
        deps.layoutSeed = 7;
        return deps;
    };
    app::MainWindowServices services{{"brivane"}};
    app::plugInResidualRadar(services, dependencies);
    app::MainWindow window(std::move(services));
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.shellView().modules().residualRadar->isAvailable());

    window.shellView().chooseSidebarItem(AppSidebarItem::residualRadar);
    settle();
    auto* page =
        qobject_cast<ResidualRadarView*>(window.pageWidget(shell::ShellPage::residualRadar));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(window.shellView().showsHeroButton());
    auto* zone = qobject_cast<RadarDropZoneView*>(page->currentScreen());
    ASSERT_NE(zone, nullptr);

    dropOn(zone, QString::fromStdString(bundle));
    settle();
    auto* scanning = qobject_cast<RadarScanningView*>(page->currentScreen());
    ASSERT_NE(scanning, nullptr);
    EXPECT_EQ(scanning->title(), QStringLiteral("Scanning Fixture"));
    EXPECT_EQ(window.shellView().modules().residualRadar->state(), shell::ModuleState::scanning);

    scene.scheduler->drain();
    settle();
    auto* review = qobject_cast<RadarReviewView*>(page->currentScreen());
    ASSERT_NE(review, nullptr);
    for (int i = 0; i < 400; ++i)
        kit::FrameClock::shared().advance(1.0 / 60.0 + 1e-6);
    QApplication::processEvents();
    testing::radarPicture(*window.centralWidget(), "radar_window_review");

    QTest::mouseClick(review->rescanButton(), Qt::LeftButton);
    settle();
    zone = qobject_cast<RadarDropZoneView*>(page->currentScreen());
    ASSERT_NE(zone, nullptr);

    const std::string notes = scene.home.dir().write("notes.txt", "not an app");
    dropOn(zone, QString::fromStdString(notes));
    settle();
    auto* error = qobject_cast<RadarErrorView*>(page->currentScreen());
    ASSERT_NE(error, nullptr);
    testing::radarPicture(*window.centralWidget(), "radar_window_error");
    QTest::keyClick(error, Qt::Key_Return);
    settle();
    EXPECT_NE(qobject_cast<RadarDropZoneView*>(page->currentScreen()), nullptr);
    kit::FrameClock::shared().unfreeze();
}

}  // namespace
}  // namespace brivane::radar::ui
