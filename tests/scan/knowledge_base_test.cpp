/*
 * Builds knowledge bases from resource folders and checks which cleanup paths, cache rules, owner
 * aliases and protected identifiers result. Most tests first set up a temporary home, and some a
 * system root, because construction reads the home and expands paths against it. An empty folder
 * shows the built-in data alone, a fixture folder and inline JSON show how bad or repeated rows
 * are treated, and the shipped resources are checked row by row. The remaining tests cover
 * protected paths, identifiers read from bundles, updater names and the text parsing helpers
 * beneath the loader.
 */
#include "scan/knowledge_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/core/locations.h"
#include "platform/plist/plist.h"
#include "platform/text/text.h"
#include "scan/knowledge_base_resources.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using platform::Bundle;
using platform::FileURL;

const std::string kFixtureBundle = testing::fixturePath("scan", "knowledge_base");
// Points at the source tree's own data, so a bad row in a shipped file fails
// ShippedResourcesLoadWhole and not a fixture test.
const std::string kShippedResources = (fs::path(testing::sourceTree()) / "resources").string();

// Writes a property list holding nothing but the identifier, which is all that the identifier
// lookup needs. The bundle argument may be a nested path, which is how parts are placed inside an
// application.
std::string writeInfoPlist(const testing::TempDir& dir, const std::string& bundle,
                           const std::string& identifier) {
    platform::PlistDictionary info;
    info["CFBundleIdentifier"] = identifier;
    return dir.write(bundle + "/Contents/Info.plist",
                     platform::writeXmlPropertyList(platform::PlistValue(info)));
}

TEST(KnowledgeBase, WithoutResourcesHoldsOnlyBuiltInData) {
    testing::ScopedHome home;
    testing::TempDir empty;
    const KnowledgeBase kb{Bundle(empty.path())};
    EXPECT_EQ(kb.homeDir, home.path());
    // The path lists are empty for two reasons together: there are no CSV files to read, and the
    // fresh home has no container folders to discover.
    EXPECT_TRUE(kb.userCachePaths.empty());
    EXPECT_TRUE(kb.userLogPaths.empty());
    EXPECT_TRUE(kb.systemLogPaths.empty());
    EXPECT_TRUE(kb.preferencePaths.empty());
    EXPECT_TRUE(kb.containerPaths.empty());
    EXPECT_TRUE(kb.regexPatterns.empty());
    EXPECT_TRUE(kb.appFileMap.empty());

    // Stops the test on a wrong count, since entries 1 and 4 are read by index below.
    ASSERT_EQ(kb.appCacheRules.size(), 5u);
    EXPECT_EQ(kb.appCacheRules, KnowledgeBase::builtInAppCacheRules());
    std::vector<std::string> names;
    for (const auto& rule : kb.appCacheRules) {
        names.push_back(rule.name);
        EXPECT_FALSE(rule.defaultSelected);
        EXPECT_FALSE(rule.cacheName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Spotify", "Adobe", "QQ Music", "Tencent Video",
                                               "Dropbox"}));
    EXPECT_FALSE(kb.appCacheRules[1].bundleID);
    EXPECT_EQ(kb.appCacheRules[4].path, "~/.dropbox/cache");

    // The alias keys looked up below are in lower case while the names keep their own capitals, so
    // a lookup has to lower its text first.
    EXPECT_EQ(kb.appCacheOwnerAliases.size(), 23u);
    EXPECT_EQ(kb.appCacheOwnerAliases.at("com.tencent.xinwechat.wechatmacshare"), "WeChat");
    EXPECT_EQ(kb.appCacheOwnerAliases.at("code - insiders"), "Visual Studio Code - Insiders");
    EXPECT_EQ(kb.appCacheOwnerAliases.at("com.tencent.qqmusicmac"), "QQ Music");
    EXPECT_EQ(kb.protectedBundleIDs.size(), 22u);
    EXPECT_EQ(kb.protectedBundleIDs, KnowledgeBase::builtInProtectedBundleIDs());
    EXPECT_TRUE(kb.protectedBundleIDs.count("im.fcitx.inputmethod.Fcitx5"));
}

TEST(KnowledgeBase, ContainerDiscoveryAddsLogsAndGroupCaches) {
    testing::ScopedHome home;
    // These folders must exist before the knowledge base is built, because discovery runs in its
    // constructor. The com.b and group.d folders stop at Library, one level short of Logs or
    // Caches, and so must add nothing.
    home.dir().mkdir("Library/Containers/com.a/Data/Library/Logs");
    home.dir().mkdir("Library/Containers/com.b/Data/Library");
    home.dir().mkdir("Library/Group Containers/group.c/Library/Caches");
    home.dir().mkdir("Library/Group Containers/group.d/Library");
    testing::TempDir empty;
    const KnowledgeBase kb{Bundle(empty.path())};
    EXPECT_EQ(
        kb.userLogPaths,
        (std::vector<std::string>{home.path() + "/Library/Containers/com.a/Data/Library/Logs"}));
    EXPECT_EQ(kb.userCachePaths,
              (std::vector<std::string>{home.path() +
                                        "/Library/Group Containers/group.c/Library/Caches"}));
}

TEST(KnowledgeBase, FixtureCsvRowsFollowTheirEdgeCases) {
    testing::ScopedHome home;
    testing::ScopedSystemRoot root;
    const std::string h = home.path();
    const KnowledgeBase kb{Bundle(kFixtureBundle)};

    // Duplicates gone, the unpadded "TRUE" row is a path, app_files rows join the lists.
    EXPECT_EQ(kb.userCachePaths,
              (std::vector<std::string>{h + "/Library/Caches/Foo", h + "/Library/Caches/Capitals",
                                        h + "/Library/Caches/Slashes",
                                        h + "/Library/Caches/com.example.app"}));
    // User lists resolve under the temporary home and system lists under the temporary root, so no
    // expected path here depends on the machine's real folders.
    EXPECT_EQ(kb.userLogPaths, (std::vector<std::string>{h + "/Library/Logs/Plus"}));
    EXPECT_EQ(kb.systemLogPaths, (std::vector<std::string>{root.path() + "/Library/Logs/System"}));
    EXPECT_EQ(kb.userLaunchAgentPaths,
              (std::vector<std::string>{h + "/Library/LaunchAgents/com.example.agent.plist",
                                        h + "/Library/LaunchAgents/com.example.app.plist"}));
    EXPECT_EQ(
        kb.systemLaunchAgentPaths,
        (std::vector<std::string>{root.path() + "/Library/LaunchAgents/com.example.system.plist"}));
    EXPECT_EQ(kb.systemLaunchDaemonPaths.size(), 1u);
    EXPECT_EQ(kb.preferencePaths,
              (std::vector<std::string>{h + "/Library/Preferences/com.example.plist",
                                        h + "/Library/Preferences/com.other.plist"}));
    // Each list is compared whole and in order, so a stray, repeated or reordered row fails here
    // as well as a missing one.
    EXPECT_EQ(kb.appSupportPaths,
              (std::vector<std::string>{h + "/Library/Application Support/Example"}));

    // One regex row survives: the padded "true" one; the unclosed pattern is dropped.
    ASSERT_EQ(kb.regexPatterns.size(), 1u);
    // The size check above ends the test before entry 0 would be read from an empty list.
    EXPECT_EQ(kb.regexPatterns[0].groupType, 10);
    EXPECT_TRUE(kb.regexPatterns[0].pattern.search(h + "/Library/CACHES/numbered12"));

    // The identifier field is trimmed; the lookup falls back to other letter case.
    ASSERT_EQ(kb.appFileMap.count("Example App"), 1u);
    // Both paths also appear above, one in the user caches and one in the launch agents: a row for
    // an application feeds the general list as well as the map.
    const std::vector<std::string> expected = {h + "/Library/Caches/com.example.app",
                                               h + "/Library/LaunchAgents/com.example.app.plist"};
    EXPECT_EQ(kb.appFilePaths("Example App"), expected);
    EXPECT_EQ(kb.appFilePaths("EXAMPLE app"), expected);
    // A shortened name finds nothing. The fallback ignores letter case but still compares the
    // whole name, so "Example" does not reach "Example App".
    EXPECT_TRUE(kb.appFilePaths("Example").empty());
    EXPECT_EQ(kb.appFileMap.size(), 2u);
}

TEST(KnowledgeBase, FixtureManifestsFollowTheirEdgeCases) {
    testing::ScopedHome home;
    const KnowledgeBase kb{Bundle(kFixtureBundle)};
    // Rules from a manifest take the place of the built-in five and are not added to them. The two
    // "Group App" rows share a name but keep their own cache name, path, bundle identifier and
    // default.
    const std::vector<AppCacheRule> expected = {
        {"Example", std::nullopt, "~/Library/Caches/com.example.rule", "com.example", true},
        {"Group App", std::nullopt, "~/Library/Application Support/GroupApp/GPUCache",
         "com.group.app", true},
        {"Group App", "Code", "~/Library/Application Support/GroupApp/Code Cache",
         "com.group.helper", false},
    };
    EXPECT_EQ(kb.appCacheRules, expected);
    // Aliases are merged over the built-in 23. The total rises only to 24 although two manifest
    // names are checked below, since a key already present has its name replaced and adds no
    // entry.
    EXPECT_EQ(kb.appCacheOwnerAliases.size(), 24u);
    EXPECT_EQ(kb.appCacheOwnerAliases.at("com.example.owner"), "Later Wins");
    EXPECT_EQ(kb.appCacheOwnerAliases.at("google"), "Google LLC");
    EXPECT_FALSE(kb.appCacheOwnerAliases.count("com.example.noname"));
    EXPECT_FALSE(kb.appCacheOwnerAliases.count(""));
    // Protected identifiers are only added to: 22 built in and one from the fixture make 23.
    EXPECT_EQ(kb.protectedBundleIDs.size(), 23u);
    EXPECT_TRUE(kb.protectedBundleIDs.count("com.example.guarded"));
}

TEST(KnowledgeBase, ManifestVariants) {
    // The home has to exist before the table below, because one case writes its full path into the
    // JSON to match what the tilde expands to.
    testing::ScopedHome home;
    const std::string validRule =
        R"({"name": "R", "path": "~/Library/Caches/com.r", "defaultSelected": true})";
    // The one extra alias used in the table. Where a case expects 24 aliases it was accepted
    // beside the built-in 23; where a case that carries it expects 23, the whole manifest was
    // refused.
    const std::string alias = R"({"identifier": "com.x", "name": "X"})";
    // Pairs one manifest text with the outcome for rules and for aliases, which are separate: a
    // decoded manifest with no usable rule falls back to the built-in rules yet still adds its
    // aliases, while one that does not decode adds neither. When two rules name the same path, the
    // first is kept, so "R" stays and "Second" goes.
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> ruleNames;  // empty: the built-in rules
        std::size_t aliases;
    };
    const Case cases[] = {
        {"version 3 is ignored, aliases too",
         R"({"version": 3, "rules": [)" + validRule + R"(], "ownerAliases": [)" + alias + "]}",
         {},
         23},
        {"all rules invalid keeps the aliases",
         R"({"version": 1, "rules": [{"name": "L", "path": "~/Library/Logs/x", "defaultSelected": true}],
            "ownerAliases": [)" +
             alias + "]}",
         {},
         24},
        {"a tilde path and the same full path are one rule",
         R"({"version": 2, "rules": [)" + validRule + R"(, {"name": "Second", "path": ")" +
             home.path() + R"(/Library/Caches/com.r", "defaultSelected": false}]})",
         {"R"},
         23},
        {"a missing required key does not decode",
         R"({"version": 1, "rules": [{"name": "R", "path": "~/Library/Caches/com.r"}], "ownerAliases": [)" +
             alias + "]}",
         {},
         23},
        {"a wrong type does not decode",
         R"({"version": 1, "rules": [{"name": "R", "path": "~/Library/Caches/com.r", "defaultSelected": 1}]})",
         {},
         23},
        {"no version does not decode", R"({"rules": [)" + validRule + "]}", {}, 23},
        {"not JSON", "{", {}, 23},
        {"groups alone",
         R"({"version": 2, "groups": [{"name": "G", "defaultSelected": false,
            "locations": [{"path": "~/Library/Caches/g", "defaultSelected": true}]}]})",
         {"G"},
         23},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one manifest from being seen by the next.
        testing::TempDir bundle;
        bundle.write("AppCacheRules.json", c.json);
        const KnowledgeBase kb{Bundle(bundle.path())};
        // Compares whole rules for the fallback but only names for loaded ones, as the name is
        // enough to tell which of the rules survived.
        if (c.ruleNames.empty()) {
            EXPECT_EQ(kb.appCacheRules, KnowledgeBase::builtInAppCacheRules()) << c.what;
        } else {
            std::vector<std::string> names;
            for (const auto& rule : kb.appCacheRules)
                names.push_back(rule.name);
            EXPECT_EQ(names, c.ruleNames) << c.what;
        }
        EXPECT_EQ(kb.appCacheOwnerAliases.size(), c.aliases) << c.what;
    }
}

TEST(KnowledgeBase, ProtectedIdentifierManifestNeedsVersionOne) {
    testing::ScopedHome home;
    // The expected counts start from the 22 built-in identifiers. A single number among the ids
    // refuses the whole list, so "com.a" beside 3 still gives 22 and not 23, while two good ids
    // give 24.
    const std::pair<std::string, std::size_t> cases[] = {
        {R"({"version": 2, "ids": ["com.a"]})", 22},
        {R"({"version": 1, "ids": ["com.a", 3]})", 22},
        {R"({"version": 1})", 22},
        {R"({"version": 1, "ids": ["com.a", "com.b"]})", 24},
    };
    for (const auto& [json, count] : cases) {
        testing::TempDir bundle;
        bundle.write("kb_protected_bundle_ids.json", json);
        EXPECT_EQ(KnowledgeBase{Bundle(bundle.path())}.protectedBundleIDs.size(), count) << json;
    }
}

TEST(KnowledgeBase, ShippedResourcesLoadWhole) {
    testing::ScopedHome home;
    const KnowledgeBase kb{Bundle(kShippedResources)};
    // Decodes the shipped manifest a second time, apart from the knowledge base, to learn how many
    // rules it offers. If loading dropped one for its path or as a duplicate, the two counts would
    // differ.
    const auto manifest =
        decodeAppCacheRulesManifest(testing::readFile(kShippedResources + "/AppCacheRules.json"));
    ASSERT_TRUE(manifest);
    // Every shipped rule has an allowed shape and its own path.
    EXPECT_EQ(kb.appCacheRules.size(), manifest->candidateRules().size());
    // Strictly more than the built-in count, so a manifest that was refused and left only the
    // built-in data cannot pass.
    EXPECT_GT(kb.appCacheOwnerAliases.size(), 23u);
    EXPECT_GT(kb.protectedBundleIDs.size(), 22u);

    // Every shipped CSV row but the header is read as the kind it is written as: exactly
    // its fields (a "|" inside a pattern would make more), a flag that is "true" or
    // "false", a known list, a pattern that compiles, or a path with no pattern in it.
    std::size_t regexRows = 0;
    // Counts only the pattern rows of scan_items.csv, to be compared below with the number of
    // patterns the knowledge base kept.
    for (const char* name : {"scan_items.csv", "app_files.csv"}) {
        const bool appFiles = name == std::string("app_files.csv");
        const auto lines = splitResourceLines(testing::readFile(kShippedResources + "/" + name));
        // Without a lower bound, a file that came back empty would skip the loop and pass
        // unchecked.
        ASSERT_GT(lines.size(), 20u) << name;
        // Starts at 1 to pass over the header row.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto fields = splitResourceFields(lines[i]);
            // Has to stop the test on failure, since fields 0 to 3 are indexed below. Rows of
            // app_files.csv carry one field more than those of scan_items.csv.
            ASSERT_EQ(fields.size(), appFiles ? 5u : 4u) << lines[i];
            const int group = parseResourceGroupType(fields[0]);
            EXPECT_TRUE(std::set<int>({1, 4, 5, 8, 9, 10, 11, 20, 21}).count(group)) << lines[i];
            // Stricter than the loader, which also takes a padded "true" and reads other text as
            // marking a plain path. A misspelt flag would therefore load quietly as the wrong kind
            // of row.
            EXPECT_TRUE(fields[3] == "true" || fields[3] == "false") << lines[i];
            if (isResourceRegexFlag(fields[3])) {
                // The application files list passes pattern rows over.
                EXPECT_TRUE(fields[1].empty()) << lines[i];
                EXPECT_TRUE(platform::Regex::compile(fields[2]).isValid()) << lines[i];
                regexRows += appFiles ? 0 : 1;
            } else {
                EXPECT_TRUE(fields[1].starts_with("~/") || fields[1].starts_with("/")) << lines[i];
                // A pattern character here suggests a pattern row whose flag says "false". The dot
                // is not in the set, because ordinary names such as com.example.plist contain it.
                EXPECT_EQ(fields[2].find_first_of("^$|()[]*+?\\"), std::string::npos) << lines[i];
            }
        }
    }
    for (const auto* list :
         {&kb.userCachePaths, &kb.userLogPaths, &kb.systemLogPaths, &kb.userLaunchAgentPaths,
          &kb.systemLaunchAgentPaths, &kb.systemLaunchDaemonPaths, &kb.preferencePaths,
          &kb.appSupportPaths}) {
        for (const std::string& path : *list) {
            // A path still starting with a tilde would mean that the home was not put in its
            // place.
            EXPECT_TRUE(path.starts_with("/")) << path;
            EXPECT_EQ(path.find_first_of("^$|\\"), std::string::npos) << path;
        }
    }
    // A lower number here would mean that the knowledge base dropped a pattern the loop above had
    // counted.
    EXPECT_EQ(kb.regexPatterns.size(), regexRows);
    // Asked for in lower case, so a name stored with capitals is found through the fallback that
    // ignores letter case.
    EXPECT_FALSE(kb.appFilePaths("google chrome").empty());
}

TEST(KnowledgeBase, ProtectedPathPrefixes) {
    testing::ScopedHome home;
    testing::ScopedSystemRoot root;
    testing::TempDir empty;
    const KnowledgeBase kb{Bundle(empty.path())};
    const auto prefixes = kb.protectedPathPrefixes();
    // Guards the reads by index below, the last of which is 16. The order matters to this test:
    // entries 0 and 7 lie under the system root, entries 8 and 16 under the home.
    ASSERT_EQ(prefixes.size(), 17u);
    EXPECT_EQ(prefixes[0], root.path() + "/System/");
    EXPECT_EQ(prefixes[7], root.path() + "/Library/Apple/");
    EXPECT_EQ(prefixes[8], home.path() + "/Documents");
    EXPECT_EQ(prefixes[16], home.path() + "/Library/Keychains");

    const std::string h = home.path();
    const std::string r = root.path();
    EXPECT_TRUE(kb.isProtectedPath(h + "/Documents/a.txt"));
    EXPECT_TRUE(kb.isProtectedPath(r + "/usr/lib/x"));
    EXPECT_TRUE(kb.isProtectedPath(r + "/private/var/db/receipts"));
    // Where /var and /etc are not links, their "/private" forms still count.
    EXPECT_TRUE(kb.isProtectedPath(r + "/etc/hosts"));
    // Protected by its file name and not by its folder, as the next line shows: a neighbour in the
    // same Caches folder is not protected.
    EXPECT_TRUE(kb.isProtectedPath(h + "/Library/Caches/.DS_Store"));
    EXPECT_FALSE(kb.isProtectedPath(h + "/Library/Caches/com.example"));
    // Shares the letters of "/usr" but has no slash after them, so it is a different folder.
    EXPECT_FALSE(kb.isProtectedPath(r + "/usrlocal"));
    // A prefix covers its folder and what is below it, never a namesake beside it.
    EXPECT_TRUE(kb.isProtectedPath(h + "/Library/Mail"));
    // The prefix is "/System/" with a closing slash, so a plain text comparison would miss this
    // path, which is one character shorter. The folder itself has to count as well.
    EXPECT_TRUE(kb.isProtectedPath(r + "/System"));
    EXPECT_FALSE(kb.isProtectedPath(h + "/Library/Mail Downloads/a.pdf"));
    EXPECT_FALSE(kb.isProtectedPath(h + "/DocumentsOld/a.txt"));
}

TEST(KnowledgeBase, ProtectionsFollowARootOrHomeChangedBetweenTwoChecks) {
    testing::ScopedHome home;
    testing::TempDir empty, otherHome;
    // Built before either root below exists and used under both, so prefixes worked out once at
    // construction would fail this test. It is not const because its home is changed later.
    KnowledgeBase kb{Bundle(empty.path())};
    // Keeps the text of the first root after its scope has ended, to ask whether that place is
    // still protected.
    std::string firstRoot;
    {
        testing::ScopedSystemRoot root;
        firstRoot = root.path();
        EXPECT_TRUE(kb.isProtectedPath(root.path() + "/usr/lib/x"));
    }
    testing::ScopedSystemRoot root;
    EXPECT_TRUE(kb.isProtectedPath(root.path() + "/usr/lib/x"));
    // The old prefixes must be dropped and not merely joined by the new ones.
    EXPECT_FALSE(kb.isProtectedPath(firstRoot + "/usr/lib/x"));
    EXPECT_TRUE(kb.isProtectedPath(home.path() + "/Documents/a.txt"));
    // Changes the field alone and leaves the environment as it was, so the check has to read the
    // home from the object each time or notice that it changed.
    kb.homeDir = otherHome.path();
    EXPECT_TRUE(kb.isProtectedPath(otherHome.path() + "/Documents/a.txt"));
    EXPECT_FALSE(kb.isProtectedPath(home.path() + "/Documents/a.txt"));
}

TEST(KnowledgeBase, ProtectedPrefixesHoldInEitherNormalisationForm) {
    testing::ScopedHome outer;
    // The last letter is one code point here. Decomposed, it becomes a plain "e" followed by a
    // combining mark, so the two texts name the same folder with different bytes.
    const std::string composed = outer.path() + "/Zo\u00eb";
    const std::string decomposed = platform::normalizeNFD(composed);
    // If both forms were equal, the loop below would compare a text with itself and prove nothing.
    ASSERT_NE(composed, decomposed);
    testing::TempDir empty;
    // Runs both ways round, since normalising only the home or only the checked path would still
    // pass in one direction.
    for (const auto& [homeText, otherForm] :
         {std::pair{composed, decomposed}, std::pair{decomposed, composed}}) {
        // Must come before the knowledge base is built, which takes its home from the environment
        // at that moment.
        setenv("HOME", homeText.c_str(), 1);
        const KnowledgeBase kb{Bundle(empty.path())};
        EXPECT_TRUE(kb.isProtectedPath(homeText + "/Documents/a.txt"));
        EXPECT_TRUE(kb.isProtectedPath(otherForm + "/Documents/a.txt"));
        // Shows that matching across forms does not widen the protection to the whole home.
        EXPECT_FALSE(kb.isProtectedPath(otherForm + "/Library/Caches/x"));
    }
}

TEST(KnowledgeBase, BundleIdentifiersOfAnApplicationAndItsParts) {
    testing::TempDir dir;
    writeInfoPlist(dir, "Tool.app", "com.example.tool");
    writeInfoPlist(dir, "Tool.app/Contents/Library/LoginItems/Launcher.app",
                   "com.example.launcher");
    writeInfoPlist(dir, "Tool.app/Contents/PlugIns/Share.appex", "com.example.share");
    writeInfoPlist(dir, "Tool.app/Contents/XPCServices/Worker.xpc", "com.example.worker");
    // Carries the same identifier as the outer application, which must still be listed once.
    writeInfoPlist(dir, "Tool.app/Contents/Helpers/Again.app", "com.example.tool");
    // This identifier and the next must stay out of the result: Other is a .bundle, and Hidden.app
    // sits one folder deeper than the parts beside it.
    writeInfoPlist(dir, "Tool.app/Contents/Helpers/Other.bundle", "com.example.other");
    writeInfoPlist(dir, "Tool.app/Contents/Helpers/Deep/Hidden.app", "com.example.deep");
    // A list that cannot be parsed must give no identifier, just as a missing application does.
    dir.write("Broken.app/Contents/Info.plist", "not a property list");

    EXPECT_EQ(KnowledgeBase::bundleIdentifier(FileURL(dir / "Tool.app")), "com.example.tool");
    EXPECT_FALSE(KnowledgeBase::bundleIdentifier(FileURL(dir / "Broken.app")));
    EXPECT_FALSE(KnowledgeBase::bundleIdentifier(FileURL(dir / "Missing.app")));

    auto identifiers = KnowledgeBase::collectAppBundleIDs(FileURL(dir / "Tool.app"));
    // Sorted before comparing, so the test does not depend on the order in which folders are
    // walked.
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"com.example.launcher", "com.example.share",
                                                     "com.example.tool", "com.example.worker"}));
    EXPECT_TRUE(KnowledgeBase::collectAppBundleIDs(FileURL(dir / "Missing.app")).empty());
}

TEST(KnowledgeBase, VendorUpdaterNames) {
    // Matching ignores letter case, as COM.ADOBE shows, and a vendor's start is not always enough:
    // GoogleEarthPro has an updater name but Chrome has none. The last case has no part after
    // "com.microsoft" and so matches nothing.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"com.microsoft.Word", "Microsoft AutoUpdate"},
        {"COM.ADOBE.Photoshop", "Adobe Creative Cloud"},
        {"com.google.GoogleEarthPro", "Google Keystone"},
        {"com.google.Chrome", std::nullopt},
        {"com.brave.Browser.nightly", "Chromium Component Updater"},
        {"company.thebrowser.Browser", "Chromium Component Updater"},
        {"org.mozilla.thunderbird", "Mozilla Updater"},
        {"org.mozilla.firefox", std::nullopt},
        {"com.microsoft", std::nullopt},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(KnowledgeBase::vendorUpdaterName(identifier), expected) << identifier;
}

TEST(KnowledgeBaseResources, LinesFieldsAndGroupTypes) {
    // A carriage return with a line feed counts as one break, and blank lines vanish. The Unicode
    // line separator and next-line characters also end a line, which gives six pieces.
    EXPECT_EQ(splitResourceLines("a\r\nb\n\nc\rd\u2028e\u0085f"),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    // Unlike blank lines, empty fields are kept: three bars make four fields, the last one empty.
    // Dropping them would shift the flag out of position 3.
    EXPECT_EQ(splitResourceFields("1||x|"), (std::vector<std::string>{"1", "", "x", ""}));
    EXPECT_EQ(parseResourceGroupType("10"), 10);
    EXPECT_EQ(parseResourceGroupType("+10"), 10);
    EXPECT_EQ(parseResourceGroupType("-3"), -3);
    // Spaces, trailing letters, a sign without digits and a number too large for an int all give
    // -1 instead of a partly read value. A negative number is still legal, as -3 above shows.
    for (const char* bad : {"", "+", " 10", "10 ", "1x", "99999999999", "0x1"})
        EXPECT_EQ(parseResourceGroupType(bad), -1) << bad;
    EXPECT_TRUE(isResourceRegexFlag(" true\t"));
    // Padding is trimmed from the flag but letter case counts, so a row marked "TRUE" is read as a
    // plain path.
    EXPECT_FALSE(isResourceRegexFlag("TRUE"));
    EXPECT_FALSE(isResourceRegexFlag("yes"));
    // The slash that ends the first part and the one that starts the second become a single slash.
    // With an empty second part, as on the next line, no closing slash is added.
    EXPECT_EQ(resourceRowPath("~/Library/", "/Caches/x", "/h"), "/h/Library/Caches/x");
    EXPECT_EQ(resourceRowPath("~/Library", "", "/h"), "/h/Library");
}

TEST(KnowledgeBase, SharedInstanceIsBuiltOnce) {
    // Comparing addresses proves that both calls return the same object and not two equal ones.
    const KnowledgeBase* first = &KnowledgeBase::shared();
    EXPECT_EQ(&KnowledgeBase::shared(), first);
    EXPECT_EQ(first->protectedBundleIDs.count("com.brivane.mac"), 1u);
}

}  // namespace
}  // namespace brivane
