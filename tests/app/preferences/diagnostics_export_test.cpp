/*
 * Checks how the diagnostics preview picks its source and what the purge and the saved file leave
 * behind. Reports recorded in this run win over a session file on disk; a recent session file is
 * restored with the counts in its own header; failing both, a tombstone gives the expired message,
 * and with nothing at all the empty message appears. Each test writes those files itself or lets
 * the recorder do so, in a temporary folder of its own. All ages are measured back from one fixed
 * moment, which keeps the expected texts exact.
 */
#include "app/preferences/diagnostics_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/diagnostics/junk_removal_diagnostics.h"
#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "platform/text/iso8601.h"
#include "scan/byte_count_format.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = JunkRemovalOutcomeKind;
using Reason = JunkRemovalSkipReason;

// The same moment is spelled out as a string in summary() and in the live report's expected text,
// so a change here has to be made there too.
const platform::WallTime kNow = *platform::parseISO8601("2025-06-15T12:00:00Z");

JunkRemovalExecutionItem outcome(const std::string& path, Kind kind) {
    JunkRemovalExecutionItem item;
    item.url = platform::FileURL(path);
    item.kind = kind;
    return item;
}

JunkRemovalSkippedItem skip(const std::string& path, Reason reason) {
    JunkRemovalSkippedItem item;
    item.url = platform::FileURL(path);
    item.reason = reason;
    return item;
}

// Five removed, one failed; two skips, only the refused one worth a look.
JunkRemovalExecutionReport mixedReport() {
    JunkRemovalExecutionReport report;
    report.origin = "junk.Caches";
    for (int i = 0; i < 5; ++i) {
        report.itemOutcomes.push_back(outcome("/h/c/removed" + std::to_string(i), Kind::removed));
    }
    // With the refused skip below, this failure makes the notable count 2. The total is 6, the
    // five removed and this one, because skips are not part of it.
    report.itemOutcomes.push_back(outcome("/h/c/failed", Kind::failed));
    report.plan.skippedItems = {skip("/h/c/refused", Reason::safetyRejected),
                                skip("/h/c/a/b", Reason::coveredByPlannedParent)};
    return report;
}

// Members are built in the order they are declared: the store takes its folder from dir_, and the
// recorder takes the store. They go in reverse, so the recorder is gone before the store and the
// folder it relies on.
class DiagnosticsExportTest : public ::testing::Test {
  protected:
    DiagnosticsSources sources() {
        return {&recorder_, &store_, dir_ / "Logs/junk-removal-audit.jsonl", "help@example.com"};
    }
    void writeFile(const std::string& path, const std::string& text) {
        // An ofstream does not create folders, so the parent has to exist first. The stream is a
        // temporary, closed at the end of its statement, and the text is on disk when the function
        // returns.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The counts go into the header independently of the body, so a test can tell whether the
    // preview read them there or worked them out from the text.
    void writeSession(platform::WallTime writtenAt, std::int64_t notable, std::int64_t total,
                      const std::string& body) {
        writeFile(store_.sessionFilePath(),
                  "schemaVersion=1\nwrittenAt=" + platform::formatISO8601(writtenAt) +
                      "\nnotableCount=" + std::to_string(notable) +
                      "\ntotalCount=" + std::to_string(total) + "\n\n" + body);
    }
    void writeTombstone(platform::WallTime writtenAt) {
        writeFile(store_.tombstoneFilePath(),
                  "schemaVersion=1\nwrittenAt=" + platform::formatISO8601(writtenAt) + "\n");
    }
    // Takes the summary from the real function rather than a literal: the tests then pin where it
    // stands in the preview, not its wording.
    std::string summary() {
        return junkRemovalDiagnosticsText(sources().journalPath, "2025-06-15T12:00:00Z", 50);
    }

    testing::TempDir dir_;
    // Declared ahead of the store and the recorder so that the fixed time already holds while they
    // are constructed.
    platform::ClockOverride clock_{[] { return kNow; }, {}};
    Tier2DiagnosticsStore store_{dir_ / "Diagnostics"};
    JunkDiagnosticsRecorder recorder_{store_};
    const DiagnosticsContext context_ =
        diagnosticsContext({"1.4.2", "87"}, "Debian GNU/Linux 12", true);
};

TEST_F(DiagnosticsExportTest, TheContextHasItsThreeKeys) {
    EXPECT_EQ(context_, (DiagnosticsContext{{"appVersion", "1.4.2 (87)"},
                                            {"fullDiskAccess", "granted"},
                                            {"macOS", "Debian GNU/Linux 12"}}));
    // A missing version and a missing build each become a question mark, and the access flag is
    // written as a word either way.
    EXPECT_EQ(diagnosticsContext({}, "", false).at("fullDiskAccess"), "not-granted");
    EXPECT_EQ(diagnosticsContext({}, "", false).at("appVersion"), "? (?)");
}

TEST_F(DiagnosticsExportTest, TheLiveReportCountsWhatNeedsAttention) {
    recorder_.record(mixedReport());
    // Without this wait the recorder's own saving could still be under way when the stale session
    // file is written below.
    recorder_.waitUntilPersisted();
    // A session file is there as well: the reports of this run come first.
    writeSession(kNow - 1h, 9, 9, "stale body");

    const DiagnosticsPreviewPayload payload = buildDiagnosticsPreview(sources(), context_, kNow);
    EXPECT_EQ(payload.notableCount, 2);
    EXPECT_EQ(payload.totalCount, 6);
    EXPECT_EQ(payload.reportText,
              summary() + "\n\n" +
                  detailedJunkRemovalDiagnosticsText({mixedReport()}, context_,
                                                     "2025-06-15T12:00:00Z", "help@example.com"));
    EXPECT_EQ(payload.fileSizeText,
              formatByteCount(static_cast<std::int64_t>(payload.reportText.size())));
    // The same input built twice still gets a new id each time.
    EXPECT_NE(buildDiagnosticsPreview(sources(), context_, kNow).id, payload.id);
}

TEST_F(DiagnosticsExportTest, ALiveReportWithoutOutcomesHasNothingToSave) {
    JunkRemovalExecutionReport skippedOnly;
    skippedOnly.plan.skippedItems = {skip("/h/c/refused", Reason::safetyRejected)};
    recorder_.record(skippedOnly);
    recorder_.waitUntilPersisted();

    const DiagnosticsPreviewPayload payload = buildDiagnosticsPreview(sources(), context_, kNow);
    // The total counts outcomes only, so the notable count can be the larger of the two, and a
    // total of 0 does not mean an empty text: the refused path is still in it.
    EXPECT_EQ(payload.totalCount, 0);
    EXPECT_EQ(payload.notableCount, 1);
    EXPECT_NE(payload.reportText.find("/h/c/refused"), std::string::npos);
}

TEST_F(DiagnosticsExportTest, AfterARestartTheSessionFileIsRestoredWithItsOwnCounts) {
    // Nothing has been recorded in this fixture, which is the state after a restart. The body
    // lists one failure while the header says 3 and 7, so the counts can only come from the
    // header.
    writeSession(kNow - 2h, 3, 7, "## Report 1\n  /h/c/x failed");

    const DiagnosticsPreviewPayload payload = buildDiagnosticsPreview(sources(), context_, kNow);
    EXPECT_EQ(payload.notableCount, 3);
    EXPECT_EQ(payload.totalCount, 7);
    // The header lines of the session file are dropped and its body follows unchanged, after the
    // summary, the note and the current context.
    EXPECT_EQ(payload.reportText,
              summary() +
                  "\n\nNote: the summary above is generated live now and may not include the "
                  "specific cleanup detailed below (restored from a local backup after the app "
                  "quit).\n\n## \u73af\u5883\nappVersion=1.4.2 (87)\nfullDiskAccess=granted\n"
                  "macOS=Debian GNU/Linux 12\n\n## Report 1\n  /h/c/x failed");
}

TEST_F(DiagnosticsExportTest, ExpiredAndEmptyMessagesCountNothing) {
    struct Case {
        const char* name;
        std::optional<platform::WallTime> session;
        std::optional<platform::WallTime> tombstone;
        std::string expected;
    };
    const std::string expired3 =
        "The last cleanup report expired 3 day(s) ago and was removed. Run a cleanup again (tap "
        "Run and let it finish), then come back here to export.";
    // The first case is 3.9 days, or 336,960 seconds, cut down to 3. A tombstone five days ahead
    // gives 0, not -5. An old session file alone, with no tombstone to date the expiry, reads as
    // nothing at all.
    const Case cases[] = {
        {"old session file, tombstone 3.9 days ago", kNow - 20 * 24h,
         kNow - std::chrono::seconds(static_cast<std::int64_t>(3.9 * 86'400)), expired3},
        {"tombstone ahead of now", std::nullopt, kNow + 5 * 24h,
         "The last cleanup report expired 0 day(s) ago and was removed. Run a cleanup again (tap "
         "Run and let it finish), then come back here to export."},
        {"tombstone half a day ago", std::nullopt, kNow - 12h,
         "The last cleanup report expired 0 day(s) ago and was removed. Run a cleanup again (tap "
         "Run and let it finish), then come back here to export."},
        {"nothing at all", std::nullopt, std::nullopt, emptyDiagnosticsMessage()},
        {"only an old session file", kNow - 20 * 24h, std::nullopt, emptyDiagnosticsMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so a tombstone left by an earlier case would turn the later
        // empty messages into expired ones.
        fs::remove_all(store_.folderPath());
        if (c.session) {
            // Counts other than zero, so the zeros expected below show that an expired header is
            // not used.
            writeSession(*c.session, 2, 6, "old body");
        }
        if (c.tombstone) {
            writeTombstone(*c.tombstone);
        }
        const DiagnosticsPreviewPayload payload =
            buildDiagnosticsPreview(sources(), context_, kNow);
        EXPECT_EQ(payload.reportText, c.expected);
        EXPECT_EQ(payload.notableCount, 0);
        EXPECT_EQ(payload.totalCount, 0);
    }
    // The cases above compare with the function's own result; only here is its wording pinned.
    EXPECT_EQ(emptyDiagnosticsMessage(),
              "Nothing to report yet. This report captures what a cleanup actually did \u2014 "
              "scanning alone isn't enough. Run a cleanup (tap Run and let it finish), then come "
              "back here to export.");
}

TEST_F(DiagnosticsExportTest, PurgeRemovesBothFilesAndTheSessionReports) {
    recorder_.record(mixedReport());
    recorder_.waitUntilPersisted();
    writeSession(kNow - 1h, 1, 1, "body");
    writeTombstone(kNow - 30 * 24h);

    const DiagnosticsPurgeResult result = purgeDiagnosticsData(sources());
    EXPECT_TRUE(result.succeeded());
    EXPECT_FALSE(fs::exists(store_.sessionFilePath()));
    EXPECT_FALSE(fs::exists(store_.tombstoneFilePath()));
    EXPECT_TRUE(recorder_.sessionReports().empty());
    // The empty message, not the expired one, shows that the tombstone no longer has a say either.
    EXPECT_EQ(buildDiagnosticsPreview(sources(), context_, kNow).reportText,
              emptyDiagnosticsMessage());

    // Nothing left to remove is a purge that succeeded too.
    EXPECT_TRUE(purgeDiagnosticsData(sources()).succeeded());
}

TEST_F(DiagnosticsExportTest, APurgeThatLeavesAFileBehindSaysWhich) {
    // A folder with something in it where the session file belongs cannot be unlinked,
    // even by root.
    fs::create_directories(store_.sessionFilePath() + "/inside");
    // The second file shows that a failure on one does not keep the other from being removed.
    writeTombstone(kNow - 30 * 24h);

    const DiagnosticsPurgeResult result = purgeDiagnosticsData(sources());
    EXPECT_FALSE(result.succeeded());
    ASSERT_EQ(result.failures.size(), 1u);
    // Finding the prefix at position 0 means the failure starts with the path; the reason after it
    // is left open.
    EXPECT_EQ(result.failures[0].rfind(store_.sessionFilePath() + ": ", 0), 0u);
    EXPECT_FALSE(fs::exists(store_.tombstoneFilePath()));
}

TEST_F(DiagnosticsExportTest, TheSavedReportIsTheTextAndPrivate) {
    const std::string path = dir_ / "out/brivane-diagnostics.txt";
    // The writer does not make the folder itself: the last check expects it to throw when the
    // parent is missing.
    fs::create_directories(dir_ / "out");
    writeDiagnosticsReport(path, "r\u00e9port\n");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "r\u00e9port\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(writeDiagnosticsReport(dir_ / "missing/folder/x.txt", "r"), std::exception);
}

TEST(WholeDaysSince, TruncatesAndNeverGoesBelowZero) {
    const struct {
        std::chrono::seconds elapsed;
        std::int64_t days;
    } cases[] = {{-86'400s, 0}, {0s, 0},       {86'399s, 0},
                 {86'400s, 1},  {336'960s, 3}, {20 * 86'400s, 20}};
    for (const auto& c : cases) {
        // A negative elapsed time puts the start after kNow. One second short of a day still
        // counts as 0, and 336,960 seconds as 3.
        EXPECT_EQ(wholeDaysSince(kNow - c.elapsed, kNow), c.days) << c.elapsed.count();
    }
}

}  // namespace
}  // namespace brivane
