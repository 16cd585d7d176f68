/*
 * Runs one job on the calling thread and on helper threads that are kept between rounds. `run`
 * stores the job, opens the round in `state_`, then wakes the seats; a helper reads the job only
 * after joining through `state_`. Joining and closing change the same atomic word, so a late
 * helper is turned away and the job need not outlive `run`.
 */
#include "radar/ui/radar_paint_crew.h"

#include <algorithm>
#include <utility>

namespace brivane::radar::ui {

namespace {

// Bit 31 marks a closed round and the bits below it count helpers: round 3, closed with two
// inside, is 0x380000002.
constexpr std::uint64_t kClosed = std::uint64_t{1} << 31;
constexpr std::uint64_t kCount = kClosed - 1;

std::uint64_t roundOf(std::uint64_t state) {
    return state >> 32;
}

}  // namespace

RadarPaintCrew::RadarPaintCrew(std::function<void(std::size_t)> onWake)
    : onWake_(std::move(onWake)) {}

RadarPaintCrew::~RadarPaintCrew() {
    // Set before the rounds are bumped, so a helper woken by the bump also sees it and returns,
    // and the joins can finish.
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
        threads_.emplace_back(
            [this, seat = seats_.back().get(), index = seats_.size() - 1] { serve(*seat, index); });
    }
    work_ = &work;
    ++round_;
    // Open: the helpers that join see `work_` through it.
    state_.store(std::uint64_t{round_} << 32, std::memory_order_release);
    for (std::size_t i = 0; i < wanted; ++i) {
        seats_[i]->round.store(round_, std::memory_order_release);
        seats_[i]->round.notify_one();
    }
    work();
    // Closed: only the helpers already within it are waited for.
    std::uint64_t state = state_.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
    while ((state & kCount) != 0) {
        // A wake may find the count still above zero, so the new value is checked again.
        state_.wait(state, std::memory_order_acquire);
        state = state_.load(std::memory_order_acquire);
    }
}

bool RadarPaintCrew::join(std::uint32_t round) {
    std::uint64_t state = state_.load(std::memory_order_acquire);
    do {
        // A failed exchange reloads `state`, so both conditions are tested afresh on each try.
        if (roundOf(state) != round || (state & kClosed) != 0)
            return false;
    } while (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire));
    return true;
}

void RadarPaintCrew::leave() {
    const std::uint64_t before = state_.fetch_sub(1, std::memory_order_acq_rel);
    // Before closing, the caller is not waiting; after it, the last helper out wakes it.
    if ((before & kClosed) != 0 && (before & kCount) == 1)
        state_.notify_one();
}

void RadarPaintCrew::serve(Seat& seat, std::size_t index) {
    std::uint32_t seen = 0;
    for (;;) {
        // Returns at once if the round has already moved on, so a notification sent before the
        // wait is not lost.
        seat.round.wait(seen, std::memory_order_acquire);
        seen = seat.round.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire))
            return;
        if (onWake_)
            onWake_(index);
        if (!join(seen))
            continue;  // the caller finished the round alone
        (*work_)();
        leave();
    }
}

}  // namespace brivane::radar::ui
