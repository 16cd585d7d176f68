#include "platform/dispatch/concurrent_perform.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane::platform {

namespace {

// Shared by the caller and the helpers it queued; a helper that starts after the caller
// has returned finds no index left and only drops its reference.
struct Iteration {
    Iteration(std::size_t count, std::size_t batch, const std::function<void(std::size_t)>& fn)
        : count(count), batch(batch), fn(fn) {}

    const std::size_t count;
    // Indices are taken this many at a time, so a long list of small iterations does not
    // pay for a shared counter at every one.
    const std::size_t batch;
    // Only called while the caller waits: an index is taken only before `finished` reaches
    // count, and the caller returns only after that.
    const std::function<void(std::size_t)>& fn;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::exception_ptr firstError;

    void work() {
        while (true) {
            const std::size_t first = next.fetch_add(batch, std::memory_order_relaxed);
            if (first >= count)
                return;
            const std::size_t end = std::min(count, first + batch);
            for (std::size_t index = first; index < end; ++index) {
                try {
                    fn(index);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!firstError)
                        firstError = std::current_exception();
                }
            }
            if (finished.fetch_add(end - first, std::memory_order_acq_rel) + (end - first) ==
                count) {
                std::lock_guard lock(mutex);
                allDone.notify_all();
            }
        }
    }
};

}  // namespace

void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& fn,
                       QualityOfService qos) {
    if (count == 0)
        return;
    // More threads than the processors it may use would only queue behind each other and
    // pay for waking up.
    const std::size_t threads = usableProcessorCount();
    // Small enough batches that every thread still gets a fair share of uneven iterations.
    const std::size_t batch = std::max<std::size_t>(1, count / (threads * 16));
    auto iteration = std::make_shared<Iteration>(count, batch, fn);
    const std::size_t helpers = std::min(count, threads) - 1;
    const DispatchQueue queue = globalQueue(qos);
    for (std::size_t i = 0; i < helpers; ++i) {
        queue.async([iteration] { iteration->work(); });
    }
    iteration->work();
    std::unique_lock lock(iteration->mutex);
    iteration->allDone.wait(lock, [&] {
        return iteration->finished.load(std::memory_order_acquire) == iteration->count;
    });
    if (iteration->firstError)
        std::rethrow_exception(iteration->firstError);
}

void concurrentPerformAbove(std::size_t serialLimit, std::size_t count,
                            const std::function<void(std::size_t)>& fn) {
    if (count > serialLimit) {
        concurrentPerform(count, fn);
        return;
    }
    for (std::size_t index = 0; index < count; ++index)
        fn(index);
}

std::size_t usableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace brivane::platform
