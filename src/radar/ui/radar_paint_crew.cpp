#include "radar/ui/radar_paint_crew.h"

#include <algorithm>

namespace brivane::radar::ui {

RadarPaintCrew::~RadarPaintCrew() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::size_t RadarPaintCrew::threadCount() const {
    const std::lock_guard lock(mutex_);
    return threads_.size();
}

void RadarPaintCrew::run(int helpers, const std::function<void()>& work) {
    const auto wanted = static_cast<std::size_t>(std::max(0, helpers));
    if (wanted > 0) {
        {
            const std::lock_guard lock(mutex_);
            while (threads_.size() < wanted) {
                const std::size_t index = threads_.size();
                threads_.emplace_back([this, index] { serve(index); });
            }
            work_ = &work;
            called_ = wanted;
            running_ = wanted;
            ++round_;
        }
        start_.notify_all();
    }
    work();
    if (wanted == 0)
        return;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    work_ = nullptr;
}

void RadarPaintCrew::serve(std::size_t index) {
    // A thread made during a round takes part in it: it has seen none.
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_)
            return;
        seen = round_;
        if (index >= called_)
            continue;
        const std::function<void()>* work = work_;
        lock.unlock();
        (*work)();
        lock.lock();
        if (--running_ == 0)
            done_.notify_one();
    }
}

}  // namespace brivane::radar::ui
