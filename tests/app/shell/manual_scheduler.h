// A scheduler a test drives by hand: posted, detached and delayed work waits in one list
// until the test runs it, with the pauses added up on a virtual clock.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "app/shell/shell_scheduler.h"

namespace brivane::shell::testing {

class ManualScheduler {
  public:
    struct Job {
        enum class Kind { main, detached, delayed } kind;
        double delay = 0;
        std::function<void()> run;
    };

    ShellScheduler scheduler() {
        ShellScheduler s;
        s.post = [jobs = jobs_](std::function<void()> task) {
            jobs->push_back({Job::Kind::main, 0, std::move(task)});
        };
        s.runDetached = [jobs = jobs_](std::function<void()> work, std::function<void()> done) {
            jobs->push_back({Job::Kind::detached, 0, [jobs, work, done] {
                                 work();
                                 jobs->push_back({Job::Kind::main, 0, done});
                             }});
        };
        s.after = [jobs = jobs_](double seconds, std::function<void()> task) {
            jobs->push_back({Job::Kind::delayed, seconds, std::move(task)});
        };
        return s;
    }

    bool empty() const { return jobs_->empty(); }
    std::size_t size() const { return jobs_->size(); }
    const Job& front() const { return jobs_->front(); }
    // Runs the oldest job; a delayed one moves the clock on by its pause.
    void runOne() {
        Job job = std::move(jobs_->front());
        jobs_->pop_front();
        if (job.kind == Job::Kind::delayed) {
            clock += job.delay;
        }
        job.run();
    }
    void runAll() {
        while (!empty()) {
            runOne();
        }
    }
    double clock = 0;

  private:
    std::shared_ptr<std::deque<Job>> jobs_ = std::make_shared<std::deque<Job>>();
};

}  // namespace brivane::shell::testing
