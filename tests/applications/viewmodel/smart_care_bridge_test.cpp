/*
 * Checks how a flat list of scan items becomes an applications report. An item is routed by its
 * semantic category when that is a known one and otherwise by its older group and category text,
 * and ends up as an application, one of its resources, a leftover, an installer or an update.
 * Extensions do not come from the items but from a callback passed in beside them. Most tests call
 * the bridge directly with items built by two helpers; the last goes through the view model, where
 * the conversion runs as a background job and the result opens on the updates.
 */
#include "applications/viewmodel/smart_care_report_bridge.h"

#include <gtest/gtest.h>

#include "applications/viewmodel/application_update_actions.h"
#include "applications/viewmodel/applications_vocabulary.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

namespace items = smart_care_items;
using Bridge = SmartCareReportBridge;

// Builds an item in the newer form, where semanticValue names the owning application or leftover.
// Group and category stay unset, so routing has the semantic category alone to go by.
ScanItem semantic(const std::string& path, std::int64_t size, const char* category,
                  std::optional<std::string> owner = {}) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = size;
    item.semanticCategory = category;
    item.semanticValue = std::move(owner);
    return item;
}

// Builds an item in the older form, with no semantic category. For update items, sub carries the
// version text and name carries the encoded update metadata instead of a name to display.
ScanItem legacy(const std::string& path, std::int64_t size, const std::string& group,
                const std::string& category, std::optional<std::string> sub = {},
                std::optional<std::string> name = {}) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = size;
    item.group = group;
    item.category = category;
    item.subCategory = std::move(sub);
    item.displayName = std::move(name);
    return item;
}

// Stands in for the extension lookup, so results do not depend on what is installed on the
// machine.
const auto noExtensions = [] { return std::vector<ExtensionItem>{}; };

TEST(SmartCareBridgeTest, NoItemsGiveOnlyTheExtensionsLargestFirst) {
    ExtensionItem small, large, alsoSmall;
    small.url = platform::FileURL("/s");
    small.size = 1;
    large.size = 9;
    alsoSmall.url = platform::FileURL("/t");
    alsoSmall.size = 1;
    // Sizes 1, 9, 1 must come out as 9, 1, 1 with /s still ahead of /t: equal sizes keep the order
    // in which the callback returned them.
    const auto report = Bridge::makeReportFromScanItems(
        {}, [&] { return std::vector<ExtensionItem>{small, large, alsoSmall}; });
    EXPECT_TRUE(report.applications.empty());
    EXPECT_TRUE(report.updates.empty());
    EXPECT_TRUE(report.orphanLeftovers.empty());
    EXPECT_TRUE(report.installers.empty());
    ASSERT_EQ(report.extensions.size(), 3u);
    EXPECT_EQ(report.extensions[0].size, 9);
    EXPECT_EQ(report.extensions[1].url.path(), "/s");
    EXPECT_EQ(report.extensions[2].url.path(), "/t");
}

TEST(SmartCareBridgeTest, SemanticItemsBuildApplicationsLeftoversAndInstallers) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    const auto old = testing::daysAgo(30);
    const auto recent = testing::daysAgo(2);
    // The upper-case suffix is deliberate: the installer kind is expected as lower-case "dmg". The
    // file is real because its dates are read from disk.
    const std::string dmg = tree.file("Downloads/Tool.DMG").size(10).modified(recent).path();
    const std::string support = tree.file("Support/Tool").size(10).modified(old).path();
    const std::vector<ScanItem> input = {
        semantic("/Applications/Atlas.app", 120, items::kInstalledAppResource, "Atlas"),
        semantic(dir / "Library/Caches/Atlas", 50, items::kInstalledAppResource, "Atlas"),
        semantic("/Library/LaunchDaemons/com.atlas.plist", 1, items::kInstalledAppResource, "Atlas"),
        semantic("/private/var/atlas", 1, items::kInstalledAppResource, "Atlas"),
        semantic(dir / "Library/Caches/AtlasBeta", 1, items::kInstalledAppResource, "Atlas Beta"),
        semantic(support, 300, items::kOrphanLeftover, "Tool"),
        semantic(dmg, 700, items::kOrphanLeftover, "Tool"),
        semantic(dir / "Other.zip", 5, items::kInstallerArtifact, "Other.zip"),
        semantic(dir / "Small.pkg", 5, items::kInstallerArtifact, "Small.pkg"),
        semantic("/Applications/Cosmos.app", 80, items::kInstalledAppResource, "Cosmos"),
        legacy("/Applications/Cosmos.app", 0, items::kLegacyUnusedGroup, "x"),
        legacy("/Applications/Nowhere.app", 0, items::kLegacyUnusedGroup, "x"),
    };
    const auto report = Bridge::makeReportFromScanItems(input, noExtensions);

    // Atlas and Cosmos each bring an .app item. Atlas Beta brings just a cache, and that cache
    // must neither create an application nor fall to Atlas because the names begin alike.
    ASSERT_EQ(report.applications.size(), 2u);
    const ApplicationModel& atlas = report.applications[0];
    // The scan items carry no bundle identifier, so one is made from a fixed prefix and the
    // owner's name.
    EXPECT_EQ(atlas.bundleID, "preview.Atlas");
    EXPECT_EQ(atlas.displayName, "Atlas");
    EXPECT_EQ(atlas.bundleSize, 120);
    ASSERT_EQ(atlas.resources.size(), 3u) << "Atlas Beta's cache has no bundle of its own";
    // The scanned 50 bytes are not carried over. A resource starts at 0, the unsized value, so
    // expanding the row later can measure it.
    EXPECT_EQ(atlas.resources[0].size, 0);
    EXPECT_EQ(atlas.resources[0].kind, AppResource::Kind::other);
    EXPECT_FALSE(atlas.resources[0].requiresPrivilege);
    // The privilege flag follows from the location: paths under /Library and /private need it, the
    // cache in the temporary folder does not.
    EXPECT_TRUE(atlas.resources[1].requiresPrivilege);
    EXPECT_TRUE(atlas.resources[2].requiresPrivilege);
    EXPECT_NE(atlas.resources[0].id, atlas.resources[1].id);
    EXPECT_FALSE(atlas.isSystemApp || atlas.isRestricted || atlas.isFromAppStore);
    // Atlas is not listed as unused, so it is dated as used just now, while Cosmos below gets the
    // distant past.
    EXPECT_GT(*atlas.lastUsedDate, platform::wallNow() - std::chrono::minutes(1));
    // The unused item for Nowhere.app matches no application in the report and is dropped instead
    // of creating one.
    ASSERT_EQ(report.unusedApps.size(), 1u);
    EXPECT_EQ(report.unusedApps[0].url.path(), "/Applications/Cosmos.app");
    EXPECT_EQ(report.applications[1].lastUsedDate, std::optional<platform::WallTime>(kDistantPast));

    ASSERT_EQ(report.orphanLeftovers.size(), 1u);
    const OrphanLeftoverGroup& tool = report.orphanLeftovers[0];
    EXPECT_EQ(tool.id, "Tool");
    EXPECT_EQ(tool.displayName, "Tool");
    // Both Tool items fall into one group, 300 + 700 = 1000.
    EXPECT_EQ(tool.totalSize, 1000);
    EXPECT_EQ(tool.resourceURLs.size(), 2u);
    ASSERT_TRUE(tool.lastModified.has_value());
    // The group takes the newest date of its files, 2 days ago rather than 30. The margin allows
    // for rounding in stored file times.
    EXPECT_LT(std::chrono::abs(*tool.lastModified - recent), std::chrono::seconds(2));

    // The leftover disk image is an installer too; the zip archive is not.
    ASSERT_EQ(report.installers.size(), 2u);
    EXPECT_EQ(report.installers[0].url.path(), dmg);
    EXPECT_EQ(report.installers[0].kind, "dmg");
    EXPECT_TRUE(report.installers[0].creationDate.has_value());
    EXPECT_EQ(report.installers[1].kind, "pkg");
    EXPECT_FALSE(report.installers[1].creationDate.has_value()) << "no such file";
}

TEST(SmartCareBridgeTest, LegacyGroupsAndUpdateItems) {
    const auto metadata = ApplicationUpdateScanItemMetadata::encode(
        {AvailableUpdate::Source::Kind::sparkle, "https://atlas.example/appcast.xml"},
        "https://atlas.example/notes", "Faster");
    // The text before the full-width colon in the category decides: the first prefix ties the item
    // to the installed Atlas, the second puts it in a leftover group named by what follows.
    // "Something" has neither prefix, so its item joins no group, yet its .dmg suffix still makes
    // it an installer.
    const std::vector<ScanItem> input = {
        legacy("/Applications/Atlas.app", 120, items::kLegacyLeftoversGroup, "已安装：Atlas"),
        legacy("/tmp/atlas-cache", 4, items::kLegacyLeftoversGroup, "已安装：Atlas"),
        legacy("/tmp/sample-a", 4, items::kLegacyLeftoversGroup, "残留：SampleTool"),
        legacy("/tmp/sample-b.pkg", 6, items::kLegacyLeftoversGroup, "残留：SampleTool"),
        legacy("/tmp/unmatched.dmg", 9, items::kLegacyLeftoversGroup, "Something"),
        legacy("/Applications/Atlas.app", 0, items::kLegacyUpdatersGroup, "Atlas", "1.2 \u2192 1.3", metadata),
        legacy("/Applications/Beta.app", 2048, items::kLegacyUpdatersGroup, "Beta", "2.0", std::string("{bad")),
        semantic("/Applications/Gamma.app", 10, "something.else"),
    };
    ScanItem modern = semantic("/Applications/Delta.app", 0, items::kAvailableUpdate);
    modern.category = "Delta";
    modern.subCategory = "3 \u2192 4 \u2192 5";
    // Copied because input is const. Gamma is the last item at this point, so back() must be
    // edited before modern is appended.
    std::vector<ScanItem> all = input;
    all.back().group = items::kLegacyUpdatersGroup;  // unknown semantic, old group: an update
    all.back().category = "Gamma";
    all.push_back(modern);
    const auto report = Bridge::makeReportFromScanItems(all, noExtensions);

    ASSERT_EQ(report.applications.size(), 1u);
    EXPECT_EQ(report.applications[0].resources.size(), 1u);
    ASSERT_EQ(report.orphanLeftovers.size(), 1u);
    EXPECT_EQ(report.orphanLeftovers[0].id, "SampleTool");
    // The .pkg counts twice over: its 6 bytes belong to the leftover total of 4 + 6, and it is
    // listed as an installer as well.
    EXPECT_EQ(report.orphanLeftovers[0].totalSize, 10);
    EXPECT_FALSE(report.orphanLeftovers[0].lastModified.has_value());
    ASSERT_EQ(report.installers.size(), 2u);
    // The image of size 9 comes ahead of the package of size 6 although it stands later in the
    // input.
    EXPECT_EQ(report.installers[0].url.path(), "/tmp/unmatched.dmg");

    ASSERT_EQ(report.updates.size(), 4u);
    const AvailableUpdate& atlas = report.updates[0];
    EXPECT_EQ(atlas.id(), "/Applications/Atlas.app");
    EXPECT_EQ(atlas.displayName, "Atlas");
    // The version text is split at the arrow, the first part being the current version and the
    // last the available one. "3 → 4 → 5" therefore gives 3 and 5, text without an arrow fills
    // both fields, and a missing text leaves the current version empty.
    EXPECT_EQ(atlas.currentVersion, "1.2");
    EXPECT_EQ(atlas.availableVersion, "1.3");
    EXPECT_EQ(atlas.source.kind, AvailableUpdate::Source::Kind::sparkle);
    EXPECT_EQ(atlas.sourceLabel, "Built-in Updater");
    EXPECT_EQ(atlas.releaseNotesURL, std::optional<std::string>("https://atlas.example/notes"));
    EXPECT_EQ(atlas.releaseNotesText, std::optional<std::string>("Faster"));
    EXPECT_FALSE(atlas.updateSizeBytes.has_value()) << "size 0";
    const AvailableUpdate& beta = report.updates[1];
    EXPECT_EQ(beta.currentVersion, "2.0");
    EXPECT_EQ(beta.availableVersion, "2.0");
    // Metadata that cannot be decoded costs the update its source but not its place in the list;
    // the versions and the size come from the item itself.
    EXPECT_EQ(beta.source.kind, AvailableUpdate::Source::Kind::unknown);
    EXPECT_EQ(beta.updateSizeBytes, std::optional<std::int64_t>(2048));
    EXPECT_EQ(report.updates[2].displayName, "Gamma");
    EXPECT_EQ(report.updates[2].currentVersion, "");
    EXPECT_EQ(report.updates[3].currentVersion, "3");
    EXPECT_EQ(report.updates[3].availableVersion, "5");
}

TEST(SmartCareBridgeTest, TheViewModelConvertsOffTheMainThreadAndOpensTheUpdates) {
    testing::ViewModelHarness h;
    auto& vm = h.make();
    ScanItem update = semantic("/Applications/Atlas.app", 0, items::kAvailableUpdate);
    update.category = "Atlas";
    update.subCategory = "1 \u2192 2";
    vm.showSmartCareFindings({{update}});
    EXPECT_TRUE(vm.report().updates.empty()) << "nothing converted on the calling thread";
    // One job is queued and the report stays empty until drain() runs it and delivers the result.
    ASSERT_EQ(h.background.size(), 1u);
    h.drain();
    EXPECT_EQ(vm.state(), ApplicationsState::review());
    EXPECT_EQ(vm.managerCategory(), std::optional(ApplicationsManagerCategory::updates));
    EXPECT_EQ(vm.screen(), ApplicationsScreen::detail);
    // The update is selected from the start, identified by the path of its application.
    EXPECT_EQ(vm.selectedUpdateIDs(), (std::set<std::string>{"/Applications/Atlas.app"}));
    EXPECT_TRUE(vm.isSmartCareReport());
    // An ordinary scan ends the Smart Care state, so the flag must not outlive the report it
    // described.
    vm.startScan();
    EXPECT_FALSE(vm.isSmartCareReport());
}

}  // namespace
}  // namespace brivane
