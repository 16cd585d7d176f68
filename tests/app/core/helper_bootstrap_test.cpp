/*
 * Drives the helper bootstrap against a fake registration that logs each call, so the tests can
 * compare whole call sequences. A table covers the decision: the status is read first, then
 * possibly the version, then the helper is unregistered and registered, or left alone. A second
 * test holds a background run at its status read to show that a further start is refused until
 * that run ends. The fake is shared between the test and the queue, so its log is guarded by a
 * mutex.
 */
#include "app/core/helper_bootstrap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane {
namespace {

using Status = HelperRegistration::Status;

// Set the answers before starting a run; only the log is locked, not the answers. Calls are logged
// before they throw or refuse, so a failed attempt still shows in the sequence.
class FakeRegistration : public HelperRegistration {
  public:
    Status status = Status::notRegistered;
    std::optional<std::int64_t> version;
    bool busy = false;
    bool unregisterThrows = false;
    bool registerThrows = false;
    std::vector<std::string> calls;
    std::mutex mutex;
    std::shared_future<void> gate;  // when set, the status read waits for it

    Status currentStatus() override {
        // Waits before logging, so a held run has no entry yet. Without a gate the read returns at
        // once, which the synchronous table test relies on.
        if (gate.valid()) {
            gate.wait();
        }
        record("status");
        return status;
    }
    void registerHelper() override {
        record("register");
        if (registerThrows) {
            throw std::runtime_error("refused");
        }
    }
    // Returns false when busy, which is a refusal without an exception. The log uses a different
    // name for it, so the table can tell the two kinds of refusal apart.
    bool unregisterHelperWhenIdle() override {
        record(busy ? "unregister-refused-busy" : "unregister");
        if (unregisterThrows) {
            throw std::runtime_error("refused");
        }
        return !busy;
    }
    std::optional<std::int64_t> queryHelperVersion() override {
        record("version");
        return version;
    }

  private:
    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

TEST(HelperBootstrap, ActsByStatusVersionAndSwitch) {
    using Calls = std::vector<std::string>;
    // In these rows version 2 counts as current and 3 is kept as newer, while 1 or no answer leads
    // to replacement. Replacement registers only after a successful unregister: a throw or a busy
    // helper ends the sequence there. With reregister set the version is not asked for, and even a
    // helper awaiting approval, otherwise left alone after the status read, is replaced.
    const struct {
        const char* name;
        bool reregister;
        Status status;
        std::optional<std::int64_t> version;
        bool unregisterThrows;
        bool busy;
        Calls expected;
    } cases[] = {
        {"not registered", false, Status::notRegistered, {}, false, false, {"status", "register"}},
        {"unavailable", false, Status::unavailable, {}, false, false, {"status", "register"}},
        {"current helper", false, Status::enabled, 2, false, false, {"status", "version"}},
        {"newer helper", false, Status::enabled, 3, false, false, {"status", "version"}},
        {"stale helper",
         false,
         Status::enabled,
         1,
         false,
         false,
         {"status", "version", "unregister", "register"}},
        {"no answer",
         false,
         Status::enabled,
         std::nullopt,
         false,
         false,
         {"status", "version", "unregister", "register"}},
        {"stale, unregister refused",
         false,
         Status::enabled,
         1,
         true,
         false,
         {"status", "version", "unregister"}},
        {"stale but serving a request",
         false,
         Status::enabled,
         std::nullopt,
         false,
         true,
         {"status", "version", "unregister-refused-busy"}},
        {"requires approval", false, Status::requiresApproval, {}, false, false, {"status"}},
        {"not found", false, Status::notFound, {}, false, false, {"status"}},
        {"switch, awaiting approval",
         true,
         Status::requiresApproval,
         {},
         false,
         false,
         {"status", "unregister", "register"}},
        {"switch, unregister refused",
         true,
         Status::enabled,
         2,
         true,
         false,
         {"status", "unregister"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeRegistration>();
        fake->status = c.status;
        fake->version = c.version;
        fake->unregisterThrows = c.unregisterThrows;
        fake->busy = c.busy;
        HelperBootstrap(fake, c.reregister).run();
        EXPECT_EQ(fake->calls, c.expected);
    }
}

TEST(HelperBootstrap, RunsOneAtATime) {
    auto fake = std::make_shared<FakeRegistration>();
    std::promise<void> release;
    // The run cannot get past its status read until release is fulfilled, so the second start
    // below surely meets a run in progress.
    fake->gate = release.get_future().share();
    platform::DispatchQueue queue("com.brivane.test.bootstrap", platform::QueueKind::concurrent);
    HelperBootstrap bootstrap(fake, false);

    EXPECT_TRUE(bootstrap.start(queue));
    EXPECT_TRUE(bootstrap.isRunning());
    EXPECT_FALSE(bootstrap.start(queue));  // a second window appearing meanwhile
    release.set_value();
    // The deadline turns a run that never ends into a failed assertion instead of a hanging test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bootstrap.isRunning() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(bootstrap.isRunning());
    {
        std::lock_guard lock(fake->mutex);
        // One status read and one register prove that the refused start queued no second run.
        EXPECT_EQ(fake->calls, (std::vector<std::string>{"status", "register"}));
    }
    // Once it is over, the next appearance runs again and reads the state afresh.
    fake->gate = {};
    fake->status = Status::enabled;
    fake->version = 2;
    EXPECT_TRUE(bootstrap.start(queue));

    // Without a registration there is nothing to run, and start reports that by returning false.
    EXPECT_FALSE(HelperBootstrap(nullptr, false).start(queue));
}

}  // namespace
}  // namespace brivane
