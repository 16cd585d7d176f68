/*
 * Checks the Xcode junk scan against a home folder that the tests build themselves. One test fills
 * it with build folders, device support, archives, logs and caches, runs the default targets over
 * it and holds the items found against a table. Another leaves the home bare and reads the scan's
 * trace, and the last pins a few rows of the target table without scanning. The two scanning tests
 * share the fixture's tree and adapter, so the files have to be in place before scan() is called.
 */
#include "junk/scan/xcode_scan_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/junk_scan_fixture.h"
#include "platform/core/trace.h"

namespace brivane {
namespace {

using ::testing::Contains;
using ::testing::MatchesRegex;
using testing::daysAgo;

class XcodeScanTest : public testing::JunkScanTest {};

TEST_F(XcodeScanTest, DerivedDataIsSelectedOnceTwoDaysOld) {
    const std::string derived = "Library/Developer/Xcode/DerivedData/";
    homeTree.file(derived + "Fresh-abc/Build/x").size(4096);
    // The folder is dated after the file below it is made, since adding an entry to a directory
    // resets that directory's modification time.
    homeTree.folder(derived + "Fresh-abc").modified(daysAgo(1));
    homeTree.file(derived + "Old-def/Build/x").size(4096);
    homeTree.folder(derived + "Old-def").modified(daysAgo(3));
    homeTree.file(derived + "ModuleCache.noindex/M1/m").size(4096);
    // The hidden folder and the empty one below have no row in the table, so listing either would
    // break the count.
    homeTree.file(derived + ".hidden/x").size(4096);
    homeTree.folder(derived + "Empty");
    homeTree.file("Library/Developer/Xcode/iOS DeviceSupport/17.0/x").size(4096);
    homeTree.file("Library/Developer/Xcode/Archives/2026/a.xcarchive/x").size(4096);
    homeTree.file("Library/Developer/Xcode/DeviceLogs/log.crash").size(4096);
    homeTree.file("Library/Caches/com.apple.dt.Xcode/db").size(4096);

    const auto items = XcodeScanTask(XcodeScanTask::defaultTargets(), adapter).scan({});
    const struct {
        std::string path;
        const char* subCategory;
        bool selected;
    } expected[] = {
        {derived + "Fresh-abc", "Derived Data", false},
        {derived + "Old-def", "Derived Data", true},
        {"Library/Developer/Xcode/iOS DeviceSupport/17.0", "iOS Device Support", false},
        {"Library/Developer/Xcode/Archives/2026", "Xcode Archives", false},
        {"Library/Developer/Xcode/DeviceLogs/log.crash", "iOS Device Logs", true},
        // Listed, but the module cache is excluded from removal by default.
        {derived + "ModuleCache.noindex/M1", "Module Cache", false},
        {"Library/Caches/com.apple.dt.Xcode/db", "Xcode Cache", true},
    };
    // The loop looks up just the expected paths; the count is what catches an extra item.
    ASSERT_EQ(items.size(), std::size(expected));
    for (const auto& e : expected) {
        const ScanItem* item = find(items, homePath(e.path));
        ASSERT_TRUE(item) << e.path;
        EXPECT_EQ(item->subCategory, e.subCategory) << e.path;
        EXPECT_EQ(item->isDefaultSelected, e.selected) << e.path;
        EXPECT_EQ(item->category, "Xcode Junk");
        EXPECT_EQ(item->classification->contentClass, RemovalContentClass::reclaimableArtifact);
    }
}

TEST_F(XcodeScanTest, NoTargetsPresentTracesOneSkipEach) {
    platform::ScopedTraceCapture trace;
    EXPECT_TRUE(XcodeScanTask(XcodeScanTask::defaultTargets(), adapter).scan({}).empty());
    int skips = 0;
    for (const auto& line : trace.lines())
        skips += line.starts_with("xcode.target.skip ") ? 1 : 0;
    // One skip for each row of the default table, so a new target changes this number and the size
    // checked below.
    EXPECT_EQ(skips, 15);
    // The time depends on the machine's load; the counts do not.
    EXPECT_THAT(trace.lines(),
                Contains(MatchesRegex("xcode\\.scan\\.finish elapsed=[0-9]+\\.[0-9]{2}s items=0 bytes=0")));
}

TEST(XcodeTargets, TheTableHasItsFifteenRowsInOrder) {
    const auto targets = XcodeScanTask::defaultTargets();
    ASSERT_EQ(targets.size(), 15u);
    // Rows are picked by position, so a target put in ahead of them shifts these indexes.
    EXPECT_EQ(targets[0].excludedChildNames.size(), 4u);
    EXPECT_EQ(std::get<XcodeScanTask::StaleByDaysSinceModified>(targets[0].perItemRule).days, 2.0);
    EXPECT_EQ(targets[7].category, "iOS Device Logs");
    EXPECT_EQ(targets[14].path, "~/Library/Developer/CoreSimulator/Caches");
    EXPECT_FALSE(targets[5].defaultSelected);
}

}  // namespace
}  // namespace brivane
