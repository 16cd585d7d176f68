#include "performance/scan/probe_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "performance/scan/performance_scan_context.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// A worker that kept a reference into a caller's frame that has returned is caught only
// with this on.
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=1";
}
#endif

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A gate a probe waits at until the test opens it.
class Gate {
  public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

bool eventually(const std::function<bool()>& condition) {
    const auto until = Clock::now() + 20s;
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(ProbeRunner, ReportsValueOrNoValueWithinTheDeadline) {
    EXPECT_EQ(runPerformanceProbe(5.0, [] { return std::optional<int>(42); }),
              PerformanceProbeOutcome<int>::success(42));
    EXPECT_EQ(runPerformanceProbe(5.0, [] { return std::optional<int>(); }),
              PerformanceProbeOutcome<int>::unavailable());
    // A probe that throws has yielded nothing; the runner itself never throws.
    EXPECT_EQ(
        runPerformanceProbe(5.0, []() -> std::optional<int> { throw std::runtime_error("x"); }),
        PerformanceProbeOutcome<int>::unavailable());
    EXPECT_EQ(
        runPerformanceProbe(0.0, []() -> std::optional<int> { throw std::runtime_error("x"); }),
        PerformanceProbeOutcome<int>::unavailable());
}

// What a probe leaves behind, owned jointly by the test and the probe.
struct LateProbeTrace {
    Gate gate;
    std::atomic<bool> finished{false};
    std::weak_ptr<std::string> result;
};

// Runs a probe that outlives its deadline from a frame that is gone by the time the probe
// ends, so a worker that kept a reference into the caller's stack would be caught.
PerformanceProbeOutcome<std::shared_ptr<std::string>> runAbandonedProbe(
    const std::shared_ptr<LateProbeTrace>& trace, double timeout) {
    const std::string callerLocal = "volume at /";
    return runPerformanceProbe(timeout, [trace, callerLocal] {
        trace->gate.pass();
        auto value = std::make_shared<std::string>(callerLocal);
        trace->result = value;
        trace->finished = true;
        return std::optional(value);
    });
}

TEST(ProbeRunner, AbandonsAProbePastItsDeadlineAndDropsItsLateResult) {
    auto trace = std::make_shared<LateProbeTrace>();
    const auto start = Clock::now();
    const auto outcome = runAbandonedProbe(trace, 0.1);
    const auto waited = Clock::now() - start;

    EXPECT_TRUE(outcome.isTimedOut());
    EXPECT_EQ(performanceProbeOutcomeKindName(outcome.kind()), "timedOut");
    EXPECT_EQ(outcome.value(), std::nullopt);
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 30s);  // held to its deadline, not to the probe, which never ends

    trace->gate.open();
    ASSERT_TRUE(eventually([&] { return trace->finished.load(); }));
    // The late value was stored into the abandoned box and freed with it.
    EXPECT_TRUE(eventually([&] { return trace->result.expired(); }));
}

TEST(ProbeRunner, ShortTimeOutsWaitWholeMillisecondsOnly) {
    // Under one millisecond: no wait at all, so a probe still running has timed out.
    auto trace = std::make_shared<LateProbeTrace>();
    const auto start = Clock::now();
    EXPECT_TRUE(runAbandonedProbe(trace, 0.0009).isTimedOut());
    EXPECT_LT(Clock::now() - start, 30s);
    trace->gate.open();
    ASSERT_TRUE(eventually([&] { return trace->result.expired() && trace->finished; }));

    const struct {
        double timeout;
        std::optional<std::chrono::nanoseconds> wait;
    } cases[] = {
        {1.5, 1500ms},
        {0.0009, 0ms},
        {0.0025, 2ms},
        {0.0, std::nullopt},
        {-1.0, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::chrono::nanoseconds::max()},
        {1e300, std::chrono::nanoseconds::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::probeWaitDuration(c.timeout), c.wait) << c.timeout;
}

TEST(ProbeRunner, RunsInlineWithoutADeadlineWhenTheTimeOutIsNotPositive) {
    for (const double timeout : {0.0, -2.0, std::nan("")}) {
        const auto caller = std::this_thread::get_id();
        const auto start = Clock::now();
        const auto outcome = runPerformanceProbe(timeout, [caller] {
            std::this_thread::sleep_for(60ms);
            return std::optional<bool>(std::this_thread::get_id() == caller);
        });
        EXPECT_EQ(outcome, PerformanceProbeOutcome<bool>::success(true)) << timeout;
        EXPECT_GE(Clock::now() - start, 60ms);
    }
}

TEST(ProbeRunner, ParallelRunsKeepTheirOwnResults) {
    constexpr int kRuns = 8;
    std::vector<std::optional<int>> results(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
        threads.emplace_back([i, &results] {
            const auto outcome = runPerformanceProbe(10.0, [i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5 * (kRuns - i)));
                return std::optional<int>(i);
            });
            results[static_cast<std::size_t>(i)] = outcome.value();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kRuns; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)], i);
}

TEST(PerformanceScanContext, DefaultsAndExecutabilityTest) {
    const auto before = platform::wallNow();
    const PerformanceScanContext context;
    EXPECT_EQ(context.volumeProbeTimeout, 1.5);
    EXPECT_EQ(context.mailProbeTimeout, 1.5);
    EXPECT_GE(context.now, before);

    testing::TempDir dir;
    const std::string tool = dir.writeExecutable("tool", "#!/bin/sh\n");
    const std::string plain = dir.write("plain", "data");
    ::chmod(plain.c_str(), 0644);
    dir.mkdir("folder");
    ::symlink(tool.c_str(), (dir / "link").c_str());
    EXPECT_TRUE(context.isExecutableFile(tool));
    EXPECT_TRUE(context.isExecutableFile(dir / "link"));
    EXPECT_FALSE(context.isExecutableFile(plain));
    EXPECT_FALSE(context.isExecutableFile(dir / "folder"));
    EXPECT_FALSE(context.isExecutableFile(dir / "missing"));
    EXPECT_FALSE(context.isExecutableFile(""));
}

TEST(PerformanceScanContext, ADefaultContextLooksForToolsUnderTheSystemRoot) {
    const testing::ScopedSystemRoot root;
    root.dir().writeExecutable("usr/bin/tmutil", "#!/bin/sh\n");
    const PerformanceScanContext context;
    EXPECT_TRUE(context.isExecutableFile("/usr/bin/tmutil"));
    // The machine's own tools are outside the root and not seen.
    ASSERT_TRUE(isExecutableFileAtPath("/bin/sh"));
    EXPECT_FALSE(context.isExecutableFile("/bin/sh"));
}

TEST(PerformanceScanContext, ProbesRunThroughTheRunnerFromACopiedContext) {
    PerformanceScanContext context;
    context.volumeCapacity = [](const std::string& path) {
        return std::optional(PerformanceVolumeCapacitySnapshot{path, 1000, 5000, std::nullopt});
    };
    context.volumeProbeTimeout = 5;
    const auto outcome = runPerformanceProbe(
        context.volumeProbeTimeout, [probe = context.volumeCapacity] { return probe("/"); });
    EXPECT_EQ(outcome, PerformanceProbeOutcome<PerformanceVolumeCapacitySnapshot>::success(
                           {"/", 1000, 5000, std::nullopt}));
}

}  // namespace
}  // namespace brivane
