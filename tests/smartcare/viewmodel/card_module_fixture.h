// Wrapped Smart Care modules whose status, result, progress and log a test sets at once,
// as a finished scan or clean would leave them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/scheduler.h"
#include "smartcare/any_scanner_module.h"

namespace brivane::testing {

// The constructor is not explicit and both its parameters have defaults, so a test can write {} or
// {ModuleStatus::finished("1 GB")} where a state is expected. The other fields are set by name
// afterwards.
struct CardModuleState {
    CardModuleState(ModuleStatus status = ModuleStatus::pending(),
                    std::optional<ScanEngineResult> result = std::nullopt)
        : status(std::move(status)), result(std::move(result)) {}

    ModuleStatus status = ModuleStatus::pending();
    std::optional<ScanEngineResult> result;
    bool selected = true;
    CleaningProgress progress = CleaningProgress::idle();
    std::vector<CleaningLogEntry> log;
};

// Each module's configuration points at the scheduler held here, so this object must outlive the
// modules it makes and must not be copied or moved while they are in use.
class CardModules {
  public:
    AnyScannerModulePtr make(const std::string& id, CardModuleState state = {}) {
        BaseScanModule::Configuration c;
        c.id = id;
        c.name = "Module " + id;
        c.iconName = id + "_icon";
        c.themeColor = {0.2, 0.6, 0.9};
        c.scheduler = &scheduler;
        auto base = std::make_shared<BaseScanModule>(std::move(c));
        auto module = AnyScannerModule::wrap(base);
        set(*module, std::move(state));
        return module;
    }

    // Replaces the whole state, so fields the caller leaves out go back to their defaults, such as
    // selected being true. The base is filled first, then the wrapper syncs from it, and the
    // scheduler is drained last so that queued work has run before a test reads the module.
    void set(AnyScannerModule& module, CardModuleState state) {
        const auto& base = module.module();
        base->setStatus(std::move(state.status));
        base->setScanResult(std::move(state.result));
        base->setSelectedForClean(state.selected);
        base->setCleaningProgress(std::move(state.progress));
        base->setCleaningLog(std::move(state.log));
        module.syncFinalState();
        scheduler.runUntilIdle();
    }

    platform::VirtualScheduler scheduler;
};

inline ScanEngineResult summaryResult(std::string line1) {
    ScanEngineResult result;
    result.summaryLine1 = std::move(line1);
    return result;
}

inline CleaningLogEntry logEntry(std::string name,
                                 CleaningOutcome outcome = CleaningOutcome::success()) {
    CleaningLogEntry entry;
    entry.iconHint = SymbolIcon{"trash"};
    entry.name = std::move(name);
    entry.outcome = std::move(outcome);
    return entry;
}

}  // namespace brivane::testing
