// The errors a removal can end with, as the journal and the diagnostics name them: a
// domain and a code ("NSCocoaErrorDomain#513"), plus the text shown to the user.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace brivane {

inline constexpr std::string_view kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::string_view kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr std::string_view kJunkRemovalErrorDomain = "JunkRemovalError";

class RemovalError : public Error {
  public:
    RemovalError(std::string domain, int code, const std::string& description)
        : Error(description), domain_(std::move(domain)), code_(code) {}

    // The file manager's error for a failed call's errno: the file-manager codes for a
    // missing file (4), a refusal (513), a read-only volume (642) and a full one (640);
    // the system's own number for every other.
    static RemovalError fromErrno(int errorNumber, const std::string& description);
    // Removal in the privileged mode is not provided.
    static RemovalError privilegedRemovalNotWired();
    // The item at the path is no longer the one that was checked; nothing was removed.
    static RemovalError targetChanged(const std::string& description);

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    bool isTargetChanged() const { return targetChanged_; }

  private:
    std::string domain_;
    int code_;
    bool targetChanged_ = false;
};

// Whether the error says that nothing was there: the file manager's code 4, or ENOENT.
bool isFileNotFoundError(const RemovalError& error);
// The domain, "#", and the code in decimal.
std::string errorDomainCode(const RemovalError& error);

}  // namespace brivane
