/*
 * Sends encoded requests to the service and checks how often, when and on which thread each answer
 * comes back. Where a test needs commands to block, it assigns the fixture's script before it
 * calls core() and builds the service. Requests then go in as bytes with a sink that stores each
 * reply beside the id of the thread that delivered it. Since answers may come from worker threads,
 * a test waits for a count of replies before it asserts, and the recorder has to outlive the
 * requests that use it.
 */
#include "helper/service/performance_privileged_operation_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "helper/service/service_test_support.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using Op = PerformancePrivilegedOperation;
using testing::canonical;

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Collects replies from worker threads.
class Replies {
  public:
    // The returned callable keeps a pointer to this object, so the object must stay alive until
    // the last reply. Both lists grow under one lock, so the same index in each belongs to the
    // same reply.
    PerformancePrivilegedOperationService::Reply sink() {
        return [this](std::vector<std::uint8_t> reply) {
            std::lock_guard guard(lock_);
            replies_.push_back(std::move(reply));
            threads_.push_back(std::this_thread::get_id());
            // Notifying with the lock still held means a waiter cannot see the new count, return
            // and destroy the condition variable while this call still uses it.
            changed_.notify_all();
        };
    }
    // True means at least count replies, so a surplus passes too; a test for an exact number must
    // also compare the size.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 20s) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return replies_.size() >= count; });
    }
    // Returns a copy, so a caller can loop over it while workers still add replies.
    std::vector<std::vector<std::uint8_t>> replies() {
        std::lock_guard guard(lock_);
        return replies_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard guard(lock_);
        return threads_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> replies_;
    std::vector<std::thread::id> threads_;
};

class ServiceTest : public ::testing::Test, public testing::ServiceCoreFixture {};

TEST_F(ServiceTest, RepliesOnceFromAWorkerWithWhatTheCoreAnswers) {
    const PerformancePrivilegedOperationService service(core());
    const std::string command = PerformancePrivilegedOperationXPC::encode(canonical(Op::dumpBTM()));

    Replies replies;
    service.executePrivilegedOperation(bytes(command), peer, replies.sink());
    service.executePrivilegedOperation(bytes("not json"), peer, replies.sink());
    ASSERT_TRUE(replies.waitFor(2));
    // The wait ends at the second reply, so this pause gives a wrongly repeated one time to arrive
    // and break the size check.
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(replies.replies().size(), 2u);
    for (const std::thread::id& thread : replies.threads())
        EXPECT_NE(thread, std::this_thread::get_id());
    for (const auto& reply : replies.replies()) {
        const PerformancePrivilegedResponse decoded =
            PerformancePrivilegedOperationXPC::decodeResponse(
                std::string(reply.begin(), reply.end()));
        // The two replies can come in either order, so each may carry either status.
        EXPECT_TRUE(decoded.terminationStatus == 0 || decoded.terminationStatus == 78);
    }
}

TEST_F(ServiceTest, AHealthCheckIsAnsweredAtOnceOnTheCallingThread) {
    const PerformancePrivilegedOperationService service(core());
    const std::string request =
        PerformancePrivilegedOperationXPC::encode(canonical(Op::helperHealthCheck()));
    Replies replies;
    service.executePrivilegedOperation(bytes(request), peer, replies.sink());
    // No worker is needed, so none can hold it back.
    ASSERT_EQ(replies.replies().size(), 1u);
    EXPECT_EQ(replies.threads().front(), std::this_thread::get_id());
    // The synchronous entry gives the same bytes for the same request.
    EXPECT_EQ(replies.replies().front(), service.handle(bytes(request), peer));
    EXPECT_TRUE(calls().empty());
}

TEST_F(ServiceTest, RequestsAreNotSerialized) {
    // Each command waits until both have started: a service that ran one request after
    // the other would never let the first finish.
    std::mutex lock;
    // Declared before the service, so these locals are destroyed after it; the script holds
    // references to them.
    std::condition_variable started;
    int running = 0;
    script = [&](const testing::ExecutorCall&) {
        std::unique_lock guard(lock);
        ++running;
        started.notify_all();
        // Run one after the other, the first command would give up after 10 seconds with status 1
        // and the second would find running at 2. Both replies would still come within the
        // 20-second wait, so the test would fail on a status and not hang.
        const bool both = started.wait_for(guard, 10s, [&] { return running >= 2; });
        return PerformanceCommandResult{both ? 0 : 1, "", "", std::nullopt};
    };
    const PerformancePrivilegedOperationService service(core());
    Replies replies;
    for (int i = 0; i < 2; ++i)
        service.executePrivilegedOperation(
            bytes(PerformancePrivilegedOperationXPC::encode(canonical(Op::dumpBTM()))), peer,
            replies.sink());
    ASSERT_TRUE(replies.waitFor(2));
    for (const auto& reply : replies.replies()) {
        EXPECT_EQ(PerformancePrivilegedOperationXPC::decodeResponse(
                      std::string(reply.begin(), reply.end()))
                      .terminationStatus,
                  0);
    }
}

TEST_F(ServiceTest, OneUsersLongCommandsNeverDelayAnothers) {
    // A user's long commands, each held until the test opens the gate.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int running = 0;
        int mostRunning = 0;
    };
    const auto gate = std::make_shared<Gate>();
    script = [gate, periodic = at("/usr/sbin/periodic")](const testing::ExecutorCall& call) {
        if (call.path == periodic) {
            std::unique_lock guard(gate->lock);
            // The count goes up before the comparison, so the peak includes this command.
            gate->mostRunning = std::max(gate->mostRunning, ++gate->running);
            gate->changed.notify_all();
            // Commands that start after the gate has opened find the predicate true and pass
            // straight through.
            gate->changed.wait(guard, [&] { return gate->open; });
            --gate->running;
        }
        return PerformanceCommandResult{0, "", "", std::nullopt};
    };
    const PerformancePrivilegedOperationService service(core());
    EXPECT_EQ(service.limits().maxRunningPerUser, 4u);
    constexpr std::uint32_t kUser = 4242;
    constexpr std::uint32_t kAdministrator = 0;
    // With four running at once, eight of the twelve are still waiting when the purge is sent.
    constexpr std::size_t kQueued = 12;
    Replies queued;
    Replies purge;
    // However the test ends, the held commands are let go and answered first.
    struct Release {
        std::function<void()> release;
        // Declared after the service and both recorders, so it is destroyed before them, even when
        // a failed assertion returns early.
        ~Release() { release(); }
    } release{[&] {
        {
            // The inner scope drops the lock before the waits below, because the held commands
            // need it to wake and finish.
            std::lock_guard guard(gate->lock);
            gate->open = true;
        }
        gate->changed.notify_all();
        queued.waitFor(kQueued);
        purge.waitFor(1);
    }};

    const std::string daily =
        PerformancePrivilegedOperationXPC::encode(canonical(Op::runPeriodicScript("daily")));
    for (std::size_t i = 0; i < kQueued; ++i)
        service.executePrivilegedOperation(bytes(daily), kUser, queued.sink());
    {
        std::unique_lock guard(gate->lock);
        // The purge must not be sent until four commands are held, or it could be answered before
        // the user's share was full.
        ASSERT_TRUE(gate->changed.wait_for(guard, 20s, [&] { return gate->running >= 4; }));
    }

    // The administrator's purge is answered while every one of them still waits.
    service.executePrivilegedOperation(
        bytes(PerformancePrivilegedOperationXPC::encode(canonical(Op::purgeMemoryCache()))),
        kAdministrator, purge.sink());
    ASSERT_TRUE(purge.waitFor(1));
    // No queued command has finished, so the purge did not get its turn from one that ended.
    EXPECT_TRUE(queued.replies().empty());

    release.release();
    ASSERT_EQ(queued.replies().size(), kQueued);
    // Declared after release, so this lock is given up before release's destructor takes the same
    // mutex; the other order would deadlock.
    std::lock_guard guard(gate->lock);
    EXPECT_EQ(gate->mostRunning, 4);  // never more of one user's at once
}

}  // namespace
}  // namespace brivane
