/*
 * Checks the verdict of a walk below one cache folder: whether a descendant is sensitive, which
 * rule it triggered first, and where it lies relative to that folder. Each test lays out its tree
 * through tree_ and then calls verdict(), both taking paths relative to Library/Caches in the
 * fixture's home.
 */
#include "junk/removal/subtree_sensitivity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

class SubtreeSensitivityTest : public ::testing::Test {
  protected:
    std::string cache(const std::string& relative) const {
        return home_.path() + "/Library/Caches/" + relative;
    }
    JunkRemovalSubtreeVerdict verdict(const std::string& relative, std::size_t budget = 4096) {
        return evaluateSubtreeSensitivity(platform::FileURL(cache(relative)), budget);
    }

    // Must stay above tree_, whose initializer reads home_.path(); members are built in
    // declaration order.
    testing::ScopedHome home_;
    testing::FixtureTree tree_{home_.path() + "/Library/Caches"};
};

TEST_F(SubtreeSensitivityTest, NothingToFindGivesAPlainVerdict) {
    tree_.folder("empty");
    tree_.file("plain");
    // A missing path gives the same default verdict as an empty folder, not an error.
    for (const char* name : {"empty", "plain", "missing"})
        EXPECT_EQ(verdict(name), JunkRemovalSubtreeVerdict{}) << name;
}

TEST_F(SubtreeSensitivityTest, TheBudgetCountsExaminedDescendants) {
    for (int i = 0; i < 9; ++i)
        tree_.file("app/d/f" + std::to_string(i));
    // The folder "d" and its nine files.
    EXPECT_FALSE(verdict("app", 11).truncated);
    // There are ten descendants, so a budget of 11 leaves one over, while a budget of 10 is used
    // up exactly and already counts as truncated. A false sensitive then speaks only for the part
    // examined.
    const auto cut = verdict("app", 10);
    EXPECT_TRUE(cut.truncated);
    EXPECT_FALSE(cut.sensitive);
    EXPECT_FALSE(cut.triggerReason);
}

TEST_F(SubtreeSensitivityTest, NamesTheFirstRuleADescendantTriggersAndWhere) {
    tree_.file("app/a/b/Spotify/PersistentCache/Storage/song");
    const auto found = verdict("app");
    EXPECT_TRUE(found.sensitive);
    EXPECT_EQ(found.triggerReason, "landmine");
    // The path stops at the folder that matched the rule, not at the file inside it.
    EXPECT_EQ(found.triggerRelativeSubpath, "a/b/Spotify/PersistentCache/Storage");

    tree_.file("other/.DS_Store");
    EXPECT_EQ(verdict("other").triggerReason, "kb-ignore");
    tree_.file("proc/com.apple.finder");
    EXPECT_EQ(verdict("proc").triggerReason, "process");
    // The root matching a rule itself does not count (what lies below it carries its name).
    tree_.folder("com.apple.dock");
    EXPECT_FALSE(verdict("com.apple.dock").sensitive);
    // A landmine that the knowledge base protects too is a landmine: that test comes first.
    tree_.file("both/Spotify/PersistentCache/Storage/.DS_Store");
    EXPECT_EQ(verdict("both").triggerReason, "landmine");
}

TEST_F(SubtreeSensitivityTest, WalksBreadthFirst) {
    // This file lies three levels down and the next one only one level, so the shallower one is
    // reported although "a" sorts before "z".
    tree_.file("app/a/deep/.DS_Store");
    tree_.file("app/z.DS_Store");
    EXPECT_EQ(verdict("app").triggerRelativeSubpath, "z.DS_Store");
}

TEST_F(SubtreeSensitivityTest, JudgesALinkByWhereItLeadsWithoutEnteringIt) {
    tree_.file("elsewhere/.DS_Store");
    home_.dir().write("Documents/letter.txt", "private");
    // Documents is inside the home but outside Library/Caches, and a link leading there is an
    // escape.
    tree_.symlink("escape/docs", home_.path() + "/Documents");
    const auto escape = verdict("escape");
    EXPECT_EQ(escape.triggerReason, "symlink-escape");
    EXPECT_EQ(escape.triggerRelativeSubpath, "docs");

    // A linked folder is one node: what lies behind it is never walked.
    tree_.symlink("linked/else", cache("elsewhere"));
    // The linked folder holds a .DS_Store, which would trigger kb-ignore if the walk went in.
    EXPECT_FALSE(verdict("linked").sensitive);

    // This target stays within the caches, so it is no escape; the path it points to is what
    // triggers the rule, under a reason different from that of a plain landmine.
    tree_.symlink("target/tm", cache("x/Spotify/PersistentCache/Storage"));
    tree_.folder("x/Spotify/PersistentCache/Storage");
    EXPECT_EQ(verdict("target").triggerReason, "symlink-target-landmine");

    // The two links point at each other and never resolve to a real place, which is reported as an
    // escape.
    tree_.symlink("loop/a", cache("loop/b"));
    tree_.symlink("loop/b", cache("loop/a"));
    EXPECT_EQ(verdict("loop").triggerReason, "symlink-escape");
}

}  // namespace
}  // namespace brivane
