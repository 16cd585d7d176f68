/*
 * Builds small trees of scan nodes and checks how a selection change travels: down to the leaves
 * below the edited node, up through the ancestors' derived states, and out through the
 * notification center and the nodes' own signals. Many tests start from ThreeLevelTree, edit one
 * node and then call checkInvariants, whose empty string means that flags and states agree.
 * Setters and toggles post a notification, while bulk edits stay silent. The did-change signal
 * arrives later through the main queue, so tests that read it must drain that queue first. Further
 * tests cover saturating sizes, the thread a node dies on, and the equality and hash of ScanItem.
 */
#include "scan/scan_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <unordered_set>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/notification_center.h"
#include "scan/scan_item.h"

namespace brivane {
namespace {

using State = NodeSelectionState;

// SafetyQueries copies this value and swaps the content class alone, so its cases differ in
// nothing else but the privileged flag.
constexpr RemovalClassification kJunk{RemovalContentClass::regenerableJunk,
                                      Recoverability::systemRegenerates, RemovalReason::logs,
                                      ClassificationConfidence::high};
// Leaves with this value count as personal data, and selectSafeRemovalCandidates passes them over.
constexpr RemovalClassification kUserData{
    RemovalContentClass::userData, Recoverability::userMustReacquire,
    RemovalReason::iosMobileBackup, ClassificationConfidence::high};

// The path comes from the name, so "a1" gives "/data/a1"; tests that compare selected paths rely
// on that and need distinct names. The selected argument is both the starting state and the
// default that restoreDefaultSelection goes back to.
ScanNodePtr leaf(const std::string& name, std::int64_t size, bool selected,
                 std::optional<RemovalClassification> classification = std::nullopt,
                 bool privileged = false) {
    return makeScanNode({.name = name,
                         .path = "/data/" + name,
                         .category = "Leaves",
                         .size = size,
                         .isDefaultSelected = selected,
                         .requiresPrivilegedRemoval = privileged,
                         .classification = classification});
}

// Takes no size, path or selection, because an inner node's totals and state come from its
// children. The list is consumed, but callers that keep their own pointers to the children can
// still use them.
ScanNodePtr inner(const std::string& name, ScanNodeList children) {
    return makeScanNode({.name = name, .category = "Inner", .children = std::move(children)});
}

// Counts the selection-changed posts while it lives.
class SelectionChangedCounter {
  public:
    // The handler holds a pointer to this object, so the counter has to stay where it was built.
    SelectionChangedCounter()
        : connection_(platform::NotificationCenter::defaultCenter().addObserver(
              kScanNodeSelectionChangedNotification,
              [this](const platform::Notification& notification) {
                  ++count_;
                  // A post carries neither the node nor any details; observers learn just that
                  // some selection changed.
                  EXPECT_EQ(notification.object, nullptr);
                  EXPECT_TRUE(notification.userInfo.empty());
              })) {}
    int count() const { return count_; }

  private:
    int count_ = 0;
    // Declared after count_ so that the count is zero before the handler can run, and so that this
    // connection is destroyed first when the counter goes.
    platform::ScopedConnection connection_;
};

// group -> {category A -> {a1, a2, a3}, category B -> {b1, b2}}
struct ThreeLevelTree {
    // Category A holds 10 + 20 + 30 = 60 and starts fully selected; category B holds 5 + 7 = 12
    // and starts clear. The root therefore starts mixed, with 60 of 72 selected. The
    // classifications differ so that a1 is the one safe candidate: a2 and b2 are user data, a3 is
    // unclassified and b1 is privileged.
    ScanNodePtr a1 = leaf("a1", 10, true, kJunk);
    ScanNodePtr a2 = leaf("a2", 20, true, kUserData);
    ScanNodePtr a3 = leaf("a3", 30, true);
    ScanNodePtr b1 = leaf("b1", 5, false, kJunk, true);
    ScanNodePtr b2 = leaf("b2", 7, false, kUserData);
    // Members are initialised in declaration order, so the leaves must stand above the categories
    // and the categories above the root.
    ScanNodePtr categoryA = inner("A", {a1, a2, a3});
    ScanNodePtr categoryB = inner("B", {b1, b2});
    ScanNodePtr root = inner("Group", {categoryA, categoryB});

    // Comparing with the empty string, rather than testing a flag, makes a failure print what
    // checkInvariants found.
    void expectConsistent() const { EXPECT_EQ(root->checkInvariants(), ""); }
};

TEST(ScanNode, CreationLinksParentsAndDerivesInnerStates) {
    ThreeLevelTree tree;
    tree.expectConsistent();
    EXPECT_EQ(tree.root->parent(), nullptr);
    EXPECT_EQ(tree.categoryA->parent(), tree.root.get());
    EXPECT_EQ(tree.a2->parent(), tree.categoryA.get());
    EXPECT_EQ(tree.categoryA->selectionState(), State::selected);
    EXPECT_EQ(tree.categoryB->selectionState(), State::unselected);
    EXPECT_FALSE(tree.categoryB->isSelected());
    // One selected and one unselected category give mixed, though neither category is mixed
    // itself.
    EXPECT_EQ(tree.root->selectionState(), State::mixed);
    EXPECT_TRUE(tree.root->isSelected());  // mixed counts as selected
    EXPECT_FALSE(tree.root->isUpdatingSelection());
    EXPECT_NE(tree.a1->id(), tree.a2->id());
    EXPECT_FALSE(tree.a1->id().isNil());
    EXPECT_EQ(tree.root->totalSize(), 72);
    EXPECT_EQ(tree.root->selectedSize(), 60);
}

TEST(ScanNode, OneClickOnALeafRecomputesEveryAncestorAndPostsOnce) {
    ThreeLevelTree tree;
    tree.categoryB->setIsSelected(true);  // the whole tree selected
    tree.expectConsistent();
    ASSERT_EQ(tree.root->selectionState(), State::selected);

    int leafAnnouncements = 0;
    int rootAnnouncements = 0;
    platform::ScopedConnection onLeaf =
        tree.a2->objectWillChange().connect([&] { ++leafAnnouncements; });
    platform::ScopedConnection onRoot =
        tree.root->objectWillChange().connect([&] { ++rootAnnouncements; });
    // Created after the setup edit above, which posts as well, so the count covers the toggle
    // alone.
    SelectionChangedCounter posts;
    tree.a2->toggleSelection();

    EXPECT_EQ(posts.count(), 1);
    EXPECT_FALSE(tree.a2->isSelected());
    EXPECT_EQ(tree.a2->selectionState(), State::unselected);
    EXPECT_EQ(tree.categoryA->selectionState(), State::mixed);
    EXPECT_TRUE(tree.categoryA->isSelected());
    EXPECT_EQ(tree.root->selectionState(), State::mixed);
    // A lower bound, since one click may write a node more than once and the will-change signal
    // fires per write.
    EXPECT_GE(leafAnnouncements, 1);
    EXPECT_GE(rootAnnouncements, 1);
    tree.expectConsistent();
    // The full 72 less the 20 of a2, which is 52.
    EXPECT_EQ(tree.root->selectedSize(), 10 + 30 + 5 + 7);
}

// Runs the main queue until everything posted so far has run.
void runPostedMainTasks() {
    // The flag is shared with the queued block, so the block still has valid memory if the wait
    // times out and this function has returned.
    auto done = std::make_shared<bool>(false);
    platform::mainQueue().async([done] { *done = true; });
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's later
    // expectations still run.
    ASSERT_TRUE(platform::runMainQueueUntil([&] { return *done; }, std::chrono::seconds(30)));
}

TEST(ScanNode, AfterAnEditEachObservedNodeHearsOnceAndReadsItsNewState) {
    ThreeLevelTree tree;
    tree.categoryB->setIsSelected(true);
    // The slots record the state they read at the moment they are called, which shows whether a
    // signal fires before or after the write.
    std::vector<State> rootBefore, rootAfter, leafAfter;
    platform::ScopedConnection willChange = tree.root->objectWillChange().connect(
        [&] { rootBefore.push_back(tree.root->selectionState()); });
    platform::ScopedConnection onRoot = tree.root->objectDidChange().connect(
        [&] { rootAfter.push_back(tree.root->selectionState()); });
    platform::ScopedConnection onLeaf =
        tree.a2->objectDidChange().connect([&] { leafAfter.push_back(tree.a2->selectionState()); });

    tree.a2->toggleSelection();  // several writes to each node on the way up
    tree.a1->toggleSelection();
    // Both toggles are done, yet nothing has been delivered, because the main queue has not run
    // since.
    EXPECT_TRUE(rootAfter.empty());
    ASSERT_FALSE(rootBefore.empty());
    EXPECT_EQ(rootBefore.front(), State::selected);  // the notice before reads the old state
    runPostedMainTasks();
    // Two edits end in one delivery. By then a1 and a2 are clear and a3 is still selected, so the
    // root reads mixed.
    EXPECT_EQ(rootAfter, (std::vector<State>{State::mixed}));
    EXPECT_EQ(leafAfter, (std::vector<State>{State::unselected}));

    // A bulk edit notes the nodes it rewrites and leaves those already as asked.
    tree.root->setSelectedRecursively(false);
    // The root goes from mixed to unselected and so has a delivery waiting, while a2 was clear
    // already and was not written.
    EXPECT_TRUE(tree.root->objectDidChange().isPending());
    EXPECT_FALSE(tree.a2->objectDidChange().isPending());
    runPostedMainTasks();
    EXPECT_EQ(rootAfter, (std::vector<State>{State::mixed, State::unselected}));
}

TEST(ScanNode, TogglingAnInnerNodeRewritesItsSubtree) {
    ThreeLevelTree tree;
    SelectionChangedCounter posts;

    // A mixed node reports isSelected() as true, so negating that flag would clear the tree. The
    // toggle goes by the state and completes the selection instead.
    tree.root->toggleSelection();  // mixed -> everything selected
    tree.expectConsistent();
    for (const auto& node : {tree.a1, tree.a2, tree.a3, tree.b1, tree.b2, tree.categoryB})
        EXPECT_EQ(node->selectionState(), State::selected) << node->name();

    tree.root->toggleSelection();  // selected -> everything clear
    tree.expectConsistent();
    EXPECT_EQ(tree.root->selectedSize(), 0);
    EXPECT_EQ(tree.a1->selectionState(), State::unselected);

    tree.categoryB->toggleSelection();  // one category: the root becomes mixed
    tree.expectConsistent();
    EXPECT_EQ(tree.root->selectionState(), State::mixed);
    EXPECT_EQ(tree.root->selectedSize(), 12);
    // One post per toggle, however many nodes it rewrote.
    EXPECT_EQ(posts.count(), 3);
}

TEST(ScanNode, StoringTheSameValueStillPushesItThroughAndPosts) {
    ThreeLevelTree tree;
    ASSERT_TRUE(tree.root->isSelected());  // mixed
    SelectionChangedCounter posts;
    // The flag already reads true because the root is mixed, so a shortcut for equal values would
    // leave b1 and b2 clear.
    tree.root->setIsSelected(true);
    EXPECT_EQ(posts.count(), 1);
    EXPECT_EQ(tree.b2->selectionState(), State::selected);
    EXPECT_EQ(tree.root->selectionState(), State::selected);
    tree.expectConsistent();

    // Here no state changes at all, and the setter still posts.
    tree.a1->setIsSelected(true);
    EXPECT_EQ(posts.count(), 2);
    tree.expectConsistent();
}

TEST(ScanNode, UnderTheGuardTheSetterOnlyStores) {
    ThreeLevelTree tree;
    SelectionChangedCounter posts;
    // Raising the guard by hand shows what it holds back: with it up, the setter changes this
    // node's flag but neither pushes down to the leaves nor posts.
    tree.categoryA->setIsUpdatingSelection(true);
    tree.categoryA->setIsSelected(false);
    tree.categoryA->setIsUpdatingSelection(false);
    EXPECT_EQ(posts.count(), 0);
    EXPECT_EQ(tree.a1->selectionState(), State::selected);  // nothing pushed down
    // An inner node's own flag does not hide its selected leaves.
    EXPECT_EQ(tree.categoryA->selectedSize(), 60);
    // Category A's flag says clear while its three leaves are selected; this test leaves the tree
    // inconsistent on purpose.
    EXPECT_NE(tree.root->checkInvariants(), "");  // and the check notices the stray flag
}

TEST(ScanNode, BulkEditsRewriteTheSubtreeWithoutPosting) {
    ThreeLevelTree tree;
    SelectionChangedCounter posts;
    int announcements = 0;
    platform::ScopedConnection onA1 = tree.a1->objectWillChange().connect([&] { ++announcements; });

    tree.root->setSelectedRecursively(true);
    tree.expectConsistent();
    EXPECT_EQ(tree.root->selectedSize(), 72);
    EXPECT_EQ(announcements, 0);  // a1 was selected already: nothing written

    // The return value is the state the node ends in: A's leaves default to selected and B's to
    // clear, hence mixed.
    EXPECT_EQ(tree.root->restoreDefaultSelection(), State::mixed);
    tree.expectConsistent();
    EXPECT_EQ(tree.root->selectedPaths(),
              (std::set<std::string>{"/data/a1", "/data/a2", "/data/a3"}));

    // This replaces the selection rather than adding to it: a2 and a3 were selected before the
    // call and are clear after it.
    tree.root->selectSafeRemovalCandidates();  // only a1: b1 needs the helper
    tree.expectConsistent();
    EXPECT_EQ(tree.root->selectedPaths(), (std::set<std::string>{"/data/a1"}));
    EXPECT_EQ(tree.categoryB->selectionState(), State::unselected);

    // The set becomes the whole selection, so a1 is cleared although the call does not mention it.
    // A path that matches no leaf has no effect.
    tree.root->applySelectedPaths({"/data/b2", "/data/a3", "/elsewhere"});
    tree.expectConsistent();
    EXPECT_EQ(tree.root->selectedPaths(), (std::set<std::string>{"/data/a3", "/data/b2"}));
    EXPECT_EQ(tree.categoryA->selectionState(), State::mixed);

    // An empty set is a valid request and clears the tree.
    tree.root->applySelectedPaths({});
    tree.expectConsistent();
    EXPECT_EQ(tree.root->selectionState(), State::unselected);
    EXPECT_FALSE(tree.root->isSelected());

    tree.root->setSelectedRecursively(false);
    EXPECT_EQ(posts.count(), 0);
    // a1 stays selected through the first three edits and is cleared by the first
    // applySelectedPaths. The later edits find it clear and write nothing.
    EXPECT_EQ(announcements, 2);  // one real change of a1: its flag and its state
}

TEST(ScanNode, ApplySelectedPathsNeverSelectsALeafWithoutPath) {
    ScanNodePtr pathless =
        makeScanNode({.name = "runtime", .size = 3, .simctlRuntimeID = "com.example.runtime"});
    ScanNodePtr withPath = leaf("x", 1, false);
    ScanNodePtr root = inner("root", {pathless, withPath});
    // The empty string is in the set on purpose: a lookup that treated a missing path as "" would
    // find it and select the pathless leaf.
    root->applySelectedPaths({"", "/data/x"});
    EXPECT_EQ(root->checkInvariants(), "");
    EXPECT_FALSE(pathless->isSelected());
    EXPECT_TRUE(withPath->isSelected());
    EXPECT_EQ(root->selectionState(), State::mixed);
}

TEST(ScanNode, SafetyQueries) {
    struct Case {
        std::optional<RemovalContentClass> contentClass;
        bool privileged;
        bool safe;
    };
    const Case cases[] = {
        {std::nullopt, false, false},  // unclassified
        {RemovalContentClass::regenerableJunk, false, true},
        {RemovalContentClass::reclaimableArtifact, false, true},
        {RemovalContentClass::userDiscarded, false, true},
        {RemovalContentClass::regenerableJunk, true, false},  // needs the helper
        {RemovalContentClass::userDataDerived, false, false},
        {RemovalContentClass::userData, false, false},
        {RemovalContentClass::unknown, false, false},
    };
    // A case without a content class passes no classification at all, which differs from passing
    // the class unknown; both must be refused.
    for (const auto& c : cases) {
        std::optional<RemovalClassification> classification;
        if (c.contentClass) {
            classification = kJunk;
            classification->contentClass = *c.contentClass;
        }
        EXPECT_EQ(leaf("n", 1, false, classification, c.privileged)->isSafeRemovalCandidate(),
                  c.safe)
            << int(c.contentClass.value_or(RemovalContentClass::unknown)) << c.privileged;
    }
    // An inner node is never a candidate itself.
    EXPECT_FALSE(inner("i", {leaf("n", 1, false, kJunk)})->isSafeRemovalCandidate());

    ThreeLevelTree tree;
    EXPECT_TRUE(tree.root->hasUnselectedPersonalDataLeaf());        // b2
    // The query looks below the node it is called on and counts personal data left unselected, so
    // b2 does not affect category A.
    EXPECT_FALSE(tree.categoryA->hasUnselectedPersonalDataLeaf());  // a2 is selected
    tree.b2->setIsSelected(true);
    EXPECT_FALSE(tree.root->hasUnselectedPersonalDataLeaf());
    EXPECT_FALSE(tree.categoryA->hasNonDefaultLeaf());
    EXPECT_TRUE(tree.root->hasNonDefaultLeaf());
    // b1 has not been touched and still counts, so the query asks whether a leaf is unselected by
    // default, not whether its selection was changed.
    EXPECT_TRUE(tree.b1->hasNonDefaultLeaf());
}

TEST(ScanNode, TotalSizeIsMemoisedAndSaturates) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    ScanNodePtr huge = leaf("huge", kMax, true);
    ScanNodePtr more = leaf("more", 1, true);
    ScanNodePtr root = inner("root", {inner("a", {huge, more}), leaf("c", 5, true)});
    // The inner node already stops at the maximum for kMax + 1, and adding 5 at the root must not
    // wrap round to a negative total.
    EXPECT_EQ(root->totalSize(), kMax);
    EXPECT_EQ(root->selectedSize(), kMax);
    EXPECT_EQ(root->checkInvariants(), "");
    // A repeated call must give the same total as the first.
    EXPECT_EQ(root->totalSize(), kMax);

    // The lower end clamps as well: the minimum plus -1 stays at the minimum.
    ScanNodePtr negative = inner(
        "neg", {leaf("n1", std::numeric_limits<std::int64_t>::min(), true), leaf("n2", -1, true)});
    EXPECT_EQ(negative->totalSize(), std::numeric_limits<std::int64_t>::min());
}

TEST(ScanNode, AChildKeptElsewhereLosesItsParentWithTheParent) {
    ScanNodePtr child = leaf("kept", 1, true);
    {
        ScanNodePtr parent = inner("gone", {child});
        EXPECT_EQ(child->parent(), parent.get());
    }
    // The child outlives its parent here, so the dying parent has to clear the link or the child
    // would keep a dangling pointer.
    EXPECT_EQ(child->parent(), nullptr);
    SelectionChangedCounter posts;
    child->toggleSelection();  // a root now: it posts itself
    EXPECT_EQ(posts.count(), 1);
}

TEST(ScanNode, TheLastReferenceDroppedOffTheMainThreadIsDestroyedOnIt) {
    ASSERT_TRUE(platform::isMainThread());
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedOnMain{false};
    // Held outside the worker so that its parent link tells whether the parent still exists.
    ScanNodePtr child = leaf("kept", 1, true);

    std::thread worker([&] {
        // This is the one strong reference to the parent, and it goes when the worker's function
        // ends.
        ScanNodePtr parent = inner("dropped on a worker", {child});
        // The slot's captures die with the node, which tells where the node died.
        std::shared_ptr<int> probe(new int(0), [&](int* p) {
            delete p;
            // Stored before destroyed, so a main thread that sees destroyed set also reads the
            // final value of this flag.
            destroyedOnMain = platform::isMainThread();
            destroyed = true;
        });
        // The slot's copy keeps the probe alive after the local one goes, so the deleter runs when
        // the node releases its slots.
        parent->objectWillChange().connect([probe] {});
    });
    worker.join();
    // The worker has finished, but the main queue has not run since, so the node must still exist
    // and the child's link must still be valid.
    EXPECT_FALSE(destroyed.load());
    EXPECT_NE(child->parent(), nullptr);

    EXPECT_TRUE(
        platform::runMainQueueUntil([&] { return destroyed.load(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(destroyedOnMain.load());
    EXPECT_EQ(child->parent(), nullptr);

    // On the main thread itself the node goes at once.
    destroyed = false;
    {
        ScanNodePtr node = leaf("main", 1, true);
        std::shared_ptr<int> probe(new int(0), [&](int* p) {
            delete p;
            destroyed = true;
        });
        node->objectWillChange().connect([probe] {});
    }
    // No queue run is needed here: the deleter has already run when the block ends.
    EXPECT_TRUE(destroyed.load());
}

TEST(ScanItem, IdentityIsTheStandardisedPathAlone) {
    ScanItem a;
    a.url = platform::FileURL("/Users/me/Library/Caches/app/");
    a.size = 10;
    a.group = "System Junk";
    a.category = "User Cache Files";
    ScanItem b;
    // The doubled slash, the "." component and the missing trailing slash all vanish when the path
    // is standardised, leaving the same path as a.
    b.url = platform::FileURL("/Users/me/Library//Caches/./app");
    b.size = 99;
    b.group = "Other";
    b.category = "Logs";
    b.subCategory = "app";
    b.isDefaultSelected = true;
    // Copies every field of a and then changes the path alone, the reverse of b, which shares the
    // path and differs in the rest.
    ScanItem c = a;
    c.url = platform::FileURL("/Users/me/Library/Caches/app2");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(std::hash<ScanItem>{}(a), std::hash<ScanItem>{}(b));
    EXPECT_NE(a, c);
    const std::unordered_set<ScanItem> set{a, b, c};
    // a and b collapse into one element and c stays apart. This needs equal hashes for equal
    // items, since the set looks for duplicates by hash first.
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace brivane
