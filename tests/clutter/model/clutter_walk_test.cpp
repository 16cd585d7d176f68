/*
 * Checks which paths a clutter scan leaves out and in what order the walk visits the rest. The two
 * parts are separate: the walk hands each entry to a callback, and the callback applies the
 * exclusion rule and answers whether to go below that entry. A caller that does not ask the rule
 * therefore sees excluded folders too, as the first walk expectation shows with Pods.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "clutter/model/clutter_exclusions.h"
#include "clutter/model/clutter_walk.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::ScopedHome;
using testing::TempDir;

TEST(ClutterExclusions, PrefixesNamesAndPackageExtensions) {
    ScopedHome home;
    const std::string h = home.path();
    // Prefixes match whole components, so Library2 and /usr2 are kept although they begin with an
    // excluded name. Folder names match with their case (vendor, not Vendor), package extensions
    // without it (.BUNDLE).
    const struct {
        std::string path;
        bool excluded;
    } cases[] = {
        {h + "/Library", true},
        {h + "/Library/Caches/x", true},
        {h + "/Library2/x", false},
        {h + "/.local/share/Trash/files/x", true},
        {h + "/.local/share/other", false},
        {h + "/go/pkg/mod/x", true},
        {h + "/go/src/x", false},
        {"/usr/local/bin/tool", true},
        {"/usr2/file", false},
        {"/private/var/folders/x", true},
        {h + "/src/node_modules/lib/a.js", true},
        {h + "/node_modules", true},
        {h + "/Code/vendor/x", true},
        {h + "/Code/Vendor/x", false},
        {h + "/Downloads/Tool.app", true},
        {h + "/Downloads/Thing.BUNDLE", true},
        {h + "/Downloads/Project.xcodeproj", true},
        {h + "/Downloads/report.pdf", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isExcludedFromClutterScan(FileURL(c.path)), c.excluded) << c.path;
    // Adding or dropping an entry in either list fails here, so these counts have to change along
    // with the lists.
    EXPECT_EQ(clutterExcludedPathPrefixes().size(), 27u);
    EXPECT_EQ(clutterSkippedDirectoryNames().size(), 24u);
}

// Returns the visited paths relative to root, in visiting order. The extra 1 drops the slash after
// root, so root must not end in one, and the walk must not report the root itself.
std::vector<std::string> walkedNames(const ClutterScanScope& scope, const std::string& root,
                                     bool skipExcluded = false) {
    std::vector<std::string> names;
    walkClutterScope(scope, [&](const ClutterWalkEntry& entry) {
        // Asked before the name is recorded, so an excluded folder's own name is missing too, not
        // just its contents.
        if (skipExcluded && isExcludedFromClutterScan(entry.url))
            return ClutterWalkAction::skipDescendants;
        names.push_back(entry.url.path().substr(root.size() + 1));
        return ClutterWalkAction::proceed;
    });
    return names;
}

TEST(ClutterWalk, SortedDepthFirstWithoutHiddenEntriesOrPackageInsides) {
    TempDir dir;
    // Written out of order, so the sorted result cannot come from creation order. Capitals sort
    // before small letters, which puts Pods and Tool.app ahead of a.txt.
    dir.write("b/2.txt", "x");
    dir.write("b/1.txt", "x");
    dir.write("a.txt", "x");
    dir.write(".hidden/inside.txt", "x");
    dir.write("c/.dot", "x");
    dir.write("Tool.app/Contents/Info.plist", "x");
    dir.write("Pods/lib.txt", "x");
    std::filesystem::create_directory_symlink(dir / "b", dir / "link");

    const ClutterScanScope recursive{FileURL(dir.path(), true), true};
    // Tool.app is listed but not entered, c is listed although it holds just a hidden file, and
    // link is listed but not followed: no link/1.txt appears.
    EXPECT_EQ(walkedNames(recursive, dir.path()),
              (std::vector<std::string>{"Pods", "Pods/lib.txt", "Tool.app", "a.txt", "b", "b/1.txt",
                                        "b/2.txt", "c", "link"}));
    // An excluded folder is skipped with everything below it.
    EXPECT_EQ(walkedNames(recursive, dir.path(), true),
              (std::vector<std::string>{"a.txt", "b", "b/1.txt", "b/2.txt", "c", "link"}));

    const ClutterScanScope direct{FileURL(dir.path(), true), false};
    EXPECT_EQ(walkedNames(direct, dir.path()),
              (std::vector<std::string>{"Pods", "Tool.app", "a.txt", "b", "c", "link"}));

    // A missing root is reported through the walk's end value and does not throw.
    EXPECT_EQ(walkClutterScope({FileURL(dir / "missing", true), true},
                               [](const ClutterWalkEntry&) { return ClutterWalkAction::proceed; })
                  .end,
              platform::FolderTreeWalkEnd::rootUnreadable);
}

TEST(ClutterWalk, RootedInsideAnExcludedPlacePassesNothingToTheTask) {
    ScopedHome home;
    home.dir().write("Library/Caches/big.bin", "x");
    home.dir().write("p/node_modules/m/x.bin", "x");
    // One root is excluded by prefix, the other by folder name. The rule looks at the full path,
    // so starting below the excluded place does not get round it.
    for (const std::string& root : {home.path() + "/Library", home.path() + "/p/node_modules"}) {
        std::size_t passed = 0;
        walkClutterScope({FileURL(root, true), true}, [&](const ClutterWalkEntry& entry) {
            if (isExcludedFromClutterScan(entry.url))
                return ClutterWalkAction::skipDescendants;
            ++passed;
            return ClutterWalkAction::proceed;
        });
        EXPECT_EQ(passed, 0u) << root;
    }
}

}  // namespace
}  // namespace brivane
