// Shares the helper's workers fairly between the users that send it commands. Each
// user's requests wait in a queue of their own; at most `maxRunningPerUser` of one
// user's run at once and at most `maxRunning` of everyone's. A free place goes to the
// user served least recently, so one user's long queue of slow commands never holds
// another user's request back behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace brivane {

struct PerformanceRequestLimits {
    std::size_t maxRunningPerUser = 4;
    std::size_t maxRunning = 32;
};

class PerformanceRequestScheduler {
  public:
    using Limits = PerformanceRequestLimits;
    using Job = std::function<void()>;
    // Hands a job to a thread that runs it; no value: the global utility queue.
    using Launch = std::function<void(Job)>;

    explicit PerformanceRequestScheduler(Limits limits = {}, Launch launch = {});
    // Drops the jobs still waiting and, when it launched them on its own threads, waits
    // for the running ones: nothing it started outlives what the jobs refer to.
    ~PerformanceRequestScheduler();
    PerformanceRequestScheduler(const PerformanceRequestScheduler&) = delete;
    PerformanceRequestScheduler& operator=(const PerformanceRequestScheduler&) = delete;

    // Runs `job` for `user` as soon as the limits and the users ahead of it allow. A job
    // that throws counts as finished. Safe from any thread.
    void submit(std::uint32_t user, Job job) const;

    const Limits& limits() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace brivane
