/*
 * Exercises the main queue, serial and concurrent queues, delayed work, the thread pool, groups,
 * semaphores, operation queues and Locked. Tasks are mostly held at semaphores and released by the
 * test, so what is running at each check is known rather than guessed from timing. Semaphores
 * captured by value still share one count with the original, which is how a test releases a task
 * holding a copy. Work posted to the main queue needs the main thread to run it, so those tests
 * call runMainQueueUntil before they look at results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/locked.h"
#include "platform/dispatch/dispatch_group.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/dispatch_semaphore.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/dispatch/thread_pool.h"
#include "support/main_queue_checks.h"

namespace brivane::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: these only bound how long a broken build takes to fail.
constexpr auto kPatience = 20s;

// Raises the stored maximum without a lock and never lowers it. A failed exchange reloads `seen`,
// so the loop retries only while the stored value is still smaller: if 3 lands before a thread
// bringing 2, that thread reads 3 and stops.
void raiseHighWater(std::atomic<int>& highWater, int value) {
    int seen = highWater.load();
    while (seen < value && !highWater.compare_exchange_weak(seen, value)) {
    }
}

// Polls the condition every millisecond on the calling thread and gives up after kPatience. The
// condition is tested before the clock, so one that already holds returns at once. Whatever it
// reads must be atomic or locked if other threads are still changing it.
template <class Condition>
bool eventually(Condition condition) {
    const auto giveUp = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(MainThread, IsTheInitialThreadOnly) {
    EXPECT_TRUE(isMainThread());
    // Starts as true so that the final false can only come from the thread's own answer.
    bool onOther = true;
    bool refused = false;
    std::thread([&] {
        onOther = isMainThread();
        try {
            // The predicate already holds and the time limit is zero, so there is nothing to wait
            // for: the exception comes from calling this off the main thread.
            runMainQueueUntil([] { return true; }, 0s);
        } catch (const std::logic_error&) {
            refused = true;
        }
    }).join();
    EXPECT_FALSE(onOther);
    EXPECT_TRUE(refused);
}

TEST(MainQueue, WorkFromEightThreadsRunsOnTheMainThreadInOrderPerPoster) {
    testing::expectPostsRunOnTheMainThreadInOrderPerPoster(8, 250, kPatience);
}

TEST(MainQueue, SyncFromAWorkerRunsOnTheMainThreadAndCarriesResultAndError) {
    // Atomic because the main thread polls it while the worker runs. The plain variables beside it
    // are read only after the join.
    std::atomic<bool> finished{false};
    bool ranOnMain = false;
    int value = 0;
    bool rethrown = false;
    std::thread worker([&] {
        value = mainQueue().sync([&] {
            ranOnMain = isMainThread();
            return 42;
        });
        try {
            // The error is thrown on the main thread and must surface here, in the worker that is
            // waiting for the result.
            mainQueue().sync([] { throw Error("refused"); });
        } catch (const Error&) {
            rethrown = true;
        }
        finished = true;
    });
    // The main thread has to run the queue before it joins: the worker is blocked in sync until
    // its block has run here, so joining first would deadlock.
    EXPECT_TRUE(runMainQueueUntil([&] { return finished.load(); }, kPatience));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(rethrown);
    // On the main thread it runs at once instead of waiting for itself.
    EXPECT_EQ(mainQueue().sync([] { return 7; }), 7);
}

// Keeps posted tasks without running them, so a test can count what reached it. The mutex lets
// tasks be posted from several threads. runUntil tests the predicate once and ignores the time
// limit, because nothing here would make it change.
class RecordingExecutor final : public MainExecutor {
  public:
    void post(DispatchTask task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    bool runUntil(const std::function<bool()>& predicate, std::chrono::nanoseconds) override {
        return predicate();
    }
    std::vector<DispatchTask> takePendingTasks() override {
        std::lock_guard lock(mutex_);
        // The exchange leaves an empty list behind under the same lock, so a task is handed over
        // once and later posts start a new list.
        return std::exchange(tasks_, {});
    }
    std::size_t postedCount() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

  private:
    std::mutex mutex_;
    std::vector<DispatchTask> tasks_;
};

TEST(MainQueue, SwitchingExecutorsHandsOverWaitingTasksInOrder) {
    std::vector<int> ran;
    mainQueue().async([&] { ran.push_back(1); });
    mainQueue().async([&] { ran.push_back(2); });
    const auto recording = std::make_shared<RecordingExecutor>();
    setMainExecutor(recording);
    EXPECT_EQ(mainExecutor(), recording);
    mainQueue().async([&] { ran.push_back(3); });
    // Two tasks moved over from the previous executor plus the one posted after the switch; none
    // of them has run.
    EXPECT_EQ(recording->postedCount(), 3u);
    EXPECT_TRUE(ran.empty());

    // This also puts the default back for the tests that follow. The checks before it are EXPECT,
    // not ASSERT, so a failure there does not return with the recorder still installed.
    setMainExecutor(nullptr);  // the default run loop again
    EXPECT_EQ(recording->postedCount(), 0u);
    EXPECT_TRUE(runMainQueueUntil([&] { return ran.size() == 3; }, kPatience));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, RunsTasksOneAtATimeInOrderAndSyncWaitsForThem) {
    constexpr int count = 500;
    DispatchQueue queue("com.brivane.tests.serial");
    std::vector<int> order;  // guarded by the queue itself
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < count; ++i) {
        queue.async([&, i] {
            // A value above 1 means another task is between its increment and its decrement, which
            // a serial queue must not allow.
            if (++inside > 1) {
                overlapped = true;
            }
            order.push_back(i);
            --inside;
        });
    }
    // From another queue, sync sees everything queued before it.
    std::size_t seenBySync = 0;
    DispatchSemaphore synced;
    globalQueue().async([&] {
        // The size is read on the queue itself, behind the 500 tasks already waiting, so it must
        // be 500.
        seenBySync = queue.sync([&] { return order.size(); });
        synced.signal();
    });
    ASSERT_TRUE(synced.wait(kPatience));
    EXPECT_EQ(seenBySync, static_cast<std::size_t>(count));

    bool refused = false;
    queue.async([&] {
        try {
            // Waiting here for the queue's own next task would never end, as this task occupies
            // the queue; the call is refused with a logic_error instead.
            queue.sync([] {});
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    // Copying the vector inside sync keeps the read on the queue, the only place where `order` is
    // touched.
    const auto snapshot = queue.sync([&] { return order; });
    std::vector<int> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(snapshot, expected);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(queue.sync([&] { return refused; }));
}

TEST(ConcurrentQueue, RunsTasksAtTheSameTime) {
    // Each task waits for the other to start: run one at a time, the first one times out.
    DispatchQueue queue("com.brivane.tests.concurrent", QueueKind::concurrent);
    DispatchSemaphore first, second;
    std::atomic<int> met{0};
    DispatchGroup group;
    // The semaphores are copied but share their counts, so each task receives the other's signal.
    // If the tasks ran one after the other, the first would time out while the second found
    // `first` already signalled, and `met` would end at 1.
    group.async(queue, [=, &met] {
        first.signal();
        if (second.wait(kPatience)) {
            ++met;
        }
    });
    group.async(queue, [=, &met] {
        second.signal();
        if (first.wait(kPatience)) {
            ++met;
        }
    });
    // Twice the patience of a single task, so that a task that times out still finishes before the
    // group wait gives up and `met` goes out of scope.
    ASSERT_TRUE(group.wait(2 * kPatience));
    EXPECT_EQ(met, 2);
}

TEST(DispatchQueue, AsyncAfterRunsNoSoonerThanItsDelayAndEarliestFirst) {
    DispatchQueue queue("com.brivane.tests.delayed");
    Locked<std::vector<int>> order;
    Locked<Clock::duration> shortWait{}, longWait{};
    DispatchSemaphore done;
    const auto start = Clock::now();
    // The longer delay is queued first, so the expected {20, 80} shows ordering by due time and
    // not by submission.
    queue.asyncAfter(80ms, [&] {
        longWait.set(Clock::now() - start);
        order.withLock([](auto& o) { o.push_back(80); });
        done.signal();
    });
    queue.asyncAfter(20ms, [&] {
        shortWait.set(Clock::now() - start);
        order.withLock([](auto& o) { o.push_back(20); });
        done.signal();
    });
    // Each wait uses up one signal, so two are needed before both tasks are known to have run.
    // Only lower bounds are checked afterwards, since a busy machine may run them late.
    ASSERT_TRUE(done.wait(kPatience));
    ASSERT_TRUE(done.wait(kPatience));
    EXPECT_GE(shortWait.get(), 20ms);
    EXPECT_GE(longWait.get(), 80ms);
    EXPECT_EQ(order.get(), (std::vector<int>{20, 80}));

    // A plain bool is enough: the task and the predicate both run on the main thread.
    bool ran = false;
    Clock::duration mainWait{};
    const auto mainStart = Clock::now();
    mainQueue().asyncAfter(30ms, [&] {
        mainWait = Clock::now() - mainStart;
        ran = true;
    });
    ASSERT_TRUE(runMainQueueUntil([&] { return ran; }, kPatience));
    EXPECT_GE(mainWait, 30ms);
}

TEST(GlobalQueue, BlockedTasksDoNotStarveLaterWork) {
    // More blocked tasks than the pool's core threads: the task that frees them can only run
    // if the pool grows.
    const int blockers = static_cast<int>(detail::ThreadPoolLimits::defaultCoreThreads()) + 1;
    DispatchSemaphore gate;
    // Shared ownership keeps the counter alive for blocked tasks that outlast the test if the
    // group wait below fails and returns early.
    auto released = std::make_shared<std::atomic<int>>(0);
    DispatchGroup group;
    for (int i = 0; i < blockers; ++i) {
        group.async(globalQueue(QualityOfService::utility), [gate, released] {
            if (gate.wait(kPatience)) {
                ++*released;
            }
        });
    }
    group.async(globalQueue(), [gate, blockers] {
        // One signal per blocker, because each successful wait takes one away.
        for (int i = 0; i < blockers; ++i) {
            gate.signal();
        }
    });
    ASSERT_TRUE(group.wait(2 * kPatience));
    EXPECT_EQ(released->load(), blockers);
}

TEST(ThreadPool, GrowsPastItsCoreWhileWorkBlocksButNeverPastItsCap) {
    // These and the gate are declared before the pool, so they are destroyed after it; the tasks
    // hold references to them.
    std::atomic<int> running{0}, highWater{0}, finished{0};
    DispatchSemaphore gate;
    detail::ThreadPool pool({.coreThreads = 1, .maximumThreads = 3, .stallInterval = 5ms});
    for (int i = 0; i < 6; ++i) {
        pool.submit(QualityOfService::standard, [&] {
            raiseHighWater(highWater, ++running);
            gate.wait(kPatience);
            --running;
            ++finished;
        });
    }
    // With one core thread, reaching 3 requires the pool to add two threads while the earlier
    // tasks sit at the gate. The other three tasks stay queued.
    ASSERT_TRUE(eventually([&] { return highWater >= 3; }));
    std::this_thread::sleep_for(50ms);  // ten stall intervals for any growth beyond the cap
    EXPECT_EQ(highWater, 3);
    EXPECT_EQ(pool.threadCount(), 3u);
    // Six signals for six tasks: three free the running ones, and the rest are there for the
    // queued tasks once they get a thread.
    for (int i = 0; i < 6; ++i) {
        gate.signal();
    }
    EXPECT_TRUE(eventually([&] { return finished == 6; }));
}

TEST(ThreadPool, StartsMoreUrgentWorkFirst) {
    DispatchSemaphore gate, blocking;
    Locked<std::vector<QualityOfService>> order;
    detail::ThreadPool pool({.coreThreads = 1, .maximumThreads = 1});
    pool.submit(QualityOfService::standard, [&] {
        blocking.signal();
        gate.wait(kPatience);
    });
    // The only thread must be occupied before the five tasks are submitted; otherwise the
    // background one, submitted first, could start before the more urgent ones arrive.
    ASSERT_TRUE(blocking.wait(kPatience));
    for (auto qos : {QualityOfService::background, QualityOfService::utility,
                     QualityOfService::userInteractive, QualityOfService::standard,
                     QualityOfService::userInitiated}) {
        pool.submit(qos, [&order, qos] { order.withLock([qos](auto& o) { o.push_back(qos); }); });
    }
    gate.signal();
    ASSERT_TRUE(eventually([&] { return order.get().size() == 5; }));
    EXPECT_EQ(order.get(), (std::vector<QualityOfService>{
                               QualityOfService::userInteractive, QualityOfService::userInitiated,
                               QualityOfService::standard, QualityOfService::utility,
                               QualityOfService::background}));
}

TEST(DispatchGroup, WaitTimesOutWhileMembersRunAndSucceedsOnceTheyLeave) {
    DispatchGroup group;
    DispatchSemaphore gate, notified;
    group.async(globalQueue(), [gate] { gate.wait(kPatience); });
    // A second member entered by hand, which stays in the group until leave is called, whatever
    // the queued task does.
    group.enter();
    EXPECT_FALSE(group.wait(30ms));
    group.notify(globalQueue(), [notified] { notified.signal(); });
    gate.signal();
    EXPECT_FALSE(group.wait(10ms));  // the manual member is still in
    // A zero wait only polls: the notification must not have fired while a member remains.
    EXPECT_FALSE(notified.wait(0s));
    group.leave();
    EXPECT_TRUE(group.wait(kPatience));
    EXPECT_TRUE(notified.wait(kPatience));

    // An empty group notifies at once; a leave too many is refused.
    group.notify(globalQueue(), [notified] { notified.signal(); });
    EXPECT_TRUE(notified.wait(kPatience));
    EXPECT_THROW(group.leave(), std::logic_error);
}

TEST(DispatchGroup, AbandonedAfterATimeOutStaysValidForLateWork) {
    DispatchSemaphore gate, finished;
    {
        DispatchGroup group;
        group.async(globalQueue(), [gate, finished] {
            gate.wait(kPatience);
            finished.signal();
        });
        // The task is held at the gate, so this times out and the group goes out of scope with a
        // member still inside.
        EXPECT_FALSE(group.wait(1ms));
    }
    gate.signal();  // the task now leaves a group nobody holds any more
    EXPECT_TRUE(finished.wait(kPatience));
}

TEST(DispatchSemaphore, TimedWaitFailsUntilSignalled) {
    DispatchSemaphore semaphore;
    EXPECT_FALSE(semaphore.wait(20ms));
    std::thread signaller([semaphore] {
        std::this_thread::sleep_for(10ms);
        semaphore.signal();
    });
    EXPECT_TRUE(semaphore.wait(kPatience));
    signaller.join();

    // Starting at 2, two waits succeed without any signal and the third finds nothing left.
    DispatchSemaphore two(2);
    EXPECT_TRUE(two.wait(0s));
    EXPECT_TRUE(two.wait(0s));
    EXPECT_FALSE(two.wait(0s));
    EXPECT_THROW(DispatchSemaphore(-1), std::invalid_argument);
}

TEST(OperationQueue, LimitedToThreeNeverRunsFourAtOnce) {
    constexpr int operations = 24;
    std::atomic<int> running{0}, highWater{0}, ran{0};
    OperationQueue queue("com.brivane.tests.limited", 3);
    // The first operations hold on until three overlap, so the test sees the limit reached and
    // not merely respected by running one at a time.
    const auto giveUp = Clock::now() + kPatience;
    for (int i = 0; i < operations; ++i) {
        queue.addOperation([&] {
            raiseHighWater(highWater, ++running);
            // Once three have overlapped, `highWater` stays at 3 and later operations pass
            // straight through. The deadline ends the wait if the limit is never reached.
            while (highWater < 3 && Clock::now() < giveUp) {
                std::this_thread::sleep_for(1ms);
            }
            // Staying a moment longer gives a fourth operation, if one were let in, time to be
            // counted in `running`.
            std::this_thread::sleep_for(1ms);
            --running;
            ++ran;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, operations);
    EXPECT_EQ(highWater, 3);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, CancelDropsOnlyTheOperationsNotStarted) {
    DispatchSemaphore started, gate;
    std::atomic<int> ran{0};
    OperationQueue queue("com.brivane.tests.cancel", 1);
    queue.addOperation([&] {
        started.signal();
        gate.wait(kPatience);
        ++ran;
    });
    for (int i = 0; i < 5; ++i) {
        queue.addOperation([&] { ++ran; });
    }
    // Cancelling before the first operation has started could drop it too, so its signal is
    // awaited.
    ASSERT_TRUE(started.wait(kPatience));
    // One running and five waiting make 6. Cancelling takes away the five, and the running one
    // still counts until it finishes.
    EXPECT_EQ(queue.operationCount(), 6u);
    queue.cancelAllOperations();
    EXPECT_EQ(queue.operationCount(), 1u);
    gate.signal();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 1);

    queue.addOperation([&] { ++ran; });  // still usable
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 2);
}

TEST(Locked, GuardsEveryAccess) {
    Locked<int> counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                // Read, add and store happen under one lock. Separate get and set calls could lose
                // increments between threads, and 4 times 1000 would not reach 4000.
                counter.withLock([](int& value) { ++value; });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter.get(), 4000);
    counter.set(5);
    // withLock passes on what the callable returns, here 5 * 2.
    EXPECT_EQ(counter.withLock([](const int& value) { return value * 2; }), 10);
}

}  // namespace
}  // namespace brivane::platform
