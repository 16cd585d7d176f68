// The window's view of the Smart Care scanner: its state without payloads, the hero
// button's and the guide's operations, the cleaning log's flag, and a change signal after
// each batch of the scanner's writes.
#pragma once

#include <memory>

#include "app/shell/smart_care_session.h"
#include "platform/core/signal.h"

namespace brivane {
class SmartCareScanner;
struct SmartCareState;
}  // namespace brivane

namespace brivane::smartcare::ui {

shell::SmartCarePhase toSmartCarePhase(const SmartCareState& state);

class SmartCareSessionAdapter final : public shell::SmartCareSession {
  public:
    explicit SmartCareSessionAdapter(std::shared_ptr<SmartCareScanner> scanner);

    const std::shared_ptr<SmartCareScanner>& scanner() const { return scanner_; }

    shell::SmartCarePhase state() const override;
    void startScan() override;
    void requestStop() override;
    void requestReset() override;
    void runSelectedActions() override;
    void reset() override;
    bool showCleaningLog() const override;
    void setShowCleaningLog(bool shown) override;
    bool hasScanResult(const AnyScannerModule& module) const override;

  private:
    std::shared_ptr<SmartCareScanner> scanner_;
    platform::ScopedConnection stateConnection_;
    platform::ScopedConnection changeConnection_;
};

}  // namespace brivane::smartcare::ui
