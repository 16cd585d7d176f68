/*
 * Wraps one shared scanner behind the shell's session interface. Commands and the log flag pass
 * straight through, while state travels outward reduced to a bare phase, both on request and by
 * signal. No state is cached here, so the scanner stays the single source.
 */
#include "smartcare/ui/smart_care_session_adapter.h"

#include "smartcare/smart_care_scanner.h"

namespace brivane::smartcare::ui {

shell::SmartCarePhase toSmartCarePhase(const SmartCareState& state) {
    using P = shell::SmartCarePhase;
    switch (state.kind) {
        case SmartCareState::Case::scanning:
            return P::scanning;
        case SmartCareState::Case::cleaning:
            return P::cleaning;
        case SmartCareState::Case::error:
            return P::error;
        case SmartCareState::Case::idle:
            return P::idle;
        case SmartCareState::Case::preparing:
            return P::preparing;
        case SmartCareState::Case::permissionRequired:
            return P::permissionRequired;
        case SmartCareState::Case::reviewing:
            return P::reviewing;
        case SmartCareState::Case::done:
            return P::done;
    }
    // The switch has no default, so a value outside the listed cases lands here and reads as idle.
    return P::idle;
}

SmartCareSessionAdapter::SmartCareSessionAdapter(std::shared_ptr<SmartCareScanner> scanner)
    : scanner_(std::move(scanner)) {
    // Uses the member, since the parameter has been moved from; the scanner must not be null. The
    // handlers capture this, so neither connection may outlive the adapter.
    stateConnection_ = scanner_->stateChanged().connect(
        [this](const SmartCareState& state) { stateChanged.send(toSmartCarePhase(state)); });
    // Carries no payload: listeners read back what they need through the getters.
    changeConnection_ = scanner_->objectDidChange().connect([this] { changed.send(); });
}

shell::SmartCarePhase SmartCareSessionAdapter::state() const {
    return toSmartCarePhase(scanner_->state());
}

void SmartCareSessionAdapter::startScan() {
    scanner_->startScan();
}

void SmartCareSessionAdapter::requestStop() {
    scanner_->requestStop();
}

void SmartCareSessionAdapter::requestReset() {
    scanner_->requestReset();
}

void SmartCareSessionAdapter::runSelectedActions() {
    scanner_->runSelectedActions();
}

void SmartCareSessionAdapter::reset() {
    scanner_->reset();
}

bool SmartCareSessionAdapter::showCleaningLog() const {
    return scanner_->showCleaningLog();
}

void SmartCareSessionAdapter::setShowCleaningLog(bool shown) {
    scanner_->setShowCleaningLog(shown);
}

// Asks the module, not the scanner, and tests only that a result exists, whatever it holds.
bool SmartCareSessionAdapter::hasScanResult(const AnyScannerModule& module) const {
    return module.scanResult().has_value();
}

}  // namespace brivane::smartcare::ui
