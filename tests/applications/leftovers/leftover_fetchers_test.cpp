/*
 * Runs the leftover fetchers against one application laid out on a fixture disk and compares what
 * they return by path, kind, group, source and privilege. SetUp writes Foo's items next to
 * look-alikes, so an expectation covers both what is claimed and what is left alone. A test then
 * adds its own entries, builds a context from the models it needs and hands both to a fetcher.
 * Most state is on disk and is read when a fetcher runs, but the context's lookups are filled when
 * it is built. The plug-in fetchers form a chain: the results of the first must be stored in the
 * model before the second has anything to do.
 */
#include <gtest/gtest.h>

#include <map>

#include "applications/leftovers/caches_fetcher.h"
#include "applications/leftovers/container_fetcher.h"
#include "applications/leftovers/cookies_fetcher.h"
#include "applications/leftovers/crash_logs_fetcher.h"
#include "applications/leftovers/default_app_resource_fetchers.h"
#include "applications/leftovers/dock_icon_fetcher.h"
#include "applications/leftovers/downloads_fetcher.h"
#include "applications/leftovers/help_fetcher.h"
#include "applications/leftovers/knowledge_base_fetcher.h"
#include "applications/leftovers/launch_agents_fetcher.h"
#include "applications/leftovers/leftover_fixture.h"
#include "applications/leftovers/library_paths_fetcher.h"
#include "applications/leftovers/login_items_fetcher.h"
#include "applications/leftovers/logs_fetcher.h"
#include "applications/leftovers/pdf_services_fetcher.h"
#include "applications/leftovers/plugin_resources_fetcher.h"
#include "applications/leftovers/plugins_fetcher.h"
#include "applications/leftovers/preferences_fetcher.h"
#include "applications/leftovers/receipt_fetcher.h"
#include "applications/leftovers/sandbox_extra_files_fetcher.h"
#include "applications/leftovers/saved_state_fetcher.h"
#include "applications/leftovers/supporting_files_fetcher.h"
#include "applications/leftovers/temp_files_fetcher.h"
#include "platform/plist/plist.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;
using Group = ApplicationGroupType;
using Source = AppResource::Source;
using testing::Found;

const Source kByID = Source::bundleIDMatch();
const Source kFts = Source::fts();

std::string xmlPlist(const platform::PlistDictionary& dictionary) {
    return platform::writeXmlPropertyList(platform::PlistValue(dictionary));
}

// The smallest launch item that can be tried by identifier. Callers add Program or
// ProgramArguments where the match has to come from the path that is run.
platform::PlistDictionary labelled(const std::string& label) {
    platform::PlistDictionary plist;
    plist["Label"] = label;
    return plist;
}

// One application, "Foo" (com.example.foo), with something of every kind on disk, and
// look-alikes that belong to other applications or to the system.
class LeftoverFetchersTest : public testing::LeftoverFixture {
  protected:
    // Runs before each test and builds no context, so a test can still alter the models or the
    // disk first.
    void SetUp() override {
        foo_ = app("com.example.foo", "Foo");
        foo_.isSandboxed = true;
        foo_.isInLoginItems = true;
        // One group is shared with other_ and one is Foo's alone. The difference shows in the
        // source of the group containers: a shared group gives fts, an own group gives
        // entitlementsReverseLookup.
        foo_.securityApplicationGroupIdentifiers = {"group.com.example.shared",
                                                    "group.com.example.own"};
        other_ = app("com.example.other", "Other");
        other_.securityApplicationGroupIdentifiers = {"group.com.example.shared"};

        // Caches, containers, cookies, help, saved state.
        user_.folder("Library/Caches/com.example.foo");
        user_.folder("Library/Containers/com.example.foo/Data/Library/Caches");
        user_.folder("Library/Containers/com.example.foo/Data/Library/Logs");
        // A file rather than a folder, so that one of the three caches has a size at once; a
        // folder reports 0.
        system_.file("Library/Caches/com.example.foo").size(100);
        user_.file("Library/Cookies/com.example.foo.binarycookies").size(10);
        user_.folder("Library/HTTPStorages/com.example.foo");
        user_.folder("Library/Documentation/Help/com.example.foo.help");
        user_.folder("Library/Saved Application State/com.example.foo.savedState");
        // Preferences, with a look-alike domain.
        user_.file("Library/Preferences/com.example.foo.plist").size(5);
        user_.file("Library/Preferences/ByHost/com.example.foo.0A1B.plist").size(5);
        // The text com.example.foo also begins this name, but it runs on into "bar". Only the file
        // where a dot follows the identifier, as in com.example.foo.0A1B, is expected.
        user_.file("Library/Preferences/ByHost/com.example.foobar.0A1B.plist").size(5);
        user_
            .file(
                "Library/Containers/com.example.foo/Data/Library/Preferences/com.example.foo.plist")
            .size(5);
        // Application Support: the identifier's folder wins over the name's at home.
        user_.folder("Library/Application Support/com.example.foo");
        user_.folder("Library/Application Support/Foo");
        // There is no identifier folder at the system level, so the name's folder is taken here
        // and its source is fts instead of an identifier match.
        system_.folder("Library/Application Support/Foo");
        // Group containers and WebKit.
        user_.folder("Library/Group Containers/group.com.example.shared");
        user_.folder("Library/Group Containers/group.com.example.own");
        user_.folder("Library/WebKit/com.example.foo");
        // Logs and crash reports.
        user_.folder("Library/Logs/com.example.foo");
        user_.folder("Library/Logs/Foo");
        user_.file("Library/Logs/DiagnosticReports/Foo_2024-01-01-101010_Mac.ips").size(10);
        // Of the five reports two are expected, both with an underscore after the name, some
        // content and an .ips or .crash ending. This one has a hyphen, Foo_empty.crash holds no
        // bytes and Foo_x.txt has the wrong ending.
        user_.file("Library/Logs/DiagnosticReports/Foo-2024-01-01-101010.ips").size(10);
        user_.file("Library/Logs/DiagnosticReports/Foo_empty.crash");
        user_.file("Library/Logs/DiagnosticReports/Foo_x.txt").size(10);
        system_.file("Library/Logs/DiagnosticReports/Foo_2024.crash").size(10);
        // Launch items: the application's own, and look-alikes.
        user_.file("Library/LaunchAgents/com.example.foo.agent.plist")
            .contents(xmlPlist(labelled("com.example.foo.agent")));
        user_.file("Library/LaunchAgents/com.example.foobar.plist")
            .contents(xmlPlist(labelled("com.example.foobar")));
        // The label is exactly Foo's identifier, yet the item is not expected: the ending in
        // capitals does not count as a launch item.
        user_.file("Library/LaunchAgents/com.example.foo.PLIST")
            .contents(xmlPlist(labelled("com.example.foo")));
        // An empty file is no property list; it has to be passed over without disturbing the items
        // beside it.
        user_.file("Library/LaunchAgents/empty.plist");
        // The link leads to an item that is already claimed under its own path, and it must not be
        // claimed a second time.
        user_.symlink("Library/LaunchAgents/link.plist",
                      home_.path() + "/Library/LaunchAgents/com.example.foo.agent.plist");
        platform::PlistDictionary daemon = labelled("com.vendor.helper");
        // File name and label belong to another vendor. The program lies inside Foo's bundle, and
        // that alone makes the daemon Foo's.
        daemon["Program"] = foo_.url.path() + "/Contents/MacOS/helper";
        system_.file("Library/LaunchDaemons/com.vendor.helper.plist").contents(xmlPlist(daemon));
        platform::PlistDictionary nearly = labelled("com.other.agent");
        // Gives a path ending in /Applications/Foo.app2/x. As text it begins with the bundle's
        // path, but it lies in another folder, so the comparison has to stop at a path separator.
        nearly["ProgramArguments"] = platform::PlistArray{foo_.url.path() + "2/x"};
        system_.file("Library/LaunchAgents/com.other.agent.plist").contents(xmlPlist(nearly));
        // Only the last part of the identifier is Foo's name; the rest marks it as the system's,
        // so it stays unclaimed.
        system_.file("Library/LaunchAgents/com.apple.foo.plist")
            .contents(xmlPlist(labelled("com.apple.foo")));
        // Login items inside the bundle.
        system_.folder("Applications/Foo.app/Contents/Library/LoginItems/Helper.app");
        // Sits beside the helper without being an application, so it must not become a login item.
        system_.file("Applications/Foo.app/Contents/Library/LoginItems/notes.txt");
        // Downloads.
        user_.file("Downloads/Foo-2.1.dmg").size(20);
        // Name and ending differ from "Foo" and ".pkg" in case only, and the file is still
        // expected among the downloads.
        user_.file("Downloads/foo_setup.PKG").size(20);
        user_.file("Downloads/Foobar.zip").size(20);
        // A folder with an installer's name. The downloads expected below are files, so this one
        // has to be left out.
        user_.folder("Downloads/Foo.pkg");
        // PDF services.
        user_.folder("Library/PDF Services/Foo Workflow.workflow");
        user_.folder("Library/PDF Services/Bar.workflow");
        // Further Library folders.
        user_.folder("Library/Application Scripts/com.example.foo");
        user_.folder("Library/Foo");
        // Plug-ins: by identifier, by host, by name, and another vendor's.
        platform::PlistDictionary ql;
        ql["CFBundleIdentifier"] = "com.example.foo.ql";
        // Writing the Info.plist also creates the bundle folder around it, and that folder is what
        // the plug-in fetcher returns.
        user_.file("Library/QuickLook/Preview.qlgenerator/Contents/Info.plist")
            .contents(xmlPlist(ql));
        platform::PlistDictionary hosted;
        hosted["CFBundleIdentifier"] = "com.third.party";
        // The plug-in's own identifier and name say nothing of Foo. The host identifier is its one
        // tie to the application, and it is still reported as an identifier match.
        hosted["NSPrincipalClass-HostBundleIdentifier"] = "com.example.foo";
        system_.file("Library/Mail/Bundles/Hosted.mailbundle/Contents/Info.plist")
            .contents(xmlPlist(hosted));
        // This bundle has no Info.plist. Its name begins with Foo's identifier without the dots,
        // com.example.foo becoming comexamplefoo, and that is enough.
        system_.folder("Library/Spotlight/comexamplefoo_Importer.mdimporter");
        system_.folder("Library/Spotlight/Unrelated.mdimporter");
        platform::PlistDictionary foreign;
        foreign["CFBundleIdentifier"] = "com.other.ql";
        user_.file("Library/QuickLook/Other.qlgenerator/Contents/Info.plist")
            .contents(xmlPlist(foreign));
        // A plain file with a plug-in's ending: plug-ins are bundle folders, so it is not
        // expected.
        user_.file("Library/QuickLook/file.qlgenerator");
    }

    ApplicationModel foo_;
    // Matters only where a test puts it into the context; it then gives the shared group a second
    // owner.
    ApplicationModel other_;
};

TEST_F(LeftoverFetchersTest, WhatEachFetcherFindsForTheApplication) {
    // Both applications have to be in the context. With foo_ alone the shared group would have one
    // owner, and the case for a shared group would not be tried.
    const FetcherContext ctx = context({foo_, other_});
    const std::string container = "~/Library/Containers/com.example.foo";
    // Paths are written as the fixture shortens them, with ~ for the home and the system root
    // dropped. Each fetcher is judged by itself, so one folder may appear in several rows:
    // HTTPStorages/com.example.foo is a cookie for the cookies fetcher and a cache for
    // libraryPaths, and the WebKit folder is found by both sandboxExtra and libraryPaths.
    const struct {
        std::shared_ptr<AppResourceFetcher> fetcher;
        std::vector<Found> expected;
    } cases[] = {
        {std::make_shared<CachesFetcher>("caches"),
         {{"~/Library/Caches/com.example.foo", Kind::cache, Group::cachesUser, kByID, false},
          {container + "/Data/Library/Caches", Kind::cache, Group::cachesUser, kByID, false},
          {"/Library/Caches/com.example.foo", Kind::cache, Group::cachesUser, kByID, false}}},
        {std::make_shared<PreferencesFetcher>("preferences"),
         {{"~/Library/Preferences/com.example.foo.plist", Kind::preference, Group::preferencesUser,
           kByID, false},
          {"~/Library/Preferences/ByHost/com.example.foo.0A1B.plist", Kind::preference,
           Group::preferencesByHost, kByID, false},
          {container + "/Data/Library/Preferences/com.example.foo.plist", Kind::preference,
           Group::preferencesUser, kByID, false}}},
        {std::make_shared<SupportingFilesFetcher>("supportingFiles"),
         {{"~/Library/Application Support/com.example.foo", Kind::applicationSupport,
           Group::applicationSupportUser, kByID, false},
          {"/Library/Application Support/Foo", Kind::applicationSupport,
           Group::applicationSupportLibrary, kFts, true}}},
        {std::make_shared<ContainerFetcher>("container"),
         {{container, Kind::container, Group::containersUser, kByID, false}}},
        {std::make_shared<SandboxExtraFilesFetcher>("sandboxExtra"),
         {{"~/Library/Group Containers/group.com.example.shared", Kind::groupContainer,
           Group::groupContainersUser, kFts, false},
          {"~/Library/Group Containers/group.com.example.own", Kind::groupContainer,
           Group::groupContainersUser, Source::entitlementsReverseLookup(), false},
          {"~/Library/WebKit/com.example.foo", Kind::container, Group::containersUser, kByID,
           false}}},
        {std::make_shared<CookiesFetcher>("cookies"),
         {{"~/Library/Cookies/com.example.foo.binarycookies", Kind::cookie, Group::cachesUser,
           kByID, false},
          {"~/Library/HTTPStorages/com.example.foo", Kind::cookie, Group::cachesUser, kByID,
           false}}},
        {std::make_shared<LogsFetcher>("logs"),
         {{"~/Library/Logs/com.example.foo", Kind::log, Group::logsUser, kByID, false},
          {"~/Library/Logs/Foo", Kind::log, Group::logsUser, kByID, false},
          {container + "/Data/Library/Logs", Kind::log, Group::logsUser, kByID, false}}},
        {std::make_shared<CrashLogsFetcher>("crashLogs"),
         {{"~/Library/Logs/DiagnosticReports/Foo_2024-01-01-101010_Mac.ips", Kind::crashLog,
           Group::logsUser, kByID, false},
          {"/Library/Logs/DiagnosticReports/Foo_2024.crash", Kind::crashLog, Group::logsSystem,
           kByID, true}}},
        {std::make_shared<SavedStateFetcher>("savedState"),
         {{"~/Library/Saved Application State/com.example.foo.savedState", Kind::savedState,
           Group::cachesUser, kByID, false}}},
        {std::make_shared<HelpFetcher>("help"),
         {{"~/Library/Documentation/Help/com.example.foo.help", Kind::helpFile, Group::cachesUser,
           kByID, false}}},
        {std::make_shared<LaunchAgentsFetcher>("launchAgents"),
         {{"~/Library/LaunchAgents/com.example.foo.agent.plist", Kind::launchAgent,
           Group::userLaunchAgent, kByID, false},
          {"/Library/LaunchDaemons/com.vendor.helper.plist", Kind::launchDaemon,
           Group::systemLaunchDaemon, kByID, true}}},
        {std::make_shared<LoginItemsFetcher>("loginItems"),
         {{"/Applications/Foo.app", Kind::loginItem, Group::other, kByID, false},
          {"/Applications/Foo.app/Contents/Library/LoginItems/Helper.app", Kind::loginItem,
           Group::other, kByID, false}}},
        {std::make_shared<PDFServicesFetcher>("pdfServices"),
         {{"~/Library/PDF Services/Foo Workflow.workflow", Kind::pdfService, Group::other, kFts,
           false}}},
        {std::make_shared<LibraryPathsFetcher>("libraryPaths"),
         {{"~/Library/Application Scripts/com.example.foo", Kind::other, Group::other, kByID,
           false},
          {"~/Library/WebKit/com.example.foo", Kind::container, Group::containersUser, kByID,
           false},
          {"~/Library/HTTPStorages/com.example.foo", Kind::cache, Group::cachesUser, kByID, false},
          {"~/Library/Containers/com.example.foo", Kind::container, Group::containersUser, kByID,
           false},
          {"~/Library/Foo", Kind::applicationSupport, Group::applicationSupportUser, kFts, false}}},
    };
    for (const auto& c : cases) {
        // Listings come in the file system's order: compare as sets where a folder is
        // listed, and keep probe order otherwise.
        std::vector<Found> found = fetch(*c.fetcher, foo_, ctx);
        // The table is const, so the expected rows are copied before they can be sorted.
        std::vector<Found> expected = c.expected;
        const auto byPath = [](const Found& a, const Found& b) { return a.path < b.path; };
        // Both sides are sorted for these three; for the others a change in probe order makes the
        // test fail.
        if (c.fetcher->identifier() == "crashLogs" || c.fetcher->identifier() == "launchAgents" ||
            c.fetcher->identifier() == "sandboxExtra") {
            std::sort(found.begin(), found.end(), byPath);
            std::sort(expected.begin(), expected.end(), byPath);
        }
        EXPECT_EQ(found, expected) << c.fetcher->identifier();
    }
}

TEST_F(LeftoverFetchersTest, SizesAndProgressAsFound) {
    const FetcherContext ctx = context({foo_});
    // The indexes used below rely on the probe order: 0 is the home's cache, 1 the container's and
    // 2 the system's.
    const auto caches = CachesFetcher("caches").fetch(foo_, ctx);
    ASSERT_EQ(caches.size(), 3u);
    EXPECT_EQ(caches[0].size, 0);  // a folder, measured later
    // Sizes are what the file takes up on disk, not its 100 bytes, so the fixture is asked for the
    // value instead of writing a number that would vary with the file system.
    EXPECT_EQ(caches[2].size, system_.allocatedSize("Library/Caches/com.example.foo"));
    EXPECT_GT(caches[2].size, 0);
    for (const AppResource& resource : caches)
        EXPECT_EQ(resource.ownerBundleID, "com.example.foo");
    // Progress is reported once for each resource, in the order of the results and with the full
    // path.
    EXPECT_EQ(reported_.size(), 3u);
    EXPECT_EQ(reported_[0], caches[0].url.path());

    // The login item for the bundle itself is not reported, its helper is.
    reported_.clear();
    // The result is not needed here, only what it reports. The list had to be cleared first, or
    // the three caches would still be counted.
    LoginItemsFetcher("loginItems").fetch(foo_, ctx);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_TRUE(reported_[0].ends_with("/Helper.app"));
}

TEST_F(LeftoverFetchersTest, DownloadsMatchInstallersByNamePrefixOnly) {
    // Another application's installers whose names only begin with Foo's.
    user_.file("Downloads/Foobar-2.0.dmg").size(20);
    user_.file("Downloads/FooBar.pkg").size(20);
    user_.file("Downloads/Foo.dmg").size(20);
    user_.file("Downloads/Foo2.dmg").size(20);
    user_.file("Downloads/Foo Installer.pkg").size(20);
    const FetcherContext ctx = context({foo_});
    std::vector<Found> found = fetch(DownloadsFetcher("downloads"), foo_, ctx);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    const auto download = [](const std::string& name) {
        return Found{"~/Downloads/" + name, Kind::savedDownload, Group::other, kFts, false};
    };
    // After the name may come a space, hyphen, dot, digit or underscore, but not another letter:
    // Foo2.dmg is in, Foobar-2.0.dmg and FooBar.pkg are out. The rows stand in byte order, where
    // the space comes before "-", "." and "2", and capitals before small letters.
    EXPECT_EQ(found, (std::vector<Found>{download("Foo Installer.pkg"), download("Foo-2.1.dmg"),
                                         download("Foo.dmg"), download("Foo2.dmg"),
                                         download("foo_setup.PKG")}));
    // A name of several words matches as written in the installer's name.
    const ApplicationModel spaced = app("com.example.bar", "Visual Notes");
    // Written after the context was built and still found, so the folder is read when the fetcher
    // runs. The application itself is not in that context either; this fetcher works from the
    // model it is given.
    user_.file("Downloads/Visual Notes-1.4.dmg").size(20);
    user_.file("Downloads/VisualNotesPro.dmg").size(20);
    std::vector<Found> spacedFound = fetch(DownloadsFetcher("downloads"), spaced, ctx);
    EXPECT_EQ(spacedFound, (std::vector<Found>{download("Visual Notes-1.4.dmg")}));
    // The same installers are still on disk, so an empty result for the two copies below comes
    // from the flag alone.
    ApplicationModel store = foo_;
    store.isFromAppStore = true;
    EXPECT_TRUE(DownloadsFetcher("downloads").fetch(store, ctx).empty());
    ApplicationModel system = foo_;
    system.isSystemApp = true;
    EXPECT_TRUE(DownloadsFetcher("downloads").fetch(system, ctx).empty());
    // Keys too short to be a name claim nothing, where an empty key once claimed all.
    ApplicationModel shortName = app("x.y", "-.", "/Applications/F.app");
    EXPECT_TRUE(DownloadsFetcher("downloads").fetch(shortName, ctx).empty());
}

TEST_F(LeftoverFetchersTest, PluginsByIdentifierHostOrNameAndTheirResources) {
    const FetcherContext ctx = context({foo_});
    std::vector<Found> found = fetch(PluginsFetcher("plugins"), foo_, ctx);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    // Four bundles and a file were laid down for other reasons than these three, or are unrelated,
    // and none may show up. Privilege follows the place: true under the system Library, false in
    // the home.
    EXPECT_EQ(found, (std::vector<Found>{{"/Library/Mail/Bundles/Hosted.mailbundle",
                                          Kind::pluginEntry, Group::other, kByID, true},
                                         {"/Library/Spotlight/comexamplefoo_Importer.mdimporter",
                                          Kind::pluginEntry, Group::other, kByID, true},
                                         {"~/Library/QuickLook/Preview.qlgenerator",
                                          Kind::pluginEntry, Group::other, kByID, false}}));

    ApplicationModel withPlugins = foo_;
    // The second fetcher does not search for plug-ins itself. It works from the plug-in entries
    // already stored in the model's resources, so they have to be filled in beforehand; without
    // them shouldFetch declines.
    withPlugins.resources = PluginsFetcher("plugins").fetch(foo_, ctx);
    const PluginResourcesFetcher resources("pluginResources");
    EXPECT_FALSE(resources.shouldFetch(foo_, ctx));
    EXPECT_TRUE(resources.shouldFetch(withPlugins, ctx));
    user_.folder("Library/Caches/com.example.foo.ql");
    // Carries the plug-in's file name, not its identifier com.third.party, and is therefore not
    // expected below.
    user_.file("Library/Preferences/Hosted.plist");
    // Another vendor's identifier counts here because the Hosted plug-in that bears it was found
    // to belong to Foo.
    user_.folder("Library/Logs/com.third.party");
    std::vector<Found> pluginFound = fetch(resources, withPlugins, ctx);
    std::sort(pluginFound.begin(), pluginFound.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    EXPECT_EQ(
        pluginFound,
        (std::vector<Found>{
            {"~/Library/Caches/com.example.foo.ql", Kind::cache, Group::cachesUser, kByID, false},
            {"~/Library/Logs/com.third.party", Kind::log, Group::logsUser, kByID, false}}));
    // What a plug-in leaves behind is owned by the application, not by the plug-in's own
    // identifier.
    for (const AppResource& resource : resources.fetch(withPlugins, ctx))
        EXPECT_EQ(resource.ownerBundleID, "com.example.foo");
}

TEST_F(LeftoverFetchersTest, DockEntryIsOneRegistrationAtTheDockPreferences) {
    platform::PlistDictionary fileData;
    // The slash at the end marks a folder in a file URL. It has to be ignored when the path is
    // compared with the bundle's.
    fileData["_CFURLString"] = "file://" + foo_.url.path() + "/";
    platform::PlistDictionary byPath;
    byPath["file-data"] = fileData;
    platform::PlistDictionary byID;
    byID["bundle-identifier"] = "com.example.foo";
    platform::PlistDictionary other;
    other["bundle-identifier"] = "com.example.other";
    platform::PlistDictionary dock;
    // This tile knows Foo by path only, while the one under persistent-others knows it by
    // identifier. Two tiles in two lists therefore point at the same application.
    dock["persistent-apps"] = platform::PlistArray{platform::PlistDictionary{{"tile-data", byPath}},
                                                   platform::PlistDictionary{{"tile-data", other}}};
    // An element of the wrong type has to be skipped without losing the tile next to it.
    dock["persistent-others"] = platform::PlistArray{platform::PlistDictionary{{"tile-data", byID}},
                                                     platform::PlistValue("not a tile")};
    user_.file("Library/Preferences/com.apple.dock.plist")
        .contents(platform::writeBinaryPropertyList(platform::PlistValue(dock)));

    // The Dock's preferences must be on disk by now, because dockedBundleIDs is filled while the
    // context is built.
    const FetcherContext ctx = context({foo_});
    EXPECT_EQ(ctx.dockedBundleIDs, (std::set<std::string>{"com.example.foo", "com.example.other"}));
    const DockIconFetcher fetcher("dockIcon");
    EXPECT_TRUE(fetcher.shouldFetch(foo_, ctx));
    const auto resources = fetcher.fetch(foo_, ctx);
    // Two tiles match, but they stand for one registration in one file, so a single resource comes
    // back.
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(rows(resources)[0], (Found{"~/Library/Preferences/com.apple.dock.plist",
                                         Kind::dockEntry, Group::preferencesUser, kByID, false}));
    // The file also holds the tiles of other applications, so its size is not counted as Foo's.
    EXPECT_EQ(resources[0].size, 0);
    EXPECT_TRUE(isRegistration(resources[0].kind));

    // By path alone, percent escapes decoded.
    ApplicationModel spaced = app("com.example.spaced", "My App");
    // Only once %20 is read as a space does this equal the bundle's path. There is no slash at the
    // end this time, so both spellings of a folder URL are covered.
    fileData["_CFURLString"] = "file://" + root_.path() + "/Applications/My%20App.app";
    byPath["file-data"] = fileData;
    dock["persistent-apps"] =
        platform::PlistArray{platform::PlistDictionary{{"tile-data", byPath}}};
    user_.file("Library/Preferences/com.apple.dock.plist")
        .contents(platform::writeXmlPropertyList(platform::PlistValue(dock)));
    // The context is older than this version of the file, so the tile can only have been found by
    // reading the preferences again. They are XML now and were binary before; both forms are read.
    EXPECT_EQ(fetcher.fetch(spaced, ctx).size(), 1u);
    // shouldFetch goes by the identifiers gathered in the context, whereas fetch compares the
    // tiles themselves, which is why the two answers differ.
    EXPECT_FALSE(fetcher.shouldFetch(spaced, ctx));  // not docked by identifier
}

TEST_F(LeftoverFetchersTest, TemporaryItemsBesideAPerUserFolderAndTheUsersOwnInTmp) {
    testing::TempDir temporary;
    // Laid out like a per-user temporary area, with T for temporary items and C beside it. The
    // modes set below keep T private to its user and let others pass through the folders above it.
    const std::string perUser = temporary.mkdir("xy/T");
    temporary.mkdir("xy/T/com.example.foo");  // inside T: not a sibling probe
    temporary.mkdir("xy/C/com.example.foo");
    ::chmod(temporary.path().c_str(), 0755);
    ::chmod((temporary / "xy").c_str(), 0755);
    ::chmod(perUser.c_str(), 0700);
    system_.folder("tmp/Foo");
    // The target is an ordinary item in tmp, but the link must not be taken for one belonging to
    // an application named Linked.
    system_.symlink("tmp/Linked", root_.path() + "/tmp/Foo");
    const FetcherContext ctx = context({foo_});
    const TempFilesFetcher fetcher("tempFiles");
    {
        // The variable is set for this block only. The fetcher already exists, so it has to read
        // TMPDIR on each fetch, not when it is made.
        testing::ScopedEnvironmentVariable tmpdir("TMPDIR", perUser);
        const auto resources = fetcher.fetch(foo_, ctx);
        // In probe order: the sibling C by identifier, the temporary folder itself by identifier,
        // then tmp by name.
        ASSERT_EQ(resources.size(), 3u);
        // The first two lie outside the fixture's home and system root, so they are compared as
        // full paths.
        EXPECT_EQ(resources[0].url.path(), temporary.path() + "/xy/C/com.example.foo");
        EXPECT_EQ(resources[1].url.path(), perUser + "/com.example.foo");
        EXPECT_EQ(rows({resources[2]})[0],
                  (Found{"/tmp/Foo", Kind::temp, Group::cachesUser, kFts, false}));
    }
    {
        // A shared temporary folder has no per-user siblings to probe.
        testing::ScopedEnvironmentVariable tmpdir("TMPDIR", std::string("/tmp"));
        // The items under xy are still there; they are out of reach because they are looked for
        // from TMPDIR.
        EXPECT_EQ(fetch(fetcher, foo_, ctx),
                  (std::vector<Found>{{"/tmp/Foo", Kind::temp, Group::cachesUser, kFts, false}}));
        EXPECT_TRUE(fetcher.fetch(app("com.example.linked", "Linked"), ctx).empty());
    }
}

TEST_F(LeftoverFetchersTest, TmpItemsOfAnotherUserAreNotTheApplications) {
    // Giving a file to another user takes rights that an ordinary account lacks, so the test is
    // skipped there instead of failing.
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    // The same folder is claimed in the test above. Only its owner differs here, so the empty
    // result comes from the ownership check.
    system_.folder("tmp/Foo").owner(65534, 65534);
    testing::ScopedEnvironmentVariable tmpdir("TMPDIR", std::string("/tmp"));
    EXPECT_TRUE(TempFilesFetcher("tempFiles").fetch(foo_, context({foo_})).empty());
}

TEST_F(LeftoverFetchersTest, ReceiptsOfStoreApplicationsAlwaysNeedPrivilege) {
    system_.file("var/db/receipts/com.example.foo.bom").size(3);
    system_.file("var/db/receipts/com.example.foo.plist").size(3);
    system_.folder("var/db/SoftwareMap/com.example.foo");
    const FetcherContext ctx = context({foo_});
    const ReceiptFetcher fetcher("receipts");
    // The receipts exist, but for an application that is not from the store they are not even
    // looked for.
    EXPECT_FALSE(fetcher.shouldFetch(foo_, ctx));
    ApplicationModel store = foo_;
    store.isFromAppStore = true;
    EXPECT_TRUE(fetcher.shouldFetch(store, ctx));
    EXPECT_EQ(
        fetch(fetcher, store, ctx),
        (std::vector<Found>{
            {"/var/db/receipts/com.example.foo.bom", Kind::receipt, Group::other, kByID, true},
            {"/var/db/receipts/com.example.foo.plist", Kind::receipt, Group::other, kByID, true},
            {"/var/db/SoftwareMap/com.example.foo", Kind::receipt, Group::other, kByID, true}}));
}

TEST_F(LeftoverFetchersTest, KnowledgeBasePathsOfTheFirstNameThatHasSome) {
    user_.folder("Library/Caches/Vendor/Logs/foo");
    user_.folder("Library/Foo Data");
    ApplicationModel named = foo_;
    named.displayName = "Foo Pro";  // no entry: the name "Foo" is used
    // The key is in lower case and is found for the name "Foo". Of the four paths two come back:
    // Missing does not exist, and Documents/Foo does exist but lies outside the Library.
    kb_.appFileMap["foo"] = {"~/Library/Caches/Vendor/Logs/foo", "~/Library/Foo Data",
                             "~/Library/Missing", "~/Documents/Foo"};
    user_.folder("Documents/Foo");
    const FetcherContext ctx = context({named});
    // The first path holds both /Caches/ and /Logs/ and becomes a cache, so the order of the
    // classification matters. The second fits no known folder and falls back to other.
    EXPECT_EQ(fetch(KnowledgeBaseFetcher("knowledgeBase"), named, ctx),
              (std::vector<Found>{{"~/Library/Caches/Vendor/Logs/foo", Kind::cache,
                                   Group::cachesUser, Source::knowledgeBase(), false},
                                  {"~/Library/Foo Data", Kind::other, Group::other,
                                   Source::knowledgeBase(), false}}));
    EXPECT_TRUE(KnowledgeBaseFetcher("knowledgeBase").fetch(other_, ctx).empty());
    // Folder names are recognised whatever their case.
    EXPECT_EQ(KnowledgeBaseFetcher::classifyPath("/X/SAVED APPLICATION STATE/y").kind,
              Kind::savedState);
    EXPECT_EQ(KnowledgeBaseFetcher::classifyPath("/Users/me/Library/Developer/x").groupType,
              Group::groupContainersUser);
}

// Identifiers and names from a hostile Info.plist: none of them may turn a user folder,
// a Library folder or a shared temporary item into a leftover.
TEST_F(LeftoverFetchersTest, HostileIdentifiersAndNamesFindNothing) {
    user_.folder("Documents");
    user_.folder("Library/Keychains");
    // Gives the identifier "../../Documents" a Caches folder to climb out of:
    // ~/Library/Caches/../../Documents is ~/Documents, which exists, so a fetcher that joined the
    // parts unchecked would find it.
    user_.folder("Library/Caches/x");
    user_.folder("Library/Application Support/Keychains");
    // Bears the exact display name used below, so only a rule against such names keeps it from
    // being claimed.
    system_.folder("tmp/.hidden");
    // Continues the identifier com.apple after a dot, just as com.example.foo.agent continues
    // Foo's. The next file does the same for the identifier "com".
    user_.file("Library/LaunchAgents/com.apple.mdworker.plist")
        .contents(xmlPlist(labelled("com.apple.mdworker")));
    user_.file("Library/LaunchAgents/com.example.x.plist")
        .contents(xmlPlist(labelled("com.example.x")));

    ApplicationModel traversal = app("../../Documents", "Keychains", "/Applications/Keychains.app");
    traversal.isSandboxed = true;
    traversal.securityApplicationGroupIdentifiers = {"../../../Documents"};
    ApplicationModel names = app("com.example.names", "../Documents", "/Applications/N.app");
    names.displayName = ".hidden";
    // A single label is the start of nearly every identifier, so it must not be used to match
    // anything below it.
    ApplicationModel oneLabel = app("com", "com", "/Applications/com.app");
    ApplicationModel appleLookalike = app("com.apple", "AppleLike", "/Applications/AppleLike.app");
    const FetcherContext ctx = context({traversal, names, oneLabel, appleLookalike});

    for (const auto& fetcher : defaultAppResourceFetchers()) {
        if (fetcher->identifier() == "supportingFiles" || fetcher->identifier() == "libraryPaths")
            continue;  // checked below: they find the name's own folder where there is one
        for (const ApplicationModel& model : {traversal, names, oneLabel, appleLookalike}) {
            // A fetcher that declines has nothing to show; those that accept must come back empty
            // for each of the four models.
            if (!fetcher->shouldFetch(model, ctx))
                continue;
            EXPECT_EQ(fetch(*fetcher, model, ctx), std::vector<Found>{})
                << fetcher->identifier() << " for " << model.bundleID;
        }
    }
    // "Keychains" names the Library's own folder, never the application's.
    EXPECT_EQ(fetch(LibraryPathsFetcher("libraryPaths"), traversal, ctx), std::vector<Found>{});
    // Under Application Support a plain name is an application's folder like any other.
    EXPECT_EQ(
        fetch(SupportingFilesFetcher("supportingFiles"), traversal, ctx),
        (std::vector<Found>{{"~/Library/Application Support/Keychains", Kind::applicationSupport,
                             Group::applicationSupportUser, kFts, false}}));
}

TEST(DefaultAppResourceFetchers, TwentyOneFetchersInRunOrder) {
    // The order is part of the contract: pluginResources has to come after plugins, since it needs
    // the entries that plugins finds.
    const AppResourceFetchers fetchers = defaultAppResourceFetchers();
    std::vector<std::string> identifiers;
    for (const auto& fetcher : fetchers)
        identifiers.push_back(fetcher->identifier());
    EXPECT_EQ(
        identifiers,
        (std::vector<std::string>{
            "caches",       "preferences",  "supportingFiles", "container",  "sandboxExtra",
            "cookies",      "logs",         "crashLogs",       "savedState", "help",
            "launchAgents", "loginItems",   "dockIcon",        "downloads",  "pdfServices",
            "tempFiles",    "libraryPaths", "receipts",        "plugins",    "pluginResources",
            "knowledgeBase"}));
}

}  // namespace
}  // namespace brivane
