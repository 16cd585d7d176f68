/*
 * Turns a flat list of findings into sorted nodes in two passes. The first files pointers to the
 * items into nested buckets by heading, numbering the buckets in the order they first appear. The
 * second makes nodes from the leaves upward, because a heading can be sorted by total size only
 * once its children exist. The buckets point into the caller's vector and copy no items, so that
 * vector must stay unchanged until the build returns.
 */
#include "scan/scan_tree_builder.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// An item whose semantic category equals this tag passes its semantic value to the leaf as the
// runtime ID.
constexpr const char* kSimulatorRuntimeTag = "simulator.runtime";

bool isAscii(const std::string& text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, compare
    // below 0x80 and pass as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Canonically equivalent texts have the same composed form; plain ASCII is its own.
std::string canonicalKey(const std::string& text) {
    return isAscii(text) ? text : platform::normalizeNFC(text);
}

// Heading text -> bucket number, in first-seen order. Most items repeat a handful of
// headings byte for byte, so the exact text is looked up before it is normalised.
class HeadingIndex {
  public:
    // The bucket of `text`, and whether it is new (numbered `count` then).
    std::pair<std::size_t, bool> find(const std::string& text, std::size_t count) {
        if (const auto exact = byText_.find(text); exact != byText_.end())
            return {exact->second, false};
        // An existing key is left alone, so a second spelling gets the first one's bucket. With
        // count 3, a new composed "é" gives {3, true}; the decomposed form then misses the exact
        // lookup but meets the same key and gives {3, false}.
        const auto [canonical, added] = byCanonicalKey_.try_emplace(canonicalKey(text), count);
        // Remembers this spelling too, so its next occurrence skips normalisation.
        byText_.emplace(text, canonical->second);
        return {canonical->second, added};
    }

  private:
    // May hold several spellings of one bucket, while the canonical map holds one key for each.
    std::unordered_map<std::string, std::size_t> byText_;
    std::unordered_map<std::string, std::size_t> byCanonicalKey_;
};

// Items under one sub-category heading, in input order. No name means the items sit directly under
// their category.
struct SubCategoryBucket {
    std::optional<std::string> name;
    std::vector<const ScanItem*> items;
};

struct CategoryBucket {
    std::string name;
    HeadingIndex index;
    // Position of the nameless bucket, kept apart from the index so that a missing sub-category
    // never merges with one whose text is empty.
    std::optional<std::size_t> withoutSubCategory;
    std::vector<SubCategoryBucket> subCategories;

    // The reference holds only until the next new sub-category, since growing the vector may move
    // its buckets.
    SubCategoryBucket& bucketFor(const std::optional<std::string>& subCategory) {
        if (!subCategory) {
            if (!withoutSubCategory) {
                withoutSubCategory = subCategories.size();
                subCategories.push_back({std::nullopt, {}});
            }
            return subCategories[*withoutSubCategory];
        }
        // The index hands out the current vector size as the new number, so the bucket must be
        // appended at once when `added` is true, or later numbers would point at the wrong place.
        const auto [at, added] = index.find(*subCategory, subCategories.size());
        if (added)
            subCategories.push_back({*subCategory, {}});
        return subCategories[at];
    }
};

struct GroupBucket {
    std::string name;
    HeadingIndex index;
    std::vector<CategoryBucket> categories;

    // Works as the sub-category lookup does, with the same limit on how long the reference holds.
    CategoryBucket& bucketFor(const std::string& category) {
        const auto [at, added] = index.find(category, categories.size());
        if (added)
            categories.push_back({category, {}, std::nullopt, {}});
        return categories[at];
    }
};

std::vector<GroupBucket> groupItems(const std::vector<ScanItem>& items) {
    std::vector<GroupBucket> groups;
    HeadingIndex index;
    for (const auto& item : items) {
        const auto [at, added] = index.find(item.group, groups.size());
        if (added)
            groups.push_back({item.group, {}, {}});
        // The references are used up within this one statement, before another item can make a
        // vector grow.
        groups[at].bucketFor(item.category).bucketFor(item.subCategory).items.push_back(&item);
    }
    return groups;
}

// Makes the node for one item. The trace is limited to preselected items whose category matches
// the localized user cache name byte for byte.
ScanNodePtr makeLeaf(const ScanItem& item, const std::string& userCacheCategory) {
    std::string path = item.url.path();
    if (item.isDefaultSelected && item.category == userCacheCategory) {
        platform::emitTrace(platform::TraceLine("tree.leaf.create")
                                .add("category", item.category)
                                .add("subCategory", item.subCategory.value_or("none"))
                                .add("selected", item.isDefaultSelected)
                                .add("path", path));
    }
    std::optional<std::string> runtimeID;
    if (item.semanticCategory == kSimulatorRuntimeTag)
        runtimeID = item.semanticValue;
    // The leaf's category is its nearest heading: the sub-category if there is one, otherwise the
    // category. The path is moved only here, after the trace has read it.
    return makeScanNode({
        .name = item.displayName ? *item.displayName : item.url.lastPathComponent(),
        .path = std::move(path),
        .category = item.subCategory ? *item.subCategory : item.category,
        .size = item.size,
        .iconName = std::nullopt,
        .isDefaultSelected = item.isDefaultSelected,
        .requiresPrivilegedRemoval = item.requiresPrivilegedRemoval,
        .classification = item.classification,
        .simctlRuntimeID = std::move(runtimeID),
        .children = std::nullopt,
    });
}

// Makes an inner node. Its `category` names the heading above it, except that a group passes its
// own name.
ScanNodePtr makeHeading(std::string name, std::optional<std::string> path, std::string category,
                        ScanNodeList children) {
    return makeScanNode({
        .name = std::move(name),
        .path = std::move(path),
        .category = std::move(category),
        .children = std::move(children),
    });
}

// Largest first, and stable: totals of 5, 9, 5 become 9 and then the two 5s in their earlier
// order.
void sortByTotalSize(ScanNodeList& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const ScanNodePtr& a, const ScanNodePtr& b) {
        return a->totalSize() > b->totalSize();
    });
}

// Input order decides which container wins, because the bucket's own list is never sorted, only
// the leaves made from it.
std::optional<std::string> firstContainerPath(const std::vector<const ScanItem*>& items) {
    for (const ScanItem* item : items) {
        if (item->containerURL)
            return item->containerURL->path();
    }
    return std::nullopt;
}

// Builds one category with its leaves and sub-category headings, sorting each list before it is
// moved into its parent.
ScanNodePtr buildCategory(const GroupBucket& group, const CategoryBucket& category,
                          const std::string& userCacheCategory) {
    ScanNodeList children;
    for (const auto& bucket : category.subCategories) {
        ScanNodeList leaves;
        leaves.reserve(bucket.items.size());
        for (const ScanItem* item : bucket.items)
            leaves.push_back(makeLeaf(*item, userCacheCategory));
        std::stable_sort(
            leaves.begin(), leaves.end(),
            [](const ScanNodePtr& a, const ScanNodePtr& b) { return a->size() > b->size(); });
        if (bucket.name) {
            children.push_back(makeHeading(*bucket.name, firstContainerPath(bucket.items),
                                           category.name, std::move(leaves)));
        } else {
            // Leaves without a sub-category become direct children and are sorted among the
            // headings below: leaves of 40 and 10 beside a sub-category totalling 30 come out as
            // 40, 30, 10.
            children.insert(children.end(), std::make_move_iterator(leaves.begin()),
                            std::make_move_iterator(leaves.end()));
        }
    }
    sortByTotalSize(children);
    return makeHeading(category.name, std::nullopt, group.name, std::move(children));
}

// Adds to the counters it is given, so the caller starts them at zero. A node with no children, or
// an empty list of them, counts as a leaf.
void countLeaves(const ScanNode& node, std::size_t& leaves, std::size_t& selected) {
    if (node.children() && !node.children()->empty()) {
        for (const auto& child : *node.children())
            countLeaves(*child, leaves, selected);
        return;
    }
    ++leaves;
    if (node.isSelected())
        ++selected;
}

void traceAudit(const ScanNodeList& roots) {
    for (const auto& root : roots) {
        // The dereference relies on every root being made by makeHeading, which always sets a
        // child list.
        for (const auto& category : *root->children()) {
            std::size_t leaves = 0;
            std::size_t selected = 0;
            countLeaves(*category, leaves, selected);
            platform::emitTrace(
                platform::TraceLine("tree.audit")
                    .add("group", root->name())
                    .add("category", category->name())
                    .add("leaves", leaves)
                    .add("selectedLeaves", selected)
                    .add("rootState", selectionStateName(root->selectionState()))
                    .add("categoryState", selectionStateName(category->selectionState())));
        }
    }
}

}  // namespace

ScanNodeList buildScanTree(const std::vector<ScanItem>& items) {
    if (items.empty())
        return {};
    // Looked up once per build and passed down, rather than once for each leaf.
    const std::string userCacheCategory =
        platform::L("junk.scan_task.user_cache_files.name", "User Cache Files");

    ScanNodeList roots;
    for (const auto& group : groupItems(items)) {
        ScanNodeList categories;
        categories.reserve(group.categories.size());
        for (const auto& category : group.categories)
            categories.push_back(buildCategory(group, category, userCacheCategory));
        sortByTotalSize(categories);
        roots.push_back(makeHeading(group.name, std::nullopt, group.name, std::move(categories)));
    }
    sortByTotalSize(roots);
    traceAudit(roots);
    return roots;
}

}  // namespace brivane
