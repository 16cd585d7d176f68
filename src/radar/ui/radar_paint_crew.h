// Threads of the canvas's own that draw a frame together with the thread that paints it.
// A frame waits on what they do, so they are never a shared pool's: there, work the frame
// waits for can sit queued behind the very threads that wait for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace brivane::radar::ui {

class RadarPaintCrew {
  public:
    // `onWake`, for tests: called on a helper's thread, with the helper's index, each time
    // it wakes for a round and before it takes part, so a test can hold a helper back as
    // a busy processor would.
    explicit RadarPaintCrew(std::function<void(std::size_t)> onWake = {});
    ~RadarPaintCrew();
    RadarPaintCrew(const RadarPaintCrew&) = delete;
    RadarPaintCrew& operator=(const RadarPaintCrew&) = delete;

    // Runs `work` on the calling thread and offers it to `helpers` threads of the crew,
    // each a thread of its own, made the first time it is asked for and kept. `work` must
    // finish the whole job on whichever threads run it, the caller alone included: once the
    // caller's `work` returns, the round closes, and `run` returns as soon as the helpers
    // that took part have returned. A helper the system has not run by then takes no part;
    // the frame never waits for a thread to be scheduled. One caller at a time.
    void run(int helpers, const std::function<void()>& work);
    // The threads made so far.
    std::size_t threadCount() const { return threads_.size(); }

  private:
    // Where one helper is told a round has begun: each is woken on its own, so none waits
    // for another to take a shared lock first.
    struct alignas(64) Seat {
        std::atomic<std::uint32_t> round{0};
    };
    void serve(Seat& seat, std::size_t index);
    // Takes part in `round` if it is still open; false, touching nothing, once it closed.
    bool join(std::uint32_t round);
    void leave();

    std::vector<std::unique_ptr<Seat>> seats_;
    std::vector<std::thread> threads_;
    std::function<void(std::size_t)> onWake_;
    std::uint32_t round_ = 0;
    // Published to the helpers that join the round.
    const std::function<void()>* work_ = nullptr;
    // The open round in the high half, whether it has closed, and how many helpers are
    // within it: a helper joins and the caller closes by one exchange, so none joins late.
    std::atomic<std::uint64_t> state_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace brivane::radar::ui
