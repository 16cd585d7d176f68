/*
 * Checks the walk that gathers background items from the launchd folders and from inside
 * applications. The home folder comes first, then the system's agents and daemons, then the
 * applications, with a label reported for each folder and plist on the way. The walk can be cut
 * short by a cap per folder, a cap on the total, a time budget or a cancelled token, and it
 * returns what it has found so far. The tests act from within the label callback, which lets them
 * change the clock or cancel at an exact point.
 */
#include "performance/scan/items/background_items_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "performance/scan/performance_machine.h"
#include "platform/core/clock.h"
#include "scan/scan_cancellation_token.h"

#include "performance/scan/scan_test_helpers.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using testing::PerformanceMachine;

// Reported through the same callback as the paths, so it can appear among the recorded labels.
const std::string kTimeLimit = "Background item scan reached the time limit";

std::string systemAgent(const std::string& file) {
    return PerformanceMachine::system("/Library/LaunchAgents/" + file);
}

// Returns the path it wrote. Without arguments the plist names no program, so the item cannot
// count as having a missing one.
std::string writeAgent(const std::string& path, const std::string& label,
                       const std::vector<std::string>& arguments = {}) {
    return PerformanceMachine::writePlist(path, PerformanceMachine::launchdPlist(label, arguments));
}

class BackgroundItemsScan : public ::testing::Test {
  protected:
    // Clears the labels first, so a test may scan several times and compare each run on its own. A
    // label is recorded before onLabel_ acts on it, which is why the label that triggers a
    // cancellation is still in the list.
    PerformanceOptimizationReport scan() {
        labels_.clear();
        return scanBackgroundItems(services_, [this](const std::string& label) {
            labels_.push_back(label);
            if (onLabel_)
                onLabel_(label);
        });
    }

    PerformanceMachine machine_;
    // Initialised from machine_ and so declared after it. Tests change limits and the snapshot
    // source here before they scan.
    PerformanceItemScanServices services_ = machine_.services();
    std::vector<std::string> labels_;
    // May be empty; scan() checks before calling it.
    std::function<void(const std::string&)> onLabel_;
};

TEST(SortPlistURLsByFileName, FinderOrderStableForEqualNames) {
    // The folder plays no part in the order. Numbers compare by value, so a2 comes before a10, and
    // case is ignored. /x/com.a.plist and /y/COM.A.plist are therefore equal and keep the order
    // they have here.
    std::vector<std::string> paths = {"/x/com.b.plist", "/y/a10.plist", "/x/com.a.plist",
                                      "/z/Com.c.plist", "/y/a2.plist",  "/y/COM.A.plist"};
    sortPlistURLsByFileName(paths);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/y/a2.plist", "/y/a10.plist", "/x/com.a.plist",
                                        "/y/COM.A.plist", "/x/com.b.plist", "/z/Com.c.plist"}));
}

TEST_F(BackgroundItemsScan, ReadsTheRootsInOrderAndTheirPlistsSorted) {
    // Written as b, a, c, so a sorted result cannot come from the order of creation.
    writeAgent(systemAgent("com.b.plist"), "com.b");
    writeAgent(systemAgent("com.a.plist"), "com.a");
    writeAgent(systemAgent("Com.c.plist"), "Com.c");
    // Neither this file nor the hidden plist gets a label below: both are passed over before they
    // are announced.
    PerformanceMachine::writeFile(systemAgent("notes.txt"), "not a plist");
    PerformanceMachine::writeFile(systemAgent(".hidden.plist"), "hidden");

    const PerformanceOptimizationReport report = scan();
    // The home folder has no launch agents; it is reported all the same.
    EXPECT_EQ(labels_,
              (std::vector<std::string>{PerformanceMachine::inHome("Library/LaunchAgents"),
                                        PerformanceMachine::system("/Library/LaunchAgents"),
                                        systemAgent("com.a.plist"), systemAgent("com.b.plist"),
                                        systemAgent("Com.c.plist"),
                                        PerformanceMachine::system("/Library/LaunchDaemons")}));
    EXPECT_EQ(testing::targetPaths(report.backgroundItems),
              (std::vector<std::string>{systemAgent("com.a.plist"), systemAgent("com.b.plist"),
                                        systemAgent("Com.c.plist")}));
    EXPECT_TRUE(report.loginItems.empty() && report.maintenanceTasks.empty() &&
                report.quickActions.empty());
    EXPECT_FALSE(report.loginItemsAutomationDenied);
}

TEST_F(BackgroundItemsScan, CapsPerRootAndInAllAndLeavesBlockedItemsOut) {
    // Four agents against a cap of three. Sorting by number puts a10 last, so that is the one cut
    // off; plain text order would have dropped a3.
    for (const char* name : {"a1", "a2", "a3", "a10"})
        writeAgent(PerformanceMachine::inHome("Library/LaunchAgents/") + name + ".plist",
                   std::string("org.") + name);
    // Its program lies in the sealed system folder: blocked, never listed.
    writeAgent(systemAgent("org.blocked.plist"), "org.blocked",
               {"/System/Library/CoreServices/agent"});
    writeAgent(systemAgent("org.kept.plist"), "org.kept");
    writeAgent(systemAgent("org.more.plist"), "org.more");

    // Applies to each folder separately: three items come from the home folder, and the system
    // folder still contributes its own.
    services_.backgroundLimits.plistsPerRoot = 3;
    const std::vector<std::string> uncapped = testing::targetPaths(scan().backgroundItems);
    EXPECT_EQ(uncapped, (std::vector<std::string>{
                            PerformanceMachine::inHome("Library/LaunchAgents/a1.plist"),
                            PerformanceMachine::inHome("Library/LaunchAgents/a2.plist"),
                            PerformanceMachine::inHome("Library/LaunchAgents/a3.plist"),
                            systemAgent("org.kept.plist"), systemAgent("org.more.plist")}));

    // Counts across folders, with the cap per folder still in force: three from home and one from
    // the system folder. The result is the start of the uncapped list, so a total cap shortens it
    // without reordering.
    services_.backgroundLimits.maximumItems = 4;
    EXPECT_EQ(testing::targetPaths(scan().backgroundItems),
              std::vector<std::string>(uncapped.begin(), uncapped.begin() + 4));
}

TEST_F(BackgroundItemsScan, ABudgetSpentPartWayKeepsWhatWasFound) {
    // One item before the point where time runs out and two after it, in a launchd folder and in
    // an application, so that both later stages are seen to stop.
    writeAgent(systemAgent("org.early.plist"), "org.early");
    writeAgent(PerformanceMachine::system("/Library/LaunchDaemons/org.late.plist"), "org.late");
    const std::string app = PerformanceMachine::system("/Applications/Tool.app");
    writeAgent(app + "/Contents/Library/LaunchAgents/org.tool.plist", "org.tool");

    platform::ManualClock clock;
    // Refers to the manual clock, so the clock is declared first and outlives the override. Time
    // then moves only when the test advances it.
    const platform::ClockOverride clocks({}, [&] { return clock.monotonic(); });
    onLabel_ = [&](const std::string& label) {
        // The jump happens as the daemon folder is announced, before its plist is read. org.late
        // is therefore lost although its folder was reached.
        if (label == PerformanceMachine::system("/Library/LaunchDaemons"))
            clock.advance(5s);
    };
    const PerformanceOptimizationReport report = scan();
    EXPECT_EQ(testing::targetPaths(report.backgroundItems),
              std::vector<std::string>{systemAgent("org.early.plist")});
    // Reported once, even though the daemon folder and the applications are both cut short.
    EXPECT_EQ(std::count(labels_.begin(), labels_.end(), kTimeLimit), 1);
    EXPECT_EQ(labels_.back(), kTimeLimit);  // nothing of the applications after it

    // Spent before it starts: only the time-limit text.
    services_.backgroundLimits.budget = 0s;
    onLabel_ = {};
    EXPECT_TRUE(scan().backgroundItems.empty());
    EXPECT_EQ(labels_, std::vector<std::string>{kTimeLimit});
}

TEST_F(BackgroundItemsScan, OneLaunchdListingServesEveryItem) {
    writeAgent(PerformanceMachine::inHome("Library/LaunchAgents/org.agent.plist"), "org.agent");
    writeAgent(PerformanceMachine::system("/Applications/Tool.app/Contents/Library/LaunchAgents/"
                                          "org.tool.plist"),
               "org.tool");
    int listings = 0;
    // Counts its own calls. The two items come from different stages, a launchd folder and an
    // application, so a listing taken per stage would raise the count to two.
    services_.runtimeSnapshot = [&] {
        ++listings;
        LaunchdRuntimeProbe::Snapshot snapshot;
        snapshot.entries["org.agent"] = {std::int64_t{77}, 0};
        snapshot.entries["org.tool"] = {std::nullopt, 1};
        return std::optional(snapshot);
    };
    const auto items = scan().backgroundItems;
    EXPECT_EQ(listings, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].runtimeState(), LaunchdRuntimeState::loadedRunning(77));
    // No process and status 1. The state reaches an item found inside an application in the same
    // way as one from a launchd folder.
    EXPECT_EQ(items[1].runtimeState(), LaunchdRuntimeState::errored(1));
}

TEST_F(BackgroundItemsScan, CancelledStopsAtTheNextCheck) {
    writeAgent(systemAgent("org.a.plist"), "org.a");
    writeAgent(systemAgent("org.b.plist"), "org.b");
    writeAgent(PerformanceMachine::system("/Applications/Tool.app/Contents/Helpers/org.h.plist"),
               "org.h");
    // Must be installed before scan() is called and stay in scope until it returns; the scan finds
    // it without being given it.
    const auto token = ScanCancellationToken::make();
    const ScopedScanCancellationToken installed(token);
    onLabel_ = [&](const std::string& label) {
        // Cancels while the first plist is being announced. That plist is still finished and kept,
        // because the next check comes after it.
        if (label == systemAgent("org.a.plist"))
            token->cancel();
    };
    // The scan returns normally with one item. Unlike the engine's full scan, it reports a
    // cancellation by stopping early, not by throwing.
    EXPECT_EQ(testing::targetPaths(scan().backgroundItems),
              std::vector<std::string>{systemAgent("org.a.plist")});
    // Neither org.b nor the application's helper was announced, and no time-limit text was added:
    // cancelling ends the scan silently.
    EXPECT_EQ(labels_.back(), systemAgent("org.a.plist"));
}

}  // namespace
}  // namespace brivane
