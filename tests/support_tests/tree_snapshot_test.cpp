/*
 * Runs a table of changes, each on a fresh tree, and compares a snapshot taken before with one
 * taken after. Each row says whether the change must show; both the comparison and the list of
 * differences have to agree with it. The folder "records" is excluded from both snapshots, so
 * writing there must go unnoticed.
 */
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::testing {
namespace {

TEST(TreeSnapshot, SeesEveryKindOfChangeAndNothingElse) {
    const struct {
        const char* what;
        std::function<void(FixtureTree&)> change;
        bool changed;
    } cases[] = {
        {"nothing", [](FixtureTree&) {}, false},
        {"reading a file",
         [](FixtureTree& t) { (void)FixtureTree::allocatedSizeAt(t.path("a/file")); }, false},
        {"same size, other bytes", [](FixtureTree& t) { t.file("a/file").contents("HELLO"); },
         true},
        {"mode", [](FixtureTree& t) { ::chmod(t.path("a/file").c_str(), 0600); }, true},
        {"a link's target",
         [](FixtureTree& t) {
             ::unlink(t.path("link").c_str());
             // The name stays and only the path stored in the link differs.
             t.symlink("link", "elsewhere");
         },
         true},
        {"made and removed again",
         [](FixtureTree& t) {
             // Leaves the same entries behind; what gives it away is the modification time of "a".
             t.file("a/tmp");
             ::unlink(t.path("a/tmp").c_str());
         },
         true},
        {"a new file", [](FixtureTree& t) { t.file("b/new"); }, true},
        {"moved",
         [](FixtureTree& t) { std::filesystem::rename(t.path("a/file"), t.path("b/file")); }, true},
        {"inside the excluded folder",
         [](FixtureTree& t) { t.file("records/run.json").contents("{}"); }, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FixtureTree tree(dir);
        tree.file("a/file").contents("hello");
        tree.folder("b");
        tree.folder("records");
        tree.symlink("link", "a/file");
        // Folder times have whole-second granularity on some file systems.
        tree.folder("a").modified(daysAgo(1));
        // Set back last, because making entries in a folder moves its time. A later change then
        // jumps by a day, not by a fraction of a second.
        tree.folder("b").modified(daysAgo(1));
        const auto before = TreeSnapshot::of(dir.path(), {"records"});
        c.change(tree);
        const auto after = TreeSnapshot::of(dir.path(), {"records"});
        EXPECT_EQ(after != before, c.changed) << c.what;
        EXPECT_EQ(after.differencesFrom(before).empty(), !c.changed) << c.what;
    }
}

}  // namespace
}  // namespace brivane::testing
