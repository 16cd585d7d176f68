// The execution screen over a run of 500 tasks: the task rows are a list view over the
// view model's rows of the run, painted by one delegate, so the card keeps its height and
// the rows scroll inside it. Prints the time to the first painted frame of the running
// screen. Then, once the run is done and the hero has come to rest, the share of one core
// the process takes over the idle seconds asked for (10 by default; 0 skips it), counted
// as process CPU time, not wall time. Runs offscreen in a temporary home.
//   QT_QPA_PLATFORM=offscreen performance_execution_list_bench [idle seconds]
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/kit/frame_clock.h"
#include "bench_clock.h"
#include "performance/ui/performance_execution_view.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/qt/qt_main_executor.h"
#include "temporary_tree.h"

namespace {

using brivane::bench::millisecondsSince;
using Clock = std::chrono::steady_clock;

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the event loop for `seconds` of wall time.
void runFor(double seconds) {
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
    QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kTasks = 500;
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10;
    const brivane::bench::TemporaryTree tree("brivane-bench");
    ::setenv("HOME", tree.path().c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    brivane::platform::qt::installQtMainExecutor();

    auto services = brivane::PerformanceViewModelServices::live();
    // Each task ends at once; the report comes back through the main queue.
    services.runBatch = [](const std::vector<brivane::PerformanceTask>&, bool, const auto&,
                           const auto&, const auto&) {
        brivane::PerformanceExecutionReport report;
        report.mode = brivane::PerformanceExecutionMode::live;
        return report;
    };
    auto model = brivane::PerformanceOptimizationViewModel::create(services);
    std::vector<brivane::PerformanceTask> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        brivane::PerformanceTask::Parameters p;
        p.kind = i % 2 == 0 ? brivane::PerformanceTaskKind::flushDNS
                            : brivane::PerformanceTaskKind::reindexSpotlight;
        p.title = "Maintenance task " + std::to_string(i + 1);
        p.safetyDecision = brivane::PerformanceSafetyDecision::allowAuto();
        tasks.push_back(brivane::PerformanceTask(std::move(p)));
    }
    if (!model->startExecution(brivane::PerformanceDetailCategory::maintenance, tasks, true)) {
        std::fprintf(stderr, "the run did not start\n");
        return 1;
    }

    const auto start = Clock::now();
    brivane::performance::ui::PerformanceExecutionProgressView screen(model);
    screen.resize(1120, 760);
    screen.show();
    QApplication::processEvents();
    screen.grab();
    const double firstPaint = millisecondsSince(start);
    std::printf(
        "%d execution tasks: first paint %.1f ms (budget 200), card %d tall, rows %d, "
        "scrolls %s\n",
        kTasks, firstPaint, screen.card()->height(), screen.taskList()->model()->rowCount(),
        screen.taskList()->verticalScrollBar()->maximum() > 0 ? "yes" : "no");
    if (idleSeconds <= 0)
        return firstPaint < 200 ? 0 : 1;

    // The run ends after its minimum time; the hero springs to its pose and rests.
    runFor(3);
    if (!model->executionPresentation() ||
        model->executionPresentation()->phase !=
            brivane::PerformanceExecutionPresentation::Phase::completed) {
        std::fprintf(stderr, "the run did not finish\n");
        return 1;
    }
    const double cpuBefore = processSeconds();
    const auto idleStart = Clock::now();
    runFor(idleSeconds);
    const double cpu = processSeconds() - cpuBefore;
    const double wall = millisecondsSince(idleStart) / 1000;
    std::printf(
        "finished screen at rest: %.2f%% of a core over %.1f s (goal under 3), frame "
        "clock %s, %d subscribers shown\n",
        100 * cpu / wall, wall,
        brivane::kit::FrameClock::shared().isRunning() ? "running" : "stopped",
        brivane::kit::FrameClock::shared().activeSubscriberCount());
    return firstPaint < 200 ? 0 : 1;
}
