#include "junk/viewmodel/junk_file_table_model.h"

#include <algorithm>
#include <utility>

#include "junk/viewmodel/junk_node_list_model.h"

namespace brivane {

void JunkFileTableModel::show(ScanNodeList nodes, const JunkFileTableArrangement& arrangement) {
    // The list is the caller's to give up: kept nodes move, and only the dropped ones
    // give up their share.
    if (arrangement.keep) {
        std::erase_if(nodes, [&](const ScanNodePtr& node) { return !arrangement.keep(*node); });
    }
    std::vector<Run> runs;
    if (arrangement.orderButRuns && arrangement.finishRun) {
        for (const auto& [first, last] : arrangement.orderButRuns(nodes))
            runs.push_back({first, last});
    } else if (arrangement.order) {
        arrangement.order(nodes);
    }
    std::vector<bool> expandable = expandableNodes(nodes);
    // A view reads whether each row has children as it lays the rows out: a run whose
    // rows differ there is put in order now, so that the answer follows the row's node.
    for (Run& run : runs) {
        const auto begin = expandable.begin() + static_cast<std::ptrdiff_t>(run.first);
        const auto end = expandable.begin() + static_cast<std::ptrdiff_t>(run.last);
        if (std::find(begin, end, !*begin) == end)
            continue;
        arrangement.finishRun(nodes.begin() + static_cast<std::ptrdiff_t>(run.first),
                              nodes.begin() + static_cast<std::ptrdiff_t>(run.last));
        for (std::size_t i = run.first; i < run.last; ++i) {
            const auto& children = nodes[i]->children();
            expandable[i] = children && !children->empty();
        }
        run.finished = true;
    }
    std::erase_if(runs, [](const Run& run) { return run.finished; });
    beginReset();
    children_.clear();
    expansions_.clear();
    base_ = nextId_;
    nextId_ += nodes.size();
    firstLevel_ = std::move(nodes);
    firstLevelExpandable_ = std::move(expandable);
    runs_ = std::move(runs);
    finishRun_ = runs_.empty() ? nullptr : arrangement.finishRun;
    endReset();
}

const ScanNodeList& JunkFileTableModel::firstLevel() const {
    for (const Run& run : runs_)
        finishRunAt(run.first);
    return firstLevel_;
}

void JunkFileTableModel::finishRunAt(std::size_t position) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), position,
                         [](std::size_t at, const Run& run) { return at < run.first; });
    if (after == runs_.begin())
        return;
    Run& run = *std::prev(after);
    if (run.finished || position >= run.last)
        return;
    run.finished = true;
    finishRun_(firstLevel_.begin() + static_cast<std::ptrdiff_t>(run.first),
               firstLevel_.begin() + static_cast<std::ptrdiff_t>(run.last));
}

std::vector<bool> JunkFileTableModel::expandableNodes(const ScanNodeList& nodes) {
    // A view asks every first-level row whether it has children as it lays them out, and
    // in a sorted list the nodes lie scattered in memory: one miss per row, one after the
    // other. Read here once, a few rows ahead, the misses overlap; a node's children are
    // fixed once it is made, so the answer holds for as long as the row is shown.
    constexpr std::size_t kAhead = 16;
    std::vector<bool> expandable(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i + kAhead < nodes.size())
            __builtin_prefetch(&nodes[i + kAhead]->children());
        const auto& children = nodes[i]->children();
        expandable[i] = children && !children->empty();
    }
    return expandable;
}

const ScanNode* JunkFileTableModel::nodeAt(platform::RowId row) const {
    if (isFirstLevel(row)) {
        finishRunAt(row - base_);
        return firstLevel_[row - base_].get();
    }
    const auto found = children_.find(row);
    return found != children_.end() ? found->second.node : nullptr;
}

bool JunkFileTableModel::isExpandable(platform::RowId row) const {
    if (isFirstLevel(row))
        return firstLevelExpandable_[row - base_];
    const ScanNode* node = nodeAt(row);
    return node != nullptr && node->children() && !node->children()->empty();
}

bool JunkFileTableModel::isLoaded(platform::RowId row) const {
    return expansions_.count(row) != 0;
}

bool JunkFileTableModel::loadChildren(platform::RowId row) {
    if (!isExpandable(row)) {
        return false;
    }
    if (isLoaded(row)) {
        return true;
    }
    Expansion expansion;
    expansion.held = *nodeAt(row)->children();
    const int count = static_cast<int>(expansion.held.size());
    beginInsertRows(row, 0, count - 1);
    expansion.children.reserve(expansion.held.size());
    for (int i = 0; i < count; ++i) {
        const platform::RowId id = nextId_++;
        children_.emplace(id, Child{expansion.held[static_cast<std::size_t>(i)].get(), row, i});
        expansion.children.push_back(id);
    }
    expansions_.emplace(row, std::move(expansion));
    endInsertRows();
    return true;
}

void JunkFileTableModel::unloadChildren(platform::RowId row) {
    const auto found = expansions_.find(row);
    if (found == expansions_.end()) {
        return;
    }
    const int count = static_cast<int>(found->second.children.size());
    if (count > 0) {
        beginRemoveRows(row, 0, count - 1);
    }
    const Expansion expansion = std::move(found->second);
    expansions_.erase(found);
    for (platform::RowId child : expansion.children) {
        drop(child);
    }
    if (count > 0) {
        endRemoveRows();
    }
}

void JunkFileTableModel::drop(platform::RowId row) {
    children_.erase(row);
    const auto found = expansions_.find(row);
    if (found == expansions_.end()) {
        return;
    }
    const Expansion expansion = std::move(found->second);
    expansions_.erase(found);
    for (platform::RowId child : expansion.children) {
        drop(child);
    }
}

void JunkFileTableModel::announceSelectionChange() {
    if (!firstLevel_.empty()) {
        announceRowsChanged(platform::kRootRow, 0, static_cast<int>(firstLevel_.size()) - 1);
    }
    for (const auto& [row, expansion] : expansions_) {
        if (!expansion.children.empty()) {
            announceRowsChanged(row, 0, static_cast<int>(expansion.children.size()) - 1);
        }
    }
}

int JunkFileTableModel::rowCount(platform::RowId parent) const {
    if (parent == platform::kRootRow) {
        return static_cast<int>(firstLevel_.size());
    }
    const auto found = expansions_.find(parent);
    return found != expansions_.end() ? static_cast<int>(found->second.children.size()) : 0;
}

platform::RowId JunkFileTableModel::childRow(platform::RowId parent, int position) const {
    if (position < 0 || position >= rowCount(parent)) {
        return platform::kRootRow;
    }
    if (parent == platform::kRootRow) {
        return base_ + static_cast<platform::RowId>(position);
    }
    return expansions_.at(parent).children[static_cast<std::size_t>(position)];
}

platform::RowId JunkFileTableModel::parentRow(platform::RowId row) const {
    const auto found = children_.find(row);
    return found != children_.end() ? found->second.parent : platform::kRootRow;
}

int JunkFileTableModel::rowIndex(platform::RowId row) const {
    if (isFirstLevel(row)) {
        return static_cast<int>(row - base_);
    }
    const auto found = children_.find(row);
    return found != children_.end() ? found->second.index : -1;
}

platform::RowCell JunkFileTableModel::cell(platform::RowId row, int) const {
    const ScanNode* node = nodeAt(row);
    return node != nullptr ? nodeRowCell(*node) : platform::RowCell{};
}

bool JunkFileTableModel::isCheckable(platform::RowId row, int) const {
    // Asked of every row as a view lays them out: a run's order does not change which
    // positions hold a node, so none is put in order for it.
    if (isFirstLevel(row))
        return firstLevel_[row - base_] != nullptr;
    return contains(row);
}

bool JunkFileTableModel::setCheck(platform::RowId row, int, platform::RowCheckState) {
    auto* node = const_cast<ScanNode*>(nodeAt(row));
    if (node == nullptr) {
        return false;
    }
    // The tree decides the new state: a fully selected node clears, anything else selects.
    node->toggleSelection();
    return true;
}

}  // namespace brivane
