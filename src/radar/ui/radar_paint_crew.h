// Threads of the canvas's own that draw a frame together with the thread that paints it.
// A frame waits on what they do, so they are never a shared pool's: there, work the frame
// waits for can sit queued behind the very threads that wait for it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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
    // process does.
    void run(int helpers, const std::function<void()>& work);
    // The threads made so far.
    std::size_t threadCount() const;

  private:
    void serve(std::size_t index);

    mutable std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* work_ = nullptr;
    std::uint64_t round_ = 0;
    std::size_t called_ = 0;   // helpers asked for this round
    std::size_t running_ = 0;  // of them, those not done yet
    bool stopping_ = false;
};

}  // namespace brivane::radar::ui
