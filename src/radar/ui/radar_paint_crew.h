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
    RadarPaintCrew() = default;
    ~RadarPaintCrew();
    RadarPaintCrew(const RadarPaintCrew&) = delete;
    RadarPaintCrew& operator=(const RadarPaintCrew&) = delete;

    // Runs `work` on `helpers` threads of the crew and on the calling thread at once, and
    // returns once every one of them has returned. Each helper is a thread of its own,
    // made the first time it is asked for and kept, so all of them run whatever else the
    // process does. One caller at a time.
    void run(int helpers, const std::function<void()>& work);
    // The threads made so far.
    std::size_t threadCount() const { return threads_.size(); }

  private:
    // Where one helper is told a round has begun: each is woken on its own, so none waits
    // for another to take a shared lock first.
    struct alignas(64) Seat {
        std::atomic<std::uint32_t> round{0};
    };
    void serve(Seat& seat);

    std::vector<std::unique_ptr<Seat>> seats_;
    std::vector<std::thread> threads_;
    std::uint32_t round_ = 0;
    // Published to the helpers by each seat's round.
    const std::function<void()>* work_ = nullptr;
    std::atomic<int> running_{0};  // helpers of this round not done yet
    std::atomic<bool> stopping_{false};
};

}  // namespace brivane::radar::ui
