/*
 * Builds the surroundings the radar tests run in: a painted stage whose grabs are saved as PNG
 * files, guards that narrow the processors or the pool threads for a scope, and a scene over a
 * temporary home. A test may fill the scene first, then make() wires its fields into a view model,
 * and scanToReview() drops the bundle and drains the manual scheduler until the review state is
 * reached. The callbacks for resources and for the running state reach back into the scene when
 * called, so the scene must outlive the model.
 */
#include "radar_ui_test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>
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
    // Dividing by 3 puts four colours at 0, 1/3, 2/3 and 1. A fifth would land above 1, outside
    // the range a Qt gradient takes.
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / 3.0, kit::toQColor(stops[i]));
    painter.fillRect(rect(), gradient);
    // Black at alpha 110 of 255 leaves about 57 percent of the gradient's brightness.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

QImage radarPicture(QWidget& stage, const std::string& name) {
    stage.show();
    // Runs the pending show and layout events first, so that the grab sees the widgets in their
    // places.
    QApplication::processEvents();
    const QImage image = stage.grab().toImage();
    const auto folder = std::filesystem::path(BRIVANE_TEST_ARTIFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
    return image;
}

namespace {

// Every thread of the process now.
std::vector<pid_t> processThreads() {
    // Linux lists one directory per thread under /proc/self/task, each named by its thread id.
    std::vector<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return threads;
}

void setAffinity(const cpu_set_t& set) {
    // Threads may come and go meanwhile: those made later inherit the set, those gone
    // have no set to change.
    for (const pid_t thread : processThreads())
        ::sched_setaffinity(thread, sizeof set, &set);
}

}  // namespace

ScopedSingleProcessor::ScopedSingleProcessor() {
    if (::sched_getaffinity(0, sizeof previous_, &previous_) != 0) {
        ADD_FAILURE() << "sched_getaffinity failed";
        // The empty set marks that nothing was changed; the destructor restores only a set that
        // has at least one processor.
        CPU_ZERO(&previous_);
        return;
    }
    // Takes the lowest processor already allowed rather than processor 0: with {2, 3} allowed, the
    // process is held to 2. The kernel refuses a set with no permitted processor in it.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &previous_)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            setAffinity(one);
            return;
        }
    }
}

ScopedSingleProcessor::~ScopedSingleProcessor() {
    if (CPU_COUNT(&previous_) > 0)
        setAffinity(previous_);
}

// The old limit is read in the initializer list, before the body changes it. Nested guards restore
// correctly because scopes end in reverse order.
ScopedGlobalPoolLimit::ScopedGlobalPoolLimit(int threads)
    : previous_(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

ScopedGlobalPoolLimit::~ScopedGlobalPoolLimit() {
    QThreadPool::globalInstance()->setMaxThreadCount(previous_);
}

// The property list can stay a bare element: readApplication in make() answers with a fixed
// identifier and name and doesn't open the file.
RadarScene::RadarScene() {
    home.dir().write("Applications/Tool.app/Contents/Info.plist", "<plist/>");
    bundle = home.path() + "/Applications/Tool.app";
}

// The sizes passed to add() are what the model is told, not what lies on disk: the six blobs come
// to 4096 * 63 = 258048 bytes, while their folder is listed with 260000. Some resources, such as
// the preference and the daemon, get no file here at all, so a test that really moves one must
// create it.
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
    // Reads the list when a scan asks for it, so resources added after make() but before the scan
    // still count.
    deps.fetchResources = [this](const ApplicationModel& app) {
        ApplicationModel filled = app;
        filled.resources = resources;
        return filled;
    };
    deps.isApplicationRunning = [this](const ApplicationModel&) { return running; };
    // Copied now, unlike the two callbacks above that look at the scene later: setting moveToTrash
    // after make() doesn't reach this model.
    if (moveToTrash)
        deps.moveToTrash = [move = moveToTrash](const std::string& path,
                                                const std::optional<platform::ExpectedEntry>&) {
            return move(path);
        };
    deps.layoutSeed = 1234;
    return ResidualRadarViewModel::make(std::move(deps));
}

void RadarScene::scanToReview(const std::shared_ptr<ResidualRadarViewModel>& model) {
    model->handleDrop({platform::FileURL(bundle)});
    scheduler->drain();
    // A failure here ends only this function, so a caller that needs the review state has to check
    // for it before going on.
    ASSERT_TRUE(model->state().is<RadarState::Review>());
}

}  // namespace brivane::radar::ui::testing
