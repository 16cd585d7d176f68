// The junk module's main-thread state and actions: the scan behind the Full Disk Access
// check, the manager's categories with their counts and sizes, junk-file removal through
// the running-application gate, simulator-runtime removal, universal-binary thinning
// with restore and purge, and the removal history. The junk screens and the Smart Care
// junk detail each hold one; background work refers to it weakly and hops back to the
// main thread to publish.
//
// Each removal family (files, simulator runtimes, binaries) runs one task at a time
// under a run id kept with its handle: only the run that is still current publishes or
// clears the handle, and a reset keeps the family busy until its task has returned.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/animation.h"
#include "junk/journal/junk_removal_audit_event.h"
#include "junk/model/junk_removal_run_digest.h"
#include "junk/model/removal_mode.h"
#include "junk/viewmodel/junk_cleanup_services.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "junk/viewmodel/junk_recent_runs_model.h"
#include "junk/viewmodel/junk_recovery_receipts_model.h"
#include "junk/viewmodel/universal_binary_backup_lock.h"
#include "platform/core/signal.h"
#include "platform/observe/change_notice.h"
#include "scan/path_ring_buffer.h"
#include "shared/running_app_gate.h"

namespace brivane {

template <class T>
class OneShot;

class JunkCleanupViewModel : public std::enable_shared_from_this<JunkCleanupViewModel> {
  public:
    static constexpr std::chrono::nanoseconds kScanStartDelay{260'000'000};
    static constexpr std::chrono::nanoseconds kPathTimerInterval{33'333'333};
    static constexpr int kRemovalItemsInFlight = 6;
    static constexpr std::size_t kRecentRunLimit = 20;

    static std::shared_ptr<JunkCleanupViewModel> create(
        JunkCleanupServices services = JunkCleanupServices::live());
    ~JunkCleanupViewModel();
    JunkCleanupViewModel(const JunkCleanupViewModel&) = delete;
    JunkCleanupViewModel& operator=(const JunkCleanupViewModel&) = delete;

    // Sent before any published value changes.
    platform::Signal<>& objectWillChange() { return objectWillChange_; }
    // After the writes of a main-queue turn, once, with the last animation one of them
    // asked for.
    platform::ChangeNotice<Animation>& objectDidChange() { return objectDidChange_; }
    // The animation the latest change asked for; none for a change without one.
    const std::optional<Animation>& lastAnimation() const { return lastAnimation_; }

    // Published state.
    const JunkCleanupState& state() const { return state_; }
    const ScanEngineResult& result() const { return result_; }
    const std::string& currentDisplayPath() const { return currentDisplayPath_; }
    const std::optional<JunkCleanupManagerCategory>& managerCategory() const {
        return managerCategory_;
    }
    bool managerShowsAllCategories() const { return managerShowsAllCategories_; }
    const JunkFileRemovalState& junkFileRemovalState() const { return junkFileRemovalState_; }
    bool junkExecutionFullScreen() const { return junkExecutionFullScreen_; }
    const UniversalBinaryRemovalState& universalBinaryRemovalState() const {
        return universalBinaryRemovalState_;
    }
    const SimulatorRuntimeRemovalUIState& simulatorRuntimeRemovalState() const {
        return simulatorRuntimeRemovalState_;
    }
    const UniversalBinaryRestoreState& universalBinaryRestoreState() const {
        return universalBinaryRestoreState_;
    }
    const std::vector<UniversalBinaryThinningReceipt>& universalBinaryRecoveryReceipts() const {
        return universalBinaryRecoveryReceipts_;
    }
    // The receipts as rows, replaced with them.
    JunkRecoveryReceiptsModel& recoveryReceiptsModel() { return recoveryReceiptsModel_; }
    // How many expired backups the last receipt load left alone because of dry run.
    int expiredBackupsKeptInDryRun() const { return expiredBackupsKeptInDryRun_; }
    const std::vector<JunkRemovalRunDigest>& recentRuns() const { return recentRuns_; }
    const std::vector<JunkRemovalInterruptedRun>& pendingInterruptedRuns() const {
        return pendingInterruptedRuns_;
    }
    // Lines of the journal the last history load could not read, left out of both lists.
    std::size_t unreadableJournalLines() const { return unreadableJournalLines_; }
    // recentRuns as rows, replaced with it.
    JunkRecentRunsModel& recentRunsModel() { return recentRunsModel_; }
    bool isDiagnosticsPresented() const { return isDiagnosticsPresented_; }
    // The wall clock the cards' dates are read from.
    std::chrono::system_clock::time_point now() const {
        return services_.wallNow ? services_.wallNow() : std::chrono::system_clock::now();
    }
    bool isRestartConfirmationPresented() const { return isRestartConfirmationPresented_; }

    // Set by the screens.
    void setJunkExecutionFullScreen(bool value);
    void setDiagnosticsPresented(bool value);
    void setRestartConfirmationPresented(bool value);
    // The Smart Care junk detail hands its findings over and reviews them.
    void adoptScanResult(ScanEngineResult result);

    // Busy guards, for the screens and tests.
    bool isScanRunning() const { return scanTask_.has_value(); }
    bool isJunkFileRemovalBusy() const { return fileRemovalRun_.has_value(); }
    bool isSimulatorRuntimeRemovalBusy() const { return simulatorRun_.has_value(); }
    bool isUniversalBinaryTaskBusy() const { return binaryRun_.has_value(); }

    // The scan.
    void startScan();
    void cancelScan();
    void resetScan();
    bool hasActiveSession() const;
    bool showsHeroButton() const;
    JunkCleanupScreen screen() const;

    // The manager.
    void openManager(JunkCleanupManagerCategory category);
    void focusManager(JunkCleanupManagerCategory category);
    void openManagerForAllCategories();
    void closeManager();
    ScanNodePtr categoryRootNode(JunkCleanupManagerCategory category) const;
    ScanNodeList rootNodes(JunkCleanupManagerCategory category) const;
    int itemCount(JunkCleanupManagerCategory category) const;
    int selectedItemCount(JunkCleanupManagerCategory category) const;
    std::int64_t sumOverRootNodes(JunkCleanupManagerCategory category,
                                  const std::function<std::int64_t(const ScanNode&)>& value) const;
    std::int64_t categoryTotalSize(JunkCleanupManagerCategory category) const;
    std::int64_t categorySelectedSize(JunkCleanupManagerCategory category) const;
    std::int64_t totalSizeAllCategories() const;
    std::int64_t selectedSizeAllCategories() const;

    // Junk-file removal. The running-application check first; when it has to ask,
    // `decided` (if given) gets the answer, so a caller can drop what was to follow a
    // cancelled removal.
    using RemovalDecided = std::function<void(RunningAppDecision::Case)>;
    void requestJunkRemoval(std::vector<JunkFileRemovalTarget> targets,
                            JunkCleanupManagerCategory category, RemovalDecided decided = {});
    void removeJunkFiles(std::vector<JunkFileRemovalTarget> targets,
                         JunkCleanupManagerCategory category, RunningAppStance stance);
    void closeJunkRemovalResult();
    // The manager's result card: the state back to idle, the manager left open.
    void acknowledgeJunkRemovalResult();
    // The execution page's Done: the same steps.
    void dismissJunkExecution() { closeJunkRemovalResult(); }

    // Simulator runtimes.
    void removeSimulatorRuntimes(std::vector<SimulatorRuntimeRemovalTarget> targets);
    void closeSimulatorRuntimeResult();

    // Universal binaries.
    void removeUniversalBinaries(std::vector<UniversalBinaryRemovalTarget> targets,
                                 UniversalBinaryBackupRetention retention);
    void closeUniversalBinaryResult();
    // Loads the receipts off the main thread, first purging the expired backups unless
    // another operation holds the backups; `done` runs on the main thread after it.
    void loadUniversalBinaryRecoveryReceipts(std::function<void()> done = {});
    void setUniversalBinaryRestoreState(UniversalBinaryRestoreState state);
    void restoreUniversalBinary(const UniversalBinaryThinningReceipt& receipt);
    void purgeUniversalBinaryBackup(const UniversalBinaryThinningReceipt& receipt);
    void purgeAllUniversalBinaryBackups(std::vector<UniversalBinaryThinningReceipt> receipts);

    // The removal history. Both reads run off the main thread; `done` runs on it.
    void reloadRemovalHistory(std::function<void()> done = {});
    void acknowledgeInterruptedRuns();
    void exportRemovalDiagnostics(std::function<void(std::optional<std::string>)> done);

    const std::shared_ptr<UniversalBinaryBackupLock>& backupLock() const { return backupLock_; }

  private:
    struct FamilyRun {
        std::uint64_t id = 0;
        std::shared_ptr<ScanCancellationToken> cancellation;
        // Reset or overtaken by a new scan: stays busy, publishes nothing.
        bool abandoned = false;
        std::shared_ptr<OneShot<bool>> finished;
    };

    explicit JunkCleanupViewModel(JunkCleanupServices services);

    template <class T>
    void publish(T& field, T value, std::optional<Animation> animation = std::nullopt) {
        objectWillChange_.send();
        lastAnimation_ = animation;
        field = std::move(value);
        objectDidChange_.noteChange(animation);
    }

    // Scan steps.
    void runScanTask(std::int64_t generation, std::shared_ptr<ScanCancellationToken> token);
    void finishScan(std::int64_t generation, const std::shared_ptr<ScanCancellationToken>& token,
                    const std::shared_ptr<ScanEngineResult>& found, std::exception_ptr error);
    void startPathTimer();
    void stopPathTimer();
    void pathTick(std::uint64_t timer);
    void abandon(std::optional<FamilyRun>& run);
    void abandonRemovalFamiliesForScan();

    // Removal steps.
    void presentOwnerPrompt(std::vector<RunningAppOwner> owners,
                            std::vector<JunkFileRemovalTarget> targets,
                            JunkCleanupManagerCategory category, RemovalDecided decided);
    void fileRemovalProgress(std::uint64_t run, int total, int index, const std::string& name);
    void finishJunkRemoval(std::uint64_t run, JunkFileRemovalReport report, bool dryRun);
    void simulatorProgress(std::uint64_t run, int total, int ordinal, const std::string& name);
    void finishSimulatorRemoval(std::uint64_t run, SimulatorRuntimeRemovalReport report);
    void binaryProgress(std::uint64_t run, int total, int completed, const std::string& name);
    void finishThinning(std::uint64_t run, UniversalBinaryRemovalReport report);
    void publishReceipts(std::vector<UniversalBinaryThinningReceipt> receipts);
    void finishBackupOperation(std::uint64_t run,
                               std::vector<UniversalBinaryThinningReceipt> receipts,
                               UniversalBinaryRestoreMessageKind kind, std::string text);
    // Restore, purge and purge-all alike: the lock held from the request until the work
    // and the expiry purge (which spares `spared`) returned off the main thread; the
    // result published only by the run that is still current.
    using BackupOutcome = std::pair<UniversalBinaryRestoreMessageKind, std::string>;
    using BackupWork = std::function<BackupOutcome(UniversalBinaryThinner& thinner, bool dryRun)>;
    void runBackupOperation(UniversalBinaryBackupLock::Operation operation,
                            std::optional<platform::Uuid> receipt,
                            UniversalBinaryRestoreState state, std::optional<platform::Uuid> spared,
                            BackupWork work);
    // The shared start of restore, purge and purge-all.
    bool beginBackupOperation(UniversalBinaryBackupLock::Operation operation,
                              std::optional<platform::Uuid> receipt,
                              std::unique_ptr<UniversalBinaryBackupLock::Hold>& hold,
                              FamilyRun& run);

    JunkCleanupServices services_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    std::shared_ptr<UniversalBinaryBackupLock> backupLock_;
    platform::Signal<> objectWillChange_;
    platform::ChangeNotice<Animation> objectDidChange_{*scheduler_};
    std::optional<Animation> lastAnimation_;

    JunkCleanupState state_;
    ScanEngineResult result_ = ScanEngineResult::empty();
    std::string currentDisplayPath_;
    std::optional<JunkCleanupManagerCategory> managerCategory_;
    bool managerShowsAllCategories_ = false;
    JunkFileRemovalState junkFileRemovalState_;
    bool junkExecutionFullScreen_ = false;
    UniversalBinaryRemovalState universalBinaryRemovalState_;
    SimulatorRuntimeRemovalUIState simulatorRuntimeRemovalState_;
    UniversalBinaryRestoreState universalBinaryRestoreState_;
    std::vector<UniversalBinaryThinningReceipt> universalBinaryRecoveryReceipts_;
    JunkRecoveryReceiptsModel recoveryReceiptsModel_{[this] { return now(); }};
    int expiredBackupsKeptInDryRun_ = 0;
    std::vector<JunkRemovalRunDigest> recentRuns_;
    std::vector<JunkRemovalInterruptedRun> pendingInterruptedRuns_;
    std::size_t unreadableJournalLines_ = 0;
    JunkRecentRunsModel recentRunsModel_;
    bool isDiagnosticsPresented_ = false;
    bool isRestartConfirmationPresented_ = false;

    // The scan's handle is its generation.
    std::optional<std::int64_t> scanTask_;
    std::shared_ptr<ScanCancellationToken> scanCancellation_;
    std::int64_t scanGeneration_ = 0;
    std::uint64_t pathTimer_ = 0;
    bool pathTimerActive_ = false;
    std::shared_ptr<PathRingBuffer> pathBuffer_ = std::make_shared<PathRingBuffer>();

    std::uint64_t nextRunID_ = 0;
    std::optional<FamilyRun> fileRemovalRun_;
    std::optional<FamilyRun> simulatorRun_;
    std::optional<FamilyRun> binaryRun_;
};

}  // namespace brivane
