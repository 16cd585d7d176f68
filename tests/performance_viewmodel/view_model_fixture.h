// A scheduler driven by hand on a virtual clock, task builders, and a view model over
// stores in a test folder with every outside service replaced by a double a test sets.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "performance/execution/performance_execution_coordinator.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "support/temp_dir.h"

namespace brivane::viewmodel_test {

// Main-thread work, background work and timers wait in lists until the test runs them;
// background work runs on the test's thread when drained.
class ManualScheduler final : public PerformanceViewModelScheduler {
  public:
    // Virtual time moves only in advance(), so work run by drain() sees the clock standing still.
    platform::WallTime now() const override { return now_; }
    // Work is queued even when the caller is already on the test's thread, so nothing runs inside
    // the call that posted it.
    void postToMain(std::function<void()> work) override { main_.push_back(std::move(work)); }
    // The quality of service is ignored; jobs run strictly in the order they were queued.
    void runInBackground(platform::QualityOfService, std::function<void()> work) override {
        background_.push_back(std::move(work));
    }
    void after(double seconds, std::function<void()> work) override {
        // The key pairs the deadline with a running number. Two timers set for 0.55 s at the same
        // moment get numbers such as 3 and 4, so both are kept and fire in the order they were
        // set; with the time alone as key, emplace would drop the second.
        timers_.emplace(std::make_pair(now_ + toDuration(seconds), sequence_++), std::move(work));
    }

    // Runs main-thread work until none is left.
    void runMain() {
        while (!main_.empty()) {
            // The job leaves the list before it runs, because it may post more main-thread work.
            // The loop picks that up too, so work that keeps reposting itself would never let it
            // end.
            auto work = std::move(main_.front());
            main_.pop_front();
            work();
        }
    }
    // Runs the oldest background job, then the main-thread work it posted.
    bool runOneBackground() {
        // False means no background job was waiting. Main-thread work is left alone in that case,
        // which is why drain() runs it once before its loop.
        if (background_.empty())
            return false;
        auto work = std::move(background_.front());
        background_.pop_front();
        work();
        runMain();
        return true;
    }
    // Everything not waiting on the clock.
    void drain() {
        runMain();
        while (runOneBackground()) {
        }
    }
    // Moves the clock on, firing each timer at its moment and draining after it; with
    // `background` false, background work stays queued for the test to run.
    void advance(double seconds, bool background = true) {
        // Work already queued runs first, at the old time, so a timer it sets can still fire
        // within this call if it falls due by the end, inclusive.
        const platform::WallTime end = now_ + toDuration(seconds);
        background ? drain() : runMain();
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            // Extracting the node takes the timer out before its callback runs, so the callback
            // may add timers to the map. The loop looks at the earliest entry afresh each time and
            // so finds them.
            auto node = timers_.extract(timers_.begin());
            // The clock stops at each deadline, so chained delays count from there: a timer firing
            // at 0.45 s that sets another for 0.55 s makes it due at 1.00 s, even in one long
            // advance. The max keeps time from running backwards when a timer was set with a
            // negative delay.
            now_ = std::max(now_, node.key().first);
            node.mapped()();
            background ? drain() : runMain();
        }
        // Covers the stretch after the last timer due, or the whole step when there was none.
        now_ = end;
    }
    // Drops work never run; the work holds the scheduler, so it must go before it can.
    void discardPending() {
        // The lists move into locals that are destroyed on return, after the members have been
        // cleared. A captured object whose destructor posts new work then adds to an emptied list
        // and not to one in the middle of being cleared.
        auto main = std::move(main_);
        auto background = std::move(background_);
        auto timers = std::move(timers_);
        main_.clear();
        background_.clear();
        timers_.clear();
    }
    std::size_t pendingMain() const { return main_.size(); }
    std::size_t pendingBackground() const { return background_.size(); }
    std::size_t pendingTimers() const { return timers_.size(); }

    static platform::WallTime::duration toDuration(double seconds) {
        // The cast truncates towards zero to whole clock ticks, so a sum of converted delays can
        // differ by a few ticks from the converted sum. runWholeScan adds 0.01 s on top of its
        // 2.65 s of pauses, which absorbs this.
        return std::chrono::duration_cast<platform::WallTime::duration>(
            std::chrono::duration<double>(seconds));
    }

  private:
    // A fixed start, 18,250 days after the clock's epoch, keeps tests independent of the real time
    // and leaves room to subtract an age from it.
    platform::WallTime now_ = platform::WallTime{} + std::chrono::hours(24 * 365 * 50);
    std::deque<std::function<void()>> main_;
    std::deque<std::function<void()>> background_;
    // Sorted by deadline and then by number, so begin() is the next timer to fire.
    std::map<std::pair<platform::WallTime, std::uint64_t>, std::function<void()>> timers_;
    std::uint64_t sequence_ = 0;
};

// Every field has a default, so a test names only what matters to it, as in {.title = "x"}.
// Designated initializers must follow the order of declaration, so reordering the fields can break
// callers.
struct TaskSpec {
    PerformanceTaskKind kind = PerformanceTaskKind::flushDNS;
    std::string title = "Task";
    std::string targetPath = {};
    PerformanceSafetyDecision decision = PerformanceSafetyDecision::allowAuto();
    PerformanceTaskAvailability availability = PerformanceTaskAvailability::available();
    std::optional<PerformanceRiskLevel> risk = std::nullopt;
    bool selected = false;
    std::optional<LoginItemOrigin> origin = std::nullopt;
    std::string subtitle = {};
    std::optional<std::string> iconPath = std::nullopt;
};

// The spec carries no id; code that needs one reads it from the finished task, as makeResult does.
inline PerformanceTask makeTask(const TaskSpec& spec) {
    PerformanceTask::Parameters p;
    p.kind = spec.kind;
    p.title = spec.title;
    p.subtitle = spec.subtitle;
    p.targetPath = spec.targetPath;
    p.iconPath = spec.iconPath;
    p.safetyDecision = spec.decision;
    p.availability = spec.availability;
    p.risk = spec.risk;
    p.isSelected = spec.selected;
    p.loginItemOrigin = spec.origin;
    return PerformanceTask(std::move(p));
}

inline PerformanceDryRunResult makeResult(const PerformanceTask& task,
                                          PerformanceExecutionOutcome outcome,
                                          std::string message = {}) {
    // The plan takes the task's id and safety decision, which ties the result to that task.
    PerformanceActionPlan::Parameters plan{.taskID = task.id(),
                                           .safetyDecision = task.safetyDecision()};
    PerformanceDryRunResult::Parameters p{PerformanceActionPlan(std::move(plan))};
    p.outcome = outcome;
    p.message = std::move(message);
    return PerformanceDryRunResult(std::move(p));
}

inline PerformancePrivilegedHelperMonitorSnapshot planSnapshot(
    PerformancePrivilegedHelperConnectionAction action,
    PerformancePrivilegedHelperMonitorPhase phase, std::string message) {
    // Fields not set here keep the snapshot's defaults.
    PerformancePrivilegedHelperMonitorSnapshot snapshot;
    PerformancePrivilegedHelperConnectionPlan plan;
    plan.action = action;
    snapshot.connectionPlan = plan;
    snapshot.phase = phase;
    snapshot.message = std::move(message);
    return snapshot;
}

// A view model whose services a test sets before create().
class ViewModelFixture : public ::testing::Test {
  protected:
    ViewModelFixture() {
        // A static call, made before any view model exists. The fixture is built anew for each
        // test, so it takes effect before each create().
        PerformanceOptimizationViewModel::allowLaunchItemSweepAgainForTesting();
        scheduler = std::make_shared<ManualScheduler>();
        // The test and the view model share this one scheduler, which is how a test gets hold of
        // the work the model queues.
        services.scheduler = scheduler;
        services.auditStore = PerformanceAuditStore(platform::FileURL(dir / "audit", true));
        services.backupStore = DisabledItemBackupStore(platform::FileURL(dir / "launch", true));
        services.loginItemStore = DisabledLoginItemStore(platform::FileURL(dir / "login", true));
        services.ramExecutionController =
            std::make_shared<PerformanceRAMReleaseExecutionController>();
        // The lambdas capture the fixture and read its fields when called, so a test can change
        // helperPlan or an answer like it even after create(). In return, they must not be called
        // once the fixture is gone.
        services.helperSnapshot = [this] {
            ++snapshotRequests;
            return helperPlan;
        };
        services.helperDiagnostic = [this](double) { return diagnosticAnswer; };
        services.runScanPhase = [this](PerformanceScanPhase phase,
                                       std::weak_ptr<PerformanceScanReporting> sink,
                                       std::uint64_t generation) {
            ++phaseRuns[phase];
            // The hook runs before the report is looked up, so it can still change what this very
            // phase returns. A phase without an entry gives an empty report.
            if (onPhase)
                onPhase(phase, sink, generation);
            auto found = phaseReports.find(phase);
            return found != phaseReports.end() ? found->second : PerformanceOptimizationReport{};
        };
        // Both fetches return the same snapshot; the separate counters show which way the view
        // model took.
        services.fetchBTMViaHelper = [this] {
            ++helperDumps;
            return btm;
        };
        services.fetchBTMInProcess = [this] {
            ++inProcessDumps;
            return btm;
        };
        services.isBTMEnrichmentEnabled = [this] { return enrichmentEnabled; };
        services.runBatch = [this](
                                const std::vector<PerformanceTask>& tasks, bool confirmed,
                                const PerformanceRAMReleaseProgressCallback& progress,
                                const PerformanceTaskExecutionEventCallback& onEvent,
                                const std::shared_ptr<PerformanceBatchCancellationToken>& token) {
            // The call is recorded before the batch runs, so an afterTask hook already sees the
            // current values.
            ++batchRuns;
            lastConfirmed = confirmed;
            lastBatch = tasks;
            return runFakeBatch(tasks, progress, onEvent, token);
        };
        services.fileExists = [](const std::string& path) {
            // The error code overload turns a file system error into false where the other
            // overload would throw.
            std::error_code error;
            return !path.empty() && std::filesystem::exists(path, error);
        };
        services.sha256 = [](const std::string& path) {
            return DisabledItemBackupStore::sha256(path);
        };
        services.moveToTrash = [this](const std::string& path) {
            // The path is recorded even if the move then fails. The size is read after the push,
            // so files become trashed-1, trashed-2 and so on, and two files of the same name do
            // not collide.
            trashed.push_back(path);
            std::error_code error;
            std::filesystem::rename(path, dir / ("trashed-" + std::to_string(trashed.size())),
                                    error);
            return !error;
        };
        services.executionMode = [this] { return mode; };
        services.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return openSucceeds;
        };
        // Matches the gui/501 domain that writeBackup puts into its manifests.
        services.userID = 501;
    }

    ~ViewModelFixture() override {
        // The view model goes first, while the scheduler and the fields its services read still
        // exist. Discarding second also drops what the release itself may have queued.
        viewModel.reset();
        scheduler->discardPending();
    }

    // The coordinator's contract: before each task the token is read; a cancelled
    // batch skips the rest. Each task's outcome comes from `outcomes` (executed when
    // unset); `afterTask` runs after each task, as the user might meanwhile.
    PerformanceExecutionReport runFakeBatch(
        const std::vector<PerformanceTask>& tasks,
        const PerformanceRAMReleaseProgressCallback& progress,
        const PerformanceTaskExecutionEventCallback& onEvent,
        const std::shared_ptr<PerformanceBatchCancellationToken>& token) {
        PerformanceExecutionReport report;
        // Reported as live whatever `mode` holds; that field only answers executionMode.
        report.mode = PerformanceExecutionMode::live;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            // The token is read between tasks only, so a task once started always finishes. With
            // three tasks and a cancel in afterTask(0), the first has its result, the other two
            // get skipped events, and the report holds one result.
            if (token->isCancelled()) {
                for (std::size_t j = i; j < tasks.size(); ++j)
                    onEvent(PerformanceTaskExecutionEvent::skipped(tasks[j].id()));
                break;
            }
            onEvent(PerformanceTaskExecutionEvent::started(tasks[i].id()));
            // Only a RAM release reports progress, once and with fixed values, between its started
            // and finished events. The progress callback may be empty, whereas onEvent is called
            // unchecked and must be set.
            if (tasks[i].kind() == PerformanceTaskKind::releaseRAM && progress)
                progress({PerformanceRAMReleaseProgress::Phase::allocating, 512ull << 20,
                          1ull << 30, 2});
            // The lookup goes by title, so tasks sharing one, such as the default "Task", share an
            // outcome as well.
            const auto found = outcomes.find(tasks[i].title());
            auto result =
                makeResult(tasks[i],
                           found != outcomes.end() ? found->second.first
                                                   : PerformanceExecutionOutcome::executed,
                           found != outcomes.end() ? found->second.second : "");
            onEvent(PerformanceTaskExecutionEvent::finished(tasks[i].id(), result));
            report.results.push_back(result);
            // By now the finished event is out and the result stored, so a cancel made here takes
            // effect from the next task on.
            if (afterTask)
                afterTask(i);
        }
        return report;
    }

    // Batches run through a real coordinator, as in the application.
    void runBatchesThrough(PerformanceExecutionCoordinator coordinator) {
        // This replaces the fake batch, so batchRuns, lastConfirmed and lastBatch stay unchanged,
        // and outcomes and afterTask have no effect. The lambda owns the coordinator, which
        // therefore lives as long as the service does. Call it before create().
        services.runBatch = [coordinator = std::move(coordinator)](
                                const std::vector<PerformanceTask>& tasks, bool confirmed,
                                const PerformanceRAMReleaseProgressCallback& progress,
                                const PerformanceTaskExecutionEventCallback& onEvent,
                                const std::shared_ptr<PerformanceBatchCancellationToken>& token) {
            return coordinator.executeLiveWithEvents(tasks, confirmed, progress, onEvent, token);
        };
    }

    std::shared_ptr<PerformanceOptimizationViewModel> create() {
        // The fixture keeps a reference besides the one returned, so a test that wants to drop the
        // last one must give up both.
        viewModel = PerformanceOptimizationViewModel::create(services);
        return viewModel;
    }

    // A disabled launch item as a run leaves it: the backup bundle in the store, and the
    // plist gone from its place unless `keepOriginal`.
    DisabledLaunchItemBackupManifest writeBackup(const std::string& originalPath,
                                                 const std::string& contents,
                                                 std::optional<std::string> label = std::nullopt,
                                                 int ageSeconds = 0, bool keepOriginal = false) {
        // The file is really written, since the hash further down is read from it. The stream is a
        // temporary that closes at the end of its statement, so the contents are complete by then.
        std::filesystem::create_directories(std::filesystem::path(originalPath).parent_path());
        { std::ofstream(originalPath) << contents; }
        DisabledLaunchItemBackupManifest manifest;
        manifest.id = platform::Uuid::random();
        // The age is taken from the virtual clock: ageSeconds = 60 gives a record one minute older
        // than now().
        manifest.createdAt = scheduler->now() - std::chrono::seconds(ageSeconds);
        manifest.originalPath = originalPath;
        // The path is the store's root, then the id, then the original file name, so a.plist ends
        // up as <root>/<id>/a.plist. The random id keeps two backups of the same plist apart.
        manifest.backupPath =
            services.backupStore.rootURL()
                .appendingPathComponent(manifest.id.string(), true)
                .appendingPathComponent(std::filesystem::path(originalPath).filename().string())
                .path();
        manifest.label = std::move(label);
        manifest.launchdDomain = "gui/501";
        // The hash needs the original in place, so it must come before the removal below.
        manifest.sha256 = DisabledItemBackupStore::sha256(originalPath);
        services.backupStore.writeBackup(manifest);
        services.backupStore.writeManifest(manifest);
        // Keeping the original gives a backup whose plist is still, or again, in its old place.
        if (!keepOriginal)
            std::filesystem::remove(originalPath);
        return manifest;
    }

    DisabledLoginItemManifest writeLoginRecord(const std::string& name,
                                               const std::string& appPath) {
        DisabledLoginItemManifest manifest;
        manifest.id = platform::Uuid::random();
        // Records written without an advance in between carry the same time.
        manifest.createdAt = scheduler->now();
        manifest.name = name;
        manifest.originalPath = appPath;
        // Only the record is written; nothing is created at appPath.
        services.loginItemStore.writeManifest(manifest);
        return manifest;
    }

    // A report whose tasks land in one phase each.
    void setPhases(const PerformanceOptimizationReport& whole) {
        // Each part holds one phase's share and is otherwise empty, so a task can reach the view
        // model only through its own phase.
        PerformanceOptimizationReport probe, maintenance, login, background;
        probe.quickActions = whole.quickActions;
        maintenance.maintenanceTasks = whole.maintenanceTasks;
        login.loginItems = whole.loginItems;
        login.loginItemsAutomationDenied = whole.loginItemsAutomationDenied;
        background.backgroundItems = whole.backgroundItems;
        // The assignment replaces the whole map, including entries a test had set before.
        phaseReports = {{PerformanceScanPhase::systemProbe, probe},
                        {PerformanceScanPhase::maintenanceTasks, maintenance},
                        {PerformanceScanPhase::loginItems, login},
                        {PerformanceScanPhase::backgroundItems, background}};
    }

    // From startScan to the review: the pause, four phases and their pauses.
    void runWholeScan() { scheduler->advance(0.45 + 4 * 0.55 + 0.01); }

    // Declared first, so it is built before the other members and destroyed after them.
    testing::ScopedHome home;
    testing::TempDir dir;
    std::shared_ptr<ManualScheduler> scheduler;
    PerformanceViewModelServices services;
    std::shared_ptr<PerformanceOptimizationViewModel> viewModel;

    // The answer the first snapshot request gets unless a test changes it; the phase therefore
    // goes from idle to readyToRegister on the first drain.
    PerformancePrivilegedHelperMonitorSnapshot helperPlan =
        planSnapshot(PerformancePrivilegedHelperConnectionAction::registerHelper,
                     PerformancePrivilegedHelperMonitorPhase::readyToRegister,
                     "Privileged helper is bundled and can be registered.");
    PerformancePrivilegedHelperMonitorSnapshot diagnosticAnswer;
    int snapshotRequests = 0;
    std::map<PerformanceScanPhase, PerformanceOptimizationReport> phaseReports;
    std::map<PerformanceScanPhase, int> phaseRuns;
    // Receives the sink and generation of the running scan, so a test can report through them in
    // the middle of a phase.
    std::function<void(PerformanceScanPhase, std::weak_ptr<PerformanceScanReporting>,
                       std::uint64_t)>
        onPhase;
    BTMSnapshot btm;
    bool enrichmentEnabled = false;
    int helperDumps = 0;
    int inProcessDumps = 0;
    // Maps a task title to its outcome and message; a title not listed counts as executed with an
    // empty message.
    std::map<std::string, std::pair<PerformanceExecutionOutcome, std::string>> outcomes;
    // Called with the task's index in the batch, and only for tasks that ran, not for skipped
    // ones.
    std::function<void(std::size_t)> afterTask;
    int batchRuns = 0;
    bool lastConfirmed = false;
    std::vector<PerformanceTask> lastBatch;
    std::vector<std::string> trashed;
    ExecutionMode mode = ExecutionMode::live;
    std::vector<std::string> opened;
    // The URL is recorded in `opened` either way; this only sets the answer the view model gets.
    bool openSucceeds = true;
};

}  // namespace brivane::viewmodel_test
