/*
 * Carries out the helper's registration steps on a dispatch queue. A shared state block holds the
 * registration, the re-register flag and the running flag. start() claims the running flag and
 * queues run(), and the queued block releases the flag afterwards. The status read by run(), or
 * the re-register flag ahead of it, picks the one path taken.
 */
#include "app/core/helper_bootstrap.h"

namespace brivane {

namespace {

// Registers again only once the unregister went through; with a request in flight the present
// registration stays.
void reregister(HelperRegistration& registration) {
    if (registration.unregisterHelperWhenIdle()) {
        registration.registerHelper();
    }
}

}  // namespace

HelperBootstrap::HelperBootstrap(std::shared_ptr<HelperRegistration> registration,
                                 bool reregisterRequested)
    : state_(std::make_shared<State>()) {
    state_->registration = std::move(registration);
    state_->reregisterRequested = reregisterRequested;
}

bool HelperBootstrap::start(platform::DispatchQueue queue) {
    bool expected = false;
    // The exchange succeeds for one caller at a time, so the second of two simultaneous starts
    // gets false.
    if (!state_->registration || !state_->running.compare_exchange_strong(expected, true)) {
        return false;
    }
    queue.async([state = state_] {
        run(*state);
        // Reached after a refused step too, because run() swallows exceptions; a flag left true
        // would block later starts.
        state->running.store(false);
    });
    return true;
}

void HelperBootstrap::run(State& state) {
    if (!state.registration) {
        return;
    }
    auto& registration = *state.registration;
    try {
        // Read first in every case, though the re-register switch does not look at it.
        const auto status = registration.currentStatus();
        if (state.reregisterRequested) {
            reregister(registration);
            return;
        }
        switch (status) {
            case HelperRegistration::Status::notRegistered:
            case HelperRegistration::Status::unavailable:
                registration.registerHelper();
                return;
            case HelperRegistration::Status::enabled: {
                const auto version = registration.queryHelperVersion();
                // No answer counts as stale: none or 1 re-registers, 2 or more stays.
                if (!version || *version < kExpectedProtocolVersion) {
                    reregister(registration);
                }
                return;
            }
            case HelperRegistration::Status::requiresApproval:
            case HelperRegistration::Status::notFound:
                return;
        }
    } catch (...) {
        // A refused step ends the run; the helper stays as the service manager has it.
    }
}

}  // namespace brivane
