/*
 * Checks the steps that rework a scan report with two other sources: a snapshot of BTM items and
 * the backups of plists disabled earlier. The first tests pass hand-built reports straight to
 * functions that return a changed report, so input and result can be compared. The
 * PerformanceSelfHeal tests work on plists and backups on disk, first through the function alone
 * and then through a scan and the start-up sweep of the view model. There, the moment a backup is
 * written relative to creating the model decides which of the two gets to see it.
 */
#include "performance/viewmodel/performance_report_post_processing.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

// Every item gets the same uuid, so nothing in these tests can depend on it to tell items apart;
// the path in the url does that.
BTMItem btmItem(std::string name, std::string type, std::optional<std::string> url,
                std::string disposition = "[enabled, allowed, visible]",
                std::string identifier = "com.example.item") {
    BTMItem item;
    item.uuid = "U";
    item.name = std::move(name);
    item.type = std::move(type);
    item.url = std::move(url);
    item.disposition = std::move(disposition);
    item.identifier = std::move(identifier);
    return item;
}

// The task starts out selected, so a test can see a step take the selection away. Its origin holds
// the same title and path as the task, for checking that the origin survives.
PerformanceTask loginItem(const std::string& title, const std::string& path,
                          std::string subtitle = "") {
    return makeTask({.kind = PerformanceTaskKind::loginItem,
                     .title = title,
                     .targetPath = path,
                     .selected = true,
                     .origin = LoginItemOrigin::appleScript(title, path),
                     .subtitle = std::move(subtitle)});
}

PerformanceTask backgroundItem(const std::string& title, const std::string& path) {
    return makeTask({.kind = PerformanceTaskKind::backgroundItem,
                     .title = title,
                     .targetPath = path,
                     .selected = true});
}

TEST(PerformancePostProcessing, EmbeddedHelpersBecomeOneBlockedLoginItem) {
    PerformanceOptimizationReport report;
    // The plist lies inside Tool.app, which is what makes this an embedded item: the downgrade
    // moves it out of the background items and into the login items as blocked.
    report.backgroundItems = {
        backgroundItem("helper", "/Applications/Tool.app/Contents/Library/LoginItems/h.plist")};
    BTMSnapshot snapshot;
    // "Other" and "Other twin" share a path, and the first one listed gives the new item its
    // title. "Agent" points at a plist and not an app, and adds no login item.
    snapshot.items = {btmItem("Tool", "app", "file:///Applications/Tool.app/"),
                      btmItem("Sys", "app", "file:///System/Applications/Sys.app"),
                      btmItem("Other", "developer", "file:///Applications/Other.app"),
                      btmItem("Other twin", "app", "file:///Applications/Other.app"),
                      btmItem("Agent", "agent", "file:///Library/LaunchAgents/a.plist")};
    auto result = applyEmbeddedItemDowngrade(report);
    ASSERT_TRUE(result.backgroundItems.empty());
    ASSERT_EQ(result.loginItems.size(), 1u);
    EXPECT_EQ(result.loginItems[0].risk(), PerformanceRiskLevel::blocked);
    // This runs on the downgraded report, so Tool already has a login item when the snapshot is
    // read. On the original report it would still be a background item.
    result = annotateLoginItems(applyBTMEnrichment(result, snapshot), snapshot);
    // Tool is claimed by the downgraded item, /System is skipped, the twin is a repeat.
    ASSERT_EQ(result.loginItems.size(), 2u);
    const auto& added = result.loginItems[1];
    EXPECT_EQ(added.title(), "Other");
    EXPECT_EQ(added.targetPath(), "/Applications/Other.app");
    EXPECT_EQ(added.risk(), PerformanceRiskLevel::blocked);
    EXPECT_FALSE(added.isSelected());
    ASSERT_TRUE(added.ownership());
    EXPECT_DOUBLE_EQ(added.ownership()->confidence, 0.95);
    // get_if gives null when the origin is of another kind, so the assertion below has to come
    // before the identifier is read.
    const auto* origin = std::get_if<LoginItemOrigin::BtmOnly>(&added.loginItemOrigin()->value);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->identifier, "com.example.item");
}

TEST(PerformancePostProcessing, ScriptedLoginItemsAreOverlaidKeepingTheirOrigin) {
    PerformanceOptimizationReport report;
    // The titles "zoom" and "Zoom Workplace" differ, so it is the shared path that ties this item
    // to its snapshot entry.
    const auto zoom = loginItem("zoom", "/Applications/Zoom.app", "Opens at login");
    const auto already =
        loginItem("Slack", "/Applications/Slack.app", "Opens BTM: Turned off in System Settings");
    const auto untouched = loginItem("Other", "/Applications/None.app");
    report.loginItems = {zoom, already, untouched};
    BTMSnapshot snapshot;
    // The two dispositions lead to different reasons: "disabled" reads as not registered by the
    // system, and "disallowed" as turned off in System Settings.
    snapshot.items = {
        btmItem("Zoom Workplace", "app", "file:///Applications/Zoom.app", "[disabled, allowed]"),
        btmItem("slack", "app", "file:///Applications/Slack.app", "[enabled, disallowed]")};
    const auto result = annotateLoginItems(report, snapshot);
    ASSERT_EQ(result.loginItems.size(), 3u);
    const auto& overlaid = result.loginItems[0];
    // An overlaid item is a new task with a new id, so an id collected before this step no longer
    // finds it.
    EXPECT_NE(overlaid.id(), zoom.id());
    EXPECT_FALSE(overlaid.isSelected());
    EXPECT_EQ(overlaid.title(), "Zoom Workplace");
    // The reason is added after the existing subtitle, so "Opens at login" stays in front of the
    // part that starts with "BTM:".
    EXPECT_EQ(overlaid.subtitle(), "Opens at login BTM: Not registered by the system (disabled)");
    EXPECT_EQ(overlaid.loginItemOrigin(), zoom.loginItemOrigin());
    // A one-word lower-case name is no title; a reason already there is not repeated.
    EXPECT_EQ(result.loginItems[1].title(), "Slack");
    EXPECT_EQ(result.loginItems[1].subtitle(), already.subtitle());
    EXPECT_EQ(result.loginItems[2], untouched);
}

TEST(PerformancePostProcessing, PresentableNames) {
    struct Case {
        std::string name;
        bool presentable;
    };
    // A name passes if it starts with a capital letter or has more than one word, as "my helper"
    // does. Blank names and "(null)" are turned down, and "Élan" against "élan" shows that
    // capitals beyond ASCII count too.
    const Case cases[] = {{"Dropbox", true}, {"dropbox", false}, {"my helper", true}, {"  ", false},
                          {"(null)", false}, {"Élan", true},     {"élan", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isPresentableBTMName(btmItem(c.name, "app", std::nullopt)), c.presentable)
            << c.name;
}

TEST(PerformancePostProcessing, AMatchedBackgroundItemLosesItsDefaultSelection) {
    PerformanceOptimizationReport report;
    const auto item = backgroundItem("com.x.agent", "/Library/LaunchAgents/com.x.agent.plist");
    report.backgroundItems = {item};
    BTMSnapshot snapshot;
    snapshot.items = {
        btmItem("com.x.agent", "agent", "file:///Library/LaunchAgents/com.x.agent.plist")};
    // The match changes no text here, but the item is still replaced by an unselected one with a
    // new id.
    const auto result = applyBTMEnrichment(report, snapshot);
    ASSERT_EQ(result.backgroundItems.size(), 1u);
    EXPECT_EQ(result.backgroundItems[0].title(), "com.x.agent");
    EXPECT_FALSE(result.backgroundItems[0].isSelected());
    EXPECT_NE(result.backgroundItems[0].id(), item.id());
    // No snapshot, no change.
    EXPECT_EQ(applyBTMEnrichment(report, BTMSnapshot{}), report);
    EXPECT_EQ(annotateLoginItems(report, BTMSnapshot{}), report);
}

// Has no SetUp of its own that creates a view model, so each test decides whether files and
// backups exist before or after the model does.
class PerformanceSelfHeal : public ViewModelFixture {};

TEST_F(PerformanceSelfHeal, OnlyAnIdenticalPlistLetsTheBackupGo) {
    const std::string same = dir / "LaunchAgents/same.plist";
    const std::string changed = dir / "LaunchAgents/changed.plist";
    // The backup written with true is the one expected to find an identical plist back in place.
    // "changed" gets a file with other content at its original path, and "free" has no backup at
    // all.
    const auto sameBackup = writeBackup(same, "<plist>same</plist>", "same", 0, true);
    const auto changedBackup = writeBackup(changed, "<plist>original</plist>", "changed");
    { std::ofstream(changed) << "<plist>someone else's</plist>"; }

    PerformanceOptimizationReport report;
    report.backgroundItems = {backgroundItem("same", same), backgroundItem("changed", changed),
                              backgroundItem("free", dir / "LaunchAgents/free.plist")};
    const auto outcome =
        applySelfHealedItems(report, services.backupStore.listManifests(), services.sha256);
    ASSERT_EQ(outcome.discardable.size(), 1u);
    // A discardable backup is named by the path of its manifest, which lies in a folder called
    // after the backup's id under the store's root.
    EXPECT_EQ(outcome.discardable[0].path(),
              (services.backupStore.rootURL()
                   .appendingPathComponent(sameBackup.id.string(), true)
                   .appendingPathComponent("manifest.json"))
                  .path());
    // Both come back blocked: disabling again would replace the kept backup.
    for (int i : {0, 1}) {
        EXPECT_EQ(outcome.report.backgroundItems[i].risk(), PerformanceRiskLevel::blocked);
        EXPECT_FALSE(outcome.report.backgroundItems[i].isSelected());
        EXPECT_EQ(outcome.report.backgroundItems[i].subtitle(),
                  "The target app restored this plist after it was disabled. Uninstall the app "
                  "first to disable it completely.");
    }
    // With no backup to compare against, "free" must come back exactly as it went in, id and
    // selection included.
    EXPECT_EQ(outcome.report.backgroundItems[2], report.backgroundItems[2]);
    (void)changedBackup;
}

TEST_F(PerformanceSelfHeal, TheScanDiscardsOnlyIdenticalBackups) {
    create();
    scheduler->drain();  // the start-up sweep finds nothing yet
    const std::string same = dir / "LaunchAgents/same.plist";
    const std::string changed = dir / "LaunchAgents/changed.plist";
    // Written after the drain above, because the start-up sweep would otherwise discard this
    // backup before the scan could.
    writeBackup(same, "<plist>same</plist>", "same", 0, true);
    const auto kept = writeBackup(changed, "<plist>original</plist>", "changed");
    { std::ofstream(changed) << "<plist>new</plist>"; }
    PerformanceOptimizationReport whole;
    whole.backgroundItems = {backgroundItem("same", same), backgroundItem("changed", changed)};
    setPhases(whole);
    viewModel->startScan();
    runWholeScan();
    const auto listed = services.backupStore.listManifests();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].manifest.id, kept.id);
    EXPECT_TRUE(std::filesystem::exists(kept.backupPath));
    // Both items went in selected, but restored plists come back blocked, so the scan leaves
    // neither selected.
    EXPECT_TRUE(viewModel->selectedTaskIDs().empty());
}

TEST_F(PerformanceSelfHeal, TheStartupSweepRunsOncePerProcessOffTheMainThread) {
    const std::string same = dir / "LaunchAgents/same.plist";
    const std::string changed = dir / "LaunchAgents/changed.plist";
    const std::string away = dir / "LaunchAgents/away.plist";
    // The three backups cover the possible states of the original path: an identical plist, a
    // different one, and no file. They must exist before the model is created for the sweep to see
    // them.
    writeBackup(same, "<plist>same</plist>", "same", 0, true);
    writeBackup(changed, "<plist>original</plist>", "changed");
    { std::ofstream(changed) << "<plist>new</plist>"; }
    writeBackup(away, "<plist>away</plist>", "away");
    create();
    // Nothing is deleted while constructing.
    EXPECT_EQ(viewModel->disabledLaunchItems().size(), 3u);
    scheduler->drain();
    // The sweep drops "same" and keeps the other two, whose backups hold content that is not found
    // at the original path.
    EXPECT_EQ(viewModel->disabledLaunchItems().size(), 2u);
    for (const auto& entry : viewModel->disabledLaunchItems()) {
        // "changed" cannot be put back while another file occupies its place, so it is blocked.
        // "away" has a free path and is not.
        if (entry.manifest.originalPath == changed) {
            EXPECT_TRUE(viewModel->isBlocked(entry));
            EXPECT_EQ(viewModel->blockedStatusText(entry),
                      "New file already exists at original location");
        } else {
            EXPECT_FALSE(viewModel->isBlocked(entry));
        }
    }
    // A second instance in the same process does not sweep again.
    writeBackup(dir / "LaunchAgents/later.plist", "<plist>later</plist>", "later", 0, true);
    // "later" would qualify for discarding, so it serves as the probe: the two entries kept before
    // plus this one make 3, and a second sweep would have left 2.
    auto second = PerformanceOptimizationViewModel::create(services);
    scheduler->drain();
    EXPECT_EQ(second->disabledLaunchItems().size(), 3u);
}

}  // namespace
}  // namespace brivane::viewmodel_test
