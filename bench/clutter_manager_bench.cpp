// The clutter manager over 100,000 large & old files: the table is a list view over the
// manager's rows, painted by one delegate with one row height, so no widget is made per
// row. Prints the time to the first painted frame, to re-sort by name and paint, and to
// re-sort by size and paint, each with the processor time the main thread spent on it
// (on a loaded machine the wall time also counts the waits for a processor). Runs
// offscreen in a temporary home; no file is read (the rows' icons wait for the icon
// cache, which the paint does not). The list paints after a small one has painted once,
// so the process's one-time start-up costs are not counted in it.
#include <QApplication>
#include <QListView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench_clock.h"
#include "clutter/ui/clutter_manager_panes.h"
#include "clutter/ui/clutter_manager_view.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "temporary_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

using brivane::bench::millisecondsSince;

// The main thread's processor time so far.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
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

    auto viewModel = brivane::ClutterViewModel::make();
    brivane::ClutterReport report;
    report.largeOldFiles.reserve(kItems);
    const char* extensions[] = {"mov", "zip", "pdf", "iso", "dmg", "bin"};
    const auto now = brivane::platform::wallNow();
    for (int i = 0; i < kItems; ++i) {
        brivane::ClutterFileItem item;
        const std::string folder = "Projects/Folder " + std::to_string(i % 611);
        item.url = brivane::platform::FileURL(
            (home / folder / ("Report " + std::to_string(i) + "." + extensions[i % 6])).string());
        item.id = item.url;
        item.size = 50'000'000 + static_cast<std::int64_t>((i * 7919) % 100'000) * 10'000;
        item.modifiedAt = now - std::chrono::hours(24 * (i % 900));
        item.kind = brivane::ClutterFileKind::largeOld;
        item.category = "Documents";
        report.largeOldFiles.push_back(std::move(item));
    }
    brivane::ClutterReport small;
    small.largeOldFiles = {report.largeOldFiles.begin(), report.largeOldFiles.begin() + 20};
    viewModel->setReport(std::move(report));

    // A fresh process pays once for loading its fonts, styles and the first window, as
    // the app does at start-up, not per list: the same manager over 20 files paints
    // first, untimed beside the list and printed apart, so the figure is the long list's
    // own.
    double startUpPaint = 0;
    {
        auto warmUpModel = brivane::ClutterViewModel::make();
        warmUpModel->setReport(std::move(small));
        const auto start = Clock::now();
        brivane::clutter_ui::ClutterManagerView warmUp(
            warmUpModel, brivane::ClutterManagerCategory::largeOldFiles);
        warmUp.resize(1248, 780);
        warmUp.show();
        QApplication::processEvents();
        warmUp.grab();
        startUpPaint = millisecondsSince(start);
    }

    const auto start = Clock::now();
    const double startCpu = threadMilliseconds();
    brivane::clutter_ui::ClutterManagerView manager(viewModel,
                                                    brivane::ClutterManagerCategory::largeOldFiles);
    manager.resize(1248, 780);
    manager.show();
    QApplication::processEvents();
    manager.grab();
    const double firstPaint = millisecondsSince(start);
    const double firstPaintCpu = threadMilliseconds() - startCpu;

    const auto byName = Clock::now();
    const double byNameCpu = threadMilliseconds();
    manager.manager().setSortOrder(brivane::ClutterSortOrder::name);
    QApplication::processEvents();
    manager.grab();
    const double nameSort = millisecondsSince(byName);
    const double nameSortCpu = threadMilliseconds() - byNameCpu;

    const auto bySize = Clock::now();
    const double bySizeCpu = threadMilliseconds();
    manager.manager().setSortOrder(brivane::ClutterSortOrder::size);
    QApplication::processEvents();
    manager.grab();
    const double sizeSort = millisecondsSince(bySize);
    const double sizeSortCpu = threadMilliseconds() - bySizeCpu;

    std::printf(
        "%d large & old files: first paint %.1f ms (goal 200; main thread %.1f ms), sort by "
        "name %.1f ms (goal 300; %.1f ms), sort by size %.1f ms (goal 300; %.1f ms) (rows %d; the "
        "start-up paint of 20 files before it %.1f ms)\n",
        kItems, firstPaint, firstPaintCpu, nameSort, nameSortCpu, sizeSort, sizeSortCpu,
        manager.tablePane()->list()->model()->rowCount(), startUpPaint);
    return 0;
}
