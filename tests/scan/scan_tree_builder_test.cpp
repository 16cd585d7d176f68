/*
 * Checks how flat scan findings become a selection tree and how a result is rebuilt once some
 * paths are gone. buildScanTree() files findings under group, category and optional sub-category
 * nodes, orders siblings by total size and derives the parents' states from their leaves. The same
 * twelve findings serve the main tree test and the removal tests, so the totals, orders and counts
 * expected there depend on the sizes and input order in fixtureItems(). Selection changes are made
 * on the nodes, through toggleSelection(), and have to survive removingPaths().
 */
#include "scan/scan_tree_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/trace.h"
#include "scan/scan_engine_result.h"

namespace brivane {
namespace {

using State = NodeSelectionState;

// Sets no display name, so leaves are expected to take the last part of the path, such as
// "loose.db" for "/u/Caches/loose.db".
ScanItem item(const std::string& path, std::int64_t size, const std::string& group,
              const std::string& category, std::optional<std::string> subCategory, bool selected) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = size;
    item.group = group;
    item.category = category;
    item.subCategory = std::move(subCategory);
    item.isDefaultSelected = selected;
    return item;
}

// Keeps the list's order, so comparing the result checks the sorting as well.
std::vector<std::string> names(const ScanNodeList& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes)
        out.push_back(node->name());
    return out;
}

// Returns a reference into the node, or to one shared empty list for a leaf. The node has to
// outlive the reference.
const ScanNodeList& kids(const ScanNodePtr& node) {
    static const ScanNodeList none;
    return node->children() ? *node->children() : none;
}

// Gives the first problem found, or an empty string when the tree holds together. The parent check
// is added to checkInvariants() because a root must have no parent.
std::string checkAll(const ScanNodeList& roots) {
    for (const auto& root : roots) {
        if (std::string problem = root->checkInvariants(); !problem.empty())
            return problem;
        if (root->parent() != nullptr)
            return root->name() + ": a root with a parent";
    }
    return {};
}

// Put on one finding and compared on its leaf, to show that the classification is carried over.
const RemovalClassification kDerivedData{
    RemovalContentClass::reclaimableArtifact, Recoverability::reDownloadable,
    RemovalReason::xcodeDerivedData, ClassificationConfidence::high};

// A dozen findings over three groups, in an order unlike the tree's.
std::vector<ScanItem> fixtureItems() {
    // System Junk adds up to 3750: 2050 in Logs (50 + 2000) and 1700 in caches (300 + 500 + 700 +
    // 100 + 100). Trash has 4010 and Developer 2600. Changing a size shifts the orders and sums
    // the tests expect.
    const std::string caches = "User Cache Files";
    ScanItem s1 = item("/u/Caches/Safari/a", 300, "System Junk", caches, "Safari", true);
    s1.containerURL = platform::FileURL("/u/Caches/Safari", true);
    ScanItem l1 = item("/u/Logs/a.log", 50, "System Junk", "Logs", std::nullopt, true);
    ScanItem t1 = item("/u/.Trash/doc", 4000, "Trash", "Trash", std::nullopt, false);
    t1.displayName = "Old Document";
    ScanItem m1 = item("/u/Caches/Mail/x", 100, "System Junk", caches, "Mail", true);
    // No sub-category, so it becomes a leaf directly under its category, beside the sub-category
    // nodes.
    ScanItem u1 = item("/u/Caches/loose.db", 700, "System Junk", caches, std::nullopt, true);
    ScanItem d1 =
        item("/u/Developer/DerivedData/Proj", 800, "Developer", "Logs", std::nullopt, true);
    d1.classification = kDerivedData;
    ScanItem s2 = item("/u/Caches/Safari/b", 500, "System Junk", caches, "Safari", true);
    s2.containerURL = platform::FileURL("/u/Caches/Other");  // not the first with one
    ScanItem r1 = item("/Library/Developer/CoreSimulator/Volumes/iOS_17", 900, "Developer", "Logs",
                       "Simulators", true);
    // With this exact tag, semanticValue becomes the leaf's simulator runtime ID; t2 below has a
    // near miss.
    r1.semanticCategory = "simulator.runtime";
    r1.semanticValue = "com.apple.CoreSimulator.SimRuntime.iOS-17-0";
    r1.requiresPrivilegedRemoval = true;
    ScanItem m2 = item("/u/Caches/Mail/y", 100, "System Junk", caches, "Mail", false);
    m2.containerURL = platform::FileURL("/u/Caches/Mail");
    ScanItem l2 = item("/u/Logs/b.log", 2000, "System Junk", "Logs", std::nullopt, false);
    ScanItem t2 = item("/u/.Trash/pic", 10, "Trash", "Trash", std::nullopt, false);
    t2.semanticCategory = "simulator.runtimes";  // not the exact tag
    t2.semanticValue = "ignored";
    ScanItem d2 = item("/u/Developer/old.log", 900, "Developer", "Logs", std::nullopt, true);
    // The order matters: it settles ties in size and decides which finding gives a sub-category
    // its container path.
    return {s1, l1, t1, m1, u1, d1, s2, r1, m2, l2, t2, d2};
}

TEST(ScanTreeBuilder, FilesADozenItemsInSizeOrderWithImpliedStates) {
    // Has to exist before the tree is built, or the lines checked at the end would not be
    // captured.
    platform::ScopedTraceCapture trace;
    const ScanNodeList roots = buildScanTree(fixtureItems());
    ASSERT_EQ(checkAll(roots), "");

    // Groups by total: Trash 4010, System Junk 3750, Developer 2600.
    ASSERT_EQ(names(roots), (std::vector<std::string>{"Trash", "System Junk", "Developer"}));
    const ScanNodePtr& trash = roots[0];
    const ScanNodePtr& junk = roots[1];
    const ScanNodePtr& developer = roots[2];
    // A parent is selected when all its leaves are, unselected when none is, and mixed otherwise.
    EXPECT_EQ(trash->selectionState(), State::unselected);
    EXPECT_FALSE(trash->isSelected());
    EXPECT_EQ(junk->selectionState(), State::mixed);
    EXPECT_EQ(developer->selectionState(), State::selected);
    EXPECT_EQ(junk->totalSize(), 3750);
    EXPECT_EQ(junk->category(), "System Junk");
    // size() is the node's own size, which is 0 for a heading; totalSize() carries the sum of its
    // leaves.
    EXPECT_EQ(junk->size(), 0);
    EXPECT_FALSE(junk->path());

    // Categories by total: Logs 2050 before User Cache Files 1700.
    ASSERT_EQ(names(kids(junk)), (std::vector<std::string>{"Logs", "User Cache Files"}));
    const ScanNodePtr& logs = kids(junk)[0];
    const ScanNodePtr& caches = kids(junk)[1];
    // Below the group level, category() gives the heading one step up: the group for this node,
    // "User Cache Files" for Safari and "Safari" for its leaf b.
    EXPECT_EQ(logs->category(), "System Junk");
    EXPECT_EQ(logs->selectionState(), State::mixed);
    EXPECT_EQ(names(kids(logs)), (std::vector<std::string>{"b.log", "a.log"}));

    // Sub-category nodes and direct leaves share one list, ordered by total.
    ASSERT_EQ(names(kids(caches)), (std::vector<std::string>{"Safari", "loose.db", "Mail"}));
    const ScanNodePtr& safari = kids(caches)[0];
    const ScanNodePtr& mail = kids(caches)[2];
    EXPECT_EQ(safari->category(), "User Cache Files");
    // Taken from the first Safari finding; the second one names another container, which is
    // ignored.
    EXPECT_EQ(safari->path(), "/u/Caches/Safari");
    EXPECT_EQ(safari->selectionState(), State::selected);
    EXPECT_EQ(names(kids(safari)), (std::vector<std::string>{"b", "a"}));
    // Equal sizes keep their input order; the container comes from the first item that
    // names one, even when an earlier item names none.
    EXPECT_EQ(names(kids(mail)), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(mail->path(), "/u/Caches/Mail");
    EXPECT_EQ(mail->selectionState(), State::mixed);
    EXPECT_EQ(caches->selectionState(), State::mixed);

    // Leaves: names, paths, categories and copied fields.
    const ScanNodePtr& doc = kids(kids(trash)[0])[0];
    EXPECT_EQ(doc->name(), "Old Document");
    EXPECT_EQ(doc->path(), "/u/.Trash/doc");
    EXPECT_EQ(doc->category(), "Trash");
    EXPECT_EQ(doc->size(), 4000);
    EXPECT_FALSE(doc->children());
    EXPECT_FALSE(kids(kids(trash)[0])[1]->simctlRuntimeID());
    const ScanNodePtr& b = kids(safari)[0];
    EXPECT_EQ(b->category(), "Safari");
    EXPECT_TRUE(b->isSelected());
    EXPECT_TRUE(b->isDefaultSelected());

    // The same category name in another group is a node of its own.
    ASSERT_EQ(names(kids(developer)), (std::vector<std::string>{"Logs"}));
    const ScanNodePtr& devLogs = kids(developer)[0];
    EXPECT_NE(devLogs, logs);
    EXPECT_EQ(devLogs->category(), "Developer");
    // Equal totals from different buckets: first-seen bucket first.
    ASSERT_EQ(names(kids(devLogs)), (std::vector<std::string>{"old.log", "Simulators", "Proj"}));
    const ScanNodePtr& runtime = kids(kids(devLogs)[1])[0];
    EXPECT_EQ(runtime->simctlRuntimeID(), "com.apple.CoreSimulator.SimRuntime.iOS-17-0");
    EXPECT_TRUE(runtime->requiresPrivilegedRemoval());
    EXPECT_FALSE(kids(devLogs)[1]->path());
    EXPECT_EQ(kids(devLogs)[2]->classification(), kDerivedData);

    const auto lines = trace.lines();
    std::vector<std::string> audits, leaves;
    for (const auto& line : lines) {
        if (line.starts_with("tree.audit "))
            audits.push_back(line);
        if (line.starts_with("tree.leaf.create "))
            leaves.push_back(line);
    }
    // One line for each category node, in the tree's order. The caches have five leaves with four
    // selected: Mail's y is the one left out.
    EXPECT_EQ(audits, (std::vector<std::string>{
                          "tree.audit group=Trash category=Trash leaves=2 selectedLeaves=0 "
                          "rootState=unselected categoryState=unselected",
                          "tree.audit group=System Junk category=Logs leaves=2 selectedLeaves=1 "
                          "rootState=mixed categoryState=mixed",
                          "tree.audit group=System Junk category=User Cache Files leaves=5 "
                          "selectedLeaves=4 rootState=mixed categoryState=mixed",
                          "tree.audit group=Developer category=Logs leaves=3 selectedLeaves=3 "
                          "rootState=selected categoryState=selected",
                      }));
    // Default-selected user-cache leaves only.
    ASSERT_EQ(leaves.size(), 4u);
    // Leaves are not traced in input order: loose.db comes last here although it stands before
    // Safari's b in the input.
    EXPECT_EQ(leaves[0],
              "tree.leaf.create category=User Cache Files subCategory=Safari selected=true "
              "path=/u/Caches/Safari/a");
    EXPECT_EQ(leaves[3],
              "tree.leaf.create category=User Cache Files subCategory=none selected=true "
              "path=/u/Caches/loose.db");
}

TEST(ScanTreeBuilder, HeadingsInEitherUnicodeFormShareANode) {
    // The same text to a reader but different bytes: one code point against a plain e followed by
    // a combining accent.
    const std::string composed = "Caf\u00e9";
    const std::string decomposed = "Cafe\u0301";
    const ScanNodeList roots = buildScanTree({
        item("/a", 1, decomposed, composed, decomposed, true),
        item("/b", 2, composed, decomposed, composed, false),
        item("/c", 3, composed, "Other", std::nullopt, false),
    });
    ASSERT_EQ(checkAll(roots), "");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->name(), decomposed);  // as the first item wrote it
    // Both categories total 3 (1 + 2 against a single 3), so the first one seen stays in front.
    ASSERT_EQ(names(kids(roots[0])), (std::vector<std::string>{composed, "Other"}));
    const ScanNodePtr& cafe = kids(roots[0])[0];
    ASSERT_EQ(kids(cafe).size(), 1u);
    EXPECT_EQ(kids(cafe)[0]->name(), decomposed);
    EXPECT_EQ(names(kids(kids(cafe)[0])), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(cafe->selectionState(), State::mixed);
}

TEST(ScanTreeBuilder, NoItemsGiveNoRoots) {
    platform::ScopedTraceCapture trace;
    EXPECT_TRUE(buildScanTree({}).empty());
    EXPECT_TRUE(trace.lines().empty());
}

ScanEngineResult fixtureResult() {
    ScanEngineResult result;
    result.items = fixtureItems();
    result.rootNodes = buildScanTree(result.items);
    // The sum of the three groups: 4010 + 3750 + 2600. The two summary lines are markers that show
    // whether a later step rewrote them.
    result.totalSize = 10360;
    result.summaryLine1 = "headline";
    result.summaryLine2 = "status";
    return result;
}

// Searches depth first and returns null if no leaf matches. The check for children is needed
// because a sub-category node can have a path too, that of its container.
ScanNodePtr findLeaf(const ScanNodeList& nodes, const std::string& path) {
    for (const auto& node : nodes) {
        if (node->path() == path && !node->children())
            return node;
        if (node->children()) {
            if (auto found = findLeaf(*node->children(), path))
                return found;
        }
    }
    return nullptr;
}

TEST(ScanEngineResult, RemovingPathsKeepsTheUsersSelection) {
    const ScanEngineResult before = fixtureResult();
    // The user turns one recommended leaf off and one other leaf on.
    findLeaf(before.rootNodes, "/u/Caches/Safari/b")->toggleSelection();
    findLeaf(before.rootNodes, "/u/Logs/b.log")->toggleSelection();
    ASSERT_EQ(checkAll(before.rootNodes), "");

    // The last path matches nothing and must be ignored, so twelve findings become ten.
    const ScanEngineResult after =
        before.removingPaths({"/u/Caches/Safari/a", "/u/.Trash/pic", "/not/found"});
    ASSERT_EQ(checkAll(after.rootNodes), "");
    EXPECT_EQ(after.items.size(), 10u);
    EXPECT_EQ(after.items[0].url.path(), "/u/Logs/a.log");  // input order kept
    EXPECT_FALSE(findLeaf(after.rootNodes, "/u/Caches/Safari/a"));
    EXPECT_FALSE(findLeaf(after.rootNodes, "/u/Caches/Safari/b")->isSelected());
    EXPECT_TRUE(findLeaf(after.rootNodes, "/u/Logs/b.log")->isSelected());
    EXPECT_FALSE(findLeaf(after.rootNodes, "/u/Caches/Mail/y")->isSelected());
    EXPECT_TRUE(findLeaf(after.rootNodes, "/u/Caches/Mail/x")->isSelected());
    EXPECT_EQ(after.rootNodes[1]->name(), "System Junk");
    const ScanNodePtr& caches = kids(after.rootNodes[1])[1];
    // Safari is down to 500 without a, so loose.db with 700 moves ahead of it.
    ASSERT_EQ(names(kids(caches)), (std::vector<std::string>{"loose.db", "Safari", "Mail"}));
    EXPECT_EQ(kids(caches)[1]->selectionState(), State::unselected);
    EXPECT_EQ(kids(after.rootNodes[1])[0]->selectionState(), State::selected);  // Logs
    // System Junk lost the 300 of Safari's a and Trash the 10 of pic. The sum is 10050, which
    // gives the new headline, while the second line is carried over.
    EXPECT_EQ(after.totalSize, 4000 + 3450 + 2600);
    EXPECT_EQ(after.summaryLine1, "10 KB");
    EXPECT_EQ(after.summaryLine2, "status");

    // The old result is untouched and shares no node with the new one.
    EXPECT_EQ(before.items.size(), 12u);
    EXPECT_TRUE(findLeaf(before.rootNodes, "/u/Caches/Safari/a"));
    EXPECT_NE(after.rootNodes[0], before.rootNodes[0]);
    EXPECT_NE(after.rootNodes[0]->id(), before.rootNodes[0]->id());
}

TEST(ScanEngineResult, RemovingNothingReturnsTheResultAsItIs) {
    const ScanEngineResult before = fixtureResult();
    const ScanEngineResult after = before.removingPaths({});
    // With no paths to remove, the same nodes are handed back and the headline is not rebuilt.
    EXPECT_EQ(after.rootNodes, before.rootNodes);
    EXPECT_EQ(after.items.size(), 12u);
    EXPECT_EQ(after.totalSize, 10360);
    EXPECT_EQ(after.summaryLine1, "headline");
}

TEST(ScanEngineResult, EmptyResult) {
    const ScanEngineResult empty = ScanEngineResult::empty();
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.rootNodes.empty());
    EXPECT_EQ(empty.totalSize, 0);
    EXPECT_EQ(empty.summaryLine1, "No Issues");
    EXPECT_EQ(empty.summaryLine2, "Everything Looks Good");
}

}  // namespace
}  // namespace brivane
