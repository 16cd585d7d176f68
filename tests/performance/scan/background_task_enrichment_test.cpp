/*
 * Checks three pieces used to refine a scan report. The first finds the app bundle that a path
 * lies in, the second reads the switch for enrichment from two defaults keys. The third rewrites a
 * report: background items that sit inside an app move to the login items as blocked entries,
 * which the user has to turn off in System Settings, while the others stay where they are. The
 * rewrite returns a new report, so the tests compare it field by field with the one passed in.
 */
#include "performance/scan/background_task_enrichment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace brivane {
namespace {

// Fills in the fields that a conversion has to keep as well as those it has to clear. A field left
// at its default here would make the matching check below pass without proving anything.
PerformanceTask backgroundItem(const std::string& targetPath, const std::string& title) {
    PerformanceTask::Parameters p;
    p.kind = PerformanceTaskKind::backgroundItem;
    p.title = title;
    p.subtitle = "This item may keep running in the background or wake periodically.";
    p.targetPath = targetPath;
    p.iconPath = "/Applications/Example.app";
    p.appName = "Example";
    p.ownership = PerformanceOwnership{
        "Example",    "com.example.app", "/Applications/Example.app", std::nullopt, 0.86,
        "ABCDE12345", "Example Corp"};
    p.safetyDecision = PerformanceSafetyDecision::requiresConfirmation("confirm");
    p.availability = PerformanceTaskAvailability::available();
    p.evidence = {PerformanceTaskEvidence{"plist.path", targetPath, 1.0}};
    // This reason, the command, the running state and the selection must all be gone after a
    // conversion, so they start out with values that differ from the expected ones.
    p.defaultSelectionReason = PerformanceDefaultSelectionReason{"why", "plist.path"};
    p.executionCommand = PerformanceCommandDescriptor{"/bin/launchctl", {"bootout"}};
    p.runtimeState = LaunchdRuntimeState::loadedRunning(42);
    p.isSelected = true;
    return PerformanceTask(std::move(p));
}

// Keeps the order of the tasks, so comparing titles also checks the order within a list.
std::vector<std::string> titlesOf(const std::vector<PerformanceTask>& tasks) {
    std::vector<std::string> titles;
    for (const auto& task : tasks)
        titles.push_back(task.title());
    return titles;
}

// The nearest enclosing bundle wins, so a path inside Inner.app within Outer.app gives Inner.app.
// A path that is itself a bundle counts as its own, a trailing slash is dropped, and the ".app"
// ending is matched with its case, so "Example.APP" is no bundle.
TEST(BackgroundTaskEnrichment, EnclosingAppBundleIsTheInnermost) {
    const struct {
        const char* path;
        std::optional<std::string> bundle;
    } cases[] = {
        {"/Applications/Outer.app/Contents/Helpers/Inner.app/x",
         "/Applications/Outer.app/Contents/Helpers/Inner.app"},
        {"/Applications/Example.app", "/Applications/Example.app"},
        {"/Applications/Example.app/", "/Applications/Example.app"},
        {"/Applications/Example.app/Contents/MacOS/Example", "/Applications/Example.app"},
        {"/Library/LaunchAgents/com.example.agent.plist", std::nullopt},
        {"/Applications/Example.APP/Contents", std::nullopt},
        {"/", std::nullopt},
        {"/x.app", "/x.app"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enclosingAppBundlePath(c.path), c.bundle) << c.path;
}

// The fallback key decides whenever it is set, in either direction: enabled true with fallback
// false is off, and enabled false with fallback true is on. With neither key set the result is
// off.
TEST(BackgroundTaskEnrichment, SwitchIsOffByDefaultAndTheFallbackKeyWins) {
    testing::TempDir dir;
    const struct {
        // An empty optional leaves the key unset, which is different from storing false: with
        // enabled true, an unset fallback gives true but a stored false gives false.
        std::optional<bool> enabled;
        std::optional<bool> fallback;
        bool expected;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {true, std::nullopt, true},
        {false, std::nullopt, false},
        {true, false, false},
        {false, true, true},
        {std::nullopt, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a file of its own, so a key written for one case cannot be found by the
        // next.
        platform::UserDefaults defaults(dir / ("defaults-" + std::to_string(n++) + ".plist"));
        if (c.enabled)
            defaults.setBool(kBTMEnrichmentEnabledKey, *c.enabled);
        if (c.fallback)
            defaults.setBool(kBTMEnrichmentFallbackEnabledKey, *c.fallback);
        // The counter has already moved on, so a failure prints the number of the case counted
        // from one.
        EXPECT_EQ(isBTMEnrichmentEnabled(defaults), c.expected) << n;
    }

    // Read with the defaults' own boolean rules: a text "YES" is true.
    platform::UserDefaults text(dir / "text.plist");
    text.setString(kBTMEnrichmentFallbackEnabledKey, "YES");
    // The other key is set to false, so a true result can come from the text value alone.
    text.setBool(kBTMEnrichmentEnabledKey, false);
    EXPECT_TRUE(isBTMEnrichmentEnabled(text));
}

TEST(BackgroundTaskEnrichment, EmbeddedBackgroundItemsBecomeBlockedLoginItems) {
    const std::string helper = "/Applications/Example.app/Contents/Library/LoginItems/Helper.app";
    PerformanceOptimizationReport report;
    report.generatedAt = platform::WallTime{} + std::chrono::seconds(1000);
    report.maintenanceTasks.push_back(backgroundItem("/", "Maintenance"));
    report.loginItems.push_back(backgroundItem("/Applications/Mail.app", "Existing Login Item"));
    // The two embedded items, Helper and Sync, are mixed with plain ones to show that both
    // resulting lists keep the original order. Converted items are added behind the login item
    // already there, so Helper ends up at index 1 and Sync at index 2.
    report.backgroundItems = {
        backgroundItem("/Library/LaunchAgents/com.example.one.plist", "One"),
        backgroundItem(helper, "Helper"),
        backgroundItem("/Library/LaunchAgents/com.example.two.plist", "Two"),
        backgroundItem("/Applications/Example.app/Contents/XPCServices/Sync.xpc", "Sync"),
    };
    report.loginItemsAutomationDenied = true;

    const PerformanceOptimizationReport result = downgradeEmbeddedLoginItems(report);
    EXPECT_EQ(result.generatedAt, report.generatedAt);
    EXPECT_EQ(result.maintenanceTasks, report.maintenanceTasks);
    EXPECT_TRUE(result.loginItemsAutomationDenied);
    EXPECT_EQ(titlesOf(result.loginItems),
              (std::vector<std::string>{"Existing Login Item", "Helper", "Sync"}));
    EXPECT_EQ(titlesOf(result.backgroundItems), (std::vector<std::string>{"One", "Two"}));
    // Compares the whole task, not just its title: an item that stays behind must not be altered
    // in any way.
    EXPECT_EQ(result.backgroundItems[0], report.backgroundItems[0]);

    const PerformanceTask& original = report.backgroundItems[1];
    const PerformanceTask& login = result.loginItems[1];
    // The converted entry is a different task with a different capability, so it may not share the
    // id of the item it came from.
    EXPECT_NE(login.id(), original.id());
    EXPECT_EQ(login.capabilityID(), PerformanceCapabilityID::disableLoginItem);
    EXPECT_EQ(login.kind(), PerformanceTaskKind::loginItem);
    EXPECT_EQ(login.targetPath(), helper);
    // From here to the evidence, what is known about the app and the item is carried over
    // unchanged.
    EXPECT_EQ(login.iconPath(), original.iconPath());
    EXPECT_EQ(login.appName(), original.appName());
    EXPECT_EQ(login.ownership(), original.ownership());
    EXPECT_EQ(login.availability(), original.availability());
    EXPECT_EQ(login.evidence(), original.evidence());
    EXPECT_EQ(login.subtitle(),
              "This app manages its own Login Item. Brivane cannot remove it directly; use the "
              "button on the right to turn it off in System Settings.");
    EXPECT_EQ(login.safetyDecision(),
              PerformanceSafetyDecision::blocked(
                  "This app manages its own Login Item. Turn it off manually in System Settings."));
    // The risk was not set by the builder, and must come out as blocked to agree with the decision
    // above.
    EXPECT_EQ(login.risk(), PerformanceRiskLevel::blocked);
    // A blocked entry must offer nothing to run: the launchctl command, the reason for selecting
    // it and the selection itself all have to be dropped.
    EXPECT_FALSE(login.defaultSelectionReason().has_value());
    EXPECT_FALSE(login.executionCommand().has_value());
    EXPECT_EQ(login.runtimeState(), LaunchdRuntimeState::unknown());
    EXPECT_FALSE(login.isSelected());
    // The innermost bundle names the item.
    EXPECT_EQ(login.loginItemOrigin(),
              LoginItemOrigin::btmOnly(
                  helper, "x-apple.systempreferences:com.apple.LoginItems-Settings.extension"));
    // The XPC service has no bundle of its own ending in .app, so the outer one names it.
    EXPECT_EQ(std::get<LoginItemOrigin::BtmOnly>(result.loginItems[2].loginItemOrigin()->value)
                  .identifier,
              "/Applications/Example.app");
}

// This path has no component ending in ".app", yet the item is still moved. With no bundle to name
// it, the identifier is the file name without its extension, so "agent.bin" gives "agent".
TEST(BackgroundTaskEnrichment, ItemOutsideAnyBundleIsNamedByItsFile) {
    PerformanceOptimizationReport report;
    report.backgroundItems = {backgroundItem("/opt/Vendor/Contents/Helpers/agent.bin", "Agent")};
    const auto result = downgradeEmbeddedLoginItems(report);
    // Fatal, because the next check reads the first element.
    ASSERT_EQ(result.loginItems.size(), 1u);
    EXPECT_EQ(std::get<LoginItemOrigin::BtmOnly>(result.loginItems[0].loginItemOrigin()->value)
                  .identifier,
              "agent");
}

// Neither path lies inside an app, so nothing is moved. Comparing the complete reports also covers
// the time, the order and the ids of the items.
TEST(BackgroundTaskEnrichment, ReportWithoutEmbeddedItemsIsUnchanged) {
    PerformanceOptimizationReport report;
    report.generatedAt = platform::WallTime{} + std::chrono::seconds(5);
    report.backgroundItems = {backgroundItem("/Library/LaunchAgents/a.plist", "A"),
                              backgroundItem("/Library/LaunchDaemons/b.plist", "B")};
    EXPECT_EQ(downgradeEmbeddedLoginItems(report), report);
}

}  // namespace
}  // namespace brivane
