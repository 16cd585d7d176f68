/*
 * Checks how a launch item is traced to the application or service that owns it, and how its title
 * and runtime state are derived. The fixture builds a temporary home, system root and rules
 * resource, and resolve() passes a hand-made LaunchdPlistInfo to the resolver. The answers come in
 * steps of falling confidence: an owner rule gives 0.9, a program inside an application bundle
 * 0.86, a well-known label 0.58 and a signed bare program 0.45. Signing queries go through a fake
 * runner whose record of runs shows which paths were examined. The later tests need no fixture and
 * call the static naming helpers, the domain classifier, the runtime state mapping and the hash
 * directly.
 */
#include "performance/scan/launchd_ownership_resolver.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "performance/scan/launchd_item_runtime_state.h"
#include "platform/core/locations.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

// The signer's name is expected to come from the first Authority line, with the certificate kind
// before the colon and the team in parentheses removed, which leaves "Example Corp". The two lower
// certificates in the chain must not replace it.
constexpr const char* kExampleDisplay =
    "Executable=/Applications/Example.app/Contents/MacOS/Example\n"
    "Identifier=com.example.app\n"
    "Authority=Developer ID Application: Example Corp (ABCDE12345)\n"
    "Authority=Developer ID Certification Authority\n"
    "Authority=Apple Root CA\n"
    "TeamIdentifier=ABCDE12345\n";

// Answers codesign runs from a table of displays by path; any other path is unsigned.
class FakeCodesignRunner final : public platform::ProcessRunner {
  public:
    // Each path is recorded before the lookup, so runs also holds the unsigned ones, in call
    // order. The display text goes to standard error because codesign writes it there, and an
    // unsigned path still counts as a normal exit, only with status 1.
    platform::ProcessResult run(const platform::ProcessRequest& request) override {
        std::lock_guard guard(lock_);
        // The path is taken as the second of exactly two arguments. Any other argument count
        // becomes an empty path, which the fixture never puts in the table and so reads as
        // unsigned.
        const std::string path = request.arguments.size() == 2 ? request.arguments[1] : "";
        runs.push_back(path);
        platform::ProcessResult result;
        result.outcome = platform::ProcessOutcome::exited;
        const auto display = displays.find(path);
        result.exitStatus = display == displays.end() ? 1 : 0;
        result.standardError = display == displays.end()
                                   ? path + ": code object is not signed at all\n"
                                   : display->second;
        return result;
    }

    // Keyed by the full path inside the temporary root, since that is the form in which the
    // resolver asks.
    std::map<std::string, std::string> displays;
    std::vector<std::string> runs;

  private:
    // Guards the table and the record during run(). The tests fill and read both fields directly,
    // without the lock, so they must do so while no run is in progress.
    std::mutex lock_;
};

// The label goes into the XML unescaped, so it must not contain characters such as & or <.
void writePlistFile(const testing::TempDir& dir, const std::string& relative,
                    const std::string& label) {
    dir.write(relative,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "\t<key>Label</key>\n\t<string>" +
                  label + "</string>\n\t<key>RunAtLoad</key>\n\t<true/>\n</dict>\n</plist>\n");
}

// The entries are raw XML, inserted between the dict tags as they are, so the caller supplies
// complete key and string pairs, each ending in a newline.
void writeAppBundle(const testing::TempDir& dir, const std::string& relative,
                    const std::string& infoEntries) {
    dir.write(relative + "/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
                  infoEntries + "</dict>\n</plist>\n");
}

// A machine-shaped tree: system root, home, application bundles, launch plists, the
// owner rules resource and a codesign stand-in.
class OwnershipLadder : public ::testing::Test {
  protected:
    // Runs after all members are built, so resolver_ already exists when app_files.csv is written.
    // The rules therefore have to be read at the first query or later; a resolver that loaded them
    // on construction would find none here.
    OwnershipLadder() {
        // Good and unusable rules are mixed on purpose. The unclosed pattern stands before the
        // valid regular expressions, so those match only if a bad pattern is skipped without
        // giving up the rest of the resource.
        resources_.write("app_files.csv",
                         "group|base|path|regex|application\n"
                         "11|~/Library/LaunchAgents|com.example.agent.plist|false|Example\n"
                         "3|~/Library/LaunchAgents|com.example.ignored.plist|false|Ignored\n"
                         " 11|~/Library/LaunchAgents|com.example.blank.plist|false|Blank\n"
                         "11|~/Library/LaunchAgents|com.example.four.plist|false\n"
                         "4|/Library|LaunchAgents/com.example.system.plist| false |  Example \n"
                         "11||([unclosed|true|Broken Pattern\n"
                         "11||.*/LaunchAgents/COM\\.regex\\.[a-z]+\\.plist$|true|Google Chrome\n"
                         "5||/Library/LaunchDaemons/com\\.gone\\.[^/]*\\.plist|true|Gone App\n"
                         "10|~/Library|Caches/com.example.agent.plist|false|Cache Owner\n");

        writeAppBundle(root_.dir(), "Applications/Example.app",
                       "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.app</string>\n"
                       "\t<key>CFBundleName</key>\n\t<string>Example</string>\n");
        writeAppBundle(root_.dir(), "Applications/Vendor Suite.app",
                       "\t<key>CFBundleIdentifier</key>\n\t<string>com.vendor.suite</string>\n"
                       "\t<key>CFBundleDisplayName</key>\n\t<string>Vendor Suite</string>\n");
        // The localized name differs from the one in Info.plist, so a test can tell which of the
        // two was used.
        root_.dir().write(
            "Applications/Vendor Suite.app/Contents/Resources/en.lproj/InfoPlist.strings",
            "\"CFBundleDisplayName\" = \"Vendor Suite Pro\";\n");
        // An application nested in another one, to show that the outer bundle is reported as the
        // owner.
        root_.dir().write(
            "Applications/Vendor Suite.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/"
            "Helper",
            "binary");
        // An empty bundle folder has no Info.plist, so its name can only come from the folder
        // itself.
        root_.dir().mkdir("Applications/Bare.app");
        // Placed in the home folder, not under the system root, so finding it requires a search of
        // the user's own Applications folder too.
        home_.dir().mkdir("Applications/Google Chrome.app");
        root_.dir().write("usr/local/libexec/syncd", "binary");
        root_.dir().write("usr/local/libexec/unsigned", "binary");

        // Not every label used below has a plist on disk. The keystone and sync-agent items, for
        // example, are resolved from the LaunchdPlistInfo alone.
        writePlistFile(home_.dir(), "Library/LaunchAgents/com.example.agent.plist",
                       "com.example.agent");
        writePlistFile(root_.dir(), "Library/LaunchAgents/com.example.system.plist",
                       "com.example.system");
        writePlistFile(home_.dir(), "Library/LaunchAgents/com.regex.updater.plist",
                       "com.regex.updater");
        writePlistFile(root_.dir(), "Library/LaunchDaemons/com.gone.daemon.plist",
                       "com.gone.daemon");

        // The script's own exit status does not matter to the tests, because signing_ is given
        // runner_, which answers from its table.
        root_.dir().writeExecutable("usr/bin/codesign", "#!/bin/sh\nexit 1\n");
        runner_.displays[root_.dir() / "Applications/Example.app"] = kExampleDisplay;
        // Uses another certificate kind than the Example display, so removing the text before the
        // name must work for more than one prefix.
        runner_.displays[root_.dir() / "Applications/Vendor Suite.app"] =
            "Authority=Apple Distribution: Vendor Inc (VNDR000001)\nTeamIdentifier=VNDR000001\n";
        // With no Authority line there is a team but no signer name to report.
        runner_.displays[root_.dir() / "usr/local/libexec/syncd"] = "TeamIdentifier=TEAM123456\n";
    }

    // Derives the domain from the plist path as given, so a path with a tilde and a path under the
    // temporary root both go through the classifier. Candidates keep their order, which decides
    // the order in which programs are examined.
    LaunchdPlistInfo info(const std::string& label, const std::string& plistPath,
                          std::vector<std::string> candidates = {}) const {
        LaunchdPlistInfo i;
        i.label = label;
        i.plistPath = plistPath;
        i.executableCandidates = std::move(candidates);
        i.domain = classifyLaunchdDomain(plistPath);
        return i;
    }

    std::optional<PerformanceOwnership> resolve(const LaunchdPlistInfo& i) const {
        return resolver_.resolve(i);
    }

    // Members are built in the order they are declared. The temporary home and root come first,
    // and runner_ and cache_ must precede signing_, which in turn must precede resolver_.
    // Destruction runs the other way, so nothing outlives what it was built from.
    testing::ScopedHome home_;
    testing::ScopedSystemRoot root_;
    testing::TempDir resources_;
    FakeCodesignRunner runner_;
    SigningInfoCache cache_;
    CodeSigningResolver signing_{runner_, cache_};
    LaunchdOwnershipResolver resolver_{platform::Bundle(resources_.path()), signing_};
};

// Both the rule and the plist path use the tilde form here, while the second half matches a rule
// for /Library against a plist under the temporary system root.
TEST_F(OwnershipLadder, OwnerRuleGivesTheNamedApplication) {
    const auto owner =
        resolve(info("com.example.agent", "~/Library/LaunchAgents/com.example.agent.plist"));
    ASSERT_TRUE(owner);
    // The fields are, in order, display name, bundle identifier, application path, vendor,
    // confidence, team and signer name. The bundle identifier stays empty although Example.app
    // declares one, because a rule supplies only a name and the application found by it.
    EXPECT_EQ(*owner, (PerformanceOwnership{"Example", std::nullopt,
                                            root_.dir() / "Applications/Example.app", std::nullopt,
                                            0.9, "ABCDE12345", "Example Corp"}));

    // A literal rule for a system folder matches the plist on this machine; fields are
    // trimmed where the resource allows blanks.
    const auto system = resolve(
        info("com.example.system", root_.dir() / "Library/LaunchAgents/com.example.system.plist"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->displayName, "Example");
    EXPECT_EQ(system->confidence, 0.9);
}

// The rule matches, but no Gone App bundle exists in either Applications folder. The name and the
// full confidence of 0.9 remain, while path, team and signer stay empty.
TEST_F(OwnershipLadder, OwnerRuleWithoutItsApplicationStillNamesIt) {
    const auto owner = resolve(
        info("com.gone.daemon", root_.dir() / "Library/LaunchDaemons/com.gone.daemon.plist"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, (PerformanceOwnership{"Gone App", std::nullopt, std::nullopt, std::nullopt,
                                            0.9, std::nullopt, std::nullopt}));
    // Signing is looked up only for an application that was found.
    EXPECT_TRUE(runner_.runs.empty());
}

// The rule spells COM in capitals while the path has it in lower case, so this match depends on
// ignoring case. The broken pattern comes earlier in the resource and must not stop the search.
TEST_F(OwnershipLadder, RegularExpressionRulesMatchCaseInsensitivelyAfterABrokenOne) {
    const auto owner = resolve(
        info("com.regex.updater", home_.dir() / "Library/LaunchAgents/com.regex.updater.plist"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->displayName, "Google Chrome");
    // The vendor is derived from the application name, not from a signature: the runner has no
    // display for this bundle, which is also why the team is empty below.
    EXPECT_EQ(owner->vendor, "Google");
    EXPECT_EQ(owner->appPath, home_.dir() / "Applications/Google Chrome.app");
    EXPECT_EQ(owner->confidence, 0.9);
    EXPECT_FALSE(owner->teamIdentifier.has_value());
}

// Each label fails for a different reason: a group that is not used for launch items, a blank in
// front of the group, and a line with four fields instead of five. With no candidates and no
// well-known label, the later steps have nothing to offer either, so the result is empty and not a
// name made from the label.
TEST_F(OwnershipLadder, LinesThatAreNotLaunchItemRulesAreIgnored) {
    for (const char* name : {"com.example.ignored", "com.example.blank", "com.example.four"}) {
        const std::string plist = std::string("~/Library/LaunchAgents/") + name + ".plist";
        EXPECT_FALSE(resolve(info(name, plist)).has_value()) << name;
    }
    // Only a plist path matches a rule, never another location of the same file name.
    EXPECT_FALSE(resolver_.appName("~/Library/Caches/com.example.agent.plist").has_value());
}

// The first candidate is an option, not a path, and must be passed over. The second lies in
// Helper.app inside Vendor Suite.app, and the outer one is reported, with its name from
// InfoPlist.strings, its identifier from Info.plist and its team from codesign.
TEST_F(OwnershipLadder, ProgramInsideAnApplicationGivesTheOutermostBundle) {
    const auto owner = resolve(info(
        "com.vendor.suite.helper",
        home_.dir() / "Library/LaunchAgents/com.vendor.suite.helper.plist",
        {"--verbose",
         "/Applications/Vendor Suite.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/"
         "Helper"}));
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, (PerformanceOwnership{"Vendor Suite Pro", "com.vendor.suite",
                                            root_.dir() / "Applications/Vendor Suite.app",
                                            std::nullopt, 0.86, "VNDR000001", "Vendor Inc"}));

    // A bundle without an Info.plist is named as the file system shows it.
    const auto bare = resolve(info("com.bare.agent", "~/Library/LaunchAgents/com.bare.agent.plist",
                                   {"/Applications/Bare.app/Contents/MacOS/Bare"}));
    ASSERT_TRUE(bare);
    // The .app ending is dropped from the folder name. The confidence does not fall just because
    // the bundle has no identifier.
    EXPECT_EQ(bare->displayName, "Bare");
    EXPECT_FALSE(bare->bundleID.has_value());
    EXPECT_EQ(bare->confidence, 0.86);
}

// No rule matches and there are no candidates, so the label alone gives both the service name and
// the vendor. No application is claimed, hence the empty path and identifier.
TEST_F(OwnershipLadder, WellKnownLabelNamesTheService) {
    const auto owner =
        resolve(info("com.google.keystone.agent",
                     root_.dir() / "Library/LaunchAgents/com.google.keystone.agent.plist"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, (PerformanceOwnership{"Google Update Service", std::nullopt, std::nullopt,
                                            "Google", 0.58, std::nullopt, std::nullopt}));
}

// Candidates are tried in order until one yields a team: the first does not exist, the second is
// unsigned, the third is signed. The display name is then built from the label, so
// com.example.sync-agent becomes "Example Sync-agent".
TEST_F(OwnershipLadder, SignedBareProgramGivesItsTeam) {
    const auto owner = resolve(info(
        "com.example.sync-agent", "~/Library/LaunchAgents/com.example.sync-agent.plist",
        {"/usr/local/libexec/missing", "/usr/local/libexec/unsigned", "/usr/local/libexec/syncd"}));
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, (PerformanceOwnership{"Example Sync-agent", std::nullopt, std::nullopt,
                                            std::nullopt, 0.45, "TEAM123456", std::nullopt}));
    // A missing program is skipped without running the tool; results land in the cache.
    EXPECT_EQ(runner_.runs, (std::vector<std::string>{root_.dir() / "usr/local/libexec/unsigned",
                                                      root_.dir() / "usr/local/libexec/syncd"}));
    EXPECT_TRUE(cache_.lookup(root_.dir() / "usr/local/libexec/syncd").has_value());

    // With an unsigned program alone, the last step fails and there is no owner at all. This comes
    // after the check of runs, so it cannot disturb the expected list.
    EXPECT_FALSE(resolve(info("com.example.plain", "~/Library/LaunchAgents/com.example.plain.plist",
                              {"/usr/local/libexec/unsigned"}))
                     .has_value());
}

// Asks for the same path that the first test resolves through a rule, so the only difference is
// the empty resource folder. An absent resource is an ordinary case and gives no name.
TEST_F(OwnershipLadder, MissingResourceMeansNoRules) {
    testing::TempDir empty;
    LaunchdOwnershipResolver resolver(platform::Bundle(empty.path()), signing_);
    EXPECT_FALSE(resolver.appName("~/Library/LaunchAgents/com.example.agent.plist").has_value());
}

// The tilde form and the full home path must agree. Folders are compared as whole names, so
// LaunchAgentsExtra does not pass for LaunchAgents, and items under /System are left as unknown.
TEST(LaunchdOwnershipResolver, ClassifiesDomainsByFolder) {
    testing::ScopedHome home;
    EXPECT_EQ(classifyLaunchdDomain("~/Library/LaunchAgents/x.plist"), LaunchdDomain::user);
    EXPECT_EQ(classifyLaunchdDomain(home.dir() / "Library/LaunchAgents/x.plist"),
              LaunchdDomain::user);
    EXPECT_EQ(classifyLaunchdDomain("/Library/LaunchAgents/x.plist"), LaunchdDomain::systemAgent);
    EXPECT_EQ(classifyLaunchdDomain("/Library/LaunchDaemons/x.plist"), LaunchdDomain::systemDaemon);
    EXPECT_EQ(classifyLaunchdDomain("/System/Library/LaunchDaemons/x.plist"),
              LaunchdDomain::unknown);
    EXPECT_EQ(classifyLaunchdDomain("/Library/LaunchAgentsExtra/x.plist"), LaunchdDomain::unknown);
    EXPECT_EQ(launchdDomainName(LaunchdDomain::systemAgent), "systemAgent");
}

// The search stops at the first .app component from the left. A tilde is expanded to the home
// folder, and a relative path comes back with a leading slash.
TEST(LaunchdOwnershipResolver, FindsTheOutermostBundleOfAProgram) {
    testing::ScopedHome home;
    EXPECT_EQ(LaunchdOwnershipResolver::appBundlePath(
                  "/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x"),
              "/Applications/Outer.app");
    EXPECT_EQ(LaunchdOwnershipResolver::appBundlePath("~/Applications/Tool.app/Contents/MacOS/t"),
              home.dir() / "Applications/Tool.app");
    EXPECT_EQ(LaunchdOwnershipResolver::appBundlePath("Relative.app/x"), "/Relative.app");
    EXPECT_FALSE(LaunchdOwnershipResolver::appBundlePath("/usr/local/bin/tool").has_value());
}

// The label is trimmed, a .plist ending and a leading part such as com, org or io are dropped,
// empty parts are skipped, and each remaining part gets a capital first letter. So "com.plist" is
// reduced to "com" and then to nothing, which gives no name. The prefix is recognized in any case,
// and capitals work beyond ASCII.
TEST(LaunchdOwnershipResolver, NamesFromLabels) {
    const struct {
        const char* label;
        std::optional<std::string> name;
    } cases[] = {
        {"com.example.sync-agent", "Example Sync-agent"},
        {"org.mozilla.updater.plist", "Mozilla Updater"},
        {"  io.github.ätool  ", "Github Ätool"},
        {"example..helper.", "Example Helper"},
        {"net", std::nullopt},
        {"com", std::nullopt},
        {"com.plist", std::nullopt},
        {"  ", std::nullopt},
        {"Com.Vendor", "Vendor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchdOwnershipResolver::fallbackDisplayName(c.label), c.name) << c.label;

    // vendorName takes an application name, while serviceDisplayName takes a launchd label; the
    // two inputs are not interchangeable.
    EXPECT_EQ(LaunchdOwnershipResolver::vendorName("Java Updater"), "Oracle");
    EXPECT_EQ(LaunchdOwnershipResolver::vendorName("Google Drive"), "Google");
    EXPECT_FALSE(LaunchdOwnershipResolver::vendorName("Example").has_value());
    EXPECT_EQ(LaunchdOwnershipResolver::serviceDisplayName("com.microsoft.update.agent"),
              "Microsoft AutoUpdate");
    EXPECT_EQ(LaunchdOwnershipResolver::serviceDisplayName("com.oracle.java.Helper-Tool"), "Java");
    EXPECT_EQ(LaunchdOwnershipResolver::serviceDisplayName("com.oray.sunlogin.helper"),
              "Sunlogin Remote Control");
    EXPECT_FALSE(LaunchdOwnershipResolver::serviceDisplayName("com.example.agent").has_value());
}

// A vendor is recognized by whole label parts, wherever they stand: "x.sogou.y" matches but
// "org.sogouthing" does not. Labels of one company can lead to different product titles, as the
// two tencent entries show.
TEST(LaunchdOwnershipResolver, RegionalVendorsAndTitles) {
    const struct {
        const char* label;
        std::optional<std::string> vendor;
    } vendors[] = {
        {"com.tencent.qq.helper", "QQ"},
        {"com.sogou.inputmethod.agent", "Sogou Input Method"},
        {"x.sogou.y", "Sogou Input Method"},
        {"com.baidu.netdisk", "Baidu"},
        {"com.tencent.wechat.daemon", "WeChat"},
        {"com.qihoo.360safe.updater", "360 Total Security"},
        {"com.netease.youdao.agent", "Youdao Dictionary"},
        {"com.netease.cloudmusic.helper", "NetEase Cloud Music"},
        {"com.alipay.security", "Alipay"},
        {"com.alibaba.DingTalk.mac", "DingTalk"},
        {"com.oray.sunlogin.service", "Sunlogin Remote Control"},
        {"org.sogouthing", std::nullopt},
        {"com.example.agent", std::nullopt},
    };
    for (const auto& v : vendors)
        EXPECT_EQ(LaunchdOwnershipResolver::vendorDisplayName(v.label), v.vendor) << v.label;

    LaunchdPlistInfo qq;
    qq.label = "com.tencent.qq.helper";
    qq.plistPath = "/Library/LaunchAgents/com.tencent.qq.helper.plist";
    const PerformanceOwnership owner{"Tencent QQ", {}, {}, {}, 0.9, {}, {}};
    // The title known from the label wins over the owner's display name, even when an owner was
    // found.
    EXPECT_EQ(LaunchdOwnershipResolver::displayTitle(qq, owner), "QQ");

    LaunchdPlistInfo plain;
    plain.label = "com.example.agent";
    plain.plistPath = "/Library/LaunchAgents/com.example.agent.plist";
    EXPECT_EQ(LaunchdOwnershipResolver::displayTitle(plain, owner), "Tencent QQ");
    // Without an owner the name is built from the label.
    EXPECT_EQ(LaunchdOwnershipResolver::displayTitle(plain, std::nullopt), "Example Agent");

    LaunchdPlistInfo bare;
    bare.label = "com";
    bare.plistPath = "/Library/LaunchAgents/com.plist";
    // A label of only "com" gives no name, so the title falls back to the plist's file name and,
    // once the path is empty, to the label itself. A title is thus available even for the poorest
    // input.
    EXPECT_EQ(LaunchdOwnershipResolver::displayTitle(bare, std::nullopt), "com.plist");
    bare.plistPath.clear();
    EXPECT_EQ(LaunchdOwnershipResolver::displayTitle(bare, std::nullopt), "com");
}

// Each entry holds an optional process id and a status. A process id means running, none with
// status 0 means idle, and none with another status means an error that carries the status, such
// as -9.
TEST(LaunchdItemRuntimeState, ReadsTheListingAndKnowsWhenItHasNone) {
    LaunchdRuntimeProbe::Snapshot snapshot;
    snapshot.entries = {
        {"com.example.running", {612, 0}},
        {"com.example.idle", {std::nullopt, 0}},
        {"com.example.failed", {std::nullopt, -9}},
    };
    // Takes an optional listing, so the same helper covers a listing that lacks the job and the
    // case of no listing.
    const auto stateOf = [](const std::optional<LaunchdRuntimeProbe::Snapshot>& listing,
                            const std::string& label, LaunchdDomain domain) {
        LaunchdPlistInfo info;
        info.label = label;
        info.domain = domain;
        return launchdItemRuntimeState(listing, info);
    };
    EXPECT_EQ(stateOf(snapshot, "com.example.running", LaunchdDomain::user),
              LaunchdRuntimeState::loadedRunning(612));
    EXPECT_EQ(stateOf(snapshot, "com.example.idle", LaunchdDomain::systemAgent),
              LaunchdRuntimeState::loadedIdle());
    EXPECT_EQ(stateOf(snapshot, "com.example.failed", LaunchdDomain::user),
              LaunchdRuntimeState::errored(-9));
    EXPECT_EQ(stateOf(snapshot, "com.example.absent", LaunchdDomain::user),
              LaunchdRuntimeState::unloaded());
    // An empty listing is still an answer: the job is not loaded. It must stay distinct from the
    // missing listing below, which gives unknown.
    EXPECT_EQ(
        stateOf(LaunchdRuntimeProbe::Snapshot{}, "com.example.absent", LaunchdDomain::unknown),
        LaunchdRuntimeState::unloaded());
    // System daemons are not in the user's listing.
    EXPECT_EQ(stateOf(snapshot, "com.example.running", LaunchdDomain::systemDaemon),
              LaunchdRuntimeState::unknown());
    // No listing at all says nothing about any job.
    EXPECT_EQ(stateOf(std::nullopt, "com.example.running", LaunchdDomain::user),
              LaunchdRuntimeState::unknown());
}

// The copy is equal in value and hash until executableMissing is set. That flag has to feed both
// the comparison and the hash, or two differing items could be mistaken for one another.
TEST(LaunchdPlistInfo, EqualityAndHashCoverEveryField) {
    LaunchdPlistInfo a;
    a.label = "com.example.agent";
    a.plistPath = "/Library/LaunchAgents/com.example.agent.plist";
    a.executableCandidates = {"/usr/local/bin/agent"};
    LaunchdPlistInfo b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<LaunchdPlistInfo>{}(a), std::hash<LaunchdPlistInfo>{}(b));
    b.executableMissing = true;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<LaunchdPlistInfo>{}(a), std::hash<LaunchdPlistInfo>{}(b));
}

}  // namespace
}  // namespace brivane
