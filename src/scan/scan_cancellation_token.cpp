#include "scan/scan_cancellation_token.h"

#include <utility>

namespace brivane {

namespace {

// The thread's "com.brivane.scanCancellationToken" entry: typed, so it can never hold
// something other than a token.
thread_local std::shared_ptr<ScanCancellationToken> currentToken;

}  // namespace

std::shared_ptr<ScanCancellationToken> ScanCancellationToken::make() {
    return std::make_shared<ScanCancellationToken>();
}

void ScanCancellationToken::cancel() {
    std::lock_guard lock(lock_);
    cancelled_ = true;
}

bool ScanCancellationToken::isCancelled() const {
    std::lock_guard lock(lock_);
    return cancelled_;
}

std::shared_ptr<ScanCancellationToken> ScanCancellationToken::current() {
    return currentToken;
}

void ScanCancellationToken::setCurrent(std::shared_ptr<ScanCancellationToken> token) {
    currentToken = std::move(token);
}

bool isCurrentScanCancelled() {
    // Read without copying the pointer: this runs inside tight walks.
    const ScanCancellationToken* token = currentToken.get();
    return token != nullptr && token->isCancelled();
}

ScopedScanCancellationToken::ScopedScanCancellationToken(
    std::shared_ptr<ScanCancellationToken> token)
    : previous_(ScanCancellationToken::current()) {
    ScanCancellationToken::setCurrent(std::move(token));
}

ScopedScanCancellationToken::~ScopedScanCancellationToken() {
    ScanCancellationToken::setCurrent(std::move(previous_));
}

}  // namespace brivane
