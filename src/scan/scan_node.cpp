/*
 * Keeps the tree of findings, with a three-way selection and summed sizes. A single change goes
 * through setIsSelected(): down to the descendants, up through the parents, then out as an
 * announcement. While isUpdatingSelection_ is on, that same method only stores its value, which
 * keeps the two directions from setting each other off. The bulk methods work from the node they
 * start at and neither touch its ancestors nor post the notification. Parent links are plain
 * pointers that keep nothing alive.
 */
#include "scan/scan_node.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/notification_center.h"

namespace brivane {

namespace {

// Overflow needs two numbers of the same sign, so the sign of b picks the limit: the maximum plus
// 1 stays the maximum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

NodeSelectionState stateFor(bool selected) {
    return selected ? NodeSelectionState::selected : NodeSelectionState::unselected;
}

bool isPersonalData(const std::optional<RemovalClassification>& classification) {
    return classification &&
           (classification->contentClass == RemovalContentClass::userDataDerived ||
            classification->contentClass == RemovalContentClass::userData);
}

// Trees are built on engine threads but belong to the main thread afterwards, so the
// last reference dropped anywhere else hands the node over for destruction there.
struct MainThreadDeleter {
    void operator()(ScanNode* node) const {
        if (platform::isMainThread()) {
            delete node;
            return;
        }
        platform::mainQueue().async([node] { delete node; });
    }
};

}  // namespace

std::string_view selectionStateName(NodeSelectionState state) {
    switch (state) {
        case NodeSelectionState::unselected:
            return "unselected";
        case NodeSelectionState::mixed:
            return "mixed";
        case NodeSelectionState::selected:
            return "selected";
    }
    return "unselected";
}

// Children must be made before their parent, and none may be null. The folder's state then follows
// from them and replaces its own isDefaultSelected.
ScanNodePtr makeScanNode(ScanNode::Fields fields) {
    ScanNodePtr node(new ScanNode(std::move(fields)), MainThreadDeleter{});
    if (node->children_) {
        for (const auto& child : *node->children_)
            child->parent_ = node.get();
        node->updateSelectionFromChildren();
    }
    return node;
}

// The id is random, so a rebuilt tree has new ids even for the same paths; a selection has to be
// carried over by path.
ScanNode::ScanNode(Fields&& fields)
    : id_(platform::Uuid::random()),
      name_(std::move(fields.name)),
      path_(std::move(fields.path)),
      category_(std::move(fields.category)),
      iconName_(std::move(fields.iconName)),
      size_(fields.size),
      isDefaultSelected_(fields.isDefaultSelected),
      requiresPrivilegedRemoval_(fields.requiresPrivilegedRemoval),
      classification_(fields.classification),
      simctlRuntimeID_(std::move(fields.simctlRuntimeID)),
      children_(std::move(fields.children)),
      isSelected_(fields.isDefaultSelected),
      selectionState_(stateFor(fields.isDefaultSelected)) {}

ScanNode::~ScanNode() {
    if (children_) {
        for (const auto& child : *children_) {
            // A child can outlive this node or have been given to another parent since, so only a
            // link that still points here is cleared.
            if (child && child->parent_ == this)
                child->parent_ = nullptr;
        }
    }
}

platform::Signal<>& ScanNode::objectWillChange() {
    if (!observers_)
        observers_ = std::make_unique<Observers>();
    return observers_->willChange;
}

platform::ChangeNotice<>& ScanNode::objectDidChange() {
    if (!observers_)
        observers_ = std::make_unique<Observers>();
    return observers_->didChange;
}

template <class Write>
void ScanNode::announced(Write&& write) {
    // Goes out before the write, so a listener that reads the node now still sees the old value.
    if (observers_)
        observers_->willChange.send();
    write();
    if (observers_)
        observers_->didChange.noteChange();
}

void ScanNode::storeIsSelected(bool value) {
    announced([&] { isSelected_ = value; });
}

void ScanNode::storeSelectionState(NodeSelectionState state) {
    announced([&] { selectionState_ = state; });
}

void ScanNode::setIsSelected(bool value) {
    storeIsSelected(value);
    // With the guard on, a caller is already walking the tree and needs no more than the stored
    // value.
    if (isUpdatingSelection_)
        return;
    // Must come before the parent's turn: it stores this node's selectionState_, which the parent
    // reads to work out its own.
    propagateSelectionToChildren(value);
    if (parent_)
        parent_->updateSelectionFromChildren();
    notifySelectionChanged();
}

void ScanNode::setSelectionState(NodeSelectionState state) {
    storeSelectionState(state);
}

void ScanNode::toggleSelection() {
    // A mixed folder becomes fully selected first; a second toggle clears it.
    setIsSelected(selectionState_ != NodeSelectionState::selected);
}

void ScanNode::propagateSelectionToChildren(bool value) {
    storeSelectionState(stateFor(value));
    if (!children_)
        return;
    for (const auto& child : *children_) {
        // Without the guard each child would climb back to this node and post its own
        // notification. With it, setIsSelected() stores only the child's flag, so the separate
        // recursive call sets the child's state and reaches its children.
        child->isUpdatingSelection_ = true;
        child->setIsSelected(value);
        child->propagateSelectionToChildren(value);
        child->isUpdatingSelection_ = false;
    }
}

// Reads only the stored states one level down, so the children must be up to date and the list
// must exist. One mixed child settles the answer, selected plus unselected gives mixed, and an
// empty list gives unselected.
NodeSelectionState ScanNode::stateImpliedByChildren() const {
    bool anySelected = false;
    bool anyUnselected = false;
    for (const auto& child : *children_) {
        switch (child->selectionState_) {
            case NodeSelectionState::selected:
                anySelected = true;
                break;
            case NodeSelectionState::unselected:
                anyUnselected = true;
                break;
            case NodeSelectionState::mixed:
                return NodeSelectionState::mixed;
        }
        if (anySelected && anyUnselected)
            return NodeSelectionState::mixed;
    }
    return anySelected ? NodeSelectionState::selected : NodeSelectionState::unselected;
}

void ScanNode::updateSelectionFromChildren() {
    if (!hasChildren())
        return;
    const NodeSelectionState state = stateImpliedByChildren();
    // A mixed state sets isSelected_ to true. Without the guard that call would push true down and
    // select the children that were off.
    isUpdatingSelection_ = true;
    storeSelectionState(state);
    setIsSelected(state != NodeSelectionState::unselected);
    isUpdatingSelection_ = false;
    if (parent_)
        parent_->updateSelectionFromChildren();
}

void ScanNode::notifySelectionChanged() {
    // Iterative walk: the announcement runs leaf to root, then the root posts once.
    for (ScanNode* node = this;; node = node->parent_) {
        // The empty write stores nothing but tells each ancestor's observers, whose selectedSize()
        // may have changed with a leaf below.
        node->announced([] {});
        if (!node->parent_)
            break;
    }
    platform::NotificationCenter::defaultCenter().post(kScanNodeSelectionChangedNotification);
}

void ScanNode::setSelectionStateIfChanged(NodeSelectionState state) {
    if (selectionState_ != state)
        storeSelectionState(state);
}

// Updates this folder from its direct children and goes no further up; the recursive callers reach
// the parents on their way back. Values that already fit are not written again, which spares
// observers.
NodeSelectionState ScanNode::recomputeSelectionState() {
    if (!hasChildren())
        return selectionState_;
    const NodeSelectionState state = stateImpliedByChildren();
    const bool selected = state != NodeSelectionState::unselected;
    if (isSelected_ != selected) {
        const bool wasUpdating = std::exchange(isUpdatingSelection_, true);
        setIsSelected(selected);
        isUpdatingSelection_ = wasUpdating;
    }
    setSelectionStateIfChanged(state);
    return state;
}

// Keeps flag and state in step but leaves the folders above to the caller.
void ScanNode::assignLeafSelection(bool value) {
    if (isSelected_ != value) {
        const bool wasUpdating = std::exchange(isUpdatingSelection_, true);
        setIsSelected(value);
        isUpdatingSelection_ = wasUpdating;
    }
    setSelectionStateIfChanged(stateFor(value));
}

// A folder's own default is ignored: its children are restored first and the folder follows from
// them.
NodeSelectionState ScanNode::restoreDefaultSelection() {
    if (hasChildren()) {
        for (const auto& child : *children_)
            child->restoreDefaultSelection();
        return recomputeSelectionState();
    }
    assignLeafSelection(isDefaultSelected_);
    return selectionState_;
}

// Top-down works here because the whole subtree gets one value, so nothing has to be recomputed
// from the children.
void ScanNode::setSelectedRecursively(bool value) {
    assignLeafSelection(value);
    if (!children_)
        return;
    for (const auto& child : *children_)
        child->setSelectedRecursively(value);
}

void ScanNode::selectSafeRemovalCandidates() {
    if (hasChildren()) {
        for (const auto& child : *children_)
            child->selectSafeRemovalCandidates();
        recomputeSelectionState();
        return;
    }
    // Also clears leaves that are no candidates, whatever was selected before.
    assignLeafSelection(isSafeRemovalCandidate());
}

void ScanNode::applySelectedPaths(const std::set<std::string>& paths) {
    if (hasChildren()) {
        for (const auto& child : *children_)
            child->applySelectedPaths(paths);
        recomputeSelectionState();
        return;
    }
    // A leaf without a path cannot be named in the set and so ends up unselected.
    assignLeafSelection(path_ && paths.count(*path_) > 0);
}

std::int64_t ScanNode::uncachedTotalSize() const {
    std::int64_t total = size_;
    if (children_) {
        // Asking the children through totalSize() fills their memos as well. A size of 10 with
        // children of 20 and 30 gives 60.
        for (const auto& child : *children_)
            total = saturatingAdd(total, child->totalSize());
    }
    return total;
}

// Ignores the memos all the way down, which lets checkInvariants() compare a stored total with a
// fresh one.
std::int64_t ScanNode::recomputedTotalSize() const {
    std::int64_t total = size_;
    if (children_) {
        for (const auto& child : *children_)
            total = saturatingAdd(total, child->recomputedTotalSize());
    }
    return total;
}

std::int64_t ScanNode::totalSize() const {
    if (!cachedTotalSize_)
        cachedTotalSize_ = uncachedTotalSize();
    return *cachedTotalSize_;
}

// Leaves out a folder's own size_: with 10 on the folder, a selected leaf of 20 and an unselected
// one of 30, this is 20 where totalSize() is 60. It is not memoised, because the selection
// changes.
std::int64_t ScanNode::selectedSize() const {
    if (children_) {
        std::int64_t total = 0;
        for (const auto& child : *children_)
            total = saturatingAdd(total, child->selectedSize());
        return total;
    }
    return isSelected_ ? size_ : 0;
}

bool ScanNode::isSafeRemovalCandidate() const {
    if (hasChildren() || !classification_ || requiresPrivilegedRemoval_)
        return false;
    // Confidence and recoverability play no part. Personal data and unknown content fall to the
    // default and are refused.
    switch (classification_->contentClass) {
        case RemovalContentClass::regenerableJunk:
        case RemovalContentClass::reclaimableArtifact:
        case RemovalContentClass::userDiscarded:
            return true;
        default:
            return false;
    }
}

bool ScanNode::hasUnselectedPersonalDataLeaf() const {
    if (!hasChildren())
        return isPersonalData(classification_) && !isSelected_;
    for (const auto& child : *children_) {
        if (child->hasUnselectedPersonalDataLeaf())
            return true;
    }
    return false;
}

bool ScanNode::hasNonDefaultLeaf() const {
    if (!hasChildren())
        return !isDefaultSelected_;
    for (const auto& child : *children_) {
        if (child->hasNonDefaultLeaf())
            return true;
    }
    return false;
}

void ScanNode::collectSelectedPaths(std::set<std::string>& into) const {
    // A folder's own path is not collected even when it is fully selected; only leaves count, and
    // those without a path are skipped.
    if (hasChildren()) {
        for (const auto& child : *children_)
            child->collectSelectedPaths(into);
        return;
    }
    if (isSelected_ && path_)
        into.insert(*path_);
}

std::set<std::string> ScanNode::selectedPaths() const {
    std::set<std::string> paths;
    collectSelectedPaths(paths);
    return paths;
}

std::string ScanNode::describe() const {
    std::string text = "node '" + name_ + "'";
    if (path_)
        text += " (" + *path_ + ")";
    return text;
}

// Gives an empty text when no check fails, otherwise the first problem found. Call it between
// selection changes: during one the guard is on and is itself reported.
std::string ScanNode::checkInvariants() const {
    if (isUpdatingSelection_)
        return describe() + ": selection guard left on";
    if (cachedTotalSize_ && *cachedTotalSize_ != recomputedTotalSize())
        return describe() + ": memoised total differs from its parts";
    if (hasChildren()) {
        for (const auto& child : *children_) {
            if (!child)
                return describe() + ": null child";
            if (child->parent_ != this)
                return child->describe() + ": parent link does not point at " + describe();
        }
        const NodeSelectionState implied = stateImpliedByChildren();
        if (selectionState_ != implied) {
            return describe() + ": state " + std::string(selectionStateName(selectionState_)) +
                   " but children imply " + std::string(selectionStateName(implied));
        }
        // A mixed folder must have isSelected_ true, as updateSelectionFromChildren() sets it.
        if (isSelected_ != (selectionState_ != NodeSelectionState::unselected))
            return describe() + ": isSelected disagrees with its state";
        for (const auto& child : *children_) {
            std::string problem = child->checkInvariants();
            if (!problem.empty())
                return problem;
        }
        return {};
    }
    if (selectionState_ == NodeSelectionState::mixed)
        return describe() + ": a leaf cannot be mixed";
    if (isSelected_ != (selectionState_ == NodeSelectionState::selected))
        return describe() + ": isSelected disagrees with its state";
    return {};
}

}  // namespace brivane
