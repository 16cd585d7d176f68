// What the window knows of the Smart Care scanner: its state without payloads, the
// operations the hero button and the Full Disk Access guide call, the cleaning log's flag
// and whether a module has findings to open. The scanner plugs in through an adapter of
// this interface; until it lands, an unavailable session stands in. Main thread only.
#pragma once

#include <memory>

#include "platform/core/signal.h"

namespace brivane {
class AnyScannerModule;
}

namespace brivane::shell {

enum class SmartCarePhase {
    idle,
    preparing,
    permissionRequired,
    scanning,
    reviewing,
    cleaning,
    done,
    error,
};

class SmartCareSession {
  public:
    virtual ~SmartCareSession() = default;

    virtual bool isAvailable() const { return true; }
    virtual SmartCarePhase state() const = 0;

    virtual void startScan() = 0;
    // Asks to stop: a confirmation while scanning or preparing, nothing while cleaning,
    // an immediate cancel otherwise.
    virtual void requestStop() = 0;
    virtual void requestReset() = 0;
    virtual void runSelectedActions() = 0;
    // Back to idle at once, results dropped.
    virtual void reset() = 0;

    virtual bool showCleaningLog() const = 0;
    virtual void setShowCleaningLog(bool shown) = 0;

    // Whether the module has a scan result, so its detail can be opened.
    virtual bool hasScanResult(const AnyScannerModule& module) const = 0;

    // Sent after the state (and only the state) changed, with the new one.
    platform::Signal<SmartCarePhase> stateChanged;
    // Sent after anything else changed (the cleaning log's flag, the modules).
    platform::Signal<> changed;
};

class UnavailableSmartCare final : public SmartCareSession {
  public:
    bool isAvailable() const override { return false; }
    SmartCarePhase state() const override { return SmartCarePhase::idle; }
    void startScan() override {}
    void requestStop() override {}
    void requestReset() override {}
    void runSelectedActions() override {}
    void reset() override {}
    bool showCleaningLog() const override { return false; }
    void setShowCleaningLog(bool) override {}
    bool hasScanResult(const AnyScannerModule&) const override { return false; }
};

}  // namespace brivane::shell
