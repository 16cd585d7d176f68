/*
 * Runs the whole engine over a simulated home and machine, and checks how findings become rows,
 * groups and a summary. The fixture writes bundles, launchd plists and scripted tools first, then
 * builds a scanner around them and moves it into the engine. A scan passes through maintenance,
 * login items and background items in that order, and the tests address rows by their position in
 * it. The last two tests need no machine contents: they hand made-up tasks to the engine's static
 * functions to pin down categories and identities.
 */
#include "performance/scan/engine/performance_scan_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "performance/scan/items/login_items_scan.h"
#include "performance/scan/performance_machine.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {
namespace {

using testing::PerformanceMachine;

constexpr const char* kMaintenance = "Maintenance Tasks";
// Serves both as a group and as the category of login items that no safety decision moves
// elsewhere.
constexpr const char* kLoginItems = "Login Items";
constexpr const char* kBackground = "Background Items";
constexpr const char* kConfirm = "Requires Confirmation";
constexpr const char* kAdmin = "Requires Admin Authorization";
constexpr const char* kMemory = "Memory Release";
constexpr const char* kPerformance = "Performance Maintenance";
constexpr const char* kManageable = "Manageable Background Items";

// Builds the text the scripted osascript prints. The backslashes are doubled so that the octal
// escapes reach the shell, where printf turns them into the separator bytes: \037 ends a name and
// \036 ends an entry. Dropbox becomes Dropbox\037/Applications/Dropbox.app\036. The result sits
// inside a single-quoted printf format, so names and paths must not contain a quote or a percent
// sign.
std::string listing(const std::vector<LoginItemListingEntry>& entries) {
    std::string text;
    for (const auto& entry : entries)
        text += entry.name + "\\037" + entry.path + "\\036";
    return text;
}

// A home and machine with a little of everything: maintenance tools, login items, launch
// agents that are valid, broken, owned by a known application or by none, a system
// daemon and a helper inside an application; codesign and launchctl stand-ins.
class PerformanceScanEngineTest : public ::testing::Test {
  protected:
    PerformanceScanEngineTest() {
        for (const char* tool : {"/usr/bin/dscacheutil", "/usr/bin/killall", "/usr/bin/atsutil",
                                 "/usr/bin/mdutil", "/usr/bin/tmutil"})
            PerformanceMachine::installTool(tool, "exit 0\n");
        // Links the plist com.known.helper.plist to an application by name. The bundle written
        // next must carry the same name, Known App, or the rule has no application to point to.
        machine_.resources.write("app_files.csv",
                                 "group|base|path|regex|application\n"
                                 "11|~/Library|LaunchAgents/com.known.helper.plist|false|Known "
                                 "App\n");
        knownApp_ = PerformanceMachine::writeAppBundle(
            PerformanceMachine::system("/Applications/Known App.app"), "Known App",
            "com.known.app");
        // Needs the bundle path from the step before, because the signature is registered under
        // that path.
        PerformanceMachine::installCodesign({{knownApp_, "KNOWN12345"}});
        // Three tab-separated rows, one for each state to be told apart: a process number (101),
        // no process with status 78, and no process with status 0. com.known.helper is left out on
        // purpose, so that it counts as not loaded.
        PerformanceMachine::installTool(
            "/bin/launchctl",
            "printf 'PID\\tStatus\\tLabel\\n101\\t0\\torg.valid.agent\\n"
            "-\\t78\\torg.broken.agent\\n-\\t0\\torg.orphan\\n'\n");
        PerformanceMachine::installTool("/usr/bin/osascript",
                                        "printf '" +
                                            listing({{"Known App", "/Applications/Known App.app"},
                                                     {"Dropbox", "/Applications/Dropbox.app"}}) +
                                            "\\n'\n");

        // The program that the healthy agents and the daemon point to. /opt/gone/agent is not
        // created, which makes org.broken.agent the one whose program is missing.
        PerformanceMachine::writeFile(PerformanceMachine::system("/opt/valid/agent"), "binary");
        agent("com.known.helper.plist", "com.known.helper", {"/opt/valid/agent"});
        agent("org.valid.agent.plist", "org.valid.agent", {"/opt/valid/agent"});
        agent("org.broken.agent.plist", "org.broken.agent", {"/opt/gone/agent"});
        // Has no program arguments and no owner, but offers a Mach service. That service is what
        // puts it under confirmation in the expected rows.
        platform::PlistValue orphan = PerformanceMachine::launchdPlist("org.orphan");
        orphan.dictionary()["MachServices"] = platform::PlistDictionary{{"org.orphan", true}};
        PerformanceMachine::writePlist(home("org.orphan.plist"), orphan);
        PerformanceMachine::writePlist(
            PerformanceMachine::system("/Library/LaunchDaemons/org.system.daemon.plist"),
            PerformanceMachine::launchdPlist("org.system.daemon", {"/opt/valid/agent"}));
        // Lies inside the bundle rather than in a launchd folder, so it is found through the
        // application and comes last in the scan.
        embedded_ = PerformanceMachine::writePlist(
            knownApp_ + "/Contents/Library/LoginItems/org.known.login.plist",
            PerformanceMachine::launchdPlist("org.known.login",
                                             {"/Applications/Known App.app/Contents/MacOS/login"}));

        PerformanceOptimizationScanner scanner;
        // Set on the scanner before it is moved into the engine, since the tests afterwards reach
        // it through the engine's accessor.
        scanner.makeContext = PerformanceMachine::answeringContext;
        scanner.items = machine_.services();
        // Has to follow the assignment above, which replaces all the services and would bring the
        // prepared snapshot back.
        scanner.items.runtimeSnapshot = {};  // the launchctl stand-in
        engine_ = std::make_unique<PerformanceScanEngine>(std::move(scanner));
    }

    static std::string home(const std::string& file) {
        return PerformanceMachine::inHome("Library/LaunchAgents/" + file);
    }
    static void agent(const std::string& file, const std::string& label,
                      const std::vector<std::string>& arguments) {
        PerformanceMachine::writePlist(home(file),
                                       PerformanceMachine::launchdPlist(label, arguments));
    }

    PerformanceMachine machine_;
    // Full path of the bundle on the simulated machine. It differs from the plain /Applications
    // path that the login item listing reports.
    std::string knownApp_;
    std::string embedded_;
    std::unique_ptr<PerformanceScanEngine> engine_;
};

TEST_F(PerformanceScanEngineTest, FilesEveryTaskByGroupAndCategoryInPhaseOrder) {
    std::vector<std::string> labels;
    const ScanEngineResult result =
        engine_->scan([&](const std::string& label) { labels.push_back(label); });

    // Holds the three fields that decide where a row is filed, so the expected table can be
    // written in scan order.
    struct Row {
        std::string group;
        std::string category;
        std::optional<std::string> subCategory;
    };
    std::vector<Row> rows;
    for (const ScanItem& item : result.items)
        rows.push_back({item.group, item.category, item.subCategory});
    // Seven maintenance rows, two login items and six background items make 15, the number in the
    // summary line. The four agents in the home folder come in file name order, not in the order
    // they were written; the daemon and the embedded helper follow.
    const std::vector<Row> expected = {
        // The quick action and the maintenance phase both list the memory release.
        {kMaintenance, kMemory, std::nullopt},
        {kMaintenance, kPerformance, std::nullopt},  // disk permissions, blocked
        {kMaintenance, kPerformance, std::nullopt},  // DNS
        {kMaintenance, kMemory, std::nullopt},
        {kMaintenance, kConfirm, std::nullopt},      // purgeable space
        {kMaintenance, kConfirm, std::nullopt},      // Spotlight
        {kMaintenance, kPerformance, std::nullopt},  // font caches
        {kLoginItems, kLoginItems, "Known App"},
        {kLoginItems, kConfirm, "Dropbox"},
        {kBackground, kManageable, "Known App"},   // com.known.helper
        {kBackground, kManageable, std::nullopt},  // org.broken.agent
        {kBackground, kConfirm, std::nullopt},     // org.orphan: Mach services
        {kBackground, kManageable, std::nullopt},  // org.valid.agent
        {kBackground, kAdmin, std::nullopt},       // org.system.daemon
        {kBackground, kConfirm, "Known App"},      // the helper inside Known App
    };
    // Stops the test on a mismatch, as the loop and the fixed positions further down would
    // otherwise read past the end.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].group, expected[i].group);
        EXPECT_EQ(rows[i].category, expected[i].category);
        EXPECT_EQ(rows[i].subCategory, expected[i].subCategory);
        EXPECT_EQ(result.items[i].size, 0);
        // Holds even for org.broken.agent, whose safety decision is allowAuto: no row arrives
        // preselected.
        EXPECT_FALSE(result.items[i].isDefaultSelected);
    }
    // Background items are their plists; the memory rows are two findings, not one file.
    EXPECT_EQ(result.items[9].url.path(), home("com.known.helper.plist"));
    // Position 14 is the last row. Its path is the plist inside the bundle, not the bundle itself.
    EXPECT_EQ(result.items[14].url.path(), embedded_);
    EXPECT_NE(result.items[0].url, result.items[3].url);
    EXPECT_EQ(result.items[0].displayName, "host_statistics64");
    // The path is kept as the listing gave it, without the simulated machine's root in front.
    EXPECT_EQ(result.items[7].url.path(), "/Applications/Known App.app");

    ASSERT_EQ(result.rootNodes.size(), 3u);
    EXPECT_EQ(result.rootNodes[0]->name(), kMaintenance);
    EXPECT_EQ(result.rootNodes[1]->name(), kLoginItems);
    EXPECT_EQ(result.rootNodes[2]->name(), kBackground);
    // Follows from the zero size of each row: these are tasks to run, not files that free a known
    // amount of space.
    EXPECT_EQ(result.totalSize, 0);
    EXPECT_EQ(result.summaryLine1, "15 tasks");
    EXPECT_EQ(result.summaryLine2, "Ready to run");
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), "System Events/Login Items") !=
                labels.end());
}

TEST_F(PerformanceScanEngineTest, OwnersSignaturesAndRuntimeStatesComeThrough) {
    // The tasks behind the items, through the same phases the engine runs.
    const PerformanceOptimizationScanner& scanner = engine_->scanner();
    // An empty callback is accepted here, so the phase can run without anyone listening to its
    // labels.
    const auto login = scanner.scanLoginItems({}).loginItems;
    ASSERT_EQ(login.size(), 2u);
    // The listing names /Applications/Known App.app while the signature was registered under the
    // simulated path, so this also shows that the two are brought together.
    EXPECT_EQ(login[0].ownership()->teamIdentifier, "KNOWN12345");
    EXPECT_EQ(login[0].ownership()->bundleID, "com.known.app");
    EXPECT_EQ(login[0].ownership()->confidence, 0.84);

    const auto background = scanner.scanBackgroundItems({}).backgroundItems;
    ASSERT_EQ(background.size(), 6u);
    // Positions follow the scan order: 0 is com.known.helper, 1 org.broken.agent, 2 org.orphan, 3
    // org.valid.agent, 4 the system daemon and 5 the embedded helper.
    const PerformanceOwnership& known = *background[0].ownership();
    EXPECT_EQ(known.displayName, "Known App");
    EXPECT_EQ(known.appPath, knownApp_);
    EXPECT_EQ(known.teamIdentifier, "KNOWN12345");
    EXPECT_EQ(known.developerName, "KNOWN12345 Developer");
    EXPECT_EQ(known.confidence, LaunchdOwnershipResolver::kOwnerRuleConfidence);
    // The label is absent from a listing that did succeed, which means not loaded rather than
    // unknown.
    EXPECT_EQ(background[0].runtimeState(), LaunchdRuntimeState::unloaded());
    EXPECT_EQ(background[1].runtimeState(), LaunchdRuntimeState::errored(78));
    // The missing program is what allows automatic handling; the error status 78 is reported
    // separately as the runtime state.
    EXPECT_EQ(background[1].safetyDecision(), PerformanceSafetyDecision::allowAuto());
    EXPECT_FALSE(background[2].ownership());
    // No process and status 0: loaded and waiting. With status 78 in the same place, the item
    // before it counts as failed.
    EXPECT_EQ(background[2].runtimeState(), LaunchdRuntimeState::loadedIdle());
    EXPECT_EQ(background[3].runtimeState(), LaunchdRuntimeState::loadedRunning(101));
    // A daemon's state stays unknown, since the user's launchctl listing does not cover the system
    // domain.
    EXPECT_EQ(background[4].runtimeState(), LaunchdRuntimeState::unknown());
    EXPECT_EQ(background[5].ownership()->appPath, knownApp_);
    EXPECT_EQ(background[5].ownership()->teamIdentifier, "KNOWN12345");
}

TEST_F(PerformanceScanEngineTest, CancellationIsSeenBeforeEachPhase) {
    const auto token = ScanCancellationToken::make();
    // The scan takes no token argument. It sees the one installed here, for as long as this object
    // lives.
    const ScopedScanCancellationToken installed(token);
    token->cancel();
    std::vector<std::string> labels;
    const auto record = [&](const std::string& label) { labels.push_back(label); };
    EXPECT_THROW(engine_->scan(record), PerformanceScanCancellationError);
    // The exception comes before the first label, so the check precedes the maintenance phase too.
    EXPECT_TRUE(labels.empty());

    // Cancelled while the login items are listed: no item is built after it and the
    // background phase never starts.
    const auto second = ScanCancellationToken::make();
    // Installed on top of the first token, which is already cancelled and still in scope. The scan
    // has to follow the newer one, or it would throw again before any label.
    const ScopedScanCancellationToken again(second);
    EXPECT_THROW(engine_->scan([&](const std::string& label) {
        labels.push_back(label);
        if (label == "System Events/Login Items")
            second->cancel();
    }),
                 PerformanceScanCancellationError);
    // The record ends with the label that cancelled, so no folder of the background phase was
    // announced.
    EXPECT_EQ(labels.back(), "System Events/Login Items");
}

// Builds a task from the few fields the engine's filing looks at. The defaults describe an
// ordinary manual task, so a test row spells out just what differs.
PerformanceTask task(PerformanceTaskKind kind, std::string target, std::string title = "Title",
                     PerformanceSafetyDecision decision = PerformanceSafetyDecision::allowManual(),
                     bool selected = false) {
    PerformanceTask::Parameters parameters;
    parameters.kind = kind;
    parameters.targetPath = std::move(target);
    parameters.title = std::move(title);
    parameters.safetyDecision = std::move(decision);
    parameters.isSelected = selected;
    return PerformanceTask(std::move(parameters));
}

TEST(PerformanceScanEngineItems, CategoriesByDecisionThenKind) {
    using D = PerformanceSafetyDecision;
    using K = PerformanceTaskKind;
    // The first two rows show a decision overriding the kind. A background item with allowAuto
    // becomes stale, while blocked has no category of its own and falls back to the one for its
    // kind. The last row repeats the override for a maintenance task.
    const struct {
        PerformanceTask task;
        const char* group;
        const char* category;
    } cases[] = {
        {task(K::backgroundItem, "/a", "T", D::requiresConfirmation("r")), kBackground, kConfirm},
        {task(K::loginItem, "/a", "T", D::requiresAdminAuthorization("r")), kLoginItems, kAdmin},
        {task(K::backgroundItem, "/a", "T", D::allowAuto(), true), kBackground,
         "Stale Background Items"},
        {task(K::backgroundItem, "/a", "T", D::blocked("r")), kBackground, kManageable},
        {task(K::loginItem, "/a"), kLoginItems, kLoginItems},
        {task(K::releaseRAM, "x"), kMaintenance, kMemory},
        {task(K::speedUpMail, "x"), kMaintenance, kPerformance},
        {task(K::maintenance, "x", "T", D::requiresConfirmation("r")), kMaintenance, kConfirm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(PerformanceScanEngine::treeGroup(c.task), c.group);
        EXPECT_EQ(PerformanceScanEngine::treeCategory(c.task), c.category);
    }
}

TEST(PerformanceScanEngineItems, TasksThatAreNotFilesGetAnIdentityOfTheirOwn) {
    // Gives "~" a known folder to expand to, which the expected path of item 7 is built from.
    const testing::ScopedHome home;
    PerformanceOptimizationReport report;
    report.quickActions = {task(PerformanceTaskKind::releaseRAM, "host_statistics64")};
    // Repeats the quick action's target, and the next two tasks share "/". The target alone
    // therefore cannot serve as an identity.
    report.maintenanceTasks = {task(PerformanceTaskKind::releaseRAM, "host_statistics64"),
                               task(PerformanceTaskKind::reindexSpotlight, "/"),
                               task(PerformanceTaskKind::releasePurgeableSpace, "/")};
    // Two equal targets, and a third that looks like a numbered repeat. An identity made by simply
    // appending a counter to the second "Same" could collide with the real "Same#2".
    report.loginItems = {task(PerformanceTaskKind::loginItem, "Same"),
                         task(PerformanceTaskKind::loginItem, "Same"),
                         task(PerformanceTaskKind::loginItem, "Same#2"),
                         task(PerformanceTaskKind::loginItem, "~/Applications/Mine.app"),
                         task(PerformanceTaskKind::loginItem, "../up")};
    report.backgroundItems = {task(PerformanceTaskKind::backgroundItem, "", "Untitled item")};
    // Rows keep the report's order: 0 is the quick action, 1 to 3 maintenance, 4 to 8 login items
    // and 9 the background item.
    const std::vector<ScanItem> items = PerformanceScanEngine::scanItems(report);
    ASSERT_EQ(items.size(), 10u);

    // No two rows share an identity, and none depends on the working folder.
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Starts after i, so each of the 45 pairs is compared once and no row is compared with
        // itself.
        for (std::size_t j = i + 1; j < items.size(); ++j)
            EXPECT_NE(items[i].url, items[j].url) << i << " " << j;
    }
    // Targets such as "Same" or "../up" would resolve against the current folder if they were
    // treated as relative paths.
    const std::string cwd = std::filesystem::current_path().string();
    for (const ScanItem& item : items)
        EXPECT_FALSE(item.url.path().starts_with(cwd + "/")) << item.url.path();

    EXPECT_EQ(items[7].url.path(), home.path() + "/Applications/Mine.app");
    // A real file path needs no separate name, so this row leaves it unset.
    EXPECT_FALSE(items[7].displayName);
    // The rows of the others show what their targets' last parts are.
    EXPECT_EQ(items[0].displayName, "host_statistics64");
    // The root has no last part to cut off, so the whole target is shown.
    EXPECT_EQ(items[2].displayName, "/");
    EXPECT_EQ(items[4].displayName, "Same");
    EXPECT_EQ(items[8].displayName, "up");
    // With an empty target there is nothing to derive a name from, and the title takes its place.
    EXPECT_EQ(items[9].displayName, "Untitled item");
    // Stable: the same report gives the same identities.
    EXPECT_EQ(PerformanceScanEngine::scanItems(report)[5].url, items[5].url);
}

}  // namespace
}  // namespace brivane
