/*
 * Runs the applications scan away from the main thread, holds its report, and derives from it the
 * lists, selections, counts and sizes the screens show. Work leaves through services_ and comes
 * back through toMain, where a scan result is taken only if its generation number is still the
 * current one. Setters change fields first and call publish last, which refreshes the four list
 * models before it tells observers. setReport is the way to replace the report, since it also
 * drops update and leftover selections the new one no longer backs. Applications are selected by
 * path in selectedForUninstall_, while deselectedResources_ holds the paths, bundles included,
 * that are kept back from them.
 */
#include "applications/viewmodel/applications_view_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "applications/engine/applications_scan_dump.h"
#include "applications/engine/bundle_sizer.h"
#include "applications/inventory/extensions_scan.h"
#include "applications/uninstall/uninstall_executor.h"
#include "applications/viewmodel/uninstall_list_model.h"
#include "platform/core/locations.h"
#include "platform/core/process_arguments.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/process/workspace.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"
#include "scan/cancellation_error.h"
#include "scan/execution_mode.h"
#include "scan/file_size.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"

namespace brivane {

namespace {

// With this process argument startScan stays on the scanning state and starts neither the path
// timer nor a scan.
constexpr const char* kAnimDebugOption = "--brivane-anim-debug";

// Updates that share an id collapse into one entry, so the set can be smaller than report.updates.
std::set<std::string> updateIDs(const ApplicationsReport& report) {
    std::set<std::string> ids;
    for (const AvailableUpdate& update : report.updates)
        ids.insert(update.id());
    return ids;
}

bool contains(const std::set<std::string>& set, const std::string& key) {
    return set.count(key) != 0;
}

// Space separators and tabs, not line breaks.
bool isSearchTrimmed(std::string_view text, std::size_t at, std::size_t& length) {
    // Written as UTF-8 these take one to three bytes, which is why a match hands back its byte
    // length. On a mismatch `length` keeps its old value, so callers read it only after a true
    // result.
    static const std::string_view separators[] = {
        "\t", " ", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
        "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
    for (std::string_view separator : separators) {
        // substr stops at the end of the text, so a separator that would run past it does not
        // match. It throws when `at` lies beyond the end; trimSearchText stays within range.
        if (text.substr(at, separator.size()) == separator) {
            length = separator.size();
            return true;
        }
    }
    return false;
}

// Moves two byte positions inwards and copies once at the end. Text made up of separators alone
// gives an empty string, which the uninstall list takes as no search.
std::string trimSearchText(std::string_view text) {
    std::size_t length = 0;
    std::size_t begin = 0;
    while (begin < text.size() && isSearchTrimmed(text, begin, length))
        begin += length;
    std::size_t end = text.size();
    for (bool trimmed = true; trimmed && end > begin;) {
        trimmed = false;
        // Going backwards, the start of the last character is unknown, so one, two and three bytes
        // are tried. For "a" plus U+00A0 (bytes 61 C2 A0), one byte back finds A0 and no match;
        // two back finds C2 A0, and `end` goes from 3 to 1.
        for (std::size_t back = 1; back <= 3 && back <= end - begin; ++back) {
            // The length must equal the step back. In "a b", two bytes back stands a space of
            // length 1; without the comparison the "b" after it would be cut off too.
            if (isSearchTrimmed(text, end - back, length) && length == back) {
                end -= back;
                trimmed = true;
                break;
            }
        }
    }
    return std::string(text.substr(begin, end - begin));
}

// Normalises only the text; the query must already be in NFC. An "é" stored as one code point and
// one stored as "e" plus an accent then match each other.
bool containsCanonically(const std::string& text, const std::string& query) {
    return platform::normalizeNFC(text).find(query) != std::string::npos;
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------

ApplicationsViewModel::Services ApplicationsViewModel::defaultServices() {
    Services services;
    // Shared ownership lets each copy of the callback, such as the one a background scan takes
    // along, work with the same engine.
    auto engine = std::make_shared<AppsScanEngine>();
    services.scanApplications = [engine](const ScanProgress& progress) {
        return engine->scanApplications(progress);
    };
    services.scanExtensions = [] { return scanExtensions(); };
    services.writeScanDump = [](const ApplicationsReport& report) {
        writeApplicationsScanDump(report);
    };
    services.background = [](platform::DispatchTask task) {
        platform::globalQueue(platform::QualityOfService::userInitiated).async(std::move(task));
    };
    services.toMain = [](platform::DispatchTask task) { platform::mainQueue().async(std::move(task)); };
    services.scheduler = mainQueueScheduler();
    // The inner static searches the arguments on the first call only; later calls return the
    // stored answer.
    services.isAnimDebugEnabled = [] {
        static const bool enabled = [] {
            const auto arguments = platform::processArguments();
            return std::find(arguments.begin(), arguments.end(), kAnimDebugOption) !=
                   arguments.end();
        }();
        return enabled;
    };
    services.isDryRun = [] { return brivane::isDryRun(); };
    services.openFile = [](const std::string& path) { return platform::openURL(path); };
    // Each uninstall appends its record here before its result shows.
    services.uninstallLogPath = platform::homeDirectory() + "/Library/Logs/Brivane/uninstall.log";
    // hardware_concurrency may return 0 when the count is unknown, so the result is raised to at
    // least 1.
    services.processorCount = [] {
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    };
    // The capture owns the queue, so it lives as long as the callback does, and copies of the
    // callback feed the same queue.
    services.bundleSizerQueue = [queue = platform::DispatchQueue("com.brivane.apps.bundlesizer",
                                                                 platform::QueueKind::concurrent)](
                                    platform::DispatchTask task) { queue.async(std::move(task)); };
    services.measureBundle = [](const std::string& path, platform::MonotonicTime deadline) {
        return MeasuringResourceSizeProvider::measure(path, deadline);
    };
    // lstat does not follow links, so a symbolic link to a folder is sized as the link itself and
    // its target is not walked. An entry that lstat cannot read also goes to allocatedFileSize.
    services.measureResource = [](const platform::FileURL& url) -> std::int64_t {
        struct stat status {};
        if (::lstat(url.path().c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return DefaultFilesystemAdapter::shared()
                .measureSize(url.path(), ScanOptions::skipPackages | ScanOptions::allocatedSize |
                                             ScanOptions::useSizeCache)
                .bytes;
        return allocatedFileSize(url);
    };
    services.makeUninstaller = [](const std::vector<ApplicationModel>& installed) -> Uninstaller {
        ProcessTerminator terminator;
        terminator.gracefulTimeout = 4.0;
        terminator.forceTimeout = 2.0;
        // One executor is built per makeUninstaller call and kept alive by the returned function,
        // so the applications removed through that function share its terminator and conflict
        // resolver.
        auto executor = std::make_shared<UninstallExecutor>(
            UserSpaceFileRemover{}, std::make_shared<PrivilegedFileRemoverClient>(10.0),
            terminator, AppGroupConflictResolver(installed), KnowledgeBase::shared());
        return [executor](const ApplicationModel& app, const std::set<std::string>& excluded,
                          const std::function<void(const std::string&)>& progress) {
            return executor->run(app, UninstallationIntent::uninstall(), excluded, progress,
                                 [] { return false; });
        };
    };
    services.moveToTrash = [](const std::string& path,
                              const std::optional<platform::ExpectedEntry>& expected) {
        return platform::moveToTrash(path, expected);
    };
    services.openUpdate = [](const AvailableUpdate& update) {
        // Without the desktop's revealer here, the folder that holds the item opens.
        return openApplicationUpdate(update.source, update.appURL, update.releaseNotesURL,
                                     [](const platform::FileURL& item) {
                                         platform::openURL(item.deletingLastPathComponent().path());
                                     });
    };
    services.privilegedTrash = [](const std::string& path, const std::string& reason,
                                  const std::optional<platform::EntryIdentity>& expected) {
        return PrivilegedFileRemoverClient(10.0).trashEntry(path, reason, expected);
    };
    return services;
}

// The object has to be owned by a shared_ptr: scans and timers reach it through weak_from_this,
// which would be empty otherwise, and their callbacks would then do nothing.
std::shared_ptr<ApplicationsViewModel> ApplicationsViewModel::make(Services services) {
    return std::shared_ptr<ApplicationsViewModel>(new ApplicationsViewModel(std::move(services)));
}

// The list model receives *this while construction is still under way, so its constructor must not
// read view model fields that may not be set yet.
ApplicationsViewModel::ApplicationsViewModel(Services services)
    : services_(std::move(services)),
      report_(emptyApplicationsReport()),
      uninstallList_(std::make_unique<UninstallListModel>(*this)) {}

// A scan already running is told to stop but is not waited for. Its result, if one still arrives,
// finds the weak pointer empty and is dropped.
ApplicationsViewModel::~ApplicationsViewModel() {
    cancelScanWork();
    stopPathTimer();
}

// The lists are refreshed before the signal, so an observer that reads rows in its handler sees
// the new state. The filtered pointers lead into report_.applications and are good only until the
// report is replaced.
void ApplicationsViewModel::publish() {
    uninstallList_->refresh(filteredUninstallAppRefs());
    updateList_.refresh();
    leftoversList_.refresh();
    extensionList_.refresh();
    changed.send();
}

// ---- Report, screens and the scan ------------------------------------------------------

void ApplicationsViewModel::setReport(ApplicationsReport report) {
    // The old report is kept until the end of the call because the update selection depends on how
    // the two sets of ids differ. The new one must be in place before either selection is
    // adjusted, as both steps read report_. Application selections are left alone here; startScan
    // clears them itself.
    ApplicationsReport previous = std::move(report_);
    report_ = std::move(report);
    ++reportRevision_;
    reconcileUpdateSelection(previous);
    intersectLeftoverSelections();
    publish();
}

// Keeps the chosen updates that still exist. When the list changed and none of the choice
// survived, everything new is chosen; when the list is the same, an empty choice stays empty.
void ApplicationsViewModel::reconcileUpdateSelection(const ApplicationsReport& previous) {
    const std::set<std::string> oldIDs = updateIDs(previous);
    const std::set<std::string> newIDs = updateIDs(report_);
    // Leaving here also protects the call to front() further down, which needs at least one
    // update.
    if (newIDs.empty()) {
        selectedUpdateIDs_.clear();
        selectedUpdateID_.reset();
        return;
    }
    std::set<std::string> kept;
    // set_intersection needs both ranges in the same sorted order, which std::set provides.
    std::set_intersection(selectedUpdateIDs_.begin(), selectedUpdateIDs_.end(), newIDs.begin(),
                          newIDs.end(), std::inserter(kept, kept.end()));
    selectedUpdateIDs_ = std::move(kept);
    // With old ids {a, b} and new ids {b, c}, a choice of {a, b} becomes {b}. A choice of {a}
    // becomes empty, so both b and c are chosen.
    if (oldIDs != newIDs && selectedUpdateIDs_.empty())
        selectedUpdateIDs_ = newIDs;
    // The update shown in detail is tracked apart from the ticked ones; when it is gone, the first
    // of the new report takes its place.
    if (!selectedUpdateID_ || !contains(newIDs, *selectedUpdateID_))
        selectedUpdateID_ = report_.updates.front().id();
}

void ApplicationsViewModel::intersectLeftoverSelections() {
    // Both sets are rebuilt from what the report lists, so an id or URL that has disappeared
    // cannot survive in them.
    std::set<std::string> orphans;
    for (const OrphanLeftoverGroup& group : report_.orphanLeftovers)
        if (contains(selectedOrphans_, group.id))
            orphans.insert(group.id);
    selectedOrphans_ = std::move(orphans);
    std::set<platform::FileURL> installers;
    for (const InstallerArtifact& installer : report_.installers)
        if (selectedInstallers_.count(installer.url) != 0)
            installers.insert(installer.url);
    selectedInstallers_ = std::move(installers);
}

void ApplicationsViewModel::setRestartConfirmationPresented(bool presented) {
    restartConfirmationPresented_ = presented;
    publish();
}

// The order of the tests is the priority: an uninstall, running or with its result still held,
// covers an open manager, and an open manager covers the scan state.
ApplicationsScreen ApplicationsViewModel::screen() const {
    if (uninstallInProgress_ || uninstallResult_)
        return ApplicationsScreen::uninstalling;
    if (managerCategory_)
        return ApplicationsScreen::detail;
    switch (state_.kind) {
        case ApplicationsState::Case::idle: return ApplicationsScreen::idle;
        case ApplicationsState::Case::preparing:
        case ApplicationsState::Case::scanning: return ApplicationsScreen::scanning;
        // A failed or cancelled scan lands on the review screen too, with whatever report is held
        // at that time.
        case ApplicationsState::Case::review:
        case ApplicationsState::Case::failed:
        case ApplicationsState::Case::cancelled: return ApplicationsScreen::review;
    }
    // Gives a screen even when the kind matches none of the cases above.
    return ApplicationsScreen::idle;
}

// Not simply the opposite of the review screen: after a failed or cancelled scan that screen is
// shown and the button is as well.
bool ApplicationsViewModel::showsHeroButton() const {
    if (managerCategory_)
        return false;
    return state_.kind != ApplicationsState::Case::review;
}

// A scan has two stages to stop: the delayed start held by scanTask_ and the running job that
// watches scanToken_. Both are reset, so a second call does nothing. The generation is not raised
// here; startScan and stopScan do that themselves.
void ApplicationsViewModel::cancelScanWork() {
    if (scanTask_) {
        scanTask_->cancel();
        scanTask_.reset();
    }
    if (scanToken_) {
        scanToken_->cancel();
        scanToken_.reset();
    }
}

void ApplicationsViewModel::stopPathTimer() {
    if (pathTimer_) {
        pathTimer_->cancel();
        pathTimer_.reset();
    }
}

void ApplicationsViewModel::startScan() {
    // Raised before anything else, so that a delayed start or a result belonging to the previous
    // scan no longer matches.
    const std::uint64_t generation = ++scanGeneration_;
    cancelScanWork();
    stopPathTimer();
    pathBuffer_->reset();
    smartCareReport_ = false;
    // Sizes of the last report say nothing of the next one, nor what it saw on disk.
    partialBundleSizes_.clear();
    scannedIdentities_.clear();
    // setReport and setManagerCategory publish on their way, so observers are called while the
    // reset is still in progress; the publish at the end of startScan gives them the settled
    // state.
    setReport(emptyApplicationsReport());
    currentDisplayPath_.clear();
    setManagerCategory(std::nullopt);
    // Set after setManagerCategory, which calls resolveManagerSizesIfNeeded, so the flag starts
    // out false whatever that call did.
    managerSizesResolved_ = false;
    expandedRows_.clear();
    selectedForUninstall_.clear();
    deselectedResources_.clear();
    searchText_.clear();
    sidebarFilter_ = UninstallSidebarFilter::all();
    // The empty report left no leftover to keep selected.
    selectedOrphans_.clear();
    selectedInstallers_.clear();
    state_ = ApplicationsState::preparing();
    // The debug path leaves without timer or job, so the scanning state stays until something else
    // changes it.
    if (services_.isAnimDebugEnabled && services_.isAnimDebugEnabled()) {
        state_ = ApplicationsState::scanning({});
        publish();
        return;
    }
    startPathTimer();
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    // The weak pointer keeps a pending start from prolonging the life of a view model that has
    // been let go.
    scanTask_ = services_.scheduler->after(kScanStartDelay, [weak, generation] {
        if (auto self = weak.lock())
            self->beginScanJob(generation);
    });
    publish();
}

void ApplicationsViewModel::beginScanJob(std::uint64_t generation) {
    // Two ways to be out of date: a newer scan or a stop raised the generation, or the task was
    // cancelled and reset before it ran.
    if (generation != scanGeneration_ || !scanTask_)
        return;
    auto token = ScanCancellationToken::make();
    scanToken_ = token;
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    // Callbacks and buffer are copied into locals because the job runs on another thread and may
    // outlast the view model. Its body must name only these copies, never a member; the object is
    // reached again through `weak`, on the main queue.
    auto scan = services_.scanApplications;
    auto extensions = services_.scanExtensions;
    auto buffer = pathBuffer_;
    auto toMain = services_.toMain;
    services_.background([=] {
        enum class End { success, cancelled, failed };
        End end = End::success;
        ApplicationsReport report;
        EntryIdentities identities;
        std::string description;
        {
            // The token scope covers the scan, the extensions and the identities, and closes
            // before the result is posted.
            ScopedScanCancellationToken scope(token);
            try {
                ApplicationsScanOutput output =
                    scan([buffer](const std::string& path) { buffer->push(path); });
                // Taken once the scan has returned, so the report bears the time it was finished,
                // not the time it began.
                report.generatedAt = platform::wallNow();
                report.applications = std::move(output.applications);
                report.unusedApps = std::move(output.unusedApps);
                report.updates = std::move(output.updates);
                report.uncheckedUpdates = std::move(output.uncheckedUpdates);
                report.orphanLeftovers = std::move(output.orphanLeftovers);
                report.installers = std::move(output.installers);
                // The main window lists extensions too; scanned here, off the main thread.
                if (extensions)
                    report.extensions = extensions();
                // Gathered here because it belongs to the entries just found, and posted along
                // with the report so that both are replaced together.
                identities = entryIdentities(report);
            } catch (const CancellationError&) {
                // Caught ahead of the general handlers, so a cancelled scan is not shown as a
                // failure with a message.
                end = End::cancelled;
            } catch (const Error& error) {
                end = End::failed;
                description = error.description();
            } catch (const std::exception& error) {
                end = End::failed;
                description = error.what();
            }
        }
        // Mutable, since report and identities are moved out of the capture instead of being
        // copied a second time.
        toMain([weak, generation, token, end, report = std::move(report),
                identities = std::move(identities), description]() mutable {
            auto self = weak.lock();
            // A newer scan or a stop has taken over, so nothing may be touched: the timer, task
            // and token held now belong to that one.
            if (!self || generation != self->scanGeneration_)
                return;
            // The scan may reach its end before it notices the cancellation; its complete report
            // is then discarded as well.
            if (end == End::success && token->isCancelled())
                return;
            self->currentDisplayPath_.clear();
            self->stopPathTimer();
            self->scanTask_.reset();
            self->scanToken_.reset();
            if (end == End::success) {
                // Stored before setReport, because that call publishes and observers should find
                // identities that match the report.
                self->scannedIdentities_ = std::move(identities);
                self->setReport(std::move(report));
                self->state_ = ApplicationsState::review();
                // Reads report_, as the local report has been moved from by now.
                if (self->services_.writeScanDump)
                    self->services_.writeScanDump(self->report_);
            } else if (end == End::cancelled) {
                // Keeps the empty report startScan put in place; results gathered up to the
                // cancellation are not shown.
                self->state_ = ApplicationsState::review();
            } else {
                self->state_ = ApplicationsState::failed(description);
            }
            self->publish();
        });
    });
}

void ApplicationsViewModel::startPathTimer() {
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    pathTimer_ = services_.scheduler->every(kPathTickInterval, [weak] {
        if (auto self = weak.lock())
            self->pathTick();
    });
}

// Takes one path from the buffer per tick, so the screen changes at the timer's pace however fast
// the scan pushes paths. An empty buffer leaves the last path standing.
void ApplicationsViewModel::pathTick() {
    const auto path = pathBuffer_->pop();
    if (!path)
        return;
    currentDisplayPath_ = *path;
    // The check keeps a tick from turning a state such as review back into scanning.
    if (state_.kind == ApplicationsState::Case::preparing ||
        state_.kind == ApplicationsState::Case::scanning)
        state_ = ApplicationsState::scanning(*path);
    // Signals directly instead of through publish: a new path alters no list, so filtering and
    // sorting again at each tick would be wasted.
    changed.send();
}

void ApplicationsViewModel::stopScan() {
    // The running job is only asked to cancel, so raising the generation is what makes its later
    // result count for nothing.
    ++scanGeneration_;
    cancelScanWork();
    stopPathTimer();
    currentDisplayPath_.clear();
    setManagerCategory(std::nullopt);
    smartCareReport_ = false;
    scannedIdentities_.clear();
    setReport(emptyApplicationsReport());
    // Comes after setReport, which publishes under the old state; the publish that follows shows
    // idle together with the empty report.
    state_ = ApplicationsState::idle();
    publish();
}

void ApplicationsViewModel::resetToIdle() {
    // The same as a stop, the path timer included: a timer left running would keep
    // refreshing the path of a scan that is gone.
    stopScan();
}

void ApplicationsViewModel::openManager(ApplicationsManagerCategory category) {
    setManagerCategory(category);
}

void ApplicationsViewModel::openLeftovers(LeftoversSidebar sidebar) {
    // The sidebar is chosen first because opening the manager publishes, and the right side should
    // be there from the start.
    leftoversSidebar_ = sidebar;
    setManagerCategory(ApplicationsManagerCategory::leftovers);
}

void ApplicationsViewModel::closeManager() {
    setManagerCategory(std::nullopt);
}

// An empty category closes the manager. Size resolution is given its chance before publish, so
// what it changes at once shows in the same update.
void ApplicationsViewModel::setManagerCategory(std::optional<ApplicationsManagerCategory> category) {
    managerCategory_ = category;
    resolveManagerSizesIfNeeded();
    publish();
}

void ApplicationsViewModel::showSmartCareFindings(SmartCareApplicationsFindings findings,
                                                  std::function<void()> onReady) {
    std::weak_ptr<ApplicationsViewModel> weak = weak_from_this();
    auto extensions = services_.scanExtensions;
    auto toMain = services_.toMain;
    // Building the report also runs the extensions scan and gathers identities, so it happens in
    // the background and only the finished values reach the main queue.
    services_.background([=, findings = std::move(findings)] {
        ApplicationsReport report =
            SmartCareReportBridge::makeReportFromScanItems(findings.items, extensions);
        EntryIdentities identities = entryIdentities(report);
        toMain([weak, onReady, report = std::move(report),
                identities = std::move(identities)]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            self->smartCareReport_ = true;
            self->scannedIdentities_ = std::move(identities);
            self->setReport(std::move(report));
            // Set before the manager opens, since setManagerCategory publishes. onReady comes last
            // and finds the report, the state and the updates list in place.
            self->state_ = ApplicationsState::review();
            self->setManagerCategory(ApplicationsManagerCategory::updates);
            if (onReady)
                onReady();
        });
    });
}

// ---- Uninstall list: filters, search and sorting ---------------------------------------

std::int64_t ApplicationsViewModel::footprint(const ApplicationModel& app) {
    // Bundle plus resources: 300 with resources of 50 and 25 gives 375. The saturating sum stops
    // at the limit instead of wrapping into a negative size.
    std::int64_t total = app.bundleSize;
    for (const AppResource& resource : app.resources)
        total = addSaturating(total, resource.size);
    return total;
}

void ApplicationsViewModel::setUninstallSidebarFilter(UninstallSidebarFilter filter) {
    sidebarFilter_ = std::move(filter);
    publish();
}

void ApplicationsViewModel::setUninstallSearchText(std::string text) {
    searchText_ = std::move(text);
    publish();
}

void ApplicationsViewModel::setUninstallSortOrder(UninstallSortOrder order) {
    const UninstallSortOrder previous = sortOrder_;
    sortOrder_ = order;
    // A new order brings its own direction: names ascending, sizes and dates descending. Going
    // from name to size therefore puts the largest first, unless a direction was chosen by hand.
    // Setting the same order again changes nothing.
    if (order != previous && !sortDirectionLocked_)
        sortAscending_ = order == UninstallSortOrder::name;
    publish();
}

// A direction chosen by hand outlives later changes of order, and startScan does not release it.
void ApplicationsViewModel::setUninstallSortAscending(bool ascending) {
    sortAscending_ = ascending;
    sortDirectionLocked_ = true;
    publish();
}

void ApplicationsViewModel::setLeftoversSortKey(LeftoverSortKey key) {
    const LeftoverSortKey previous = leftoversSortKey_;
    leftoversSortKey_ = key;
    // The same rule as for the uninstall list, with a lock of its own, so a direction chosen there
    // has no effect here.
    if (key != previous && !leftoversSortDirectionLocked_)
        leftoversSortAscending_ = key == LeftoverSortKey::name;
    publish();
}

void ApplicationsViewModel::setLeftoversSortAscending(bool ascending) {
    leftoversSortAscending_ = ascending;
    leftoversSortDirectionLocked_ = true;
    publish();
}

void ApplicationsViewModel::setExtensionsKindFilter(std::optional<ExtensionKind> kind) {
    extensionsKindFilter_ = kind;
    publish();
}

// Returns pointers into report_.applications, in report order, and leaves out applications that
// are not manageable under any filter. The pointers must not be kept past the next setReport.
std::vector<const ApplicationModel*> ApplicationsViewModel::appsUnderFilter(
    const UninstallSidebarFilter& filter) const {
    std::vector<const ApplicationModel*> apps;
    apps.reserve(report_.applications.size());
    for (const ApplicationModel& app : report_.applications)
        if (ApplicationsReport::isManageable(app))
            apps.push_back(&app);
    // Removes in place and keeps the order of the rest, on which the stable sorts in
    // filteredUninstallAppRefs build.
    const auto keep = [&apps](auto predicate) {
        apps.erase(std::remove_if(apps.begin(), apps.end(),
                                  [&](const ApplicationModel* app) { return !predicate(*app); }),
                   apps.end());
    };
    switch (filter.kind) {
        case UninstallSidebarFilter::Case::all: break;
        case UninstallSidebarFilter::Case::unused: {
            // By path: a second copy of an unused application may well be in use.
            std::set<std::string> unusedPaths;
            for (const ApplicationModel& app : report_.unusedApps)
                unusedPaths.insert(app.url.path());
            keep([&](const ApplicationModel& app) { return contains(unusedPaths, app.url.path()); });
            break;
        }
        case UninstallSidebarFilter::Case::suspect: {
            // Read once, so that the applications in one pass are measured against the same
            // moment.
            const auto now = platform::wallNow();
            keep([now](const ApplicationModel& app) {
                if (app.isSystemApp || app.isRestricted)
                    return false;
                if (app.lastUsedDate) {
                    const auto seconds =
                        std::chrono::duration_cast<std::chrono::seconds>(now - *app.lastUsedDate);
                    // The division drops the started day: 180 days and 23 hours is 15,634,800
                    // seconds and gives 180, which stays; 181 full days is left out. An
                    // application without a date is not excluded by age.
                    if (seconds.count() / 86400 > 180)
                        return false;
                }
                return !app.isCodesigned || app.is32BitsOnly;
            });
            break;
        }
        case UninstallSidebarFilter::Case::selectedOnly:
            keep([this](const ApplicationModel& app) {
                return contains(selectedForUninstall_, app.url.path());
            });
            break;
        case UninstallSidebarFilter::Case::store: {
            // Only two groups exist here: the Mac App Store and the rest. A filter holding a
            // different store selects everything that did not come from the App Store.
            const bool appStore = filter.store == ApplicationModel::Store::macAppStore;
            keep([appStore](const ApplicationModel& app) {
                return (app.store == ApplicationModel::Store::macAppStore) == appStore;
            });
            break;
        }
        case UninstallSidebarFilter::Case::vendor: {
            // Applications without a vendor are matched under the localised "Other", together with
            // one whose vendor happens to have that very name. An empty vendor is a value and does
            // not fall back.
            const std::string other = platform::L("common.other", "Other");
            keep([&](const ApplicationModel& app) {
                return app.vendor.value_or(other) == filter.vendor;
            });
            break;
        }
    }
    return apps;
}

// Leaves the search text out, so typing a query does not change the count.
int ApplicationsViewModel::uninstallFilterCount(const UninstallSidebarFilter& filter) const {
    return static_cast<int>(appsUnderFilter(filter).size());
}

// Copies the models, so this result outlives a change of report, unlike the pointers it is made
// from.
std::vector<ApplicationModel> ApplicationsViewModel::filteredUninstallApps() const {
    std::vector<ApplicationModel> apps;
    for (const ApplicationModel* app : filteredUninstallAppRefs())
        apps.push_back(*app);
    return apps;
}

// Narrows by sidebar filter, then by search, and sorts what is left, so the costly comparisons run
// on the shortest list.
std::vector<const ApplicationModel*> ApplicationsViewModel::filteredUninstallAppRefs() const {
    std::vector<const ApplicationModel*> apps = appsUnderFilter(sidebarFilter_);
    const auto keep = [&apps](auto predicate) {
        apps.erase(std::remove_if(apps.begin(), apps.end(),
                                  [&](const ApplicationModel* app) { return !predicate(*app); }),
                   apps.end());
    };

    // Lowercased first and normalised after, in the same order as the fields it is compared with.
    // A query of spaces alone becomes empty and filters nothing.
    const std::string query = platform::normalizeNFC(platform::lowercased(trimSearchText(searchText_)));
    if (!query.empty()) {
        keep([&query](const ApplicationModel& app) {
            return containsCanonically(platform::lowercased(app.displayName), query) ||
                   containsCanonically(platform::lowercased(app.bundleID), query) ||
                   (app.vendor && containsCanonically(platform::lowercased(*app.vendor), query));
        });
    }

    const bool ascending = sortAscending_;
    switch (sortOrder_) {
        case UninstallSortOrder::name:
            std::stable_sort(apps.begin(), apps.end(),
                             [ascending](const ApplicationModel* a, const ApplicationModel* b) {
                const int order = localizedCompare(a->displayName, b->displayName);
                // Equal names give false both ways, as a sort comparison must. Negating the
                // ascending test for the descending case would break that rule; as it is, equal
                // names keep their report order.
                return ascending ? order < 0 : order > 0;
            });
            break;
        case UninstallSortOrder::size: {
            // Each footprint once, not at every comparison.
            std::vector<std::pair<std::int64_t, const ApplicationModel*>> keyed;
            keyed.reserve(apps.size());
            for (const ApplicationModel* app : apps)
                keyed.emplace_back(footprint(*app), app);
            std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
                return ascending ? a.first < b.first : a.first > b.first;
            });
            for (std::size_t i = 0; i < keyed.size(); ++i)
                apps[i] = keyed[i].second;
            break;
        }
        case UninstallSortOrder::lastUsed:
            std::stable_sort(apps.begin(), apps.end(),
                             [ascending](const ApplicationModel* pa, const ApplicationModel* pb) {
                const ApplicationModel& a = *pa;
                const ApplicationModel& b = *pb;
                // Undated applications follow the dated ones in both directions and are ordered by
                // name, ascending, among themselves. With dates 3 May and 9 May and one undated,
                // descending gives 9 May, 3 May, undated; ascending swaps only the first two.
                if (a.lastUsedDate && b.lastUsedDate)
                    return ascending ? *a.lastUsedDate < *b.lastUsedDate
                                     : *a.lastUsedDate > *b.lastUsedDate;
                if (a.lastUsedDate || b.lastUsedDate)
                    return a.lastUsedDate.has_value();
                return localizedCompare(a.displayName, b.displayName) < 0;
            });
            break;
    }
    return apps;
}

// Compares file names, not whole paths, and follows the leftovers' own direction. Equal names
// precede neither way.
bool ApplicationsViewModel::installerPrecedesByName(const InstallerArtifact& a,
                                                    const InstallerArtifact& b) const {
    const int order = localizedCompare(a.url.lastPathComponent(), b.url.lastPathComponent());
    return leftoversSortAscending_ ? order < 0 : order > 0;
}

std::vector<ExtensionItem> ApplicationsViewModel::filteredExtensions() const {
    if (!extensionsKindFilter_)
        return report_.extensions;
    std::vector<ExtensionItem> kept;
    for (const ExtensionItem& item : report_.extensions)
        if (item.kind == *extensionsKindFilter_)
            kept.push_back(item);
    return kept;
}

// ---- Selection -------------------------------------------------------------------------

const ApplicationModel* ApplicationsViewModel::findApplication(const std::string& appPath) const {
    for (const ApplicationModel& app : report_.applications)
        if (app.url.path() == appPath)
            return &app;
    return nullptr;
}

UninstallSelectionState ApplicationsViewModel::appSelectionState(const ApplicationModel& app) const {
    if (!contains(selectedForUninstall_, app.url.path()))
        return UninstallSelectionState::unselected;
    // The bundle itself can be kept back. The application then counts as mixed even when its
    // resources are all selected.
    if (contains(deselectedResources_, app.url.path()))
        return UninstallSelectionState::mixed;
    for (const AppResource& resource : app.resources)
        if (contains(deselectedResources_, resource.url.path()))
            return UninstallSelectionState::mixed;
    return UninstallSelectionState::selected;
}

// A click on a mixed row completes the selection instead of dropping it: selected becomes
// unselected, unselected becomes selected, and mixed loses its exclusions and becomes selected.
void ApplicationsViewModel::toggleAppSelection(const ApplicationModel& app) {
    const std::string path = app.url.path();
    switch (appSelectionState(app)) {
        case UninstallSelectionState::selected:
            selectedForUninstall_.erase(path);
            clearResourceDeselections(path);
            break;
        case UninstallSelectionState::unselected: selectedForUninstall_.insert(path); break;
        case UninstallSelectionState::mixed: clearResourceDeselections(path); break;
    }
    publish();
}

UninstallSelectionState ApplicationsViewModel::resourceCategorySelectionState(
    const std::vector<AppResource>& resources, const std::string& appPath) const {
    if (!contains(selectedForUninstall_, appPath))
        return UninstallSelectionState::unselected;
    const auto deselected = std::count_if(resources.begin(), resources.end(), [this](const auto& r) {
        return contains(deselectedResources_, r.url.path());
    });
    // Tested ahead of the full count, so an empty category of a selected application reads as
    // selected; 0 equals its size too and would otherwise read as unselected.
    if (deselected == 0)
        return UninstallSelectionState::selected;
    if (deselected == static_cast<std::ptrdiff_t>(resources.size()))
        return UninstallSelectionState::unselected;
    return UninstallSelectionState::mixed;
}

void ApplicationsViewModel::toggleResourceCategory(const std::vector<AppResource>& resources,
                                                   const ApplicationModel& app) {
    const std::string appPath = app.url.path();
    if (!contains(selectedForUninstall_, appPath) || resources.empty())
        return;
    // A mixed category goes to fully deselected, unlike a mixed application row. With one of three
    // resources deselected, the first click deselects the three and the next one selects them
    // again.
    const bool allDeselected =
        std::all_of(resources.begin(), resources.end(),
                    [this](const auto& r) { return contains(deselectedResources_, r.url.path()); });
    if (allDeselected) {
        for (const AppResource& resource : resources)
            deselectedResources_.erase(resource.url.path());
    } else {
        for (const AppResource& resource : resources)
            deselectedResources_.insert(resource.url.path());
        // Once nothing of the application is left to remove, it leaves the selection, and its
        // marks go with it so that selecting it again starts from the whole.
        if (isAppFullyDeselected(app)) {
            selectedForUninstall_.erase(appPath);
            clearResourceDeselections(appPath);
        }
    }
    publish();
}

bool ApplicationsViewModel::isResourceSelected(const std::string& resourcePath,
                                               const std::string& appPath) const {
    return contains(selectedForUninstall_, appPath) && !contains(deselectedResources_, resourcePath);
}

// The path may also be the bundle's own. While the application is not selected there is nothing to
// exclude from, so the call has no effect.
void ApplicationsViewModel::toggleResourceSelection(const std::string& resourcePath,
                                                    const ApplicationModel& app) {
    const std::string appPath = app.url.path();
    if (!contains(selectedForUninstall_, appPath))
        return;
    if (contains(deselectedResources_, resourcePath)) {
        deselectedResources_.erase(resourcePath);
    } else {
        deselectedResources_.insert(resourcePath);
        if (isAppFullyDeselected(app)) {
            selectedForUninstall_.erase(appPath);
            clearResourceDeselections(appPath);
        }
    }
    publish();
}

// Finds the paths through the current report, so an application that is no longer listed clears
// nothing. Marks are kept by path alone; a resource listed under two applications is cleared for
// both.
void ApplicationsViewModel::clearResourceDeselections(const std::string& appPath) {
    const ApplicationModel* app = findApplication(appPath);
    if (app == nullptr)
        return;
    deselectedResources_.erase(app->url.path());
    for (const AppResource& resource : app->resources)
        deselectedResources_.erase(resource.url.path());
}

bool ApplicationsViewModel::isAppFullyDeselected(const ApplicationModel& app) const {
    if (!contains(deselectedResources_, app.url.path()))
        return false;
    // all_of is true for an empty list, so an application without resources is fully deselected as
    // soon as its bundle is.
    return std::all_of(app.resources.begin(), app.resources.end(), [this](const auto& r) {
        return contains(deselectedResources_, r.url.path());
    });
}

std::int64_t ApplicationsViewModel::selectedUninstallSize() const {
    if (selectedForUninstall_.empty())
        return 0;
    std::int64_t total = 0;
    for (const ApplicationModel& app : report_.applications) {
        if (!contains(selectedForUninstall_, app.url.path()))
            continue;
        // Starts from the whole footprint and takes off what is kept back. A bundle of 300 with
        // resources of 50 and 25, the 50 deselected, gives 375 - 50 = 325.
        total = addSaturating(total, footprint(app));
        if (deselectedResources_.empty())
            continue;
        if (contains(deselectedResources_, app.url.path()))
            total -= app.bundleSize;
        for (const AppResource& resource : app.resources)
            if (contains(deselectedResources_, resource.url.path()))
                total -= resource.size;
    }
    // Keeps a negative figure from being shown, which subtracting from a saturated sum could
    // otherwise give.
    return total < 1 ? 0 : total;
}

// Adds to the selection: applications chosen earlier and now hidden by the filter or search stay
// chosen, and resources already deselected stay so.
void ApplicationsViewModel::selectAllFilteredApps() {
    for (const ApplicationModel* app : filteredUninstallAppRefs())
        selectedForUninstall_.insert(app->url.path());
    publish();
}

// Clears the whole selection, including applications the current filter hides, and the exclusions
// with it.
void ApplicationsViewModel::selectNoApps() {
    selectedForUninstall_.clear();
    deselectedResources_.clear();
    publish();
}

void ApplicationsViewModel::setUninstallConfirmPresented(bool presented) {
    uninstallConfirmPresented_ = presented;
    publish();
}

void ApplicationsViewModel::requestUninstallConfirmation() {
    // Ignores the request when nothing is selected or a removal is running;
    // setUninstallConfirmPresented makes no such check.
    if (!selectedForUninstall_.empty() && !uninstallInProgress_) {
        uninstallConfirmPresented_ = true;
        publish();
    }
}

void ApplicationsViewModel::setSelectedUpdateID(std::optional<std::string> id) {
    // The status belongs to the update shown before, so it goes when another one is picked and
    // stays when the same id is set again. The comparison has to come before the id is moved.
    if (id != selectedUpdateID_)
        updateOpenStatus_.reset();
    selectedUpdateID_ = std::move(id);
    publish();
}

// Takes the ids as they are, unknown ones included; selectedUpdateCount and selectedUpdatesSize
// look only at those the report has.
void ApplicationsViewModel::setSelectedUpdateIDs(std::set<std::string> ids) {
    selectedUpdateIDs_ = std::move(ids);
    publish();
}

void ApplicationsViewModel::selectAllUpdates() {
    selectedUpdateIDs_ = updateIDs(report_);
    publish();
}

void ApplicationsViewModel::toggleUpdateSelection(const AvailableUpdate& update) {
    const std::string id = update.id();
    if (!selectedUpdateIDs_.erase(id))
        selectedUpdateIDs_.insert(id);
    publish();
}

// Falls back to the first update when the chosen id is missing, so the result is empty only when
// the report has no updates.
std::optional<AvailableUpdate> ApplicationsViewModel::selectedUpdate() const {
    if (selectedUpdateID_)
        for (const AvailableUpdate& update : report_.updates)
            if (update.id() == *selectedUpdateID_)
                return update;
    if (report_.updates.empty())
        return std::nullopt;
    return report_.updates.front();
}

int ApplicationsViewModel::selectedUpdateCount() const {
    int count = 0;
    // Goes through the report's distinct ids, so stale selections add nothing and a repeated id
    // counts once.
    for (const std::string& id : updateIDs(report_))
        count += contains(selectedUpdateIDs_, id) ? 1 : 0;
    return count;
}

// An update of unknown size adds 0, so the total can be lower than the real download. Updates
// sharing a selected id are each added.
std::int64_t ApplicationsViewModel::selectedUpdatesSize() const {
    std::int64_t total = 0;
    for (const AvailableUpdate& update : report_.updates)
        if (contains(selectedUpdateIDs_, update.id()))
            total = addSaturating(total, update.updateSizeBytes.value_or(0));
    return total;
}

void ApplicationsViewModel::setLeftoversSidebar(LeftoversSidebar sidebar) {
    leftoversSidebar_ = sidebar;
    publish();
}

int ApplicationsViewModel::selectedLeftoversCount() const {
    // Counted against the report, so nothing that is gone is counted.
    int count = 0;
    if (leftoversSidebar_ == LeftoversSidebar::orphans) {
        for (const OrphanLeftoverGroup& group : report_.orphanLeftovers)
            count += contains(selectedOrphans_, group.id) ? 1 : 0;
    } else {
        for (const InstallerArtifact& installer : report_.installers)
            count += selectedInstallers_.count(installer.url) != 0 ? 1 : 0;
    }
    return count;
}

// Acts only on the side the sidebar shows, so selecting all orphans leaves the chosen installers
// as they were.
void ApplicationsViewModel::selectAllLeftovers() {
    if (leftoversSidebar_ == LeftoversSidebar::orphans) {
        selectedOrphans_.clear();
        for (const OrphanLeftoverGroup& group : report_.orphanLeftovers)
            selectedOrphans_.insert(group.id);
    } else {
        selectedInstallers_.clear();
        for (const InstallerArtifact& installer : report_.installers)
            selectedInstallers_.insert(installer.url);
    }
    publish();
}

void ApplicationsViewModel::deselectAllLeftovers() {
    if (leftoversSidebar_ == LeftoversSidebar::orphans)
        selectedOrphans_.clear();
    else
        selectedInstallers_.clear();
    publish();
}

void ApplicationsViewModel::toggleInstallerSelection(const platform::FileURL& url) {
    // erase returns 0 when the URL was not selected, which makes this the turn to select it. Only
    // an installer the report lists may be added; removing needs no such test.
    if (!selectedInstallers_.erase(url)) {
        const bool known = std::any_of(report_.installers.begin(), report_.installers.end(),
                                       [&](const auto& installer) { return installer.url == url; });
        if (known)
            selectedInstallers_.insert(url);
    }
    publish();
}

void ApplicationsViewModel::toggleOrphanSelection(const std::string& groupID) {
    // The same toggle by group id: an id missing from the report can be removed but never added.
    if (!selectedOrphans_.erase(groupID)) {
        const bool known =
            std::any_of(report_.orphanLeftovers.begin(), report_.orphanLeftovers.end(),
                        [&](const auto& group) { return group.id == groupID; });
        if (known)
            selectedOrphans_.insert(groupID);
    }
    publish();
}

// Sums only the side the sidebar shows, in step with selectedLeftoversCount. With orphans of 40
// and installers of 100 selected, the orphans side gives 40, not 140.
std::int64_t ApplicationsViewModel::selectedLeftoversSize() const {
    std::int64_t total = 0;
    if (leftoversSidebar_ == LeftoversSidebar::orphans) {
        for (const OrphanLeftoverGroup& group : report_.orphanLeftovers)
            if (contains(selectedOrphans_, group.id))
                total = addSaturating(total, group.totalSize);
    } else {
        for (const InstallerArtifact& installer : report_.installers)
            if (selectedInstallers_.count(installer.url) != 0)
                total = addSaturating(total, installer.size);
    }
    return total;
}

void ApplicationsViewModel::setLeftoversRemoveConfirmPresented(bool presented) {
    leftoversRemoveConfirmPresented_ = presented;
    publish();
}

}  // namespace brivane
