/*
 * Keeps the process-wide signing service in a mutex-guarded slot, with a default that finds no
 * code object. Lookups copy the shared pointer under the lock, and the caller then uses the
 * service without holding it.
 */
#include "platform/system/static_code_signing.h"

#include <mutex>
#include <utility>

namespace brivane::platform {

namespace {

// Nothing on this platform is signed the way the inventory reads signatures.
class UnsignedPlatform final : public StaticCodeSigning {
  public:
    std::optional<StaticCode> staticCode(const std::string&) const override { return std::nullopt; }
};

struct SigningSlot {
    std::mutex mutex;
    std::shared_ptr<const StaticCodeSigning> signing = std::make_shared<UnsignedPlatform>();
};

SigningSlot& signingSlot() {
    // Allocated once and not destroyed, so the slot stays usable while other statics are torn
    // down.
    static auto* s = new SigningSlot();
    return *s;
}

std::shared_ptr<const StaticCodeSigning> exchangeSigning(
    std::shared_ptr<const StaticCodeSigning> signing) {
    std::lock_guard lock(signingSlot().mutex);
    // The swap is one step under the lock, and the returned service is what a scope later
    // restores.
    return std::exchange(signingSlot().signing, std::move(signing));
}

}  // namespace

std::shared_ptr<const StaticCodeSigning> staticCodeSigning() {
    std::lock_guard lock(signingSlot().mutex);
    return signingSlot().signing;
}

ScopedStaticCodeSigning::ScopedStaticCodeSigning(std::shared_ptr<const StaticCodeSigning> signing)
    : previous_(
          exchangeSigning(signing ? std::move(signing) : std::make_shared<UnsignedPlatform>())) {}

ScopedStaticCodeSigning::~ScopedStaticCodeSigning() {
    // Scopes must unwind in reverse order of creation for the right service to return.
    exchangeSigning(std::move(previous_));
}

}  // namespace brivane::platform
