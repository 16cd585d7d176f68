/*
 * Maps a failed call's errno to a domain and code, builds the two special removal errors, and
 * recognises and prints the result.
 */
#include "junk/removal/junk_removal_error.h"

#include <cerrno>

namespace brivane {

namespace {

constexpr int kCocoaFileNoSuchFile = 4;
constexpr int kCocoaFileWriteNoPermission = 513;
constexpr int kCocoaFileWriteOutOfSpace = 640;
constexpr int kCocoaFileWriteVolumeReadOnly = 642;

}  // namespace

RemovalError RemovalError::fromErrno(int errorNumber, const std::string& description) {
    switch (errorNumber) {
        case ENOENT:
            return RemovalError(std::string(kCocoaErrorDomain), kCocoaFileNoSuchFile, description);
        case EACCES:
        // Both refusals share one code, so the journal does not tell them apart.
        case EPERM:
            return RemovalError(std::string(kCocoaErrorDomain), kCocoaFileWriteNoPermission,
                                description);
        case ENOSPC:
            return RemovalError(std::string(kCocoaErrorDomain), kCocoaFileWriteOutOfSpace,
                                description);
        case EROFS:
            return RemovalError(std::string(kCocoaErrorDomain), kCocoaFileWriteVolumeReadOnly,
                                description);
        default:
            return RemovalError(std::string(kPOSIXErrorDomain), errorNumber, description);
    }
}

RemovalError RemovalError::privilegedRemovalNotWired() {
    return RemovalError(std::string(kJunkRemovalErrorDomain), 0,
                        "The operation couldn\u2019t be completed. (JunkRemovalError error 0.)");
}

RemovalError RemovalError::targetChanged(const std::string& description) {
    // A call that itself failed with ESTALE gets the same domain and code through fromErrno. The
    // extra mark tells a replaced target apart, so ask isTargetChanged() and not the code.
    RemovalError error(std::string(kPOSIXErrorDomain), ESTALE, description);
    error.targetChanged_ = true;
    return error;
}

bool isFileNotFoundError(const RemovalError& error) {
    // fromErrno turns ENOENT into the file manager's code; the second test is for errors built
    // directly in the POSIX domain.
    return (error.domain() == kCocoaErrorDomain && error.code() == kCocoaFileNoSuchFile) ||
           (error.domain() == kPOSIXErrorDomain && error.code() == ENOENT);
}

std::string errorDomainCode(const RemovalError& error) {
    return error.domain() + "#" + std::to_string(error.code());
}

}  // namespace brivane
