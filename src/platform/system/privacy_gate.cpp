/*
 * Holds one process-wide gate behind a mutex, which starts as the Linux gate and can be swapped
 * for a scope. Callers receive a shared pointer, so a gate they hold outlives its replacement.
 */
#include "platform/system/privacy_gate.h"

#include <mutex>
#include <utility>

namespace brivane::platform {

namespace {

// Linux has no privacy controls over folders beyond file permissions.
class NoPrivacyGate final : public PrivacyGate {
  public:
    bool guardsProtectedFolders() const override { return false; }
};

struct GateSlot {
    std::mutex mutex;
    std::shared_ptr<const PrivacyGate> gate = std::make_shared<NoPrivacyGate>();
};

// The slot is not deleted, so calls made during static destruction still find a live mutex.
GateSlot& slot() {
    static auto* s = new GateSlot();
    return *s;
}

std::shared_ptr<const PrivacyGate> exchangeGate(std::shared_ptr<const PrivacyGate> gate) {
    std::lock_guard lock(slot().mutex);
    return std::exchange(slot().gate, std::move(gate));
}

}  // namespace

std::shared_ptr<const PrivacyGate> privacyGate() {
    std::lock_guard lock(slot().mutex);
    return slot().gate;
}

ScopedPrivacyGate::ScopedPrivacyGate(std::shared_ptr<const PrivacyGate> gate)
    : previous_(exchangeGate(gate ? std::move(gate) : std::make_shared<NoPrivacyGate>())) {}

ScopedPrivacyGate::~ScopedPrivacyGate() {
    // Nested scopes must end in reverse order, or an older gate is put back too early.
    exchangeGate(std::move(previous_));
}

}  // namespace brivane::platform
