/*
 * Tests a notice that gathers many writes into one later delivery on the main queue. A write marks
 * the notice pending, and the connected slots run in a later turn, where they read the current
 * values instead of receiving them. The tests step the queue by hand, and the number of drains
 * matters: a write made inside a queued task needs one more than a write made directly by the
 * test.
 */
#include "platform/observe/change_notice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace brivane::platform {
namespace {

using namespace std::chrono_literals;

// Runs the main queue until everything posted so far has run; what those tasks post waits
// for the next call.
void drainMainQueue() {
    // Shared with the posted task, because a timed-out wait returns from here while that task may
    // still be queued and would write to a dead local.
    auto done = std::make_shared<bool>(false);
    mainQueue().async([done] { *done = true; });
    ASSERT_TRUE(runMainQueueUntil([&] { return *done; }, 20s));
}

// A stand-in for a published object: each write stores, then notes itself.
struct Counter {
    int value = 0;
    std::string label;
    ChangeNotice<double> objectDidChange;

    // The value is stored before the notice is noted, so a slot that runs later finds it in place.
    // A null animation marks a plain write.
    void setValue(int next, std::optional<double> animation = std::nullopt) {
        value = next;
        objectDidChange.noteChange(animation);
    }
    void setLabel(std::string next) {
        label = std::move(next);
        objectDidChange.noteChange();
    }
};

TEST(ChangeNotice, WritesOfOneTurnArriveAsOneNoticeThatReadsTheirValues) {
    Counter counter;
    std::vector<std::string> seen;
    ScopedConnection connection = counter.objectDidChange.connect(
        [&] { seen.push_back(std::to_string(counter.value) + counter.label); });

    // The writes run inside a task, so their notice is queued behind the marker that the first
    // drain posts. That drain stops at the marker with the notice still pending, and the second
    // one delivers it.
    mainQueue().async([&] {
        counter.setValue(1);
        counter.setLabel("x");
        counter.setValue(2);
        EXPECT_TRUE(seen.empty());  // nothing arrives within the turn of the writes
    });
    drainMainQueue();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(counter.objectDidChange.isPending());
    drainMainQueue();  // the turn after the writes
    // One entry, built from the values at delivery: the intermediate 1 is never seen.
    EXPECT_EQ(seen, (std::vector<std::string>{"2x"}));
    EXPECT_FALSE(counter.objectDidChange.isPending());

    // A later turn's write is a notice of its own.
    mainQueue().async([&] { counter.setValue(3); });
    drainMainQueue();
    drainMainQueue();
    EXPECT_EQ(seen, (std::vector<std::string>{"2x", "3x"}));
}

TEST(ChangeNotice, TheLastAnimationPassedInABatchIsTheOneDelivered) {
    struct Case {
        const char* what;
        // One setValue call for each element, all before the queue runs, so they form a single
        // batch.
        std::vector<std::optional<double>> writes;
        std::optional<double> delivered;
    };
    const Case cases[] = {
        {"none asked", {std::nullopt, std::nullopt}, std::nullopt},
        {"one asked", {0.3}, 0.3},
        {"a plain write after an animated one keeps it", {0.3, std::nullopt}, 0.3},
        {"an animated write after a plain one", {std::nullopt, 0.5}, 0.5},
        {"the later of two", {0.5, 0.2}, 0.2},
    };
    for (const Case& c : cases) {
        Counter counter;
        std::vector<std::optional<double>> deliveries;
        ScopedConnection connection = counter.objectDidChange.connect(
            [&](const std::optional<double>& animation) { deliveries.push_back(animation); });
        int next = 0;
        for (const auto& animation : c.writes)
            counter.setValue(++next, animation);
        // One drain is enough: the writes above were made directly, so their notice was queued
        // before the marker.
        drainMainQueue();
        EXPECT_EQ(deliveries, (std::vector<std::optional<double>>{c.delivered})) << c.what;

        // The batch's animation does not leak into the next one.
        counter.setValue(++next);
        drainMainQueue();
        ASSERT_EQ(deliveries.size(), 2u) << c.what;
        EXPECT_EQ(deliveries.back(), std::nullopt) << c.what;
    }
}

TEST(ChangeNotice, AWriteInsideTheNoticeStartsTheNextBatch) {
    Counter counter;
    std::vector<int> seen;
    int depth = 0;
    ScopedConnection connection = counter.objectDidChange.connect([&] {
        // The counter goes back to 0 on leaving, so a delivery nested in this one would read 2.
        EXPECT_EQ(++depth, 1);  // never delivered into a running delivery
        seen.push_back(counter.value);
        // The bound ends the chain: 1 leads to 2, 2 to 3, and 3 writes nothing more.
        if (counter.value < 3)
            counter.setValue(counter.value + 1);
        --depth;
    });
    counter.setValue(1);
    drainMainQueue();
    EXPECT_EQ(seen, (std::vector<int>{1}));  // the write it made waits for a later turn
    drainMainQueue();
    drainMainQueue();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(ChangeNotice, NothingIsDeliveredOnceTheOwnerIsGone) {
    int deliveries = 0;
    {
        Counter counter;
        // Declared after the counter, so it disconnects first at the end of the scope. The counter
        // then dies with its notice still pending, and the drain below must not reach it.
        ScopedConnection connection = counter.objectDidChange.connect([&] { ++deliveries; });
        counter.setValue(1);
        EXPECT_TRUE(counter.objectDidChange.isPending());
    }
    drainMainQueue();
    EXPECT_EQ(deliveries, 0);

    // A slot may destroy the owner it observes.
    auto owner = std::make_unique<Counter>();
    // The slot destroys the notice that is calling it, so delivery must not touch the notice's
    // members once the slot returns. This connection also outlives the object it was made on.
    ScopedConnection connection = owner->objectDidChange.connect([&] {
        ++deliveries;
        owner.reset();
    });
    owner->setValue(1);
    drainMainQueue();
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(owner, nullptr);
}

TEST(ChangeNotice, WritesFromOtherThreadsAreDeliveredOnTheMainThread) {
    Counter counter;
    std::atomic<int> deliveries = 0;
    // Atomic because a faulty delivery would run the slot on a writer thread.
    std::atomic<bool> offMain = false;
    ScopedConnection connection = counter.objectDidChange.connect([&] {
        ++deliveries;
        if (!isMainThread())
            offMain = true;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The writers call noteChange directly: setValue would have several threads writing a
        // plain int, which is a data race.
        writers.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                counter.objectDidChange.noteChange();
        });
    }
    for (auto& writer : writers)
        writer.join();
    drainMainQueue();
    // How the 400 notes fall into batches is not fixed, so only a lower bound is checked.
    EXPECT_GE(deliveries.load(), 1);
    EXPECT_FALSE(offMain.load());
    // All notes were made before the joins returned, so this one drain covers them.
    EXPECT_FALSE(counter.objectDidChange.isPending());
}

}  // namespace
}  // namespace brivane::platform
