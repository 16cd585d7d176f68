/*
 * Holds the state of the optimization screens on the main thread and keeps the row models in step
 * with it. A setter stores its value and calls publish, which first refreshes the caches and rows
 * that depend on the field and then sends the change signal. Slow work goes through the scheduler
 * with a weak reference and posts its result back, where an epoch or a task handle decides whether
 * it still counts. The detail rows rest on layers: rows point into the visible lists, title orders
 * index into them, and a visible list may be the report's own vector, so a new report has to be
 * published as soon as it is assigned.
 */
#include "performance/viewmodel/performance_optimization_view_model.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "performance/viewmodel/performance_report_post_processing.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/core/process_arguments.h"
#include "platform/dispatch/main_queue.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

using Case = PerformanceOptimizationState::Case;

// The stale-backup sweep's once-per-process mark.
std::atomic<bool> launchItemSweepStarted{false};

}  // namespace

std::shared_ptr<PerformanceOptimizationViewModel> PerformanceOptimizationViewModel::create(
    PerformanceViewModelServices services) {
    // Copied before services is moved into the constructor; the deleter keeps this copy, as it
    // can't ask an object that is going away for its scheduler.
    const auto scheduler = services.scheduler;
    // Late work on a scanning thread may hold the last reference for a moment: the view
    // model is still torn down on the main thread, where its state lives.
    std::shared_ptr<PerformanceOptimizationViewModel> viewModel(
        new PerformanceOptimizationViewModel(std::move(services)),
        [scheduler](PerformanceOptimizationViewModel* doomed) {
            // The reference count is already zero here, so the posted closure can carry the bare
            // pointer: it is the one owner left and deletes once.
            if (platform::isMainThread() || !scheduler)
                delete doomed;
            else
                scheduler->postToMain([doomed] { delete doomed; });
        });
    // construct() hands weak references to background work, so it waits until the shared pointer
    // owns the object and can't be part of the constructor.
    viewModel->construct();
    return viewModel;
}

PerformanceOptimizationViewModel::PerformanceOptimizationViewModel(
    PerformanceViewModelServices services)
    : services_(std::move(services)), scheduler_(services_.scheduler) {
    // Both the member and the services' copy are filled, so code reading either one gets the same
    // scheduler.
    if (!scheduler_)
        scheduler_ = services_.scheduler = PerformanceViewModelScheduler::system();
    if (!services_.ramExecutionController)
        services_.ramExecutionController =
            std::make_shared<PerformanceRAMReleaseExecutionController>();
}

PerformanceOptimizationViewModel::~PerformanceOptimizationViewModel() = default;

void PerformanceOptimizationViewModel::allowLaunchItemSweepAgainForTesting() {
    // The mark belongs to the process, not to a view model, so without this a second view model
    // would not start the sweep.
    launchItemSweepStarted = false;
}

void PerformanceOptimizationViewModel::construct() {
    // The service manager may be slow to answer: the first snapshot is asked for off the
    // main thread, and a snapshot assigned meanwhile wins.
    helperMonitorSnapshot_.generatedAt = scheduler_->now();
    // setHelperSnapshot raises the epoch with each snapshot. If 0 is captured here and a
    // diagnostic starts before the answer comes, the epoch is 1 by then, the comparison fails and
    // the late answer is dropped.
    const std::uint64_t epoch = helperSnapshotEpoch_;
    scheduler_->runInBackground(
        platform::QualityOfService::utility,
        [weak = weakSelf(), source = services_.helperSnapshot, scheduler = scheduler_, epoch] {
            // Without a source nothing is posted, and the initial snapshot with its time stays.
            if (!source)
                return;
            auto snapshot = source();
            scheduler->postToMain([weak, epoch, snapshot] {
                auto self = weak.lock();
                if (self && self->helperSnapshotEpoch_ == epoch)
                    self->setHelperSnapshot(snapshot);
            });
        });

    // Stale backups: only a backup whose plist is back byte for byte can go, and the
    // sweep runs once for the whole process, away from the main thread.
    if (!launchItemSweepStarted.exchange(true)) {
        // exchange returns the old mark, so one caller sees false and enters even if two arrive
        // together. The closure has its own copies of the store and the callbacks: the sweep goes
        // on to its end even when the view model is gone by then.
        scheduler_->runInBackground(
            platform::QualityOfService::utility,
            [weak = weakSelf(), store = services_.backupStore, exists = services_.fileExists,
             sha256 = services_.sha256, scheduler = scheduler_] {
                int discarded = 0;
                for (const auto& listed : store.listManifests()) {
                    // While the plist is absent from its original path, the backup is still what a
                    // restore would need, so it is kept.
                    if (!exists(listed.manifest.originalPath))
                        continue;
                    // A plist that is back but differs from the backup keeps the backup too, since
                    // discarding it would lose the earlier content.
                    if (!backupMatchesFileOnDisk(listed.manifest, sha256))
                        continue;
                    store.discardManifest(listed.manifestURL);
                    ++discarded;
                }
                // Counting first means one reload for the whole sweep, and none when nothing was
                // discarded and the rows are still right.
                if (discarded > 0) {
                    scheduler->postToMain([weak] {
                        if (auto self = weak.lock())
                            self->reloadDisabledLaunchItems();
                    });
                }
            });
    }
    // Login-item records of missing applications stay: the application may be on a
    // volume that is not mounted now, and the sheet shows such rows as blocked.
    reloadDisabledLaunchItems();
    reloadDisabledLoginItems();
}

void PerformanceOptimizationViewModel::setState(PerformanceOptimizationState state) {
    state_ = std::move(state);
    publish(PerformanceViewModelField::state);
}

// Derived rows are brought up to date here and not in the setters, so code that assigns a member
// directly must call this afterwards or the rows keep showing the old value.
void PerformanceOptimizationViewModel::publish(PerformanceViewModelField field) {
    using Field = PerformanceViewModelField;
    // The list follows what its rows carry before anyone hears of the change.
    if (field == Field::report || field == Field::everything) {
        // Has to come before forgetVisibility, which may refill the rows at once and ask for a
        // title order. The other way round, that order could be taken from a job made for the
        // previous report's titles.
        if (field == Field::report)
            orderTitlesAhead();
        forgetVisibility();
    } else if (field == Field::selectedTaskIDs || field == Field::kickstartInFlight) {
        // These two fields change flags within the rows but not which tasks show, so the visible
        // lists and their title orders are kept.
        reshowDetailRows();
    }
    if (field == Field::executionPresentation || field == Field::everything) {
        // A static empty list lets both branches yield a reference, so the running rows are not
        // copied just to be compared. When the presentation is gone, showing this list empties the
        // rows.
        static const std::vector<PerformanceExecutionRowProgress> none;
        executionRows_.show(executionPresentation_ ? executionPresentation_->taskProgresses : none);
    }
    if (field == Field::disabledLaunchItems || field == Field::disabledLoginItems ||
        field == Field::disabledLaunchItemRestoreInFlight ||
        field == Field::disabledLoginItemRestoreInFlight || field == Field::everything)
        recoveryRows_.show(disabledLaunchItemRestoreInFlight_, disabledLoginItemRestoreInFlight_);
    // Sent last, so a listener that reads a row model in response finds it already updated.
    changed.send(field);
}

void PerformanceOptimizationViewModel::forgetVisibility() {
    // Letting go of a filtered list frees its tasks, while letting go of a list borrowed from the
    // report frees nothing.
    for (auto& kept : visibleTasks_)
        kept.reset();
    // The orders are positions in the lists just dropped. Kept, they could point past the end of a
    // shorter new list.
    for (auto& order : titleOrder_)
        order.reset();
    // Raised before the refill, so showDetailRows sees that the rows on show belong to an older
    // list and doesn't read through their pointers.
    ++visibleGeneration_;
    // The rows point into the lists just let go: they are made again from the new ones.
    reshowDetailRows();
}

// Repeats the last query, if there is one. After closeDetail there is none, and nothing is filled.
void PerformanceOptimizationViewModel::reshowDetailRows() {
    if (detailQuery_) {
        // A copy is needed: showDetailRows assigns detailQuery_ and goes on reading its searchText
        // view, which would dangle if it pointed into the string being replaced.
        const DetailQuery query = *detailQuery_;
        showDetailRows(query.category, query.searchText, query.direction);
    }
}

// Stores the set as given, without a check for selectable tasks; toggleTaskSelection and
// setAllTasksSelected make that check before they call it.
void PerformanceOptimizationViewModel::setSelection(std::set<platform::Uuid> ids) {
    selectedTaskIDs_ = std::move(ids);
    publish(PerformanceViewModelField::selectedTaskIDs);
}

void PerformanceOptimizationViewModel::setHelperSnapshot(
    PerformancePrivilegedHelperMonitorSnapshot snapshot) {
    // Counts this snapshot as newer than the one still being fetched by construct(), whose answer
    // is then ignored.
    ++helperSnapshotEpoch_;
    helperMonitorSnapshot_ = std::move(snapshot);
    publish(PerformanceViewModelField::helperMonitorSnapshot);
}

void PerformanceOptimizationViewModel::setRestartConfirmationPresented(bool presented) {
    isRestartConfirmationPresented_ = presented;
    publish(PerformanceViewModelField::isRestartConfirmationPresented);
}

// The tests go by precedence: a run covers an open detail list, and that covers the state. A
// review state with a detail category set therefore gives the detail screen, and gives it back to
// review once closeDetail clears the category.
PerformanceOptimizationScreen PerformanceOptimizationViewModel::screen() const {
    if (executionPresentation_)
        return PerformanceOptimizationScreen::execution;
    if (detailCategory_)
        return PerformanceOptimizationScreen::detail;
    switch (state_.kind) {
        case Case::scanning:
        case Case::preparing:
            return PerformanceOptimizationScreen::scanning;
        case Case::review:
        // Cancelled and failed have no screen of their own; they share the review screen.
        case Case::cancelled:
        case Case::failed:
            return PerformanceOptimizationScreen::review;
        case Case::idle:
            break;
    }
    return PerformanceOptimizationScreen::idle;
}

// A review counts as a session while its report has tasks. An idle, cancelled or failed state
// counts just while a detail list is open.
bool PerformanceOptimizationViewModel::hasActiveSession() const {
    if (state_.is(Case::scanning) || state_.is(Case::preparing))
        return true;
    if (detailCategory_)
        return true;
    return state_.is(Case::review) && !report_.allTasks().empty();
}

bool PerformanceOptimizationViewModel::showsHeroButton() const {
    return !detailCategory_ && !state_.is(Case::review);
}

bool PerformanceOptimizationViewModel::isHelperStripForcedBy(
    const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), kForceHelperStripOption) !=
           arguments.end();
}

bool PerformanceOptimizationViewModel::isHelperStripForced() {
    // The arguments are searched at the first call and the answer is kept for the rest of the
    // process.
    static const bool forced = isHelperStripForcedBy(platform::processArguments());
    return forced;
}

void PerformanceOptimizationViewModel::presentReview(PerformanceOptimizationReport report,
                                                     PerformanceDetailCategory category,
                                                     std::set<platform::Uuid> selected) {
    report_ = std::move(report);
    // Follows the assignment directly, because detail rows already on show point into the lists it
    // replaced. It also comes before the state change, so whoever reacts to the review state reads
    // the new report.
    publish(PerformanceViewModelField::report);
    setState(PerformanceOptimizationState::review());
    detailCategory_ = category;
    publish(PerformanceViewModelField::detailCategory);
    setSelection(std::move(selected));
}

// Helper monitoring.

void PerformanceOptimizationViewModel::refreshHelperSnapshot() {
    snapshotBeforeDiagnostic_.reset();
    // This asks the source on the calling thread, unlike the first snapshot, and the caller waits
    // for the answer. With no source, the current snapshot stays.
    if (services_.helperSnapshot)
        setHelperSnapshot(services_.helperSnapshot());
}

void PerformanceOptimizationViewModel::runHelperDiagnostic() {
    if (isRunningHelperDiagnostic_)
        return;
    // Set before any work starts, so a second call returns at the guard above until the result is
    // applied or the run is cancelled.
    isRunningHelperDiagnostic_ = true;
    publish(PerformanceViewModelField::isRunningHelperDiagnostic);
    // Saved before the placeholder below overwrites the current snapshot.
    snapshotBeforeDiagnostic_ = helperMonitorSnapshot_;
    PerformancePrivilegedHelperMonitorSnapshot running;
    running.generatedAt = scheduler_->now();
    running.phase = PerformancePrivilegedHelperMonitorPhase::runningHealthCheck;
    // The plan and the last result are carried over, so they stay readable while the check runs;
    // the phase, time and message are new.
    running.connectionPlan = helperMonitorSnapshot_.connectionPlan;
    running.diagnosticResult = helperMonitorSnapshot_.diagnosticResult;
    running.message = platform::L("performance.helper.diagnostic.running",
                                  "Checking performance optimization helper...");
    setHelperSnapshot(std::move(running));
    if (helperDiagnosticTask_)
        helperDiagnosticTask_->cancel();
    // Each run has its own handle, shared by the member and the closures. Cancelling through the
    // member is thereby seen by the result of that very run, even when a newer run has started
    // since.
    auto task = std::make_shared<PerformanceTaskHandle>();
    helperDiagnosticTask_ = task;
    scheduler_->runInBackground(
        platform::QualityOfService::utility,
        [weak = weakSelf(), diagnostic = services_.helperDiagnostic, scheduler = scheduler_, task] {
            PerformancePrivilegedHelperMonitorSnapshot snapshot;
            // With no diagnostic set, the default snapshot is still posted, so the run ends and
            // the running flag is cleared.
            if (diagnostic)
                snapshot = diagnostic(kHelperDiagnosticTimeout);
            scheduler->postToMain([weak, task, snapshot] {
                if (auto self = weak.lock())
                    self->applyHelperDiagnosticResult(task, snapshot);
            });
        });
}

void PerformanceOptimizationViewModel::applyHelperDiagnosticResult(
    const std::shared_ptr<PerformanceTaskHandle>& task,
    PerformancePrivilegedHelperMonitorSnapshot snapshot) {
    // A cancelled run must not touch the flag or the handle: cancelHelperDiagnostic has cleared
    // them already, and by now they may belong to a newer run.
    if (task->isCancelled())
        return;
    snapshotBeforeDiagnostic_.reset();
    // The result is stored before the running flag falls, so a listener told that the run has
    // ended finds its snapshot in place.
    setHelperSnapshot(std::move(snapshot));
    isRunningHelperDiagnostic_ = false;
    publish(PerformanceViewModelField::isRunningHelperDiagnostic);
    helperDiagnosticTask_.reset();
}

// The worker's closure doesn't look at the handle, so a diagnostic under way runs to its end;
// cancelling makes its result be ignored and frees the flag for a new run at once.
void PerformanceOptimizationViewModel::cancelHelperDiagnostic() {
    if (helperDiagnosticTask_)
        helperDiagnosticTask_->cancel();
    helperDiagnosticTask_.reset();
    if (isRunningHelperDiagnostic_) {
        isRunningHelperDiagnostic_ = false;
        publish(PerformanceViewModelField::isRunningHelperDiagnostic);
    }
}

// Task lists and selection.

bool PerformanceOptimizationViewModel::isSelectable(const PerformanceTask& task) {
    // Both conditions count: an available task at the blocked risk level can't be selected, nor
    // can an unavailable one at a lower level.
    return task.availability().isAvailable() && task.risk() != PerformanceRiskLevel::blocked;
}

// Builds a category's list on first use and keeps it until forgetVisibility. The returned
// reference, and pointers to tasks in it, hold no longer than that.
const std::vector<PerformanceTask>& PerformanceOptimizationViewModel::visibleTasks(
    PerformanceDetailCategory category) const {
    auto& kept = visibleTasks_[static_cast<std::size_t>(category)];
    if (kept)
        return *kept;
    // The report's own list whenever every task shows, so a long list is not copied: the
    // report changes only with a publish, which forgets this list and refills the rows.
    const auto own = [](const std::vector<PerformanceTask>& tasks) {
        // The aliasing constructor with an empty owner makes a pointer that isn't null yet owns
        // nothing. The test for a kept list passes even when the list is empty, and resetting it
        // leaves the report alone.
        return std::shared_ptr<const std::vector<PerformanceTask>>(std::shared_ptr<void>(), &tasks);
    };
    switch (category) {
        case PerformanceDetailCategory::maintenance:
            kept = own(report_.maintenanceTasks);
            break;
        case PerformanceDetailCategory::loginItems:
        case PerformanceDetailCategory::backgroundItems: {
            const auto& all = category == PerformanceDetailCategory::loginItems
                                  ? report_.loginItems
                                  : report_.backgroundItems;
            // Positions are collected first, so tasks are copied only when one is missing. Of five
            // items with the third one's file gone, this holds 0, 1, 3, 4 and four tasks are
            // copied; with all five there, the report's list is used as it is.
            std::vector<std::uint32_t> present;
            present.reserve(all.size());
            for (std::size_t i = 0; i < all.size(); ++i) {
                // Without a fileExists callback no item passes, and a list that has items shows as
                // empty.
                if (services_.fileExists && services_.fileExists(all[i].targetPath()))
                    present.push_back(static_cast<std::uint32_t>(i));
            }
            if (present.size() == all.size()) {
                kept = own(all);
                break;
            }
            std::vector<PerformanceTask> shown;
            shown.reserve(present.size());
            for (const std::uint32_t i : present)
                shown.push_back(all[i]);
            kept = std::make_shared<const std::vector<PerformanceTask>>(std::move(shown));
            break;
        }
    }
    // An order made for an earlier list of this category must not be applied to the new one.
    titleOrder_[static_cast<std::size_t>(category)].reset();
    return *kept;
}

// A long list's title order, worked out on a worker as soon as its report lands; whoever
// comes first (the worker, or the main thread asking for it) does the work, and the
// other takes the result or, when the worker is at it already, waits for it.
struct PerformanceOptimizationViewModel::TitleOrderJob {
    std::mutex mutex;
    std::condition_variable finished;
    // The stage only moves forward, from queued to working to done, and changes under the mutex.
    // Whoever takes it out of queued is the one that sorts.
    enum class Stage { queued, working, done } stage = Stage::queued;
    // Copies of the titles, so the worker doesn't read the report, which may be replaced on the
    // main thread meanwhile.
    std::vector<std::string> titles;
    std::vector<std::uint32_t> order;

    // True when this call did the work.
    bool work() {
        {
            std::lock_guard lock(mutex);
            if (stage != Stage::queued)
                return false;
            stage = Stage::working;
        }
        // Sorted without the lock: the working stage already keeps others off the titles, and a
        // caller of work() can find that out without waiting for the sort.
        auto made = platform::finderOrder(
            titles.size(), [this](std::size_t i) -> std::string_view { return titles[i]; });
        {
            std::lock_guard lock(mutex);
            order = std::move(made);
            // The order is all that is needed from here on, so the copied titles are freed early.
            titles = {};
            stage = Stage::done;
        }
        finished.notify_all();
        return true;
    }
    std::vector<std::uint32_t> take() {
        // Does the sort here if the worker hasn't begun; otherwise it returns at once and the wait
        // below lasts until the worker is done.
        work();
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return stage == Stage::done; });
        // Moves the order out, so a job can be taken from once; titleOrder drops the job right
        // after.
        return std::move(order);
    }
};

void PerformanceOptimizationViewModel::orderTitlesAhead() {
    // Indexed by the category's numeric value, here and in titleOrder, so the order of these
    // entries has to match the enum's.
    const std::vector<PerformanceTask>* lists[] = {&report_.maintenanceTasks, &report_.loginItems,
                                                   &report_.backgroundItems};
    for (std::size_t category = 0; category < titleOrderJobs_.size(); ++category) {
        const auto& tasks = *lists[category];
        // Drops the job of the previous report. A worker still busy with it holds its own share,
        // finishes, and the result goes with it.
        titleOrderJobs_[category].reset();
        // A list below the minimum is sorted in titleOrder when someone asks for it.
        if (tasks.size() < kTitleOrderAheadMinimum)
            continue;
        auto job = std::make_shared<TitleOrderJob>();
        job->titles.reserve(tasks.size());
        for (const auto& task : tasks)
            job->titles.push_back(task.title());
        titleOrderJobs_[category] = job;
        // The closure owns the job and nothing else, so it doesn't keep the view model alive.
        scheduler_->runInBackground(platform::QualityOfService::utility, [job] { job->work(); });
    }
}

const std::vector<std::uint32_t>& PerformanceOptimizationViewModel::titleOrder(
    PerformanceDetailCategory category) const {
    // Called before the kept order is looked at, because making the list anew resets that order.
    const auto& visible = visibleTasks(category);
    const auto index = static_cast<std::size_t>(category);
    auto& order = titleOrder_[index];
    if (order)
        return *order;
    // Every task of the report shows: its order, worked out ahead, is this list's order.
    auto& ahead = titleOrderJobs_[index];
    const std::vector<PerformanceTask>* lists[] = {&report_.maintenanceTasks, &report_.loginItems,
                                                   &report_.backgroundItems};
    // The addresses are equal only when the report's own list is shown. A filtered list is a
    // different vector that the job's positions don't fit: with four of five tasks shown, position
    // 4 would lie past the end. The job is then left for a later time when all the files are back.
    if (ahead && &visible == lists[index]) {
        order = ahead->take();
        ahead.reset();
        return *order;
    }
    // Reached for short lists, for filtered ones, and when the job's order was used up before the
    // lists were last forgotten.
    order = platform::finderOrder(
        visible.size(), [&](std::size_t i) -> std::string_view { return visible[i].title(); });
    return *order;
}

// Goes through the visible list, so a selected id whose task isn't shown in this category adds
// nothing, and the result follows the report's order and not the title order.
std::vector<PerformanceTask> PerformanceOptimizationViewModel::selectedTasks(
    PerformanceDetailCategory category) const {
    std::vector<PerformanceTask> selected;
    for (const auto& task : visibleTasks(category)) {
        if (selectedTaskIDs_.contains(task.id()))
            selected.push_back(task);
    }
    return selected;
}

int PerformanceOptimizationViewModel::selectedTaskCount(PerformanceDetailCategory category) const {
    const auto& visible = visibleTasks(category);
    // With nothing selected, a long list is not read task by task.
    if (selectedTaskIDs_.empty())
        return 0;
    return static_cast<int>(std::count_if(visible.begin(), visible.end(), [this](const auto& task) {
        return selectedTaskIDs_.contains(task.id());
    }));
}

void PerformanceOptimizationViewModel::toggleTaskSelection(const PerformanceTask& task) {
    if (!isSelectable(task))
        return;
    auto ids = selectedTaskIDs_;
    // erase returns 0 when the id wasn't selected, and then it is inserted, so one call flips the
    // choice either way.
    if (!ids.erase(task.id()))
        ids.insert(task.id());
    setSelection(std::move(ids));
}

void PerformanceOptimizationViewModel::setAllTasksSelected(PerformanceDetailCategory category,
                                                           bool selected) {
    // Starts from the whole current set, so choices in other categories survive, and publishes
    // once for the batch instead of once per task.
    auto ids = selectedTaskIDs_;
    for (const auto& task : visibleTasks(category)) {
        // Skipped when clearing as well: if such a task's id is already in the set, it stays
        // there.
        if (!isSelectable(task))
            continue;
        if (selected)
            ids.insert(task.id());
        else
            ids.erase(task.id());
    }
    setSelection(std::move(ids));
}

void PerformanceOptimizationViewModel::openDetail(PerformanceDetailCategory category) {
    // Files may have come and gone since the list was last worked out.
    forgetVisibility();
    detailCategory_ = category;
    publish(PerformanceViewModelField::detailCategory);
}

void PerformanceOptimizationViewModel::closeDetail() {
    // Cleared before the publish, so later changes don't refill rows for a closed list; the next
    // showDetailRows sets it again.
    detailQuery_.reset();
    detailCategory_.reset();
    publish(PerformanceViewModelField::detailCategory);
}

// Gives positions in the visible list instead of tasks, so filtering and sorting copy none. For
// example, if the title order is 1, 2, 0 and titles 1 and 2 compare equal, descending gives 0, 2,
// 1.
std::vector<std::uint32_t> PerformanceOptimizationViewModel::displayPositions(
    PerformanceDetailCategory category, std::string_view searchText,
    PerformanceSortDirection direction) const {
    const std::vector<std::uint32_t>& order = titleOrder(category);
    const std::vector<PerformanceTask>& visible = visibleTasks(category);
    // Text made of whitespace alone counts as no search. Trimming serves this test only; the
    // comparisons below get the text as it was typed.
    const bool searching = !platform::trimmingWhitespace(searchText).empty();
    std::vector<std::uint32_t> positions;
    positions.reserve(order.size());
    for (const std::uint32_t position : order) {
        const auto& task = visible[position];
        // A task is left out when its title, subtitle and target path all lack the text; a match
        // in one of them is enough.
        if (searching && !platform::caseInsensitiveContains(task.title(), searchText) &&
            !platform::caseInsensitiveContains(task.subtitle(), searchText) &&
            !platform::caseInsensitiveContains(task.targetPath(), searchText))
            continue;
        positions.push_back(position);
    }
    // Descending is ascending read backwards, so names that compare equal swap too.
    if (direction == PerformanceSortDirection::descending)
        std::reverse(positions.begin(), positions.end());
    return positions;
}

// Copies the tasks, so the result stays usable after the visible list is forgotten, unlike the
// rows of showDetailRows.
std::vector<PerformanceTask> PerformanceOptimizationViewModel::displayTasks(
    PerformanceDetailCategory category, std::string_view searchText,
    PerformanceSortDirection direction) const {
    const auto positions = displayPositions(category, searchText, direction);
    const std::vector<PerformanceTask>& visible = visibleTasks(category);
    std::vector<PerformanceTask> tasks;
    tasks.reserve(positions.size());
    for (const std::uint32_t position : positions)
        tasks.push_back(visible[position]);
    return tasks;
}

std::string PerformanceOptimizationViewModel::selectionMenuValue(
    PerformanceDetailCategory category, std::string_view searchText,
    PerformanceSortDirection direction) const {
    // Both numbers cover what the search leaves: with three tasks selected and a search showing
    // five, two of them selected, the text is made from 2 and 5.
    const auto shown = displayTasks(category, searchText, direction);
    const auto selectedShown = std::count_if(shown.begin(), shown.end(), [this](const auto& task) {
        return selectedTaskIDs_.contains(task.id());
    });
    // The namespace is needed, since the member of the same name would otherwise hide the free
    // function; the card texts below do likewise.
    return brivane::selectionMenuValue(static_cast<int>(selectedShown),
                                       static_cast<int>(shown.size()));
}

void PerformanceOptimizationViewModel::showDetailRows(PerformanceDetailCategory category,
                                                      std::string_view searchText,
                                                      PerformanceSortDirection direction) {
    // Remembered so that publish can fill the rows again with the same query when the report,
    // selection or restarts change.
    detailQuery_ = DetailQuery{category, std::string(searchText), direction};
    const auto positions = displayPositions(category, searchText, direction);
    const std::vector<PerformanceTask>& visible = visibleTasks(category);
    DetailRowCounts counts;
    std::vector<PerformanceTaskRow> rows;
    rows.reserve(positions.size());
    // Checked once up front, which spares a long list a set lookup per row in the common empty
    // case.
    const bool noneSelected = selectedTaskIDs_.empty();
    const bool noneRestarting = kickstartInFlight_.empty();
    for (const std::uint32_t position : positions) {
        const PerformanceTask& task = visible[position];
        const bool selected = !noneSelected && selectedTaskIDs_.contains(task.id());
        const bool restarting = !noneRestarting && kickstartInFlight_.contains(task.id());
        counts.selectedShown += selected ? 1 : 0;
        countLoginItemOrigin(counts.composition, task);
        // The row holds a pointer to the task in the visible list, not a copy, so it is good only
        // until that list is forgotten.
        rows.push_back({&task, selected, isSelectable(task), restarting});
    }
    counts.shown = static_cast<int>(rows.size());
    // Stored before the rows are shown, so whoever reacts to the row change reads counts that
    // match.
    detailRowCounts_ = counts;
    // Rows over a list made since the last fill replace the old ones without reading them:
    // their tasks may be gone.
    const bool sameList =
        detailRowsGeneration_ == visibleGeneration_ && detailRowsCategory_ == category;
    // Recorded only after the comparison. If a new report raises the generation from 3 to 4, this
    // fill sees 3 and replaces the rows unread; a selection change after it finds 4 on both sides
    // and can compare them in place.
    detailRowsGeneration_ = visibleGeneration_;
    detailRowsCategory_ = category;
    detailRows_.show(std::move(rows), sameList);
}

// Texts of the review cards.

std::string PerformanceOptimizationViewModel::maintenanceCardTitle() const {
    return brivane::maintenanceCardTitle(report_, maintenanceCompletionSummary_);
}

std::string PerformanceOptimizationViewModel::maintenanceCardSubtitle() const {
    return brivane::maintenanceCardSubtitle(report_, maintenanceCompletionSummary_);
}

std::vector<PerformanceTask> PerformanceOptimizationViewModel::recommendedMaintenanceTasks() const {
    return brivane::recommendedMaintenanceTasks(report_);
}

std::vector<PerformanceTask> PerformanceOptimizationViewModel::maintenancePreviewTasks() const {
    return brivane::maintenancePreviewTasks(report_);
}

std::optional<std::string> PerformanceOptimizationViewModel::representativeLoginItemIconPath()
    const {
    // Passes the file check along, so the choice of icon can depend on which items' files exist.
    return brivane::representativeLoginItemIconPath(report_, services_.fileExists);
}

}  // namespace brivane
