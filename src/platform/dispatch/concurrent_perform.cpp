#include "platform/dispatch/concurrent_perform.h"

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
    Iteration(std::size_t count, const std::function<void(std::size_t)>& fn)
        : count(count), fn(fn) {}

    const std::size_t count;
    // Only called while the caller waits: an index is taken only before `finished` reaches
    // count, and the caller returns only after that.
    const std::function<void(std::size_t)>& fn;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t finished = 0;
    std::exception_ptr firstError;

    void work() {
        while (true) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            std::exception_ptr error;
            try {
                fn(index);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (error && !firstError)
                firstError = error;
            if (++finished == count)
                allDone.notify_all();
        }
    }
};

}  // namespace

void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& fn,
                       QualityOfService qos) {
    if (count == 0)
        return;
    auto iteration = std::make_shared<Iteration>(count, fn);
    const std::size_t threads = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min(count, threads) - 1;
    const DispatchQueue queue = globalQueue(qos);
    for (std::size_t i = 0; i < helpers; ++i) {
        queue.async([iteration] { iteration->work(); });
    }
    iteration->work();
    std::unique_lock lock(iteration->mutex);
    iteration->allDone.wait(lock, [&] { return iteration->finished == iteration->count; });
    if (iteration->firstError)
        std::rethrow_exception(iteration->firstError);
}

}  // namespace brivane::platform
