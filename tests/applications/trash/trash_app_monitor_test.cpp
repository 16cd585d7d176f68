/*
 * Moves application bundles into a temporary Trash and checks when the monitor announces an
 * uninstall. Some tests start the monitor and let real renames reach it; others hand events
 * straight to handleEvents, which leaves out the folder watching. An event leads to a post when it
 * concerns a readable bundle that is not protected, was not handled within the window and has
 * leftovers above the threshold. Posts are collected by an observer while the test runs the main
 * queue, so waiting is part of receiving them.
 */
#include "applications/trash/trash_app_monitor.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/core/clock.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/fs/trash.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using platform::FolderEvent;

// Only a net for a broken build: what is awaited happens as soon as the machine gets to it.
constexpr auto kPatience = 20s;

// A plain copy of a notification's userInfo, taken so that the tests can look at it after
// delivery.
struct Posted {
    std::string bundleID;
    std::string displayName;
    std::int64_t leftoverBytes = 0;
    std::string appPath;
};

class TrashAppMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        observer_ = platform::NotificationCenter::defaultCenter().addObserver(
            TrashAppMonitor::kUninstallDetected, [this](const platform::Notification& note) {
                // any_cast wants the exact stored type and at() wants the key, so a payload with,
                // say, an int for leftoverBytes throws here instead of being converted.
                posted_.push_back(
                    {std::any_cast<std::string>(note.userInfo.at("bundleID")),
                     std::any_cast<std::string>(note.userInfo.at("displayName")),
                     std::any_cast<std::int64_t>(note.userInfo.at("leftoverBytes")),
                     std::any_cast<platform::FileURL>(note.userInfo.at("appURL")).path()});
            });
        // A leftover of a known size: one preferences file.
        user_.file("Library/Preferences/com.example.x.plist").size(1'000'000);
        // The size on disk, not the million bytes asked for, since a file system allocates in
        // blocks. Thresholds in the tests are set relative to it.
        leftover_ = user_.allocatedSize("Library/Preferences/com.example.x.plist");
        auto info = testing::infoWithIdentifier("com.example.x", "X Name");
        testing::writeAppBundle(outside_.path(), "X.app", info);
    }

    TrashAppMonitor::Settings settings(std::int64_t threshold) const {
        TrashAppMonitor::Settings settings;
        settings.trashFolder = trash_.path();
        settings.leftoverThreshold = threshold;
        // Replaces whatever set would otherwise apply with one known identifier, which a test
        // below uses.
        settings.protectedBundleIDs = std::set<std::string>{"com.example.protected"};
        return settings;
    }

    void moveIn(const std::string& from, const std::string& name) const {
        // rename works just within one file system, so the temporary folders must share one. A
        // failed ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(std::rename(from.c_str(), (trash_.path() + "/" + name).c_str()), 0);
    }

    void moveOut(const std::string& name, const std::string& to) const {
        ASSERT_EQ(std::rename((trash_.path() + "/" + name).c_str(), to.c_str()), 0);
    }

    bool waitForPosts(std::size_t count, std::chrono::milliseconds patience) {
        // Returns as soon as enough posts are in. When a test expects silence, it takes the whole
        // patience, which is why those calls pass a short one.
        return platform::runMainQueueUntil([&] { return posted_.size() >= count; }, patience);
    }

    testing::ScopedHome home_;
    testing::TempDir trash_;
    testing::TempDir outside_;
    testing::FixtureTree user_{home_.path()};
    std::int64_t leftover_ = 0;
    std::vector<Posted> posted_;
    // Declared last and therefore destroyed first, before posted_, which its callback writes to.
    platform::ScopedConnection observer_;
};

TEST_F(TrashAppMonitorTest, AnApplicationMovedIntoTheTrashIsReportedOnce) {
    // One byte under the real leftover size, so the bundle just passes the threshold.
    TrashAppMonitor monitor(settings(leftover_ - 1));
    ASSERT_TRUE(monitor.start());
    // A second start is harmless to the caller: it reports success again, and the move below still
    // yields a single post.
    EXPECT_TRUE(monitor.start());
    moveIn(outside_.path() + "/X.app", "X.app");
    ASSERT_TRUE(waitForPosts(1, kPatience));
    EXPECT_EQ(posted_[0].bundleID, "com.example.x");
    EXPECT_EQ(posted_[0].displayName, "X Name");
    EXPECT_EQ(posted_[0].leftoverBytes, leftover_);
    EXPECT_EQ(posted_[0].appPath, trash_.path() + "/X.app");

    // Out and back within the window: ignored.
    moveOut("X.app", outside_.path() + "/X.app");
    moveIn(outside_.path() + "/X.app", "X.app");
    EXPECT_FALSE(waitForPosts(2, 1500ms));
    EXPECT_EQ(posted_.size(), 1u);
}

TEST_F(TrashAppMonitorTest, LeftoversAtTheThresholdAreNotReported) {
    // The leftover size equals the threshold here, and the comparison is strict, so nothing is
    // posted.
    TrashAppMonitor monitor(settings(leftover_));
    ASSERT_TRUE(monitor.start());
    moveIn(outside_.path() + "/X.app", "X.app");
    EXPECT_FALSE(waitForPosts(1, 1500ms));
}

TEST_F(TrashAppMonitorTest, ARepeatAfterTheWindowIsHandledAgain) {
    // The window runs on a clock the test moves.
    platform::ManualClock clock;
    // Replaces the monotonic clock and leaves wall time alone; the window is measured on the
    // former.
    const platform::ClockOverride useClock(nullptr, [&] { return clock.monotonic(); });
    TrashAppMonitor::Settings quick = settings(leftover_ - 1);
    quick.dedupWindow = 200ms;
    TrashAppMonitor monitor(quick);
    const std::string trashed = trash_.path() + "/X.app";
    const std::vector<FolderEvent> moved = {{trashed, platform::kFolderEventItemRenamed}};
    moveIn(outside_.path() + "/X.app", "X.app");
    // The monitor is not started, so these calls are its sole source of events.
    monitor.handleEvents(moved);
    clock.advance(199ms);
    // At 199 ms the repeat is still inside the 200 ms window and is dropped. It must not restart
    // the window either: otherwise the event at 200 ms would be 1 ms old and dropped too.
    monitor.handleEvents(moved);
    ASSERT_TRUE(waitForPosts(1, kPatience));
    // Exactly 200 ms after the first event, which already counts as outside the window.
    clock.advance(1ms);
    monitor.handleEvents(moved);
    EXPECT_TRUE(waitForPosts(2, kPatience));
    EXPECT_EQ(posted_.size(), 2u);
}

TEST_F(TrashAppMonitorTest, WhatIsNeverReported) {
    // With a threshold of 0 the smallest leftover would do, so size does not hide the other
    // reasons for silence.
    TrashAppMonitor monitor(settings(0));
    const auto bundle = [this](const std::string& name, const std::string& identifier) {
        return testing::writeAppBundle(trash_.path(), name,
                                       testing::infoWithIdentifier(identifier));
    };
    // Gives these two identifiers leftovers, so it is their identifier that keeps them quiet.
    user_.file("Library/Preferences/com.apple.app.plist").size(10);
    user_.file("Library/Preferences/com.example.protected.plist").size(10);
    // The entries are built in order, which puts the bundles on disk before any event is handled.
    // Gone.app has no folder at all, and Document.txt is no application.
    const std::vector<FolderEvent> events = {
        {bundle("Apple.app", "com.apple.app"), platform::kFolderEventItemCreated},
        {bundle("Mine.app", "com.brivane.mac"), platform::kFolderEventItemCreated},
        {bundle("Other.app", "com.tarnwick.cleaner"), platform::kFolderEventItemCreated},
        {bundle("Protected.app", "com.example.protected"), platform::kFolderEventItemCreated},
        {bundle("Hostile.app", "../../Library/Preferences/com.example.x"),
         platform::kFolderEventItemCreated},
        {trash_.write("Document.txt", "x"), platform::kFolderEventItemCreated},
        {trash_.path() + "/Gone.app", platform::kFolderEventItemCreated},
        {bundle("Modified.app", "com.example.x"), 0x1000},
    };
    // A top-level Info.plist is not the bundle's.
    trash_.write("Flat.app/Info.plist", platform::writeXmlPropertyList(platform::PlistValue(
                                            testing::infoWithIdentifier("com.example.x"))));
    std::vector<FolderEvent> all = events;
    all.push_back({trash_.path() + "/Flat.app", platform::kFolderEventItemCreated});
    monitor.handleEvents(all);
    EXPECT_FALSE(waitForPosts(1, 300ms));

    // Shows that Modified.app is readable, so its event flags are what kept it quiet above.
    // Without a display name in the property list, the file name without ".app" is used.
    EXPECT_EQ(monitor.readBundleInfo(platform::FileURL(trash_.path() + "/Modified.app")),
              (TrashAppMonitor::BundleInfo{"com.example.x", "Modified"}));
}

TEST_F(TrashAppMonitorTest, LeftoversAreSizedOnlyInsideTheLibrary) {
    user_.file("Library/Caches/com.example.y/blob").size(50'000);
    user_.file("Library/Cookies/com.example.y.binarycookies").size(100);
    testing::TempDir elsewhere;
    testing::FixtureTree(elsewhere.path()).file("big").size(400'000);
    // A link that carries the identifier's name but leads out of the library. Following it would
    // add at least 400'000 bytes.
    user_.symlink("Library/Logs/com.example.y", elsewhere.path());
    const std::int64_t bytes = TrashAppMonitor::leftoverQuickBytes("com.example.y");
    // A lower bound, because allocated sizes can exceed the 50'100 bytes written; staying under
    // 400'000 shows that the link's target was not counted.
    EXPECT_GE(bytes, 50'000 + 100);
    EXPECT_LT(bytes, 400'000);
    // An identifier that would climb out of the folders searched is given no size at all.
    EXPECT_EQ(TrashAppMonitor::leftoverQuickBytes("../x"), 0);
}

TEST(TrashAppMonitor, WatchesTheDesktopTrashOfTheHomeVolume) {
    testing::ScopedHome home;
    // Starting makes the folder when the account has never used its Trash.
    testing::ScopedEnvironmentVariable data("XDG_DATA_HOME", std::nullopt);
    // Uses the default settings, so the folder comes from the environment. HOME is replaced and
    // XDG_DATA_HOME unset before this point, which leads to the standard ".local/share" below the
    // temporary home and keeps the account's own Trash out of the test.
    TrashAppMonitor monitor;
    EXPECT_TRUE(monitor.start());
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/.local/share/Trash/files"));
}

}  // namespace
}  // namespace brivane
