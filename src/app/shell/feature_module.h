// What the window knows of one feature module (junk, performance, applications, clutter,
// Residual Radar): its state, the predicates the window and the hero button route by, and
// the scan operations the hero button calls. Each feature's view model plugs in through an
// adapter of this interface; until a feature's screens land, an unavailable module stands
// in, which stays idle and starts nothing. Main thread only.
#pragma once

#include <string>

#include "platform/core/signal.h"

namespace brivane::shell {

enum class ModuleKind { junk, performance, applications, clutter, residualRadar };

// The states every module's view model shares, without their payloads. Only the junk
// module reaches permissionRequired.
enum class ModuleState { idle, preparing, scanning, permissionRequired, review, failed, cancelled };

class FeatureModule {
  public:
    virtual ~FeatureModule() = default;

    virtual ModuleKind kind() const = 0;
    // False for the stand-in of a feature whose screens have not landed.
    virtual bool isAvailable() const { return true; }

    virtual ModuleState state() const = 0;
    // A manager category (or a detail category) is open.
    virtual bool hasManagerCategory() const = 0;
    // The module's own session test. Junk: a category open, or scanning, preparing,
    // permission required, review or cancelled. Performance: scanning or preparing, a
    // detail open, or a review with tasks. Applications and clutter: their screen is not
    // idle (review, a detail, an uninstall or a cleanup count too).
    virtual bool hasActiveSession() const = 0;
    // Whether the hero button shows over the module's own page.
    virtual bool showsHeroButton() const = 0;

    virtual void startScan() = 0;
    // The cooperative stop of a running scan (cancelScan, or stopScan for applications).
    virtual void stopScan() = 0;
    // Discards the session and returns to idle (resetScan or resetToIdle).
    virtual void resetToIdle() = 0;

    // Performance only: starts the privileged helper's diagnostic.
    virtual void runHelperDiagnostic() {}

    // Sent after any of the values above changed.
    platform::Signal<> changed;
};

// The stand-in for a feature whose screens have not landed: idle, no session, and every
// operation does nothing.
class UnavailableFeatureModule final : public FeatureModule {
  public:
    explicit UnavailableFeatureModule(ModuleKind kind) : kind_(kind) {}

    ModuleKind kind() const override { return kind_; }
    bool isAvailable() const override { return false; }
    ModuleState state() const override { return ModuleState::idle; }
    bool hasManagerCategory() const override { return false; }
    bool hasActiveSession() const override { return false; }
    bool showsHeroButton() const override { return true; }
    void startScan() override {}
    void stopScan() override {}
    void resetToIdle() override {}

  private:
    ModuleKind kind_;
};

// "Not available yet", localized: what the window says for a feature that is not there.
std::string notAvailableYetText();

}  // namespace brivane::shell
