#include "smartcare/viewmodel/scan_detail_file_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

// The rows' sort keys: name keys made once and only when a comparison needs one (by size,
// only ties do). By name every key is needed: they are made up front, on several threads
// for a long list. A long list's first paint waits on this, so nothing is allocated that
// the order does not need.
class NameKeys {
  public:
    NameKeys(const ScanNodeList& nodes, ScanDetailSortOrder order) : nodes_(nodes) {
        if (order != ScanDetailSortOrder::name)
            return;
        auto keys = platform::finderSortKeys(
            nodes.size(), [&](std::size_t i) -> std::string_view { return nodes[i]->name(); });
        names_.reserve(keys.size());
        for (auto& key : keys)
            names_.emplace_back(std::move(key));
    }
    const std::string& operator[](std::size_t i) {
        if (names_.empty())
            names_.resize(nodes_.size());
        if (!names_[i])
            names_[i] = platform::finderSortKey(nodes_[i]->name());
        return *names_[i];
    }

  private:
    const ScanNodeList& nodes_;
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
    ScanNodeList found;
    if (!query.empty()) {
        const std::string folded = platform::normalizeNFC(platform::foldCase(query));
        for (const auto& child : children) {
            if (matchesFolded(*child, folded))
                found.push_back(child);
        }
    }
    const ScanNodeList& kept = query.empty() ? children : found;
    NameKeys names(kept, order);
    struct Record {
        std::int64_t size = 0;
        std::uint32_t index = 0;
    };
    std::vector<Record> records(kept.size());
    const bool bySize = order == ScanDetailSortOrder::size;
    for (std::size_t i = 0; i < kept.size(); ++i)
        records[i] = {bySize ? kept[i]->totalSize() : 0, static_cast<std::uint32_t>(i)};
    const bool ascending = direction == ClutterSortDirection::ascending;
    // By size when asked, then by name, the two reversed for descending; equal rows keep
    // the category's order in either direction, as a stable sort would.
    if (bySize) {
        // Sizes alone first, a comparison of two integers; then each run of equal sizes
        // by name, which keeps the run's category order among equal names.
        if (ascending) {
            std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
                return a.size != b.size ? a.size < b.size : a.index < b.index;
            });
        } else {
            std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
                return a.size != b.size ? a.size > b.size : a.index < b.index;
            });
        }
        for (auto run = records.begin(); run != records.end();) {
            const auto end = std::find_if(run, records.end(),
                                          [&](const Record& r) { return r.size != run->size; });
            if (end - run > 1) {
                std::stable_sort(run, end, [&](const Record& a, const Record& b) {
                    const int byName = names[a.index].compare(names[b.index]);
                    return ascending ? byName < 0 : byName > 0;
                });
            }
            run = end;
        }
    } else {
        std::sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
            if (const int byName = names[a.index].compare(names[b.index]); byName != 0)
                return ascending ? byName < 0 : byName > 0;
            return a.index < b.index;
        });
    }
    // Each row's share of its node is taken in the category's order, the order the nodes
    // were made in: taken in the sorted order, every one would be a miss of its own.
    std::vector<std::uint32_t> place(kept.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        place[records[i].index] = static_cast<std::uint32_t>(i);
    ScanNodeList rows(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        rows[place[i]] = kept[i];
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
