#include "radar_ui_test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <filesystem>

#include "app/appearance.h"
#include "app/kit/kit_color.h"
#include "support/fixture_tree.h"
#include "support_qt/qt_application.h"

namespace brivane::radar::ui::testing {

using Kind = AppResource::Kind;

void radarUiApplication() {
    brivane::testing::qtApplication([](QApplication& app) { app::applyDarkAppearance(app); });
}

RadarStage::RadarStage(QSize size) {
    resize(size);
}

void RadarStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto stops = themeGradientColors(ThemeColor::radar);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / 3.0, kit::toQColor(stops[i]));
    painter.fillRect(rect(), gradient);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

QImage radarPicture(QWidget& stage, const std::string& name) {
    stage.show();
    QApplication::processEvents();
    const QImage image = stage.grab().toImage();
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
    return image;
}

RadarScene::RadarScene() {
    home.dir().write("Applications/Tool.app/Contents/Info.plist", "<plist/>");
    bundle = home.path() + "/Applications/Tool.app";
}

void RadarScene::addLeftovers() {
    brivane::testing::FixtureTree tree(home.dir());
    const auto add = [&](const std::string& relative, Kind kind, std::int64_t size,
                         bool privileged = false) {
        AppResource r = AppResource::make(platform::FileURL(home.path() + "/" + relative), kind,
                                          ApplicationGroupType::other, size,
                                          AppResource::Source::fts(), std::nullopt);
        r.requiresPrivilege = privileged;
        resources.push_back(r);
    };
    for (int i = 0; i < 6; ++i)
        tree.file("Library/Caches/com.example.tool/blob-" + std::to_string(i)).size(4096 << i);
    add("Library/Caches/com.example.tool", Kind::cache, 260000);
    add("Library/Caches/com.example.tool.ShipIt", Kind::cache, 90000);
    tree.file("Library/Logs/Tool/run.log").size(5000);
    tree.file("Library/Logs/Tool/previous-run-with-a-long-name.log").size(3000);
    add("Library/Logs/Tool", Kind::log, 8000);
    add("Library/Preferences/com.example.tool.plist", Kind::preference, 2000);
    tree.file("Library/Containers/com.example.tool/Data/x").size(9000);
    add("Library/Containers/com.example.tool", Kind::container, 40000);
    add("Library/Application Support/Tool Helper Service Data", Kind::applicationSupport, 120000);
    add("Library/LaunchDaemons/com.example.tool.helper.plist", Kind::launchDaemon, 1500, true);
}

std::shared_ptr<ResidualRadarViewModel> RadarScene::make() {
    ResidualRadarViewModel::Dependencies deps;
    deps.scheduler = scheduler;
    deps.readApplication = [](const platform::FileURL& url) -> std::optional<ApplicationModel> {
        ApplicationModel app;
        app.bundleID = "com.example.tool";
        app.displayName = "Tool";
        app.url = url;
        return app;
    };
    deps.fetchResources = [this](const ApplicationModel& app) {
        ApplicationModel filled = app;
        filled.resources = resources;
        return filled;
    };
    deps.isApplicationRunning = [this](const ApplicationModel&) { return running; };
    if (moveToTrash)
        deps.moveToTrash = moveToTrash;
    deps.layoutSeed = 1234;
    return ResidualRadarViewModel::make(std::move(deps));
}

void RadarScene::scanToReview(const std::shared_ptr<ResidualRadarViewModel>& model) {
    model->handleDrop({platform::FileURL(bundle)});
    scheduler->drain();
    ASSERT_TRUE(model->state().is<RadarState::Review>());
}

}  // namespace brivane::radar::ui::testing
