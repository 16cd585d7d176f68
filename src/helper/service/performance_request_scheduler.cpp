/*
 * Queues jobs per user and starts them under two caps. submit adds a job to its user's queue, and
 * the end of a job calls finished; both pick the jobs that may start while holding the mutex and
 * launch them after releasing it. The bookkeeping lives in State, which each launched job holds
 * through a shared_ptr, so a job that ends after the scheduler is gone can still report. Once
 * closed is set, nothing more is queued or picked.
 */
#include "helper/service/performance_request_scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

struct PerformanceRequestScheduler::State : std::enable_shared_from_this<State> {
    struct User {
        std::deque<Job> waiting;
        std::size_t running = 0;
        // When it last had a job started; 0 for never, which comes first.
        std::uint64_t lastServed = 0;
        // When its first job came, to order users not served yet.
        std::uint64_t waitingSince = 0;
    };

    Limits limits;
    Launch launch;
    bool ownsThreads = false;
    std::mutex mutex;
    std::condition_variable idle;
    bool closed = false;
    std::map<std::uint32_t, User> users;  // those with jobs waiting or running
    std::size_t running = 0;
    // Raised before each use and shared by waitingSince and lastServed, so no two stamps are equal
    // and 0 stays free for "never served".
    std::uint64_t clock = 0;

    // The jobs that may start now, each already counted as running.
    std::vector<std::pair<std::uint32_t, Job>> takeStartableLocked() {
        std::vector<std::pair<std::uint32_t, Job>> startable;
        // With caps of 4 and 32, a user who submits ten jobs to an idle scheduler gets four
        // running and six waiting; another user's first job still starts at once, as only 4 of the
        // 32 places are taken.
        while (running < limits.maxRunning) {
            auto next = users.end();
            for (auto it = users.begin(); it != users.end(); ++it) {
                const User& user = it->second;
                if (user.waiting.empty() || user.running >= limits.maxRunningPerUser)
                    continue;
                // lastServed decides, and waitingSince orders those never served: (0, 7) goes
                // before (3, 1), and (0, 5) before (0, 7).
                if (next == users.end() ||
                    std::pair(user.lastServed, user.waitingSince) <
                        std::pair(next->second.lastServed, next->second.waitingSince)) {
                    next = it;
                }
            }
            if (next == users.end())
                break;
            User& user = next->second;
            startable.emplace_back(next->first, std::move(user.waiting.front()));
            user.waiting.pop_front();
            // Counted before the launch, so a thread that takes the lock in between cannot hand
            // out the same place again.
            ++user.running;
            ++running;
            user.lastServed = ++clock;
        }
        return startable;
    }

    // Call this without the mutex: a Launch may run the job on the calling thread, and finished
    // then locks the mutex itself.
    void start(std::vector<std::pair<std::uint32_t, Job>> startable) {
        for (auto& [user, job] : startable) {
            launch([state = shared_from_this(), user = user, job = std::move(job)] {
                try {
                    job();
                } catch (...) {
                    // The job answers for itself; its place is freed all the same.
                }
                state->finished(user);
            });
        }
    }

    void finished(std::uint32_t id) {
        std::vector<std::pair<std::uint32_t, Job>> startable;
        {
            std::lock_guard lock(mutex);
            --running;
            const auto it = users.find(id);
            if (it != users.end()) {
                --it->second.running;
                // The entry must stay while the user has a job running, because the end of that
                // job lowers the count kept here.
                if (it->second.running == 0 && it->second.waiting.empty())
                    users.erase(it);
            }
            if (!closed)
                startable = takeStartableLocked();
        }
        idle.notify_all();
        start(std::move(startable));
    }
};

PerformanceRequestScheduler::PerformanceRequestScheduler(Limits limits, Launch launch)
    : state_(std::make_shared<State>()) {
    state_->limits = limits;
    // A cap of 0 would leave every job waiting for good, so both caps are at least 1.
    state_->limits.maxRunningPerUser = std::max<std::size_t>(1, limits.maxRunningPerUser);
    state_->limits.maxRunning = std::max<std::size_t>(1, limits.maxRunning);
    // Read first, because the next statement moves from `launch`.
    state_->ownsThreads = !launch;
    state_->launch = launch ? std::move(launch) : [](Job job) {
        platform::globalQueue(platform::QualityOfService::utility).async(std::move(job));
    };
}

PerformanceRequestScheduler::~PerformanceRequestScheduler() {
    std::deque<Job> dropped;
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    for (auto& [id, user] : state_->users) {
        for (auto& job : user.waiting)
            dropped.push_back(std::move(job));
        user.waiting.clear();
    }
    // The wait gives up the mutex, which finished needs to lower `running`. With the caller's own
    // Launch there is no wait, and `closed` keeps a late finished from starting more.
    if (state_->ownsThreads)
        state_->idle.wait(lock, [this] { return state_->running == 0; });
    lock.unlock();
    // Their captures (replies among them) go outside the lock.
    dropped.clear();
}

void PerformanceRequestScheduler::submit(std::uint32_t user, Job job) const {
    std::vector<std::pair<std::uint32_t, Job>> startable;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return;
        State::User& entry = state_->users[user];
        // Only a job that finds the queue empty sets the stamp; later ones keep the place of the
        // first.
        if (entry.waiting.empty())
            entry.waitingSince = ++state_->clock;
        entry.waiting.push_back(std::move(job));
        startable = state_->takeStartableLocked();
    }
    state_->start(std::move(startable));
}

const PerformanceRequestScheduler::Limits& PerformanceRequestScheduler::limits() const {
    return state_->limits;
}

}  // namespace brivane
