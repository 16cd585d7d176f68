/*
 * Exercises the bridges between a Smart Care module and the detail screens opened from its card. A
 * bridge seeds a screen's selection from the module's scan result, and edits go back as a set of
 * paths that the module applies to its tree. Paths are the link in both directions, so the
 * fixtures give each item and its leaf the same path. The clutter test needs its scheduler driven
 * by hand, because the findings are converted in the background before the screen is ready.
 */
#include "smartcare/viewmodel/smart_care_detail_bridges.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_test_support.h"
#include "platform/dispatch/scheduler.h"
#include "smartcare/viewmodel/card_module_fixture.h"
#include "smartcare/viewmodel/scan_detail_fixture.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::detailFolder;
using testing::detailLeaf;

ScanItem bridgeItem(std::string path, std::string category, bool selected = true,
                    std::optional<std::string> subCategory = std::nullopt) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = 10;
    item.category = std::move(category);
    item.subCategory = std::move(subCategory);
    item.isDefaultSelected = selected;
    return item;
}

// A result whose tree has one leaf per item, selected as the item's default.
ScanEngineResult bridgeResult(const std::vector<ScanItem>& items) {
    // Items and leaves are built from one list, because the bridges read items for what to show
    // and leaves for what is selected. The single folder lets a test read the state of the whole
    // selection from the first root.
    ScanEngineResult result;
    result.items = items;
    ScanNodeList leaves;
    for (const ScanItem& item : items)
        leaves.push_back(
            detailLeaf(item.category, item.size, item.url.path(), item.isDefaultSelected));
    result.rootNodes = {detailFolder("Group", std::move(leaves))};
    return result;
}

AvailableUpdate bridgeUpdate(std::string appPath, std::string bundleID) {
    AvailableUpdate update;
    update.appURL = platform::FileURL(appPath);
    update.bundleID = std::move(bundleID);
    return update;
}

TEST(SmartCareDetailBridges, RoutesByExactModuleId) {
    struct Case {
        const char* id;
        SmartCareDetailRoute route;
    };
    // Matching is exact and case matters. The applications screen is reached by "apps", and
    // "applications" falls through to the general scan detail like any unknown id.
    const std::vector<Case> cases = {
        {"junk", SmartCareDetailRoute::junk},
        {"performance", SmartCareDetailRoute::performance},
        {"apps", SmartCareDetailRoute::applications},
        {"clutter", SmartCareDetailRoute::clutter},
        {"Junk", SmartCareDetailRoute::scanDetail},
        {"applications", SmartCareDetailRoute::scanDetail},
        {"", SmartCareDetailRoute::scanDetail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smartCareDetailRoute(c.id), c.route) << c.id;
}

TEST(SmartCareDetailBridges, JunkOpensOnTheFirstCategoryWithItemsAndSharesTheNodes) {
    const auto scheduler = std::make_shared<platform::VirtualScheduler>();
    // One model serves every case below, so each fill also has to replace the category and result
    // left by the one before.
    const auto model = JunkCleanupViewModel::create(testing::quietServices(scheduler));
    testing::CardModules modules;
    struct Case {
        ScanNodeList roots;
        JunkCleanupManagerCategory category;
    };
    // The Xcode folder is nested inside System Junk, which has no items directly in it. The screen
    // must open on the nested category and not on its parent.
    const auto xcodeOnly = [] {
        return ScanNodeList{detailFolder(
            "System Junk", {detailFolder("Xcode Junk", {detailLeaf("DerivedData", 5, "/d")})})};
    };
    std::vector<Case> cases;
    // Folders without items do not count, so with nothing to show the category falls back to
    // system junk.
    cases.push_back({{detailFolder("System Junk", {}), detailFolder("Trash", {})},
                     JunkCleanupManagerCategory::systemJunk});
    cases.push_back({xcodeOnly(), JunkCleanupManagerCategory::xcodeJunk});
    // Both folders have items, so the order decides and mail attachments win over trash.
    cases.push_back({{detailFolder("Mail Attachments", {detailLeaf("a.pdf", 1, "/m")}),
                      detailFolder("Trash", {detailLeaf("t", 1, "/t")})},
                     JunkCleanupManagerCategory::mailAttachments});
    for (auto& c : cases) {
        ScanEngineResult result;
        result.rootNodes = c.roots;
        const auto module =
            modules.make("junk", testing::CardModuleState(ModuleStatus::finished("done"), result));
        // The fill leads straight to the review state, without a scan by the screen's own model.
        fillSmartCareJunkDetail(*model, *module);
        EXPECT_EQ(model->managerCategory(), c.category);
        EXPECT_EQ(model->state().kind, JunkCleanupState::Case::review);
        // The detail's nodes are the module's: a deselection there is the module's.
        EXPECT_EQ(model->result().rootNodes.front(), module->scanResult()->rootNodes.front());
    }

    const auto module = modules.make("junk");
    fillSmartCareJunkDetail(*model, *module);  // no result: systemJunk over an empty one
    EXPECT_EQ(model->managerCategory(), JunkCleanupManagerCategory::systemJunk);
    EXPECT_EQ(model->state().kind, JunkCleanupState::Case::review);

    // Closing a screen can be reported twice. The object remembers that it has refreshed, so the
    // second call does nothing and returns false.
    SmartCareSummaryRefresh once;
    EXPECT_TRUE(once.refresh(*module));   // the close
    EXPECT_FALSE(once.refresh(*module));  // the disappearance after it
}

TEST(SmartCareDetailBridges, PerformanceTasksAreKnownByTheirTitle) {
    struct Case {
        const char* title;
        PerformanceTaskKind kind;
    };
    // Titles are searched for words without regard to case, and the tests run in a fixed order.
    // The first title mentions DNS, fonts and index, and DNS is tried before the others. A title
    // that matches none of the special words is maintenance.
    const std::vector<Case> cases = {
        {"Flush DNS cache and fonts index", PerformanceTaskKind::flushDNS},  // first test wins
        {"Release Purgeable Space", PerformanceTaskKind::releasePurgeableSpace},
        {"purgeable bytes", PerformanceTaskKind::releasePurgeableSpace},
        {"Rebuild the INDEX", PerformanceTaskKind::reindexSpotlight},
        {"Clear Font Caches", PerformanceTaskKind::clearFontCaches},
        {"Run Maintenance Scripts", PerformanceTaskKind::maintenance},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmartCarePerformanceDetail::taskKind(c.title), c.kind) << c.title;

    // The three items cover a full entry, one with an empty category, and one whose category is
    // not recognised.
    const auto report = SmartCarePerformanceDetail::makeReportFromScanItems(
        {bridgeItem("/var/db/dns.cache", "Flush DNS", true, "mDNSResponder"),
         bridgeItem("/opt/tools/spotlight-reindex", "", false),
         bridgeItem("/opt/tools/other", "Something")},
        platform::wallNow());
    ASSERT_EQ(report.maintenanceTasks.size(), 3u);
    // The item's subcategory becomes the app name and its path becomes the target, while the
    // default selection carries over.
    const PerformanceTask& dns = report.maintenanceTasks[0];
    EXPECT_EQ(dns.kind(), PerformanceTaskKind::flushDNS);
    EXPECT_EQ(dns.capabilityID(), PerformanceCapabilityID::flushDNS);
    EXPECT_EQ(dns.appName(), "mDNSResponder");
    EXPECT_EQ(dns.targetPath(), "/var/db/dns.cache");
    EXPECT_TRUE(dns.isSelected());
    // With no category the title comes from the path, and the kind is then worked out from that
    // title: "spotlight-reindex" contains "index".
    const PerformanceTask& unnamed = report.maintenanceTasks[1];
    EXPECT_EQ(unnamed.title(), "spotlight-reindex");  // the path's last component
    EXPECT_EQ(unnamed.kind(), PerformanceTaskKind::reindexSpotlight);
    EXPECT_FALSE(unnamed.isSelected());
    // An unrecognised task still gets a capability, the general maintenance one, and a stock
    // subtitle.
    const PerformanceTask& other = report.maintenanceTasks[2];
    EXPECT_EQ(other.capabilityID(), PerformanceCapabilityID::runMaintenance);
    EXPECT_EQ(other.subtitle(), "A system maintenance task that can be run from Smart Care.");
    EXPECT_TRUE(report.loginItems.empty() && report.backgroundItems.empty());
}

TEST(SmartCareDetailBridges, PerformanceReopensOnTheModulesSelectionAfterAnEdit) {
    // The last item starts deselected, so the seed must hold the first two tasks and not simply
    // every task.
    const std::vector<ScanItem> items = {bridgeItem("/p/dns", "Flush DNS"),
                                         bridgeItem("/p/font", "Clear Font Caches"),
                                         bridgeItem("/p/maint", "Maintenance", false)};
    testing::CardModules modules;
    const auto module =
        modules.make("performance",
                     testing::CardModuleState(ModuleStatus::finished("done"), bridgeResult(items)));

    auto report = SmartCarePerformanceDetail::makeReportFromScanItems(items, platform::wallNow());
    // The seed is read from the module's tree and expressed as ids of the report passed in, so a
    // report and its seeded ids belong together.
    auto seeded = SmartCarePerformanceDetail::seedSelection(report, *module->scanResult());
    EXPECT_EQ(seeded, (std::set<platform::Uuid>{report.maintenanceTasks[0].id(),
                                                report.maintenanceTasks[1].id()}));
    // The user turns the font task off and the maintenance one on.
    const std::set<platform::Uuid> edited = {report.maintenanceTasks[0].id(),
                                             report.maintenanceTasks[2].id()};
    // Ids are turned into paths before they leave the screen. The module gets /p/dns and /p/maint,
    // which turns the font leaf off and the maintenance leaf on.
    module->applyEditedSelection(SmartCarePerformanceDetail::selectedPaths(report, edited));

    // Reopening builds a fresh report from the unchanged items, whose defaults still say font on
    // and maintenance off. The edit can only be found again through the module's tree.
    report = SmartCarePerformanceDetail::makeReportFromScanItems(items, platform::wallNow());
    seeded = SmartCarePerformanceDetail::seedSelection(report, *module->scanResult());
    EXPECT_EQ(seeded, (std::set<platform::Uuid>{report.maintenanceTasks[0].id(),
                                                report.maintenanceTasks[2].id()}));

    // Everything off: every leaf with a path goes off.
    module->applyEditedSelection(SmartCarePerformanceDetail::selectedPaths(report, {}));
    // The folder is unselected only if none of its leaves is still on, so one check covers the
    // three tasks.
    EXPECT_EQ(module->scanResult()->rootNodes.front()->selectionState(),
              NodeSelectionState::unselected);
}

TEST(SmartCareDetailBridges, ApplicationsWriteEachSelectedApplicationsPathOnce) {
    ApplicationsReport report;
    // The second address ends in a slash, yet the path written back has none, which it needs in
    // order to equal a leaf's path.
    report.updates = {bridgeUpdate("/Applications/A.app", "a"),
                      bridgeUpdate("/Applications/B.app/", "b"),
                      bridgeUpdate("/Applications/C.app", "c")};
    std::set<std::string> all;
    for (const auto& update : report.updates)
        all.insert(update.id());
    std::set<std::string> twoOfThree = all;
    twoOfThree.erase(report.updates[2].id());
    EXPECT_EQ(SmartCareApplicationsDetail::selectedPaths(report, twoOfThree),
              (std::set<std::string>{"/Applications/A.app", "/Applications/B.app"}));

    // Two updates for the same application have separate ids but one path, so writing both back
    // gives a single entry.
    ApplicationsReport twice;
    twice.updates = {bridgeUpdate("/Applications/A.app", "a"),
                     bridgeUpdate("/Applications/A.app", "a2")};
    twice.updates[1].availableVersion = "2";
    EXPECT_EQ(SmartCareApplicationsDetail::selectedPaths(
                  twice, {twice.updates[0].id(), twice.updates[1].id()}),
              (std::set<std::string>{"/Applications/A.app"}));

    // Seeded from the module: without a tree every update, with one the selected leaves.
    EXPECT_EQ(SmartCareApplicationsDetail::seedSelection(report, ScanEngineResult{}), all);
    // The leaf for B is off, so the seed keeps the ids of the first and third updates.
    ScanEngineResult result;
    result.rootNodes = {detailFolder("Updates", {detailLeaf("A", 1, "/Applications/A.app"),
                                                 detailLeaf("B", 1, "/Applications/B.app", false),
                                                 detailLeaf("C", 1, "/Applications/C.app")})};
    EXPECT_EQ(SmartCareApplicationsDetail::seedSelection(report, result),
              (std::set<std::string>{report.updates[0].id(), report.updates[2].id()}));
}

TEST(SmartCareDetailBridges, WriteBacksStartAfterTheSeedOncePerChange) {
    // Keeps the last selection it has seen and hands one back only when it differs. This stops the
    // seeding itself, or a repeated notice, from being written to the module as an edit.
    SmartCareSelectionFollower<std::set<std::string>> follower;
    EXPECT_FALSE(follower.take({"a"}));  // nothing before the seed
    follower.seed({"a", "b"});
    EXPECT_FALSE(follower.take({"a", "b"}));
    EXPECT_EQ(follower.take({"a"}), (std::set<std::string>{"a"}));
    EXPECT_FALSE(follower.take({"a"}));
    // An empty selection is a real change, so the result holds an empty set. Treating it as
    // nothing would lose the moment the user turns the last item off.
    EXPECT_EQ(follower.take({}), (std::set<std::string>{}));
}

TEST(SmartCareDetailBridges, ClutterShowsTheModulesDuplicatesWithItsSelection) {
    testing::TempDir home;
    // Both files exist on disk with the same content, so the findings point at real duplicates.
    const std::string first = home.write("Docs/a.txt", "same");
    const std::string second = home.write("Docs/b.txt", "same");
    const std::vector<ScanItem> items = {bridgeItem(first, "Duplicates"),
                                         bridgeItem(second, "Duplicates")};
    testing::CardModules modules;
    const auto module = modules.make(
        "clutter", testing::CardModuleState(ModuleStatus::finished("done"), bridgeResult(items)));
    // The item for a.txt still says selected by default, so a seed taken from the items instead of
    // the tree would show up in the selection check below.
    module->scanResult()->rootNodes.front()->children()->at(0)->toggleSelection();  // a off

    const auto scheduler = std::make_shared<platform::VirtualScheduler>();
    // Background work is held back until the test releases it, which makes the moment before the
    // conversion visible.
    scheduler->setBackgroundHeld(true);
    ClutterViewModel::Dependencies dependencies;
    dependencies.scheduler = scheduler;
    const auto model = ClutterViewModel::make(std::move(dependencies));
    bool ready = false;
    // The callback writes to a local by reference, so the scheduler must run it before this test
    // ends.
    model->showSmartCareFindings(module->scanResult()->items,
                                 SmartCareClutterDetail::seedSelection(*module->scanResult()),
                                 [&] { ready = true; });
    scheduler->runUntilIdle();
    EXPECT_FALSE(ready);  // the conversion waits for its worker
    // Releases the one conversion job. Another drain follows so that its result reaches the model
    // and the callback.
    ASSERT_TRUE(scheduler->runOneHeldBackground());
    scheduler->runUntilIdle();
    ASSERT_TRUE(ready);
    // Both duplicates are listed although one is off: the selection decides what is ticked, not
    // what is shown.
    EXPECT_EQ(model->report().duplicates.size(), 2u);
    EXPECT_EQ(model->managerCategory(), ClutterManagerCategory::duplicates);
    EXPECT_TRUE(model->state().is<ClutterState::Review>());
    EXPECT_EQ(model->selectedItemURLs(), (std::set<platform::FileURL>{platform::FileURL(second)}));

    // One more file on: the previous selection plus its path.
    model->setSelectedItemURLs({platform::FileURL(first), platform::FileURL(second)});
    // The paths sent are the full selection and not just the added file, because leaves missing
    // from the set are turned off. With both present the folder becomes fully selected.
    module->applyEditedSelection(SmartCareClutterDetail::selectedPaths(model->selectedItemURLs()));
    EXPECT_EQ(module->scanResult()->rootNodes.front()->selectionState(),
              NodeSelectionState::selected);
}

}  // namespace
}  // namespace brivane
