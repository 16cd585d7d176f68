// The launch-time bootstrap of the privileged helper: register it when it is not
// registered, and when it is enabled ask for its protocol version and re-register a
// stale one. Runs each time a window's root view appears, one run at a time; a step
// that fails ends the run, and nothing is retried.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

// What the bootstrap needs of the helper's installer and client.
class HelperRegistration {
  public:
    enum class Status { unavailable, notRegistered, enabled, requiresApproval, notFound };

    virtual ~HelperRegistration() = default;
    virtual Status currentStatus() = 0;
    // Both throw when the service manager refuses.
    virtual void registerHelper() = 0;
    // Unregisters only while no request to the helper is in flight, and keeps new ones
    // out until it is done, so a command is never cut off; false when one was in flight.
    virtual bool unregisterHelperWhenIdle() = 0;
    // The helper's protocol version, waiting a bounded time; none on an error or time-out.
    virtual std::optional<std::int64_t> queryHelperVersion() = 0;
};

class HelperBootstrap {
  public:
    static constexpr std::int64_t kExpectedProtocolVersion = 2;

    HelperBootstrap(std::shared_ptr<HelperRegistration> registration, bool reregisterRequested);

    // Starts a run on `queue` unless one is under way; returns whether it started.
    bool start(platform::DispatchQueue queue =
                   platform::globalQueue(platform::QualityOfService::userInitiated));
    bool isRunning() const { return state_->running.load(); }

    // One run on the calling thread, as start() runs it. Never throws.
    void run() { run(*state_); }

  private:
    struct State {
        std::shared_ptr<HelperRegistration> registration;
        bool reregisterRequested = false;
        std::atomic<bool> running{false};
    };
    static void run(State& state);

    // Shared with a queued run, which may outlive the bootstrap.
    std::shared_ptr<State> state_;
};

}  // namespace brivane
