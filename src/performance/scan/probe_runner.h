// Runs a probe that may block for a long time (a volume query, a folder enumeration) on a
// utility worker and waits for it only until a deadline. A probe past its deadline is
// abandoned, not interrupted: it finishes on its worker and its late result is dropped.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "performance/scan/performance_probe_outcome.h"
#include "platform/dispatch/dispatch_group.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

// Carries one result from the worker to the waiting caller. Shared by both, so whichever
// lets go last frees it, with any value still inside.
template <class Value>
class PerformanceProbeResultBox {
  public:
    void store(std::optional<Value> value) {
        std::lock_guard guard(lock_);
        storedValue_ = std::move(value);
    }
    std::optional<Value> take() {
        std::lock_guard guard(lock_);
        return std::exchange(storedValue_, std::nullopt);
    }

  private:
    std::mutex lock_;
    std::optional<Value> storedValue_;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// How long to wait for a probe given `timeout` seconds: the whole milliseconds of it, so
// a positive time-out under 1 ms waits not at all. Absent for 0, a negative time-out or
// NaN, which run the probe inline. Too large to count in nanoseconds (or infinite): wait
// without limit.
std::optional<std::chrono::nanoseconds> probeWaitDuration(double timeout);

// A probe that throws has yielded nothing.
template <class Probe>
auto callProbe(Probe& probe) noexcept -> std::invoke_result_t<Probe&> {
    try {
        return probe();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace detail

// Runs `probe` (a callable returning std::optional<Value>) with a deadline of `timeout`
// seconds and never blocks the caller beyond it. Never throws. The probe is kept by value
// on the worker until it returns, so whatever it captures must own its data: after a
// time-out the caller's frame may be gone while the probe still runs.
template <class Probe>
auto runPerformanceProbe(double timeout, Probe probe)
    -> PerformanceProbeOutcome<typename std::invoke_result_t<Probe&>::value_type> {
    using Result = std::invoke_result_t<Probe&>;
    static_assert(detail::IsOptional<Result>::value, "a probe returns std::optional<Value>");
    using Value = typename Result::value_type;
    using Outcome = PerformanceProbeOutcome<Value>;

    const auto outcomeOf = [](Result result) {
        return result ? Outcome::success(std::move(*result)) : Outcome::unavailable();
    };

    const auto wait = detail::probeWaitDuration(timeout);
    if (!wait)
        return outcomeOf(detail::callProbe(probe));

    auto box = std::make_shared<PerformanceProbeResultBox<Value>>();
    platform::DispatchGroup group;
    group.enter();
    try {
        platform::globalQueue(platform::QualityOfService::utility)
            .async([box, group, probe = std::move(probe)]() mutable {
                // Published under the box's lock before the group is left, so a caller
                // whose wait succeeds always finds it.
                box->store(detail::callProbe(probe));
                group.leave();
            });
    } catch (...) {
        group.leave();
        return Outcome::unavailable();  // no worker to run it on
    }
    if (!group.wait(*wait))
        return Outcome::timedOut();
    return outcomeOf(box->take());
}

}  // namespace brivane
