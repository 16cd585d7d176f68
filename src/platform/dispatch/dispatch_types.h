// The vocabulary shared by the dispatch types: a unit of work, the quality-of-service
// classes, and the deadline arithmetic every timed wait uses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

namespace brivane::platform {

// A unit of work handed to a queue.
using DispatchTask = std::function<void()>;

// Most urgent first; the pool starts waiting work of a higher class before a lower one.
enum class QualityOfService {
    userInteractive,
    userInitiated,
    standard,  // the platform's "default" class
    utility,
    background,
};

namespace detail {

// now + timeout, saturating, so a "wait for ever" duration cannot overflow the clock. A
// negative or zero timeout is a deadline that has already passed.
inline std::chrono::steady_clock::time_point deadlineAfter(std::chrono::nanoseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    if (timeout <= timeout.zero()) {
        return now;
    }
    if (timeout >= Clock::time_point::max() - now) {
        return Clock::time_point::max();
    }
    return now + std::chrono::duration_cast<Clock::duration>(timeout);
}

// Waits until ready() holds or the deadline passes; returns ready().
template <class Ready>
bool waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               std::chrono::steady_clock::time_point deadline, Ready ready) {
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        condition.wait(lock, ready);
        return true;
    }
    return condition.wait_until(lock, deadline, ready);
}

// Runs a task and reports an exception that escapes it on standard error instead of letting
// it take down a worker thread (and with it every queue that shares the thread).
void runReportingErrors(std::string_view where, const DispatchTask& task) noexcept;

}  // namespace detail
}  // namespace brivane::platform
