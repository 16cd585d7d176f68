/*
 * Pins the exact wording and counts of the reports built from removal runs. One kind reads the
 * journal file and gives a summary of runs, interrupted runs and unreadable lines; another takes
 * execution reports held in memory and reconciles what was requested with what was done, naming
 * the items left behind. The detailed export is a header plus that reconciliation, so its tests
 * reuse the same sample report. Journal tests must append their events before asking for the text,
 * since it is built from what the file holds at that moment. The last tests cover writing the
 * summary to disk and the freed-space sentence.
 */
#include "junk/diagnostics/junk_removal_diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Kind = JunkRemovalOutcomeKind;
using Reason = JunkRemovalSkipReason;

const platform::Uuid kRun = *platform::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const platform::Uuid kOpen = *platform::Uuid::parse("11111111-2222-4333-8444-555555555555");

// Builds an event whose timestamp and origin are constant, so that the text made from it can be
// compared word for word. Only the event ID is random, which is harmless because the expected
// texts show the run ID and not the event ID. Callers add the fields that belong to the kind they
// pass.
JunkRemovalAuditEvent fixedEvent(const platform::Uuid& run, std::string kind) {
    JunkRemovalAuditEvent e;
    e.runID = run.string();
    e.eventID = platform::Uuid::random().string();
    e.origin = "junk.Caches";
    e.timestamp = "2025-03-01T09:30:05.123Z";
    e.kind = std::move(kind);
    return e;
}

TEST(JunkRemovalDiagnosticsText, SummarisesTheJournalWithoutAPath) {
    testing::TempDir dir;
    const std::string journal = dir / "junk-removal-audit.jsonl";
    // The salt comes from a callback, so the test supplies a constant one and needs no stored
    // secret.
    JunkRemovalAuditStore store(journal, [] { return "salt"; });

    // The failure is journalled before the summary of the same run. The report joins them by run
    // ID: the counts come from the summary, while the sampled reasons line comes from this single
    // outcome event.
    JunkRemovalAuditEvent failed = fixedEvent(kRun, "outcome");
    failed.outcomeKind = "failed";
    failed.errorClass = "NSCocoaErrorDomain#513";
    store.appendEvent(failed, JunkRemovalAuditDurabilityTier::standard);
    JunkRemovalAuditEvent summary = fixedEvent(kRun, "runSummary");
    JunkRemovalRunSummaryPayload payload;
    payload.terminationReason = "completed";
    payload.successCount = 3;
    payload.userVisibleFailureCount = 1;
    payload.estimatedRemovedBytes = 4096;
    // No measured byte count is set beside this quality, which is why the run line prints
    // measured=n/a with the quality in brackets instead of a number.
    payload.measurementQuality = "noisyNegativeDelta";
    payload.durationSeconds = 1.25;
    payload.successRate = 0.75;
    payload.outcomeKindBreakdown = "removed=3 failed=1";
    payload.planSkipBreakdown = "coveredByPlannedParent\u00D72";
    summary.summary = payload;
    store.appendEvent(summary, JunkRemovalAuditDurabilityTier::standard);
    // This run has a start and nothing else. Lacking a summary, it is left out of the recent runs
    // and appears under the interrupted ones, with no dangling attempts because no attempt was
    // journalled.
    store.appendEvent(fixedEvent(kOpen, "runStarted"), JunkRemovalAuditDurabilityTier::standard);

    // Compared as a whole, so spacing, key order and the missing final newline are all part of the
    // contract. Numbers have fixed forms: a duration of 1.25 prints as 1.250 and a rate of 0.75 as
    // 0.750. The acknowledgement file is named inside the temporary folder, which keeps the user's
    // own record out of the result.
    EXPECT_EQ(junkRemovalDiagnosticsText(journal, "2025-03-02T10:00:00Z", 50, dir / "acked"),
              "# Brivane Junk Removal Diagnostics\n"
              "schemaVersion=1\n"
              "generatedAt=2025-03-02T10:00:00Z\n"
              "(privacy: this summary holds counts/bytes/rates only \u2014 no file paths)\n"
              "\n"
              "## Recent runs (newest first)\n"
              "run=E621E1F8-C36C-495A-93FC-0C247A3E6E5F origin=junk.Caches "
              "at=2025-03-01T09:30:05.123Z term=completed success=3 fail=1 estimated=4096 "
              "measured=n/a(noisyNegativeDelta) duration=1.250 rate=0.750\n"
              "    kinds: removed=3 failed=1\n"
              "    planSkips: coveredByPlannedParent\u00D72\n"
              "    reasons(sampled): failed\u00D71[NSCocoaErrorDomain#513:1]\n"
              "\n"
              "## Interrupted runs (pending acknowledge): 1\n"
              "run=11111111-2222-4333-8444-555555555555 origin=junk.Caches danglingAttempts=0 "
              "hadRunStarted=true hadRunSummary=false");

    // A journal that does not exist is not an error. Both headings still appear, the first with
    // nothing beneath it and the second with a count of 0, and the generatedAt text is copied
    // through without being parsed as a date.
    EXPECT_EQ(junkRemovalDiagnosticsText(dir / "none.jsonl", "now", 50, dir / "acked"),
              "# Brivane Junk Removal Diagnostics\nschemaVersion=1\ngeneratedAt=now\n"
              "(privacy: this summary holds counts/bytes/rates only \u2014 no file paths)\n\n"
              "## Recent runs (newest first)\n\n"
              "## Interrupted runs (pending acknowledge): 0");
}

// An item the plan left out, with its reason's own words.
JunkRemovalSkippedItem skip(const std::string& path, Reason reason) {
    JunkRemovalSkippedItem s;
    s.url = platform::FileURL(path);
    s.reason = reason;
    s.detail = localizedSkipDetail(reason);
    return s;
}

// One report that reaches most branches of the reconciliation. Six items were requested: three
// were planned and three skipped, one skip for each reason that is counted differently. The three
// outcomes are a removal, a protected subtree and a failure, so each total in the expected text
// can be traced back to a line here.
JunkRemovalExecutionReport sampleReport() {
    JunkRemovalExecutionReport report;
    report.origin = "junk.Caches";
    report.plan.requestedCount = 6;
    report.plan.requestedBytes = 3'000'000;
    JunkRemovalPlanItem planned;
    planned.estimatedBytes = 1'000'000;
    // Three items of 1,000,000 bytes make the planned total of 3 MB. Their paths are left unset
    // because the text takes only the count and bytes from planned items.
    report.plan.plannedItems = {planned, planned, planned};
    report.plan.skippedItems = {skip("/h/c/a/b", Reason::coveredByPlannedParent),
                                skip("/h/c/refused", Reason::safetyRejected),
                                skip("/h/c/parent", Reason::coversRejectedDescendant)};
    JunkRemovalExecutionItem removed;
    removed.url = platform::FileURL("/h/c/a");
    removed.kind = Kind::removed;
    removed.estimatedRemovedBytes = 1'000'000;
    JunkRemovalExecutionItem guarded;
    guarded.url = platform::FileURL("/h/c/g");
    guarded.kind = Kind::subtreeProtected;
    // The reason and the subpath are printed on the item's own line, and this reason also adds an
    // explanation in words after the subpath.
    guarded.triggerReason = "symlink-escape";
    guarded.triggerSubpath = "docs";
    guarded.isDirectory = true;
    guarded.message = "protected";
    JunkRemovalExecutionItem failed;
    failed.url = platform::FileURL("/h/c/f");
    failed.kind = Kind::failed;
    failed.errorCode = "NSCocoaErrorDomain#513";
    // When an error code is present the line shows errno= and drops the message. The text here
    // says so, and would show up in the comparison if both were printed.
    failed.message = "not shown beside an error code";
    failed.isDirectory = false;
    report.itemOutcomes = {removed, guarded, failed};
    report.measurement.measuredFreedBytes = 900'000;
    report.terminationReason = JunkRemovalTerminationReason::cancelled;
    return report;
}

TEST(JunkRemovalReconciliationText, ReconcilesWhatWasAskedWithWhatWasDone) {
    EXPECT_EQ(junkRemovalReconciliationText({}), "");
    // The totals trace as follows. Success is 1, the removed item. Fail is 2: the failed outcome
    // plus the parent skipped for a protected descendant, which has no outcome of its own.
    // Protected is also 2: the guarded subtree plus the item refused at planning. The covered
    // child is mentioned beside the plan only, since its bytes belong to its parent. Sizes use
    // decimal units, so 900,000 bytes read as 900 KB. Below the totals come the outcomes that were
    // not removals, then the refused plan items.
    EXPECT_EQ(
        junkRemovalReconciliationText({sampleReport()}),
        "\n"
        "## 清理 #1 \u2014 origin=junk.Caches term=cancelled\n"
        "success=1 fail=2 estimated=1000000 measured=900000\n"
        "  \u2500\u2500 承诺\u2192交付对账 \u2500\u2500\n"
        "  请求清理 = 3 MB(6 项)\n"
        "  去重后实际计划 = 3 MB(3 项;另 1 项被父目录覆盖=不重复计、非损失)\n"
        "  已清 = 1 MB(1 项)[实测释放 900 KB]\n"
        "  已保护\u00B7未删(安全)= 2 项 \u2014\u2014 子树保护 1 / 运行中app 0 / 计划阶段安全拒删 "
        "1\n"
        "  失败 = 2 项 \u2014\u2014 执行失败 1 / 父项含受保护后代而跳过 1\n"
        "  /h/c/g  \u2192  subtreeProtected  原因=symlink-escape  触发=docs\u2192指向删除边界外  "
        "[dir]  msg=protected\n"
        "  /h/c/f  \u2192  failed  errno=NSCocoaErrorDomain#513\n"
        "  /h/c/refused  \u2192  planSkip:safetyRejected  " +
            localizedSkipDetail(Reason::safetyRejected) +
            "\n"
            "  /h/c/parent  \u2192  planSkip:coversRejectedDescendant  " +
            localizedSkipDetail(Reason::coversRejectedDescendant));

    // Apart from its origin this report is left at its defaults, which print as a completed run,
    // no measurement and 0 B removed.
    JunkRemovalExecutionReport quiet;
    quiet.origin = "smartcare.junk";
    // Passing the same report twice shows that the number after # is the position in the list,
    // counted from 1, and is not tied to the report's content.
    const std::string text = junkRemovalReconciliationText({quiet, quiet});
    EXPECT_NE(text.find("## 清理 #2 \u2014 origin=smartcare.junk term=completed"),
              std::string::npos);
    EXPECT_NE(text.find("measured=n/a\n"), std::string::npos);
    EXPECT_NE(text.find("  已清 = 0 B(0 项)\n"), std::string::npos);
    EXPECT_NE(text.find("  (无需关注项)"), std::string::npos);
}

TEST(JunkRemovalDiagnosticsText, EveryRecordOfADryRunSaysItWasOne) {
    JunkRemovalExecutionReport dry;
    dry.origin = "junk.Caches";
    // The flag on the report and the kind on the item are set separately. The flag drives the
    // dryRun=true mark, as the live copy further down shows.
    dry.dryRun = true;
    JunkRemovalExecutionItem would;
    would.url = platform::FileURL("/h/c/a");
    would.kind = Kind::dryRun;
    would.estimatedRemovedBytes = 218'000'000;
    dry.itemOutcomes = {would};
    const std::string text = junkRemovalReconciliationText({dry});
    EXPECT_NE(text.find("## 清理 #1 \u2014 origin=junk.Caches term=completed dryRun=true\n"),
              std::string::npos)
        << text;
    // The line for removed items must be gone, not merely joined by another one, or a reader could
    // take the 218 MB as already freed.
    EXPECT_EQ(text.find("  已清 = "), std::string::npos) << text;
    EXPECT_NE(text.find("  试运行·未实际删除,可清 = 218 MB(1 项)"), std::string::npos) << text;

    // The journal's summary and the export's run line say it too; a live run's do not.
    testing::TempDir dir;
    const std::string journal = dir / "junk-removal-audit.jsonl";
    JunkRemovalAuditStore store(journal, [] { return "salt"; });
    store.recordRunSummary(platform::Uuid::random(), "junk.Caches", dry);
    // The copy keeps its outcome of kind dryRun and changes only the report's flag. If the mark
    // were derived from the items, the live run's line would carry it too and the check below
    // would fail.
    JunkRemovalExecutionReport live = dry;
    live.dryRun = false;
    store.recordRunSummary(platform::Uuid::random(), "junk.Live", live);
    // Appends half a JSON object, as a write cut off midway would leave. The reader must skip this
    // line, count it as 1 unreadable and still report the two good runs before it.
    std::ofstream(journal, std::ios::app) << "{\"torn\n";
    const std::string summary = junkRemovalDiagnosticsText(journal, "now", 50, dir / "acked");
    // Cuts the summary from origin= to the end of that line, so a check on one run cannot be
    // satisfied by text from the other. If the origin is absent, find returns npos and substr
    // throws, which fails the test instead of passing on an empty string.
    const auto lineOf = [&](std::string_view origin) {
        const std::size_t at = summary.find(std::string("origin=") + std::string(origin));
        return summary.substr(at, summary.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("junk.Caches").find(" term=completed dryRun=true success=1 "),
              std::string::npos)
        << summary;
    EXPECT_EQ(lineOf("junk.Live").find("dryRun"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n\n## Unreadable journal lines (left out): 1"), std::string::npos)
        << summary;
}

// "Nothing to look at" only when nothing follows: a refusal before removal is something.
TEST(JunkRemovalReconciliationText, SaysNothingNeedsAttentionOnlyWhenNothingIsListed) {
    JunkRemovalExecutionItem removed;
    removed.url = platform::FileURL("/h/p/ok.plist");
    removed.kind = Kind::removed;
    JunkRemovalExecutionItem failed = removed;
    failed.kind = Kind::failed;
    // Each case pairs plan skips with outcomes. The expected flag is true only where neither would
    // put an item in the list: a covered child and a removed item both stay unlisted, while a
    // refusal or a failure is listed.
    struct Case {
        const char* name;
        std::vector<JunkRemovalSkippedItem> skips;
        std::vector<JunkRemovalExecutionItem> outcomes;
        bool quiet;
    };
    for (const Case& c : std::vector<Case>{
             {"a refused broken preference",
              {skip("/h/p/broken.plist", Reason::safetyRejected)},
              {removed},
              false},
             {"only a covered child",
              {skip("/h/p/a/b", Reason::coveredByPlannedParent)},
              {removed},
              true},
             {"a failure", {}, {failed}, false},
             {"nothing", {}, {removed}, true},
         }) {
        SCOPED_TRACE(c.name);
        JunkRemovalExecutionReport report;
        report.origin = "junk.Broken Preferences";
        report.plan.skippedItems = c.skips;
        report.itemOutcomes = c.outcomes;
        const std::string text = junkRemovalReconciliationText({report});
        // Compares presence with the expected flag in both directions, so a missing notice fails
        // as surely as a wrong one.
        EXPECT_EQ(text.find("(无需关注项)") != std::string::npos, c.quiet) << text;
    }
}

TEST(JunkRemovalDiagnosticsText, ARunTheFullDiskCutShortIsToldFromACrash) {
    testing::TempDir dir;
    const std::string journal = dir / "junk-removal-audit.jsonl";
    std::ofstream out(journal);
    // Started, wrote its closing marker, then had no room for its summary.
    const platform::Uuid full = *platform::Uuid::parse("22222222-2222-4333-8444-555555555555");
    // The closing marker carries the error class that sets this run apart. It does not stand in
    // for a summary: the run still counts as interrupted and prints hadRunSummary=false, with
    // journalFull=true added.
    JunkRemovalAuditEvent marker = fixedEvent(full, "runClosing");
    marker.errorClass = "journal.full";
    out << *encodeAuditEvent(fixedEvent(full, "runStarted")) << "\n"
        << *encodeAuditEvent(marker) << "\n"
        << *encodeAuditEvent(fixedEvent(kOpen, "runStarted")) << "\n";
    // Closes the stream before the journal is read, because buffered lines might otherwise not
    // have reached the file yet.
    out.close();
    const std::string text = junkRemovalDiagnosticsText(journal, "now", 50, dir / "acked");
    EXPECT_NE(text.find("## Interrupted runs (pending acknowledge): 2\n"
                        "run=22222222-2222-4333-8444-555555555555 origin=junk.Caches "
                        "danglingAttempts=0 hadRunStarted=true hadRunSummary=false "
                        "journalFull=true\n"
                        "run=11111111-2222-4333-8444-555555555555 origin=junk.Caches "
                        "danglingAttempts=0 hadRunStarted=true hadRunSummary=false"),
              std::string::npos)
        << text;
}

TEST(JunkRemovalDetailedDiagnostics, PutsTheHeaderAndSortedEnvironmentFirst) {
    const std::string header =
        "# Brivane \u00B7 清理详细诊断报告(Brivane Detailed Cleanup Diagnostics)\n"
        "# 仅用于向 help@example.com 反馈排查。"
        "本文件含你机器上未被清理项(跳过、受保护或未能删除)的真实文件路径,不含已清理项的路径,\n"
        "# 在本机生成、由你确认后发送;我们不会自动收集任何东西。\n"
        "generatedAt=T\n"
        "\n"
        "## 环境\n"
        "appVersion=1.0\n"
        "fullDiskAccess=granted\n"
        "macOS=14.4\n";
    // Written out of order on purpose. The map sorts by key, so appVersion comes first, then
    // fullDiskAccess, then macOS, as the header expects.
    const std::map<std::string, std::string> context = {
        {"macOS", "14.4"}, {"appVersion", "1.0"}, {"fullDiskAccess", "granted"}};
    // With no reports the text stops right after the environment part.
    EXPECT_EQ(detailedJunkRemovalDiagnosticsText({}, context, "T", "help@example.com"), header);
    // The reconciliation is appended unchanged. It starts with its own newline, which makes the
    // blank line after the environment, so the header must not add another.
    EXPECT_EQ(
        detailedJunkRemovalDiagnosticsText({sampleReport()}, context, "T", "help@example.com"),
        header + junkRemovalReconciliationText({sampleReport()}));
}

// The summary and the detailed part go out as one file: each part's line about paths must
// hold for what that part contains, the removed item's path appearing nowhere.
TEST(JunkRemovalDetailedDiagnostics, SaysWhichPathsItHolds) {
    testing::TempDir dir;
    // The journal is missing here, so this checks the fixed wording of the summary, including its
    // promise about paths.
    const std::string summary =
        junkRemovalDiagnosticsText(dir / "none.jsonl", "T", 50, dir / "acked");
    const std::string detailed =
        detailedJunkRemovalDiagnosticsText({sampleReport()}, {}, "T", "help@example.com");
    EXPECT_NE(summary.find("no file paths"), std::string::npos);
    EXPECT_EQ(summary.find("/h/"), std::string::npos) << summary;

    // The header's wording and the list below it have to change together. If removed items were
    // ever listed, this sentence would become false and the checks on the removed paths would
    // fail. The space that ends each path searched for keeps /h/c/a from matching /h/c/a/b, and
    // the newline and indent before it tie the match to the start of a listed line.
    EXPECT_NE(detailed.find("未被清理项(跳过、受保护或未能删除)的真实文件路径,不含已清理项的路径"),
              std::string::npos);
    // Left behind: two outcomes and two refused plan items, each by path.
    for (const char* path : {"/h/c/g ", "/h/c/f ", "/h/c/refused ", "/h/c/parent "})
        EXPECT_NE(detailed.find(std::string("\n  ") + path), std::string::npos) << path;
    // Removed, or covered by a removed parent: counted, never named.
    for (const char* path : {"/h/c/a ", "/h/c/a/b "})
        EXPECT_EQ(detailed.find(std::string("\n  ") + path), std::string::npos) << path;
}

TEST(JunkRemovalDiagnosticsExport, WritesTheSummaryBesideTheJournal) {
    testing::ScopedHome home;
    const auto path = exportJunkRemovalDiagnostics("2025-03-02T10:00:00Z");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home.path() + "/Library/Logs/Brivane/junk-removal-diagnostics.txt");
    // The file must equal the text built directly from the default journal path with the same time
    // and a limit of 50, so the export adds nothing of its own.
    EXPECT_EQ(testing::readFile(*path), junkRemovalDiagnosticsText(junkRemovalAuditJournalPath(),
                                                                   "2025-03-02T10:00:00Z", 50));

    testing::ScopedHome blocked;
    // A plain file sits where the log folder would have to be, so the folder beneath it cannot be
    // created and the export returns no path.
    blocked.dir().write("Library/Logs", "not a folder");
    EXPECT_FALSE(exportJunkRemovalDiagnostics("now"));
}

TEST(FreedSpaceExplanation, ChoosesItsSentenceByTheMeasurement) {
    using Q = CapacityMeasurementQuality;
    // 900,000 of 1,000,000 is exactly nine tenths, and that still counts as close enough for the
    // plain sentence.
    EXPECT_EQ(freedSpaceExplanation(1'000'000, 900'000, Q::measured),
              "Estimated removal: 1 MB; available-space change is about 900 KB.");
    // One byte less falls under nine tenths and selects the longer sentence. Both amounts display
    // as 900 KB, so the choice must be made on the raw bytes and not on the rounded text. Only the
    // first 71 characters are compared, which is the length of the expected opening.
    EXPECT_EQ(freedSpaceExplanation(1'000'000, 899'999, Q::measured).substr(0, 71),
              "Estimated removal: 1 MB; actual available-space change is about 900 KB.");
    EXPECT_EQ(freedSpaceExplanation(1'000'000, std::nullopt, Q::measured),
              "Estimated removal: 1 MB.");
    // 4 of 5 is 80 percent and brings in the APFS explanation, while 5 of 5 does not.
    EXPECT_NE(freedSpaceExplanation(5, 4, Q::measured).find("APFS"), std::string::npos);
    EXPECT_EQ(freedSpaceExplanation(5, 5, Q::measured).find("APFS"), std::string::npos);
    EXPECT_EQ(freedSpaceExplanation(5, 5, Q::unavailable),
              "Estimated removal: 5 B; available-space change is unavailable for this run.");
    // A measured value of 1 is passed along, yet the sentence follows the quality. An unreliable
    // measurement is explained and not judged against the estimate.
    EXPECT_NE(freedSpaceExplanation(5, 1, Q::noisyNegativeDelta).find("negative fluctuation"),
              std::string::npos);
    EXPECT_NE(freedSpaceExplanation(5, 1, Q::crossVolumeUnsupported).find("multiple volumes"),
              std::string::npos);
    EXPECT_EQ(freedSpaceExplanation(5, std::nullopt, Q::dryRun),
              "Estimated removal: 5 B; this was a dry run, so nothing was deleted and no space "
              "was measured.");
}

}  // namespace
}  // namespace brivane
