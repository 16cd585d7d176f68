#include "radar/ui/radar_paint_crew.h"

#include <algorithm>

namespace brivane::radar::ui {

RadarPaintCrew::~RadarPaintCrew() {
    stopping_.store(true, std::memory_order_release);
    for (const std::unique_ptr<Seat>& seat : seats_) {
        seat->round.fetch_add(1, std::memory_order_release);
        seat->round.notify_one();
    }
    for (std::thread& thread : threads_)
        thread.join();
}

void RadarPaintCrew::run(int helpers, const std::function<void()>& work) {
    const auto wanted = static_cast<std::size_t>(std::max(0, helpers));
    while (threads_.size() < wanted) {
        seats_.push_back(std::make_unique<Seat>());
        threads_.emplace_back([this, seat = seats_.back().get()] { serve(*seat); });
    }
    work_ = &work;
    running_.store(static_cast<int>(wanted), std::memory_order_relaxed);
    ++round_;
    for (std::size_t i = 0; i < wanted; ++i) {
        seats_[i]->round.store(round_, std::memory_order_release);
        seats_[i]->round.notify_one();
    }
    work();
    for (int left = running_.load(std::memory_order_acquire); left != 0;
         left = running_.load(std::memory_order_acquire))
        running_.wait(left, std::memory_order_acquire);
}

void RadarPaintCrew::serve(Seat& seat) {
    std::uint32_t seen = 0;
    for (;;) {
        seat.round.wait(seen, std::memory_order_acquire);
        seen = seat.round.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire))
            return;
        (*work_)();
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            running_.notify_one();
    }
}

}  // namespace brivane::radar::ui
