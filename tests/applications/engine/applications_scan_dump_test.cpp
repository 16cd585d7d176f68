/*
 * Checks the tables and the summary built from an ApplicationsReport, both as text in memory and
 * as files written to a dated folder. Each report is filled by hand, and the tests then look for
 * exact rows, so a changed column, separator or line end shows up at once. The fixture pins time
 * zone, home and clock, which keeps the folder name and the day counts equal on every run.
 */
#include "applications/engine/applications_scan_dump.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/clock.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

const platform::WallTime kAt =
    platform::WallTime{} + std::chrono::seconds(1'738'332'309);  // 2025-01-31 14:05:09 UTC

// An unknown name gives a marker that no expected row contains, so a search in it fails instead of
// throwing.
std::string file(const ApplicationsReport& report, const std::string& name) {
    for (const auto& [file, text] : applicationsScanDumpFiles(report)) {
        if (file == name)
            return text;
    }
    return "<missing>";
}

ApplicationModel app(std::string id, std::optional<std::string> vendor) {
    ApplicationModel model;
    model.bundleID = id;
    model.displayName = id;
    model.url = platform::FileURL("/Applications/" + id + ".app", true);
    model.vendor = std::move(vendor);
    return model;
}

class ScanDumpTest : public ::testing::Test {
  protected:
    testing::ScopedEnvironmentVariable tz_{"TZ", std::string("UTC")};
    testing::ScopedHome home_;
    platform::ClockOverride clock_{[] { return kAt; }, {}};
};

TEST_F(ScanDumpTest, OnlyTheSingleCharacterOneSwitchesItOn) {
    ApplicationsReport report;
    report.generatedAt = kAt;
    // The match is exact: unset, empty, a word, a leading zero and a trailing space all leave the
    // dump off, and the write then returns no folder.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("true"), std::optional<std::string>("01"),
          std::optional<std::string>("1 ")}) {
        const testing::ScopedEnvironmentVariable dump("BRIVANE_SCAN_DUMP", value);
        EXPECT_FALSE(isScanDumpEnabled());
        EXPECT_EQ(writeApplicationsScanDump(report), std::nullopt);
    }
    // This has to run before the enabled write below, which creates that folder.
    EXPECT_FALSE(fs::exists(home_.path() + "/Library/Caches/com.brivane.mac"));
    const testing::ScopedEnvironmentVariable dump("BRIVANE_SCAN_DUMP", std::string("1"));
    const auto folder = writeApplicationsScanDump(report);
    ASSERT_TRUE(folder);
    // The folder takes the report's time stamp with hyphens for colons: 14:05:09Z becomes
    // 14-05-09Z.
    EXPECT_EQ(fs::path(*folder).filename(), "2025-01-31T14-05-09Z");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(*folder))
        ++files;
    EXPECT_EQ(files, 8u);
    // An empty table is its header alone, with no line end.
    EXPECT_EQ(testing::readFile(*folder + "/installers.tsv"),
              "filename\tkind\tsizeBytes\tsizeHuman\turl");

    // The same second again replaces every file in the same folder.
    report.installers = {
        {platform::FileURL("/h/A.dmg"), platform::FileURL("/h/A.dmg"), 1'500'000, "dmg", {}}};
    // An equal generatedAt gives an equal folder name. The readable size is rounded, 1'500'000
    // bytes to 2 MB, while sizeBytes keeps the exact number.
    EXPECT_EQ(writeApplicationsScanDump(report), folder);
    EXPECT_EQ(testing::readFile(*folder + "/installers.tsv"),
              "filename\tkind\tsizeBytes\tsizeHuman\turl\nA.dmg\tdmg\t1500000\t2 MB\t/h/A.dmg");
}

TEST_F(ScanDumpTest, TimeStampsFollowTheTimeZone) {
    EXPECT_EQ(scanDumpTimestamp(kAt), "2025-01-31T14:05:09Z");
    // POSIX zone strings count hours west of UTC, so the sign is reversed: EET-2 lies two hours
    // east and prints +02:00, and XST+03:30 turns 14:05 into 10:35.
    const testing::ScopedEnvironmentVariable zone("TZ", std::string("EET-2"));
    EXPECT_EQ(scanDumpTimestamp(kAt), "2025-01-31T16:05:09+02:00");
    const testing::ScopedEnvironmentVariable west("TZ", std::string("XST+03:30"));
    EXPECT_EQ(scanDumpTimestamp(kAt), "2025-01-31T10:35:09-03:30");
}

TEST_F(ScanDumpTest, CellsLoseTheirTabsButTheSummaryKeepsThem) {
    ApplicationsReport report;
    report.generatedAt = kAt;
    report.applications = {app("com.a.one", std::string("Tab\tVendor")),
                           app("com.a.two", std::nullopt)};
    // Three days before the pinned clock, which gives the date 2025-01-28, the day count 3 and
    // false for unused.
    report.applications[0].lastUsedDate = kAt - std::chrono::hours(24 * 3);
    AvailableUpdate update;
    update.displayName = "One";
    update.bundleID = "com.a.one";
    update.currentVersion = "1";
    update.availableVersion = "2";
    update.sourceLabel = "App Store";
    report.updates = {update};
    const std::string apps = file(report, "apps.tsv");
    EXPECT_NE(apps.find("\tTab Vendor\t"), std::string::npos);
    // No last use: empty date and days, not unused.
    EXPECT_NE(apps.find("\tfalse\tfalse\tfalse\tfalse\tfalse\tfalse\tfalse\t\t\tfalse\t0\t0 B\t"),
              std::string::npos);
    EXPECT_NE(apps.find("\t2025-01-28T14:05:09Z\t3\tfalse\t"), std::string::npos);
    const std::string updates = file(report, "updates.tsv");
    // The text after the header is one row. Its last four cells are the fields left unset above;
    // they keep their tabs so that the columns stay aligned.
    EXPECT_EQ(updates.substr(updates.find('\n') + 1), "One\tcom.a.one\t1\t2\tApp Store\t\t\t\t");
    EXPECT_NE(file(report, "vendors.tsv").find("\nTab Vendor\t1\t"), std::string::npos);
    EXPECT_NE(file(report, "vendors.tsv").find("\nOther\t1\t0\t0 B\tcom.a.two"), std::string::npos);
    EXPECT_NE(file(report, "summary.txt").find("\nTab\tVendor\t1\n"), std::string::npos);
}

TEST_F(ScanDumpTest, TheSummaryListsTheTenLargestVendorGroups) {
    ApplicationsReport report;
    report.generatedAt = kAt;
    // Vendor n gets n + 1 applications, so the total is 1 + 2 + ... + 12 = 78.
    for (int vendor = 0; vendor < 12; ++vendor) {
        for (int i = 0; i <= vendor; ++i)
            report.applications.push_back(
                app("com.v" + std::to_string(vendor) + ".a" + std::to_string(i),
                    "V" + std::to_string(vendor)));
    }
    const std::string summary = file(report, "summary.txt");
    // Cutting at the heading keeps matches from earlier parts of the summary out of the checks.
    const std::string vendors = summary.substr(summary.find("Vendor breakdown"));
    EXPECT_NE(vendors.find("\nV11\t12\nV10\t11\n"), std::string::npos);
    EXPECT_NE(vendors.find("\nV2\t3\n"), std::string::npos);
    // The ten largest run from V11 with 12 down to V2 with 3, so V1 with 2 is the first left out.
    EXPECT_EQ(vendors.find("\nV1\t"), std::string::npos);
    const std::string table = file(report, "vendors.tsv");
    // The table is not cut to ten: a header and twelve rows have twelve line ends, as the last row
    // has none.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 12);
    EXPECT_NE(summary.find("Total applications (including /System/Applications): 78\n"),
              std::string::npos);
    EXPECT_NE(summary.find("Manageable apps (UI count, QVX target 40)          : 78\n"),
              std::string::npos);
    EXPECT_NE(summary.find("Unused apps                                       : 0   (0 B)\n"),
              std::string::npos);
}

}  // namespace
}  // namespace brivane
