/*
 * Combines a locked flag with an optional outside check; pollers either read the answer or have it
 * thrown as CancellationError.
 */
#include "clutter/model/clutter_cancellation_token.h"

#include <utility>

#include "clutter/model/cancellation_error.h"

namespace brivane {

ClutterCancellationToken::ClutterCancellationToken(ExternalCheck externalCheck)
    : externalCheck_(std::move(externalCheck)) {}

std::shared_ptr<ClutterCancellationToken> ClutterCancellationToken::make(
    ExternalCheck externalCheck) {
    return std::make_shared<ClutterCancellationToken>(std::move(externalCheck));
}

void ClutterCancellationToken::cancel() {
    std::lock_guard lock(lock_);
    cancelled_ = true;
}

bool ClutterCancellationToken::isCancelled() const {
    // Asked before the lock is taken, so a check that itself calls cancel() does not deadlock on
    // the non-recursive mutex.
    if (externalCheck_ && externalCheck_())
        return true;
    std::lock_guard lock(lock_);
    return cancelled_;
}

void ClutterCancellationToken::throwIfCancelled() const {
    if (isCancelled())
        throw CancellationError();
}

}  // namespace brivane
