// The state and actions of the Applications feature: the scan with its live path, the
// report, the manager's category, its lists with filters, search and sorting, every
// selection, sizing of what the report left unsized, uninstall runs and leftover
// removal. Lives on the main thread; work runs off it through the services and every
// result comes back to it. Observers listen to `changed`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "applications/engine/applications_report.h"
#include "applications/engine/apps_scan_engine.h"
#include "applications/engine/measuring_resource_size_provider.h"
#include "applications/uninstall/privileged_file_remover_client.h"
#include "applications/uninstall/uninstallation_outcome.h"
#include "applications/viewmodel/application_update_actions.h"
#include "applications/viewmodel/applications_manager_rows.h"
#include "applications/viewmodel/applications_vocabulary.h"
#include "applications/viewmodel/smart_care_report_bridge.h"
#include "applications/viewmodel/view_model_scheduler.h"
#include "helper/model/apps_file_removal.h"
#include "platform/core/clock.h"
#include "platform/core/signal.h"
#include "platform/dispatch/dispatch_types.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/trash.h"
#include "scan/path_ring_buffer.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

class UninstallListModel;

class ApplicationsViewModel : public std::enable_shared_from_this<ApplicationsViewModel> {
  public:
    enum class LeftoversSidebar : std::uint8_t { installers, orphans };

    struct UninstallProgress {
        int current = 0;
        int total = 0;
        std::string currentName;
        std::optional<platform::FileURL> currentURL;
        std::optional<std::int64_t> currentBytes;

        bool operator==(const UninstallProgress&) const = default;
    };

    // Removes one application, sparing the excluded paths, and tells each step.
    using Uninstaller = std::function<UninstallationReport(
        const ApplicationModel& app, const std::set<std::string>& excludedPaths,
        const std::function<void(const std::string&)>& progress)>;

    // Everything the view model reaches beyond itself; tests replace any of it.
    struct Services {
        std::function<ApplicationsScanOutput(const ScanProgress&)> scanApplications;
        std::function<std::vector<ExtensionItem>()> scanExtensions;
        std::function<void(const ApplicationsReport&)> writeScanDump;
        // Work off the main thread (user-initiated), and the hop back to it.
        std::function<void(platform::DispatchTask)> background;
        std::function<void(platform::DispatchTask)> toMain;
        std::shared_ptr<ViewModelScheduler> scheduler;
        std::function<bool()> isAnimDebugEnabled;
        std::function<bool()> isDryRun;

        // Bundle sizing: the processors the workers are counted from, the queue the
        // workers run on, and one measurement within a deadline.
        std::function<int()> processorCount;
        std::function<void(platform::DispatchTask)> bundleSizerQueue;
        std::function<ResourceSizeMeasurement(const std::string& path,
                                              platform::MonotonicTime deadline)>
            measureBundle;
        std::chrono::nanoseconds bundleDeadline = std::chrono::seconds(8);
        // One resource of an expanded row: a folder's allocated size, a file's.
        std::function<std::int64_t(const platform::FileURL&)> measureResource;

        // An uninstaller for one run, knowing every installed application.
        std::function<Uninstaller(const std::vector<ApplicationModel>&)> makeUninstaller;

        // Leftover and extension removal: the user's move to the Trash, and the helper's
        // for what the user may not move; with `expected`, only while the entry is still
        // that file (for the helper, the entry as the scan found it).
        std::function<platform::TrashResult(const std::string& path,
                                            const std::optional<platform::ExpectedEntry>& expected)>
            moveToTrash;
        std::function<PrivilegedTrashAnswer(const std::string& path, const std::string& reason,
                                            const std::optional<platform::EntryIdentity>& expected)>
            privilegedTrash;

        // The log the progress screen's View Log opens, and the opening of a file with
        // the user's default application (false when it did not open).
        std::string uninstallLogPath;
        std::function<bool(const std::string& path)> openFile;

        // Hands an update over to where it is installed: whether it opened, and the status.
        std::function<std::pair<bool, std::string>(const AvailableUpdate&)> openUpdate;
    };

    static constexpr int kMaxConcurrentUninstalls = 3;
    static constexpr std::chrono::milliseconds kScanStartDelay{950};
    static constexpr std::chrono::nanoseconds kPathTickInterval{1'000'000'000 / 30};

    // The product's services.
    static Services defaultServices();
    static std::shared_ptr<ApplicationsViewModel> make(Services services = defaultServices());
    ~ApplicationsViewModel();

    // Sent after every change of the published state.
    platform::Signal<> changed;

    // ---- State, screens and the scan --------------------------------------------------
    const ApplicationsState& state() const { return state_; }
    const ApplicationsReport& report() const { return report_; }
    const std::string& currentDisplayPath() const { return currentDisplayPath_; }
    const std::optional<ApplicationsManagerCategory>& managerCategory() const {
        return managerCategory_;
    }
    // Whether the report came from Smart Care's findings: such a report never uninstalls.
    bool isSmartCareReport() const { return smartCareReport_; }
    bool isRestartConfirmationPresented() const { return restartConfirmationPresented_; }
    void setRestartConfirmationPresented(bool presented);

    ApplicationsScreen screen() const;
    bool showsHeroButton() const;

    void startScan();
    void stopScan();
    void resetToIdle();
    void openManager(ApplicationsManagerCategory category);
    // The leftovers manager on one of its two lists.
    void openLeftovers(LeftoversSidebar sidebar);
    void closeManager();
    void setManagerCategory(std::optional<ApplicationsManagerCategory> category);
    // Every writer of the report goes through here: the update selection is reconciled
    // and the leftover selections lose what the new report lacks.
    void setReport(ApplicationsReport report);
    bool isScanTimerRunning() const { return pathTimer_ != nullptr; }
    // Grows with every new report, so a list knows when to sort again.
    std::uint64_t reportRevision() const { return reportRevision_; }

    // Smart Care's findings: converted off the main thread, then shown in review on the
    // updates category. `onReady` runs on the main thread once the report is in place.
    void showSmartCareFindings(SmartCareApplicationsFindings findings,
                               std::function<void()> onReady = {});

    // ---- Uninstall list: filters, search and sorting ----------------------------------
    const UninstallSidebarFilter& uninstallSidebarFilter() const { return sidebarFilter_; }
    void setUninstallSidebarFilter(UninstallSidebarFilter filter);
    const std::string& uninstallSearchText() const { return searchText_; }
    void setUninstallSearchText(std::string text);
    UninstallSortOrder uninstallSortOrder() const { return sortOrder_; }
    void setUninstallSortOrder(UninstallSortOrder order);
    bool uninstallSortAscending() const { return sortAscending_; }
    // The user's choice of direction: kept when the order changes later.
    void setUninstallSortAscending(bool ascending);
    bool uninstallSortDirectionLocked() const { return sortDirectionLocked_; }
    LeftoverSortKey leftoversSortKey() const { return leftoversSortKey_; }
    void setLeftoversSortKey(LeftoverSortKey key);
    bool leftoversSortAscending() const { return leftoversSortAscending_; }
    void setLeftoversSortAscending(bool ascending);
    const std::optional<ExtensionKind>& extensionsKindFilter() const { return extensionsKindFilter_; }
    void setExtensionsKindFilter(std::optional<ExtensionKind> kind);

    std::vector<ApplicationModel> filteredUninstallApps() const;
    // The same, the applications of the report itself, valid until it is replaced.
    std::vector<const ApplicationModel*> filteredUninstallAppRefs() const;
    bool installerPrecedesByName(const InstallerArtifact& a, const InstallerArtifact& b) const;
    std::vector<ExtensionItem> filteredExtensions() const;
    // The bundle size plus every resource's.
    static std::int64_t footprint(const ApplicationModel& app);
    // The row model of the uninstall list, kept in step with filteredUninstallApps.
    UninstallListModel& uninstallList() { return *uninstallList_; }
    const UninstallListModel& uninstallList() const { return *uninstallList_; }
    // The length of the list under this filter, before the search.
    int uninstallFilterCount(const UninstallSidebarFilter& filter) const;
    // The other lists' row models: the updates, the current leftovers list as sorted, and
    // the extensions of the chosen kind.
    UpdateListModel& updateList() { return updateList_; }
    LeftoversListModel& leftoversList() { return leftoversList_; }
    ExtensionListModel& extensionList() { return extensionList_; }

    // ---- Selection --------------------------------------------------------------------
    const std::set<std::string>& selectedForUninstall() const { return selectedForUninstall_; }
    const std::set<std::string>& deselectedResources() const { return deselectedResources_; }
    UninstallSelectionState appSelectionState(const ApplicationModel& app) const;
    void toggleAppSelection(const ApplicationModel& app);
    UninstallSelectionState resourceCategorySelectionState(const std::vector<AppResource>& resources,
                                                           const std::string& appPath) const;
    void toggleResourceCategory(const std::vector<AppResource>& resources,
                                const ApplicationModel& app);
    bool isResourceSelected(const std::string& resourcePath, const std::string& appPath) const;
    void toggleResourceSelection(const std::string& resourcePath, const ApplicationModel& app);
    void clearResourceDeselections(const std::string& appPath);
    bool isAppFullyDeselected(const ApplicationModel& app) const;
    std::int64_t selectedUninstallSize() const;
    // The list header's select-all (what the list shows) and select-none.
    void selectAllFilteredApps();
    void selectNoApps();
    bool uninstallConfirmPresented() const { return uninstallConfirmPresented_; }
    void setUninstallConfirmPresented(bool presented);
    void requestUninstallConfirmation();

    const std::set<std::string>& selectedUpdateIDs() const { return selectedUpdateIDs_; }
    const std::optional<std::string>& selectedUpdateID() const { return selectedUpdateID_; }
    void setSelectedUpdateID(std::optional<std::string> id);
    void setSelectedUpdateIDs(std::set<std::string> ids);
    void selectAllUpdates();
    void toggleUpdateSelection(const AvailableUpdate& update);
    std::optional<AvailableUpdate> selectedUpdate() const;
    int selectedUpdateCount() const;
    std::int64_t selectedUpdatesSize() const;

    LeftoversSidebar leftoversSidebar() const { return leftoversSidebar_; }
    void setLeftoversSidebar(LeftoversSidebar sidebar);
    const std::set<std::string>& selectedOrphans() const { return selectedOrphans_; }
    const std::set<platform::FileURL>& selectedInstallers() const { return selectedInstallers_; }
    int selectedLeftoversCount() const;
    void selectAllLeftovers();
    void deselectAllLeftovers();
    void toggleInstallerSelection(const platform::FileURL& url);
    void toggleOrphanSelection(const std::string& groupID);
    std::int64_t selectedLeftoversSize() const;

    // ---- Sizing -----------------------------------------------------------------------
    bool managerSizesResolved() const { return managerSizesResolved_; }
    const std::set<std::string>& expandedRows() const { return expandedRows_; }
    const std::set<std::string>& resolvedResourcesFor() const { return resolvedResourcesFor_; }
    const std::set<std::string>& resolvingResourcesFor() const { return resolvingResourcesFor_; }
    // Applications whose bundle size stopped at the deadline: a lower bound.
    bool isBundleSizePartial(const std::string& appPath) const {
        return partialBundleSizes_.count(appPath) != 0;
    }
    // The bundle size as shown, "≥ " before a lower bound.
    std::string bundleSizeText(const ApplicationModel& app) const;
    // The footprint as shown, "≥ " before it when the bundle's size is a lower bound.
    std::string footprintText(const ApplicationModel& app) const;
    void resolveManagerSizesIfNeeded();
    void toggleRowExpansion(const std::string& appPath);
    // 3 below 6 processors, half of them up to 15, 8 from 16 on.
    static int bundleSizingWorkerCount(int processors);

    // ---- Uninstall runs ---------------------------------------------------------------
    bool uninstallInProgress() const { return uninstallInProgress_; }
    // Whether a removal started now runs dry: its confirmation says nothing will move.
    bool isDryRun() const { return services_.isDryRun && services_.isDryRun(); }
    const std::optional<UninstallProgress>& uninstallProgress() const { return uninstallProgress_; }
    bool uninstallCancelRequested() const { return uninstallCancelRequested_; }
    // Only a batch reads a stop request, so only a batch offers Stop.
    bool uninstallStopAvailable() const { return uninstallInProgress_ && batchRunning_; }
    // The progress screen's Stop: taken only while a batch runs.
    void requestUninstallStop();
    const std::optional<UninstallResultReport>& uninstallResult() const { return uninstallResult_; }
    // The progress screen's closing buttons: back to the manager, or out of it.
    void dismissUninstallResult(bool closeManager);
    // View Log: opens the log; when there is none or it does not open, says so in
    // uninstallLogStatus until the result is left.
    void openUninstallLog();
    const std::optional<std::string>& uninstallLogStatus() const { return uninstallLogStatus_; }
    const std::optional<ApplicationModel>& singleUninstallTarget() const {
        return singleUninstallTarget_;
    }
    bool singleUninstallConfirmPresented() const { return singleUninstallConfirmPresented_; }
    // The per-application action: asks for confirmation unless a run is going.
    void requestSingleUninstall(const ApplicationModel& app);
    void cancelSingleUninstall();
    void uninstallSelected();
    void uninstallSingle();

    // ---- Leftover removal -------------------------------------------------------------
    bool leftoversRemoveInProgress() const { return leftoversRemoveInProgress_; }
    const std::optional<std::string>& leftoversRemoveSummary() const {
        return leftoversRemoveSummary_;
    }
    bool leftoversRemoveConfirmPresented() const { return leftoversRemoveConfirmPresented_; }
    void setLeftoversRemoveConfirmPresented(bool presented);
    // Moves the selected list's items to the Trash, one at a time. Each must still be the
    // file the scan saw and pass the deletion guard (a link is judged, and moved, as the
    // link); what the user may not move goes to the helper. The summary names each item
    // that did not move, and why. Dry run moves nothing and says so.
    void removeSelectedLeftovers();

    // ---- Updates and extensions -------------------------------------------------------
    // Opens the shown update where it is installed; a failure says why in updateOpenStatus
    // until another update is shown.
    void openSelectedUpdate();
    const std::optional<std::string>& updateOpenStatus() const { return updateOpenStatus_; }

    // Move to Trash of an extension asks first; a second request for an item on its way is
    // ignored. The item must still be the file the scan saw and pass the deletion guard (a
    // link is judged, and moved, as the link). A system location goes to the helper
    // directly, a permission error falls back to it; dry run moves nothing. A moved item
    // leaves the list.
    void requestExtensionRemoval(const ExtensionItem& item);
    const std::optional<ExtensionItem>& extensionRemovalTarget() const {
        return extensionRemovalTarget_;
    }
    bool extensionRemovalConfirmPresented() const { return extensionRemovalTarget_.has_value(); }
    void cancelExtensionRemoval();
    void trashExtension();
    const std::set<platform::FileURL>& extensionsInFlight() const { return extensionsInFlight_; }
    const std::optional<std::string>& extensionRemovalStatus() const {
        return extensionRemovalStatus_;
    }

    // One failed move of a leftover: where, and why.
    using RemovalFailure = std::pair<platform::FileURL, std::string>;

    // The leftovers and extensions of a report as they are on disk now (device, inode and
    // the marks that tell a file made afresh in their place, links not followed): what a
    // later move must still find. Taken off the main thread with each new report a scan
    // brings.
    using EntryIdentities = std::map<platform::FileURL, platform::EntryIdentity>;
    static EntryIdentities entryIdentities(const ApplicationsReport& report);

  private:
    explicit ApplicationsViewModel(Services services);

    struct BatchRun;

    void publish();
    void reconcileUpdateSelection(const ApplicationsReport& previous);
    void intersectLeftoverSelections();
    void cancelScanWork();
    void stopPathTimer();
    void startPathTimer();
    void beginScanJob(std::uint64_t generation);
    void pathTick();
    void startBundleSizing();
    void applyBundleSizes(const std::map<std::string, ResourceSizeMeasurement>& results);
    void startResourceSizing(const std::string& appPath);
    void applyResourceSizes(const std::string& appPath,
                            const std::map<std::string, std::int64_t>& results);
    void advanceUninstallProgress(int total, const ApplicationModel& app);
    void launchBatchChild(const std::shared_ptr<BatchRun>& run);
    void finishBatchUninstall(std::vector<UninstallResultAppRow> rows, double elapsed);
    void finishSingleUninstall(const ApplicationModel& app, const UninstallationReport& report,
                               double elapsed);
    void finishLeftoverRemoval(std::int64_t totalSize, std::vector<platform::FileURL> moved,
                               std::vector<RemovalFailure> permissionFailures,
                               std::vector<RemovalFailure> otherFailures,
                               std::vector<platform::FileURL> attempted, LeftoversSidebar sidebar,
                               bool dryRun);
    const ApplicationModel* findApplication(const std::string& appPath) const;
    // The applications without those at these paths, and the updates for them.
    void pruneApplications(const std::set<std::string>& appPaths);
    void finishExtensionRemoval(const ExtensionItem& item, bool moved, bool dryRun,
                                const std::string& error);
    // The manageable applications this filter keeps, in report order.
    std::vector<const ApplicationModel*> appsUnderFilter(const UninstallSidebarFilter& filter) const;

    Services services_;

    ApplicationsState state_;
    ApplicationsReport report_;
    std::string currentDisplayPath_;
    std::optional<ApplicationsManagerCategory> managerCategory_;
    bool smartCareReport_ = false;
    bool managerSizesResolved_ = false;
    std::set<std::string> expandedRows_;
    std::set<std::string> resolvedResourcesFor_;
    std::set<std::string> resolvingResourcesFor_;
    std::set<std::string> partialBundleSizes_;
    std::string searchText_;
    UninstallSortOrder sortOrder_ = UninstallSortOrder::name;
    UninstallSidebarFilter sidebarFilter_;
    bool sortAscending_ = false;
    bool sortDirectionLocked_ = false;
    LeftoverSortKey leftoversSortKey_ = LeftoverSortKey::size;
    bool leftoversSortAscending_ = false;
    bool leftoversSortDirectionLocked_ = false;
    std::set<std::string> selectedForUninstall_;
    bool uninstallInProgress_ = false;
    bool batchRunning_ = false;
    std::optional<ExtensionKind> extensionsKindFilter_;
    std::optional<std::string> selectedUpdateID_;
    std::set<std::string> selectedUpdateIDs_;
    std::optional<UninstallProgress> uninstallProgress_;
    bool uninstallCancelRequested_ = false;
    LeftoversSidebar leftoversSidebar_ = LeftoversSidebar::installers;
    std::set<platform::FileURL> selectedInstallers_;
    std::set<std::string> selectedOrphans_;
    bool leftoversRemoveInProgress_ = false;
    bool leftoversRemoveConfirmPresented_ = false;
    std::optional<std::string> leftoversRemoveSummary_;
    std::optional<UninstallResultReport> uninstallResult_;
    std::optional<std::string> uninstallLogStatus_;
    bool runIsDryRun_ = false;
    bool uninstallConfirmPresented_ = false;
    std::set<std::string> deselectedResources_;
    std::optional<ApplicationModel> singleUninstallTarget_;
    bool singleUninstallConfirmPresented_ = false;
    bool restartConfirmationPresented_ = false;
    std::uint64_t reportRevision_ = 0;
    std::optional<std::string> updateOpenStatus_;
    std::optional<ExtensionItem> extensionRemovalTarget_;
    std::set<platform::FileURL> extensionsInFlight_;
    std::optional<std::string> extensionRemovalStatus_;
    // What the scan saw of each leftover and extension.
    EntryIdentities scannedIdentities_;

    std::shared_ptr<ViewModelTimer> scanTask_;
    std::shared_ptr<ScanCancellationToken> scanToken_;
    std::uint64_t scanGeneration_ = 0;
    const std::shared_ptr<PathRingBuffer> pathBuffer_ = std::make_shared<PathRingBuffer>();
    std::shared_ptr<ViewModelTimer> pathTimer_;
    std::unique_ptr<UninstallListModel> uninstallList_;
    UpdateListModel updateList_{*this};
    LeftoversListModel leftoversList_{*this};
    ExtensionListModel extensionList_{*this};
};

}  // namespace brivane
