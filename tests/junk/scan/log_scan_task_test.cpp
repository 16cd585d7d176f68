/*
 * Checks which entries a log scan offers for removal and how it groups them. The age rule is
 * tested alone through countsByAge with a fixed time, then whole scans run over log folders built
 * in the fixture's home and system trees. A folder is offered as one item when nothing in it has
 * to stay; otherwise its old entries are offered one by one. Files must be in place before scan()
 * is called, because the tests compare the returned paths as a complete list.
 */
#include "junk/scan/log_scan_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/junk_scan_fixture.h"
#include "platform/core/bundle.h"

namespace brivane {
namespace {

using testing::daysAgo;
using testing::itemPaths;
using ::testing::UnorderedElementsAre;

platform::WallTime hoursAgo(double hours) {
    // The division is done in double, so part days survive: hoursAgo(7) asks daysAgo for about
    // 0.29 days.
    return daysAgo(hours / 24);
}

class LogScanTaskTest : public testing::JunkScanTest {
  protected:
    std::vector<ScanItem> scan() {
        // A named local, so the knowledge base outlives the temporary task that is built from it
        // and scanned in the next statement.
        const KnowledgeBase knowledgeBase(platform::Bundle::main());
        return LogScanTask(knowledgeBase).scan({});
    }
};

TEST(LogAgeRuleTest, CrashReportsAfterSixHoursLogsAfterADayTheRestAlways) {
    const auto now = platform::wallNow();
    struct Case {
        const char* path;
        double hours;
        bool counts;
    };
    // The folder matters as well as the extension: x.log under DiagnosticReports counts at 7
    // hours, while a plain .log at 23 hours does not. At exactly 6 hours a.plist in CrashReporter
    // already counts. A .plist outside the crash folders counts at age 0, but a .txt of 2 hours
    // has to wait.
    const Case cases[] = {
        {"/L/DiagnosticReports/a.ips", 7, true},
        {"/L/DiagnosticReports/a.ips", 5, false},
        {"/L/CrashReporter/a.plist", 6, true},
        {"/L/app.log", 23, false},
        {"/L/app.LOG", 25, true},
        {"/L/notes.txt", 2, false},
        {"/L/state.plist", 0, true},
        {"/L/DiagnosticReports/x.log", 7, true},
    };
    for (const Case& c : cases) {
        // Both times come from the same now, so the 6 hour case is exactly 360 minutes and can't
        // drift while the loop runs.
        EXPECT_EQ(
            LogScanTask::countsByAge(c.path, now - std::chrono::minutes(long(c.hours * 60)), now),
            c.counts)
            << c.path << " at " << c.hours << " h";
    }
}

TEST_F(LogScanTaskTest, ReportsOldEntriesAndOnlyWhatRemovingThemFrees) {
    homeTree.file("Library/Logs/recent.log").size(4096).modified(hoursAgo(2));
    homeTree.file("Library/Logs/old.log").size(4096).modified(daysAgo(3));
    homeTree.file("Library/Logs/state.plist").size(4096);
    // Old enough by age, but a hidden entry is not listed.
    homeTree.file("Library/Logs/.hidden.log").size(4096).modified(daysAgo(3));
    // a.ips is alone in its folder and past 6 hours, so the folder itself is the finding. b.ips,
    // at 5 hours, gives no finding for either folder above it.
    homeTree.file("Library/Logs/DiagnosticReports/a.ips").size(8192).modified(hoursAgo(7));
    homeTree.file("Library/Logs/Young/DiagnosticReports/b.ips").size(4096).modified(hoursAgo(5));
    // Old and recent logs side by side: never offered as one folder.
    homeTree.file("Library/Logs/Mixed/old.log").size(4096).modified(daysAgo(3));
    homeTree.file("Library/Logs/Mixed/new.log").size(4096).modified(hoursAgo(1));
    // Both files in Archive are old, so Archive is offered as a unit even though its parent Mixed
    // can't be.
    homeTree.file("Library/Logs/Mixed/Archive/x.log").size(4096).modified(daysAgo(9));
    homeTree.file("Library/Logs/Mixed/Archive/y.log").size(4096).modified(daysAgo(9));
    homeTree.file("Library/Logs/WithHidden/old.log").size(4096).modified(daysAgo(3));
    // The hidden file has to stay, so WithHidden can't go as a folder and its old.log is listed by
    // itself.
    homeTree.file("Library/Logs/WithHidden/.keep").size(4096);
    // A protected old file, or a protected folder, is never counted and keeps its folder.
    homeTree.file("Library/Logs/WithProtected/old.log").size(4096).modified(daysAgo(3));
    homeTree.file("Library/Logs/WithProtected/Parallels.log").size(4096).modified(daysAgo(3));
    homeTree.file("Library/Logs/WithProtectedFolder/old.log").size(4096).modified(daysAgo(3));
    homeTree.file("Library/Logs/WithProtectedFolder/Parallels/a.log")
        .size(4096)
        .modified(daysAgo(3));
    // The link leads to a folder that is itself a finding; following it would report the same
    // a.ips twice.
    homeTree.symlink("Library/Logs/Linked", homePath("Library/Logs/DiagnosticReports"));
    systemTree.file("Library/Logs/Sys/system.log").size(4096).modified(daysAgo(2));

    const auto items = scan();

    EXPECT_THAT(
        itemPaths(items),
        UnorderedElementsAre(
            homePath("Library/Logs/old.log"), homePath("Library/Logs/state.plist"),
            homePath("Library/Logs/DiagnosticReports"), homePath("Library/Logs/Mixed/old.log"),
            homePath("Library/Logs/Mixed/Archive"), homePath("Library/Logs/WithHidden/old.log"),
            homePath("Library/Logs/WithProtected/old.log"),
            homePath("Library/Logs/WithProtectedFolder/old.log"), systemPath("Library/Logs/Sys")));
    const ScanItem* reports = find(items, homePath("Library/Logs/DiagnosticReports"));
    EXPECT_EQ(reports->size, homeTree.allocatedSize("Library/Logs/DiagnosticReports/a.ips"));
    EXPECT_EQ(reports->category, "User Log Files");
    EXPECT_TRUE(reports->isDefaultSelected);
    const ScanItem* archive = find(items, homePath("Library/Logs/Mixed/Archive"));
    EXPECT_EQ(archive->size, homeTree.allocatedSize("Library/Logs/Mixed/Archive/x.log") +
                                 homeTree.allocatedSize("Library/Logs/Mixed/Archive/y.log"));
    // The category follows the tree the entry lies in: the same kind of folder under home gives
    // "User Log Files".
    EXPECT_EQ(find(items, systemPath("Library/Logs/Sys"))->category, "System Log Files");
    EXPECT_EQ(find(items, homePath("Library/Logs/old.log"))->classification->reason,
              RemovalReason::logs);
}

TEST_F(LogScanTaskTest, TheJunkJournalsFolderIsNeverAFinding) {
    // Ages of 9 and 40 days make sure that youth is not what keeps this folder out. Other, with a
    // single old log, is offered whole in the same scan.
    homeTree.file("Library/Logs/Brivane/junk-removal-audit.jsonl").size(4096).modified(daysAgo(9));
    homeTree.file("Library/Logs/Brivane/junk-removal-audit.1.jsonl")
        .size(4096)
        .modified(daysAgo(40));
    homeTree.file("Library/Logs/Brivane/junk-removal-audit.acked").size(4096);
    homeTree.file("Library/Logs/Brivane/junk-removal-diagnostics.txt")
        .size(4096)
        .modified(daysAgo(9));
    homeTree.file("Library/Logs/old.log").size(4096).modified(daysAgo(3));
    homeTree.file("Library/Logs/Other/old.log").size(4096).modified(daysAgo(3));

    const auto items = scan();

    EXPECT_THAT(itemPaths(items), UnorderedElementsAre(homePath("Library/Logs/old.log"),
                                                       homePath("Library/Logs/Other")));
}

TEST_F(LogScanTaskTest, LargeFoldersAreJudgedTheSameWay) {
    std::vector<std::string> oldFiles;
    for (int i = 0; i < 40; ++i) {
        homeTree.file("Library/Logs/AllOld/f" + std::to_string(i) + ".log")
            .size(4096)
            .modified(daysAgo(5));
        const std::string mixed = "Library/Logs/Half/f" + std::to_string(i) + ".log";
        // Odd numbers are old and even ones an hour old, so 20 of the 40 files in Half are
        // expected singly. AllOld adds one folder, which makes 21 findings.
        homeTree.file(mixed).size(4096).modified(i % 2 ? daysAgo(5) : hoursAgo(1));
        if (i % 2)
            oldFiles.push_back(homePath(mixed));
    }
    oldFiles.push_back(homePath("Library/Logs/AllOld"));

    const auto items = scan();

    EXPECT_THAT(itemPaths(items), ::testing::UnorderedElementsAreArray(oldFiles));
    EXPECT_EQ(find(items, homePath("Library/Logs/AllOld"))->size,
              40 * homeTree.allocatedSize("Library/Logs/AllOld/f0.log"));
}

TEST_F(LogScanTaskTest, EachLogFolderIsWalkedOnceThoughListedTwice) {
    const KnowledgeBase knowledgeBase(platform::Bundle::main());
    const auto roots = LogScanTask(knowledgeBase).roots();
    // The knowledge base names folders inside ~/Library/Logs; only the outer one is walked.
    EXPECT_EQ(std::count(roots.begin(), roots.end(), homePath("Library/Logs")), 1);
    // The trailing slash keeps ~/Library/Logs itself from matching, so this rejects just the
    // folders below it, which the outer root already covers.
    for (const auto& root : roots)
        EXPECT_FALSE(root.starts_with(homePath("Library/Logs/"))) << root;
}

}  // namespace
}  // namespace brivane
