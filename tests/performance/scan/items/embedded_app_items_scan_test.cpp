/*
 * Checks the scan that looks for launchd plists inside application bundles, and the collector that
 * keeps results by slot. The fixture tests write bundles with PerformanceMachine, adjust taken_,
 * services_ or onLabel_ where they need to, and then call scan(), which passes that shared state
 * on. While the scan runs, its progress callback fills labels_ and calls the test's hook, so a
 * test can see which folders were visited and can also hold a worker back. Afterwards the returned
 * tasks are compared with labels_ and with taken_, which the scan itself extends.
 */
#include "performance/scan/items/embedded_app_items_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "performance/scan/items/folder_entries.h"
#include "performance/scan/performance_machine.h"
#include "platform/core/clock.h"

#include "performance/scan/scan_test_helpers.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using testing::PerformanceMachine;

std::string writeEmbeddedAgent(const std::string& path, const std::string& label) {
    return PerformanceMachine::writePlist(path, PerformanceMachine::launchdPlist(label));
}

// The plist a test puts directly in Contents/Helpers of "<root>/<L>.app": "org.<L>.plist".
std::string helperPlist(const std::string& app) {
    // The single character after the last slash names the plist: "<root>/A.app" gives
    // "<root>/A.app/Contents/Helpers/org.A.plist". Bundles in one root therefore need different
    // first letters if their labels are to differ.
    return app + "/Contents/Helpers/org." + app.substr(app.rfind('/') + 1, 1) + ".plist";
}

std::string writeHelper(const std::string& app) {
    const std::string plist = helperPlist(app);
    return writeEmbeddedAgent(plist, "org." + app.substr(app.rfind('/') + 1, 1));
}

// The applications of a root in the order the file system lists them.
std::vector<std::string> listedApplications(const std::string& root) {
    // A root that yields no list becomes an empty vector, so the callers' ASSERT_EQ on the size
    // stops the test before apps[0] is read.
    std::vector<std::string> apps = visibleFolderEntries(root).value_or(std::vector<std::string>{});
    std::erase_if(apps, [](const std::string& path) { return !path.ends_with(".app"); });
    return apps;
}

class EmbeddedAppItemsScan : public ::testing::Test {
  protected:
    // The default start is evaluated anew at each call, after the fixture has put its own clock in
    // place, so it is read from clock_ and not from the real time.
    std::vector<PerformanceTask> scan(std::chrono::duration<double> budget = 4s,
                                      platform::MonotonicTime start = platform::monotonicNow()) {
        // Only the labels start afresh. taken_ is kept, so paths found by one scan would count as
        // taken in a second scan of the same test.
        labels_.clear();
        return scanEmbeddedAppItems(start, taken_, std::nullopt, progress(), budget, services_);
    }

    PerformanceCapabilityProgress progress() {
        return [this](const std::string& label) {
            std::function<void(const std::string&)> hook;
            {
                // The lock covers the label list and the copy of the hook, but not the hook's
                // call. A hook may block until another worker reports; with the lock still held,
                // that worker could not record its label and the wait would run out.
                std::lock_guard guard(labelLock_);
                labels_.push_back(label);
                hook = onLabel_;
            }
            if (hook)
                hook(label);
        };
    }

    // The budget runs on a clock that stands still, so a busy machine never spends it.
    platform::ManualClock clock_;
    // The override reads clock_ through this, so clock_ is declared before it: members are
    // destroyed in reverse order, and the override goes first.
    const platform::ClockOverride useClock_{nullptr, [this] { return clock_.monotonic(); }};
    PerformanceMachine machine_;
    // Built from machine_, which must therefore be declared above it. Tests may change the limits
    // in this copy before they call scan().
    PerformanceItemScanServices services_ = machine_.services();
    std::set<std::string> taken_;
    std::mutex labelLock_;
    std::vector<std::string> labels_;
    std::function<void(const std::string&)> onLabel_;
};

TEST_F(EmbeddedAppItemsScan, LooksIntoTheFourFoldersOfEachBundle) {
    const std::string app = PerformanceMachine::system("/Applications/Tool.app");
    const std::string login =
        writeEmbeddedAgent(app + "/Contents/Library/LoginItems/org.login.plist", "org.login");
    // This label begins with "com.apple.", and the plist is missing from the expected paths
    // although it lies in a searched folder.
    writeEmbeddedAgent(app + "/Contents/Library/LaunchAgents/com.apple.private.plist", "com.apple.private");
    const std::string agent =
        writeEmbeddedAgent(app + "/Contents/Library/LaunchAgents/org.agent.plist", "org.agent");
    const std::string daemon =
        writeEmbeddedAgent(app + "/Contents/Library/LaunchDaemons/org.daemon.plist", "org.daemon");
    const std::string helper = writeEmbeddedAgent(app + "/Contents/Helpers/org.helper.plist", "org.helper");
    // The nested plist, the one inside Inner.app and the text file below must all stay out: only
    // plists lying directly in one of the four folders count, and a bundle within a bundle is not
    // entered.
    writeEmbeddedAgent(app + "/Contents/Helpers/Nested/org.nested.plist", "org.nested");
    writeEmbeddedAgent(app +
                   "/Contents/Library/LoginItems/Inner.app/Contents/Library/LaunchAgents/"
                   "org.inner.plist",
               "org.inner");
    PerformanceMachine::writeFile(app + "/Contents/Helpers/readme.txt", "text");

    const auto tasks = scan();
    const std::vector<std::string> found = testing::targetPaths(tasks);
    // The expected order is that of the folders, LoginItems, LaunchAgents, LaunchDaemons and
    // Helpers, which is not alphabetical.
    EXPECT_EQ(found, (std::vector<std::string>{login, agent, daemon, helper}));
    EXPECT_EQ(labels_,
              (std::vector<std::string>{
                  PerformanceMachine::system("/Applications"), app + "/Contents/Library/LoginItems",
                  app + "/Contents/Library/LaunchAgents", app + "/Contents/Library/LaunchDaemons",
                  app + "/Contents/Helpers"}));
    EXPECT_EQ(taken_, std::set<std::string>(found.begin(), found.end()));
    for (const PerformanceTask& task : tasks)
        EXPECT_EQ(task.kind(), PerformanceTaskKind::backgroundItem);
}

TEST_F(EmbeddedAppItemsScan, TheResultFollowsTheApplicationsNotTheWorkers) {
    const std::string root = PerformanceMachine::system("/Applications");
    writeHelper(root + "/A.app");
    writeHelper(root + "/B.app");
    // The listing decides which application is first, since the file system need not return A.app
    // before B.app.
    const std::vector<std::string> apps = listedApplications(root);
    ASSERT_EQ(apps.size(), 2u);

    // The first application's worker waits until the second one has reported, so the
    // second finishes first.
    std::mutex mutex;
    std::condition_variable seen;
    bool secondReported = false;
    bool firstWaitedForSecond = false;
    // The slash after the bundle path limits a match to folders inside that bundle, so the label
    // of the root itself triggers neither branch. The wait tests its condition before sleeping, so
    // it also succeeds if the second application has already reported. If one thread took the
    // applications in turn, the wait would end after five real seconds with false.
    onLabel_ = [&](const std::string& label) {
        std::unique_lock lock(mutex);
        if (label.starts_with(apps[1] + "/")) {
            secondReported = true;
            seen.notify_all();
        } else if (label.starts_with(apps[0] + "/")) {
            firstWaitedForSecond = seen.wait_for(lock, 5s, [&] { return secondReported; });
        }
    };
    const auto tasks = scan();
    EXPECT_TRUE(firstWaitedForSecond);
    EXPECT_EQ(testing::targetPaths(tasks),
              (std::vector<std::string>{helperPlist(apps[0]), helperPlist(apps[1])}));
}

TEST_F(EmbeddedAppItemsScan, TakenPathsAreDroppedAndTheApplicationCapHolds) {
    const std::string root = PerformanceMachine::system("/Applications");
    for (const char* name : {"/A.app", "/B.app", "/C.app"})
        writeHelper(root + name);
    const std::vector<std::string> apps = listedApplications(root);
    ASSERT_EQ(apps.size(), 3u);

    // With a cap of 2 the scan stops after apps[0] and apps[1]. The plist of apps[0] is already
    // taken, yet that application still uses up one of the two places, so apps[2] does not move up
    // and only apps[1] gives a task.
    services_.backgroundLimits.maximumApplications = 2;
    taken_ = {helperPlist(apps[0])};
    EXPECT_EQ(testing::targetPaths(scan()), std::vector<std::string>{helperPlist(apps[1])});
    EXPECT_EQ(taken_, (std::set<std::string>{helperPlist(apps[0]), helperPlist(apps[1])}));
}

TEST_F(EmbeddedAppItemsScan, RootsInOrderAndNothingOnceTheBudgetIsSpent) {
    // The file "x" is there just to create the bundle folders. None of these bundles has a folder
    // worth searching, so labels_ holds the three roots alone, with the home folder last.
    PerformanceMachine::writeFile(PerformanceMachine::inHome("Applications/Mine.app/x"), "x");
    PerformanceMachine::writeFile(PerformanceMachine::system("/Applications/Utilities/Util.app/x"),
                                  "x");
    PerformanceMachine::writeFile(PerformanceMachine::system("/Applications/Main.app/x"), "x");
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(labels_,
              (std::vector<std::string>{PerformanceMachine::system("/Applications"),
                                        PerformanceMachine::system("/Applications/Utilities"),
                                        PerformanceMachine::inHome("Applications")}));

    // A start five seconds back has used up the four-second budget before the first root, so not
    // even a root is reported.
    EXPECT_TRUE(scan(4s, platform::monotonicNow() - 5s).empty());
    EXPECT_TRUE(labels_.empty());
}

// Two slots mean that 0 and 1 are valid. Storing to 7 is ignored and taking from 7 gives an empty
// result, as does slot 0, which was never filled.
TEST(AppPerformanceResultCollector, KeepsEachSlotAndIgnoresOthers) {
    AppPerformanceResultCollector collector(2);
    PerformanceTask::Parameters parameters;
    parameters.kind = PerformanceTaskKind::backgroundItem;
    collector.store(1, {{"/b.plist", PerformanceTask(parameters)}});
    collector.store(7, {{"/x.plist", PerformanceTask(parameters)}});
    EXPECT_TRUE(collector.take(0).empty());
    ASSERT_EQ(collector.take(1).size(), 1u);
    EXPECT_TRUE(collector.take(7).empty());
}

}  // namespace
}  // namespace brivane
