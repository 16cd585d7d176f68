/*
 * Scans one dropped application bundle for what belongs to it, shows that as a graph of particles,
 * and moves chosen items to the Trash. A drop starts three background stages (read, fetch, build),
 * each handing its result back to the main queue, where the state is changed and observers are
 * told. From the finished graph come the counters and the list a clean may take. A clean of that
 * list and the move of a single item both judge each entry again just before moving it, then prune
 * the graph in place. A cancel flag per scan and a generation number per graph keep late results
 * off a newer graph.
 */
#include "radar/residual_radar_view_model.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "applications/inventory/application_bundle_reader.h"
#include "applications/inventory/application_discovery_coordinator.h"
#include "applications/leftovers/default_app_resource_fetchers.h"
#include "applications/leftovers/fetcher_context.h"
#include "applications/leftovers/fetcher_dispatcher.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"
#include "platform/process/running_applications.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "scan/byte_count_format.h"
#include "scan/deletion_safety_guard.h"
#include "scan/execution_mode.h"
#include "scan/file_size.h"
#include "scan/filesystem_adapter.h"
#include "scan/knowledge_base.h"
#include "scan/scan_exclusions.h"

namespace brivane {

namespace {

using platform::L;

std::string stageParsing() {
    return L("residual.scan.stage.parsing_app_info", "Reading application information...");
}
std::string stageFetching() {
    return L("residual.scan.stage.fetching_related_files",
             "Scanning related files with 22 fetchers...");
}
std::string stageExpanding() {
    return L("residual.scan.stage.expanding_directories", "Expanding directory structure...");
}

// Sizes what the fetchers left unmeasured: a folder by a walk that stops at the
// per-resource deadline (keeping what it counted), a file by its blocks.
class RadarResourceSizeProvider final : public ResourceSizeProvider {
  public:
    RadarResourceSizeProvider() : ResourceSizeProvider(kDefaultPerResourceDeadline) {}
    std::vector<AppResource> sizeResources(
        const std::vector<AppResource>& resources,
        const std::function<bool()>& isCancelled) const override {
        std::vector<AppResource> sized = resources;
        for (AppResource& resource : sized) {
            // A size of 1 or more counts as measured and is kept; 0 means unknown, so a resource
            // that really is empty is measured again.
            if (resource.size >= 1)
                continue;
            // Stopping leaves the remaining resources with the sizes they came with. The list
            // returned has the same length and order as the one passed in.
            if (isCancelled && isCancelled())
                break;
            const std::string& path = resource.url.path();
            // A link to a folder takes this branch too, so no walk starts at a link and counts
            // what lies at its target.
            if (!directoryExists(path) || isSymbolicLink(path)) {
                resource.size = allocatedFileSize(resource.url);
                continue;
            }
            // Taken anew for each folder, so a slow one cannot use up the time of those after it.
            // The limit is in seconds as a floating-point number and the clock in nanoseconds: 0.5
            // would become 500,000,000.
            const auto deadline =
                platform::monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::duration<double>(perResourceDeadline));
            resource.size = DefaultFilesystemAdapter::shared()
                                .measureSize(path, ScanOptions::allocatedSize, deadline)
                                .bytes;
        }
        return sized;
    }
};

// The model is built with the identifiers of the programs running at this moment and with no
// Spotlight records. An empty result ends the scan in the failed state.
std::optional<ApplicationModel> defaultReadApplication(const platform::FileURL& bundle) {
    auto [running, index] = indexSpotlightRecordsByPath(runningApplicationBundleIDs(), {});
    return buildApplicationModel(bundle, false, running, index);
}

// The dispatcher works on lists of applications; here the list has one. Should it give nothing
// back, the application goes on as it was read, and the scan still reaches its review instead of
// failing.
ApplicationModel defaultFetchResources(const ApplicationModel& application) {
    const FetcherContext context(KnowledgeBase::shared(), {application}, detectFullDiskAccess(),
                                 std::make_shared<RadarResourceSizeProvider>(), {});
    FetcherDispatcher dispatcher;
    dispatcher.fetchers = defaultAppResourceFetchers();
    dispatcher.queueLabel = FetcherDispatcher::kDefaultQueueLabel;
    std::vector<ApplicationModel> found = dispatcher.run({application}, context);
    return found.empty() ? application : found.front();
}

// Asks in order of cost: the flag on the model, then the running bundle identifiers, and last a
// walk over all processes. An empty bundle identifier skips the second step, as it identifies no
// application.
bool defaultIsApplicationRunning(const ApplicationModel& application) {
    if (application.isRunning)
        return true;
    if (!application.bundleID.empty() &&
        runningApplicationBundleIDs().contains(application.bundleID))
        return true;
    // Here a running program has no bundle identifier: look for one started from inside.
    const std::string bundle = platform::standardizePath(application.url.path());
    // Both paths are standardized before they are compared, so two spellings of one path agree. A
    // helper counts as much as the main program: anything started from below the bundle keeps its
    // files in place. Processes without a readable executable path are passed over.
    for (const platform::RunningProcess& process : platform::readRunningProcesses()) {
        if (!process.executablePath.empty() &&
            platform::isPathAtOrBelow(platform::standardizePath(process.executablePath), bundle))
            return true;
    }
    return false;
}

// What became of one item the scan judged, once judged again and moved.
enum class Removal { moved, dryRun, refusedProtected, refusedChanged, failed };
// Failure is the starting value, so an outcome that nobody filled in cannot be taken for a move.
struct RemovalOutcome {
    Removal result = Removal::failed;
    std::string error;  // why it failed
};

// The entry must still be the one the scan saw, the guard must let it go, and the move
// takes that entry or nothing: a link put in its place, or anything else under its name,
// is refused, never followed. In dry run it is judged the same and left as it is.
RemovalOutcome removeAsJudged(const ResidualRadarViewModel::Dependencies& deps,
                              const platform::FileURL& url,
                              const std::optional<RadarEntryIdentity>& judged, bool dryRun) {
    const std::optional<RadarEntryIdentity> now = entryIdentity(url.path());
    // The reason is read from errno as entryIdentity left it, so no other call may come in
    // between.
    if (!now)
        return {Removal::failed, std::generic_category().message(errno)};
    // Both sides are optional, and this one is known to hold a value. An item the scan recorded no
    // identity for therefore compares as different and is refused, not moved unchecked.
    if (now != judged)
        return {Removal::refusedChanged, {}};
    // Judged with the link state found now, which the comparison above has just matched with the
    // scan's. The guard comes before the dry-run return, so a dry run reports the same refusals as
    // a real one.
    if (deps.isProtectedFromRemoval(url, now->isLink()))
        return {Removal::refusedProtected, {}};
    if (dryRun)
        return {Removal::dryRun, {}};
    platform::TrashResult moved;
    try {
        // Device and inode go along because the entry could still be replaced between the check
        // above and the move itself. The move reports that case as changedAfterCheck, which is
        // answered below like a change found earlier.
        moved =
            deps.moveToTrash(url.path(), platform::ExpectedEntry{static_cast<dev_t>(now->device),
                                                                 static_cast<ino_t>(now->inode)});
    } catch (const std::exception& error) {
        // A standard exception becomes an ordinary failure with its text, so one item cannot end a
        // clean that has others left to move.
        moved.error = error.what();
    }
    if (moved.succeeded())
        return {Removal::moved, {}};
    if (moved.changedAfterCheck)
        return {Removal::refusedChanged, {}};
    return {Removal::failed, moved.error};
}

std::string changedSinceScanText() {
    return L("residual.clean.failure.changed", "Changed since the scan; left in place.");
}

// Compares the paths as written first and resolves links when that finds nothing. The second step
// catches an item whose path leads into the bundle through a link, or a bundle that was itself
// dropped by way of a link. With no bundle dropped nothing counts as inside it.
bool isAtOrBelowBundle(const platform::FileURL& url, const platform::FileURL& bundle) {
    if (bundle.isEmpty())
        return false;
    if (platform::isPathAtOrBelow(url.path(), bundle.path()))
        return true;
    const auto resolved = url.resolvingSymlinksInPath();
    const auto resolvedBundle = bundle.resolvingSymlinksInPath();
    return platform::isPathAtOrBelow(resolved.path(), resolvedBundle.path());
}

}  // namespace

platform::RowCell RadarTrashFailureList::describe(const RadarTrashFailure& failure,
                                                  int column) const {
    // Drawn in one line each, with nothing in a name that could reorder or break it.
    if (column == nameColumn)
        return {.text = platform::visibleName(failure.url.lastPathComponent()),
                .toolTip = platform::visibleName(failure.url.path())};
    return {.text = platform::visibleName(failure.reason),
            .symbol = "exclamationmark.triangle.fill"};
}

// The count is passed twice: once to choose between the singular and plural text, once to fill
// %lld. A count of 1 gives "Move 1 item", 3 gives "Move 3 items", with the formatted bytes in the
// parentheses.
std::string RadarTrashConfirmation::question() const {
    return platform::Lpf("residual.clean.confirm.message", static_cast<std::int64_t>(count),
                         "Move %lld item (%@) to the Trash?", "Move %lld items (%@) to the Trash?",
                         static_cast<long long>(count), formatByteCount(bytes));
}

// The guard answers whether an entry is free of protected content, and this function whether to
// refuse it, hence the negations. A link has a check of its own, so the caller must say what the
// entry is.
bool radarRemovalRefused(const platform::FileURL& url, bool isLink) {
    const KnowledgeBase& knowledge = KnowledgeBase::shared();
    return isLink ? !DeletionSafetyGuard::isLinkFreeOfProtectedContent(url, knowledge)
                  : !DeletionSafetyGuard::isFreeOfProtectedContent(url, knowledge);
}

// The object has to be owned by a shared pointer from the start: scans and moves take
// weak_from_this(), which is empty for an object held any other way, and their results would then
// be dropped without a word.
std::shared_ptr<ResidualRadarViewModel> ResidualRadarViewModel::make(Dependencies dependencies) {
    return std::shared_ptr<ResidualRadarViewModel>(
        new ResidualRadarViewModel(std::move(dependencies)));
}

// Fills each dependency left empty, so the other methods call them without testing. The
// inspector's details need a scheduler before the body runs, which is why the default is chosen
// twice; that initializer reads deps_, so deps_ must stay declared ahead of inspectorDetails_.
ResidualRadarViewModel::ResidualRadarViewModel(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      inspectorDetails_(deps_.scheduler ? deps_.scheduler : platform::defaultScheduler()) {
    if (!deps_.scheduler)
        deps_.scheduler = platform::defaultScheduler();
    if (!deps_.readApplication)
        deps_.readApplication = defaultReadApplication;
    if (!deps_.fetchResources)
        deps_.fetchResources = defaultFetchResources;
    if (!deps_.buildParticles)
        deps_.buildParticles = buildParticleSystem;
    if (!deps_.isApplicationRunning)
        deps_.isApplicationRunning = defaultIsApplicationRunning;
    if (!deps_.isProtectedFromRemoval)
        deps_.isProtectedFromRemoval = radarRemovalRefused;
    if (!deps_.moveToTrash)
        deps_.moveToTrash = [](const std::string& path,
                               const std::optional<platform::ExpectedEntry>& expected) {
            return platform::moveToTrash(path, expected);
        };
    // A given seed makes the layouts repeatable. The same generator is used for every later
    // layout, so a scan's arrangement also depends on how many were made before it.
    random_.seed(deps_.layoutSeed ? *deps_.layoutSeed : std::random_device{}());
}

// Queued stages share the task but hold the view model weakly, so they outlive it and find both
// the flag set and nothing to lock.
ResidualRadarViewModel::~ResidualRadarViewModel() {
    if (currentScanTask_)
        currentScanTask_->cancelled = true;
}

void ResidualRadarViewModel::setState(RadarState state) {
    state_ = std::move(state);
    notify(Property::state);
}

// The focus is read before the change, since afterwards the old one is lost. The notice to
// observers goes out even when the same id is set again.
void ResidualRadarViewModel::setSelectedID(std::optional<platform::Uuid> id) {
    const auto before = focusID();
    selectedID_ = id;
    notify(Property::selectedID);
    clearSingleTrashNoticeIfFocusMoved(before);
}

void ResidualRadarViewModel::setHoveredID(std::optional<platform::Uuid> id) {
    const auto before = focusID();
    hoveredID_ = id;
    notify(Property::hoveredID);
    clearSingleTrashNoticeIfFocusMoved(before);
}

// A selection wins over the pointer: with A selected, hovering over B leaves the focus on A, and
// so also leaves a notice about A standing.
std::optional<platform::Uuid> ResidualRadarViewModel::focusID() const {
    return selectedID_ ? selectedID_ : hoveredID_;
}

// The notice speaks of the item in focus, so it goes once the focus is another one. Callers pass
// the focus from before their change.
void ResidualRadarViewModel::clearSingleTrashNoticeIfFocusMoved(
    const std::optional<platform::Uuid>& before) {
    if (singleTrashNotice_.empty() || focusID() == before)
        return;
    singleTrashNotice_.clear();
    notify(Property::singleTrash);
}

// Null when nothing is in focus, or when the id is no longer in the graph. The pointer leads into
// system_, so it must not be kept past a new scan result, a pruning or a reset.
const Particle* ResidualRadarViewModel::focusedParticle() const {
    const auto id = focusID();
    if (!id)
        return nullptr;
    for (const Particle& particle : system_.particles) {
        if (particle.id == *id)
            return &particle;
    }
    return nullptr;
}

void ResidualRadarViewModel::setShowEdgeLabels(bool show) {
    showEdgeLabels_ = show;
    notify(Property::showEdgeLabels);
}

// ---- Drop and scan

void ResidualRadarViewModel::handleDrop(const std::vector<platform::FileURL>& urls) {
    // The first bundle in the drop is taken and the other items are ignored. The extension is
    // compared in lower case, so "Foo.APP" is accepted.
    const auto bundle = std::find_if(urls.begin(), urls.end(), [](const platform::FileURL& url) {
        return platform::lowercased(url.pathExtension()) == "app";
    });
    if (bundle == urls.end()) {
        setState(RadarState::failed(
            L("residual.drop.failure.no_app_bundle", "Drop a .app application bundle.")));
        return;
    }
    const platform::FileURL infoPlist =
        bundle->appendingPathComponent("Contents").appendingPathComponent("Info.plist");
    // Only presence is tested here, to answer an unusable drop at once. Whether the file can be
    // read shows in the first stage, which has a failure text of its own.
    if (!platform::itemExists(infoPlist.path())) {
        setState(
            RadarState::failed(L("residual.drop.failure.missing_info_plist",
                                 "This .app cannot be identified because Info.plist is missing.")));
        return;
    }
    startScan(*bundle);
}

void ResidualRadarViewModel::startScan(const platform::FileURL& bundle) {
    if (currentScanTask_)
        currentScanTask_->cancelled = true;
    // A move still running belongs to the graph before this drop. It compares this number when it
    // ends and then leaves the new graph alone.
    ++graphGeneration_;
    droppedBundle_ = bundle;
    // Stays empty until the scan has finished, so no running check is made against the application
    // dropped before.
    scannedApplication_.reset();
    droppedAppName_ = bundle.deletingPathExtension().lastPathComponent();
    droppedAppIcon_ = RadarIcon{bundle.path()};
    notify(Property::droppedApp);
    setSelectedID(std::nullopt);
    setHoveredID(std::nullopt);
    lastCleanedCount_ = 0;
    lastCleanWasDryRun_ = false;
    notify(Property::lastCleanedCount);
    setState(RadarState::scanning(stageParsing()));

    auto task = std::make_shared<ScanTask>();
    currentScanTask_ = task;
    const std::weak_ptr<ResidualRadarViewModel> weak = weak_from_this();
    // The stage gets a weak pointer, so a scan waiting in the queue does not keep the view model
    // alive.
    deps_.scheduler->postMain([weak, task, bundle] { runStage1(weak, task, bundle); });
}

void ResidualRadarViewModel::runStage1(const std::weak_ptr<ResidualRadarViewModel>& weak,
                                       const std::shared_ptr<ScanTask>& task,
                                       const platform::FileURL& bundle) {
    const auto vm = weak.lock();
    if (!vm || task->cancelled)
        return;
    // The background stages work on this copy and do not touch the view model, which belongs to
    // the main queue and may be gone by then.
    const Dependencies deps = vm->deps_;
    const auto scheduler = deps.scheduler;
    const platform::MonotonicTime start = platform::monotonicNow();
    // Everything named inside is captured by copy. Each step back on the main queue locks the weak
    // pointer into a vm of its own; using the vm of the scope around it instead would capture a
    // strong pointer, hold the view model through the stage and perhaps destroy it on the
    // background queue.
    scheduler->postBackground(platform::QualityOfService::userInitiated, [=] {
        std::optional<ApplicationModel> model = deps.readApplication(bundle);
        scheduler->postMain([=] {
            const auto vm = weak.lock();
            // A reset or a newer drop while the stage ran: nothing of it is shown.
            if (!vm || task->cancelled)
                return;
            if (!model) {
                vm->setState(RadarState::failed(
                    L("residual.scan.failure.unreadable_app_metadata",
                      "Could not read this app's Info.plist or signing information.")));
                return;
            }
            vm->setState(RadarState::scanning(stageFetching()));
            scheduler->postBackground(platform::QualityOfService::userInitiated, [=] {
                ApplicationModel filled = deps.fetchResources(*model);
                scheduler->postMain([=] {
                    const auto vm = weak.lock();
                    if (!vm || task->cancelled)
                        return;
                    vm->setState(RadarState::scanning(stageExpanding()));
                    scheduler->postBackground(platform::QualityOfService::userInitiated, [=] {
                        ParticleBuild build = deps.buildParticles(filled);
                        scheduler->postMain([=] {
                            const auto vm = weak.lock();
                            if (!vm || task->cancelled)
                                return;
                            // Done on the main queue because it draws from random_, which the
                            // pruning in publishTrashOutcome uses as well.
                            MotionState motion =
                                prebakeMotionState(build.particles, build.links, kLayoutWidth,
                                                   kLayoutHeight, vm->random_);
                            // The order counts: application and layout are in place before
                            // applyScanResult sends its notices, and the review state comes last.
                            // An observer that reacts to review finds graph, counters and layout
                            // complete, and the cleaning actions, which demand that state, open no
                            // sooner.
                            vm->scannedApplication_ = filled;
                            vm->prebakedMotion_ = std::move(motion);
                            vm->applyScanResult(build.particles, build.links, build.icons);
                            vm->setState(RadarState::review());
                            // The total runs from the start of the first stage and includes the
                            // waits between queues, not just the work.
                            platform::emitTrace(
                                platform::TraceLine("radar.scan.done")
                                    .add("particles", build.particles.size())
                                    .addDuration("total", platform::secondsSince(start)));
                        });
                    });
                });
            });
        });
    });
}

void ResidualRadarViewModel::applyScanResult(std::vector<Particle> particles,
                                             std::vector<ParticleSystem::Link> links,
                                             RadarIconCache icons) {
    // Links and parents refer to particles by position, so the two lists belong together and are
    // replaced as one.
    system_ = ParticleSystem{std::move(particles), std::move(links)};
    notify(Property::system);
    iconCache_ = std::move(icons);
    notify(Property::iconCache);
    // Counts distinct kinds, not category particles: two of cache and one of log make 2.
    std::unordered_set<int> kinds;
    fileCount_ = resourceCount_ = cleanCount_ = reviewCount_ = keepCount_ = 0;
    totalBytes_ = cleanableBytes_ = 0;
    for (const Particle& particle : system_.particles) {
        if (const auto* category = std::get_if<Particle::CategoryPayload>(&particle.kind)) {
            kinds.insert(static_cast<int>(category->kind));
        } else if (const auto* resource = particle.resource()) {
            ++resourceCount_;
            totalBytes_ += resource->size;
            switch (particle.recommend) {
                case RadarRecommendation::clean:
                    ++cleanCount_;
                    // What needs authorization counts as clean but not as cleanable. Clean
                    // resources of 10 and 5 bytes, the second privileged, give a clean count of 2,
                    // a total of 15 and 10 cleanable.
                    if (!resource->requiresPrivilege)
                        cleanableBytes_ += resource->size;
                    break;
                case RadarRecommendation::review:
                    ++reviewCount_;
                    break;
                case RadarRecommendation::keep:
                    ++keepCount_;
                    break;
            }
        } else if (const auto* file = particle.file()) {
            // A file adds to the file count alone. Its bytes are part of its folder's size, and
            // adding them to the total would count them twice.
            if (file->isReal)
                ++fileCount_;
        }
    }
    categoryCount_ = static_cast<std::int64_t>(kinds.size());
    // Judged once, as the scan saw each entry: what changes after is judged again, and
    // named, when the clean runs.
    refusedAtScan_.clear();
    for (const Particle& particle : system_.particles) {
        const auto* resource = particle.resource();
        // Resources without a recorded identity are judged as if they were no link; removeAsJudged
        // refuses them later in any case.
        if (resource && deps_.isProtectedFromRemoval(
                            resource->url, resource->identity && resource->identity->isLink()))
            refusedAtScan_.insert(particle.id);
    }
    inspectorDetails_.clear();
    // Has to follow the loop above, because candidates() leaves out what refusedAtScan_ holds. Run
    // earlier, it would offer items that are going to be refused.
    recountCandidates();
    notify(Property::counters);
}

// A candidate carries no size, so the bytes are looked up by particle id. For candidates of 10 and
// 20 bytes the result is 2 and 30. No notice is sent from here; that is left to the caller.
void ResidualRadarViewModel::recountCandidates() {
    std::unordered_map<platform::Uuid, std::int64_t> sizes;
    for (const Particle& particle : system_.particles) {
        if (const auto* resource = particle.resource())
            sizes.emplace(particle.id, resource->size);
    }
    cleanCandidateCount_ = cleanCandidateBytes_ = 0;
    for (const Candidate& candidate : candidates()) {
        ++cleanCandidateCount_;
        cleanCandidateBytes_ += sizes[candidate.id];
    }
}

// Raising the generation cuts off a move that is still running: it goes on in the background, but
// its result no longer changes the graph. trashProgress_ is deliberately not touched, since the
// running clean clears it with its last step and until then no second clean may start.
void ResidualRadarViewModel::resetToIdle() {
    if (currentScanTask_) {
        currentScanTask_->cancelled = true;
        currentScanTask_.reset();
    }
    ++graphGeneration_;
    prebakedMotion_.reset();
    scannedApplication_.reset();
    droppedBundle_ = {};
    setState(RadarState::idle());
    system_ = ParticleSystem::empty();
    notify(Property::system);
    iconCache_.clear();
    notify(Property::iconCache);
    setSelectedID(std::nullopt);
    setHoveredID(std::nullopt);
    droppedAppName_.reset();
    droppedAppIcon_.reset();
    notify(Property::droppedApp);
    fileCount_ = resourceCount_ = categoryCount_ = cleanCount_ = reviewCount_ = keepCount_ = 0;
    totalBytes_ = cleanableBytes_ = lastCleanedCount_ = 0;
    cleanCandidateCount_ = cleanCandidateBytes_ = 0;
    lastCleanWasDryRun_ = false;
    refusedAtScan_.clear();
    inspectorDetails_.clear();
    singleTrashInFlight_.reset();
    singleTrashNotice_.clear();
    notify(Property::singleTrash);
    notify(Property::counters);
    notify(Property::lastCleanedCount);
    trashConfirmation_.reset();
    notify(Property::trashConfirmation);
    trashNotice_.clear();
    notify(Property::trashNotice);
    lastTrashFailures_.clear();
    trashFailureRows_.clear();
    notify(Property::trashFailures);
}

// ---- Move to the Trash

std::vector<ResidualRadarViewModel::Candidate> ResidualRadarViewModel::candidates() const {
    // The list is built afresh at each call, in the graph's order, and nothing is cached. The
    // bundle test below may resolve links on disk for each resource that gets that far, so call
    // this for an action or a recount and not while drawing.
    std::vector<Candidate> list;
    for (const Particle& particle : system_.particles) {
        const auto* resource = particle.resource();
        if (!resource || particle.recommend != RadarRecommendation::clean ||
            resource->requiresPrivilege)
            continue;
        // A Dock tile or login item names the Dock's preferences or the application
        // itself: removing that file is not removing a leftover.
        if (isRegistration(resource->kind) || resource->kind == AppResource::Kind::binary)
            continue;
        // The dropped bundle and whatever lies in it stay out even when recommended for cleaning,
        // also when they are reached through a link.
        if (isAtOrBelowBundle(resource->url, droppedBundle_))
            continue;
        if (refusedAtScan_.contains(particle.id))
            continue;
        // The identity from the scan travels with the candidate; removeAsJudged compares the entry
        // on disk with it.
        list.push_back({particle.id, resource->url, resource->displayName, resource->identity});
    }
    return list;
}

std::vector<platform::Uuid> ResidualRadarViewModel::trashCandidateIDs() const {
    std::vector<platform::Uuid> ids;
    for (const Candidate& candidate : candidates())
        ids.push_back(candidate.id);
    return ids;
}

// Moves nothing, but puts up the question that confirmMoveToTrash or dismissMoveToTrash answers.
// It does nothing during a clean or outside the review state. With the application running, a
// notice takes the question's place.
void ResidualRadarViewModel::moveRecommendedToTrash() {
    if (trashProgress_ || !state_.is<RadarState::Review>())
        return;
    if (scannedApplication_ && deps_.isApplicationRunning(*scannedApplication_)) {
        trashNotice_ = platform::Lf("residual.clean.app_running",
                                    "Quit %@ before moving its files to the Trash.",
                                    droppedAppName_.value_or(std::string()));
        notify(Property::trashNotice);
        return;
    }
    // Counted again because the links on disk may lead elsewhere since the last count. If that
    // leaves nothing, the button's numbers are corrected and no question appears.
    recountCandidates();
    if (cleanCandidateCount_ == 0) {
        notify(Property::counters);
        return;
    }
    RadarTrashConfirmation confirmation{cleanCandidateCount_, cleanCandidateBytes_};
    trashNotice_.clear();
    notify(Property::trashNotice);
    trashConfirmation_ = confirmation;
    notify(Property::trashConfirmation);
}

void ResidualRadarViewModel::dismissMoveToTrash() {
    trashConfirmation_.reset();
    notify(Property::trashConfirmation);
}

void ResidualRadarViewModel::confirmMoveToTrash() {
    // The confirmation is the permission to run and is used up just below, so a second press finds
    // none and starts nothing.
    if (!trashConfirmation_ || trashProgress_)
        return;
    trashConfirmation_.reset();
    notify(Property::trashConfirmation);
    // The list is drawn up anew and not kept from the question, so it can be shorter than the
    // number shown there, even empty.
    const std::vector<Candidate> list = candidates();
    if (list.empty())
        return;
    trashProgress_ =
        RadarTrashProgress{static_cast<std::int64_t>(list.size()), 0, list.front().name};
    notify(Property::trashProgress);

    // The run works on copies taken now: list, application, generation and mode. Dry run is read
    // once, so a switch thrown meanwhile cannot split one clean into moved and unmoved items.
    const std::weak_ptr<ResidualRadarViewModel> weak = weak_from_this();
    const auto scheduler = deps_.scheduler;
    const Dependencies deps = deps_;
    const std::optional<ApplicationModel> application = scannedApplication_;
    const std::int64_t generation = graphGeneration_;
    const bool dryRun = isDryRun();
    scheduler->postBackground(platform::QualityOfService::userInitiated, [=] {
        TrashOutcome outcome;
        outcome.dryRun = dryRun;
        // Checked again as the run starts: the application may have been opened since.
        const bool running = application && deps.isApplicationRunning(*application);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Candidate& candidate = list[i];
            // With the application running no item is touched, and each one is listed as a failure
            // with that reason. The loop still goes through them all, so the progress reaches its
            // end.
            if (running) {
                outcome.failures.push_back({candidate.url, L("residual.clean.failure.app_running",
                                                             "The application is running.")});
            } else {
                const RemovalOutcome removal =
                    removeAsJudged(deps, candidate.url, candidate.identity, dryRun);
                switch (removal.result) {
                    case Removal::moved:
                        outcome.moved.push_back(candidate.id);
                        break;
                    case Removal::dryRun:
                        platform::emitTrace(platform::TraceLine("radar.bulk.trash.dryrun")
                                                .add("path", candidate.url.path()));
                        // Counted as moved, so the graph is pruned in a dry run just as after a
                        // real one. The dryRun flag in the outcome tells the two apart.
                        outcome.moved.push_back(candidate.id);
                        break;
                    case Removal::refusedProtected:
                        platform::emitTrace(platform::TraceLine("radar.bulk.trash.blocked")
                                                .add("path", candidate.url.path())
                                                .add("reason", "nonRegenerableData"));
                        outcome.failures.push_back(
                            {candidate.url, L("residual.clean.failure.protected",
                                              "Protected data; left in place.")});
                        break;
                    case Removal::refusedChanged:
                        platform::emitTrace(platform::TraceLine("radar.bulk.trash.blocked")
                                                .add("path", candidate.url.path())
                                                .add("reason", "changedSinceScan"));
                        outcome.failures.push_back({candidate.url, changedSinceScanText()});
                        break;
                    case Removal::failed:
                        outcome.failures.push_back({candidate.url, removal.error});
                        break;
                }
            }
            // The name shown is that of the item about to be handled. With three items, the first
            // step reports 1 and the second name, the last reports 3 and an empty name.
            const std::string next = i + 1 < list.size() ? list[i + 1].name : std::string();
            scheduler->postMain([weak, processed = static_cast<std::int64_t>(i + 1), next] {
                const auto vm = weak.lock();
                if (!vm || !vm->trashProgress_)
                    return;
                vm->trashProgress_->processed = processed;
                vm->trashProgress_->currentName = next;
                vm->notify(Property::trashProgress);
            });
        }
        // Posted after the progress steps. Clearing the progress lets the next clean start, so it
        // happens whatever graph is showing, and the failures are published then as well. Pruning
        // alone depends on the generation: after a new drop the moved ids belong to a graph
        // already given up.
        scheduler->postMain([weak, outcome, generation] {
            const auto vm = weak.lock();
            if (!vm)
                return;
            vm->trashProgress_.reset();
            vm->notify(Property::trashProgress);
            vm->lastTrashFailures_ = outcome.failures;
            vm->trashFailureRows_.assign(outcome.failures);
            vm->notify(Property::trashFailures);
            if (generation == vm->graphGeneration_)
                vm->publishTrashOutcome(outcome, /*bulk=*/true);
        });
    });
}

// Takes the moved items, and the files under moved resources, out of the graph, renumbers what is
// left, fits the layout to it and lowers the counters. Must run on the main queue, with an outcome
// that belongs to the present graph.
void ResidualRadarViewModel::publishTrashOutcome(const TrashOutcome& outcome, bool bulk) {
    // A reference and not a copy: it shows the old graph only until system_ is assigned further
    // down, and must not be read after that.
    const std::vector<Particle>& old = system_.particles;
    const std::unordered_set<platform::Uuid> moved(outcome.moved.begin(), outcome.moved.end());
    std::unordered_set<platform::Uuid> removedResources;
    std::int64_t freed = 0;
    std::int64_t freedCleanable = 0;
    std::int64_t removedClean = 0, removedReview = 0, removedKeep = 0, removedFiles = 0;
    // A moved file leaves its folder smaller: by folder index, the bytes it took along.
    std::unordered_map<std::int64_t, std::int64_t> shrunkFolders;
    // The same condition that applyScanResult uses for cleanableBytes_, so bytes are taken off
    // that counter by the rule that put them there.
    const auto cleanable = [](const Particle& particle, bool privileged) {
        return particle.recommend == RadarRecommendation::clean && !privileged;
    };
    for (const Particle& particle : old) {
        if (!moved.contains(particle.id))
            continue;
        if (const auto* resource = particle.resource()) {
            removedResources.insert(particle.id);
            freed += resource->size;
            if (cleanable(particle, resource->requiresPrivilege))
                freedCleanable += resource->size;
            switch (particle.recommend) {
                case RadarRecommendation::clean:
                    ++removedClean;
                    break;
                case RadarRecommendation::review:
                    ++removedReview;
                    break;
                case RadarRecommendation::keep:
                    ++removedKeep;
                    break;
            }
        } else if (const auto* file = particle.file()) {
            if (file->isReal)
                ++removedFiles;
            // No byte is counted twice here: a clean passes resources only and the inspector a
            // single id, so a folder and a file in it do not come in one outcome.
            freed += file->size;
            if (cleanable(particle, file->requiresPrivilege))
                freedCleanable += file->size;
            if (particle.parentIndex)
                shrunkFolders[*particle.parentIndex] += file->size;
        }
        // A dry run changes nothing on disk, so details already loaded stay valid.
        if (!outcome.dryRun) {
            if (const auto* resource = particle.resource())
                inspectorDetails_.invalidate(resource->url);
            else if (const auto* file = particle.file())
                inspectorDetails_.invalidate(file->url);
        }
    }
    // Files go with the resource that held them. If the resource at index 3 was moved, the files
    // at 4 and 5 whose parent is 3 go as well. They are kept apart from outcome.moved, so their
    // bytes, already in the folder's size, are not subtracted again.
    std::unordered_set<platform::Uuid> removedAll = moved;
    for (const Particle& particle : old) {
        if (!particle.file() || !particle.parentIndex)
            continue;
        const std::int64_t parent = *particle.parentIndex;
        if (parent >= 0 && parent < static_cast<std::int64_t>(old.size()) &&
            removedResources.contains(old[static_cast<std::size_t>(parent)].id))
            removedAll.insert(particle.id);
    }

    // Two maps for the two directions: keptOldIndices leads from a new position to the old one,
    // newIndex from an id to its new position. With A, B, C, D and B removed, keptOldIndices is 0,
    // 2, 3 and newIndex puts C at 1.
    std::vector<Particle> kept;
    std::vector<std::int64_t> keptOldIndices;
    std::unordered_map<platform::Uuid, std::int64_t> newIndex;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (removedAll.contains(old[i].id))
            continue;
        newIndex.emplace(old[i].id, static_cast<std::int64_t>(kept.size()));
        keptOldIndices.push_back(static_cast<std::int64_t>(i));
        kept.push_back(old[i]);
        if (const auto shrunk = shrunkFolders.find(static_cast<std::int64_t>(i));
            shrunk != shrunkFolders.end()) {
            if (auto* folder = std::get_if<Particle::ResourcePayload>(&kept.back().kind)) {
                // Held at zero because the two sizes are measured separately and the folder's walk
                // may have stopped at its deadline: a folder counted as 100 that loses a file of
                // 120 ends at 0, not at -20.
                folder->size = std::max<std::int64_t>(0, folder->size - shrunk->second);
                if (!outcome.dryRun)
                    inspectorDetails_.invalidate(folder->url);
            }
        }
    }
    // A second pass, since a parent may stand after its child in the list and newIndex is complete
    // only now. In the example above a particle whose parent was C, at 2, now points to 1. A
    // parent that is gone or out of range leaves none.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Particle& original = old[static_cast<std::size_t>(keptOldIndices[i])];
        std::optional<std::int64_t> parent;
        if (original.parentIndex && *original.parentIndex >= 0 &&
            *original.parentIndex < static_cast<std::int64_t>(old.size())) {
            const auto found =
                newIndex.find(old[static_cast<std::size_t>(*original.parentIndex)].id);
            if (found != newIndex.end())
                parent = found->second;
        }
        kept[i].parentIndex = parent;
    }
    std::vector<ParticleSystem::Link> links;
    const auto idAt = [&old](std::int64_t index) -> std::optional<platform::Uuid> {
        if (index < 0 || index >= static_cast<std::int64_t>(old.size()))
            return std::nullopt;
        return old[static_cast<std::size_t>(index)].id;
    };
    for (const ParticleSystem::Link& link : system_.links) {
        const auto source = idAt(link.source);
        const auto target = idAt(link.target);
        if (!source || !target)
            continue;
        const auto s = newIndex.find(*source);
        const auto t = newIndex.find(*target);
        // A link survives only with both its ends, and is then rewritten to their new positions.
        if (s != newIndex.end() && t != newIndex.end())
            links.push_back({s->second, t->second});
    }

    // The layout follows the smaller graph, so the canvas keeps drawing its links and
    // leaves (a layout of another size draws none).
    if (prebakedMotion_ && prebakedMotion_->positions.size() == old.size()) {
        // Remapping keeps the remaining particles where they are, and needs exactly one old
        // position per old particle. If the layout does not match the graph in size, or there is
        // none, a new one is made and the arrangement starts over.
        prebakedMotion_ = remapMotionState(*prebakedMotion_, keptOldIndices, links);
    } else {
        prebakedMotion_ = prebakeMotionState(kept, links, kLayoutWidth, kLayoutHeight, random_);
    }

    // Counts resources alone, so moving a single file gives 0 here and shows in the file count
    // instead.
    const auto removedCount = static_cast<std::int64_t>(removedResources.size());
    // Empties kept and links, so whatever reads them, the layout above included, has to come
    // first.
    system_ = ParticleSystem{std::move(kept), std::move(links)};
    // The remap goes first: a canvas that re-installs on the change notice would restart
    // the animation, and one that remaps after it would index a graph already replaced.
    graphPruned.send(keptOldIndices);
    notify(Property::system);
    // Stops at zero, so a size that drifted from the one first counted cannot turn a counter
    // negative. categoryCount_ is not lowered, because category particles stay in the graph.
    const auto lower = [](std::int64_t& counter, std::int64_t by) {
        counter = std::max<std::int64_t>(0, counter - by);
    };
    lower(resourceCount_, removedCount);
    lower(cleanCount_, removedClean);
    lower(reviewCount_, removedReview);
    lower(keepCount_, removedKeep);
    lower(fileCount_, removedFiles);
    lower(totalBytes_, freed);
    lower(cleanableBytes_, freedCleanable);
    // Has to wait until system_ holds the smaller graph, as the candidates are read from there.
    recountCandidates();
    notify(Property::counters);
    // The line about the last clean belongs to the bulk run; a single real move leaves it as it
    // was.
    if (bulk) {
        lastCleanedCount_ = removedCount;
        lastCleanWasDryRun_ = outcome.dryRun;
        notify(Property::lastCleanedCount);
    }
    // Checked against removedAll and not just the moved ids, so a selected file inside a moved
    // folder is let go too.
    if (selectedID_ && removedAll.contains(*selectedID_))
        setSelectedID(std::nullopt);
}

// ---- One item to the Trash

ResidualRadarViewModel::SingleTrashBlock ResidualRadarViewModel::singleTrashBlock(
    const Particle& particle) const {
    // Kind and privilege come from the resource or the file, whichever the particle is. The
    // application and the categories are neither, and are refused as part of the application.
    const platform::FileURL* url = nullptr;
    AppResource::Kind kind = AppResource::Kind::other;
    bool privileged = false;
    if (const auto* resource = particle.resource()) {
        url = &resource->url;
        kind = resource->kind;
        privileged = resource->requiresPrivilege;
    } else if (const auto* file = particle.file()) {
        url = &file->url;
        kind = file->kind;
        privileged = file->requiresPrivilege;
    } else {
        return SingleTrashBlock::applicationItem;
    }
    // Asked first, so a privileged item inside the bundle is explained by the missing
    // authorization and not by its place.
    if (privileged)
        return SingleTrashBlock::requiresAuthorization;
    // The path as written only: this is read while the card is built. The press checks
    // again with links resolved.
    if (isRegistration(kind) || kind == AppResource::Kind::binary ||
        (!droppedBundle_.isEmpty() &&
         platform::isPathAtOrBelow(url->path(), droppedBundle_.path())))
        return SingleTrashBlock::applicationItem;
    return SingleTrashBlock::none;
}

// Empty for an item that may be moved. The return after the switch covers a value outside the
// enumeration.
std::string radarSingleTrashBlockText(ResidualRadarViewModel::SingleTrashBlock block) {
    switch (block) {
        case ResidualRadarViewModel::SingleTrashBlock::none:
            return {};
        case ResidualRadarViewModel::SingleTrashBlock::requiresAuthorization:
            return L("residual.inspector.action.disabled_requires_authorization",
                     "Authorization required - single-item deletion is not supported yet.");
        case ResidualRadarViewModel::SingleTrashBlock::applicationItem:
            return L("residual.inspector.action.disabled_application_item",
                     "Part of the app or its registration - it is not moved from here.");
    }
    return {};
}

// Moves one item without a question. One such move runs at a time, and none during a clean or
// outside the review state; those cases and an unknown id are passed over silently, while a
// blocked item or a running application leaves a notice.
void ResidualRadarViewModel::trashSingleItem(const platform::Uuid& id) {
    if (singleTrashInFlight_ || trashProgress_ || !state_.is<RadarState::Review>())
        return;
    const auto found = std::find_if(system_.particles.begin(), system_.particles.end(),
                                    [&](const Particle& p) { return p.id == id; });
    if (found == system_.particles.end())
        return;
    const auto tell = [this](std::string notice) {
        singleTrashNotice_ = std::move(notice);
        notify(Property::singleTrash);
    };
    if (const SingleTrashBlock block = singleTrashBlock(*found); block != SingleTrashBlock::none) {
        tell(radarSingleTrashBlockText(block));
        return;
    }
    if (scannedApplication_ && deps_.isApplicationRunning(*scannedApplication_)) {
        tell(platform::Lf("residual.clean.app_running",
                          "Quit %@ before moving its files to the Trash.",
                          droppedAppName_.value_or(std::string())));
        return;
    }
    // Past the block check the particle is a resource or a file, so when resource() is null file()
    // is not. Address and identity are copied because the graph may be replaced while the move
    // runs.
    const platform::FileURL url = found->resource() ? found->resource()->url : found->file()->url;
    const std::optional<RadarEntryIdentity> judged =
        found->resource() ? found->resource()->identity : found->file()->identity;
    singleTrashInFlight_ = id;
    singleTrashNotice_.clear();
    notify(Property::singleTrash);

    const std::weak_ptr<ResidualRadarViewModel> weak = weak_from_this();
    const auto scheduler = deps_.scheduler;
    const Dependencies deps = deps_;
    const platform::FileURL bundle = droppedBundle_;
    const std::int64_t generation = graphGeneration_;
    const bool dryRun = isDryRun();
    scheduler->postBackground(platform::QualityOfService::userInitiated, [=] {
        // Repeats the bundle test of singleTrashBlock with links resolved, which reads the disk
        // and so is done in the background. When it holds, the outcome is left at its default and
        // is not looked at again: the trace is skipped, and the notice is chosen by
        // applicationItem.
        const bool applicationItem = isAtOrBelowBundle(url, bundle);
        const RemovalOutcome removal =
            applicationItem ? RemovalOutcome{} : removeAsJudged(deps, url, judged, dryRun);
        const std::string name = url.lastPathComponent();
        if (!applicationItem) {
            switch (removal.result) {
                case Removal::refusedProtected:
                case Removal::refusedChanged:
                    platform::emitTrace(platform::TraceLine("radar.inspector.trash.blocked")
                                            .add("path", name)
                                            .add("reason", removal.result == Removal::refusedChanged
                                                               ? "changedSinceScan"
                                                               : "nonRegenerableData"));
                    break;
                case Removal::dryRun:
                    platform::emitTrace(
                        platform::TraceLine("radar.inspector.trash.dryrun").add("path", name));
                    break;
                case Removal::moved:
                    platform::emitTrace(
                        platform::TraceLine("radar.inspector.trashed").add("path", name));
                    break;
                case Removal::failed:
                    platform::emitTrace(platform::TraceLine("radar.inspector.trash.failed")
                                            .add("error", removal.error));
                    break;
            }
        }
        scheduler->postMain([weak, id, applicationItem, removal, name, generation, dryRun] {
            const auto vm = weak.lock();
            if (!vm)
                return;
            // Comes before the generation check, because returning with the id still set after a
            // new drop would make trashSingleItem ignore every later press.
            vm->singleTrashInFlight_.reset();
            if (generation != vm->graphGeneration_) {
                vm->notify(Property::singleTrash);
                return;
            }
            if (applicationItem) {
                vm->singleTrashNotice_ =
                    radarSingleTrashBlockText(SingleTrashBlock::applicationItem);
                vm->notify(Property::singleTrash);
                return;
            }
            switch (removal.result) {
                case Removal::moved:
                case Removal::dryRun: {
                    TrashOutcome outcome;
                    outcome.moved = {id};
                    outcome.dryRun = dryRun;
                    vm->notify(Property::singleTrash);
                    // The item is pruned as in a clean, but with bulk off, so the failures and the
                    // last clean's line of the panel keep their contents.
                    vm->publishTrashOutcome(outcome, /*bulk=*/false);
                    // Nothing moved: the panel says so, as after a clean in dry run.
                    if (removal.result == Removal::dryRun) {
                        // Set by hand because the call above leaves this count alone with bulk
                        // off. The 1 stands for the item itself, also when it is a file, which
                        // removedCount would give as 0.
                        vm->lastCleanedCount_ = 1;
                        vm->lastCleanWasDryRun_ = true;
                        vm->notify(Property::lastCleanedCount);
                    }
                    vm->setSelectedID(std::nullopt);
                    return;
                }
                case Removal::refusedProtected:
                    vm->singleTrashNotice_ =
                        L("residual.clean.failure.protected", "Protected data; left in place.");
                    break;
                case Removal::refusedChanged:
                    vm->singleTrashNotice_ =
                        platform::Lf("residual.inspector.trash.changed",
                                     "%@ changed since the scan; left in place.", name);
                    break;
                case Removal::failed:
                    // A failure may come without a text, and the sentence ends in its reason, so
                    // an empty one is filled in.
                    vm->singleTrashNotice_ = platform::Lf(
                        "residual.inspector.trash.failed", "Could not move it to the Trash: %@",
                        removal.error.empty() ? std::string("unknown error") : removal.error);
                    break;
            }
            vm->notify(Property::singleTrash);
        });
    });
}

}  // namespace brivane
