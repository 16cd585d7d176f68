// Whether the platform keeps the user's protected folders (Mail, Safari, Messages, ...)
// behind a Full Disk Access grant. Where it does, the application must probe for the
// grant; where it does not, every folder the user can read is simply readable.
#pragma once

#include <memory>

namespace brivane::platform {

class PrivacyGate {
  public:
    virtual ~PrivacyGate() = default;
    virtual bool guardsProtectedFolders() const = 0;
};

// The installed gate: the platform's own unless a test replaced it. Linux has none.
std::shared_ptr<const PrivacyGate> privacyGate();

// Replaces the gate until destroyed, then puts back the one before.
class ScopedPrivacyGate {
  public:
    explicit ScopedPrivacyGate(std::shared_ptr<const PrivacyGate> gate);
    ~ScopedPrivacyGate();
    ScopedPrivacyGate(const ScopedPrivacyGate&) = delete;
    ScopedPrivacyGate& operator=(const ScopedPrivacyGate&) = delete;

  private:
    std::shared_ptr<const PrivacyGate> previous_;
};

}  // namespace brivane::platform
