/*
 * Drives the junk manager page: its focus, search and sort, the selection of nodes, and removals
 * from the footer click to the result. collectRemovalTargets turns the selection into one pending
 * request, a confirm method hands it to the model, and closing a result starts what is left of a
 * request of several kinds. Pending requests live here, while running and finished states are read
 * from the model; overlay() ranks both into one card. Node selection changes travel as a notice
 * that the constructor listens for.
 */
#include "junk/viewmodel/junk_manager_controller.h"

#include <set>

#include "junk/viewmodel/junk_node_queries.h"
#include "platform/dispatch/notification_center.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

using Category = JunkCleanupManagerCategory;

// The categories whose files and runtimes a manager over all categories removes, in
// their order; the binaries come from their own category.
const std::vector<Category>& fileCategoriesOfAll() {
    static const std::vector<Category> order = {Category::systemJunk, Category::mailAttachments,
                                                Category::trashBins, Category::xcodeJunk};
    return order;
}

}  // namespace

JunkManagerController::JunkManagerController(std::shared_ptr<JunkCleanupViewModel> model,
                                             JunkManagerOptions options, Category category,
                                             Perform perform)
    : model_(std::move(model)),
      options_(std::move(options)),
      category_(category),
      perform_(std::move(perform)) {
    // The notice is taken whoever posts it, so a toggle made elsewhere reaches this page too. The
    // trigger gets a fresh random id each time, so a reader that compares it with the last one
    // sees a change.
    connections_.emplace_back(platform::NotificationCenter::defaultCenter().addObserver(
        kScanNodeSelectionChangedNotification, [this](const platform::Notification&) {
            selectionUpdateTrigger_ = platform::Uuid::random();
            selectionChanged.send();
        }));
}

JunkManagerController::~JunkManagerController() {
    *alive_ = false;
}

void JunkManagerController::notifyChanged() {
    changed.send();
}

// Does not send selectionChanged itself: the constructor's observer does so when the notice
// arrives, and sending it here too would announce the change twice.
void JunkManagerController::postSelectionChanged() {
    platform::NotificationCenter::defaultCenter().post(kScanNodeSelectionChangedNotification);
}

// Without perform_ the action runs at once and the animation is ignored. Actions passed in here
// capture the model's shared pointer and not `this`, so perform_ may run them later than the
// controller lives.
void JunkManagerController::perform(const std::optional<Animation>& animation,
                                    const std::function<void()>& action) {
    if (perform_) {
        perform_(animation, action);
    } else {
        action();
    }
}

// ---- node list and focus ----

ScanNodeList JunkManagerController::visibleNodes() const {
    return filteredSortedChildren(model_->rootNodes(category_), query(), sortOrder_);
}

// The first visible node stands in when the remembered id is unset or no longer listed; null means
// an empty list. The stored id is not corrected here.
ScanNodePtr JunkManagerController::focusedNode() const {
    const ScanNodeList nodes = visibleNodes();
    if (selectedNodeID_) {
        for (const auto& node : nodes) {
            if (node->id() == *selectedNodeID_)
                return node;
        }
    }
    return nodes.empty() ? nullptr : nodes.front();
}

void JunkManagerController::firstVisibleIntoFocus() {
    const ScanNodeList nodes = visibleNodes();
    selectedNodeID_ = nodes.empty() ? std::nullopt : std::optional(nodes.front()->id());
}

void JunkManagerController::appear() {
    // Example: with A remembered but only B and C listed, id becomes B and the page is told; with
    // nothing remembered, B is stored silently. An empty list clears a remembered id, which counts
    // as a move too.
    const ScanNodePtr focused = focusedNode();
    std::optional<platform::Uuid> id = focused ? std::optional(focused->id()) : std::nullopt;
    // Pinning the node the screen already shows first changes nothing on it; only a focus
    // that no longer stands (its node gone or no longer listed) is redrawn. Every other
    // change while the page was hidden reached it through the model or the selection
    // notice, and the history notifies through the model when it arrives.
    const bool moved = selectedNodeID_.has_value() && id != selectedNodeID_;
    selectedNodeID_ = std::move(id);
    model_->reloadRemovalHistory();
    if (moved)
        notifyChanged();
}

void JunkManagerController::setCategory(Category category) {
    if (category == category_)
        return;
    category_ = category;
    // The first node under the old search, then the search cleared (which refocuses when
    // nothing matched).
    firstVisibleIntoFocus();
    // Needed here because setSearchText returns without a notice when the search was already
    // empty. If the old search matched a node, that node keeps the focus after the clearing, even
    // when the full list starts with another.
    notifyChanged();
    setSearchText({});
}

void JunkManagerController::setSearchText(std::string text) {
    if (text == searchText_)
        return;
    searchText_ = std::move(text);
    const ScanNodeList nodes = visibleNodes();
    // The remembered id is tested first, so the lambda can dereference it. A focus still listed
    // under the new text stays where it is.
    const bool stillListed =
        selectedNodeID_ && std::any_of(nodes.begin(), nodes.end(), [this](const auto& node) {
            return node->id() == *selectedNodeID_;
        });
    if (!stillListed)
        selectedNodeID_ = nodes.empty() ? std::nullopt : std::optional(nodes.front()->id());
    notifyChanged();
}

// Unlike a new search, a new order moves the focus to the first node even when the focused one is
// still listed.
void JunkManagerController::chooseSortOrder(JunkManagerSortOrder order) {
    sortOrder_ = order;
    firstVisibleIntoFocus();
    notifyChanged();
}

void JunkManagerController::back() {
    if (options_.onClose) {
        options_.onClose();
        return;
    }
    perform(Animation::easeInOut(0.3), [model = model_] { model->closeManager(); });
}

// ---- selection commands ----

void JunkManagerController::selectRailCategory(Category category) {
    // The id belongs to the category being left; without it focusedNode() falls back to the first
    // visible node. category_ is not changed here, the model is asked to move.
    selectedNodeID_.reset();
    notifyChanged();
    perform(Animation::easeInOut(0.2),
            [model = model_, category] { model->focusManager(category); });
}

void JunkManagerController::toggleCategory(Category category) {
    toggle(model_->rootNodes(category));
}

void JunkManagerController::focusNode(const ScanNode& node) {
    selectedNodeID_ = node.id();
    notifyChanged();
}

// Only a fully selected list is cleared; a partly selected one is completed through selectAll,
// which may stop to ask first.
void JunkManagerController::toggle(const ScanNodeList& nodes) {
    if (nodes.empty())
        return;
    if (combinedSelectionState(nodes) == NodeSelectionState::selected) {
        for (const auto& node : nodes)
            node->setSelectedRecursively(false);
        postSelectionChanged();
        return;
    }
    selectAll(nodes);
}

void JunkManagerController::selectAll(const ScanNodeList& nodes) {
    // Every node is checked before one is changed, so a list that needs confirming is not left
    // half selected. The whole list waits for the answer: with personal data in B alone, A, B and
    // C are all held back.
    if (nodes.empty())
        return;
    for (const auto& node : nodes) {
        if (node->hasUnselectedPersonalDataLeaf()) {
            pendingRiskyBulkSelection_ = nodes;
            notifyChanged();
            return;
        }
    }
    for (const auto& node : nodes)
        node->setSelectedRecursively(true);
    postSelectionChanged();
}

void JunkManagerController::selectOnly(const ScanNodePtr& node) {
    // The clearing is announced before selectAll may stop to ask. If it does, the category stays
    // cleared meanwhile, and cancelling the question does not bring the old selection back.
    const ScanNodeList roots = model_->rootNodes(category_);
    for (const auto& root : roots)
        root->setSelectedRecursively(false);
    if (!roots.empty())
        postSelectionChanged();
    selectAll({node});
}

void JunkManagerController::clear(const ScanNodePtr& node) {
    node->setSelectedRecursively(false);
    postSelectionChanged();
}

void JunkManagerController::showRecovery() {
    std::weak_ptr<bool> alive = alive_;
    auto model = model_;
    // The recovery card opens once the receipts are loaded, unless the controller is gone by then.
    // The callback holds just the model and the weak flag, so it does not keep the controller
    // alive.
    model_->loadUniversalBinaryRecoveryReceipts([alive, model] {
        if (!alive.expired())
            model->setUniversalBinaryRestoreState(UniversalBinaryRestoreState::browsing());
    });
}

// Drops the question without touching a node. Both accepting answers end here as well, after they
// have changed the selection.
void JunkManagerController::cancelRiskySelection() {
    pendingRiskyBulkSelection_.reset();
    notifyChanged();
}

void JunkManagerController::selectAllAnyway() {
    if (pendingRiskyBulkSelection_) {
        for (const auto& node : *pendingRiskyBulkSelection_)
            node->setSelectedRecursively(true);
        postSelectionChanged();
    }
    cancelRiskySelection();
}

void JunkManagerController::selectSafeOnly() {
    if (pendingRiskyBulkSelection_) {
        for (const auto& node : *pendingRiskyBulkSelection_)
            node->selectSafeRemovalCandidates();
        postSelectionChanged();
    }
    cancelRiskySelection();
}

// ---- footer and removal requests ----

JunkManagerFooter JunkManagerController::footer() const {
    int selected = 0;
    int total = 0;
    std::int64_t selectedSize = 0;
    std::int64_t totalSize = 0;
    // The counts and the selected size in one walk of each tree, as the separate queries
    // would give them.
    if (options_.showsCategoryRail) {
        // Sums over the categories: 3 of 10 leaves in one and 2 of 5 in another give 5 of 15.
        // Selected bytes are counted as leafTotal here but as ownSize for a single category, so
        // the two modes need not agree.
        for (Category category : allJunkCleanupManagerCategories()) {
            const JunkFooterFigures figures =
                junkFooterFigures(model_->rootNodes(category), JunkSelectedBytes::leafTotal);
            selected += figures.selectedLeaves;
            total += figures.leaves;
            selectedSize += figures.selectedSize;
        }
        totalSize = model_->totalSizeAllCategories();
    } else {
        const JunkFooterFigures figures =
            junkFooterFigures(model_->rootNodes(category_), JunkSelectedBytes::ownSize);
        selected = figures.selectedLeaves;
        total = figures.leaves;
        selectedSize = figures.selectedSize;
        totalSize = model_->sumOverRootNodes(category_,
                                             [](const ScanNode& node) { return node.totalSize(); });
    }
    // What the selection takes of the Trash: shown apart, since it goes for good.
    JunkTrashShare trash;
    if (options_.showsCategoryRail || category_ == Category::trashBins)
        trash = trashShare(selectedFileRemovalTargets(model_->rootNodes(Category::trashBins)));
    return junkManagerFooter(selected, selectedSize, total, totalSize, options_.showsCategoryRail,
                             category_, options_.completionTitle, trash);
}

void JunkManagerController::footerAction() {
    if (options_.completionTitle) {
        back();
        return;
    }
    collectRemovalTargets();
}

void JunkManagerController::collectRemovalTargets() {
    std::vector<JunkFileRemovalTarget> files;
    std::vector<SimulatorRuntimeRemovalTarget> runtimes;
    std::vector<UniversalBinaryRemovalTarget> ubs;
    // Entries of an earlier request are dropped before new ones are added. The map must outlive
    // this call, because runScopedRemoval looks the categories up again after the user confirms.
    fileCategories_.clear();
    const auto takeFilesAndRuntimes = [&](Category category) {
        const ScanNodeList roots = model_->rootNodes(category);
        for (auto& target : selectedFileRemovalTargets(roots)) {
            fileCategories_[target.id] = category;
            files.push_back(std::move(target));
        }
        for (auto& target : selectedSimulatorRuntimeTargets(roots))
            runtimes.push_back(std::move(target));
    };
    if (options_.showsCategoryRail) {
        ubs = selectedUniversalBinaryTargets(model_->rootNodes(Category::universalBinaries));
        for (Category category : fileCategoriesOfAll())
            takeFilesAndRuntimes(category);
    } else if (category_ == Category::universalBinaries) {
        ubs = selectedUniversalBinaryTargets(model_->rootNodes(category_));
    } else {
        takeFilesAndRuntimes(category_);
    }
    // Counts kinds, not targets. Four files of one category give 1 and the file card; files of two
    // categories also give 1 but go to the scoped card; one runtime with two binaries gives 2 and
    // the scoped card.
    const int kinds = static_cast<int>(!files.empty()) + static_cast<int>(!runtimes.empty()) +
                      static_cast<int>(!ubs.empty());
    if (kinds == 0)
        return;
    // In the file branch below, the order inside the braces matters: initializers run left to
    // right, so the category is found before the files are moved out.
    if (kinds == 1 && !ubs.empty()) {
        pendingSafeRemovalTargets_ = std::move(ubs);
    } else if (kinds == 1 && !runtimes.empty()) {
        pendingSimulatorRuntimeRemoval_ = std::move(runtimes);
    } else if (kinds == 1 && fileCategoriesOf(files).size() == 1) {
        // The confirmation names the category the files come from.
        pendingJunkRemoval_ = JunkManagerFileConfirmation{categoryOfFiles(files), std::move(files)};
    } else {
        // Several kinds, or files of several categories: the card that lists what goes.
        pendingScopedRemoval_ = JunkScopedRemovalRequest{category_, std::move(files),
                                                         std::move(ubs), std::move(runtimes)};
    }
    notifyChanged();
}

std::set<JunkCleanupManagerCategory> JunkManagerController::fileCategoriesOf(
    const std::vector<JunkFileRemovalTarget>& files) const {
    // A file without an entry counts as belonging to the page's own category. No files give an
    // empty set, for which categoryOfFiles also answers category_.
    std::set<Category> categories;
    for (const auto& file : files) {
        const auto found = fileCategories_.find(file.id);
        categories.insert(found != fileCategories_.end() ? found->second : category_);
    }
    return categories;
}

Category JunkManagerController::categoryOfFiles(
    const std::vector<JunkFileRemovalTarget>& files) const {
    const auto categories = fileCategoriesOf(files);
    return categories.size() == 1 ? *categories.begin() : category_;
}

void JunkManagerController::runScopedRemoval(JunkScopedRemovalRequest request) {
    // The kinds go one after the other, and what waits is stored before the files start. Example:
    // of 5 files, 1 runtime and 2 binaries, the files go now, the runtime once the file result is
    // closed, and the binaries are asked about once the runtime result is closed.
    if (!request.files.empty()) {
        followUpRuntimeTargets_ = std::move(request.runtimes);
        followUpUBTargets_ = std::move(request.ubs);
        notifyChanged();
        // Found in its own statement because the order of function arguments is not fixed: inside
        // the call, the list could already have been moved from.
        const Category category = categoryOfFiles(request.files);
        removeFilesThroughGate(std::move(request.files), category);
        return;
    }
    // A scoped request without files holds both runtimes and binaries, since either kind alone
    // gets its own card. The runtimes start now and the binaries wait.
    followUpRuntimeTargets_.clear();
    followUpUBTargets_ = std::move(request.ubs);
    notifyChanged();
    model_->removeSimulatorRuntimes(std::move(request.runtimes));
}

void JunkManagerController::removeFilesThroughGate(std::vector<JunkFileRemovalTarget> files,
                                                   Category category) {
    std::weak_ptr<bool> alive = alive_;
    // On a decision other than cancel, the follow-ups stay stored until the file result is closed.
    // The flag is tested before `this` is used, as the answer may come after the controller is
    // gone.
    model_->requestJunkRemoval(
        std::move(files), category, [this, alive](RunningAppDecision::Case decision) {
            if (alive.expired() || decision != RunningAppDecision::Case::cancel)
                return;
            // The scoped request ends here.
            followUpRuntimeTargets_.clear();
            followUpUBTargets_.clear();
            notifyChanged();
        });
}

void JunkManagerController::runFollowUps() {
    // Takes one step per call. Runtimes were confirmed on the scoped card and start directly;
    // binaries become a new question, because confirmSafeRemoval needs a backup retention.
    if (!followUpRuntimeTargets_.empty()) {
        // The stored list is emptied before the runtimes start, so closing their result moves on
        // to the binaries instead of removing the runtimes again.
        auto runtimes = std::move(followUpRuntimeTargets_);
        followUpRuntimeTargets_.clear();
        notifyChanged();
        model_->removeSimulatorRuntimes(std::move(runtimes));
    } else if (!followUpUBTargets_.empty()) {
        pendingSafeRemovalTargets_ = std::move(followUpUBTargets_);
        followUpUBTargets_.clear();
        notifyChanged();
    }
}

// ---- card answers ----

void JunkManagerController::cancelFileRemoval() {
    // Cancelling drops the request but leaves the nodes selected, so the footer can raise it
    // again.
    pendingJunkRemoval_.reset();
    notifyChanged();
}

void JunkManagerController::confirmFileRemoval() {
    // The request is moved to a local before reset() destroys it, and is no longer pending when
    // the model starts, so a second confirmation does nothing. The other confirm methods follow
    // the same steps.
    if (!pendingJunkRemoval_)
        return;
    JunkManagerFileConfirmation pending = std::move(*pendingJunkRemoval_);
    pendingJunkRemoval_.reset();
    notifyChanged();
    model_->setJunkExecutionFullScreen(true);
    model_->requestJunkRemoval(std::move(pending.targets), pending.category);
}

void JunkManagerController::cancelSafeRemoval() {
    pendingSafeRemovalTargets_.reset();
    notifyChanged();
}

void JunkManagerController::confirmSafeRemoval(UniversalBinaryBackupRetention retention) {
    if (!pendingSafeRemovalTargets_)
        return;
    auto targets = std::move(*pendingSafeRemovalTargets_);
    pendingSafeRemovalTargets_.reset();
    notifyChanged();
    model_->removeUniversalBinaries(std::move(targets), retention);
}

void JunkManagerController::cancelRuntimeRemoval() {
    pendingSimulatorRuntimeRemoval_.reset();
    notifyChanged();
}

void JunkManagerController::confirmRuntimeRemoval() {
    if (!pendingSimulatorRuntimeRemoval_)
        return;
    auto targets = std::move(*pendingSimulatorRuntimeRemoval_);
    pendingSimulatorRuntimeRemoval_.reset();
    notifyChanged();
    model_->removeSimulatorRuntimes(std::move(targets));
}

void JunkManagerController::cancelScopedRemoval() {
    pendingScopedRemoval_.reset();
    notifyChanged();
}

void JunkManagerController::confirmScopedRemoval() {
    if (!pendingScopedRemoval_)
        return;
    // No notice is sent here: runScopedRemoval sends one on both of its paths, after the
    // follow-ups are stored.
    JunkScopedRemovalRequest request = std::move(*pendingScopedRemoval_);
    pendingScopedRemoval_.reset();
    runScopedRemoval(std::move(request));
}

void JunkManagerController::closeFileResult() {
    // Acknowledged before the follow-ups start, because overlay() ranks a finished file report in
    // front of the runtime progress.
    model_->acknowledgeJunkRemovalResult();
    runFollowUps();
}

void JunkManagerController::rescanFromFileResult() {
    // A rescan abandons the rest of the scoped request; targets kept here would start when a later
    // file or runtime result is closed.
    followUpRuntimeTargets_.clear();
    followUpUBTargets_.clear();
    notifyChanged();
    model_->acknowledgeJunkRemovalResult();
    model_->setRestartConfirmationPresented(true);
}

void JunkManagerController::closeRuntimeResult() {
    model_->closeSimulatorRuntimeResult();
    runFollowUps();
}

void JunkManagerController::rescanFromRuntimeResult() {
    followUpRuntimeTargets_.clear();
    followUpUBTargets_.clear();
    notifyChanged();
    model_->closeSimulatorRuntimeResult();
    model_->setRestartConfirmationPresented(true);
}

void JunkManagerController::closeBinaryResult() {
    // Binaries are the last step of a scoped request, so no follow-ups are run here.
    model_->closeUniversalBinaryResult();
}

void JunkManagerController::rescanFromBinaryResult() {
    model_->closeUniversalBinaryResult();
    model_->setRestartConfirmationPresented(true);
}

void JunkManagerController::closeBackupCard() {
    // Idle is the restore state for which lowerLayers() sets no card, so this takes down the
    // recovery or message card.
    model_->setUniversalBinaryRestoreState(UniversalBinaryRestoreState::idle());
}

void JunkManagerController::rescanFromBackupCard() {
    closeBackupCard();
    model_->setRestartConfirmationPresented(true);
}

// ---- the card layer ----

std::optional<JunkManagerLowerLayers> JunkManagerController::lowerLayers() const {
    using Binary = JunkManagerLowerLayers::Binary;
    using Runtime = JunkManagerLowerLayers::Runtime;
    // The binary and runtime layers are filled independently, so both can be set at once. A
    // running or finished binary removal hides the restore state, which is read only when there is
    // neither.
    JunkManagerLowerLayers layers;
    const auto& removal = model_->universalBinaryRemovalState();
    if (removal.kind == UniversalBinaryRemovalState::Case::running) {
        layers.binary = Binary::removalProgress;
    } else if (removal.kind == UniversalBinaryRemovalState::Case::finished) {
        layers.binary = Binary::removalResult;
    } else {
        const auto& restore = model_->universalBinaryRestoreState();
        using Restore = UniversalBinaryRestoreState::Case;
        switch (restore.kind) {
            case Restore::idle:
                break;
            case Restore::browsing:
                layers.binary = Binary::recovery;
                break;
            case Restore::restoring:
                layers.binary = Binary::backupProgress;
                layers.backupTitle =
                    platform::L("junk.universal.backup.operation.restoring.title", "Restoring");
                layers.backupActiveName =
                    backupOperationName(restore.receiptID.value_or(platform::Uuid()));
                layers.backupDetail = platform::L(
                    "junk.universal.backup.operation.restoring.detail",
                    "Writing the original binary back to its path and validating the app "
                    "signature.");
                break;
            case Restore::purging:
                layers.binary = Binary::backupProgress;
                layers.backupTitle = platform::L("junk.universal.backup.operation.purging.title",
                                                 "Permanently Deleting");
                layers.backupActiveName =
                    backupOperationName(restore.receiptID.value_or(platform::Uuid()));
                layers.backupDetail = platform::L(
                    "junk.universal.backup.operation.purging.detail",
                    "Deleting the restore backup kept by Brivane. After deletion, this item "
                    "cannot be restored here.");
                break;
            case Restore::purgingAll: {
                layers.binary = Binary::backupProgress;
                layers.backupTitle = platform::L(
                    "junk.universal.backup.operation.purging_all.title", "Permanently Deleting");
                // The count serves twice, to choose the plural form and to fill it in: in the
                // English texts 1 gives "1 backup" and 3 gives "3 backups".
                const auto backups =
                    static_cast<std::int64_t>(model_->universalBinaryRecoveryReceipts().size());
                layers.backupActiveName =
                    platform::Lpf("junk.universal.backup.operation.purging_all.active_name",
                                  backups, "%lld backup", "%lld backups", backups);
                layers.backupDetail = platform::L(
                    "junk.universal.backup.operation.purging_all.detail",
                    "Deleting restore backups kept by Brivane. After deletion, these items "
                    "cannot be restored here.");
                break;
            }
            case Restore::message:
                layers.binary = Binary::message;
                break;
        }
    }
    const auto& runtime = model_->simulatorRuntimeRemovalState();
    if (runtime.kind == SimulatorRuntimeRemovalUIState::Case::running) {
        layers.runtime = Runtime::progress;
    } else if (runtime.kind == SimulatorRuntimeRemovalUIState::Case::finished) {
        layers.runtime = Runtime::result;
    }
    if (layers.binary == Binary::none && layers.runtime == Runtime::none)
        return std::nullopt;
    return layers;
}

// Several of these can hold at once and the first match wins: questions waiting for an answer,
// then file progress or result, then the binary and runtime layers.
JunkManagerOverlay JunkManagerController::overlay() const {
    if (pendingJunkRemoval_)
        return *pendingJunkRemoval_;
    if (pendingSafeRemovalTargets_)
        return JunkManagerSafeRemovalConfirmation{*pendingSafeRemovalTargets_};
    if (pendingSimulatorRuntimeRemoval_)
        return JunkManagerRuntimeConfirmation{*pendingSimulatorRuntimeRemoval_};
    if (pendingScopedRemoval_)
        return JunkManagerScopedConfirmation{*pendingScopedRemoval_};
    const auto& files = model_->junkFileRemovalState();
    if (files.kind == JunkFileRemovalState::Case::running)
        return JunkManagerFileProgress{files};
    // A finished state without a report shows no file card and falls through to the lower layers.
    if (files.kind == JunkFileRemovalState::Case::finished && files.report)
        return JunkManagerFileResult{*files.report};
    if (auto layers = lowerLayers())
        return *layers;
    return std::monostate{};
}

std::string JunkManagerController::backupOperationName(const platform::Uuid& receipt) const {
    // The namespace is spelled out because this member hides the free function of the same name,
    // and the call with two arguments would not compile without it.
    return brivane::backupOperationName(model_->universalBinaryRecoveryReceipts(), receipt);
}

bool JunkManagerController::diagnosticsPending() const {
    return !model_->pendingInterruptedRuns().empty();
}

void JunkManagerController::openDiagnostics() {
    model_->setDiagnosticsPresented(true);
}

}  // namespace brivane
