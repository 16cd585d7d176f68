/*
 * Checks how installer files are gathered from a metadata search and the Downloads folder,
 * filtered by place, extension and size, merged by path and listed largest first. Each test lays
 * out files below a temporary home, may install a fake search answer, and then calls find. The
 * answer has to be installed before that call, since the discovery takes no argument for it.
 */
#include "applications/engine/installer_discovery.h"

#include <gtest/gtest.h>

#include "applications/inventory/fake_metadata_query.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

// The creation date key is left out altogether when no date is given, as opposed to holding an
// empty value.
platform::PlistValue installerItem(const std::string& path, std::int64_t size,
                                   std::optional<platform::WallTime> created = {}) {
    platform::PlistDictionary item;
    item[std::string(platform::kMDItemPath)] = path;
    item[std::string(platform::kMDItemFSSize)] = platform::PlistInteger::fromSigned(size);
    if (created)
        item[std::string(platform::kMDItemFSCreationDate)] = *created;
    return platform::PlistValue(std::move(item));
}

class InstallerDiscoveryTest : public ::testing::Test {
  protected:
    // The lambda writes to a local of this method, so runOffMainThread must have finished it by
    // the time it returns.
    std::vector<InstallerArtifact> find(InstallerDiscovery discovery = {}) {
        std::vector<InstallerArtifact> found;
        testing::runOffMainThread([&] { found = discovery.findInstallerArtifacts(); });
        return found;
    }

    // Declared before tree_, which is built from its path; members are initialised in the order of
    // their declaration.
    testing::ScopedHome home_;
    testing::FixtureTree tree_{home_.path()};
};

TEST_F(InstallerDiscoveryTest, TheMetadataSearchAndDownloadsAreMergedOncePerPath) {
    // Present in both sources with different sizes, 1,200,000 here and 3,000,000 in the search, so
    // the result shows whose figure survives the merge.
    tree_.file("Downloads/Both.dmg").size(1'200'000);
    // The extension matches in any letter case, and the kind is still reported in lower case.
    tree_.file("Downloads/Only.PKG").size(1'100'000);
    tree_.file("Downloads/small.dmg").size(500'000);
    // The extension alone is not enough: a folder must stay out of the list.
    tree_.folder("Downloads/Folder.pkg/Contents");
    const platform::WallTime created = platform::WallTime{} + 1000h;
    // Search results pass the same kind of filter. The item under Library, the one of 999,999
    // bytes, the text file and the one outside the home are dropped, while exactly 1,000,000 bytes
    // is enough.
    const testing::ScopedFakeMetadataAnswer answer({{
        installerItem(tree_.path("Downloads/Both.dmg"), 3'000'000, created),
        installerItem(tree_.path("Documents/Two.dmg"), 2'000'000),
        installerItem(tree_.path("Library/Caches/Cached.dmg"), 2'000'000),
        installerItem(tree_.path("Documents/Tiny.pkg"), 999'999),
        installerItem(tree_.path("Documents/Edge.pkg"), 1'000'000),
        installerItem(tree_.path("Documents/notes.txt"), 5'000'000),
        installerItem("/elsewhere/Outside.dmg", 5'000'000),
    }});
    const auto found = find();
    std::vector<std::string> names;
    for (const auto& artifact : found)
        names.push_back(artifact.url.lastPathComponent() + ":" + artifact.kind);
    EXPECT_EQ(names, (std::vector<std::string>{"Both.dmg:dmg", "Two.dmg:dmg", "Only.PKG:pkg",
                                               "Edge.pkg:pkg"}));
    EXPECT_EQ(found[0].size, 3'000'000);  // the metadata search's figure and date
    EXPECT_EQ(found[0].creationDate, created);
    EXPECT_EQ(found[0].id, found[0].url);
    EXPECT_TRUE(found[2].creationDate);  // Downloads: created or modified
}

TEST_F(InstallerDiscoveryTest, ASearchThatTimesOutStillListsDownloads) {
    tree_.file("Downloads/Top.dmg").size(1'200'000);
    tree_.file("Downloads/sub/Deep.dmg").size(1'200'000);
    // The search never finishes until the test lets it go.
    const auto held = std::make_shared<std::atomic<bool>>(true);
    const testing::ScopedFakeMetadataAnswer answer(
        {{installerItem(tree_.path("Documents/Two.dmg"), 2'000'000)}, 0ms, false, held});
    InstallerDiscovery discovery;
    // After 100 ms the discovery goes on without the pending answer, so Two.dmg must be missing
    // from the list.
    discovery.queryWait = 100ms;
    const auto found = find(discovery);
    *held = false;
    // Deep.dmg is absent too: only the top level of Downloads is listed.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].url.path(), tree_.path("Downloads/Top.dmg"));
}

TEST_F(InstallerDiscoveryTest, TheWalkingSearchFindsInstallersInTheHome) {
    tree_.file("Documents/Setup.dmg").size(1'100'000);
    tree_.file("Documents/deep/er/Tool.pkg").size(1'050'000);
    tree_.file("Library/Caches/Cached.dmg").size(1'100'000);
    tree_.file("Documents/readme.txt").size(1'100'000);
    // No fake answer is installed, so the files must be found on disk, even two folders below
    // Documents, but not under Library.
    const auto found = find();
    std::vector<std::string> names;
    for (const auto& artifact : found)
        names.push_back(artifact.url.lastPathComponent());
    EXPECT_EQ(names, (std::vector<std::string>{"Setup.dmg", "Tool.pkg"}));
}

}  // namespace
}  // namespace brivane
