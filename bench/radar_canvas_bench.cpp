// The review screen's particle cloud, frame by frame, at the window's default size: a frame
// is the motion engine's tick and the canvas's whole paint (backdrop, links, leaves, nodes
// and labels) with the labels on and a resource selected, so the focus dimming is drawn.
// Two graphs: the largest the model builds (every kind, 1,000 resources and the full leaf
// budget) and one of 2,000 particles. Each is timed with a force step in every frame and
// with none (the frame clock moved less than a step). Runs offscreen in a temporary home;
// the frame clock is frozen and moved by hand, so no frame waits for the display.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/kit/frame_clock.h"
#include "bench_clock.h"
#include "radar/particle_build.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/particle_cloud_canvas.h"
#include "support/manual_scheduler.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using brivane::AppResource;

constexpr int kWidth = 1320;
constexpr int kHeight = 820;
int gFrames = 240;  // frames timed per case; the first argument overrides it
constexpr double kStep = 1.0 / 60.0 + 1e-6;

using brivane::bench::millisecondsSince;

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figuresOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// `resources` leftovers spread over every kind but the bundle's own, whose one resource
// (the bundle) the build leaves out; the first 80 are folders of 8 files, so the leaf
// budget is spent whole.
std::vector<AppResource> fixtureResources(const fs::path& root, int resources) {
    constexpr auto kKinds = static_cast<int>(AppResource::Kind::other) + 1;
    std::vector<AppResource> out;
    const auto make = [&](const fs::path& path, AppResource::Kind kind, std::int64_t size) {
        out.push_back(AppResource::make(brivane::platform::FileURL(path.string()), kind,
                                        brivane::ApplicationGroupType::other, size,
                                        AppResource::Source::fts(), std::nullopt));
    };
    make(root / "Tool.app", AppResource::Kind::binary, 50'000'000);
    for (int i = 0; i < resources; ++i) {
        const auto kind = static_cast<AppResource::Kind>(1 + i % (kKinds - 1));
        const fs::path path = root / ("kind-" + std::to_string(static_cast<int>(kind))) /
                              ("com.example.tool.resource-with-a-name-" + std::to_string(i));
        // Sizes from a few kilobytes to a few hundred megabytes, so radii vary.
        const std::int64_t size = 2048LL << (i % 18);
        if (i < 80) {
            fs::create_directories(path);
            for (int f = 0; f < 8; ++f) {
                std::ofstream(path / ("file-" + std::to_string(f) + ".dat")).close();
                fs::resize_file(path / ("file-" + std::to_string(f) + ".dat"),
                                static_cast<std::uintmax_t>(512 << (f + i % 5)));
            }
        }
        make(path, kind, size);
    }
    return out;
}

struct Scene {
    std::shared_ptr<brivane::testing::ManualScheduler> scheduler =
        std::make_shared<brivane::testing::ManualScheduler>();
    std::shared_ptr<brivane::ResidualRadarViewModel> model;
};

// The view model in review over the graph the build makes of these resources.
Scene reviewOf(const fs::path& home, std::vector<AppResource> resources) {
    Scene scene;
    brivane::ApplicationModel app;
    app.bundleID = "com.example.tool";
    app.displayName = "Tool";
    app.url = brivane::platform::FileURL((home / "Tool.app").string());
    app.resources = std::move(resources);
    brivane::ResidualRadarViewModel::Dependencies deps;
    deps.scheduler = scene.scheduler;
    deps.readApplication = [app](const brivane::platform::FileURL&) { return app; };
    deps.fetchResources = [](const brivane::ApplicationModel& a) { return a; };
    deps.isApplicationRunning = [](const brivane::ApplicationModel&) { return false; };
    deps.layoutSeed = 1234;
    scene.model = brivane::ResidualRadarViewModel::make(std::move(deps));
    scene.model->handleDrop({app.url});
    scene.scheduler->drain();
    return scene;
}

void run(const char* name, const fs::path& home, std::vector<AppResource> resources) {
    using brivane::kit::FrameClock;
    Scene scene = reviewOf(home, std::move(resources));
    auto& model = *scene.model;
    if (!model.state().is<brivane::RadarState::Review>() || !model.prebakedMotion()) {
        std::fprintf(stderr, "%s: the scan did not reach the review\n", name);
        std::exit(1);
    }
    const auto& particles = model.system().particles;
    std::size_t leaves = 0;
    for (const auto& p : particles)
        leaves += p.depth == 3 ? 1 : 0;

    brivane::radar::ui::ParticleCloudCanvas canvas(scene.model);
    canvas.resize(kWidth, kHeight);
    canvas.motion().install(particles, model.system().links, *model.prebakedMotion());
    model.setShowEdgeLabels(true);
    for (const auto& p : particles) {
        if (p.resource() != nullptr && p.resource()->enumeratedChildren > 0) {
            model.setSelectedID(p.id);
            break;
        }
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        image.fill(Qt::transparent);
        canvas.render(&image);
    };

    // Until every particle is born and the selection's springs rest.
    auto& clock = FrameClock::shared();
    for (int i = 0; i < 6 * 60; ++i) {
        clock.advance(kStep);
        canvas.motion().tick();
    }
    paint();

    std::vector<double> stepped, still, tickOnly, paintOnly;
    for (int i = 0; i < gFrames; ++i) {
        clock.advance(kStep);
        const auto start = Clock::now();
        canvas.motion().tick();
        tickOnly.push_back(millisecondsSince(start));
        const auto painting = Clock::now();
        paint();
        paintOnly.push_back(millisecondsSince(painting));
        stepped.push_back(millisecondsSince(start));
    }
    for (int i = 0; i < gFrames; ++i) {
        clock.advance(kStep / 4);  // less than a step: the engine keeps its positions
        const auto start = Clock::now();
        canvas.motion().tick();
        paint();
        still.push_back(millisecondsSince(start));
        // Every fourth frame would step; it is not timed here.
        if (i % 4 == 3) {
            clock.advance(kStep);
            canvas.motion().tick();
        }
    }
    const Figures withStep = figuresOf(stepped);
    const Figures withoutStep = figuresOf(still);
    const Figures tick = figuresOf(tickOnly);
    const Figures painted = figuresOf(paintOnly);
    std::printf(
        "%s: %zu particles (%zu leaves), %zu links, %dx%d, labels on, a resource selected\n"
        "  frame with a force step:  median %.2f ms, worst %.2f ms\n"
        "    of which the step:      median %.2f ms, worst %.2f ms\n"
        "    of which the paint:     median %.2f ms, worst %.2f ms\n"
        "  frame without a step:     median %.2f ms, worst %.2f ms\n",
        name, particles.size(), leaves, model.system().links.size(), kWidth, kHeight,
        withStep.median, withStep.worst, tick.median, tick.worst, painted.median, painted.worst,
        withoutStep.median, withoutStep.worst);
    std::printf("  pictures painted: %zu of nodes (%zu kept), %zu of labels (%zu kept)\n",
                canvas.nodeSprites().paintedCount(), canvas.nodeSprites().size(),
                canvas.labelSprites().paintedCount(), canvas.labelSprites().size());
    if (const char* out = std::getenv("BRIVANE_BENCH_PICTURE")) {
        const std::string path = std::string(out) + "-" + std::to_string(particles.size()) + ".png";
        QImage shown(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        shown.fill(QColor(12, 24, 30));
        QPainter(&shown).drawImage(0, 0, image);
        shown.save(QString::fromStdString(path));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path home =
        fs::temp_directory_path() / ("brivane-radar-bench-" + std::to_string(::getpid()));
    fs::create_directories(home / "Tool.app/Contents");
    std::ofstream(home / "Tool.app/Contents/Info.plist") << "<plist/>";
    ::setenv("HOME", home.c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc > 1)
        gFrames = std::max(1, std::atoi(argv[1]));
    brivane::kit::FrameClock::shared().freeze(1000);

    // The largest graph: 1 application, 23 categories, 1,000 resources, 200 leaves.
    run("largest graph", home, fixtureResources(home / "largest", 1000));
    // 2,000 particles: 1 + 23 + 1,776 + 200.
    run("2,000 particles", home, fixtureResources(home / "two-thousand", 1776));

    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
