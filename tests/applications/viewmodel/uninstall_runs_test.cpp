/*
 * Runs batch and single uninstalls through a view model whose background tasks and main-thread
 * hops wait in queues, so a test picks which child finishes first and looks at the state in
 * between. The fixture swaps in a fake uninstaller that records its calls and makes up a report
 * for them; the view model turns those reports into result rows and prunes its own report. A test
 * installs a report, selects apps or requests one, starts the run, then finishes children one at a
 * time or drains both queues. Services have to be set before the view model is built, so tests
 * that change them build it again. The last tests cover the uninstall log and the leftovers lists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/temp_dir.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::makeApp;
using testing::makeUpdate;
using testing::ViewModelHarness;
using Result = UninstallationOutcome::ResourceResult;

// Removes what is not excluded, bundle last; an application listed in `failing` fails
// its first resource. Each run is one background task the test lets finish.
struct FakeUninstaller {
    std::set<std::string> failing;
    // Filled when a child's task runs, not when it is queued, so the order here is the order in
    // which the test let the tasks run.
    std::vector<std::string> started;
    // Runs parallel to `started`: the set at index i was handed over with the app at index i.
    std::vector<std::set<std::string>> exclusions;

    ApplicationsViewModel::Uninstaller make() {
        // The returned function keeps a pointer to this fake, so the fake has to outlive each task
        // that may still call it.
        return [this](const ApplicationModel& app, const std::set<std::string>& excluded,
                      const std::function<void(const std::string&)>& progress) {
            started.push_back(app.url.path());
            exclusions.push_back(excluded);
            UninstallationReport report;
            report.app = app;
            // Stays true until one resource has been handled. Excluded ones do not count, so a
            // failing app with resources a, b and c where a is excluded reports b as failed and c
            // as removed.
            bool first = true;
            for (const AppResource& resource : app.resources) {
                if (excluded.count(resource.url.path()))
                    continue;
                progress(resource.url.path());
                UninstallationOutcome outcome;
                outcome.resource = resource;
                outcome.result = first && failing.count(app.url.path()) ? Result::failed("busy")
                                                                         : Result::removed();
                first = false;
                report.outcomes.push_back(outcome);
            }
            // The bundle is matched by its path like a resource. When it is excluded or the app
            // fails, no outcome is added for it at all, and that absence is what tells the view
            // model that the bundle is still there.
            if (!excluded.count(app.url.path()) && !failing.count(app.url.path())) {
                UninstallationOutcome outcome;
                outcome.resource.url = app.url;
                outcome.result = Result::removed();
                report.outcomes.push_back(outcome);
            }
            return report;
        };
    }
};

// Each test gets its own harness and fake. The view model built in SetUp() has an empty selection
// and no report until install() is called.
class UninstallRunsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before make(), which builds the view model from the services. The fake is asked for
        // at run time, so a test may still change `fake.failing` after SetUp().
        h.services.makeUninstaller = [this](const std::vector<ApplicationModel>&) {
            return fake.make();
        };
        h.make();
    }

    void install(std::vector<ApplicationModel> apps) {
        ApplicationsReport report;
        report.applications = std::move(apps);
        // One extension goes along with the apps so that a test can see that pruning leaves that
        // list alone.
        ExtensionItem extension;
        extension.url = platform::FileURL("/Library/Audio/Plug-Ins/Components/X.component");
        report.extensions = {extension};
        // One update for each app, tied to it by path, so the number of updates left shows which
        // apps were pruned.
        for (const auto& app : report.applications)
            report.updates.push_back(makeUpdate(app.url.path()));
        vm().setReport(report);
    }
    // Toggles each app, so it selects them all only when none of them was selected before.
    void selectAll() {
        for (const auto& app : vm().report().applications)
            vm().toggleAppSelection(app);
    }
    // Lets the child at this position of the running ones finish, and its hop arrive.
    void finishChild(std::size_t position) {
        // Running the task only posts the child's result. The loop after it drains the main queue,
        // where the view model takes the result in and may queue the next child; background tasks
        // are left waiting.
        h.background.runAt(position);
        while (h.main.runOne()) {
        }
    }
    // Needs a finished run, since the result is dereferenced unchecked; callers assert that it
    // exists first. The ids come out as bundle paths.
    std::vector<std::string> rowIDs() const {
        std::vector<std::string> ids;
        for (const auto& row : h.vm->uninstallResult()->apps)
            ids.push_back(row.id);
        return ids;
    }
    ApplicationsViewModel& vm() { return *h.vm; }

    ViewModelHarness h;
    FakeUninstaller fake;
};

// Listed in reverse name order, so a run that kept the report's order would start with Echo and
// not with Atlas. Each app has a bundle of 10 bytes and one resource of 1 byte.
std::vector<ApplicationModel> fiveApps() {
    std::vector<ApplicationModel> apps;
    for (const char* name : {"Echo", "Delta", "Comet", "Beacon", "Atlas"})
        apps.push_back(makeApp(name, std::string("/Applications/") + name + ".app", 10,
                               {{std::string("/c/") + name, 1}}));
    return apps;
}

TEST_F(UninstallRunsTest, AtMostThreeAtOnceInNameOrderRowsInFinishingOrder) {
    install(fiveApps());
    selectAll();
    vm().uninstallSelected();
    EXPECT_TRUE(vm().uninstallInProgress());
    EXPECT_TRUE(vm().uninstallStopAvailable());
    // Atlas, Beacon and Comet are queued in that order. Progress counts apps started, not
    // finished, so it already reads 3 of 5 and names the latest one started.
    ASSERT_EQ(h.background.size(), 3u);
    EXPECT_EQ(vm().uninstallProgress()->current, 3);
    EXPECT_EQ(vm().uninstallProgress()->total, 5);
    EXPECT_EQ(vm().uninstallProgress()->currentName, "Comet");

    // Takes the middle task out of Atlas, Beacon, Comet; Delta then joins at the end, leaving
    // Atlas, Comet, Delta.
    finishChild(1);  // Beacon
    EXPECT_EQ(h.background.size(), 3u) << "the fourth starts when one finishes";
    EXPECT_EQ(vm().uninstallProgress()->currentName, "Delta");
    // Position 2 is now Delta. Echo takes its place, so all five have started and the count
    // reaches 5 while three are still running.
    finishChild(2);  // Delta
    EXPECT_EQ(vm().uninstallProgress()->current, 5);
    while (!h.background.empty())
        finishChild(0);
    // Sorted because the tasks ran out of name order; this check is only about each app being
    // uninstalled exactly once.
    std::sort(fake.started.begin(), fake.started.end());
    EXPECT_EQ(fake.started, (std::vector<std::string>{"/Applications/Atlas.app", "/Applications/Beacon.app",
                                                      "/Applications/Comet.app", "/Applications/Delta.app",
                                                      "/Applications/Echo.app"}));
    ASSERT_TRUE(vm().uninstallResult().has_value());
    // Beacon and Delta were finished by hand, then the loop took the oldest first: Atlas, Comet,
    // Echo.
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"/Applications/Beacon.app", "/Applications/Delta.app",
                                                  "/Applications/Atlas.app", "/Applications/Comet.app",
                                                  "/Applications/Echo.app"}));
    EXPECT_FALSE(vm().uninstallResult()->cancelled);
    EXPECT_FALSE(vm().uninstallInProgress());
    EXPECT_FALSE(vm().uninstallProgress().has_value());
    // All bundles were reported removed, so the apps and their updates go from the report without
    // a new scan, while the extension stays.
    EXPECT_TRUE(vm().report().applications.empty());
    EXPECT_TRUE(vm().report().updates.empty());
    EXPECT_EQ(vm().report().extensions.size(), 1u);
    EXPECT_TRUE(vm().selectedForUninstall().empty());
}

TEST_F(UninstallRunsTest, StopLetsTheRunningFinishAndStartsNoMore) {
    install(fiveApps());
    selectAll();
    vm().uninstallSelected();
    // Nothing has finished yet: three children are queued and two apps wait for a free place.
    vm().requestUninstallStop();
    EXPECT_TRUE(vm().uninstallCancelRequested());
    while (!h.background.empty())
        finishChild(0);
    EXPECT_EQ(fake.started.size(), 3u);
    ASSERT_TRUE(vm().uninstallResult().has_value());
    EXPECT_EQ(vm().uninstallResult()->apps.size(), 3u);
    EXPECT_TRUE(vm().uninstallResult()->cancelled);
    // The request belongs to one run and is cleared when that run ends; the result keeps the
    // lasting mark.
    EXPECT_FALSE(vm().uninstallCancelRequested());
    EXPECT_EQ(vm().report().applications.size(), 2u) << "the two never started stay";
}

TEST_F(UninstallRunsTest, StopAfterTheLastStartedStillMarksTheRunCancelled) {
    install(fiveApps());
    selectAll();
    vm().uninstallSelected();
    finishChild(0);
    finishChild(0);  // all five started now
    // Two finished and three are still queued, so this stop has no start left to prevent. It still
    // has to show in the result, next to all five rows.
    vm().requestUninstallStop();
    while (!h.background.empty())
        finishChild(0);
    EXPECT_EQ(vm().uninstallResult()->apps.size(), 5u);
    EXPECT_TRUE(vm().uninstallResult()->cancelled);
}

TEST_F(UninstallRunsTest, PruningGoesByPathAndOnlyForARemovedBundle) {
    auto atlas = makeApp("Atlas", "/Applications/Atlas.app", 10, {{"/c/atlas", 1}});
    // Same name and so the same bundle identifier as the first Atlas, but another path. Pruning by
    // identifier would wrongly drop this copy as well.
    auto copy = makeApp("Atlas", "/Volumes/Ext/Atlas.app", 10, {{"/c/atlas2", 1}});
    auto kept = makeApp("Kept", "/Applications/Kept.app", 10, {{"/c/kept", 1}});
    auto failing = makeApp("Failing", "/Applications/Failing.app", 10, {{"/c/fail", 1}});
    fake.failing = {failing.url.path()};
    install({atlas, copy, kept, failing});
    ApplicationsReport report = vm().report();
    // The untouched copy is put in the unused list too, to show that this list is pruned by path
    // as well.
    report.unusedApps = {copy};
    vm().setReport(report);
    vm().toggleAppSelection(atlas);
    vm().toggleAppSelection(kept);
    vm().toggleAppSelection(failing);
    // Deselecting the bundle's own path leaves only /c/kept to remove, so the run succeeds for
    // Kept without removing the app.
    vm().toggleResourceSelection(kept.url.path(), kept);  // keep its bundle
    vm().uninstallSelected();
    // The child is queued but has not run yet, so an exclusion set read late would pick this
    // change up. The set is fixed when the run starts and holds just the bundle path.
    vm().toggleResourceSelection("/c/kept", kept);  // after the start: still removed
    while (!h.background.empty())
        finishChild(0);

    std::vector<std::string> left;
    for (const auto& app : vm().report().applications)
        left.push_back(app.url.path());
    // The second copy shares Atlas's identifier but was not touched; Kept's bundle is
    // still installed; Failing failed.
    EXPECT_EQ(left, (std::vector<std::string>{"/Volumes/Ext/Atlas.app", "/Applications/Kept.app",
                                              "/Applications/Failing.app"}));
    EXPECT_EQ(vm().report().unusedApps.size(), 1u);
    // Four updates went in and only the one for /Applications/Atlas.app goes, since that is the
    // one bundle reported as removed.
    EXPECT_EQ(vm().report().updates.size(), 3u);
    bool keptSawItsBundleExcluded = false;
    // Looks Kept up by path, because its place in `started` depends on the order the children ran
    // in.
    for (std::size_t i = 0; i < fake.started.size(); ++i)
        if (fake.started[i] == kept.url.path())
            keptSawItsBundleExcluded = fake.exclusions[i] == std::set<std::string>{kept.url.path()};
    EXPECT_TRUE(keptSawItsBundleExcluded) << "the exclusions are those at the start";
    // The run clears both the selection and the deselected resources, even for Kept and Failing,
    // which are still listed.
    EXPECT_TRUE(vm().selectedForUninstall().empty());
    EXPECT_TRUE(vm().deselectedResources().empty());
    // Kept counts as a success because each outcome it has is a removal; leaving the bundle out on
    // purpose is no failure.
    EXPECT_EQ(vm().uninstallResult()->succeededCount(), 2);
    EXPECT_EQ(vm().uninstallResult()->failedCount(), 1);
}

TEST_F(UninstallRunsTest, ASelectionMatchingNothingStillEndsWithAnEmptyResult) {
    install({makeApp("A", "/Applications/A.app", 1)});
    // Selection takes an app the report does not hold, so the run starts with a selected path but
    // with no app to go with it.
    vm().toggleAppSelection(makeApp("Ghost", "/Applications/Ghost.app"));
    vm().uninstallSelected();
    // The run is in progress with a total of 0. Its end still needs the queues to run, so the
    // result appears only after the drain.
    EXPECT_EQ(vm().uninstallProgress()->total, 0);
    EXPECT_EQ(vm().uninstallProgress()->currentName, "");
    h.drain();
    ASSERT_TRUE(vm().uninstallResult().has_value());
    EXPECT_TRUE(vm().uninstallResult()->apps.empty());
    EXPECT_FALSE(vm().uninstallResult()->cancelled);
    EXPECT_TRUE(vm().selectedForUninstall().empty());
}

TEST_F(UninstallRunsTest, ASecondStartWhileOneRunsIsIgnored) {
    install(fiveApps());
    selectAll();
    vm().uninstallSelected();
    // A running batch refuses the request itself, so no target is left behind that could be
    // confirmed later.
    vm().requestSingleUninstall(vm().report().applications[0]);
    EXPECT_FALSE(vm().singleUninstallTarget().has_value());
    vm().uninstallSelected();
    // Still the first three children; a second run would have queued more.
    EXPECT_EQ(h.background.size(), 3u);
}

// The two apps share a bundle identifier and are both selected, so anything keyed by identifier or
// by the whole selection would take the copy along.
TEST_F(UninstallRunsTest, ASingleRunHidesStopAndPrunesOnlyItsOwnPath) {
    auto atlas = makeApp("Atlas", "/Applications/Atlas.app", 10, {{"/c/atlas", 1}});
    auto copy = makeApp("Atlas", "/Volumes/Ext/Atlas.app", 10);
    install({atlas, copy});
    vm().toggleAppSelection(atlas);
    vm().toggleAppSelection(copy);
    vm().requestSingleUninstall(atlas);
    EXPECT_TRUE(vm().singleUninstallConfirmPresented());
    vm().uninstallSingle();
    EXPECT_TRUE(vm().uninstallInProgress());
    EXPECT_FALSE(vm().uninstallStopAvailable());
    // A single run has no later app to hold back, so the request is dropped and not stored;
    // otherwise the result would be marked cancelled.
    vm().requestUninstallStop();
    EXPECT_FALSE(vm().uninstallCancelRequested()) << "nothing would read it";
    EXPECT_EQ(vm().uninstallProgress()->total, 1);
    // 10 bytes of bundle plus 1 byte for /c/atlas.
    EXPECT_EQ(vm().uninstallProgress()->currentBytes, std::optional<std::int64_t>(11));
    h.drain();
    ASSERT_TRUE(vm().uninstallResult().has_value());
    EXPECT_FALSE(vm().uninstallResult()->cancelled);
    ASSERT_EQ(vm().report().applications.size(), 1u);
    EXPECT_EQ(vm().report().applications[0].url.path(), "/Volumes/Ext/Atlas.app");
    EXPECT_EQ(vm().report().updates.size(), 1u);
    // Only the uninstalled path leaves the selection. A batch run empties it instead.
    EXPECT_EQ(vm().selectedForUninstall(), (std::set<std::string>{"/Volumes/Ext/Atlas.app"}));
    EXPECT_FALSE(vm().singleUninstallTarget().has_value());
    vm().openManager(ApplicationsManagerCategory::uninstall);
    vm().dismissUninstallResult(false);
    EXPECT_EQ(vm().screen(), ApplicationsScreen::detail) << "the manager stays open";
}

TEST_F(UninstallRunsTest, AFailedSingleRunLeavesTheReportAsItWas) {
    auto app = makeApp("Failing", "/Applications/Failing.app", 10, {{"/c/f", 1}});
    fake.failing = {app.url.path()};
    install({app});
    vm().requestSingleUninstall(app);
    // The only resource fails, so the report has no outcome for the bundle and the app has to stay
    // listed.
    vm().uninstallSingle();
    h.drain();
    EXPECT_EQ(vm().report().applications.size(), 1u);
    EXPECT_EQ(vm().uninstallResult()->failedCount(), 1);
}

// Tries both ways to start an uninstall on a report built from Smart Care findings. Each has to be
// refused without queueing work or leaving a result.
TEST_F(UninstallRunsTest, ASmartCareReportNeverUninstalls) {
    ScanItem bundle;
    bundle.url = platform::FileURL("/Applications/Atlas.app");
    bundle.size = 120;
    bundle.semanticCategory = smart_care_items::kInstalledAppResource;
    bool ready = false;
    vm().showSmartCareFindings({{bundle}}, [&] { ready = true; });
    // The findings are turned into a report through the queues, so `ready` and the app list hold
    // only after this.
    h.drain();
    ASSERT_TRUE(ready);
    EXPECT_TRUE(vm().isSmartCareReport());
    ASSERT_EQ(vm().report().applications.size(), 1u);
    const ApplicationModel app = vm().report().applications[0];
    vm().toggleAppSelection(app);
    vm().uninstallSelected();
    vm().requestSingleUninstall(app);
    vm().uninstallSingle();
    h.drain();
    // The fake records each call it gets, so an empty list shows that no uninstaller ran.
    EXPECT_TRUE(fake.started.empty());
    EXPECT_FALSE(vm().uninstallInProgress());
    EXPECT_FALSE(vm().uninstallResult().has_value());
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

TEST_F(UninstallRunsTest, ADryRunKeepsEveryAppListedAndSaysSo) {
    // SetUp() has already built a view model, so a new one is made after the service changes.
    h.services.isDryRun = [] { return true; };
    h.make();
    auto atlas = makeApp("Atlas", "/Applications/Atlas.app", 10, {{"/c/atlas", 1}});
    auto bolt = makeApp("Bolt", "/Applications/Bolt.app", 10);
    install({atlas, bolt});
    selectAll();
    vm().uninstallSelected();
    // The fake knows nothing of dry runs and reports both bundles as removed. The apps stay listed
    // because the run was a dry run, not because of the outcomes.
    h.drain();
    ASSERT_TRUE(vm().uninstallResult().has_value());
    EXPECT_TRUE(vm().uninstallResult()->dryRun);
    EXPECT_EQ(vm().report().applications.size(), 2u);

    // The batch result is put away first, so the checks below speak of the single run.
    vm().dismissUninstallResult(true);
    vm().requestSingleUninstall(atlas);
    vm().uninstallSingle();
    h.drain();
    ASSERT_TRUE(vm().uninstallResult().has_value());
    EXPECT_TRUE(vm().uninstallResult()->dryRun);
    EXPECT_EQ(vm().report().applications.size(), 2u);
}

// Each uninstall writes its record before its result shows, so View Log opens it; a dry
// run's record says it moved nothing.
TEST_F(UninstallRunsTest, ViewLogOpensTheRecordEachUninstallWrote) {
    const struct {
        const char* name;
        bool dryRun;
        bool single;
        const char* heading;
        const char* line;
    } cases[] = {
        {"batch, live", false, false, " live uninstall \"Atlas\"", "  moved to Trash  /c/atlas"},
        {"single, live", false, true, " live uninstall \"Atlas\"", "  moved to Trash  /c/atlas"},
        {"batch, dry run", true, false, " dry run uninstall \"Atlas\"",
         "  would move to Trash  /c/atlas"},
    };
    // The services capture locals of one pass, so each pass sets them again and builds a new view
    // model before using it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir dir;
        // Nothing here creates the Logs folder, so writing the record has to create it.
        const std::string log = dir.path() + "/Logs/uninstall.log";
        std::vector<std::string> opened;
        h.services.uninstallLogPath = log;
        h.services.isDryRun = [&] { return c.dryRun; };
        h.services.openFile = [&](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        h.make();
        const auto atlas = makeApp("Atlas", "/Applications/Atlas.app", 10, {{"/c/atlas", 1}});
        install({atlas});
        if (c.single) {
            vm().requestSingleUninstall(atlas);
            vm().uninstallSingle();
        } else {
            selectAll();
            vm().uninstallSelected();
        }
        h.drain();
        ASSERT_TRUE(vm().uninstallResult().has_value());
        const std::string text = testing::readFile(log);
        // Searched as a substring: what comes before the heading on its line is not checked.
        EXPECT_NE(text.find(c.heading), std::string::npos) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // Compares two truths, so the sentence has to be there in a dry run and has to be absent
        // in a live one.
        EXPECT_EQ(text.find("nothing was moved") != std::string::npos, c.dryRun) << text;
        vm().openUninstallLog();
        EXPECT_EQ(opened, std::vector<std::string>{log});
        EXPECT_FALSE(vm().uninstallLogStatus().has_value());
    }
}

TEST_F(UninstallRunsTest, ViewLogSaysWhenThereIsNoLogAndForgetsItWithTheResult) {
    const testing::TempDir dir;
    const std::string log = dir.path() + "/uninstall.log";
    std::vector<std::string> opened;
    bool opens = true;
    h.services.uninstallLogPath = log;
    h.services.openFile = [&](const std::string& path) {
        opened.push_back(path);
        return opens;
    };
    h.make();
    install({makeApp("Atlas", "/Applications/Atlas.app", 10)});
    selectAll();
    vm().uninstallSelected();
    h.drain();
    // The log was taken away (or could not be written): View Log says so.
    std::filesystem::remove(log);
    // The file is looked for before the opener is called, so `opened` stays empty and the message
    // is the only effect.
    vm().openUninstallLog();
    EXPECT_TRUE(opened.empty()) << "nothing to open";
    EXPECT_EQ(vm().uninstallLogStatus(),
              std::optional<std::string>("No log file has been written yet."));
    // The message goes away with the result it belonged to.
    vm().dismissUninstallResult(false);
    EXPECT_FALSE(vm().uninstallLogStatus().has_value());

    { std::ofstream(log) << "line\n"; }
    // The inner block above closed the stream, so the file is written by now. The log opens even
    // though the result was dismissed.
    vm().openUninstallLog();
    EXPECT_EQ(opened, std::vector<std::string>{log});
    EXPECT_FALSE(vm().uninstallLogStatus().has_value());
    // The file is still there, but the opener now answers false, and that has to show as a message
    // too.
    opens = false;
    vm().openUninstallLog();
    EXPECT_TRUE(vm().uninstallLogStatus().has_value()) << "a failed open says so too";
}

TEST_F(UninstallRunsTest, LeftoversOpenOnTheListAsked) {
    vm().openLeftovers(ApplicationsViewModel::LeftoversSidebar::orphans);
    EXPECT_EQ(vm().managerCategory(), ApplicationsManagerCategory::leftovers);
    EXPECT_EQ(vm().leftoversSidebar(), ApplicationsViewModel::LeftoversSidebar::orphans);
    // Asking again while the manager is already on leftovers has to switch the list, not keep the
    // first one.
    vm().openLeftovers(ApplicationsViewModel::LeftoversSidebar::installers);
    EXPECT_EQ(vm().leftoversSidebar(), ApplicationsViewModel::LeftoversSidebar::installers);
}

}  // namespace
}  // namespace brivane
