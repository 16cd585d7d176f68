// The module detail's routes and the three bridges into the feature managers that can be
// embedded, each over a real feature view model made for the opening: what each shows
// with and without a result, the seed from the module's selection, and the write-backs.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "app/kit/layer_images.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/viewmodel/applications_view_model.h"
#include "applications/viewmodel/smart_care_report_bridge.h"
#include "applications/viewmodel/view_model_harness.h"
#include "clutter/ui/clutter_manager_view.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_test_support.h"
#include "performance/ui/performance_detail_manager_view.h"
#include "performance_viewmodel/view_model_fixture.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/scan_result_selection.h"
#include "smartcare/ui/scan_detail_view.h"
#include "smartcare/ui/smart_care_module_detail.h"
#include "viewmodel/card_module_fixture.h"
#include "viewmodel/scan_detail_fixture.h"

namespace brivane::smartcare::ui {
namespace {

using brivane::testing::detailFolder;
using brivane::testing::detailLeaf;

// These tests build a scan result by hand, give it to a module, open the page for the module's id
// on a stage, and then drive the feature's view model or its buttons. What the edits did is read
// back from the module's own tree, so a change that stayed in the feature would be seen. Work
// started by an opening waits in queues until settle() runs them, which lets a test look at a page
// before its data has arrived. Each open() replaces the stage, so a bridge pointer from an earlier
// opening must not be used after it.
ScanItem bridgeScreenItem(const std::string& path, std::string category, bool selected = true) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = 2'000'000;
    item.category = std::move(category);
    item.isDefaultSelected = selected;
    return item;
}

// The name travels in the category field and the app's path in the url. The semantic category is
// what makes the item an update: the item without it in the no-updates test gives an empty update
// selection.
ScanItem updateItem(const std::string& appPath, std::string name) {
    ScanItem item = bridgeScreenItem(appPath, std::move(name));
    item.subCategory = "1.0 \u2192 2.0";
    item.semanticCategory = smart_care_items::kAvailableUpdate;
    return item;
}

// One leaf per item, selected as the item's default.
ScanEngineResult resultOfItems(const std::vector<ScanItem>& items) {
    // The findings go in twice, as flat items and as leaves of one folder, with the same path in
    // both. The path is what a test compares when it asks which findings are selected.
    ScanEngineResult result;
    result.items = items;
    ScanNodeList leaves;
    // Leaves keep the order of the items, so children()->at(1) is the leaf of the second item.
    // Tests rely on this when they toggle a leaf before opening.
    for (const ScanItem& item : items)
        leaves.push_back(
            detailLeaf(item.category, item.size, item.url.path(), item.isDefaultSelected));
    result.rootNodes = {detailFolder("Findings", std::move(leaves))};
    return result;
}

// Adds the page, its stage and the feature factories to the base fixture, which supplies services,
// scheduler and dir. The view models are made when a page asks for them, so each opening starts
// with fresh ones.
class DetailBridgesScreenTest : public viewmodel_test::ViewModelFixture {
  protected:
    // The application has to exist before a widget is made. The clock stands still at 1000 so that
    // animations do not move between two pictures, and held background jobs wait until settle()
    // releases them.
    DetailBridgesScreenTest() {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
        clutterScheduler_->setBackgroundHeld(true);
        // Junk runs on the same scheduler as clutter, so the one loop in settle() empties both.
        detail_.makeJunkModel = [this] {
            return JunkCleanupViewModel::create(brivane::testing::quietServices(clutterScheduler_));
        };
        detail_.makePerformanceModel = [this] {
            return PerformanceOptimizationViewModel::create(services);
        };
        detail_.makeApplicationsModel = [this] {
            return ApplicationsViewModel::make(apps_.services);
        };
        // Just the scheduler is set here; the other dependencies keep their defaults. A new set is
        // built for each model because make() takes it by move.
        detail_.makeClutterModel = [this] {
            ClutterViewModel::Dependencies dependencies;
            dependencies.scheduler = clutterScheduler_;
            return ClutterViewModel::make(std::move(dependencies));
        };
    }
    // Members are destroyed after this body has run, so the explicit reset is what makes the page
    // go while the clock is still frozen.
    ~DetailBridgesScreenTest() override {
        stage_.reset();
        kit::FrameClock::shared().unfreeze();
    }

    // Returns the page as the asked type, or null if the id led to a page of another type; the
    // routing test rests on that null. It settles first, so a caller sees the page after its
    // queued work. To see the moment before, a test has to build the page itself.
    template <class Bridge = QWidget>
    Bridge* open(const std::string& id, std::optional<ScanEngineResult> result) {
        module_ = modules_.make(id, brivane::testing::CardModuleState(
                                        ModuleStatus::finished("done"), std::move(result)));
        // The new stage is built before the assignment destroys the old one, and the old page goes
        // with its stage.
        stage_ = std::make_unique<testing::SmartCareStage>(QSize(1248, 760));
        QWidget* page = makeSmartCareModuleDetail(
            module_, detail_, [this] { ++closes_; }, stage_.get());
        page->setGeometry(stage_->rect());
        stage_->show();
        settle();
        return dynamic_cast<Bridge*>(page);
    }
    // Every queue the bridges' view models use, until all are quiet.
    void settle() {
        // Work finished on a later queue can post to one already drained in this round, so the
        // whole set is run three times. A longer chain of hand-overs between queues would need
        // more rounds.
        for (int i = 0; i < 3; ++i) {
            apps_.drain();
            // Releases held jobs one at a time until none is left; the body is empty because the
            // call does the work.
            while (clutterScheduler_->runOneHeldBackground()) {
            }
            clutterScheduler_->runUntilIdle();
            scheduler->drain();
            testing::settle(&modules_.scheduler);
        }
    }
    void picture(const std::string& name) {
        settle();
        testing::saveSmartCarePicture(*stage_, "detail_" + name);
    }
    // The manager's panes only tint the Smart Care backdrop, as they tint the Applications
    // page's: dark enough for their text to read, yet each point keeps a third of the
    // backdrop's brightness and never turns black.
    void expectBackdropShowsThrough(QWidget* manager, const std::vector<QPointF>& inManager) {
        // Compares two grabs of the same stage, one with the manager and one with it hidden. The
        // points are fractions of the manager's size, so they hold for whatever size the page
        // gives it.
        settle();
        const QImage shown = stage_->grab().toImage();
        manager->hide();
        const QImage backdrop = stage_->grab().toImage();
        // The manager is shown again because the callers go on to click in it.
        manager->show();
        settle();
        // For a manager 1000 points wide, 0.7 is x 700 in the manager; its place on the stage is
        // added, and a ratio of 2 then doubles the sum to get the pixel.
        for (const QPointF& fraction : inManager) {
            // In the pictures' pixels: the points times the ratio Qt paints at.
            const QPoint point =
                (QPointF(manager->mapTo(
                     stage_.get(), QPoint(static_cast<int>(manager->width() * fraction.x()),
                                          static_cast<int>(manager->height() * fraction.y())))) *
                 kit::paintedRatio(shown))
                    .toPoint();
            const int behind = qGray(backdrop.pixel(point));
            // On a nearly black backdrop the one-third rule would pass for a black pane too. A
            // failure here leaves this helper, not the test that called it.
            ASSERT_GT(behind, 20) << "the backdrop is too dark to judge";
            // Multiplying avoids rounding: over a backdrop of 60 a shown grey of 20 passes and 19
            // fails. As the backdrop is at least 21, the shown grey can never be below 7.
            EXPECT_GE(qGray(shown.pixel(point)) * 3, behind)
                << "at " << point.x() << "," << point.y();
        }
    }
    // Reads the module's tree, not the feature's copy of the selection, so a missing write-back
    // shows. The module must have a result, since it is dereferenced unchecked.
    std::set<std::string> moduleSelection() const {
        return selectedLeafPaths(*module_->scanResult());
    }

    brivane::testing::ViewModelHarness apps_;
    // Shared by the junk and clutter models; its background jobs are held from the constructor on.
    std::shared_ptr<platform::VirtualScheduler> clutterScheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    SmartCareDetailServices detail_;
    brivane::testing::CardModules modules_;
    AnyScannerModulePtr module_;
    std::unique_ptr<testing::SmartCareStage> stage_;
    // Counts the page's close requests over the whole test; open() does not set it back to zero.
    int closes_ = 0;
};

// No module has a result here, so the id alone decides the page. Matching is case-sensitive:
// "Performance" and "JUNK" get the generic detail, as does "disk", which has no bridge.
TEST_F(DetailBridgesScreenTest, RoutesEachModuleByItsExactId) {
    EXPECT_NE(open<SmartCarePerformanceDetailBridge>("performance", std::nullopt), nullptr);
    EXPECT_NE(open<SmartCareApplicationsDetailBridge>("apps", std::nullopt), nullptr);
    EXPECT_NE(open<SmartCareClutterDetailBridge>("clutter", std::nullopt), nullptr);
    EXPECT_NE(open<ScanDetailView>("Performance", std::nullopt), nullptr);
    EXPECT_NE(open<ScanDetailView>("disk", std::nullopt), nullptr);
    EXPECT_NE(open<SmartCareJunkDetailBridge>("junk", std::nullopt), nullptr);
    EXPECT_NE(open<ScanDetailView>("JUNK", std::nullopt), nullptr);
}

TEST_F(DetailBridgesScreenTest, JunkSharesTheModulesNodesAndRefreshesItsSummaryOnce) {
    ScanEngineResult result;
    result.rootNodes = {detailFolder(
        "System Junk",
        {detailFolder("Xcode Junk", {detailLeaf("DerivedData", 5'000'000, "/x/DerivedData"),
                                     detailLeaf("Archives", 3'000'000, "/x/Archives")})})};
    // The result is copied into the module, but the nodes are held by pointer, so the tree stays
    // one and the same.
    auto* bridge = open<SmartCareJunkDetailBridge>("junk", result);
    ASSERT_NE(bridge, nullptr);
    // The opening category follows the tree: the group's one folder is Xcode Junk, so the manager
    // opens there. Without a result, further down, it opens on systemJunk.
    EXPECT_EQ(bridge->model()->managerCategory(), JunkCleanupManagerCategory::xcodeJunk);
    EXPECT_EQ(bridge->model()->state().kind, JunkCleanupState::Case::review);
    picture("junk");
    // The manager's edit is the module's.
    const auto leaf =
        bridge->model()->result().rootNodes.front()->children()->front()->children()->front();
    // The leaf starts selected, so one toggle must read as unselected when the same place is
    // reached through the module.
    leaf->toggleSelection();
    EXPECT_FALSE(module_->scanResult()
                     ->rootNodes.front()
                     ->children()
                     ->front()
                     ->children()
                     ->front()
                     ->isSelected());
    auto* manager = static_cast<junk::ui::JunkCleanupManagerView*>(bridge->manager());
    EXPECT_EQ(manager->footerButton()->text(), "Done");
    QTest::mouseClick(manager->footerButton(), Qt::LeftButton);
    EXPECT_EQ(closes_, 1);  // no removal: the view model stays in review
    EXPECT_TRUE(bridge->didRefreshSummary());
    EXPECT_EQ(bridge->model()->state().kind, JunkCleanupState::Case::review);

    // Leaving by another way: hiding the page refreshes it.
    bridge = open<SmartCareJunkDetailBridge>("junk", std::nullopt);
    EXPECT_EQ(bridge->model()->managerCategory(), JunkCleanupManagerCategory::systemJunk);
    picture("junk_no_result");
    // Opening, settling and taking a picture do not count as leaving, so the flag must still be
    // false before the hide.
    EXPECT_FALSE(bridge->didRefreshSummary());
    bridge->hide();
    EXPECT_TRUE(bridge->didRefreshSummary());
}

TEST_F(DetailBridgesScreenTest, PerformanceOpensOnTheModulesSelectionAndWritesEachChange) {
    const std::vector<ScanItem> items = {
        bridgeScreenItem("/usr/sbin/dns", "Flush DNS Cache"),
        bridgeScreenItem("/usr/bin/mdutil", "Reindex Spotlight"),
        bridgeScreenItem("/usr/bin/atsutil", "Clear Font Caches", false)};
    ScanEngineResult result = resultOfItems(items);
    // Only the tree is changed; the item still says selected by default. The defaults are on, on,
    // off and the tree is now on, off, off, so a seed of the first task alone proves that the tree
    // is what is read.
    result.rootNodes.front()->children()->at(1)->toggleSelection();  // Spotlight off before
    auto* bridge = open<SmartCarePerformanceDetailBridge>("performance", result);
    ASSERT_NE(bridge, nullptr);
    const auto& model = *bridge->model();
    ASSERT_EQ(model.report().maintenanceTasks.size(), 3u);
    const auto& tasks = model.report().maintenanceTasks;
    EXPECT_EQ(model.selectedTaskIDs(), (std::set<platform::Uuid>{tasks[0].id()}));
    EXPECT_EQ(moduleSelection(), (std::set<std::string>{"/usr/sbin/dns"}));  // nothing written
    picture("performance");

    // The third task was off, so the toggle adds its path and leaves the first one's alone.
    bridge->model()->toggleTaskSelection(tasks[2]);
    EXPECT_EQ(moduleSelection(), (std::set<std::string>{"/usr/sbin/dns", "/usr/bin/atsutil"}));
    bridge->model()->setAllTasksSelected(PerformanceDetailCategory::maintenance, false);
    EXPECT_TRUE(moduleSelection().empty());

    auto* manager = static_cast<performance::ui::PerformanceDetailManagerView*>(bridge->manager());
    QTest::mouseClick(reinterpret_cast<QWidget*>(manager->primaryButton()), Qt::LeftButton);
    EXPECT_EQ(closes_, 1);  // Done closes; nothing runs
    EXPECT_FALSE(model.isExecutingTasks());
}

TEST_F(DetailBridgesScreenTest, PerformanceWithoutAResultShowsAnIdleManager) {
    auto* bridge = open<SmartCarePerformanceDetailBridge>("performance", std::nullopt);
    // The view model is made even without a result, so its report can be read and is empty.
    EXPECT_TRUE(bridge->model()->report().maintenanceTasks.empty());
    picture("performance_no_result");
}

TEST_F(DetailBridgesScreenTest, ApplicationsShowTheUpdatesOnceConvertedAndWriteTheirPaths) {
    const std::vector<ScanItem> items = {updateItem("/Applications/Alpha.app", "Alpha"),
                                         updateItem("/Applications/Beta.app", "Beta"),
                                         updateItem("/Applications/Gamma.app", "Gamma")};
    module_ = nullptr;
    // Built by hand instead of through open(), which would settle and so pass over the moment when
    // the updates are still being converted.
    auto* bridge = [&] {
        module_ = modules_.make("apps", brivane::testing::CardModuleState(
                                            ModuleStatus::finished("done"), resultOfItems(items)));
        stage_ = std::make_unique<testing::SmartCareStage>(QSize(1248, 760));
        auto* page = makeSmartCareModuleDetail(
            module_, detail_, [this] { ++closes_; }, stage_.get());
        page->setGeometry(stage_->rect());
        stage_->show();
        return dynamic_cast<SmartCareApplicationsDetailBridge*>(page);
    }();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->manager(), nullptr);  // converting off the main thread
    settle();
    ASSERT_NE(bridge->manager(), nullptr);
    const auto& model = *bridge->model();
    ASSERT_EQ(model.report().updates.size(), 3u);
    // Two different selections: one update is in focus, the first, while all three are marked, as
    // their leaves are.
    EXPECT_EQ(model.selectedUpdateID(), model.report().updates.front().id());
    EXPECT_EQ(model.selectedUpdateIDs().size(), 3u);
    picture("applications_three_updates");
    // The detail pane, the list column's empty end and the completion bar.
    expectBackdropShowsThrough(bridge->manager(), {{0.7, 0.6}, {0.1, 0.8}, {0.5, 0.97}});

    // Gamma was marked, so this takes it out and the module keeps the other two paths.
    bridge->model()->toggleUpdateSelection(model.report().updates[2]);
    EXPECT_EQ(moduleSelection(),
              (std::set<std::string>{"/Applications/Alpha.app", "/Applications/Beta.app"}));
    auto* manager = static_cast<apps_ui::ApplicationsManagerView*>(bridge->manager());
    // Inside the bridge the manager has no rail, but it does have the completion button that
    // closes the page.
    EXPECT_EQ(manager->rail(), nullptr);
    ASSERT_NE(manager->completionButton(), nullptr);
    QTest::mouseClick(manager->completionButton(), Qt::LeftButton);
    EXPECT_EQ(closes_, 1);
}

TEST_F(DetailBridgesScreenTest, ApplicationsWithoutUpdatesOrWithoutAResult) {
    auto* bridge = open<SmartCareApplicationsDetailBridge>(
        "apps", resultOfItems({bridgeScreenItem("/tmp/none", "Other")}));
    // With no update to convert the manager still appears, unlike the moment in the test above
    // when it is null because work is pending.
    ASSERT_NE(bridge->manager(), nullptr);
    EXPECT_EQ(bridge->model()->selectedUpdateID(), std::nullopt);
    EXPECT_TRUE(bridge->model()->selectedUpdateIDs().empty());
    picture("applications_no_updates");
    expectBackdropShowsThrough(bridge->manager(), {{0.3, 0.3}, {0.8, 0.8}});
    bridge = open<SmartCareApplicationsDetailBridge>("apps", std::nullopt);
    ASSERT_NE(bridge->manager(), nullptr);
    EXPECT_TRUE(bridge->model()->report().updates.empty());
    picture("applications_no_result");
}

TEST_F(DetailBridgesScreenTest, ClutterOpensOnTheModulesSelectionAndWritesEachChange) {
    // Both files are written to the fixture's folder with equal contents, so they are duplicates
    // on disk as well as by category.
    const std::string first = dir.write("Downloads/report.pdf", "same bytes");
    const std::string second = dir.write("Downloads/report (1).pdf", "same bytes");
    ScanEngineResult result = resultOfItems(
        {bridgeScreenItem(first, "Duplicates"), bridgeScreenItem(second, "Duplicates")});
    result.rootNodes.front()->children()->at(0)->toggleSelection();  // the first kept
    auto* bridge = open<SmartCareClutterDetailBridge>("clutter", result);
    ASSERT_NE(bridge->manager(), nullptr);
    const auto& model = *bridge->model();
    // The report lists both files whatever their selection; the selection below holds just the
    // second, because the first leaf was switched off before opening.
    EXPECT_EQ(model.report().duplicates.size(), 2u);
    EXPECT_EQ(model.selectedItemURLs(), (std::set<platform::FileURL>{platform::FileURL(second)}));
    picture("clutter");

    // The report keeps the order of the items, so entry 0 is the first file and toggling it makes
    // the selection complete.
    bridge->model()->toggleSelection(model.report().duplicates[0]);
    EXPECT_EQ(moduleSelection(), (std::set<std::string>{first, second}));
    auto* manager = static_cast<clutter_ui::ClutterManagerView*>(bridge->manager());
    // Both files are selected at this point, so this shows that Done closes the page without
    // starting a cleanup even when there is something to clean.
    QTest::mouseClick(manager->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(model.cleanupPresentation().has_value());  // nothing removed
}

TEST_F(DetailBridgesScreenTest, ClutterWithoutAResultShowsAnIdleManager) {
    auto* bridge = open<SmartCareClutterDetailBridge>("clutter", std::nullopt);
    // Having no result is a settled state, so the manager is there and merely has nothing to list.
    ASSERT_NE(bridge->manager(), nullptr);
    EXPECT_TRUE(bridge->model()->report().duplicates.empty());
    picture("clutter_no_result");
}

}  // namespace
}  // namespace brivane::smartcare::ui
