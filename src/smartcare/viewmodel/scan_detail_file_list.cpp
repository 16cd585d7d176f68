#include "smartcare/viewmodel/scan_detail_file_list.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/text/text.h"

namespace brivane {

namespace {

// The query folded once; each name and path folded as it is tested.
bool matchesFolded(const ScanNode& node, const std::string& foldedQuery) {
    const auto holds = [&](std::string_view text) {
        return platform::normalizeNFC(platform::foldCase(text)).find(foldedQuery) !=
               std::string::npos;
    };
    if (holds(node.name()) || (node.path() && holds(*node.path())))
        return true;
    if (const auto& children = node.children()) {
        for (const auto& child : *children) {
            if (matchesFolded(*child, foldedQuery))
                return true;
        }
    }
    return false;
}

// The rows' sort keys: sizes read once, name keys made once and only when a comparison
// needs one (by size, only ties do).
class RowKeys {
  public:
    explicit RowKeys(const ScanNodeList& nodes) : nodes_(nodes), names_(nodes.size()) {
        sizes_.reserve(nodes.size());
        for (const auto& node : nodes)
            sizes_.push_back(node->totalSize());
    }
    // Ascending: by size when asked and the sizes differ, else by name.
    bool before(std::size_t a, std::size_t b, ScanDetailSortOrder order) {
        if (order == ScanDetailSortOrder::size && sizes_[a] != sizes_[b])
            return sizes_[a] < sizes_[b];
        return name(a) < name(b);
    }

  private:
    const std::string& name(std::size_t i) {
        if (!names_[i])
            names_[i] = platform::finderSortKey(nodes_[i]->name());
        return *names_[i];
    }
    const ScanNodeList& nodes_;
    std::vector<std::int64_t> sizes_;
    std::vector<std::optional<std::string>> names_;
};

}  // namespace

ScanDetailNavigation ScanDetailNavigation::choosingGroup(const ScanNode& group) {
    ScanDetailNavigation chosen;
    chosen.groupID = group.id();
    if (const auto& children = group.children(); children && !children->empty())
        chosen.categoryID = children->front()->id();
    return chosen;
}

ScanDetailNavigation ScanDetailNavigation::appearing(const ScanNodeList& groups) const {
    if (groupID || groups.empty())
        return *this;
    return choosingGroup(*groups.front());
}

ScanDetailNavigation ScanDetailNavigation::forModule(const ScanNodeList& groups) {
    return groups.empty() ? ScanDetailNavigation{} : choosingGroup(*groups.front());
}

ScanNodePtr ScanDetailNavigation::group(const ScanNodeList& groups) const {
    if (!groupID)
        return nullptr;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const ScanNodePtr& node) {
        return node->id() == *groupID;
    });
    return found == groups.end() ? nullptr : *found;
}

ScanNodePtr ScanDetailNavigation::category(const ScanNodeList& groups) const {
    const ScanNodePtr chosenGroup = group(groups);
    if (!chosenGroup || !categoryID || !chosenGroup->children())
        return nullptr;
    const auto& children = *chosenGroup->children();
    const auto found = std::find_if(children.begin(), children.end(), [&](const ScanNodePtr& node) {
        return node->id() == *categoryID;
    });
    return found == children.end() ? nullptr : *found;
}

std::int64_t scanDetailSelectedSize(const std::optional<ScanEngineResult>& result) {
    if (!result)
        return 0;
    std::int64_t total = 0;
    for (const auto& root : result->rootNodes)
        total += root->selectedSize();
    return total;
}

bool scanDetailFileOrder(const ScanNode& a, const ScanNode& b, ScanDetailSortOrder order,
                         ClutterSortDirection direction) {
    const auto before = [order](const ScanNode& x, const ScanNode& y) {
        if (order == ScanDetailSortOrder::size && x.totalSize() != y.totalSize())
            return x.totalSize() < y.totalSize();
        return platform::finderCompare(x.name(), y.name()) < 0;
    };
    return direction == ClutterSortDirection::ascending ? before(a, b) : before(b, a);
}

bool nodeMatchesSearch(const ScanNode& node, std::string_view query) {
    return matchesFolded(node, platform::normalizeNFC(platform::foldCase(query)));
}

ScanNodeList scanDetailFileRows(const ScanNodePtr& category, std::string_view searchText,
                                ScanDetailSortOrder order, ClutterSortDirection direction) {
    if (!category || !category->children())
        return {};
    const ScanNodeList& children = *category->children();
    const std::string query = platform::trimmingWhitespace(searchText);
    ScanNodeList kept;
    if (query.empty()) {
        kept = children;
    } else {
        const std::string folded = platform::normalizeNFC(platform::foldCase(query));
        for (const auto& child : children) {
            if (matchesFolded(*child, folded))
                kept.push_back(child);
        }
    }
    RowKeys keys(kept);
    std::vector<std::size_t> indices(kept.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    const bool ascending = direction == ClutterSortDirection::ascending;
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        return ascending ? keys.before(a, b, order) : keys.before(b, a, order);
    });
    ScanNodeList rows;
    rows.reserve(kept.size());
    for (std::size_t index : indices)
        rows.push_back(kept[index]);
    return rows;
}

void setSelectionInScope(ScanNode& node, bool selected) {
    node.setSelectedRecursively(selected);
    if (ScanNode* parent = node.parent())
        parent->updateSelectionFromChildren();
    node.notifySelectionChanged();
}

std::string checkedMenuLabel(const std::string& label, bool isCurrent) {
    return isCurrent ? "✓ " + label : label;
}

}  // namespace brivane
