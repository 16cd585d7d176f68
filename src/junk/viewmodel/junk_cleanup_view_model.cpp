/*
 * Runs the junk scan and answers the manager's questions about its result tree. A scan goes from
 * the main thread, after a short delay, to a background task and back to the main thread, where
 * its outcome is published. The scan generation and the path timer's number mark each posted step,
 * so a step that arrives after a reset or a stop recognises itself as stale and does nothing.
 * Background work writes paths into a shared ring, which the timer reads on the main thread.
 * Counts and sizes are computed from the current result at each call.
 */
#include "junk/viewmodel/junk_cleanup_view_model.h"

#include "junk/viewmodel/junk_cleanup_pages.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "platform/core/trace.h"
#include "scan/cancellation_error.h"
#include "shared/async_task.h"

namespace brivane {

namespace {

// The first spring plays when a scan starts preparing and when it is reset, the second when a scan
// returns a result.
const Animation kScanSpring = Animation::springWith(0.55, 0.85);
const Animation kScanEndSpring = Animation::springWith(0.6, 0.86);

}  // namespace

// The constructor is private, which rules out make_shared, and the object must be owned by a
// shared pointer because the posted steps take weak references from it.
std::shared_ptr<JunkCleanupViewModel> JunkCleanupViewModel::create(JunkCleanupServices services) {
    return std::shared_ptr<JunkCleanupViewModel>(new JunkCleanupViewModel(std::move(services)));
}

// The member order in the class matters: the scheduler is chosen from the stored services, and the
// change notice is then built on that scheduler. The thinner made here serves only to tell the
// backup root, from which the lock is obtained, and is then let go.
JunkCleanupViewModel::JunkCleanupViewModel(JunkCleanupServices services)
    : services_(std::move(services)),
      scheduler_(services_.scheduler ? services_.scheduler : platform::defaultScheduler()) {
    const std::shared_ptr<UniversalBinaryThinner> thinner =
        services_.makeThinner ? services_.makeThinner() : nullptr;
    backupLock_ = UniversalBinaryBackupLock::forRoot(
        thinner ? thinner->backupRoot().path()
                : UniversalBinaryThinner::defaultBackupRoot().path());
}

JunkCleanupViewModel::~JunkCleanupViewModel() {
    // A run still under way finishes on its own; its hops find no view model.
    if (scanCancellation_)
        scanCancellation_->cancel();
}

// As with the other setters, the value is not compared with the old one, so setting the same value
// still notifies observers.
void JunkCleanupViewModel::setJunkExecutionFullScreen(bool value) {
    publish(junkExecutionFullScreen_, value);
}

void JunkCleanupViewModel::setDiagnosticsPresented(bool value) {
    publish(isDiagnosticsPresented_, value, Animation::springWith(0.4, 0.85));
}

void JunkCleanupViewModel::setRestartConfirmationPresented(bool value) {
    publish(isRestartConfirmationPresented_, value);
}

// The result goes in before the state, so whoever reacts to the review state already finds the new
// findings.
void JunkCleanupViewModel::adoptScanResult(ScanEngineResult result) {
    publish(result_, std::move(result));
    publish(state_, JunkCleanupState::review());
}

// ---- scan ----

void JunkCleanupViewModel::startScan() {
    // The handle is checked as well as the state, because the state can change while a task is
    // still out, for example when findings are adopted.
    if (state_.kind == JunkCleanupState::Case::scanning ||
        state_.kind == JunkCleanupState::Case::preparing || scanTask_) {
        return;
    }
    // From here on, steps posted for an earlier scan no longer match and drop out.
    const std::int64_t generation = ++scanGeneration_;
    auto token = ScanCancellationToken::make();
    // The old token is cancelled before the ring is emptied below, since an earlier scan may still
    // hold the same ring and its callback stops pushing once its token is cancelled.
    if (scanCancellation_)
        scanCancellation_->cancel();
    abandonRemovalFamiliesForScan();
    scanCancellation_ = token;
    stopPathTimer();
    pathBuffer_->reset();
    publish(junkExecutionFullScreen_, false);
    publish(result_, ScanEngineResult::empty());
    publish(currentDisplayPath_, std::string());
    publish(managerCategory_, std::optional<JunkCleanupManagerCategory>());

    // Without a probe, access counts as granted. A refusal returns before the handle is set, so
    // the user can start again as soon as access has been given.
    const bool granted = services_.checkFullDiskAccess ? services_.checkFullDiskAccess() : true;
    if (!granted) {
        publish(state_, JunkCleanupState::permissionRequired());
        return;
    }
    publish(state_, JunkCleanupState::preparing(), kScanSpring);
    startPathTimer();
    // The handle is taken before the delay, so a second start within those 260 milliseconds is
    // refused.
    scanTask_ = generation;
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    scheduler_->postMainAfter(kScanStartDelay, [weak, generation, token] {
        if (auto self = weak.lock())
            self->runScanTask(generation, token);
    });
}

// A reset during the delay makes this return at once. A mere cancel does not: the task still runs
// with its cancelled token, so that finishScan gets to clear the handle and leave the preparing
// state.
void JunkCleanupViewModel::runScanTask(std::int64_t generation,
                                       std::shared_ptr<ScanCancellationToken> token) {
    if (generation != scanGeneration_ || scanTask_ != generation)
        return;
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    // The task gets its own copies of what it needs, so it touches no member off the main thread
    // and can finish after the view model is gone.
    auto scheduler = scheduler_;
    auto runFullScan = services_.runFullScan;
    auto ring = pathBuffer_;
    scheduler_->postBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, runFullScan, ring, generation, token] {
            std::shared_ptr<ScanEngineResult> found;
            std::exception_ptr error;
            try {
                const ScanProgress progress = [ring, token](const std::string& path) {
                    if (!token->isCancelled())
                        ring->push(path);
                };
                // A record without an engine ends as a failed scan, through the same path as an
                // error thrown by the engine.
                if (!runFullScan)
                    throw Error("No junk scan engine.");
                found = std::make_shared<ScanEngineResult>(runFullScan(progress, token));
            } catch (...) {
                // An exception must not leave the task, so it is carried to the main thread.
                // Either the result or the error is set, never both, and finishScan relies on this
                // when it rethrows.
                error = std::current_exception();
            }
            scheduler->postMain([weak, generation, token, found, error] {
                if (auto self = weak.lock())
                    self->finishScan(generation, token, found, error);
            });
        });
}

// Ends the scan on the main thread. The handle, the token and the timer are cleared before the
// final state is published, so an observer reacting to that state can start a new scan and no late
// tick overwrites it.
void JunkCleanupViewModel::finishScan(std::int64_t generation,
                                      const std::shared_ptr<ScanCancellationToken>& token,
                                      const std::shared_ptr<ScanEngineResult>& found,
                                      std::exception_ptr error) {
    if (generation != scanGeneration_)
        return;
    if (found) {
        if (scanTask_ != generation)
            return;
        publish(result_, *found);
        publish(currentDisplayPath_, std::string());
        scanCancellation_.reset();
        scanTask_.reset();
        stopPathTimer();
        // The token passed along is asked because the member has just been cleared. A cancelled
        // scan that still returned a result keeps its partial findings.
        publish(state_,
                token->isCancelled() ? JunkCleanupState::cancelled() : JunkCleanupState::review(),
                kScanEndSpring);
        objectWillChange_.send();
        return;
    }
    publish(currentDisplayPath_, std::string());
    scanCancellation_.reset();
    scanTask_.reset();
    stopPathTimer();
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        publish(state_, JunkCleanupState::cancelled());
        objectWillChange_.send();
    } catch (const std::exception& failure) {
        publish(state_, JunkCleanupState::failed(failure.what()));
    } catch (...) {
        publish(state_, JunkCleanupState::failed("Unknown error"));
    }
}

// Starts a chain of ticks, about 30 a second, each posting the next. The number ties a chain to
// its start: if this start gets 1, a stop makes it 2 and the next start 3, so a leftover tick
// carrying 1 does nothing.
void JunkCleanupViewModel::startPathTimer() {
    const std::uint64_t timer = ++pathTimer_;
    pathTimerActive_ = true;
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    scheduler_->postMainAfter(kPathTimerInterval, [weak, timer] {
        if (auto self = weak.lock())
            self->pathTick(timer);
    });
}

// A tick already posted is not withdrawn; raising the number makes it stale.
void JunkCleanupViewModel::stopPathTimer() {
    ++pathTimer_;
    pathTimerActive_ = false;
}

void JunkCleanupViewModel::pathTick(std::uint64_t timer) {
    if (!pathTimerActive_ || timer != pathTimer_)
        return;
    // Until the scan has reported a path there is nothing to publish and the state stays at
    // preparing. The first path moves it to scanning.
    if (const std::optional<std::string> path = pathBuffer_->pop()) {
        // The ring hands back the newest path on every tick; publish only a new one.
        if (*path != currentDisplayPath_)
            publish(currentDisplayPath_, *path);
        // A tick must not pull a state such as review back to scanning, so only a scan under way
        // is updated.
        const bool running = state_.kind == JunkCleanupState::Case::preparing ||
                             state_.kind == JunkCleanupState::Case::scanning;
        if (running && state_ != JunkCleanupState::scanning(*path))
            publish(state_, JunkCleanupState::scanning(*path));
    }
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    scheduler_->postMainAfter(kPathTimerInterval, [weak, timer] {
        if (auto self = weak.lock())
            self->pathTick(timer);
    });
}

// Cancellation is cooperative: this leaves the state and the handle alone, and startScan keeps
// refusing until the task has returned and finishScan has run. Use resetScan to be free at once.
void JunkCleanupViewModel::cancelScan() {
    if (scanCancellation_)
        scanCancellation_->cancel();
    stopPathTimer();
    publish(currentDisplayPath_, std::string());
}

// The run stays in its slot, which keeps the family busy; only its token and flag change. An empty
// slot is left as it is.
void JunkCleanupViewModel::abandon(std::optional<FamilyRun>& run) {
    if (!run)
        return;
    if (run->cancellation)
        run->cancellation->cancel();
    run->abandoned = true;
}

// Covers binaries and simulator runtimes. A file removal is not touched here; resetScan abandons
// it separately.
void JunkCleanupViewModel::abandonRemovalFamiliesForScan() {
    abandon(binaryRun_);
    publish(universalBinaryRemovalState_, UniversalBinaryRemovalState::idle());
    publish(universalBinaryRestoreState_, UniversalBinaryRestoreState::idle());
    abandon(simulatorRun_);
    publish(simulatorRuntimeRemovalState_, SimulatorRuntimeRemovalUIState::idle());
}

// Returns to idle without waiting for the background task. Because the new generation makes
// finishScan ignore that task, the token and the handle have to be cleared here, or no later scan
// could start.
void JunkCleanupViewModel::resetScan() {
    ++scanGeneration_;
    if (scanCancellation_) {
        scanCancellation_->cancel();
        scanCancellation_.reset();
    }
    scanTask_.reset();
    abandon(fileRemovalRun_);
    publish(junkFileRemovalState_, JunkFileRemovalState::idle());
    abandonRemovalFamiliesForScan();
    stopPathTimer();
    publish(currentDisplayPath_, std::string());
    publish(managerCategory_, std::optional<JunkCleanupManagerCategory>());
    publish(junkExecutionFullScreen_, false);
    publish(result_, ScanEngineResult::empty());
    publish(state_, JunkCleanupState::idle(), kScanSpring);
}

// An open manager counts as a session whatever the scan state. A failed scan does not, although it
// shows the review page, while a cancelled scan or a missing permission does.
bool JunkCleanupViewModel::hasActiveSession() const {
    if (managerCategory_)
        return true;
    switch (state_.kind) {
        case JunkCleanupState::Case::idle:
        case JunkCleanupState::Case::failed:
            return false;
        default:
            return true;
    }
}

bool JunkCleanupViewModel::showsHeroButton() const {
    if (managerCategory_)
        return false;
    switch (state_.kind) {
        case JunkCleanupState::Case::idle:
        case JunkCleanupState::Case::preparing:
        case JunkCleanupState::Case::scanning:
        case JunkCleanupState::Case::failed:
            return true;
        default:
            return false;
    }
}

JunkCleanupScreen JunkCleanupViewModel::screen() const {
    return junkCleanupScreen(junkExecutionFullScreen_, junkFileRemovalState_.kind,
                             managerCategory_.has_value(), state_.kind);
}

// ---- manager ----

void JunkCleanupViewModel::openManager(JunkCleanupManagerCategory category) {
    // The all-categories flag is written before the category, as setting the category is what
    // opens the manager. focusManager leaves the flag alone, so moving between categories keeps
    // the current mode.
    const Animation animation = Animation::easeInOut(0.3);
    publish(managerShowsAllCategories_, false, animation);
    publish(managerCategory_, std::optional(category), animation);
}

void JunkCleanupViewModel::focusManager(JunkCleanupManagerCategory category) {
    publish(managerCategory_, std::optional(category), Animation::easeInOut(0.2));
}

void JunkCleanupViewModel::openManagerForAllCategories() {
    // The manager lands on the first category, in list order, that has items; with none it falls
    // back to system junk.
    JunkCleanupManagerCategory landing = JunkCleanupManagerCategory::systemJunk;
    for (const auto category : allJunkCleanupManagerCategories()) {
        if (itemCount(category) > 0) {
            landing = category;
            break;
        }
    }
    const Animation animation = Animation::easeInOut(0.3);
    publish(managerShowsAllCategories_, true, animation);
    publish(managerCategory_, std::optional(landing), animation);
}

void JunkCleanupViewModel::closeManager() {
    publish(managerCategory_, std::optional<JunkCleanupManagerCategory>());
}

// The first matching root wins; null entries are skipped, and no match gives null.
ScanNodePtr JunkCleanupViewModel::categoryRootNode(JunkCleanupManagerCategory category) const {
    for (const auto& node : result_.rootNodes) {
        if (node && matchesRootNodeName(category, node->name()))
            return node;
    }
    return nullptr;
}

// Xcode junk and universal binaries have no root of their own: they are children of the system
// junk root, picked out by name. System junk leaves them out so that the totals do not count them
// twice. With children of 6, 3 (Xcode) and 1 (binaries) GB, system junk shows 6 and the three
// categories still add up to 10.
ScanNodeList JunkCleanupViewModel::rootNodes(JunkCleanupManagerCategory category) const {
    const auto childrenOf = [](const ScanNodePtr& node) {
        return node && node->children() ? *node->children() : ScanNodeList{};
    };
    const auto isXcode = [](const ScanNodePtr& node) {
        return node->name().find("Xcode") != std::string::npos;
    };
    const auto isBinaries = [](const ScanNodePtr& node) {
        return isUniversalBinaryRootName(node->name());
    };
    switch (category) {
        case JunkCleanupManagerCategory::mailAttachments:
        case JunkCleanupManagerCategory::trashBins:
            return childrenOf(categoryRootNode(category));
        case JunkCleanupManagerCategory::systemJunk: {
            ScanNodeList nodes;
            for (const auto& child : childrenOf(categoryRootNode(category))) {
                if (!isXcode(child) && !isBinaries(child))
                    nodes.push_back(child);
            }
            return nodes;
        }
        case JunkCleanupManagerCategory::universalBinaries:
            for (const auto& child :
                 childrenOf(categoryRootNode(JunkCleanupManagerCategory::systemJunk))) {
                // The binaries node itself is the single entry, unlike Xcode below, whose children
                // are listed, or the node itself when it has no child list.
                if (isBinaries(child))
                    return {child};
            }
            return {};
        case JunkCleanupManagerCategory::xcodeJunk:
            for (const auto& child :
                 childrenOf(categoryRootNode(JunkCleanupManagerCategory::systemJunk))) {
                if (isXcode(child))
                    return child->children() ? *child->children() : ScanNodeList{child};
            }
            return {};
    }
    return {};
}

int JunkCleanupViewModel::itemCount(JunkCleanupManagerCategory category) const {
    int count = 0;
    for (const auto& node : rootNodes(category))
        count += leafCount(*node);
    return count;
}

int JunkCleanupViewModel::selectedItemCount(JunkCleanupManagerCategory category) const {
    int count = 0;
    for (const auto& node : rootNodes(category))
        count += selectedLeafCount(*node);
    return count;
}

// The function is called for the category's top nodes only, so it must itself cover everything
// beneath a node. A category without nodes gives 0.
std::int64_t JunkCleanupViewModel::sumOverRootNodes(
    JunkCleanupManagerCategory category,
    const std::function<std::int64_t(const ScanNode&)>& value) const {
    std::int64_t total = 0;
    for (const auto& node : rootNodes(category))
        total += value(*node);
    return total;
}

std::int64_t JunkCleanupViewModel::categoryTotalSize(JunkCleanupManagerCategory category) const {
    return sumOverRootNodes(category, [](const ScanNode& node) { return node.totalSize(); });
}

std::int64_t JunkCleanupViewModel::categorySelectedSize(JunkCleanupManagerCategory category) const {
    return sumOverRootNodes(category, [](const ScanNode& node) { return selectedBytes(node); });
}

// A plain sum over the categories, correct only while rootNodes puts no node under two of them.
std::int64_t JunkCleanupViewModel::totalSizeAllCategories() const {
    std::int64_t total = 0;
    for (const auto category : allJunkCleanupManagerCategories())
        total += categoryTotalSize(category);
    return total;
}

std::int64_t JunkCleanupViewModel::selectedSizeAllCategories() const {
    std::int64_t total = 0;
    for (const auto category : allJunkCleanupManagerCategories())
        total += categorySelectedSize(category);
    return total;
}

}  // namespace brivane
