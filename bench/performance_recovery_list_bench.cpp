// The Disabled Items sheet over 5,000 records (4,000 backed-up background items and 1,000
// removed login items) in a temporary home: the records are a list view over the view
// model's recovery rows, painted by one delegate, so neither a widget nor a text is made
// for a record out of sight. Prints the time the view model takes to list the records, and
// the time to the sheet's first painted frame.
//   QT_QPA_PLATFORM=offscreen performance_recovery_list_bench
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_clock.h"
#include "performance/ui/performance_disabled_launch_items_sheet.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "temporary_tree.h"

namespace {

using brivane::bench::millisecondsSince;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

}  // namespace

int main(int argc, char** argv) {
    constexpr int kBackgroundItems = 4000;
    constexpr int kLoginItems = 1000;
    const brivane::bench::TemporaryTree tree("brivane-bench");
    const fs::path home = tree.path();
    ::setenv("HOME", home.c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    auto services = brivane::PerformanceViewModelServices::live();
    const auto now = std::chrono::system_clock::now();
    // The records as a run leaves them: each backup bundle with its manifest, the plist
    // gone from its place; each login record with its application gone.
    for (int i = 0; i < kBackgroundItems; ++i) {
        brivane::DisabledLaunchItemBackupManifest manifest;
        manifest.id = brivane::platform::Uuid::random();
        manifest.createdAt = now - std::chrono::minutes(i);
        manifest.label = "com.vendor" + std::to_string(i % 97) + ".agent" + std::to_string(i);
        manifest.originalPath =
            (home / "Library/LaunchAgents" / (*manifest.label + ".plist")).string();
        manifest.backupPath = services.backupStore.rootURL()
                                  .appendingPathComponent(manifest.id.string(), true)
                                  .appendingPathComponent(*manifest.label + ".plist")
                                  .path();
        manifest.launchdDomain = "gui/501";
        fs::create_directories(fs::path(manifest.backupPath).parent_path());
        std::ofstream(manifest.backupPath) << "<plist/>";
        services.backupStore.writeManifest(manifest);
    }
    for (int i = 0; i < kLoginItems; ++i) {
        brivane::DisabledLoginItemManifest manifest;
        manifest.id = brivane::platform::Uuid::random();
        manifest.createdAt = now - std::chrono::minutes(i);
        manifest.name = "Application " + std::to_string(i);
        manifest.originalPath = (home / "Applications" / (manifest.name + ".app")).string();
        services.loginItemStore.writeManifest(manifest);
    }

    auto start = Clock::now();
    auto model = brivane::PerformanceOptimizationViewModel::create(services);
    model->reloadDisabledLaunchItems();
    model->reloadDisabledLoginItems();
    const double listed = millisecondsSince(start);
    const int records =
        static_cast<int>(model->disabledLaunchItems().size() + model->disabledLoginItems().size());

    start = Clock::now();
    brivane::performance::ui::PerformanceDisabledLaunchItemsSheet sheet(model);
    sheet.show();
    QApplication::processEvents();
    sheet.grab();
    const double firstPaint = millisecondsSince(start);

    std::printf(
        "%d recovery records: listed from disk %.1f ms, first paint %.1f ms (budget "
        "200), rows %d, scrolls %s\n",
        records, listed, firstPaint, sheet.list()->model()->rowCount(),
        sheet.list()->verticalScrollBar()->maximum() > 0 ? "yes" : "no");
    return firstPaint < 200 ? 0 : 1;
}
