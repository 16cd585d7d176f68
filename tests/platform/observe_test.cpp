/*
 * Exercises signals and the named notifications of NotificationCenter: who is called, in what
 * order, on which thread, and until when. Slots record their calls in locals captured by
 * reference, and the tests compare those records after sending or posting. A ScopedConnection ends
 * its connection when it is destroyed, while a plain Connection lasts until it is disconnected or
 * its signal is gone.
 */
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/signal.h"
#include "platform/dispatch/notification_center.h"

namespace brivane::platform {
namespace {

TEST(Signal, ConnectedSlotsGetEachSendUntilDisconnected) {
    Signal<int, const std::string&> signal;
    std::vector<std::string> calls;
    Connection first = signal.connect(
        [&](int n, const std::string& s) { calls.push_back("a" + std::to_string(n) + s); });
    std::optional<ScopedConnection> second(signal.connect(
        [&](int n, const std::string&) { calls.push_back("b" + std::to_string(n)); }));
    signal.send(1, "x");
    first.disconnect();
    EXPECT_FALSE(first.connected());
    signal.send(2, "y");
    second.reset();  // a scoped connection ends with its scope
    signal.send(3, "z");
    // Send 1 reaches both slots in the order they were connected, send 2 only the second because
    // the first was disconnected, and send 3 nobody.
    EXPECT_EQ(calls, (std::vector<std::string>{"a1x", "b1", "b2"}));

    Connection outlives;
    {
        Signal<> shortLived;
        outlives = shortLived.connect([] {});
        EXPECT_TRUE(outlives.connected());
    }
    // The inner brace destroyed the signal, and the handle declared outside it must notice.
    EXPECT_FALSE(outlives.connected());
    outlives.disconnect();  // harmless once the signal is gone
}

TEST(Signal, SlotsMayConnectAndDisconnectDuringASend) {
    Signal<> signal;
    std::vector<std::string> calls;
    // Declared ahead of the slot because its lambda captures both by reference; they are assigned
    // before the first send, which is when the slot uses them.
    Connection self, later;
    ScopedConnection added;
    self = signal.connect([&] {
        calls.push_back("self");
        self.disconnect();   // removes itself mid-send
        later.disconnect();  // and one that has not been called yet
        added = signal.connect([&] { calls.push_back("added"); });
    });
    later = signal.connect([&] { calls.push_back("later"); });
    signal.send();
    EXPECT_EQ(calls, (std::vector<std::string>{"self"}));  // the new slot waits for the next send
    signal.send();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));
}

TEST(Signal, SendingWhileOtherThreadsConnectAndDisconnectIsSafe) {
    Signal<int> signal;
    std::atomic<long> total{0};
    // Only this slot adds to the total and only the main thread sends, so 2000 sends of 1 must
    // give 2000 however the other threads interleave.
    ScopedConnection steady = signal.connect([&](int n) { total += n; });
    std::atomic<bool> stop{false};
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        churners.emplace_back([&] {
            while (!stop) {
                ScopedConnection transient = signal.connect([](int) {});
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        signal.send(1);
    }
    // Has to come before the joins, as the churners loop until they see it.
    stop = true;
    for (auto& thread : churners) {
        thread.join();
    }
    EXPECT_EQ(total, 2000);
}

TEST(NotificationCenter, DeliversByNameOnThePostingThreadWithObjectAndUserInfo) {
    NotificationCenter center;
    const int sender = 0;
    // Equal in value to sender, so only its address can tell the two apart in the filter.
    const int otherSender = 0;
    std::vector<std::string> seen;
    std::thread::id deliveredOn;
    ScopedConnection any = center.addObserver("Changed", [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        const auto found = n.userInfo.find("count");
        seen.push_back(
            "any:" + n.name + ":" +
            (found == n.userInfo.end() ? "-" : std::to_string(std::any_cast<int>(found->second))));
    });
    ScopedConnection filtered = center.addObserver("Changed", &sender, [&](const Notification& n) {
        seen.push_back(n.object == &sender ? "mine" : "?");
    });
    ScopedConnection unrelated =
        center.addObserver("Other", [&](const Notification&) { seen.push_back("other"); });

    center.post("Changed", &sender, {{"count", 3}});
    center.post("Changed", &otherSender);
    center.post("Nobody listens");
    // The first post reaches both Changed observers, the second only the unfiltered one, which
    // shows "-" for the missing count; the third name has no observer.
    EXPECT_EQ(seen, (std::vector<std::string>{"any:Changed:3", "mine", "any:Changed:-"}));

    std::thread::id poster;
    // The join orders the writes to both thread ids before the comparison below.
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("Changed");
    }).join();
    EXPECT_EQ(deliveredOn, poster);
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

TEST(NotificationCenter, ObserverMayRemoveItselfInItsCallback) {
    NotificationCenter center;
    int calls = 0;
    ScopedConnection once;
    once = center.addObserver("ScanNodeSelectionChanged", [&](const Notification&) {
        ++calls;
        once.disconnect();
    });
    center.post("ScanNodeSelectionChanged");
    center.post("ScanNodeSelectionChanged");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(once.connected());
}

}  // namespace
}  // namespace brivane::platform
