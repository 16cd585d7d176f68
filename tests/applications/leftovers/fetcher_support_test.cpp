/*
 * Checks the helpers that the leftover fetchers share: listing a folder, turning paths into
 * resources, deriving name candidates, building the context and probing for full disk access.
 * Tests that need a disk lay entries under the fixture's home (user_) or system root (system_)
 * before calling a helper, then compare plain values. The context ties them together, because it
 * carries the home, the application lookups and the progress reports collected in reported_.
 */
#include "applications/leftovers/fetcher_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "applications/inventory/directory_entries.h"
#include "applications/leftovers/leftover_fixture.h"
#include "platform/plist/plist.h"
#include "platform/system/privacy_gate.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;
using Group = ApplicationGroupType;
using testing::Found;

class FetcherSupportTest : public testing::LeftoverFixture {};

TEST_F(FetcherSupportTest, ListsOneLevelFollowingLinksAndDroppingDanglingOnes) {
    user_.file("Stuff/file");
    user_.folder("Stuff/folder");
    user_.symlink("Stuff/toFolder", home_.path() + "/Stuff/folder");
    user_.symlink("Stuff/dangling", home_.path() + "/nowhere");
    std::vector<DirectoryEntry> entries = listDirectoryEntries("~/Stuff");
    // Sorting by name keeps the comparison independent of the file system's listing order.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::string stuff = home_.path() + "/Stuff";
    // A link keeps its own path and takes the folder flag of its target, so toFolder is true;
    // dangling has no target, which leaves three entries of four.
    EXPECT_EQ(entries, (std::vector<DirectoryEntry>{{"file", stuff + "/file", false},
                                                    {"folder", stuff + "/folder", true},
                                                    {"toFolder", stuff + "/toFolder", true}}));
    EXPECT_TRUE(listDirectoryEntries("~/Missing").empty());
}

TEST_F(FetcherSupportTest, ResourcesForExistingPathsWithSizesAndPrivilege) {
    user_.folder("Library/Caches/com.x.y");
    system_.file("Library/LaunchAgents/com.x.y.plist").size(100);
    user_.file("Library/Logs/com.x.y.log").size(10);
    const FetcherContext ctx = context();
    // Four paths give three resources: the missing one is dropped, the repeat is kept and the
    // input order holds, so a caller that needs each path once must see to that itself.
    const auto resources = makeResourcesForExistingPaths(
        {"~/Library/Caches/com.x.y", root_.path() + "/Library/LaunchAgents/com.x.y.plist",
         "~/Library/Missing", "~/Library/Caches/com.x.y"},
        Kind::other, Group::other, AppResource::Source::fts(), "com.x.y", ctx);
    EXPECT_EQ(rows(resources),
              (std::vector<Found>{{"~/Library/Caches/com.x.y", Kind::other, Group::other,
                                   AppResource::Source::fts(), false},
                                  {"/Library/LaunchAgents/com.x.y.plist", Kind::other, Group::other,
                                   AppResource::Source::fts(), true},
                                  {"~/Library/Caches/com.x.y", Kind::other, Group::other,
                                   AppResource::Source::fts(), false}}));
    EXPECT_EQ(resources[0].size, 0);
    EXPECT_GT(resources[1].size, 0);
    EXPECT_EQ(resources[1].ownerBundleID, "com.x.y");
    EXPECT_EQ(reported_.size(), 3u);

    const auto logs =
        makeResourcesForExistingPaths({"~/Library/Logs/com.x.y.log"}, Kind::log, Group::logsSystem,
                                      AppResource::Source::fts(), "com.x.y", ctx);
    ASSERT_EQ(logs.size(), 1u);
    // This file lies in the home, yet logsSystem makes it privileged: the group counts as well as
    // the place.
    EXPECT_TRUE(logs[0].requiresPrivilege);

    // The Library's own folders, the Library and the home are never an application's.
    user_.folder("Library/Keychains");
    system_.folder("Library/Caches");
    EXPECT_TRUE(makeResourcesForExistingPaths(
                    {"~/Library/Keychains", "~/Library/", "~", root_.path() + "/Library/Caches/"},
                    Kind::other, Group::other, AppResource::Source::fts(), "com.x.y", ctx)
                    .empty());
}

TEST_F(FetcherSupportTest, NameCandidatesWithoutEmptiesOrRepeats) {
    // Candidates come in the order display name, name, bundle name without .app. An empty display
    // name leaves Bar and Baz; foo, Foo and FOO all stay because repeats are compared with case.
    const struct {
        const char* displayName;
        const char* name;
        const char* bundle;
        std::vector<std::string> expected;
    } cases[] = {
        {"Foo", "Foo", "/Applications/Foo.app", {"Foo"}},
        {"", "Bar", "/Applications/Baz.app", {"Bar", "Baz"}},
        {"Shown", "Name", "/Applications/Name.app", {"Shown", "Name"}},
        {"foo", "Foo", "/Applications/FOO.app", {"foo", "Foo", "FOO"}},
    };
    for (const auto& c : cases) {
        ApplicationModel model;
        model.displayName = c.displayName;
        model.name = c.name;
        model.url = platform::FileURL(c.bundle);
        EXPECT_EQ(appNameCandidates(model), c.expected) << c.bundle;
    }
}

// Makes the probe look at the disk, as on a platform that guards folders.
class GuardingGate final : public platform::PrivacyGate {
  public:
    bool guardsProtectedFolders() const override { return true; }
};

TEST_F(FetcherSupportTest, ContextLookupsAndTheSharedFullDiskAccessProbe) {
    ApplicationModel first = app("com.example.same", "First");
    first.securityApplicationGroupIdentifiers = {"group.a", "group.b"};
    ApplicationModel second = app("com.example.same", "Second");
    second.securityApplicationGroupIdentifiers = {"group.a"};
    const FetcherContext ctx = context({first, second});
    EXPECT_EQ(ctx.homeURL.path(), home_.path());
    // Of two applications with one identifier the later wins the lookup, while group.a, listed by
    // both, still has a single owner.
    EXPECT_EQ(ctx.appsByBundleID.at("com.example.same").name, "Second");
    EXPECT_EQ(ctx.appGroupOwners.at("group.a"), std::set<std::string>{"com.example.same"});
    EXPECT_EQ(ctx.appGroupOwners.size(), 2u);
    EXPECT_TRUE(ctx.dockedBundleIDs.empty());

    EXPECT_TRUE(detectFullDiskAccess());  // this platform keeps no folder behind a grant
    const platform::ScopedPrivacyGate gate(std::make_shared<GuardingGate>());
    // The gate holds until the test ends and no probed folder exists yet; adding Library/Safari
    // turns the answer to true, so earlier answers are not kept.
    EXPECT_FALSE(detectFullDiskAccess());
    user_.folder("Library/Safari");
    EXPECT_TRUE(detectFullDiskAccess());
}

}  // namespace
}  // namespace brivane
