/*
 * Derives what the junk manager shows from scanned nodes: selection states, safety tiers,
 * descriptions, search results and footer texts. Search text goes through junkSearchQuery first,
 * and nodeMatchesQuery then tests nodes against the result, either for filteredSortedChildren or
 * inside the arrangement given to a file table. The footer takes two steps: junkFooterFigures
 * walks the trees for counts and bytes, and junkManagerFooter turns such figures into texts and a
 * button state. Names are classified by ordered substring tests, so the first hit wins and moving
 * a test changes results. No state is kept here; restoreRecommendedSelection and clearSelection
 * change the selection held in the nodes.
 */
#include "junk/viewmodel/junk_manager_rules.h"

#include "junk/viewmodel/junk_node_queries.h"
#include "platform/core/file_url.h"
#include "platform/text/list_format.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

// Both sides must already be lower case: the search is exact, so a capital letter in the part
// would never match a lowercased text.
bool lowerContains(const std::string& lower, std::string_view part) {
    return lower.find(part) != std::string::npos;
}

// Takes the text as it stands, so callers pass the original name here and the lowercased copy to
// lowerContains.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return platform::caseInsensitiveContains(text, part);
}

// A "%lld · %@" text with the count in the locale's decimal style.
std::string numberedText(std::string format, int count, const std::string& size) {
    // The count goes in first, as localized text, so that only the size placeholder is left for
    // formatString. With 12 and "3 MB", "Selected %lld · %@" becomes "Selected 12 · %@" and then
    // "Selected 12 · 3 MB".
    const std::string_view marker = "%lld";
    const auto at = format.find(marker);
    // A translation without the marker is still used; it just shows no count.
    if (at != std::string::npos)
        format.replace(at, marker.size(), platform::localizedDecimal(count));
    return platform::formatString(format, size);
}

}  // namespace

// Folds the states of several nodes into one. A mixed node clears both flags, so a single one
// makes the whole result mixed, as does one selected node beside one unselected.
NodeSelectionState combinedSelectionState(const ScanNodeList& nodes) {
    // Without this test an empty list would leave both flags true and be reported as selected.
    if (nodes.empty())
        return NodeSelectionState::unselected;
    bool allSelected = true;
    bool allUnselected = true;
    for (const auto& node : nodes) {
        allSelected = allSelected && node->selectionState() == NodeSelectionState::selected;
        allUnselected = allUnselected && node->selectionState() == NodeSelectionState::unselected;
    }
    if (allSelected)
        return NodeSelectionState::selected;
    return allUnselected ? NodeSelectionState::unselected : NodeSelectionState::mixed;
}

// Picks the tier from the category first and looks at the name only for Xcode junk. The name tests
// run from the most careful tier down, so a name that fits several gets the stricter one.
JunkSafetyTier safetyTierForNode(std::string_view name, JunkCleanupManagerCategory category) {
    if (category == JunkCleanupManagerCategory::universalBinaries)
        return JunkSafetyTier::confirm;
    if (category != JunkCleanupManagerCategory::xcodeJunk)
        return JunkSafetyTier::caution;
    const std::string lower = platform::lowercased(name);
    // Tested before "simulator" and "cache": "Simulator Runtime" contains both "runtime" and
    // "simulator" and must end as confirm, not caution.
    if (lowerContains(lower, "archive") || lowerContains(lower, "runtime"))
        return JunkSafetyTier::confirm;
    if (lowerContains(lower, "device support") || lowerContains(lower, "simulator"))
        return JunkSafetyTier::caution;
    // Must stay above the cache test, or a name such as "Derived Data Cache" would become
    // recommended instead of rebuildable.
    if (lowerContains(lower, "derived data"))
        return JunkSafetyTier::rebuildable;
    // The localized keywords are matched against the original name, the English word against the
    // lowercased one.
    if (lowerContains(lower, "cache") || containsIgnoringCase(name, chineseCacheKeyword()) ||
        containsIgnoringCase(name, chineseLogKeyword()))
        return JunkSafetyTier::recommended;
    // A name that no test knows gets caution, so a new kind of Xcode item is not recommended by
    // accident.
    return JunkSafetyTier::caution;
}

bool showsSafetyBadge(JunkCleanupManagerCategory category) {
    return category == JunkCleanupManagerCategory::universalBinaries ||
           category == JunkCleanupManagerCategory::xcodeJunk;
}

namespace {

// Running figures of one walk. atDefault starts true and can only turn false, so a tree without
// leaves counts as being at its default.
struct LeafSelectionTally {
    int leaves = 0;
    int selected = 0;
    bool atDefault = true;
};

// The three figures of the selection mode in one walk: a long list's nodes are read once.
void tallyLeafSelection(const ScanNode& node, LeafSelectionTally& tally) {
    // Below this test the child list is dereferenced unchecked, so isJunkLeaf has to hold for
    // every node that has no list.
    if (isJunkLeaf(node)) {
        ++tally.leaves;
        tally.selected += node.isSelected() ? 1 : 0;
        // A leaf breaks the default in either direction: selected though not recommended, or
        // recommended but switched off.
        tally.atDefault = tally.atDefault && node.isSelected() == node.isDefaultSelected();
        return;
    }
    for (const auto& child : *node.children())
        tallyLeafSelection(*child, tally);
}

}  // namespace

// Names the selection under a node from its leaves alone; the order of the tests settles the cases
// where two modes fit.
JunkSelectionMode junkSelectionMode(const ScanNode& node) {
    LeafSelectionTally tally;
    tallyLeafSelection(node, tally);
    // Comes before the default test: when nothing is recommended and nothing is selected, the tree
    // is at its default too, yet reads as none.
    if (tally.selected == 0)
        return JunkSelectionMode::none;
    // Comes before the count: three of three leaves selected, all by recommendation, is
    // smartDefault; all is reported only when at least one of them was not recommended.
    if (tally.atDefault)
        return JunkSelectionMode::smartDefault;
    // With three leaves, two selected and one of those not recommended, the result is manual.
    return tally.selected == tally.leaves ? JunkSelectionMode::all : JunkSelectionMode::manual;
}

std::string title(JunkSelectionMode mode) {
    switch (mode) {
        case JunkSelectionMode::smartDefault:
            return platform::L("junk.cleanup.selection.smart", "Smart Default");
        case JunkSelectionMode::all:
            return platform::L("common.select_all", "Select All");
        case JunkSelectionMode::none:
            return platform::L("junk.cleanup.selection.none", "None");
        case JunkSelectionMode::manual:
            return platform::L("common.manual", "Manual");
    }
    // Reached only by a value outside the enum. The switch has no default label, so compilers that
    // check switches can report a mode added later.
    return {};
}

std::string detailText(JunkSelectionMode mode) {
    switch (mode) {
        case JunkSelectionMode::smartDefault:
            return platform::L(
                "junk.cleanup.selection.smart_detail",
                "Uses scanner recommendations and selects only relatively safe items");
        case JunkSelectionMode::all:
            return platform::L("junk.cleanup.selection.all_detail",
                               "All items in this category will be cleaned");
        case JunkSelectionMode::none:
            return platform::L("junk.cleanup.selection.none_detail",
                               "This category will not be cleaned");
        case JunkSelectionMode::manual:
            return platform::L("junk.cleanup.selection.manual_detail", "Adjusted file by file");
    }
    return {};
}

// Either test is enough to offer the restore; isAtDefaultSelection is consulted only when no leaf
// differs from its default.
bool offersRestoreRecommended(const ScanNode& node) {
    return node.hasNonDefaultLeaf() || !isAtDefaultSelection(node);
}

// Gives the form nodeMatchesQuery expects. Text made only of whitespace becomes empty, which means
// no filter.
std::string junkSearchQuery(std::string_view searchText) {
    return platform::lowercased(platform::trimmingWhitespace(searchText));
}

// The query must be lowercased already, since only the node's texts are lowercased here. A node
// matches by itself or through any descendant, so a folder stays in the list when just one file
// deep inside it fits.
bool nodeMatchesQuery(const ScanNode& node, std::string_view query) {
    if (query.empty())
        return true;
    // The node's own texts are tried first; its subtree is walked only if they fail. A query
    // without any hit therefore visits every node below.
    if (lowerContains(platform::lowercased(node.name()), query) ||
        lowerContains(platform::lowercased(node.category()), query) ||
        (node.path() && lowerContains(platform::lowercased(*node.path()), query)))
        return true;
    if (node.children()) {
        for (const auto& child : *node.children()) {
            if (nodeMatchesQuery(*child, query))
                return true;
        }
    }
    return false;
}

// Works on a copy, so the caller's order stays as it was. Only this level is filtered: a kept node
// still has all its children, including those that do not match.
ScanNodeList filteredSortedChildren(const ScanNodeList& nodes, std::string_view query,
                                    JunkManagerSortOrder order) {
    ScanNodeList sorted = nodes;
    sortNodes(sorted, order);
    if (query.empty())
        return sorted;
    ScanNodeList kept;
    // Filtering after the sort keeps the sorted order, so no second sort is needed.
    for (const auto& node : sorted) {
        if (nodeMatchesQuery(*node, query))
            kept.push_back(node);
    }
    return kept;
}

// Packs filter and sort into callbacks for a file table. They outlive this call, so the query is
// moved into its lambda and the order is captured by value.
JunkFileTableArrangement junkManagerArrangement(std::string query, JunkManagerSortOrder order) {
    JunkFileTableArrangement arrangement;
    // An empty query leaves keep unset instead of installing a filter that accepts everything.
    if (!query.empty()) {
        arrangement.keep = [query = std::move(query)](const ScanNode& node) {
            return nodeMatchesQuery(node, query);
        };
    }
    arrangement.order = [order](ScanNodeList& nodes) { sortNodes(nodes, order); };
    // A screen shows a few rows of a long list: the names decide only among those read.
    arrangement.orderButRuns = [order](ScanNodeList& nodes) {
        return sortNodesButNameRuns(nodes, order);
    };
    // Partner of orderButRuns: it puts one of the runs left open there into name order, so the two
    // must be changed together.
    arrangement.finishRun = sortRunByName;
    return arrangement;
}

// Finds the text for a known kind of Xcode item. Specific names are tested before the general
// words they contain. The order differs from safetyTierForNode, so a change in one does not carry
// over to the other.
std::optional<std::string> xcodeJunkDescription(std::string_view name) {
    const std::string lower = platform::lowercased(name);
    // Both spellings contain "cache" and would otherwise end in the general cache text at the
    // bottom.
    if (lowerContains(lower, "module cache") || lowerContains(lower, "modulecache"))
        return platform::L("junk.cleanup.xcode_description.module_cache",
                           "Swift/Clang module caches will be rebuilt automatically. The first "
                           "build after cleanup may be slower.");
    if (lowerContains(lower, "derived data"))
        return platform::L("junk.cleanup.xcode_description.derived_data",
                           "Project indexes, build products, and debug data will be rebuilt on "
                           "the next build. Confirm no project is currently building before "
                           "cleaning.");
    // Before the simulator test, so "Simulator Runtime" gets the runtime text and not the one
    // about device data.
    if (lowerContains(lower, "runtime"))
        return platform::L("junk.cleanup.xcode_description.runtime",
                           "Full simulator runtimes are usually large. Clean only after "
                           "confirming you no longer need that iOS/tvOS/watchOS version.");
    if (lowerContains(lower, "device support"))
        return platform::L("junk.cleanup.xcode_description.device_support",
                           "Device symbols and support files help Xcode connect to older "
                           "devices. Clean only system versions you no longer use.");
    if (lowerContains(lower, "simulator"))
        return platform::L("junk.cleanup.xcode_description.simulator",
                           "Simulator device data includes installed apps, sandboxes, and "
                           "state. Clean only simulators you no longer use.");
    if (lowerContains(lower, "archive"))
        return platform::L("junk.cleanup.xcode_description.archive",
                           "Archives may contain release records, dSYM files, and exported "
                           "artifacts. Clean only after backing them up or confirming they are "
                           "no longer needed.");
    // A name with both "log" and "cache" in it gets the log text, because this test comes first.
    if (containsIgnoringCase(name, chineseLogKeyword()) || containsIgnoringCase(name, "log"))
        return platform::L("junk.cleanup.xcode_description.logs",
                           "Device debug logs are usually safe to delete and do not affect "
                           "project source code or release artifacts.");
    // Has to precede the general cache test, which "documentation cache" would also pass.
    if (containsIgnoringCase(name, chineseDocumentCacheKeyword()) ||
        containsIgnoringCase(name, "documentation cache"))
        return platform::L("junk.cleanup.xcode_description.documentation_cache",
                           "Xcode documentation index caches can be regenerated. Documentation "
                           "may need to reload after cleanup.");
    if (containsIgnoringCase(name, chineseCacheKeyword()) || lowerContains(lower, "cache"))
        return platform::L("junk.cleanup.xcode_description.cache",
                           "Xcode runtime caches and temporary data. They are rebuilt "
                           "automatically on the next build.");
    // No text is a normal outcome: junkDetailDescription then goes on with its own tests.
    return std::nullopt;
}

// Always yields a text, from the most specific source to a general default. The category decides
// only whether the Xcode descriptions are tried first.
std::string junkDetailDescription(std::string_view name, JunkCleanupManagerCategory category) {
    // A lambda because two branches need this text, and it is looked up only when one of them is
    // taken.
    const auto universal = [] {
        return platform::L("junk.cleanup.detail.description.universal_binaries",
                           "These items are thinnable Mach-O architecture slices inside app "
                           "bundles; the app bundle or binary file itself will not be directly "
                           "deleted.");
    };
    if (category == JunkCleanupManagerCategory::xcodeJunk) {
        if (auto text = xcodeJunkDescription(name))
            return *text;
        if (isUniversalBinaryRootName(name))
            return universal();
        // This search is case-sensitive, unlike the others. An Xcode item that misses it falls
        // through to the general tests below.
        if (name.find("Xcode") != std::string_view::npos)
            return platform::L("junk.cleanup.detail.description.xcode",
                               "Review caches, Derived Data, device support files, and "
                               "simulator-related content generated by Xcode.");
    } else if (isUniversalBinaryRootName(name)) {
        return universal();
    }
    // Xcode names with cache or log words were answered above, so these two tests serve the other
    // categories. Being first, this one also takes a name like "Mail Cache" before the mail test.
    if (containsIgnoringCase(name, chineseCacheKeyword()) || containsIgnoringCase(name, "cache"))
        return platform::L("junk.cleanup.detail.description.cache",
                           "Cache files help apps load faster and can usually be safely tidied "
                           "after long-term accumulation.");
    if (containsIgnoringCase(name, chineseLogKeyword()) || containsIgnoringCase(name, "log"))
        return platform::L("junk.cleanup.detail.description.logs",
                           "Log files record runtime status. Cleaning older logs can free space.");
    // The trash word: U+5E9F U+7EB8 U+7BD3.
    if (containsIgnoringCase(name, "\u5e9f\u7eb8\u7bd3") || containsIgnoringCase(name, "trash"))
        return platform::L("junk.cleanup.detail.description.trash",
                           "Files in Trash still take up disk space. Confirm you no longer need "
                           "them before processing.");
    if (containsIgnoringCase(name, chineseMailKeyword()) || containsIgnoringCase(name, "mail"))
        return platform::L("junk.cleanup.detail.description.mail",
                           "These are local Mail attachment or Mail download caches.");
    return platform::L("junk.cleanup.detail.description.default",
                       "These items were found by the junk scan engine and can be selected or "
                       "deselected as needed.");
}

// The order matters: the parent works out its state from its children, so the node must be changed
// first, and the notification comes last so that listeners read the new state of both. A root has
// no parent to update.
void restoreRecommendedSelection(ScanNode& node) {
    node.restoreDefaultSelection();
    if (node.parent() != nullptr)
        node.parent()->updateSelectionFromChildren();
    node.notifySelectionChanged();
}

// Same sequence as restoreRecommendedSelection, but everything below the node ends unselected,
// recommended items included.
void clearSelection(ScanNode& node) {
    node.setSelectedRecursively(false);
    if (node.parent() != nullptr)
        node.parent()->updateSelectionFromChildren();
    node.notifySelectionChanged();
}

std::optional<std::string> nodeListSectionLabel(JunkCleanupManagerCategory category) {
    switch (category) {
        case JunkCleanupManagerCategory::systemJunk:
            return platform::L("junk.cleanup.manager.group_by_type", "By Type");
        case JunkCleanupManagerCategory::mailAttachments:
        case JunkCleanupManagerCategory::trashBins:
            return platform::L("junk.cleanup.manager.subitems", "Subitems");
        // These two categories have no label over their list, which is told apart from an empty
        // label by nullopt.
        case JunkCleanupManagerCategory::universalBinaries:
        case JunkCleanupManagerCategory::xcodeJunk:
            return std::nullopt;
    }
    return std::nullopt;
}

std::string emptyCategoryMessage(JunkCleanupManagerCategory category) {
    return platform::Lf("junk.cleanup.manager.empty_category", "This scan did not find any %@.",
                        title(category));
}

std::string noMatchingFilesMessage() {
    return platform::L("junk.cleanup.manager.no_matching_files", "No matching files.");
}

// The special wording needs both conditions; with the category rail shown, the button reads Remove
// whatever the category.
std::string removeButtonTitle(bool showsCategoryRail, JunkCleanupManagerCategory category) {
    if (!showsCategoryRail && category == JunkCleanupManagerCategory::universalBinaries)
        return platform::L("junk.cleanup.manager.safe_remove_button", "Safe Remove");
    return platform::L("common.remove", "Remove");
}

namespace {

// The node's selected bytes; its leaves counted into the figures on the way.
std::int64_t tallyFooter(const ScanNode& node, JunkSelectedBytes bytes, JunkFooterFigures& into) {
    // A node with an empty child list counts as a leaf, just like one without a list. Only leaves
    // are asked whether they are selected; the state of the folders above them plays no part.
    const auto& children = node.children();
    if (!children || children->empty()) {
        ++into.leaves;
        if (!node.isSelected())
            return 0;
        ++into.selectedLeaves;
        if (bytes == JunkSelectedBytes::leafTotal)
            return node.totalSize();
        // Outside leafTotal, a selected node with an empty child list adds to the selected count
        // but contributes 0 bytes; one without a list contributes its size.
        return children ? 0 : node.size();
    }
    std::int64_t total = 0;
    for (const auto& child : *children)
        total = saturatingAdd(total, tallyFooter(*child, bytes, into));
    return total;
}

}  // namespace

// Each walk returns its selected bytes and raises the leaf counts in the same object directly, so
// one pass yields all the figures. No roots leaves them at their initial values.
JunkFooterFigures junkFooterFigures(const ScanNodeList& roots, JunkSelectedBytes bytes) {
    JunkFooterFigures figures;
    for (const auto& root : roots)
        figures.selectedSize += tallyFooter(*root, bytes, figures);
    return figures;
}

// Builds the texts from figures the caller has already worked out; it reads no nodes.
JunkManagerFooter junkManagerFooter(int selectedCount, std::int64_t selectedSize, int totalCount,
                                    std::int64_t totalSize, bool showsCategoryRail,
                                    JunkCleanupManagerCategory category,
                                    const std::optional<std::string>& completionTitle,
                                    JunkTrashShare selectedTrash) {
    JunkManagerFooter footer;
    // With no selected trash items the text is left unset, so the footer has nothing to say about
    // emptying the Trash.
    if (selectedTrash.count > 0)
        footer.trashText = emptiesTrashText(selectedTrash.count, selectedTrash.bytes);
    footer.selectedText =
        numberedText(platform::L("junk.cleanup.global.selected", "Selected %lld · %@"),
                     selectedCount, formatByteCount(selectedSize));
    footer.totalText = numberedText(platform::L("junk.cleanup.global.total", "of %lld · %@"),
                                    totalCount, formatByteCount(totalSize));
    // A completion title replaces the removal wording entirely, whatever the rail or category.
    footer.buttonTitle =
        completionTitle ? *completionTitle : removeButtonTitle(showsCategoryRail, category);
    // With a completion title the button works even at a count of 0, since it then closes the
    // manager and needs no selection.
    footer.buttonEnabled = completionTitle.has_value() || selectedCount > 0;
    return footer;
}

// Names a running backup operation by app and binary. An app path ending in "Demo.app" and a
// binary path ending in "Helper" give "Demo · Helper".
std::string backupOperationName(const std::vector<UniversalBinaryThinningReceipt>& receipts,
                                const platform::Uuid& id) {
    for (const auto& receipt : receipts) {
        if (receipt.id == id) {
            const platform::FileURL app(receipt.appPath);
            return app.deletingPathExtension().lastPathComponent() + " \u00b7 " +
                   platform::FileURL(receipt.binaryPath).lastPathComponent();
        }
    }
    // Reached when no receipt has this id, an empty list included, so the card still has a title.
    return platform::L("junk.universal.backup.operation.processing_backup", "Processing backup");
}

}  // namespace brivane
