/*
 * Exercises the selection state of the applications view model: which apps and files are chosen
 * for uninstalling, which updates are ticked, and which leftovers are marked. The fixture loads a
 * report of three apps, then the tests toggle boxes and read back states, counts and sizes. An
 * uninstall choice is kept in two sets, the chosen app paths and the deselected file paths, and
 * the box states follow from both. Replacing the report keeps choices that still apply, while
 * starting a scan clears the uninstall and leftover choices.
 */
#include <gtest/gtest.h>

#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::makeApp;
using testing::makeUpdate;
using testing::ViewModelHarness;
using S = UninstallSelectionState;

class SelectionTest : public ::testing::Test {
  protected:
    // The harness has to create the view model before anything calls vm(), which dereferences it.
    // The sizes are picked so that sums reveal their parts: Atlas is 1000 + 100 + 10 + 1 = 1111,
    // Beacon is 50 + 5 = 55, and Bare has a bundle but no files.
    void SetUp() override {
        h.make();
        app = makeApp("Atlas", "/Applications/Atlas.app", 1000,
                      {{"/c/cache", 100}, {"/c/prefs", 10}, {"/c/logs", 1}});
        other = makeApp("Beacon", "/Applications/Beacon.app", 50, {{"/c/beacon", 5}});
        bare = makeApp("Bare", "/Applications/Bare.app", 7);
        ApplicationsReport report;
        report.applications = {app, other, bare};
        vm().setReport(report);
    }
    ApplicationsViewModel& vm() { return *h.vm; }
    ViewModelHarness h;
    ApplicationModel app, other, bare;
};

TEST_F(SelectionTest, AppBoxTransitions) {
    EXPECT_EQ(vm().appSelectionState(app), S::unselected);
    vm().toggleAppSelection(app);
    EXPECT_EQ(vm().appSelectionState(app), S::selected);
    // Deselecting one file leaves the app chosen and records the file as an exception, which is
    // what makes the box mixed.
    vm().toggleResourceSelection("/c/cache", app);
    EXPECT_EQ(vm().appSelectionState(app), S::mixed);
    EXPECT_FALSE(vm().isResourceSelected("/c/cache", app.url.path()));
    // A click on a mixed box restores the whole app.
    vm().toggleAppSelection(app);
    EXPECT_EQ(vm().appSelectionState(app), S::selected);
    EXPECT_TRUE(vm().deselectedResources().empty());
    vm().toggleResourceSelection("/c/prefs", app);
    vm().toggleAppSelection(app);  // mixed -> selected
    vm().toggleAppSelection(app);  // selected -> unselected, deselections gone
    EXPECT_EQ(vm().appSelectionState(app), S::unselected);
    EXPECT_TRUE(vm().deselectedResources().empty());
}

// The bundle can be deselected through its own path like a file. With the three files off, the
// bundle's 1000 bytes are still chosen, so the app stays in. Once the bundle goes too, the app
// leaves the chosen set and its exceptions are dropped, so that choosing it again starts from a
// full selection.
TEST_F(SelectionTest, DeselectingEverythingTakesTheAppOutOnlyWithItsOwnPath) {
    vm().toggleAppSelection(app);
    for (const auto& resource : app.resources)
        vm().toggleResourceSelection(resource.url.path(), app);
    EXPECT_EQ(vm().appSelectionState(app), S::mixed) << "its bundle is still chosen";
    EXPECT_EQ(vm().selectedUninstallSize(), 1000);
    vm().toggleResourceSelection(app.url.path(), app);
    EXPECT_EQ(vm().appSelectionState(app), S::unselected);
    EXPECT_TRUE(vm().selectedForUninstall().empty());
    EXPECT_TRUE(vm().deselectedResources().empty());

    vm().toggleAppSelection(bare);
    vm().toggleResourceSelection(bare.url.path(), bare);
    EXPECT_EQ(vm().appSelectionState(bare), S::unselected) << "no resources: its path alone decides";
}

TEST_F(SelectionTest, CategoryBoxes) {
    // The category holds the first two files, cache and prefs. The logs file stays outside, so the
    // category's state can differ from that of the app.
    const std::vector<AppResource> category(app.resources.begin(), app.resources.begin() + 2);
    const std::string path = app.url.path();
    EXPECT_EQ(vm().resourceCategorySelectionState(category, path), S::unselected);
    vm().toggleResourceCategory(category, app);
    EXPECT_TRUE(vm().selectedForUninstall().empty()) << "an unchosen app's box does nothing";
    // File and category boxes have an effect just within a chosen app. Otherwise an exception
    // would be stored for an app that is not selected.
    vm().toggleResourceSelection("/c/cache", app);
    EXPECT_TRUE(vm().deselectedResources().empty());

    vm().toggleAppSelection(app);
    EXPECT_EQ(vm().resourceCategorySelectionState(category, path), S::selected);
    // An empty category of a chosen app counts as selected, as nothing in it is deselected, and
    // toggling it changes nothing.
    EXPECT_EQ(vm().resourceCategorySelectionState({}, path), S::selected);
    vm().toggleResourceCategory({}, app);
    EXPECT_TRUE(vm().deselectedResources().empty());
    vm().toggleResourceSelection("/c/cache", app);
    EXPECT_EQ(vm().resourceCategorySelectionState(category, path), S::mixed);
    // This is the opposite of the app box, where a click on a mixed state restores everything.
    // Here the first click clears the category and the next one fills it again.
    vm().toggleResourceCategory(category, app);  // a partly chosen category is cleared
    EXPECT_EQ(vm().resourceCategorySelectionState(category, path), S::unselected);
    vm().toggleResourceCategory(category, app);
    EXPECT_EQ(vm().resourceCategorySelectionState(category, path), S::selected);
}

TEST_F(SelectionTest, SelectedUninstallSize) {
    EXPECT_EQ(vm().selectedUninstallSize(), 0);
    vm().toggleAppSelection(app);
    vm().toggleAppSelection(other);
    EXPECT_EQ(vm().selectedUninstallSize(), 1111 + 55);
    // Taking out the 100 bytes of cache and the 1000 of the bundle leaves 10 + 1 for Atlas;
    // Beacon's 55 is untouched.
    vm().toggleResourceSelection("/c/cache", app);
    vm().toggleResourceSelection(app.url.path(), app);
    EXPECT_EQ(vm().selectedUninstallSize(), 11 + 55);
    vm().selectNoApps();
    EXPECT_EQ(vm().selectedUninstallSize(), 0);
    // A bundle size below 0 must not show up as a negative total, so the sum is held at 0.
    ApplicationModel negative = makeApp("Neg", "/Applications/Neg.app", -50);
    ApplicationsReport report = vm().report();
    report.applications.push_back(negative);
    vm().setReport(report);
    vm().toggleAppSelection(negative);
    EXPECT_EQ(vm().selectedUninstallSize(), 0) << "never below 0";
}

TEST_F(SelectionTest, ConfirmationNeedsASelectionAndNoRun) {
    // With nothing chosen the request is dropped, and no dialog is presented.
    vm().requestUninstallConfirmation();
    EXPECT_FALSE(vm().uninstallConfirmPresented());
    vm().toggleAppSelection(app);
    vm().requestUninstallConfirmation();
    EXPECT_TRUE(vm().uninstallConfirmPresented());
}

TEST_F(SelectionTest, UpdatesCountAgainstTheReport) {
    ApplicationsReport report = vm().report();
    report.updates = {makeUpdate("/Applications/Atlas.app", 300), makeUpdate("/Applications/Beacon.app")};
    vm().setReport(report);
    // Updates are selected as soon as the report brings them in, in contrast to apps, which start
    // unselected.
    EXPECT_EQ(vm().selectedUpdateCount(), 2);
    EXPECT_EQ(vm().selectedUpdatesSize(), 300) << "an update without a size adds 0";
    vm().toggleUpdateSelection(report.updates[0]);
    EXPECT_EQ(vm().selectedUpdateCount(), 1);
    EXPECT_EQ(vm().selectedUpdatesSize(), 0);
    // The id "/gone" matches no update in the report, so it is not counted. The count runs over
    // the report's updates and not over the size of the id set.
    vm().setSelectedUpdateIDs({"/Applications/Beacon.app", "/gone"});
    EXPECT_EQ(vm().selectedUpdateCount(), 1);
    vm().selectAllUpdates();
    EXPECT_EQ(vm().selectedUpdateCount(), 2);
    // An id that is not in the report falls back to the first update, so the detail side has
    // something to show as long as there are updates. With none left, the result is empty.
    vm().setSelectedUpdateID("/missing");
    ASSERT_TRUE(vm().selectedUpdate().has_value());
    EXPECT_EQ(vm().selectedUpdate()->id(), "/Applications/Atlas.app");
    vm().setSelectedUpdateID("/Applications/Beacon.app");
    EXPECT_EQ(vm().selectedUpdate()->id(), "/Applications/Beacon.app");
    report.updates.clear();
    vm().setReport(report);
    EXPECT_FALSE(vm().selectedUpdate().has_value());
}

TEST_F(SelectionTest, LeftoverSelectionsNeverOutliveTheirItems) {
    using Sidebar = ApplicationsViewModel::LeftoversSidebar;
    ApplicationsReport report = vm().report();
    InstallerArtifact keep, vanish;
    keep.url = platform::FileURL("/d/Keep.dmg");
    keep.size = 10;
    vanish.url = platform::FileURL("/d/Vanish.pkg");
    vanish.size = 20;
    OrphanLeftoverGroup group;
    group.id = "Gone";
    group.totalSize = 30;
    report.installers = {keep, vanish};
    report.orphanLeftovers = {group};
    vm().setReport(report);

    EXPECT_EQ(vm().leftoversSidebar(), Sidebar::installers);
    // Select all, count and size work on the sidebar in view. Here that is the installers, 10 + 20
    // bytes; the 30 seen later for the orphans is the group's own total.
    vm().selectAllLeftovers();
    EXPECT_EQ(vm().selectedLeftoversCount(), 2);
    EXPECT_EQ(vm().selectedLeftoversSize(), 30);
    vm().toggleInstallerSelection(platform::FileURL("/d/NotInReport.dmg"));
    EXPECT_EQ(vm().selectedInstallers().size(), 2u) << "an unknown item is not selected";

    vm().setLeftoversSidebar(Sidebar::orphans);
    vm().toggleOrphanSelection("Gone");
    EXPECT_EQ(vm().selectedLeftoversCount(), 1);
    EXPECT_EQ(vm().selectedLeftoversSize(), 30);
    vm().deselectAllLeftovers();
    EXPECT_TRUE(vm().selectedOrphans().empty());
    EXPECT_EQ(vm().selectedInstallers().size(), 2u) << "the other sidebar keeps its set";
    // The orphan group is chosen again so that the next report can show both effects: the vanished
    // installer drops out while the group, still present, stays selected.
    vm().selectAllLeftovers();

    // A rescan result without one of the installers: the selection follows the report.
    report.installers = {keep};
    vm().setReport(report);
    vm().setLeftoversSidebar(Sidebar::installers);
    EXPECT_EQ(vm().selectedLeftoversCount(), 1);
    EXPECT_EQ(vm().selectedInstallers(), (std::set<platform::FileURL>{keep.url}));
    EXPECT_EQ(vm().selectedOrphans(), (std::set<std::string>{"Gone"}));

    // A scan starts: nothing stays selected.
    vm().startScan();
    EXPECT_TRUE(vm().selectedInstallers().empty());
    EXPECT_TRUE(vm().selectedOrphans().empty());
    EXPECT_EQ(vm().leftoversSidebar(), Sidebar::installers);
}

// Select all takes the rows that pass the search. "bea" matches Beacon regardless of case and
// leaves out Atlas and Bare.
TEST_F(SelectionTest, ListHeaderSelectAllTakesWhatTheListShows) {
    vm().setUninstallSearchText("bea");
    vm().selectAllFilteredApps();
    EXPECT_EQ(vm().selectedForUninstall(), (std::set<std::string>{"/Applications/Beacon.app"}));
    vm().toggleResourceSelection("/c/beacon", other);
    // Selecting all again does not bring back a file that was deselected by hand, unlike a click
    // on a mixed app box. Clearing the selection drops the exceptions too.
    vm().selectAllFilteredApps();
    EXPECT_EQ(vm().deselectedResources().size(), 1u);
    vm().selectNoApps();
    EXPECT_TRUE(vm().selectedForUninstall().empty());
    EXPECT_TRUE(vm().deselectedResources().empty());
}

TEST_F(SelectionTest, ARebuiltReportKeepsTheUninstallSelection) {
    vm().toggleAppSelection(app);
    vm().toggleResourceSelection("/c/logs", app);
    ApplicationsReport report = vm().report();
    // The bundle size differs in the new report, yet the choice holds because it is tied to the
    // app's path and not to its contents. The box stays mixed, as the logs file is still an
    // exception.
    report.applications[0].bundleSize = 2000;
    vm().setReport(report);
    EXPECT_EQ(vm().appSelectionState(report.applications[0]), S::mixed);
    vm().startScan();
    EXPECT_TRUE(vm().selectedForUninstall().empty());
    EXPECT_TRUE(vm().deselectedResources().empty());
}

}  // namespace
}  // namespace brivane
