// The junk manager's file table with one focused node of 100,000 findings, in the real
// screen offscreen: the table is a tree view over the file-table rows painted by one
// delegate with one row height, so no widget and no height pass is made per row. Prints
// the time to the first painted frame and the time to re-sort by name and paint again.
// The findings are made in memory; nothing is read from or written to disk. Beside each
// wall time it prints the processor time the process spent (all threads), which a loaded
// machine does not inflate the way it does the wall time. The list paints after a small
// manager has painted once, so the process's one-time start-up costs are not counted in it.
#include <time.h>

#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_clock.h"
#include "junk/ui/manager/junk_manager_panes.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

using brivane::bench::millisecondsSince;

double processMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kFindings = 100000;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    auto scheduler = std::make_shared<brivane::platform::VirtualScheduler>();
    const auto managerOver = [&](int findings) {
        auto model =
            brivane::JunkCleanupViewModel::create(brivane::testing::quietServices(scheduler));
        brivane::ScanNodeList files;
        files.reserve(static_cast<std::size_t>(findings));
        for (int i = 0; i < findings; ++i) {
            // Names that collate apart from their byte order, sizes with many ties.
            const std::string name =
                (i % 2 ? "Cache " : "cache ") + std::to_string((i * 7919) % findings);
            files.push_back(brivane::testing::junkLeaf(name, 4096 * (1 + i % 500), i % 3 == 0,
                                                       "/Users/me/Library/Caches/x/" + name));
        }
        model->adoptScanResult(brivane::testing::resultWith({brivane::testing::junkGroup(
            "System Junk", {brivane::testing::junkGroup("User Caches", std::move(files))})}));
        model->openManager(brivane::JunkCleanupManagerCategory::systemJunk);
        return model;
    };

    // A fresh process pays once for loading its fonts, styles and the first window, as
    // the app does at start-up, not per list: a small manager paints first, untimed
    // beside the list (printed apart), so the figure is the long list's own.
    double startUpPaint = 0;
    {
        const auto start = Clock::now();
        brivane::junk::ui::JunkCleanupManagerView warmUp(managerOver(20), {});
        warmUp.resize(1248, 760);
        warmUp.show();
        QApplication::processEvents();
        warmUp.grab();
        startUpPaint = millisecondsSince(start);
    }

    auto model = managerOver(kFindings);
    {
        const auto start = Clock::now();
        const double startProcessor = processMilliseconds();
        brivane::junk::ui::JunkCleanupManagerView manager(model, {});
        manager.resize(1248, 760);
        manager.show();
        QApplication::processEvents();
        manager.grab();
        const double firstPaint = millisecondsSince(start);
        const double firstPaintProcessor = processMilliseconds() - startProcessor;

        const auto sort = Clock::now();
        const double sortProcessor = processMilliseconds();
        manager.controller().chooseSortOrder(brivane::JunkManagerSortOrder::name);
        QApplication::processEvents();
        manager.grab();
        const double sorted = millisecondsSince(sort);
        const double sortedProcessor = processMilliseconds() - sortProcessor;

        std::printf(
            "%d findings under one node: first paint %.1f ms (goal 200; processor %.1f ms), "
            "re-sort by name %.1f ms (goal 300; processor %.1f ms) (rows %d; the start-up "
            "paint of 20 findings before it %.1f ms)\n",
            kFindings, firstPaint, firstPaintProcessor, sorted, sortedProcessor,
            manager.fileTable()->tree()->model()->rowCount(), startUpPaint);
        std::fflush(stdout);
    }
    // The history reload the screen started on appear runs out, so the model can go.
    scheduler->advance(std::chrono::hours(1));
    return 0;
}
