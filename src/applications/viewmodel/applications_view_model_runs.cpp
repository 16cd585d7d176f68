// The view model's work that runs off the main thread: sizing, uninstall runs and
// leftover removal, each merged back into the report on the main thread.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "applications/engine/bundle_sizer.h"
#include "applications/uninstall/trash_judgement.h"
#include "applications/uninstall/uninstall_log.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "platform/core/trace.h"
#include "platform/dispatch/dispatch_group.h"
#include "platform/text/localization.h"
#include "platform/text/utf8.h"
#include "scan/byte_count_format.h"
#include "scan/file_size.h"
#include "scan/knowledge_base.h"

namespace brivane {

namespace {

bool containsKey(const std::set<std::string>& set, const std::string& key) {
    return set.count(key) != 0;
}

// Uses lstat, so a symbolic link whose target is missing still counts as there. An error other
// than ENOENT, such as a folder that may not be searched, also counts as not gone: the answer is
// true when the system says the name does not exist.
bool pathIsGone(const platform::FileURL& url) {
    struct stat status {};
    return ::lstat(url.path().c_str(), &status) != 0 && errno == ENOENT;
}

}  // namespace

// ---- Sizing ----------------------------------------------------------------------------

int ApplicationsViewModel::bundleSizingWorkerCount(int processors) {
    return BundleSizer::workerCount(processors);
}

// A size whose measurement was stopped early is a lower bound, so it is shown with a "≥" in front.
// The mark is looked up by bundle path, the same key applyBundleSizes uses.
std::string ApplicationsViewModel::bundleSizeText(const ApplicationModel& app) const {
    const std::string text = formatByteCount(app.bundleSize);
    return isBundleSizePartial(app.url.path()) ? "\u2265 " + text : text;
}

std::string ApplicationsViewModel::footprintText(const ApplicationModel& app) const {
    const std::string text = formatByteCount(footprint(app));
    return isBundleSizePartial(app.url.path()) ? "\u2265 " + text : text;
}

// Starts the sizing pass at most once while managerSizesResolved_ stays set, and just for the
// uninstall category. A bundleSize of 0 stands for "not measured"; one such application is enough
// to start the pass, and if there is none the flag is set without any work.
void ApplicationsViewModel::resolveManagerSizesIfNeeded() {
    if (managerCategory_ != ApplicationsManagerCategory::uninstall || managerSizesResolved_)
        return;
    const auto manageable = report_.manageableApps();
    const bool unsized =
        std::any_of(manageable.begin(), manageable.end(),
                    [](const ApplicationModel& app) { return app.bundleSize == 0; });
    if (unsized)
        startBundleSizing();
    else
        managerSizesResolved_ = true;
}

void ApplicationsViewModel::startBundleSizing() {
    // Set before the work begins, not when it ends, so that a second call of
    // resolveManagerSizesIfNeeded during the pass does not start another. It also stops endless
    // retries for a bundle that measures 0 bytes and so keeps looking unsized.
    managerSizesResolved_ = true;
    std::vector<ApplicationModel> applications = report_.applications;
    const int processors = services_.processorCount ? services_.processorCount() : 1;
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    auto sizerQueue = services_.bundleSizerQueue;
    auto measure = services_.measureBundle;
    auto deadline = services_.bundleDeadline;
    auto toMain = services_.toMain;
    // The closure works on copies of the list and the service callbacks, so the report may change
    // on the main thread meanwhile. The view model is held weakly: if it goes away, the sizes are
    // simply dropped.
    services_.background([=] {
        std::vector<ApplicationModel> candidates;
        for (const ApplicationModel& app : applications)
            if (BundleSizer::isCandidate(app))
                candidates.push_back(app);
        const int workers = bundleSizingWorkerCount(processors);
        // The chunk lengths cut the candidates into consecutive slices, so their sum must not
        // exceed the number of candidates. With lengths 3, 3 and 2 the slices begin at 0, 3 and 6.
        const auto chunks = BundleSizer::chunkSizes(candidates.size(), workers);
        // By path: two copies of one application share an identifier, not a size.
        auto results = std::make_shared<std::map<std::string, ResourceSizeMeasurement>>();
        // Results and lock are shared pointers because each queued slice needs the same map and
        // mutex, and a mutex cannot be copied into a closure.
        auto lock = std::make_shared<std::mutex>();
        platform::DispatchGroup group;
        std::size_t start = 0;
        for (const std::size_t length : chunks) {
            std::vector<ApplicationModel> slice(candidates.begin() + start,
                                                candidates.begin() + start + length);
            start += length;
            // Entered before the slice is queued. If the slice entered the group itself, wait()
            // could find the group empty and return before that slice had started.
            group.enter();
            sizerQueue([slice = std::move(slice), results, lock, group, measure, deadline] {
                for (const ApplicationModel& app : slice) {
                    // The deadline is counted afresh from now for each bundle, so a slow one does
                    // not use up the time of those after it in the slice.
                    const auto measured =
                        measure(app.url.path(), platform::monotonicNow() + deadline);
                    // A measurement of 0 bytes is not recorded, so the merge leaves that
                    // application's present size and partial mark alone. The lock covers the map
                    // write and not the slow measuring.
                    if (measured.bytes > 0) {
                        std::lock_guard guard(*lock);
                        (*results)[app.url.path()] = measured;
                    }
                }
                group.leave();
            });
        }
        // Blocks this background task until each slice has left the group. After that no worker
        // writes to the map, which is why the main thread can read it below without taking the
        // lock.
        group.wait();
        toMain([weak, results] {
            if (auto self = weak.lock())
                self->applyBundleSizes(*results);
        });
    });
}

// Merges the sizes into the report as it is now, not into the list that was copied when the pass
// began. An application removed meanwhile has no row to match and its result is ignored; one that
// has no result keeps its size.
void ApplicationsViewModel::applyBundleSizes(
    const std::map<std::string, ResourceSizeMeasurement>& results) {
    if (results.empty())
        return;
    ApplicationsReport next = report_;
    for (ApplicationModel& app : next.applications) {
        const auto found = results.find(app.url.path());
        if (found == results.end())
            continue;
        app.bundleSize = found->second.bytes;
        // The mark goes both ways: a complete measurement clears the mark an earlier, shortened
        // one left. The marks are set before the report is replaced, so the new size and its "≥"
        // agree.
        if (found->second.stoppedEarly)
            partialBundleSizes_.insert(app.url.path());
        else
            partialBundleSizes_.erase(app.url.path());
    }
    setReport(std::move(next));
}

void ApplicationsViewModel::toggleRowExpansion(const std::string& appPath) {
    // erase returns 1 when the row was expanded, so this one call both tests the state and
    // collapses the row. Collapsing does not stop a sizing that is under way.
    if (expandedRows_.erase(appPath)) {
        publish();
        return;
    }
    expandedRows_.insert(appPath);
    // A row is sized on its first expansion. A path in the resolved set is done and one in the
    // resolving set has a pass running, so closing and reopening the row quickly does not start a
    // second pass.
    if (!containsKey(resolvedResourcesFor_, appPath) &&
        !containsKey(resolvingResourcesFor_, appPath)) {
        const ApplicationModel* app = findApplication(appPath);
        if (app == nullptr) {
            startResourceSizing(appPath);
        } else if (app->resources.empty() ||
                   std::any_of(app->resources.begin(), app->resources.end(),
                               [](const AppResource& r) { return r.size >= 1; })) {
            // Having no resources, or a single one with a size of 1 byte or more, is taken to mean
            // that the sizes are already in. Sizes of 0, 0 and 4096 count as resolved; 0, 0 and 0
            // start a pass.
            resolvedResourcesFor_.insert(appPath);
        } else {
            startResourceSizing(appPath);
        }
    }
    publish();
}

void ApplicationsViewModel::startResourceSizing(const std::string& appPath) {
    const ApplicationModel* app = findApplication(appPath);
    if (app == nullptr)
        return;
    // Marked before the background work is queued, as toggleRowExpansion relies on this set to
    // tell that a pass is running. applyResourceSizes takes the mark off again.
    resolvingResourcesFor_.insert(appPath);
    std::vector<AppResource> resources = app->resources;
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    auto measure = services_.measureResource;
    auto toMain = services_.toMain;
    services_.background([=] {
        std::map<std::string, std::int64_t> results;
        for (const AppResource& resource : resources) {
            const std::int64_t bytes = measure(resource.url);
            // Results below 1 byte are left out of the map, so that resource keeps the size it has
            // in the report instead of being overwritten.
            if (bytes >= 1)
                results[resource.url.path()] = bytes;
        }
        toMain([weak, appPath, results = std::move(results)] {
            if (auto self = weak.lock())
                self->applyResourceSizes(appPath, results);
        });
    });
}

// Looks the application up again by path, because the report may have been replaced during the
// measuring. Resources are matched by path too, not by position, so a changed list cannot receive
// the wrong sizes.
void ApplicationsViewModel::applyResourceSizes(const std::string& appPath,
                                               const std::map<std::string, std::int64_t>& results) {
    ApplicationsReport next = report_;
    for (ApplicationModel& app : next.applications) {
        if (app.url.path() != appPath)
            continue;
        for (AppResource& resource : app.resources) {
            const auto found = results.find(resource.url.path());
            if (found != results.end())
                resource.size = found->second;
        }
    }
    // The path moves from resolving to resolved even if nothing was measured or the application
    // has left the report. Without this the row would stay in the resolving set and could not be
    // sized again.
    resolvingResourcesFor_.erase(appPath);
    resolvedResourcesFor_.insert(appPath);
    setReport(std::move(next));
}

// ---- Uninstall runs --------------------------------------------------------------------

struct ApplicationsViewModel::BatchRun {
    std::vector<ApplicationModel> apps;
    // Index of the first application not yet started. This, running, rows and stopped change on
    // the main thread alone, in uninstallSelected, launchBatchChild and its completion, and
    // therefore need no lock.
    std::size_t next = 0;
    // Children started whose result has not yet been merged on the main thread. The run ends when
    // this falls to 0 with nothing more to start.
    int running = 0;
    std::vector<UninstallResultAppRow> rows;
    // Shared by the run's children, which may call it at the same time from background tasks. It
    // is set before the first child starts, as are excluded, logPath and dryRun, and is not
    // replaced afterwards.
    Uninstaller uninstaller;
    std::set<std::string> excluded;
    platform::MonotonicTime startedAt;
    // Set by the first completion that sees a stop request and not cleared again within the run,
    // so no later completion starts another application.
    bool stopped = false;
    std::string logPath;
    bool dryRun = false;
};

namespace {

// The uninstall's record, written before its result is shown; a record that could not be
// written is traced, and View Log then says that no log was written.
void recordUninstall(const std::string& logPath, const UninstallationReport& report, bool dryRun) {
    // An empty path means that no log is kept, which is not a failure and so leaves no trace.
    if (logPath.empty())
        return;
    if (const auto failure = appendUninstallLogRecord(logPath, report, dryRun)) {
        platform::emitTrace(platform::TraceLine("applications.uninstall.log_failed")
                                .add("path", logPath)
                                .add("error", *failure));
    }
}

// The row carries its own copy of the application, since pruneApplications may take the original
// out of the report before the result is shown. The bundle path serves as the row's id because two
// copies can share an identifier.
UninstallResultAppRow makeRow(const ApplicationModel& app, const UninstallationReport& report) {
    UninstallResultAppRow row;
    row.id = app.url.path();
    row.app = app;
    row.outcomes = report.outcomes;
    row.bytesReclaimed = report.bytesReclaimed;
    return row;
}

}  // namespace

// Sets a flag and interrupts nothing. Uninstalls that have started run to their end; the flag is
// read as each one completes, and from then on no further application is started.
void ApplicationsViewModel::requestUninstallStop() {
    if (uninstallStopAvailable()) {
        uninstallCancelRequested_ = true;
        publish();
    }
}

// The log status belongs to the result being shown, so both are cleared together and an old "no
// log" message cannot appear beside the next result.
void ApplicationsViewModel::dismissUninstallResult(bool closeManagerToo) {
    uninstallResult_.reset();
    uninstallLogStatus_.reset();
    if (closeManagerToo)
        setManagerCategory(std::nullopt);
    else
        publish();
}

void ApplicationsViewModel::openUninstallLog() {
    const std::string& path = services_.uninstallLogPath;
    struct stat status {};
    // stat follows links, so a link to a regular file is accepted, while a folder is not. An empty
    // path, a missing file, an absent openFile callback and a failed open all end in the same
    // message.
    const bool exists =
        !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const bool opened = exists && services_.openFile && services_.openFile(path);
    std::optional<std::string> next;
    if (!opened)
        next = noLogFileText();
    // Publishes when the message changes. Two failed tries in a row publish once; a successful try
    // after them clears the message and publishes again.
    if (next != uninstallLogStatus_) {
        uninstallLogStatus_ = std::move(next);
        publish();
    }
}

// Keeps a copy of the application until the user confirms or cancels. A request made during a run
// is ignored, because uninstallSingle needs this target to stay in place until its run has
// finished.
void ApplicationsViewModel::requestSingleUninstall(const ApplicationModel& app) {
    if (uninstallInProgress_)
        return;
    singleUninstallTarget_ = app;
    singleUninstallConfirmPresented_ = true;
    publish();
}

void ApplicationsViewModel::cancelSingleUninstall() {
    singleUninstallTarget_.reset();
    singleUninstallConfirmPresented_ = false;
    publish();
}

void ApplicationsViewModel::advanceUninstallProgress(int total, const ApplicationModel& app) {
    UninstallProgress progress;
    // Counts applications started, not finished, and names the latest one started. The count
    // begins at 1 if there is no progress yet and is held at total, so the display cannot pass,
    // say, 3 of 3.
    progress.current = std::min(uninstallProgress_ ? uninstallProgress_->current + 1 : 1, total);
    progress.total = total;
    progress.currentName = app.displayName;
    progress.currentURL = app.url;
    progress.currentBytes = app.totalSize();
    uninstallProgress_ = std::move(progress);
    publish();
}

void ApplicationsViewModel::uninstallSelected() {
    if (selectedForUninstall_.empty() || uninstallInProgress_)
        return;
    // Its applications are rebuilt from scan items: no protection data to trust.
    if (smartCareReport_)
        return;
    // Blocks both kinds of uninstall until the finish method clears it. batchRunning_ tells the
    // batch from the single run, and an old stop request is cleared so that it cannot end this run
    // early.
    uninstallInProgress_ = true;
    batchRunning_ = true;
    uninstallCancelRequested_ = false;
    uninstallConfirmPresented_ = false;
    // Read once and kept for the whole run, so a setting changed halfway cannot mix real and dry
    // uninstalls. If no isDryRun callback is given, the run is a real one.
    runIsDryRun_ = services_.isDryRun && services_.isDryRun();

    // The selection is matched against the current report. Selected paths that the report no
    // longer holds fall out here, so the list can be empty although the selection was not.
    auto run = std::make_shared<BatchRun>();
    for (const ApplicationModel& app : report_.applications)
        if (containsKey(selectedForUninstall_, app.url.path()))
            run->apps.push_back(app);
    // Applications start in the order of their displayed names, compared by the user's language;
    // those with equal names keep their order in the report.
    std::stable_sort(run->apps.begin(), run->apps.end(), [](const auto& a, const auto& b) {
        return localizedCompare(a.displayName, b.displayName) < 0;
    });
    // Made once from the full application list, before any result is pruned from it, and used for
    // every child of the run.
    run->uninstaller = services_.makeUninstaller(report_.applications);
    run->excluded = deselectedResources_;
    run->startedAt = platform::monotonicNow();
    run->logPath = services_.uninstallLogPath;
    run->dryRun = runIsDryRun_;

    // Shows the first application at once. current keeps its default here, because
    // launchBatchChild adds one as it starts each child.
    UninstallProgress progress;
    progress.total = static_cast<int>(run->apps.size());
    if (!run->apps.empty()) {
        progress.currentName = run->apps.front().displayName;
        progress.currentURL = run->apps.front().url;
        progress.currentBytes = run->apps.front().totalSize();
    }
    uninstallProgress_ = std::move(progress);
    publish();

    if (run->apps.empty()) {
        std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
        // With nothing to uninstall no child would ever complete, so the finish is queued by hand.
        // Without it uninstallInProgress_ would stay set and block later runs.
        services_.toMain([weak, run] {
            if (auto self = weak.lock())
                self->finishBatchUninstall({}, platform::secondsSince(run->startedAt));
        });
        return;
    }
    // Fills the free places at the start. Each completion then starts at most one more, so the
    // number running never passes kMaxConcurrentUninstalls.
    while (run->running < kMaxConcurrentUninstalls && run->next < run->apps.size())
        launchBatchChild(run);
}

// Takes the next application, so the caller must have checked that run->next is within the list.
// Both counters move here on the main thread, before the work is queued, so the loop in
// uninstallSelected sees the right numbers at once.
void ApplicationsViewModel::launchBatchChild(const std::shared_ptr<BatchRun>& run) {
    const ApplicationModel app = run->apps[run->next++];
    ++run->running;
    advanceUninstallProgress(static_cast<int>(run->apps.size()), app);
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    auto buffer = pathBuffer_;
    auto toMain = services_.toMain;
    // The shared run keeps the list and the uninstaller alive for children still working, even if
    // the view model is gone. Progress messages go to the shared buffer for the same reason.
    services_.background([weak, run, app, buffer, toMain] {
        const UninstallationReport report = run->uninstaller(
            app, run->excluded, [buffer](const std::string& message) { buffer->push(message); });
        recordUninstall(run->logPath, report, run->dryRun);
        toMain([weak, run, row = makeRow(app, report)]() mutable {
            // Back on the main thread, so completions are handled one after another. Rows are
            // added in the order in which applications finish, which can differ from the order in
            // which they were started.
            --run->running;
            run->rows.push_back(std::move(row));
            auto self = weak.lock();
            // Checked before the next start. Applications not yet started get no row in the
            // result.
            if (self && self->uninstallCancelRequested_)
                run->stopped = true;
            // With a limit of 2 and three applications, A and B start. A ends: running drops to 1,
            // next is 2, so C starts. B ends: nothing is left, but running is 1, so nothing
            // happens. C ends: running is 0 and the run is finished. If the view model is gone, no
            // further application is started.
            if (!run->stopped && run->next < run->apps.size()) {
                if (self) {
                    self->launchBatchChild(run);
                }
                return;
            }
            if (run->running == 0 && self)
                self->finishBatchUninstall(std::move(run->rows),
                                           platform::secondsSince(run->startedAt));
        });
    });
}

// Takes the applications at these paths out of every list of the report that can name them:
// installed, unused, updates and unchecked updates. The changes are made on a copy, so the report
// is replaced once, with its lists in agreement.
void ApplicationsViewModel::pruneApplications(const std::set<std::string>& appPaths) {
    if (appPaths.empty())
        return;
    std::set<std::string> removedIDs;
    ApplicationsReport next = report_;
    const auto drop = [&](std::vector<ApplicationModel>& apps) {
        apps.erase(std::remove_if(apps.begin(), apps.end(),
                                  [&](const ApplicationModel& app) {
                                      if (!containsKey(appPaths, app.url.path()))
                                          return false;
                                      // Identifiers are gathered while the applications are
                                      // dropped, so both drops must come before the updates are
                                      // filtered: an update without a path is matched against this
                                      // set.
                                      removedIDs.insert(app.bundleID);
                                      return true;
                                  }),
                   apps.end());
    };
    drop(next.applications);
    drop(next.unusedApps);
    // An update names its installed copy; one that does not is matched by identifier.
    next.updates.erase(std::remove_if(next.updates.begin(), next.updates.end(),
                                      [&](const AvailableUpdate& update) {
                                          return update.appURL.isEmpty()
                                                     ? containsKey(removedIDs, update.bundleID)
                                                     : containsKey(appPaths, update.appURL.path());
                                      }),
                       next.updates.end());
    // Unchecked updates are matched by path alone, without the fallback to the identifier.
    std::erase_if(next.uncheckedUpdates, [&](const UncheckedUpdate& unchecked) {
        return containsKey(appPaths, unchecked.appURL.path());
    });
    setReport(std::move(next));
}

// Ends a batch, whether it ran through, was stopped or had nothing to do. The cancel flag and the
// dry-run flag are copied into the result before the state is reset for the next run.
void ApplicationsViewModel::finishBatchUninstall(std::vector<UninstallResultAppRow> rows,
                                                 double elapsed) {
    UninstallResultReport result;
    result.id = platform::Uuid::random();
    result.cancelled = uninstallCancelRequested_;
    result.elapsed = elapsed;
    result.apps = std::move(rows);
    result.dryRun = runIsDryRun_;
    // A dry run moved nothing: every application is still where the report lists it.
    if (!result.dryRun)
        pruneApplications(result.removedAppPaths());
    // The selection and the deselected resources are cleared after a dry run as well, so a real
    // run after it needs a new choice.
    selectedForUninstall_.clear();
    deselectedResources_.clear();
    uninstallInProgress_ = false;
    batchRunning_ = false;
    uninstallProgress_.reset();
    uninstallCancelRequested_ = false;
    uninstallResult_ = std::move(result);
    publish();
}

void ApplicationsViewModel::uninstallSingle() {
    if (!singleUninstallTarget_ || uninstallInProgress_)
        return;
    singleUninstallConfirmPresented_ = false;
    // The same limit as in uninstallSelected. Here the confirmation is already on screen, so the
    // target is dropped and the change published to close it.
    if (smartCareReport_) {
        singleUninstallTarget_.reset();
        publish();
        return;
    }
    // Copied, like the excluded resources below, because the background task must not read members
    // that the main thread may change.
    const ApplicationModel target = *singleUninstallTarget_;
    Uninstaller uninstaller = services_.makeUninstaller(report_.applications);
    const std::set<std::string> excluded = deselectedResources_;
    uninstallInProgress_ = true;
    batchRunning_ = false;
    runIsDryRun_ = services_.isDryRun && services_.isDryRun();
    UninstallProgress progress;
    progress.total = 1;
    progress.currentName = target.displayName;
    progress.currentURL = target.url;
    progress.currentBytes = target.totalSize();
    uninstallProgress_ = std::move(progress);
    publish();

    const auto startedAt = platform::monotonicNow();
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    auto buffer = pathBuffer_;
    auto toMain = services_.toMain;
    const std::string logPath = services_.uninstallLogPath;
    const bool dryRun = runIsDryRun_;
    services_.background([=] {
        const UninstallationReport report = uninstaller(
            target, excluded, [buffer](const std::string& message) { buffer->push(message); });
        recordUninstall(logPath, report, dryRun);
        // Taken before the hop to the main thread, so time spent waiting there is not counted.
        // Writing the log record is.
        const double elapsed = platform::secondsSince(startedAt);
        toMain([weak, target, report, elapsed] {
            if (auto self = weak.lock())
                self->finishSingleUninstall(target, report, elapsed);
        });
    });
}

void ApplicationsViewModel::finishSingleUninstall(const ApplicationModel& app,
                                                  const UninstallationReport& report,
                                                  double elapsed) {
    UninstallResultReport result;
    result.id = platform::Uuid::random();
    // A single run never reads the stop request, so its result is never marked as cancelled.
    result.cancelled = false;
    result.elapsed = elapsed;
    result.apps.push_back(makeRow(app, report));
    result.dryRun = runIsDryRun_;
    // The application leaves the report and the selection just when its bundle was really removed;
    // after a failure or a dry run it stays listed. Unlike the batch, this touches no other
    // selected application.
    if (!result.dryRun && result.apps.front().bundleRemoved()) {
        pruneApplications({app.url.path()});
        selectedForUninstall_.erase(app.url.path());
    }
    singleUninstallTarget_.reset();
    uninstallInProgress_ = false;
    uninstallProgress_.reset();
    uninstallResult_ = std::move(result);
    publish();
}

// ---- Leftover removal ------------------------------------------------------------------

namespace {

// The count is passed twice: once to choose the singular or plural text and once to fill in the
// number. In the default texts 1 gives "1 item" and 3 gives "3 items".
std::string itemCountPhrase(std::size_t count) {
    return platform::Lpf("applications.leftovers.remove.summary.item_count",
                         static_cast<long long>(count), "%lld item", "%lld items",
                         static_cast<long long>(count));
}

// How many failed items the summary names one by one.
constexpr std::size_t kNamedFailures = 5;

std::string changedText() {
    return platform::L("applications.remove.reason.changed",
                       "it changed since the scan and was not moved");
}

// Why the helper did not move an item, for the failure lines.
std::string helperFailureText(const PrivilegedTrashAnswer& answer) {
    using Case = PrivilegedTrashAnswer::Case;
    // Callers ask after isMoved() has said no, so the last group is there for the failed case and
    // to list each value. With no default branch, a compiler that checks switches can point out a
    // case added later.
    switch (answer.kind) {
        case Case::administratorNeeded:
            return platform::L("applications.remove.reason.administrator_needed",
                               "an administrator is needed");
        case Case::changed:
            return changedText();
        case Case::refused:
            return "helper refused: " + std::string(toString(answer.outcome));
        case Case::moved:
        case Case::alreadyGone:
        case Case::failed:
            break;
    }
    return "helper IO error";
}

// The entry as the scan saw it, if it did.
std::optional<platform::EntryIdentity> scannedIdentity(
    const ApplicationsViewModel::EntryIdentities& scanned, const platform::FileURL& url) {
    // An item has no entry if its identity could not be read when entryIdentities ran, or if it
    // was not in the lists read there.
    const auto found = scanned.find(url);
    if (found == scanned.end())
        return std::nullopt;
    return found->second;
}

// The entry as the scan saw it, against the entry as it is now.
bool changedSinceScan(const ApplicationsViewModel::EntryIdentities& scanned,
                      const platform::FileURL& url, const TrashJudgement& judged) {
    return judged.differsFrom(scannedIdentity(scanned, url));
}

// What the helper must still find: the entry as the scan saw it, else as judged now
// (held meanwhile, so no other file can take its place).
std::optional<platform::EntryIdentity> helperIdentity(
    const ApplicationsViewModel::EntryIdentities& scanned, const platform::FileURL& url,
    const TrashJudgement& judged) {
    // The identity from the scan comes first, so that the helper moves what the user saw listed
    // and not something that took its name later.
    if (auto found = scannedIdentity(scanned, url))
        return found;
    return judged.entryIdentity();
}

// Why an item that is there may not be moved at all; none when it may.
std::optional<std::string> refusalOf(const ApplicationsViewModel::EntryIdentities& scanned,
                                     const platform::FileURL& url, const TrashJudgement& judged) {
    // Tested before the protection rule, so an item that was replaced is reported as changed even
    // if it is protected too. An item that is missing now is not refused as protected; the callers
    // deal with it in the dry run or through the move itself.
    if (changedSinceScan(scanned, url, judged))
        return changedText();
    if (judged.isPresent() && !judged.guardAllows)
        return platform::L("applications.remove.reason.protected",
                           "protected content, left in place");
    return std::nullopt;
}

// One line for each failed item, the first few by name.
std::string failureLines(const std::vector<ApplicationsViewModel::RemovalFailure>& failures) {
    // Seven failures give five named lines and then "and 2 more"; five give five lines and no
    // more. With no failures the text is empty, so it can be added to any summary.
    std::string lines;
    for (std::size_t i = 0; i < failures.size() && i < kNamedFailures; ++i) {
        const auto& [url, reason] = failures[i];
        lines +=
            "\n" + platform::Lf("applications.leftovers.remove.summary.item_failure", "\"%@\": %@",
                                platform::visibleName(url.lastPathComponent()), reason);
    }
    if (failures.size() > kNamedFailures) {
        const auto more = static_cast<long long>(failures.size() - kNamedFailures);
        lines += "\n" + platform::Lpf("applications.leftovers.remove.summary.more_failures", more,
                                      "and %lld more", "and %lld more", more);
    }
    return lines;
}

}  // namespace

// Records installers, orphan leftovers and extensions: the items this view model moves to the
// Trash itself. Applications are left out because they go through the uninstaller. An item whose
// identity cannot be read gets no entry.
ApplicationsViewModel::EntryIdentities ApplicationsViewModel::entryIdentities(
    const ApplicationsReport& report) {
    EntryIdentities identities;
    const auto take = [&](const platform::FileURL& url) {
        if (std::optional<platform::EntryIdentity> found = platform::entryIdentityAt(url.path()))
            identities[url] = *found;
    };
    for (const InstallerArtifact& installer : report.installers)
        take(installer.url);
    for (const OrphanLeftoverGroup& group : report.orphanLeftovers)
        for (const platform::FileURL& url : group.resourceURLs)
            take(url);
    for (const ExtensionItem& extension : report.extensions)
        take(extension.url);
    return identities;
}

void ApplicationsViewModel::removeSelectedLeftovers() {
    if (leftoversRemoveInProgress_)
        return;
    // Copied at the start, so switching the sidebar during the run does not change which selection
    // the finish step deals with.
    const LeftoversSidebar sidebar = leftoversSidebar_;
    std::vector<platform::FileURL> urls;
    std::int64_t totalSize = 0;
    if (sidebar == LeftoversSidebar::orphans) {
        for (const OrphanLeftoverGroup& group : report_.orphanLeftovers) {
            if (!containsKey(selectedOrphans_, group.id))
                continue;
            urls.insert(urls.end(), group.resourceURLs.begin(), group.resourceURLs.end());
            // Adds up the sizes from the report for the whole selection, before any item is tried.
            totalSize = addSaturating(totalSize, group.totalSize);
        }
    } else {
        for (const InstallerArtifact& installer : report_.installers) {
            if (selectedInstallers_.count(installer.url) == 0)
                continue;
            urls.push_back(installer.url);
            totalSize = addSaturating(totalSize, installer.size);
        }
    }
    if (urls.empty())
        return;
    // Set before the work is queued and cleared in finishLeftoverRemoval, which keeps a second
    // removal from starting meanwhile.
    leftoversRemoveInProgress_ = true;
    leftoversRemoveConfirmPresented_ = false;
    publish();

    const bool dryRun = services_.isDryRun && services_.isDryRun();
    const std::string reason =
        sidebar == LeftoversSidebar::orphans ? "leftover:orphans" : "leftover:installers";
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    auto moveToTrash = services_.moveToTrash;
    auto privilegedTrash = services_.privilegedTrash;
    auto toMain = services_.toMain;
    // Copies just the identities of the chosen items, so the background task does not read
    // scannedIdentities_ while the main thread may replace it. An item without an identity has no
    // entry here either.
    EntryIdentities scanned;
    for (const platform::FileURL& url : urls)
        if (const auto found = scannedIdentities_.find(url); found != scannedIdentities_.end())
            scanned.insert(*found);
    auto self = shared_from_this();  // the run keeps the view model until it ends
    services_.background([=]() mutable {
        std::vector<platform::FileURL> moved;
        std::vector<RemovalFailure> permissionFailures;
        std::vector<RemovalFailure> otherFailures;
        for (const platform::FileURL& url : urls) {
            // Judged as it is now; the move takes only the entry judged.
            const TrashJudgement judged = TrashJudgement::judge(url, KnowledgeBase::shared());
            // Comes before the dry-run branch, so a dry run reports changed and protected items
            // just as a real run does.
            if (auto refusal = refusalOf(scanned, url, judged)) {
                otherFailures.emplace_back(url, std::move(*refusal));
                continue;
            }
            if (dryRun) {
                // Nothing moves; what is there counts as what would move.
                if (pathIsGone(url))
                    otherFailures.emplace_back(url, std::strerror(ENOENT));
                else
                    moved.push_back(url);
                continue;
            }
            // Passes on the identity that was judged, so that a file put at the same path after
            // the check is not moved in its place.
            const platform::TrashResult result = moveToTrash(url.path(), judged.identity());
            if (result.succeeded()) {
                moved.push_back(url);
                continue;
            }
            // Tested before the error number, so that a changed item never reaches the helper,
            // whatever error came with it.
            if (result.changedAfterCheck) {
                otherFailures.emplace_back(url, changedText());
                continue;
            }
            // EACCES and EPERM mean that the user lacks the rights, which the helper may be able
            // to overcome. With any other error the item goes straight to the failures.
            if (result.errorNumber != EACCES && result.errorNumber != EPERM) {
                otherFailures.emplace_back(url, result.error);
                continue;
            }
            const PrivilegedTrashAnswer answer =
                privilegedTrash(url.path(), reason, helperIdentity(scanned, url, judged));
            // A change found by the helper is not a question of rights, so it is kept apart from
            // the permission failures; otherwise the summary would ask for an authorization that
            // could not help.
            if (answer.isMoved())
                moved.push_back(url);
            else if (answer.kind == PrivilegedTrashAnswer::Case::changed)
                otherFailures.emplace_back(url, helperFailureText(answer));
            else
                permissionFailures.emplace_back(url, helperFailureText(answer));
        }
        toMain([self, totalSize, moved = std::move(moved),
                permissionFailures = std::move(permissionFailures),
                otherFailures = std::move(otherFailures), urls, sidebar, dryRun]() mutable {
            self->finishLeftoverRemoval(totalSize, std::move(moved), std::move(permissionFailures),
                                        std::move(otherFailures), std::move(urls), sidebar, dryRun);
        });
        // Drops this task's own reference once the main-thread callback holds one, instead of
        // keeping it for as long as the closure lives. This is why the closure is mutable.
        self.reset();
    });
}

void ApplicationsViewModel::finishLeftoverRemoval(std::int64_t totalSize,
                                                  std::vector<platform::FileURL> moved,
                                                  std::vector<RemovalFailure> permissionFailures,
                                                  std::vector<RemovalFailure> otherFailures,
                                                  std::vector<platform::FileURL> attempted,
                                                  LeftoversSidebar sidebar, bool dryRun) {
    leftoversRemoveInProgress_ = false;
    const std::string movedPhrase = itemCountPhrase(moved.size());
    const std::size_t p = permissionFailures.size();
    const std::size_t o = otherFailures.size();
    // The dry run is tested first, so its wording is used even when some items were refused; those
    // still appear in the failure lines below. The later branches choose by which of the two
    // failure lists is empty.
    if (dryRun)
        leftoversRemoveSummary_ = platform::Lf("applications.leftovers.remove.summary.dry_run",
                                               "Dry run: would move %@ to Trash · %@", movedPhrase,
                                               formatByteCount(totalSize));
    else if (p == 0 && o == 0)
        leftoversRemoveSummary_ =
            platform::Lf("applications.leftovers.remove.summary.success", "Moved %@ to Trash · %@",
                         movedPhrase, formatByteCount(totalSize));
    else if (o == 0)
        leftoversRemoveSummary_ =
            platform::Lf("applications.leftovers.remove.summary.permission_only",
                         "Moved %@; admin authorization needed: %@ (authorization helper pending)",
                         movedPhrase, itemCountPhrase(p));
    else if (p == 0)
        leftoversRemoveSummary_ =
            platform::Lf("applications.leftovers.remove.summary.failure_only",
                         "Moved %@; failed: %@", movedPhrase, itemCountPhrase(o));
    else
        leftoversRemoveSummary_ =
            platform::Lf("applications.leftovers.remove.summary.mixed_failure",
                         "Moved %@; admin authorization needed: %@ · failed: %@", movedPhrase,
                         itemCountPhrase(p), itemCountPhrase(o));
    // Each item that did not move is named, with why, in the order they were tried.
    std::vector<RemovalFailure> failures = std::move(permissionFailures);
    // Permission failures come first here and the others after them, which is not the order in
    // which the items were tried, so the list is sorted again below.
    failures.insert(failures.end(), otherFailures.begin(), otherFailures.end());
    std::map<platform::FileURL, std::size_t> order;
    // Each path gets the number of paths already in the map, and a repeated one keeps its first
    // number: A, B, A, C gives A 0, B 1 and C 2. Each failure comes from the attempted list, so
    // the lookup in the sort always finds an entry.
    for (const platform::FileURL& url : attempted)
        order.emplace(url, order.size());
    std::stable_sort(failures.begin(), failures.end(),
                     [&](const auto& a, const auto& b) { return order[a.first] < order[b.first]; });
    *leftoversRemoveSummary_ += failureLines(failures);

    // Only what is gone leaves the report: what moved, and what was already missing. A
    // failed item stays, still selected, so the user sees it and can try again.
    std::set<platform::FileURL> gone;
    // After a dry run the set stays empty, so the report is not touched.
    if (!dryRun) {
        gone.insert(moved.begin(), moved.end());
        // Checks every attempted path on disk, so an item that had vanished before its move leaves
        // the report although it is listed as a failure.
        for (const platform::FileURL& url : attempted)
            if (pathIsGone(url))
                gone.insert(url);
    }
    if (!gone.empty()) {
        ApplicationsReport next = report_;
        next.installers.erase(std::remove_if(next.installers.begin(), next.installers.end(),
                                             [&](const auto& i) { return gone.count(i.url) != 0; }),
                              next.installers.end());
        // Groups are rebuilt with the paths that remain. If two of three are gone, the group stays
        // with one; a group with none left is dropped, so no empty row is shown.
        std::vector<OrphanLeftoverGroup> groups;
        for (OrphanLeftoverGroup& group : next.orphanLeftovers) {
            std::vector<platform::FileURL> left;
            for (const platform::FileURL& url : group.resourceURLs)
                if (gone.count(url) == 0)
                    left.push_back(url);
            if (left.empty())
                continue;
            group.resourceURLs = std::move(left);
            groups.push_back(std::move(group));
        }
        next.orphanLeftovers = std::move(groups);
        setReport(std::move(next));
    }
    if (sidebar == LeftoversSidebar::orphans && !dryRun)
        selectedOrphans_.clear();
    publish();
}

// ---- Updates and extensions ------------------------------------------------------------

void ApplicationsViewModel::openSelectedUpdate() {
    const std::optional<AvailableUpdate> update = selectedUpdate();
    if (!update || !services_.openUpdate)
        return;
    const auto [opened, status] = services_.openUpdate(*update);
    if (opened)
        updateOpenStatus_.reset();
    else
        updateOpenStatus_ = status;
    publish();
}

void ApplicationsViewModel::requestExtensionRemoval(const ExtensionItem& item) {
    // One confirmation at a time: while a target is waiting, a request for another extension is
    // ignored. So is one for an extension whose removal is still running.
    if (extensionsInFlight_.count(item.id) != 0 || extensionRemovalTarget_)
        return;
    extensionRemovalTarget_ = item;
    publish();
}

void ApplicationsViewModel::cancelExtensionRemoval() {
    extensionRemovalTarget_.reset();
    publish();
}

void ApplicationsViewModel::trashExtension() {
    if (!extensionRemovalTarget_)
        return;
    // Copied before the target is reset, as the background task and the finish step both need the
    // item after the confirmation has closed.
    const ExtensionItem item = *extensionRemovalTarget_;
    extensionRemovalTarget_.reset();
    // insert reports false if this extension is already being removed. Nothing new starts then,
    // but the closed confirmation must still be published.
    if (!extensionsInFlight_.insert(item.id).second) {
        publish();
        return;
    }
    publish();
    const bool dryRun = services_.isDryRun && services_.isDryRun();
    auto moveToTrash = services_.moveToTrash;
    auto privilegedTrash = services_.privilegedTrash;
    auto toMain = services_.toMain;
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    // An empty value means that the scan recorded no identity for this extension. It is copied on
    // the main thread, since the task must not read the member map.
    std::optional<platform::EntryIdentity> scanned;
    if (const auto found = scannedIdentities_.find(item.url); found != scannedIdentities_.end())
        scanned = found->second;
    services_.background([=] {
        bool moved = false;
        std::string error;
        const std::string path = item.url.path();
        // A map of at most one entry, so that the checks written for leftovers serve here as well.
        EntryIdentities seen;
        if (scanned)
            seen[item.url] = *scanned;
        // Judged as it is now; the move takes only the entry judged.
        const TrashJudgement judged = TrashJudgement::judge(item.url, KnowledgeBase::shared());
        if (auto refusal = refusalOf(seen, item.url, judged)) {
            error = std::move(*refusal);
        } else if (dryRun) {
            moved = !pathIsGone(item.url);
            if (!moved)
                error = std::strerror(ENOENT);
        } else {
            // An extension in a system location goes straight to the helper without trying an
            // ordinary move. Others try that first and turn to the helper when the error is EACCES
            // or EPERM.
            bool viaHelper = item.isSystemLocation;
            if (!viaHelper) {
                const platform::TrashResult result = moveToTrash(path, judged.identity());
                moved = result.succeeded();
                viaHelper = !moved && (result.errorNumber == EACCES || result.errorNumber == EPERM);
                // The error is kept here just when the helper will not be asked; otherwise the
                // helper's answer decides what is shown.
                if (!moved && !viaHelper)
                    error = result.changedAfterCheck ? changedText() : result.error;
            }
            if (viaHelper) {
                const PrivilegedTrashAnswer answer =
                    privilegedTrash(path, "extension", helperIdentity(seen, item.url, judged));
                // Gone already is as good as moved: it leaves the list.
                moved = answer.isMoved();
                if (!moved)
                    error = helperFailureText(answer);
            }
        }
        // The weak reference lets the removal run to its end without keeping the view model alive.
        // If the view model is gone by then, the outcome is not shown.
        toMain([weak, item, moved, dryRun, error] {
            if (auto self = weak.lock())
                self->finishExtensionRemoval(item, moved, dryRun, error);
        });
    });
}

void ApplicationsViewModel::finishExtensionRemoval(const ExtensionItem& item, bool moved,
                                                   bool dryRun, const std::string& error) {
    // Cleared for every outcome, so that an extension which could not be moved can be tried again.
    extensionsInFlight_.erase(item.id);
    const std::string name = platform::visibleName(item.displayName);
    if (dryRun && moved)
        extensionRemovalStatus_ = platform::Lf("applications.extensions.remove.dry_run",
                                               "Dry run: would move \"%@\" to Trash", name);
    else if (moved)
        extensionRemovalStatus_ =
            platform::Lf("applications.extensions.remove.done", "Moved \"%@\" to Trash", name);
    else
        extensionRemovalStatus_ = platform::Lf("applications.extensions.remove.failed",
                                               "Could not move \"%@\" to Trash: %@", name, error);
    // Taken out by id from the report as it is now, which may have changed during the removal.
    // After a dry run or a failure the extension stays in the list and just the status text is
    // published.
    if (moved && !dryRun) {
        ApplicationsReport next = report_;
        std::erase_if(next.extensions,
                      [&](const ExtensionItem& other) { return other.id == item.id; });
        setReport(std::move(next));
        return;
    }
    publish();
}

}  // namespace brivane
