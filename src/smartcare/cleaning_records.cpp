/*
 * Builds the empty result and the time-out error, and passes progress between threads under one
 * lock.
 */
#include "smartcare/cleaning_records.h"

#include "platform/text/localization.h"

namespace brivane {

SmartCareRunResult SmartCareRunResult::emptyCompleted() {
    SmartCareRunResult result;
    result.resultLine2 = platform::L("smart_care.action_result.completed", "Completed");
    return result;
}

void SmartCareProgressBox::post(CleaningProgress progress) {
    std::lock_guard lock(lock_);
    pending_ = std::move(progress);
}

std::optional<CleaningProgress> SmartCareProgressBox::takePending() {
    std::lock_guard lock(lock_);
    // Reads and empties in one step under the lock, so a posted progress is taken once at most.
    return std::exchange(pending_, std::nullopt);
}

namespace {
std::string timeoutText(const std::string& moduleName) {
    return platform::Lf("smart_care.module.timeout.error", "%@ scan timed out. Try again later.",
                        moduleName);
}
}  // namespace

// The base is initialised first, so the text is made before the name is moved.
ScanTimeoutError::ScanTimeoutError(std::string moduleName)
    : Error(timeoutText(moduleName)), moduleName_(std::move(moduleName)) {}

}  // namespace brivane
