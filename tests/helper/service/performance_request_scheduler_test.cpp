#include "helper/service/performance_request_scheduler.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace brivane {
namespace {

using Scheduler = PerformanceRequestScheduler;

// Keeps what the scheduler starts; each job counts as running until the test runs it,
// so the test decides when every job ends.
class HeldJobs {
  public:
    Scheduler::Launch launch() {
        return [this](Scheduler::Job job) { held_.push_back(std::move(job)); };
    }
    std::size_t running() const { return held_.size(); }
    // Runs, and so ends, the job started first.
    void finishOldest() {
        Scheduler::Job job = std::move(held_.front());
        held_.pop_front();
        job();
    }
    void finishAll() {
        while (!held_.empty())
            finishOldest();
    }

  private:
    std::deque<Scheduler::Job> held_;
};

TEST(PerformanceRequestSchedulerTest, OneUserRunsAtMostItsShareAtOnce) {
    HeldJobs jobs;
    const Scheduler scheduler({4, 32}, jobs.launch());
    int done = 0;
    for (int i = 0; i < 10; ++i)
        scheduler.submit(501, [&] { ++done; });
    EXPECT_EQ(jobs.running(), 4u);
    jobs.finishOldest();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(jobs.running(), 4u);  // the next of its own took the place
    jobs.finishAll();
    EXPECT_EQ(done, 10);
}

TEST(PerformanceRequestSchedulerTest, UsersTakeTurnsForFreePlaces) {
    HeldJobs jobs;
    const Scheduler scheduler({1, 2}, jobs.launch());
    std::vector<std::string> order;
    const auto job = [&](std::string name) { return [&order, name] { order.push_back(name); }; };
    for (const char* name : {"a1", "a2", "a3"})
        scheduler.submit(501, job(name));
    for (const char* name : {"b1", "b2", "b3"})
        scheduler.submit(502, job(name));
    scheduler.submit(0, job("c1"));
    EXPECT_EQ(jobs.running(), 2u);
    jobs.finishAll();
    // A place goes to the user served least recently, one not yet served first; a user
    // with a long queue gets one place per turn.
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3", "b3"}));
}

TEST(PerformanceRequestSchedulerTest, AJobThatThrowsStillFreesItsPlace) {
    HeldJobs jobs;
    const Scheduler scheduler({1, 1}, jobs.launch());
    bool second = false;
    scheduler.submit(501, [] { throw std::runtime_error("failed"); });
    scheduler.submit(501, [&] { second = true; });
    EXPECT_EQ(jobs.running(), 1u);
    jobs.finishOldest();
    EXPECT_EQ(jobs.running(), 1u);
    jobs.finishOldest();
    EXPECT_TRUE(second);
}

}  // namespace
}  // namespace brivane
