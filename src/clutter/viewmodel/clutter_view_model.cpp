/*
 * Takes the clutter feature from scan through selection to removal, with slow work on background
 * tasks and state changes posted back to the main thread. A scan publishes a report and a default
 * selection; removal then works on the selected files of one category, one file at a time, and
 * takes what was moved out of the report and the selection. Late scan answers are dropped by
 * comparing a scan generation, a per-task cancelled flag and weak pointers. State is changed first
 * and observers are notified after it.
 */
#include "clutter/viewmodel/clutter_view_model.h"

#include <exception>
#include <utility>

#include "clutter/engine/clutter_scan_engine.h"
#include "clutter/model/cancellation_error.h"
#include "clutter/viewmodel/clutter_image_caches.h"
#include "platform/core/clock.h"
#include "platform/core/trace.h"
#include "scan/execution_mode.h"

namespace brivane {

namespace {

ClutterViewModel::ScanRunner defaultScanRunner() {
    return [](ClutterScanProfile profile, const ClutterScanScope& scope,
              const ClutterCancellationTokenPtr& token, const ScanProgress& progress) {
        // A new engine for every scan.
        const ClutterScanEngine engine;
        return engine.run(profile, scope, token, progress);
    };
}

ClutterTrashMover defaultTrashMover() {
    return [](const std::string& path, const platform::ExpectedEntry& checked) {
        return platform::moveToTrash(path, checked);
    };
}

}  // namespace

// Carries one removal across its scheduled steps, each of which captures the shared pointer; when
// no step is queued any more the run goes away. items and identities are parallel lists, read with
// the same index.
struct ClutterViewModel::CleanupRun {
    // Weak until the run starts: a run waiting for confirmation is owned by the view model, and a
    // strong pointer back would keep both alive for good.
    std::weak_ptr<ClutterViewModel> weak;
    std::shared_ptr<ClutterViewModel> vm;  // held from the first step to the end
    std::shared_ptr<platform::Scheduler> scheduler;
    ClutterTrashMover mover;
    std::vector<ClutterFileItem> items;
    std::vector<std::optional<ClutterFileIdentity>> identities;
    platform::FileURL scopeRoot;
    int secondsLeft = kCleanupCountdownSeconds;
    std::size_t next = 0;
    std::int64_t bytes = 0;
    std::vector<platform::FileURL> removed;
    // A dry run moves nothing, so the report and the selection stay as they were.
    bool dryRun = false;
};

// Scheduled work relies on weak_from_this, which yields an empty pointer unless a shared_ptr owns
// the object.
std::shared_ptr<ClutterViewModel> ClutterViewModel::make(Dependencies dependencies) {
    return std::shared_ptr<ClutterViewModel>(new ClutterViewModel(std::move(dependencies)));
}

ClutterViewModel::ClutterViewModel(Dependencies dependencies)
    : scheduler_(dependencies.scheduler ? std::move(dependencies.scheduler)
                                        : platform::defaultScheduler()),
      runScan_(dependencies.runScan ? std::move(dependencies.runScan) : defaultScanRunner()),
      moveToTrash_(dependencies.moveToTrash ? std::move(dependencies.moveToTrash)
                                            : defaultTrashMover()) {}

// Queued scan and timer closures hold weak pointers and do nothing once the object is gone; the
// token is cancelled so that a scan still running is told to stop.
ClutterViewModel::~ClutterViewModel() {
    if (currentToken_)
        currentToken_->cancel();
    if (pathTimer_)
        *pathTimer_ = false;
}

void ClutterViewModel::setState(ClutterState state) {
    state_ = std::move(state);
    notify(Property::state);
}

void ClutterViewModel::setReport(ClutterReport report) {
    // A new report object replaces the old one instead of changing it, so anyone holding the
    // earlier pointer keeps a consistent report.
    report_ = std::make_shared<const ClutterReport>(std::move(report));
    notify(Property::report);
}

void ClutterViewModel::setManagerCategory(std::optional<ClutterManagerCategory> category) {
    managerCategory_ = category;
    notify(Property::managerCategory);
}

void ClutterViewModel::setSelectedItemURLs(std::set<platform::FileURL> urls) {
    selectedItemURLs_ = std::move(urls);
    notify(Property::selectedItemURLs);
}

void ClutterViewModel::showSmartCareFindings(std::vector<ScanItem> items,
                                             std::set<platform::FileURL> selected,
                                             std::function<void()> onReady) {
    const std::weak_ptr<ClutterViewModel> weak = weak_from_this();
    const auto scheduler = scheduler_;
    scheduler->postBackground(
        platform::QualityOfService::userInitiated, [=, items = std::move(items)] {
            ClutterReport report;
            report.generatedAt = platform::wallNow();
            report.duplicates = makeClutterFileItems(ClutterFileKind::duplicate, items);
            scheduler->postMain([weak, onReady, selected, report = std::move(report)]() mutable {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->setReport(std::move(report));
                self->setState(ClutterState::review());
                self->setManagerCategory(ClutterManagerCategory::duplicates);
                self->setSelectedItemURLs(std::move(selected));
                // Called last, so the callback finds the report, screen and selection in place; it
                // is not called if the view model is gone.
                if (onReady)
                    onReady();
            });
        });
}

void ClutterViewModel::setCleanupPresentation(
    std::optional<ClutterCleanupPresentation> presentation) {
    // Worked out before the move below, because it compares the new value with the stored one. The
    // rows are rebuilt when a presentation is cleared, first set or has fewer outcomes than
    // before, such as 0 after 3; otherwise they stay, as the cleanup step appends to them itself.
    const bool replaced = !presentation || !cleanupPresentation_ ||
                          presentation->outcomes.size() < cleanupPresentation_->outcomes.size();
    cleanupPresentation_ = std::move(presentation);
    // Clearing also drops a run still waiting for its confirmation, so it can't be started later.
    if (!cleanupPresentation_)
        pendingCleanup_.reset();
    if (replaced) {
        std::vector<ClutterCleanupPresentation::Outcome> rows;
        if (cleanupPresentation_)
            rows = cleanupPresentation_->outcomes;
        cleanupOutcomeRows_.assign(std::move(rows));
    }
    notify(Property::cleanupPresentation);
}

void ClutterViewModel::setSelectedScope(ClutterScanScope scope) {
    selectedScope_ = std::move(scope);
    notify(Property::selectedScope);
}

void ClutterViewModel::setRestartConfirmationPresented(bool presented) {
    isRestartConfirmationPresented_ = presented;
    notify(Property::isRestartConfirmationPresented);
}

// Order matters: a running or finished cleanup covers an open manager, and that covers the scan
// state. A failed scan falls through to the review screen.
ClutterScreen ClutterViewModel::screen() const {
    if (cleanupPresentation_)
        return ClutterScreen::execution;
    if (managerCategory_)
        return ClutterScreen::detail;
    if (state_.is<ClutterState::Idle>())
        return ClutterScreen::idle;
    if (state_.is<ClutterState::Preparing>() || state_.is<ClutterState::Scanning>())
        return ClutterScreen::scanning;
    return ClutterScreen::review;
}

bool ClutterViewModel::isOutsideReviewAndManager() const {
    return !managerCategory_ && !state_.is<ClutterState::Review>();
}

// ---- Scan lifecycle

void ClutterViewModel::startScan() {
    // Raised before anything else, so whatever an earlier scan still delivers carries an older
    // number and is dropped.
    const std::int64_t generation = ++scanGeneration_;
    if (scanTask_)
        scanTask_->cancelled = true;
    if (currentToken_)
        currentToken_->cancel();
    invalidatePathTimer();
    pathBuffer_->reset();
    clearClutterPictureCaches();
    setReport(ClutterReport::empty());
    currentDisplayPath_.clear();
    notify(Property::currentDisplayPath);
    setManagerCategory(std::nullopt);
    setSelectedItemURLs({});
    setState(ClutterState::preparing());

    // Copied now, so a scope chosen during the delay or the scan applies to the next scan.
    const ClutterScanScope scope = selectedScope_;
    const ClutterCancellationTokenPtr token = ClutterCancellationToken::make();
    currentToken_ = token;
    startPathTimer();

    auto task = std::make_shared<TaskHandle>();
    scanTask_ = task;
    const std::weak_ptr<ClutterViewModel> weak = weak_from_this();
    // The start is delayed, so a cancel or restart can come first; the checks then keep the scan
    // from running at all.
    scheduler_->postMainAfter(kScanStartDelay, [weak, generation, scope, token, task] {
        const auto vm = weak.lock();
        if (!vm || generation != vm->scanGeneration_ || task->cancelled)
            return;
        vm->runStandaloneScan(
            generation, scope, token, [weak, generation, task, scope](ScanOutcome outcome) {
                const auto vm = weak.lock();
                if (!vm)
                    return;
                if (outcome.report) {
                    vm->applyResult(generation, task, std::move(*outcome.report), scope);
                } else {
                    vm->applyFailure(generation, outcome.cancelled, outcome.error);
                }
            });
    });
}

void ClutterViewModel::runStandaloneScan(std::int64_t /*generation*/, const ClutterScanScope& scope,
                                         const ClutterCancellationTokenPtr& token,
                                         std::function<void(ScanOutcome)> completion) {
    // The worker gets copies and shared pointers instead of this, so it can finish after the view
    // model is destroyed.
    const auto scheduler = scheduler_;
    const ScanRunner runner = runScan_;
    const auto buffer = pathBuffer_;
    scheduler->postBackground(platform::QualityOfService::userInitiated, [=] {
        ScanOutcome outcome;
        try {
            // A new engine for every run; its progress only feeds the path ring.
            const ClutterScanOutput output =
                runner(ClutterScanProfile::standalone, scope, token,
                       [buffer](const std::string& path) { buffer->push(path); });
            outcome.report = ClutterReport::fromOutput(output);
        } catch (const CancellationError&) {
            outcome.cancelled = true;
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        scheduler->postMain([completion, outcome = std::move(outcome)]() mutable {
            completion(std::move(outcome));
        });
    });
}

void ClutterViewModel::applyResult(std::int64_t generation, const std::shared_ptr<TaskHandle>& task,
                                   ClutterReport report, const ClutterScanScope& scope) {
    if (generation != scanGeneration_ || task->cancelled)
        return;
    // The root of this scope goes to a later removal; selectedScope_ may have changed by then.
    reportScope_ = scope;
    setReport(std::move(report));
    std::set<platform::FileURL> selection;
    for (const ClutterFileItem& item : report_->allItems()) {
        if (item.isDefaultSelected)
            selection.insert(item.url);
    }
    setSelectedItemURLs(std::move(selection));
    currentDisplayPath_.clear();
    notify(Property::currentDisplayPath);
    scanTask_.reset();
    invalidatePathTimer();
    setState(ClutterState::review());
    notify(Property::all);
}

// A cancellation that passes the check was raised while its scan was still current, since starting
// or stopping a scan raises the generation. It ends in review, not in idle.
void ClutterViewModel::applyFailure(std::int64_t generation, bool isCancellation,
                                    const std::string& message) {
    if (generation != scanGeneration_)
        return;
    currentDisplayPath_.clear();
    notify(Property::currentDisplayPath);
    scanTask_.reset();
    invalidatePathTimer();
    if (isCancellation) {
        setState(ClutterState::review());
        notify(Property::all);
    } else {
        setState(ClutterState::failed(message));
    }
}

void ClutterViewModel::stopScanWork() {
    // The token asks the scan to stop; the raised generation is what makes a result that still
    // arrives be ignored. Nothing is notified here, so the callers reset the visible state
    // themselves.
    ++scanGeneration_;
    if (currentToken_) {
        currentToken_->cancel();
        currentToken_.reset();
    }
    if (scanTask_) {
        scanTask_->cancelled = true;
        scanTask_.reset();
    }
    invalidatePathTimer();
}

void ClutterViewModel::cancelScan() {
    stopScanWork();
    currentDisplayPath_.clear();
    notify(Property::currentDisplayPath);
    setManagerCategory(std::nullopt);
    setReport(ClutterReport::empty());
    setSelectedItemURLs({});
    // Idle comes last, so an observer told of it finds the report and selection already empty.
    setState(ClutterState::idle());
}

void ClutterViewModel::resetScan() {
    stopScanWork();
    currentDisplayPath_.clear();
    notify(Property::currentDisplayPath);
    setManagerCategory(std::nullopt);
    setReport(ClutterReport::empty());
    setState(ClutterState::idle());
    setSelectedItemURLs({});
}

void ClutterViewModel::openManager(ClutterManagerCategory category) {
    setManagerCategory(category);
}

void ClutterViewModel::closeManager() {
    setManagerCategory(std::nullopt);
}

void ClutterViewModel::startPathTimer() {
    // Each timer has its own flag, so a tick left over from an earlier timer stays dead when a new
    // one starts.
    auto alive = std::make_shared<bool>(true);
    pathTimer_ = alive;
    schedulePathTick(std::move(alive));
}

void ClutterViewModel::schedulePathTick(std::shared_ptr<bool> alive) {
    const std::weak_ptr<ClutterViewModel> weak = weak_from_this();
    scheduler_->postMainAfter(kPathRefreshInterval, [weak, alive] {
        if (!*alive)
            return;
        const auto vm = weak.lock();
        if (!vm)
            return;
        vm->refreshDisplayPath();
        // Looked at again because refreshing notifies observers, and one of them may have stopped
        // the timer.
        if (*alive)
            vm->schedulePathTick(alive);
    });
}

void ClutterViewModel::refreshDisplayPath() {
    const std::optional<std::string> path = pathBuffer_->pop();
    if (!path)
        return;
    currentDisplayPath_ = *path;
    notify(Property::currentDisplayPath);
    // The first path turns preparing into scanning, and later ones update it. The test keeps a
    // path from pulling another state, such as review, back to scanning.
    if (state_.is<ClutterState::Preparing>() || state_.is<ClutterState::Scanning>())
        setState(ClutterState::scanning(*path));
}

void ClutterViewModel::invalidatePathTimer() {
    // Clearing the flag is what stops the tick: a queued tick holds its own share of it, so
    // letting go of the pointer would not be enough.
    if (pathTimer_) {
        *pathTimer_ = false;
        pathTimer_.reset();
    }
}

// ---- Selection

void ClutterViewModel::removeFromSelection(const std::vector<platform::FileURL>& urls) {
    for (const platform::FileURL& url : urls)
        selectedItemURLs_.erase(url);
    notify(Property::selectedItemURLs);
}

void ClutterViewModel::addToSelection(const std::vector<platform::FileURL>& urls) {
    selectedItemURLs_.insert(urls.begin(), urls.end());
    notify(Property::selectedItemURLs);
}

void ClutterViewModel::toggleSelection(const ClutterFileItem& item) {
    if (!selectedItemURLs_.erase(item.url))
        selectedItemURLs_.insert(item.url);
    notify(Property::selectedItemURLs);
}

void ClutterViewModel::setGroupSelection(const std::vector<ClutterFileItem>& items, bool selected) {
    if (items.empty())
        return;
    std::vector<platform::FileURL> urls;
    for (const ClutterFileItem& item : items)
        urls.push_back(item.url);
    if (selected) {
        addToSelection(urls);
    } else {
        removeFromSelection(urls);
    }
}

void ClutterViewModel::applyAutoSelection(ClutterAutoSelectionRule rule,
                                          const std::vector<ClutterFileItem>& items) {
    if (items.empty())
        return;
    std::vector<platform::FileURL> urls;
    for (const ClutterFileItem& item : items)
        urls.push_back(item.url);
    // Earlier picks in this list are dropped first, so the rule's result replaces them instead of
    // adding to them; the selection outside the list stays. With the none rule this just clears
    // the list.
    removeFromSelection(urls);
    addToSelection(ruleSelectionURLs(rule, items));
}

void ClutterViewModel::applyAutoSelectionAll(ClutterAutoSelectionRule rule,
                                             const std::vector<ClutterFileItem>& items) {
    if (items.empty())
        return;
    // A rule treats its list as one group, so each group gets its own call: engine groups of 3 and
    // 2 copies under the newest rule give 2 + 1 = 3 selected files and leave one in each group.
    const ClutterItemGroups groups = groupItemsByKey(items);
    std::vector<platform::FileURL> urls;
    for (const ClutterFileItem& item : items)
        urls.push_back(item.url);
    removeFromSelection(urls);
    std::vector<platform::FileURL> collected;
    for (const auto& [key, group] : groups) {
        const std::vector<platform::FileURL> picked = ruleSelectionURLs(rule, group);
        collected.insert(collected.end(), picked.begin(), picked.end());
    }
    addToSelection(collected);
}

std::vector<ClutterFileItem> ClutterViewModel::selectedItems(
    ClutterManagerCategory category) const {
    std::vector<ClutterFileItem> selected;
    // The selection spans categories, so files selected elsewhere are filtered out, and the result
    // keeps the report's order.
    for (const ClutterFileItem& item : report_->items(category)) {
        if (selectedItemURLs_.contains(item.url))
            selected.push_back(item);
    }
    return selected;
}

// ---- Removal

void ClutterViewModel::removeSelected(ClutterManagerCategory category) {
    std::vector<ClutterFileItem> items = selectedItems(category);
    // One cleanup at a time: an open presentation, even a finished one, blocks the next until it
    // is cleared.
    if (items.empty() || cleanupPresentation_)
        return;
    std::int64_t total = 0;
    std::set<platform::FileURL> urls;
    for (const ClutterFileItem& item : items) {
        total += item.freedBytes();
        urls.insert(item.url);
    }
    // Reset here, or a cancel of the previous cleanup would end this one at its first tick.
    cleanupCancellation_ = false;

    ClutterCleanupPresentation presentation;
    // Taking every copy of a group is never started silently, dry run or not.
    presentation.lastCopyGroups = groupsLosingEveryCopy(*report_, urls);
    presentation.phase =
        presentation.lastCopyGroups.empty()
            ? ClutterCleanupPresentation::Phase::preparing(kCleanupCountdownSeconds)
            : ClutterCleanupPresentation::Phase::confirming();
    presentation.totalItems = static_cast<int>(items.size());
    presentation.totalBytes = total;
    presentation.currentItemName = items.front().url.lastPathComponent();
    presentation.category = category;
    const bool dryRun = isDryRun();
    presentation.isDryRun = dryRun;
    const bool asks =
        presentation.phase.kind == ClutterCleanupPresentation::Phase::Kind::confirming;
    setCleanupPresentation(std::move(presentation));

    auto run = std::make_shared<CleanupRun>();
    run->weak = weak_from_this();
    run->scheduler = scheduler_;
    run->mover = moveToTrash_;
    // What each file is as the user asks for its removal: the run moves only that same file.
    for (const ClutterFileItem& item : items)
        run->identities.push_back(readClutterFileIdentity(item.url));
    // Moved after the loop has read it, so identities has the same order and length.
    run->items = std::move(items);
    run->scopeRoot = reportScope_.root;
    run->dryRun = dryRun;
    if (asks) {
        pendingCleanup_ = std::move(run);
        return;
    }
    startCleanupRun(std::move(run));
}

// Starts the parked run with the files and identities noted at the request, not read anew. The
// exchange leaves the pointer empty, so a second confirm finds nothing to start.
void ClutterViewModel::confirmCleanup() {
    if (!cleanupPresentation_ || !pendingCleanup_ ||
        cleanupPresentation_->phase.kind != ClutterCleanupPresentation::Phase::Kind::confirming)
        return;
    cleanupPresentation_->phase =
        ClutterCleanupPresentation::Phase::preparing(kCleanupCountdownSeconds);
    notify(Property::cleanupPresentation);
    startCleanupRun(std::exchange(pendingCleanup_, nullptr));
}

// From this first step the run holds the view model strongly, so a cleanup under way goes on even
// if other owners let go of it.
void ClutterViewModel::startCleanupRun(std::shared_ptr<CleanupRun> run) {
    scheduler_->postMain([run] {
        run->vm = run->weak.lock();
        if (!run->vm)
            return;
        run->scheduler->postMainAfter(std::chrono::seconds(1), [run] { cleanupTick(run); });
    });
}

// With a count of 3, the ticks after one and two seconds show 2 and 1, and the third starts the
// items. A cancel seen here closes the presentation before a file is touched.
void ClutterViewModel::cleanupTick(const std::shared_ptr<CleanupRun>& run) {
    ClutterViewModel& vm = *run->vm;
    if (vm.cleanupCancellation_) {
        vm.setCleanupPresentation(std::nullopt);
        return;
    }
    // Returning without scheduling anything ends the run and releases the view model it holds.
    if (!vm.cleanupPresentation_)
        return;
    if (run->secondsLeft > 1) {
        --run->secondsLeft;
        vm.cleanupPresentation_->phase =
            ClutterCleanupPresentation::Phase::preparing(run->secondsLeft);
        vm.notify(Property::cleanupPresentation);
        run->scheduler->postMainAfter(std::chrono::seconds(1), [run] { cleanupTick(run); });
        return;
    }
    cleanupStartItems(run);
}

void ClutterViewModel::cleanupStartItems(const std::shared_ptr<CleanupRun>& run) {
    ClutterViewModel& vm = *run->vm;
    if (vm.cleanupCancellation_) {
        vm.setCleanupPresentation(std::nullopt);
        return;
    }
    if (!vm.cleanupPresentation_)
        return;
    vm.cleanupPresentation_->phase = ClutterCleanupPresentation::Phase::running();
    vm.notify(Property::cleanupPresentation);
    cleanupNextItem(run);
}

void ClutterViewModel::cleanupNextItem(const std::shared_ptr<CleanupRun>& run) {
    ClutterViewModel& vm = *run->vm;
    // A cancel is looked at between items, so the one in flight is finished and counted. It goes
    // through cleanupFinish like a normal end, because files already moved still have to leave the
    // report.
    if (run->next >= run->items.size() || vm.cleanupCancellation_) {
        cleanupFinish(run);
        return;
    }
    const std::size_t index = run->next;
    const ClutterFileItem& item = run->items[index];
    vm.cleanupPresentation_->currentItemName = item.url.lastPathComponent();
    vm.notify(Property::cleanupPresentation);
    // The worker hands its hold on the run to the main thread, so the view model the run
    // holds is never let go on the worker.
    run->scheduler->postBackground(
        platform::QualityOfService::userInitiated, [run, index]() mutable {
            auto outcome = trashClutterItem(run->items[index], run->identities[index],
                                            run->scopeRoot, run->mover);
            // Copied out first, as run is moved into the next closure and must not be read after
            // that.
            const auto scheduler = run->scheduler;
            scheduler->postMain([run = std::move(run), index, outcome = std::move(outcome)] {
                ClutterViewModel& vm = *run->vm;
                if (!vm.cleanupPresentation_)
                    return;  // cleared while the item was in flight: the run ends here
                vm.cleanupPresentation_->outcomes.push_back(outcome);
                // Appended by hand to match the outcomes above, since this path does not go
                // through setCleanupPresentation.
                vm.cleanupOutcomeRows_.append(outcome);
                vm.notify(Property::cleanupPresentation);
                // Failures count as processed too, but bytes grow on success alone: 3 files of 10
                // bytes with one failure end at 3 items and 20 bytes.
                ++vm.cleanupPresentation_->processedItems;
                vm.notify(Property::cleanupPresentation);
                const ClutterFileItem& item = run->items[index];
                if (outcome.success) {
                    run->bytes += item.freedBytes();
                    vm.cleanupPresentation_->processedBytes = run->bytes;
                    vm.notify(Property::cleanupPresentation);
                    if (!run->dryRun)
                        run->removed.push_back(item.url);
                }
                run->next = index + 1;
                vm.cleanupPresentation_->currentItemName =
                    run->next < run->items.size()
                        ? std::optional<std::string>(run->items[run->next].url.lastPathComponent())
                        : std::nullopt;
                vm.notify(Property::cleanupPresentation);
                cleanupNextItem(run);
            });
        });
}

void ClutterViewModel::cleanupFinish(const std::shared_ptr<CleanupRun>& run) {
    ClutterViewModel& vm = *run->vm;
    const std::set<platform::FileURL> removed(run->removed.begin(), run->removed.end());
    // The set is empty after a dry run or when nothing was moved, and then the report and
    // selection are left alone. Otherwise failed files remain selected, since just the moved ones
    // are taken out.
    if (!removed.empty()) {
        vm.setReport(vm.report_->removing(removed));
        vm.removeFromSelection(run->removed);
    }
    if (vm.cleanupPresentation_) {
        // A cancelled run with no failures also ends as completed; its counts show how far it
        // came.
        vm.cleanupPresentation_->phase =
            vm.cleanupPresentation_->failedCount() > 0
                ? ClutterCleanupPresentation::Phase::completedWithErrors()
                : ClutterCleanupPresentation::Phase::completed();
        vm.notify(Property::cleanupPresentation);
        vm.cleanupPresentation_->currentItemName.reset();
        vm.notify(Property::cleanupPresentation);
    }
    // After a cancel, items still counts the whole request, so it may exceed what was tried.
    platform::emitTrace(platform::TraceLine("clutter.cleanup.finished")
                            .add("removed", run->removed.size())
                            .add("items", run->items.size()));
}

// Sets a flag that the next main-thread step reads, so a running cleanup stops after the current
// file. A finished one is left as it is.
void ClutterViewModel::cancelCleanup() {
    if (!cleanupPresentation_ || cleanupPresentation_->phase.isFinished())
        return;
    cleanupCancellation_ = true;
    // Nothing runs yet to see the flag: the question goes at once, and every file stays.
    if (cleanupPresentation_->phase.kind == ClutterCleanupPresentation::Phase::Kind::confirming)
        setCleanupPresentation(std::nullopt);
}

}  // namespace brivane
