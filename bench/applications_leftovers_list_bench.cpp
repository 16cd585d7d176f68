// The leftovers pane with 100,000 installer files: the first paint of the pane, then a
// switch of the sort key from size to name and back, each with the repaint that follows.
// Run offscreen:
//   QT_QPA_PLATFORM=offscreen applications_leftovers_list_bench
#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>

#include "applications/ui/applications_manager_panes.h"
#include "applications/viewmodel/view_model_harness.h"
#include "bench_clock.h"

namespace {

using brivane::bench::millisecondsSince;

}  // namespace

// Fills a view model with synthetic installers before any clock starts, then times three steps in
// turn on one pane: building and painting it, sorting by name, sorting by size. The pane stays
// alive throughout, so each sort starts from the state the step before left. The exit status
// carries the verdict.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    brivane::testing::ViewModelHarness harness;
    auto& vm = harness.make();
    brivane::ApplicationsReport report;
    report.installers.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        brivane::InstallerArtifact installer;
        // 7919 shares no factor with 100,000, so each number turns up once but out of order: 0,
        // 7919, 15838, and at i = 13, 2947. The largest product, 791,892,081, still fits an int.
        installer.url = brivane::platform::FileURL("/home/u/Downloads/Installer " +
                                                   std::to_string((i * 7919) % 100'000) + ".dmg");
        installer.id = installer.url;
        installer.size = 1'000'000 + (static_cast<std::int64_t>(i) * 104'729) % 5'000'000'000;
        report.installers.push_back(std::move(installer));
    }
    vm.setReport(std::move(report));

    auto start = std::chrono::steady_clock::now();
    // Construction falls inside the first figure, since the clock is already running.
    brivane::apps_ui::LeftoversListPane pane(vm);
    pane.resize(960, 700);
    pane.show();
    QApplication::processEvents();
    const QPixmap first = pane.grab();
    const double firstPaint = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    vm.setLeftoversSortKey(brivane::LeftoverSortKey::name);
    // grab() renders the widget before it returns, so the figure includes the repaint without
    // another turn of the event loop.
    const QPixmap byName = pane.grab();
    const double toName = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    vm.setLeftoversSortKey(brivane::LeftoverSortKey::size);
    const QPixmap bySize = pane.grab();
    const double toSize = millisecondsSince(start);

    std::printf(
        "installers: %d\nfirst paint: %.1f ms (budget 200)\nsize to name and repaint: %.1f ms "
        "(budget 300)\nname to size and repaint: %.1f ms (budget 300)\n",
        vm.leftoversList().size(), firstPaint, toName, toSize);
    return firstPaint < 200 && toName < 300 && toSize < 300 ? 0 : 1;
}
