// The uninstall list with 100,000 applications: the first paint of the view, then a sort
// by size through the view model and the repaint that follows. Run offscreen:
//   QT_QPA_PLATFORM=offscreen applications_uninstall_list_bench
#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>

#include "applications/ui/uninstall_list_view.h"
#include "applications/viewmodel/view_model_harness.h"
#include "bench_clock.h"

namespace {

using brivane::bench::millisecondsSince;

}  // namespace

// Loads generated applications into the view model untimed, then measures two steps on the same
// view: construction up to the first grabbed picture, and a change of sort order up to the next
// one. Both figures are printed, and the exit status is 0 only when each is strictly below its
// budget.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    brivane::testing::ViewModelHarness harness;
    auto& vm = harness.make();
    brivane::ApplicationsReport report;
    report.applications.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        auto app =
            brivane::testing::makeApp("App " + std::to_string((i * 7919) % 100'000),
                                      "/Applications/App" + std::to_string(i) + ".app",
                                      (static_cast<std::int64_t>(i) * 104'729) % 5'000'000'000,
                                      {{"/c/" + std::to_string(i), 4096}});
        report.applications.push_back(std::move(app));
    }
    vm.setReport(std::move(report));

    auto start = std::chrono::steady_clock::now();
    brivane::apps_ui::UninstallListView view(vm);
    view.resize(960, 700);
    view.show();
    // Handles the events that show() queued, so their cost lands in the first paint and not in the
    // sort.
    QApplication::processEvents();
    const QPixmap first = view.grab();
    const double firstPaint = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    vm.setUninstallSortOrder(brivane::UninstallSortOrder::size);
    const QPixmap sorted = view.grab();
    const double sort = millisecondsSince(start);

    std::printf(
        "apps: %d\nfirst paint: %.1f ms (budget 200)\nsize sort and repaint: %.1f ms (budget "
        "300)\n",
        view.items().rowCount(), firstPaint, sort);
    return firstPaint < 200 && sort < 300 ? 0 : 1;
}
