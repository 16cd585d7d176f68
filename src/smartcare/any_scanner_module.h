// A module as the Smart Care scanner and screens hold it: it republishes the module's
// state on the main thread one turn after each change, forwards its operations, and
// adds the "not run" mark after a stopped clean, the emptiness and actionability tests,
// the per-module summary lines and taking back a selection edited in a detail view.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/observe/change_notice.h"
#include "smartcare/base_scan_module.h"
#include "smartcare/scan_result_selection.h"

namespace brivane {

struct SummaryLines {
    std::string line1;
    std::string line2;
    bool operator==(const SummaryLines&) const = default;
};

// The card's two lines for a module id, a selected count and a selected size; a junk
// selection that takes Trash contents says on line 2 that it empties the Trash.
SummaryLines smartCareSummaryLines(const std::string& moduleID, std::int64_t count,
                                   std::int64_t size, SelectedTrash trash = {});

// How the module's last clean ended, for the card: it threw, or left items it could not
// process; whether it was a dry run.
struct SmartCareCleanOutcome {
    bool threw = false;
    std::int64_t processedCount = 0;
    std::int64_t failedCount = 0;
    std::int64_t skippedCount = 0;
    bool dryRun = false;
    bool failed() const { return threw || failedCount > 0; }
    bool operator==(const SmartCareCleanOutcome&) const = default;
};

class AnyScannerModule : public std::enable_shared_from_this<AnyScannerModule> {
  public:
    // Builds the wrapper and starts following the module.
    static std::shared_ptr<AnyScannerModule> wrap(std::shared_ptr<BaseScanModule> module);
    AnyScannerModule(const AnyScannerModule&) = delete;
    AnyScannerModule& operator=(const AnyScannerModule&) = delete;

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::string& iconName() const { return iconName_; }
    const SmartCareColor& themeColor() const { return themeColor_; }
    const std::shared_ptr<BaseScanModule>& module() const { return module_; }

    platform::Signal<>& objectWillChange() { return objectWillChange_; }
    // After the writes of a main-queue turn, once.
    platform::ChangeNotice<>& objectDidChange() { return objectDidChange_; }
    const ModuleStatus& status() const { return status_; }
    bool isSelectedForClean() const { return isSelectedForClean_; }
    const std::optional<ScanEngineResult>& scanResult() const { return scanResult_; }
    const CleaningProgress& cleaningProgress() const { return cleaningProgress_; }
    const std::vector<CleaningLogEntry>& cleaningLog() const { return cleaningLog_; }
    bool showsNotRunAfterCancellation() const { return showsNotRunAfterCancellation_; }
    void setStatus(ModuleStatus status) { publish(status_, std::move(status)); }
    void setSelectedForClean(bool selected) { publish(isSelectedForClean_, selected); }
    void setScanResult(std::optional<ScanEngineResult> result) {
        publish(scanResult_, std::move(result));
    }
    void clearScanResult() {
        objectWillChange_.send();
        scanResult_.reset();
        objectDidChange_.noteChange();
    }
    void setShowsNotRunAfterCancellation(bool value) {
        publish(showsNotRunAfterCancellation_, value);
    }
    // Absent until a clean of this run ended; a reset and a new scan clear it.
    const std::optional<SmartCareCleanOutcome>& lastClean() const { return lastClean_; }
    void setLastClean(std::optional<SmartCareCleanOutcome> outcome) {
        publish(lastClean_, std::move(outcome));
    }

    Async<void> startScan();
    Async<SmartCareRunResult> runSelectedAction(RunningAppStance stance);
    // Takes the module's final status, result, selection, progress and log at once.
    void syncFinalState();
    // The card's toggle.
    void setSelectedByUser(bool selected);
    void cancelOngoingScan();
    void cancelOngoingAction();
    void invalidateInFlightScan();
    void markNotRunAfterCancellation();

    bool isResultEmpty() const;
    bool hasSelectedActionableItems() const;
    void refreshResultSummary();
    // `paths` are standardised paths the user kept selected.
    void applyEditedSelection(const std::set<std::string>& paths);

  private:
    explicit AnyScannerModule(std::shared_ptr<BaseScanModule> module);
    template <class T>
    void publish(T& field, T value) {
        objectWillChange_.send();
        field = std::move(value);
        objectDidChange_.noteChange();
    }
    void mirror();

    std::string id_;
    std::string name_;
    std::string iconName_;
    SmartCareColor themeColor_;
    platform::Signal<> objectWillChange_;
    platform::ChangeNotice<> objectDidChange_;
    ModuleStatus status_;
    bool isSelectedForClean_ = true;
    std::optional<ScanEngineResult> scanResult_;
    CleaningProgress cleaningProgress_;
    std::vector<CleaningLogEntry> cleaningLog_;
    bool showsNotRunAfterCancellation_ = false;
    std::optional<SmartCareCleanOutcome> lastClean_;
    std::shared_ptr<BaseScanModule> module_;
    platform::ScopedConnection subscription_;
};

using AnyScannerModulePtr = std::shared_ptr<AnyScannerModule>;

}  // namespace brivane
