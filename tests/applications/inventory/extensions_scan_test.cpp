/*
 * Builds add-on folders under a temporary system root and a temporary home, scans both and checks
 * the records by position. The scoped root and home must exist before the fixture trees that take
 * their paths, and must outlive the scan. The first test covers which names are accepted and how
 * name, identifier and size are derived; the second makes home and root one directory, so one
 * add-on can be reached from both sides.
 */
#include "applications/inventory/extensions_scan.h"

#include <gtest/gtest.h>

#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

TEST(ExtensionsScan, ListsAcceptedAddOnsOfEachFolderWithSizes) {
    testing::ScopedSystemRoot root;
    testing::ScopedHome home;
    testing::FixtureTree system(root.path());
    testing::FixtureTree user(home.path());
    const std::string r = root.path();

    auto pane = testing::infoWithIdentifier("com.example.pane", "Pane Name");
    // An empty display name does not count as a name, so the record falls back to "Pane Name". The
    // upper-case extension is accepted as well.
    pane["CFBundleDisplayName"] = "";
    testing::writeAppBundle(r, "Library/PreferencePanes/Shout.PREFPANE", pane);
    system.file("Library/PreferencePanes/Shout.PREFPANE/Contents/Resources/big").size(10000);
    system.folder("Library/Audio/Plug-Ins/HAL/Driver.driver");
    // Eight add-ons are laid out and six come back: this .bundle and the .driver under HAL are
    // left out.
    system.folder("Library/Audio/Plug-Ins/Components/Wrong.bundle");
    user.file("Library/Audio/Plug-Ins/VST3/Plain.vst3").size(5000);
    auto synth = testing::infoWithIdentifier("");
    synth["CFBundleDisplayName"] = "Synth Display";
    testing::writeAppBundle(home.path(), "Library/Audio/Plug-Ins/Components/Synth.component",
                            synth);
    system.folder("Library/Spotlight/Importer.mdimporter");
    system.folder("Library/Internet Plug-Ins/Flash.webplugin");
    system.folder("Library/Internet Plug-Ins/Other.plugin");

    const std::vector<ExtensionItem> items = scanExtensions();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].url.path(), r + "/Library/PreferencePanes/Shout.PREFPANE");
    EXPECT_EQ(items[0].displayName, "Pane Name");
    EXPECT_EQ(items[0].bundleID, "com.example.pane");
    EXPECT_EQ(items[0].kind, ExtensionKind::prefPane);
    EXPECT_TRUE(items[0].isSystemLocation);
    // A lower bound, since other files in the bundle may add to the 10000 bytes of the resource.
    EXPECT_GE(items[0].size, 10000);
    EXPECT_TRUE(items[0].lastModified);
    EXPECT_EQ(items[0].id, items[0].url);

    EXPECT_EQ(items[1].url.path(),
              home.path() + "/Library/Audio/Plug-Ins/Components/Synth.component");
    EXPECT_EQ(items[1].displayName, "Synth Display");
    EXPECT_EQ(items[1].bundleID, "");  // an empty identifier is still one
    EXPECT_FALSE(items[1].isSystemLocation);

    // A plain file is listed by its name, with no identifier and size 0.
    EXPECT_EQ(items[2].displayName, "Plain");
    EXPECT_EQ(items[2].bundleID, std::nullopt);
    EXPECT_EQ(items[2].size, 0);
    EXPECT_EQ(items[2].kind, ExtensionKind::audioUnit);

    EXPECT_EQ(items[3].kind, ExtensionKind::spotlightImporter);
    EXPECT_EQ(items[4].kind, ExtensionKind::internetPlugin);
    EXPECT_EQ(items[5].kind, ExtensionKind::internetPlugin);
    EXPECT_EQ(extensionFolders().size(), 14u);
    EXPECT_TRUE(extensionFileExtensions(ExtensionKind::other).empty());
}

TEST(ExtensionsScan, AHomeAtTheRootListsEachAddOnOnceFromTheSystemRow) {
    testing::ScopedSystemRoot root;
    // With HOME equal to the root, the user row and the system row name the same Library folder.
    // Without removal of duplicates the importer would be listed twice.
    testing::ScopedEnvironmentVariable home("HOME", root.path());
    testing::FixtureTree(root.path()).folder("Library/Spotlight/Only.mdimporter");
    const auto items = scanExtensions();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].isSystemLocation);
}

}  // namespace
}  // namespace brivane
