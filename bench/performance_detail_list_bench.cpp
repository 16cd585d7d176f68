// The detail manager over 100,000 background items: the list is a view over the view
// model's rows, painted by one delegate with one row height, so neither a widget nor a
// height pass is made per row, and the rows point into the report's own list. Prints the
// time to the first painted frame of the category (and the main thread's CPU time in it)
// and the time to re-sort it the other way and paint again, then the first paint of a
// second manager over the same rows, once the process's fonts are loaded. Runs offscreen in a
// temporary home; the items' files are taken as present. With BRIVANE_BENCH_QT_POOL=N, Qt's global
// pool (which splits large fills) is capped at N threads first, to weigh that remedy.
#include <QApplication>
#include <QListView>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench_clock.h"
#include "performance/ui/performance_detail_manager_view.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "temporary_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
using brivane::PerformanceDetailCategory;

using brivane::bench::millisecondsSince;

double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kItems = 100000;
    namespace fs = std::filesystem;
    const brivane::bench::TemporaryTree tree("brivane-bench");
    const fs::path home = tree.path();
    ::setenv("HOME", home.c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (const char* pool = std::getenv("BRIVANE_BENCH_QT_POOL"); pool != nullptr && *pool != 0)
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, std::atoi(pool)));

    auto services = brivane::PerformanceViewModelServices::live();
    services.fileExists = [](const std::string&) { return true; };
    auto model = brivane::PerformanceOptimizationViewModel::create(services);
    brivane::PerformanceOptimizationReport report;
    report.backgroundItems.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        brivane::PerformanceTask::Parameters p;
        p.kind = brivane::PerformanceTaskKind::backgroundItem;
        p.title = "com.vendor" + std::to_string(i % 977) + ".agent" + std::to_string(i);
        p.targetPath = (home / "Library/LaunchAgents" / (p.title + ".plist")).string();
        p.safetyDecision = brivane::PerformanceSafetyDecision::allowManual();
        p.runtimeState = i % 3 == 0 ? brivane::LaunchdRuntimeState::loadedRunning(100 + i)
                                    : brivane::LaunchdRuntimeState::unloaded();
        report.backgroundItems.push_back(brivane::PerformanceTask(std::move(p)));
    }
    model->presentReview(std::move(report), PerformanceDetailCategory::backgroundItems, {});

    // Shows a new manager on the category and paints it once.
    const auto paintManager = [](brivane::performance::ui::PerformanceDetailManagerView& shown) {
        shown.resize(1100, 760);
        shown.reset(PerformanceDetailCategory::backgroundItems);
        shown.show();
        QApplication::processEvents();
        shown.grab();
    };

    const double mainBefore = threadMilliseconds();
    const auto start = Clock::now();
    brivane::performance::ui::PerformanceDetailManagerView manager(model, {});
    paintManager(manager);
    const double firstPaint = millisecondsSince(start);
    const double firstPaintCPU = threadMilliseconds() - mainBefore;

    const auto flip = Clock::now();
    manager.setSortDirection(brivane::PerformanceSortDirection::descending);
    QApplication::processEvents();
    manager.grab();
    const double flipped = millisecondsSince(flip);

    // The first paint above also pays once for the process's fonts and styles, which the
    // app has loaded before any list opens: a second manager over the same rows, painted
    // now, gives the list's own first paint.
    const double againBefore = threadMilliseconds();
    const auto again = Clock::now();
    {
        brivane::performance::ui::PerformanceDetailManagerView second(model, {});
        paintManager(second);
    }
    const double warmPaint = millisecondsSince(again);
    const double warmPaintCPU = threadMilliseconds() - againBefore;

    // The main thread's own time says what the first paint costs when the machine is busy.
    std::printf(
        "%d background items: first paint %.1f ms (main thread's CPU %.1f ms), "
        "direction flip %.1f ms (rows %d, Qt pool %d); first paint with the process "
        "started %.1f ms (main thread's CPU %.1f ms)\n",
        kItems, firstPaint, firstPaintCPU, flipped, manager.list()->model()->rowCount(),
        QThreadPool::globalInstance()->maxThreadCount(), warmPaint, warmPaintCPU);
    return 0;
}
