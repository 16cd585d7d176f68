// Stand-ins for the Smart Care scanner and the feature view models, set by hand: each
// records the calls made on it, in one shared log, so a test sees their order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/shell_modules.h"
#include "platform/system/privacy_gate.h"
#include "scan/permission_manager.h"

namespace brivane::shell::testing {

using CallLog = std::shared_ptr<std::vector<std::string>>;

// The result prefixes this module's entries in the call log, so expected strings must use these
// spellings: residualRadar logs as "radar", giving "radar.startScan".
inline const char* kindName(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::junk:
            return "junk";
        case ModuleKind::performance:
            return "performance";
        case ModuleKind::applications:
            return "applications";
        case ModuleKind::clutter:
            return "clutter";
        case ModuleKind::residualRadar:
            return "radar";
    }
    // Reached only by a value outside the listed kinds; with no default label above, a compiler
    // that checks enum switches can point out a kind added later.
    return "?";
}

// A module whose state moves only when a test sets it or a command below is called. A command logs
// itself first and changes state second, so its entry stands before anything a listener logs in
// answer to the change.
class FakeModule final : public FeatureModule {
  public:
    FakeModule(ModuleKind kind, CallLog log) : kind_(kind), log_(std::move(log)) {}

    ModuleKind kind() const override { return kind_; }
    ModuleState state() const override { return state_; }
    bool hasManagerCategory() const override { return category_; }
    // Which states count as a session differs by kind. A failed junk scan is no session, while
    // failed counts for applications, clutter and radar through the default branch. An open
    // category counts for every kind.
    bool hasActiveSession() const override {
        switch (kind_) {
            case ModuleKind::junk:
                return category_ || state_ == ModuleState::scanning ||
                       state_ == ModuleState::preparing ||
                       state_ == ModuleState::permissionRequired || state_ == ModuleState::review ||
                       state_ == ModuleState::cancelled;
            case ModuleKind::performance:
                // Review counts here only with reportHasTasks set: a performance module in review
                // with an empty report and no open category has no session.
                return state_ == ModuleState::scanning || state_ == ModuleState::preparing ||
                       category_ || (state_ == ModuleState::review && reportHasTasks);
            default:
                // The screen is not idle.
                return state_ != ModuleState::idle || category_;
        }
    }
    // Junk lists the states that show the button, so permissionRequired, review and cancelled hide
    // it. For the other kinds review alone hides it. An open category hides it for all.
    bool showsHeroButton() const override {
        switch (kind_) {
            case ModuleKind::junk:
                return !category_ &&
                       (state_ == ModuleState::idle || state_ == ModuleState::preparing ||
                        state_ == ModuleState::scanning || state_ == ModuleState::failed);
            default:
                return !category_ && state_ != ModuleState::review;
        }
    }
    // Goes no further than preparing; the test plays the rest of the scan with set().
    void startScan() override {
        record("startScan");
        set(ModuleState::preparing);
    }
    // Stopping performance lands in review, the other kinds in idle.
    void stopScan() override {
        record("stopScan");
        set(kind_ == ModuleKind::performance ? ModuleState::review : ModuleState::idle);
    }
    void resetToIdle() override {
        record("resetToIdle");
        // Cleared before set() signals, so a listener sees the closed category and the idle state
        // together, in one change.
        category_ = false;
        set(ModuleState::idle);
    }
    void runHelperDiagnostic() override { record("runHelperDiagnostic"); }

    // Stores before it signals, so listeners read the new state. Setting the same state again
    // signals again.
    void set(ModuleState state) {
        state_ = state;
        changed.send();
    }
    void setCategory(bool open) {
        category_ = open;
        changed.send();
    }
    // Writing this sends no signal; set it before the state change that should make listeners
    // look.
    bool reportHasTasks = false;

  private:
    void record(const std::string& call) {
        log_->push_back(std::string(kindName(kind_)) + "." + call);
    }

    ModuleKind kind_;
    CallLog log_;
    ModuleState state_ = ModuleState::idle;
    bool category_ = false;
};

// The scanner's double. Scans and resets move the phase at once, but the request calls are only
// logged, so the test decides with set() if and when the scanner obeys.
class FakeSmartCare final : public SmartCareSession {
  public:
    explicit FakeSmartCare(CallLog log) : log_(std::move(log)) {}

    SmartCarePhase state() const override { return state_; }
    void startScan() override {
        record("startScan");
        set(SmartCarePhase::preparing);
    }
    void requestStop() override { record("requestStop"); }
    void requestReset() override { record("requestReset"); }
    void runSelectedActions() override { record("runSelectedActions"); }
    void reset() override {
        record("reset");
        set(SmartCarePhase::idle);
    }
    bool showCleaningLog() const override { return log_open_; }
    // Signals through changed, not stateChanged, and leaves no entry in the call log.
    void setShowCleaningLog(bool shown) override {
        log_open_ = shown;
        changed.send();
    }
    // Matches by address, so a test must list the very module object the shell was given, not an
    // equal one.
    bool hasScanResult(const AnyScannerModule& module) const override {
        for (const AnyScannerModule* withResult : modulesWithResults) {
            if (withResult == &module) {
                return true;
            }
        }
        return false;
    }

    // Phase changes go out on stateChanged with the new phase as its value, stored first so that
    // state() agrees with it.
    void set(SmartCarePhase state) {
        state_ = state;
        stateChanged.send(state);
    }
    // Borrowed pointers, compared and not followed here.
    std::vector<const AnyScannerModule*> modulesWithResults;

  private:
    void record(const std::string& call) { log_->push_back("scanner." + call); }

    CallLog log_;
    SmartCarePhase state_ = SmartCarePhase::idle;
    bool log_open_ = false;
};

struct FakeModules {
    // Must stay the first member: the initialisers below run in declaration order and each copies
    // this pointer.
    CallLog log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeSmartCare> scanner = std::make_shared<FakeSmartCare>(log);
    std::shared_ptr<FakeModule> junk = std::make_shared<FakeModule>(ModuleKind::junk, log);
    std::shared_ptr<FakeModule> performance =
        std::make_shared<FakeModule>(ModuleKind::performance, log);
    std::shared_ptr<FakeModule> applications =
        std::make_shared<FakeModule>(ModuleKind::applications, log);
    std::shared_ptr<FakeModule> clutter = std::make_shared<FakeModule>(ModuleKind::clutter, log);
    std::shared_ptr<FakeModule> radar =
        std::make_shared<FakeModule>(ModuleKind::residualRadar, log);

    ShellModules modules() const {
        return {scanner, junk, performance, applications, clutter, radar};
    }
    // Each factory returns the fake already held here, however often it is called, so the test and
    // the shell work on the same object. The captured pointers keep the fakes alive beyond this
    // struct.
    ShellModuleFactories factories() const {
        ShellModuleFactories f;
        f.scanner = [s = scanner] { return s; };
        f.junk = [m = junk] { return m; };
        f.performance = [m = performance] { return m; };
        f.applications = [m = applications] { return m; };
        f.clutter = [m = clutter] { return m; };
        f.residualRadar = [m = radar] { return m; };
        return f;
    }
    // The reference is good for as long as a shared pointer to that fake is held.
    FakeModule& module(ModuleKind kind) const {
        switch (kind) {
            case ModuleKind::junk:
                return *junk;
            case ModuleKind::performance:
                return *performance;
            case ModuleKind::applications:
                return *applications;
            case ModuleKind::clutter:
                return *clutter;
            case ModuleKind::residualRadar:
                return *radar;
        }
        return *junk;
    }
};

// A platform that guards the protected folders, so the probe's answer is the test's:
// access is granted while `granted` holds (a protected folder must exist under HOME).
class GuardingGate final : public platform::PrivacyGate {
  public:
    bool guardsProtectedFolders() const override { return true; }
};

// The check shares the flag rather than copying its value, so a test can flip *granted after the
// PermissionManager is built and the next probe sees it. The path asked about is ignored.
struct FakeAccess {
    std::shared_ptr<bool> granted = std::make_shared<bool>(false);
    PermissionManager::ListingCheck check() const {
        return [granted = granted](const std::string&) { return *granted; };
    }
};

}  // namespace brivane::shell::testing
