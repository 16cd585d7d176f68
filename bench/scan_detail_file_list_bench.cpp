// The Smart Care scan detail over one category of 100,000 findings: the file list is a
// tree view over the junk file table, painted by one delegate with one row height, and
// ordered on name keys made once per arrangement. Prints the time to the first painted
// frame of the screen and the time to sort the list by name and back by size, each
// painted again, then the first paint of a second view of the same module, once the
// process's fonts are loaded. Runs offscreen.
#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_clock.h"
#include "platform/dispatch/scheduler.h"
#include "smartcare/any_scanner_module.h"
#include "smartcare/ui/scan_detail_view.h"

namespace {

using Clock = std::chrono::steady_clock;

using brivane::bench::millisecondsSince;

}  // namespace

int main(int argc, char** argv) {
    constexpr int kItems = 100000;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    brivane::ScanNodeList leaves;
    leaves.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        brivane::ScanNode::Fields f;
        f.name = "com.vendor" + std::to_string(i % 977) + ".cache " + std::to_string(i);
        f.path = "/Users/me/Library/Caches/" + f.name;
        f.size = 1000 + (static_cast<std::int64_t>(i) * 7919) % 500000;
        f.isDefaultSelected = i % 2 == 0;
        leaves.push_back(brivane::makeScanNode(std::move(f)));
    }
    brivane::ScanNode::Fields category;
    category.name = "User Cache Files";
    category.children = std::move(leaves);
    brivane::ScanNode::Fields group;
    group.name = "System Junk";
    group.children = brivane::ScanNodeList{brivane::makeScanNode(std::move(category))};
    brivane::ScanEngineResult result;
    result.rootNodes = {brivane::makeScanNode(std::move(group))};

    brivane::platform::VirtualScheduler scheduler;
    brivane::BaseScanModule::Configuration configuration;
    configuration.id = "disk";
    configuration.name = "Disk";
    configuration.scheduler = &scheduler;
    auto base = std::make_shared<brivane::BaseScanModule>(std::move(configuration));
    auto module = brivane::AnyScannerModule::wrap(base);
    base->setScanResult(std::move(result));
    module->syncFinalState();
    scheduler.runUntilIdle();

    // Shows a new view of the module and paints it once.
    const auto paintView = [](brivane::smartcare::ui::ScanDetailView& shown) {
        shown.resize(1248, 760);
        shown.show();
        QApplication::processEvents();
        shown.grab();
    };

    const auto start = Clock::now();
    brivane::smartcare::ui::ScanDetailView view(module, {});
    paintView(view);
    const double firstPaint = millisecondsSince(start);

    const auto byName = Clock::now();
    view.setSortOrder(brivane::ScanDetailSortOrder::name);
    QApplication::processEvents();
    view.grab();
    const double nameSort = millisecondsSince(byName);

    const auto bySize = Clock::now();
    view.setSortOrder(brivane::ScanDetailSortOrder::size);
    QApplication::processEvents();
    view.grab();
    const double sizeSort = millisecondsSince(bySize);

    // The first paint above also pays once for the process's fonts and styles, which the
    // app has loaded before any detail opens: a second view of the same module, painted
    // now, gives the screen's own first paint.
    const auto again = Clock::now();
    {
        brivane::smartcare::ui::ScanDetailView second(module, {});
        paintView(second);
    }
    const double warmPaint = millisecondsSince(again);

    std::printf(
        "%d rows: first paint %.1f ms, sort by name %.1f ms, sort by size %.1f ms (rows %d); "
        "first paint with the process started %.1f ms\n",
        kItems, firstPaint, nameSort, sizeSort, view.fileList()->model()->rowCount(), warmPaint);
    return 0;
}
