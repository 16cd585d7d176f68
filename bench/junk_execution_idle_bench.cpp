// The junk execution page after a removal, offscreen on the real frame clock: once the
// hero's spring has settled nothing moves, so the page should cost next to nothing. Prints
// the process's processor time over ten seconds as a share of one core, for the finished
// page and, to compare, for the page while a removal runs (the hero breathes, the spinner
// turns).
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "junk/ui/junk_execution_view.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_review_controller.h"
#include "junk/viewmodel/junk_test_support.h"

namespace {

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the event loop for `seconds` and returns the processor time it took per second.
double shareOfACore(double seconds) {
    const double cpu = processSeconds();
    const double wall = monotonicSeconds();
    // A loop of its own: quitting the application's would close its windows.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = monotonicSeconds() - wall;
    if (elapsed < seconds * 0.9) {
        std::fprintf(stderr, "the event loop ran %.2f s instead of %.0f s\n", elapsed, seconds);
        std::exit(1);
    }
    return (processSeconds() - cpu) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr double kSettle = 2;
    constexpr double kMeasure = 10;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    auto scheduler = std::make_shared<brivane::platform::VirtualScheduler>();
    auto model = brivane::JunkCleanupViewModel::create(brivane::testing::quietServices(scheduler));
    brivane::JunkReviewController controller(*model);
    QWidget window;
    window.resize(1248, 760);
    auto* page = new brivane::junk::ui::JunkExecutionView(
        {*model, controller,
         [](const std::optional<brivane::Animation>&, const std::function<void()>& action) {
             action();
         }},
        &window);
    page->setGeometry(window.rect());
    page->show();
    window.show();

    using State = brivane::JunkFileRemovalState;
    page->present(State::running(brivane::JunkCleanupManagerCategory::systemJunk, 40, 12,
                                 "com.example.cache"),
                  false);
    shareOfACore(kSettle);
    const double running = shareOfACore(kMeasure);

    page->present(State::finished(brivane::testing::removalReport(
                      brivane::JunkCleanupManagerCategory::systemJunk, 40, 0, 0)),
                  false);
    shareOfACore(kSettle);  // the hero springs to its resting pose
    const double finished = shareOfACore(kMeasure);

    std::printf(
        "junk execution page, processor time over %.0f s as a share of one core: running %.1f%%, "
        "finished %.1f%% (goal under 3%%)\n",
        kMeasure, running * 100, finished * 100);
    std::fflush(stdout);
    delete page;
    scheduler->advance(std::chrono::hours(1));
    return 0;
}
