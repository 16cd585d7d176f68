// The one stateful object behind the clutter page: the scan of the chosen folder with
// its live path, the report, the open manager category, the selection and its rules,
// and the removal run with its countdown. Main thread only; made through make() so
// delayed work can hold it weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clutter/model/clutter_cancellation_token.h"
#include "clutter/model/clutter_file_item.h"
#include "clutter/model/clutter_scan_scope.h"
#include "clutter/viewmodel/clutter_cleanup.h"
#include "clutter/viewmodel/clutter_cleanup_outcome_list.h"
#include "clutter/viewmodel/clutter_report.h"
#include "clutter/viewmodel/clutter_selection.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/signal.h"
#include "platform/dispatch/scheduler.h"
#include "scan/path_ring_buffer.h"
#include "scan/scan_task.h"

namespace brivane {

class ClutterViewModel : public std::enable_shared_from_this<ClutterViewModel> {
  public:
    // The observable properties; `all` is the explicit whole-object notice.
    enum class Property {
        state,
        report,
        currentDisplayPath,
        managerCategory,
        selectedItemURLs,
        cleanupPresentation,
        selectedScope,
        isRestartConfirmationPresented,
        all,
    };

    using ScanRunner =
        std::function<ClutterScanOutput(ClutterScanProfile, const ClutterScanScope&,
                                        const ClutterCancellationTokenPtr&, const ScanProgress&)>;

    struct Dependencies {
        std::shared_ptr<platform::Scheduler> scheduler;  // the product's when null
        ScanRunner runScan;                              // a new ClutterScanEngine when empty
        ClutterTrashMover moveToTrash;                   // platform::moveToTrash when empty
    };

    static constexpr std::chrono::milliseconds kScanStartDelay{220};
    static constexpr std::chrono::nanoseconds kPathRefreshInterval{33'333'333};
    static constexpr int kCleanupCountdownSeconds = 3;

    static std::shared_ptr<ClutterViewModel> make(Dependencies dependencies = {});
    ~ClutterViewModel();

    platform::Signal<Property> changed;

    // Observable state; the setters notify and are what the Smart Care detail uses.
    const ClutterState& state() const { return state_; }
    void setState(ClutterState state);
    const ClutterReport& report() const { return *report_; }
    // The same report, shared: it never changes, a new report replaces it whole, so what
    // holds it may keep the addresses of its items.
    const std::shared_ptr<const ClutterReport>& sharedReport() const { return report_; }
    void setReport(ClutterReport report);
    const std::string& currentDisplayPath() const { return currentDisplayPath_; }
    const std::optional<ClutterManagerCategory>& managerCategory() const {
        return managerCategory_;
    }
    void setManagerCategory(std::optional<ClutterManagerCategory> category);
    const std::set<platform::FileURL>& selectedItemURLs() const { return selectedItemURLs_; }
    void setSelectedItemURLs(std::set<platform::FileURL> urls);
    const std::optional<ClutterCleanupPresentation>& cleanupPresentation() const {
        return cleanupPresentation_;
    }
    // Smart Care's duplicates: converted off the main thread (their dates are read from
    // the files), then in review on the duplicates category with `selected` selected.
    // `onReady` runs on the main thread once they are in place.
    void showSmartCareFindings(std::vector<ScanItem> items, std::set<platform::FileURL> selected,
                               std::function<void()> onReady = {});
    // The cleanup card's done action clears it.
    void setCleanupPresentation(std::optional<ClutterCleanupPresentation> presentation);
    bool cleanupCancellation() const { return cleanupCancellation_; }
    // The presentation's outcomes as rows; emptied with the presentation.
    ClutterCleanupOutcomeList& cleanupOutcomeRows() { return cleanupOutcomeRows_; }
    const ClutterScanScope& selectedScope() const { return selectedScope_; }
    void setSelectedScope(ClutterScanScope scope);
    bool isRestartConfirmationPresented() const { return isRestartConfirmationPresented_; }
    void setRestartConfirmationPresented(bool presented);
    std::int64_t scanGeneration() const { return scanGeneration_; }
    // The folder the report's findings came from: the scanned scope, or the home folder
    // for a report handed in from outside.
    const ClutterScanScope& reportScope() const { return reportScope_; }

    ClutterScreen screen() const;
    bool isOutsideReviewAndManager() const;

    // What one scan gave: a report, a cancellation, or an error's text.
    struct ScanOutcome {
        std::optional<ClutterReport> report;
        bool cancelled = false;
        std::string error;
    };

    // Scan lifecycle.
    void startScan();
    // Runs the engine off the main thread and hands the outcome to `completion` on the
    // main thread; the generation is only carried along, the caller checks it.
    void runStandaloneScan(std::int64_t generation, const ClutterScanScope& scope,
                           const ClutterCancellationTokenPtr& token,
                           std::function<void(ScanOutcome)> completion);
    void cancelScan();
    void resetScan();
    void openManager(ClutterManagerCategory category);
    void closeManager();

    // Selection. Each operation notifies at most twice.
    void toggleSelection(const ClutterFileItem& item);
    void setGroupSelection(const std::vector<ClutterFileItem>& items, bool selected);
    void applyAutoSelection(ClutterAutoSelectionRule rule,
                            const std::vector<ClutterFileItem>& items);
    void applyAutoSelectionAll(ClutterAutoSelectionRule rule,
                               const std::vector<ClutterFileItem>& items);
    std::vector<ClutterFileItem> selectedItems(ClutterManagerCategory category) const;
    bool isSelected(const ClutterFileItem& item) const {
        return selectedItemURLs_.contains(item.url);
    }

    // Removal. A removal that would take every copy of a duplicate or similar-photo group
    // waits in `confirming` until confirmCleanup(); cancelCleanup() then ends it at once.
    void removeSelected(ClutterManagerCategory category);
    void confirmCleanup();
    void cancelCleanup();

  private:
    struct TaskHandle {
        bool cancelled = false;
    };
    struct CleanupRun;

    explicit ClutterViewModel(Dependencies dependencies);

    void notify(Property property) { changed.send(property); }
    void stopScanWork();
    void startPathTimer();
    void schedulePathTick(std::shared_ptr<bool> alive);
    void refreshDisplayPath();
    void invalidatePathTimer();
    void applyResult(std::int64_t generation, const std::shared_ptr<TaskHandle>& task,
                     ClutterReport report, const ClutterScanScope& scope);
    void applyFailure(std::int64_t generation, bool isCancellation, const std::string& message);
    void removeFromSelection(const std::vector<platform::FileURL>& urls);
    void addToSelection(const std::vector<platform::FileURL>& urls);

    void startCleanupRun(std::shared_ptr<CleanupRun> run);
    static void cleanupTick(const std::shared_ptr<CleanupRun>& run);
    static void cleanupStartItems(const std::shared_ptr<CleanupRun>& run);
    static void cleanupNextItem(const std::shared_ptr<CleanupRun>& run);
    static void cleanupFinish(const std::shared_ptr<CleanupRun>& run);

    std::shared_ptr<platform::Scheduler> scheduler_;
    ScanRunner runScan_;
    ClutterTrashMover moveToTrash_;

    ClutterState state_ = ClutterState::idle();
    std::shared_ptr<const ClutterReport> report_ = std::make_shared<const ClutterReport>();
    std::string currentDisplayPath_;
    std::optional<ClutterManagerCategory> managerCategory_;
    std::set<platform::FileURL> selectedItemURLs_;
    std::optional<ClutterCleanupPresentation> cleanupPresentation_;
    ClutterCleanupOutcomeList cleanupOutcomeRows_;
    std::shared_ptr<CleanupRun> pendingCleanup_;  // the run a confirming card holds back
    bool cleanupCancellation_ = false;
    ClutterScanScope selectedScope_ = ClutterScanScope::home();
    ClutterScanScope reportScope_ = ClutterScanScope::home();
    std::shared_ptr<TaskHandle> scanTask_;
    std::shared_ptr<bool> pathTimer_;  // alive while the timer runs
    std::int64_t scanGeneration_ = 0;
    std::shared_ptr<PathRingBuffer> pathBuffer_ = std::make_shared<PathRingBuffer>();
    ClutterCancellationTokenPtr currentToken_;
    bool isRestartConfirmationPresented_ = false;
};

}  // namespace brivane
