// One node of a findings tree: a group, category or sub-category heading, or a leaf
// standing for one finding. Selection is three-state and flows down to the subtree
// and back up to the root. Nodes live on the main thread once a tree is handed over;
// create them through makeScanNode so their teardown always runs there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/signal.h"
#include "platform/core/uuid.h"
#include "platform/observe/change_notice.h"
#include "scan/removal_classification.h"

namespace brivane {

// Posted on the default notification centre once a selection edit has gone through a
// tree (see ScanNode::notifySelectionChanged).
inline constexpr const char kScanNodeSelectionChangedNotification[] = "ScanNodeSelectionChanged";

enum class NodeSelectionState : std::uint8_t {
    unselected,
    mixed,
    selected,
};

// "unselected", "mixed" or "selected", for trace lines.
std::string_view selectionStateName(NodeSelectionState state);

class ScanNode;
using ScanNodePtr = std::shared_ptr<ScanNode>;
using ScanNodeList = std::vector<ScanNodePtr>;

class ScanNode final {
  public:
    // What a node is made of; everything but the selection is fixed from then on.
    struct Fields {
        // Every member has a default, so callers name only what they set.
        std::string name = {};
        std::optional<std::string> path = {};
        std::string category = {};
        std::int64_t size = 0;
        std::optional<std::string> iconName = {};
        bool isDefaultSelected = false;
        bool requiresPrivilegedRemoval = false;
        std::optional<RemovalClassification> classification = {};
        std::optional<std::string> simctlRuntimeID = {};
        std::optional<ScanNodeList> children = {};
    };

    ~ScanNode();
    ScanNode(const ScanNode&) = delete;
    ScanNode& operator=(const ScanNode&) = delete;

    const platform::Uuid& id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& path() const { return path_; }
    const std::string& category() const { return category_; }
    const std::optional<std::string>& iconName() const { return iconName_; }
    std::int64_t size() const { return size_; }
    bool isDefaultSelected() const { return isDefaultSelected_; }
    bool requiresPrivilegedRemoval() const { return requiresPrivilegedRemoval_; }
    const std::optional<RemovalClassification>& classification() const { return classification_; }
    const std::optional<std::string>& simctlRuntimeID() const { return simctlRuntimeID_; }
    // Absent for a leaf.
    const std::optional<ScanNodeList>& children() const { return children_; }
    // Null for a root, and once the parent is gone.
    ScanNode* parent() const { return parent_; }

    bool isSelected() const { return isSelected_; }
    NodeSelectionState selectionState() const { return selectionState_; }
    bool isUpdatingSelection() const { return isUpdatingSelection_; }
    void setIsUpdatingSelection(bool value) { isUpdatingSelection_ = value; }

    // Sent before a published value (children, isSelected, selectionState) is written,
    // and as the change announcement of notifySelectionChanged. Main thread only.
    platform::Signal<>& objectWillChange();
    // The same changes, once written: one delivery per main-queue turn.
    platform::ChangeNotice<>& objectDidChange();

    // The user's edit: stores the flag and, unless a selection walk is under way, pushes
    // it through the subtree, recomputes every ancestor and notifies. Storing the same
    // value again repeats all of that.
    void setIsSelected(bool value);
    // Raw write of the shown state; the walks below keep it consistent.
    void setSelectionState(NodeSelectionState state);

    void toggleSelection();
    void propagateSelectionToChildren(bool value);
    void updateSelectionFromChildren();
    // Announces the change from this node up to the root, which posts
    // kScanNodeSelectionChangedNotification on the default notification centre.
    void notifySelectionChanged();
    void setSelectionStateIfChanged(NodeSelectionState state);
    NodeSelectionState recomputeSelectionState();

    // Bulk edits: they rewrite the subtree only, touch no ancestor and post nothing. A
    // caller editing a live tree follows them with the parent's
    // updateSelectionFromChildren and this node's notifySelectionChanged.
    NodeSelectionState restoreDefaultSelection();
    void setSelectedRecursively(bool value);
    void selectSafeRemovalCandidates();
    void applySelectedPaths(const std::set<std::string>& paths);

    // Own size plus the children's totals, computed once. A sum beyond the range of
    // Int64 stops at its end instead of overflowing.
    std::int64_t totalSize() const;
    std::int64_t selectedSize() const;
    bool isSafeRemovalCandidate() const;
    bool hasUnselectedPersonalDataLeaf() const;
    bool hasNonDefaultLeaf() const;
    std::set<std::string> selectedPaths() const;

    // Checks the whole subtree: parent links, inner states implied by their children,
    // isSelected agreeing with the state, no walk left half done, memoised totals.
    // Returns the first violation found, or an empty text.
    std::string checkInvariants() const;

  private:
    friend ScanNodePtr makeScanNode(Fields fields);
    explicit ScanNode(Fields&& fields);

    bool hasChildren() const { return children_ && !children_->empty(); }
    NodeSelectionState stateImpliedByChildren() const;
    void storeIsSelected(bool value);
    void storeSelectionState(NodeSelectionState state);
    // Stores the flag under the guard when it differs, then the matching state if that
    // differs: the compare-before-write of the bulk edits.
    void assignLeafSelection(bool value);
    void collectSelectedPaths(std::set<std::string>& into) const;
    std::int64_t uncachedTotalSize() const;
    // The same sum without reading or filling any memo, for the consistency check.
    std::int64_t recomputedTotalSize() const;
    std::string describe() const;

    platform::Uuid id_;
    std::string name_;
    std::optional<std::string> path_;
    std::string category_;
    std::optional<std::string> iconName_;
    std::int64_t size_ = 0;
    bool isDefaultSelected_ = false;
    bool requiresPrivilegedRemoval_ = false;
    std::optional<RemovalClassification> classification_;
    std::optional<std::string> simctlRuntimeID_;
    std::optional<ScanNodeList> children_;
    bool isSelected_ = false;
    NodeSelectionState selectionState_ = NodeSelectionState::unselected;
    // Cleared by the parent's destructor, so a child kept alive elsewhere never points
    // at a dead parent.
    ScanNode* parent_ = nullptr;
    bool isUpdatingSelection_ = false;
    mutable std::optional<std::int64_t> cachedTotalSize_;
    struct Observers {
        platform::Signal<> willChange;
        platform::ChangeNotice<> didChange;
    };
    // Sends both notices around a write.
    template <class Write>
    void announced(Write&& write);
    // Made on first use: most nodes of a large tree are never observed.
    std::unique_ptr<Observers> observers_;
};

// The only way to make a node. Children get this node as their parent, and an inner
// node starts in the state its children imply. Whatever thread drops the last
// reference, the node is destroyed on the main thread.
ScanNodePtr makeScanNode(ScanNode::Fields fields);

}  // namespace brivane
