/*
 * Runs the vendor application loaders against folder trees planted under a temporary system root
 * and home, and checks the application models that come back. A test first plants files through
 * system_ and user_, then calls load(), which runs one loader and records the paths it reports in
 * progress_. Results with several models are sorted before they are indexed, so the tests do not
 * depend on the order of a folder listing. Where rejected input matters, a trace capture is opened
 * before the load and searched afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "applications/vendors/audio_plugin_loader.h"
#include "applications/vendors/blizzard_application_loader.h"
#include "applications/vendors/default_application_loaders.h"
#include "applications/vendors/jetbrains_toolbox_application_loader.h"
#include "applications/vendors/mobile_application_loader.h"
#include "applications/vendors/steam_application_loader.h"
#include "platform/core/trace.h"
#include "platform/plist/plist.h"
#include "scan/scan_cancellation_token.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::PlistDictionary;

// Wraps the body in the outer block of a Steam manifest. The body brings its own final line end,
// as the closing brace follows it directly.
std::string manifest(const std::string& body) {
    return "\"AppState\"\n{\n" + body + "}\n";
}

// Takes the list by value and sorts that copy, giving fixed indexes. It suits tests whose models
// all lie under the home, where the temporary part of the path is the same for each.
std::vector<ApplicationModel> byURL(std::vector<ApplicationModel> models) {
    std::sort(models.begin(), models.end(),
              [](const auto& a, const auto& b) { return a.url.path() < b.url.path(); });
    return models;
}

// Paths under the home and under the system root do not sort alike from run to run.
std::vector<ApplicationModel> byBundleID(std::vector<ApplicationModel> models) {
    std::sort(models.begin(), models.end(),
              [](const auto& a, const auto& b) { return a.bundleID < b.bundleID; });
    return models;
}

// Compares only the start of a captured line, so the fields after the prefix may change without
// failing a test.
bool traced(const platform::ScopedTraceCapture& traces, std::string_view prefix) {
    const auto lines = traces.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

// gtest constructs a new fixture object for each TEST_F, so the roots, the trees and the progress
// list are made anew and tests do not build on one another.
class VendorLoadersTest : public ::testing::Test {
  protected:
    // Clears the list first, so progress_ describes the latest load alone. A test that loads more
    // than once must check progress_ before the next call.
    std::vector<ApplicationModel> load(const ApplicationLoader& loader) {
        progress_.clear();
        return loader.loadApplications(
            [this](const std::string& path) { progress_.push_back(path); });
    }

    // Members are constructed in the order they are declared. The two roots must stay above the
    // two trees, which take their paths from them.
    testing::ScopedSystemRoot root_;
    testing::ScopedHome home_;
    testing::FixtureTree system_{root_.path()};
    testing::FixtureTree user_{home_.path()};
    std::vector<std::string> progress_;
};

TEST_F(VendorLoadersTest, SteamGamesFromManifestsInsideTheLibrary) {
    const std::string steamapps = "Library/Application Support/Steam/steamapps";
    // This manifest spells its key "AppID" and the others "appid"; both must be understood. The
    // number comes back twice, at the end of the bundle ID and as the build version.
    user_.file(steamapps + "/appmanifest_10.acf")
        .contents(manifest("\t\"AppID\"\t\t\"10\"\n\t\"name\"\t\t\"Half Game\"\n"
                           "\t\"installdir\"\t\t\"Half Game\"\n"));
    user_.file(steamapps + "/common/Half Game/game.bin").size(8192);
    // Has no name entry, so the model takes the fallback name "Unknown Steam Game" rather than the
    // folder's name.
    user_.file(steamapps + "/appmanifest_20.acf")
        .contents(manifest("\"appid\" \"20\"\n\"installdir\" \"Nameless\"\n"));
    user_.folder(steamapps + "/common/Nameless");
    // Without an installdir there is no folder to list, so this manifest is read but gives no
    // model. The next one names a folder that does not exist and ends the same way.
    user_.file(steamapps + "/appmanifest_30.acf").contents(manifest("\"appid\" \"30\"\n"));
    user_.file(steamapps + "/appmanifest_40.acf")
        .contents(manifest("\"appid\" \"40\"\n\"installdir\" \"Missing\"\n"));
    // A folder whose name matches the manifest pattern. It must be neither read nor reported as
    // progress.
    user_.folder(steamapps + "/appmanifest_50.acf");
    // Hostile manifests: out of the library by "..", by an absolute path, by a link.
    user_.folder("Documents");
    // Five steps up from common pass steamapps, Steam, Application Support and Library and end at
    // the home, so this names the Documents folder made above. Because that folder exists, the
    // manifest is refused for where it points and not for a missing target.
    user_.file(steamapps + "/appmanifest_60.acf")
        .contents(manifest("\"appid\" \"60\"\n\"installdir\" \"../../../../../Documents\"\n"));
    user_.file(steamapps + "/appmanifest_61.acf")
        .contents(
            manifest("\"appid\" \"61\"\n\"installdir\" \"" + home_.path() + "/Documents\"\n"));
    user_.symlink(steamapps + "/common/Escape", home_.path() + "/Documents");
    user_.file(steamapps + "/appmanifest_62.acf")
        .contents(manifest("\"appid\" \"62\"\n\"installdir\" \"Escape/Inner\"\n"));
    // A single dot names the common folder itself, which is the library and not a game in it.
    user_.file(steamapps + "/appmanifest_63.acf")
        .contents(manifest("\"appid\" \"63\"\n\"installdir\" \".\"\n"));
    // A final link stays the entry itself: it lies in the library.
    user_.symlink(steamapps + "/common/Linked", home_.path() + "/Documents");
    user_.file(steamapps + "/appmanifest_70.acf")
        .contents(manifest("\"appid\" \"70\"\n\"installdir\" \"Linked\"\n"));

    // The capture has to exist before the load, or the lines the loader writes would be missed.
    const platform::ScopedTraceCapture traces;
    const auto models = byURL(load(SteamApplicationLoader("steam")));
    // Of the nine manifest files only 10, 20 and 70 give a model. By path they come as Half Game,
    // Linked, Nameless, which fixes the indexes below.
    ASSERT_EQ(models.size(), 3u);
    const std::string common = home_.path() + "/" + steamapps + "/common";
    const ApplicationModel& half = models[0];
    EXPECT_EQ(half.url.path(), common + "/Half Game");
    EXPECT_EQ(half.bundleID, "com.valvesoftware.steam.10");
    EXPECT_EQ(half.name, "Half Game");
    EXPECT_EQ(half.displayName, "Half Game");
    EXPECT_EQ(half.buildVersion, "10");
    EXPECT_EQ(half.shortVersion, std::nullopt);
    EXPECT_EQ(half.vendor, "Valve / Steam");
    EXPECT_EQ(half.store, ApplicationModel::Store::developerID);
    EXPECT_EQ(half.certKind, ApplicationModel::CertKind::unknown);
    EXPECT_FALSE(half.isCodesigned);
    // A lower bound, since game.bin alone has 8192 bytes and the measure may count more than file
    // contents.
    EXPECT_GE(half.bundleSize, 8192);
    EXPECT_TRUE(half.lastUsedDate);
    EXPECT_EQ(models[1].url.path(), common + "/Linked");
    EXPECT_EQ(models[2].name, "Unknown Steam Game");
    EXPECT_EQ(progress_.size(), 9u);  // every manifest file, the folder left out
    EXPECT_TRUE(traced(traces, "apps.loader.invalid loader=steam reason=installdirOutsideCommon"));
}

TEST_F(VendorLoadersTest, BattleNetGamesInsideTheApplicationsFolders) {
    system_.folder("Applications/Over Game");
    user_.folder("Applications/Mine Game");
    user_.folder("Documents");
    // The raw string is broken off around each temporary path, and the paths go in unescaped, so
    // they must not contain a quote or a backslash. The entries also vary the key, "InstallPath"
    // and "installPath", and "odd" holds a number where an object belongs.
    const std::string config = R"({"Games": {
        "over_GAME": {"InstallPath": ")" +
                               root_.path() + R"(/Applications/Over Game",
                      "GameName": "Overgame", "Version": "1.2"},
        "abc_DEF": {"installPath": ")" +
                               home_.path() + R"(/Applications/Mine Game"},
        "escape": {"InstallPath": ")" +
                               root_.path() + R"(/Applications/../../..)" + home_.path() +
                               R"(/Documents"},
        "outside": {"InstallPath": ")" +
                               home_.path() + R"(/Documents"},
        "missing": {"InstallPath": ")" +
                               root_.path() + R"(/Applications/Gone"},
        "odd": 5}})";
    user_.file("Library/Application Support/Battle.net/Battle.net.config").contents(config);
    const platform::ScopedTraceCapture traces;
    const auto models = byBundleID(load(BlizzardApplicationLoader("blizzard")));
    ASSERT_EQ(models.size(), 2u);
    // The game keys end the bundle IDs in lower case, so abc_def sorts before over_game although
    // its folder lies under the home.
    const ApplicationModel& mine = models[0];
    const ApplicationModel& over = models[1];
    EXPECT_EQ(over.bundleID, "com.blizzard.over_game");
    EXPECT_EQ(over.name, "Overgame");
    EXPECT_EQ(over.shortVersion, "1.2");
    EXPECT_EQ(over.vendor, "Blizzard Entertainment");
    // With no "GameName" the name is made from the key: "abc_DEF" is split at the underscore and
    // each word is given one capital, "Abc Def".
    EXPECT_EQ(mine.name, "Abc Def");
    EXPECT_EQ(mine.shortVersion, std::nullopt);
    // Progress names the one config file read, not the games listed in it.
    EXPECT_EQ(progress_,
              std::vector<std::string>{
                  home_.path() + "/Library/Application Support/Battle.net/Battle.net.config"});
    EXPECT_TRUE(traced(traces, "apps.loader.invalid loader=blizzard"));

    // Without "Games", the launcher's helper object lists them.
    user_.file("Library/Application Support/Battle.net/Battle.net.config")
        .contents(R"({"Client": {"GameLaunchHelper": {"abc_def": {"installPath": ")" +
                  home_.path() + R"(/Applications/Mine Game"}}}})");
    const auto helper = load(BlizzardApplicationLoader("blizzard"));
    ASSERT_EQ(helper.size(), 1u);
    EXPECT_EQ(helper[0].name, "Abc Def");
    // This is valid JSON, but its top is a list where an object is needed. The loader answers with
    // an empty result.
    user_.file("Library/Application Support/Battle.net/Battle.net.config").contents("[1]");
    EXPECT_TRUE(load(BlizzardApplicationLoader("blizzard")).empty());
}

TEST_F(VendorLoadersTest, JetBrainsToolboxBuildsWithTheirLocations) {
    const std::string apps = "Library/Application Support/JetBrains/Toolbox/apps";
    PlistDictionary info = testing::infoWithIdentifier("com.jetbrains.intellij", "IntelliJ IDEA");
    info["CFBundleShortVersionString"] = "2024.1.2";
    info["CFBundleVersion"] = "IU-241.1";
    info["LSMinimumSystemVersion"] = "11.0";
    // The levels below apps are tool, channel, build and application, here IDEA-U, ch-0, 241.1 and
    // the bundle.
    testing::writeAppBundle(home_.path(), apps + "/IDEA-U/ch-0/241.1/IntelliJ IDEA.app", info);
    // Lies beside the bundle and not inside it, so the size check below can tell a measured build
    // folder from a measured bundle.
    user_.file(apps + "/IDEA-U/ch-0/241.1/extra.bin").size(4096);
    // A channel folder not named like "ch-0" is passed over, even with an application in it. The
    // build after it sits in a proper channel but holds no application, so it gives no model
    // either.
    user_.folder(apps + "/IDEA-U/other/241.0/Ignored.app");
    user_.folder(apps + "/IDEA-U/ch-1/empty-build/lib");
    // This bundle has no Info.plist. The loader falls back on the folders: the tool gives the ID
    // com.jetbrains.toolbox.goland and the build gives the version 233.
    user_.folder(apps + "/Goland/ch-0/233/GoLand.app/Contents");
    // Location names join the tool and the first two parts of the version: IDEA-U and 2024.1.2
    // give IDEA-U2024.1, while Goland and 233 give Goland233. The preference file instead uses the
    // tool in lower case with no version.
    user_.folder("Library/Application Support/JetBrains/IDEA-U2024.1");
    user_.folder("Library/Logs/JetBrains/IDEA-U2024.1");
    user_.file("Library/Preferences/com.jetbrains.idea-u.plist").size(10);
    user_.folder("Library/Caches/JetBrains/Goland233");

    const auto models = byURL(load(JetBrainsToolboxApplicationLoader("jetbrainsToolbox")));
    ASSERT_EQ(models.size(), 2u);
    const ApplicationModel& go = models[0];
    EXPECT_EQ(go.bundleID, "com.jetbrains.toolbox.goland");
    EXPECT_EQ(go.displayName, "Goland (233)");
    EXPECT_EQ(go.shortVersion, "233");
    ASSERT_EQ(go.resources.size(), 1u);
    EXPECT_EQ(go.resources[0].url.path(), home_.path() + "/Library/Caches/JetBrains/Goland233");

    const ApplicationModel& idea = models[1];
    EXPECT_EQ(idea.bundleID, "com.jetbrains.intellij");
    EXPECT_EQ(idea.name, "IDEA-U");
    EXPECT_EQ(idea.displayName, "IntelliJ IDEA (2024.1.2)");
    EXPECT_EQ(idea.buildVersion, "IU-241.1");
    EXPECT_EQ(idea.minOSVersion, "11.0");
    EXPECT_EQ(idea.vendor, "JetBrains");
    EXPECT_TRUE(idea.isCodesigned);
    EXPECT_GE(idea.bundleSize, 4096);  // the whole build folder
    // No cache folder was planted for this version, so three locations come back and not four: a
    // location is listed when it exists.
    ASSERT_EQ(idea.resources.size(), 3u);
    EXPECT_EQ(idea.resources[0].kind, AppResource::Kind::applicationSupport);
    EXPECT_EQ(idea.resources[1].kind, AppResource::Kind::log);
    EXPECT_EQ(idea.resources[2].kind, AppResource::Kind::preference);
    // The preference file holds 10 bytes, while the support folder checked next is empty and
    // counts as 0.
    EXPECT_GT(idea.resources[2].size, 0);
    EXPECT_EQ(idea.resources[0].size, 0);
    EXPECT_EQ(idea.resources[0].source,
              AppResource::Source::vendorLoader(AppResource::VendorKind::jetBrainsToolbox));
    EXPECT_EQ(idea.resources[0].ownerBundleID, "com.jetbrains.intellij");
}

TEST_F(VendorLoadersTest, AVersionNamingAnotherFolderGivesNoLocations) {
    const std::string apps = "Library/Application Support/JetBrains/Toolbox/apps";
    PlistDictionary info = testing::infoWithIdentifier("com.jetbrains.x", "X");
    // Appended as it stands to Library/Application Support/JetBrains/X, this text climbs back to
    // the home and names Documents, a folder that exists. The application must still be listed,
    // but with no resources, since anything listed there would be taken as belonging to it.
    info["CFBundleShortVersionString"] = "/../../../../Documents";
    testing::writeAppBundle(home_.path(), apps + "/X/ch-0/1/X.app", info);
    user_.folder("Documents");
    const auto models = load(JetBrainsToolboxApplicationLoader("jetbrainsToolbox"));
    ASSERT_EQ(models.size(), 1u);
    EXPECT_TRUE(models[0].resources.empty());
}

TEST_F(VendorLoadersTest, MobileApplicationsOnlyWithTheProcessorThatRunsThem) {
    PlistDictionary phone = testing::infoWithIdentifier("com.example.phone", "Phone");
    // Each of the two mobile bundles carries a different mark: this one the iPhone flag, the next
    // a supported platform. The next also lies in the home's Applications folder and keeps its
    // Info.plist at the top of the bundle.
    phone["LSRequiresIPhoneOS"] = true;
    phone["MinimumOSVersion"] = "16.0";
    testing::writeAppBundle(root_.path(), "Applications/Phone.app", phone);
    PlistDictionary pad = testing::infoWithIdentifier("com.example.pad");
    pad["CFBundleSupportedPlatforms"] = platform::PlistArray{"iPadOS"};
    user_.file("Applications/Pad.app/Info.plist")
        .contents(platform::writeXmlPropertyList(platform::PlistValue(pad)));
    PlistDictionary tv = testing::infoWithIdentifier("com.example.tv");
    // A device family of 3 alone does not make the bundle a mobile application.
    tv["UIDeviceFamily"] = platform::PlistArray{3};
    testing::writeAppBundle(root_.path(), "Applications/TV.app", tv);
    // The first Info.plist decides; the second is not read.
    system_.file("Applications/TV.app/Info.plist")
        .contents(platform::writeXmlPropertyList(platform::PlistValue(phone)));
    testing::writeAppBundle(root_.path(), "Applications/Mac.app",
                            testing::infoWithIdentifier("com.example.mac"));

    EXPECT_TRUE(load(MobileApplicationLoader("mobile")).empty());  // this platform's answer
    // The second argument answers the processor question. A 0 here is a present value meaning no,
    // not a missing answer, and it ends the load with nothing; a 1 below lets the same bundles
    // through.
    EXPECT_TRUE(load(MobileApplicationLoader("mobile", [] { return 0; })).empty());
    const auto models = byBundleID(
        load(MobileApplicationLoader("mobile", [] { return std::optional<std::int32_t>(1); })));
    ASSERT_EQ(models.size(), 2u);
    const ApplicationModel& phoneModel = models[1];
    EXPECT_EQ(phoneModel.bundleID, "com.example.phone");
    EXPECT_EQ(phoneModel.displayName, "Phone");
    EXPECT_EQ(phoneModel.minOSVersion, "16.0");
    EXPECT_EQ(phoneModel.store, ApplicationModel::Store::macAppStore);
    EXPECT_EQ(phoneModel.architectures, std::vector<std::string>{"arm64"});
    EXPECT_TRUE(phoneModel.isSandboxed);
    EXPECT_TRUE(phoneModel.isFromAppStore);
    EXPECT_EQ(phoneModel.vendor, "Mobile App");
    // The test plants no container, so this path is built from the home and the bundle ID and not
    // found by a search.
    EXPECT_EQ(phoneModel.sandboxContainerPath,
              platform::FileURL(home_.path() + "/Library/Containers/com.example.phone"));
    EXPECT_EQ(
        phoneModel.appStoreReceiptURL,
        platform::FileURL(root_.path() + "/Applications/Phone.app/Contents/_MASReceipt/receipt"));
    EXPECT_EQ(models[0].displayName, "Pad");  // named after its file
}

TEST_F(VendorLoadersTest, AudioPlugInsOncePerPathWithVendors) {
    PlistDictionary info = testing::infoWithIdentifier("com.acme.reverb", "Reverb");
    // The vendor is cut from this notice: the sign and year before it and the full stop after it
    // both go, leaving "Acme Audio".
    info["NSHumanReadableCopyright"] = "\u00A9 2021 Acme Audio.";
    info["CFBundleShortVersionString"] = "3.0";
    testing::writeAppBundle(root_.path(), "Library/Audio/Plug-Ins/Components/Reverb.component",
                            info);
    // With no Info.plist, the bundle ID is made from the file name, lower case with a hyphen for
    // the space: my-synth.
    user_.folder("Library/Audio/Plug-Ins/VST3/My Synth.vst3");
    // A plug-in is a folder with the extension that belongs to its place. This one is a plain
    // file, and the next is a folder with the wrong extension, so neither is listed or reported as
    // progress.
    user_.file("Library/Audio/Plug-Ins/VST/Plain.vst");
    user_.folder("Library/Audio/Plug-Ins/VST/Other.txt");
    PlistDictionary bundled = testing::infoWithIdentifier("com.x.aax");
    // The vendor comes from this entry, as the notice below has no year to cut a name from.
    bundled["AudioComponentBundle"] = "Bundled Vendor";
    bundled["NSHumanReadableCopyright"] = "No year here";
    testing::writeAppBundle(root_.path(), "Library/Application Support/Avid/Audio/Plug-Ins/X.aax",
                            bundled);
    auto models = load(AudioPluginLoader("audioPlugin"));
    std::sort(models.begin(), models.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(models.size(), 3u);
    const ApplicationModel& aax = models[2];
    EXPECT_EQ(aax.vendor, "Bundled Vendor");
    EXPECT_EQ(aax.displayName, "X (AAX)");
    const ApplicationModel& reverb = models[1];
    EXPECT_EQ(reverb.bundleID, "com.acme.reverb");
    EXPECT_EQ(reverb.displayName, "Reverb (COMPONENT)");
    EXPECT_EQ(reverb.vendor, "Acme Audio");
    EXPECT_EQ(reverb.shortVersion, "3.0");
    const ApplicationModel& synth = models[0];
    EXPECT_EQ(synth.bundleID, "com.brivane.audioplugin.my-synth");
    EXPECT_EQ(synth.name, "My Synth");
    EXPECT_EQ(synth.displayName, "My Synth (VST3)");
    EXPECT_EQ(synth.vendor, "Audio Plug-in");
    EXPECT_EQ(progress_.size(), 3u);
}

TEST(AudioPluginLoader, VendorFromCopyrightNotices) {
    // The vendor is what follows the first year once separators and end marks are trimmed. A range
    // loses only its first year, so "2020-2024 Two Years Inc" keeps "2024". Nothing is left after
    // "Made in 2023.", which gives no vendor, and the digits 2021 inside 12021 are not a year.
    const struct {
        const char* notice;
        std::optional<std::string> vendor;
    } cases[] = {
        {"\u00A9 2021 Acme Audio.", "Acme Audio"},
        {"Copyright (C) 1999, Old Co;", "Old Co"},
        {"(c) 2020-2024 Two Years Inc", "2024 Two Years Inc"},
        {"Made in 2023.", std::nullopt},
        {"Made in 2023", std::nullopt},
        {"No year", std::nullopt},
        {"12021 is not a year", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioPluginLoader::vendorFromNotice(c.notice), c.vendor) << c.notice;
}

TEST_F(VendorLoadersTest, DefaultListAndCancellation) {
    std::vector<std::string> identifiers;
    // The order is compared as well as the set, so a new loader must be added to the expected list
    // at its place.
    for (const auto& loader : defaultApplicationLoaders())
        identifiers.push_back(loader->identifier());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"steam", "blizzard", "jetbrainsToolbox",
                                                     "mobile", "audioPlugin"}));
    // A plug-in that would be found in an ordinary load, so the empty result below comes from the
    // cancellation.
    user_.folder("Library/Audio/Plug-Ins/VST3/A.vst3");
    const auto token = ScanCancellationToken::make();
    token->cancel();
    // The loader is not handed the token; it sees the one installed for this scope, which must
    // therefore be in place before load() runs.
    const ScopedScanCancellationToken installed(token);
    EXPECT_TRUE(load(AudioPluginLoader("audioPlugin")).empty());
}

}  // namespace
}  // namespace brivane
