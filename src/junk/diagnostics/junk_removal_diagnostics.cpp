/*
 * Turns junk removal results into text for people to read, from two sources. The summary is built
 * from the journal on disk and lists recent runs, interrupted runs and the number of unreadable
 * lines; the export function writes it beside the journal. The reconciliation text is built from
 * reports in memory and names the items left behind by path; the detailed report puts a header and
 * environment values in front of it. A separate function words the difference between estimated
 * and measured freed space for the user.
 */
#include "junk/diagnostics/junk_removal_diagnostics.h"

#include <filesystem>
#include <system_error>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "platform/core/file_url.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/format_string.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

// What each part holds, said where it starts: the two are exported together, and only the
// summary is free of paths. The detailed part names by path only the items left behind
// (skipped, protected or not removed); removed items are only counted.
constexpr const char* kSummaryPrivacyLine =
    "(privacy: this summary holds counts/bytes/rates only \u2014 no file paths)";
// Ends in a comma because the sentence runs on into the next header line of the detailed report,
// so the two lines must stay next to each other.
constexpr std::string_view kDetailedPathsLine =
    "本文件含你机器上未被清理项(跳过、受保护或未能删除)的真实文件路径,不含已清理项的路径,";

// Puts a line break between lines but none after the last, so callers that append more text must
// add their own. An empty list gives an empty string, and an empty first element gives a leading
// line break.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::string threeDecimals(double value) {
    // The POSIX form whatever the process locale.
    return platform::formatString("%.3f", value);
}

// Keeps "not measured" apart from a measured zero: an absent value prints n/a, while 0 prints 0.
std::string measuredText(const std::optional<std::int64_t>& bytes) {
    return bytes ? std::to_string(*bytes) : std::string("n/a");
}

// Builds one line from the path and outcome, then adds only the details that are present. The
// error code takes precedence over the message: an item with code 13 and a message shows errno=13
// and no msg part.
std::string itemLine(const JunkRemovalExecutionItem& item) {
    std::string line = "  " + item.url.path() + "  \u2192  " + std::string(rawValue(item.kind));
    if (item.triggerReason) {
        line += "  原因=" + *item.triggerReason;
        // The subpath is shown only for reasons starting with "symlink", since the wording after
        // it says that the link points outside the deletion boundary and would be untrue for other
        // reasons.
        if (item.triggerSubpath && item.triggerReason->starts_with("symlink"))
            line += "  触发=" + *item.triggerSubpath + "\u2192指向删除边界外";
    }
    if (item.errorCode)
        line += "  errno=" + *item.errorCode;
    // An unknown directory state is treated as not a directory, so the mark appears only when it
    // is known.
    if (item.isDirectory.value_or(false))
        line += "  [dir]";
    if (!item.errorCode && item.message)
        line += "  msg=" + *item.message;
    return line;
}

// Appends one report as a block: a blank line, the heading, the totals, then the entries that need
// attention. The number is the report's position in the session, counted from 1.
void appendReport(std::vector<std::string>& lines, std::size_t number,
                  const JunkRemovalExecutionReport& report) {
    const JunkRemovalPlan& plan = report.plan;
    const std::int64_t successes = report.successfulCount();
    const std::int64_t failures = report.userVisibleFailureCount();
    // Parents skipped because they contain a protected descendant are recorded in the plan, not
    // among the execution failures, so they are added wherever a failure total is printed. With 2
    // execution failures and 1 such parent, both totals show 3 and the breakdown shows 2 and 1.
    const std::int64_t coversRefused = plan.coversRejectedDescendantCount();
    const std::int64_t removedBytes = report.estimatedRemovedBytes();
    const std::optional<std::int64_t>& measured = report.measurement.measuredFreedBytes;

    lines.emplace_back();
    lines.push_back("## 清理 #" + std::to_string(number) + " \u2014 origin=" + report.origin +
                    " term=" + std::string(rawValue(report.terminationReason)) +
                    (report.dryRun ? " dryRun=true" : ""));
    lines.push_back("success=" + std::to_string(successes) +
                    " fail=" + std::to_string(failures + coversRefused) + " estimated=" +
                    std::to_string(removedBytes) + " measured=" + measuredText(measured));
    lines.push_back("  \u2500\u2500 承诺\u2192交付对账 \u2500\u2500");
    lines.push_back("  请求清理 = " + formatByteCount(plan.requestedBytes) + "(" +
                    std::to_string(plan.requestedCount) + " 项)");
    lines.push_back("  去重后实际计划 = " + formatByteCount(plan.plannedBytes()) + "(" +
                    std::to_string(plan.plannedItems.size()) + " 项;另 " +
                    std::to_string(plan.coalescedCount()) + " 项被父目录覆盖=不重复计、非损失)");
    // A dry run cleaned nothing: its figures are what a live run would clean.
    std::string removedLine = (report.dryRun ? "  试运行·未实际删除,可清 = " : "  已清 = ") +
                              formatByteCount(removedBytes) + "(" + std::to_string(successes) +
                              " 项)";
    // Tests whether a value is present, not its size, so a measured zero is still printed.
    if (measured)
        removedLine += "[实测释放 " + formatByteCount(*measured) + "]";
    lines.push_back(removedLine);
    // Items protected during execution and items blocked at the planning stage are added here and
    // kept out of the failure total. The last figure repeats the planning share on its own.
    lines.push_back("  已保护\u00B7未删(安全)= " +
                    std::to_string(report.protectedCount() + plan.blockedCount()) +
                    " 项 —— 子树保护 " + std::to_string(report.subtreeProtectedCount()) +
                    " / 运行中app " + std::to_string(report.runningAppProtectedCount()) +
                    " / 计划阶段安全拒删 " + std::to_string(plan.blockedCount()));
    lines.push_back("  失败 = " + std::to_string(failures + coversRefused) + " 项 —— 执行失败 " +
                    std::to_string(failures) + " / 父项含受保护后代而跳过 " +
                    std::to_string(coversRefused));

    // This line appears only when some items were not started. The note about a full disk is added
    // only when the run ended for that reason.
    if (const std::int64_t notStarted = report.notAttemptedCount(); notStarted > 0) {
        lines.push_back("  未开始 = " + std::to_string(notStarted) + " 项" +
                        (report.terminationReason == JunkRemovalTerminationReason::journalFull
                             ? "(磁盘已满,日志仅留作收尾记录)"
                             : ""));
    }

    // "Nothing to look at" only when neither an outcome nor a plan skip follows.
    const std::size_t before = lines.size();
    for (const JunkRemovalExecutionItem& item : report.itemOutcomes) {
        if (isNotableOutcome(item.kind))
            lines.push_back(itemLine(item));
    }
    for (const JunkRemovalSkippedItem& skip : plan.skippedItems) {
        if (!isNotableSkip(skip.reason))
            continue;
        // Plan skips never reached execution, so they have no outcome kind; the planSkip prefix
        // tells them from the item lines above.
        lines.push_back("  " + skip.url.path() + "  \u2192  planSkip:" +
                        std::string(rawValue(skip.reason)) + "  " + skip.detail);
    }
    if (lines.size() == before)
        lines.emplace_back("  (无需关注项)");
}

}  // namespace

// Lists the kinds to leave out, so a newly added kind is shown until someone excludes it here. The
// session's notable count uses the same test, which keeps that count in step with the entries
// printed in the reconciliation text.
bool isNotableOutcome(JunkRemovalOutcomeKind kind) {
    return kind != JunkRemovalOutcomeKind::removed && kind != JunkRemovalOutcomeKind::alreadyGone &&
           kind != JunkRemovalOutcomeKind::dryRun;
}

// An item covered by a planned parent goes with that parent and is not a loss, so it needs no
// attention. Other skip reasons are notable, including ones added later.
bool isNotableSkip(JunkRemovalSkipReason reason) {
    return reason != JunkRemovalSkipReason::coveredByPlannedParent;
}

// The limit applies only to the list of recent runs; interrupted runs are worked out from the
// whole history that was read. The timestamp is printed as the caller gives it.
std::string junkRemovalDiagnosticsText(const std::string& journalPath, std::string_view generatedAt,
                                       std::size_t limit, const std::string& ackedPath) {
    std::vector<std::string> lines = {
        "# Brivane Junk Removal Diagnostics",
        "schemaVersion=1",
        "generatedAt=" + std::string(generatedAt),
        kSummaryPrivacyLine,
        "",
        "## Recent runs (newest first)",
    };
    // Keyed by the text form of the run identifier, which is why the loop below looks entries up
    // with the same string it prints.
    const std::map<std::string, std::string> reasons =
        JunkRemovalAuditReconciler::outcomeReasonsByRun(journalPath);
    for (const JunkRemovalRunDigest& run :
         JunkRemovalAuditReconciler::recentRuns(journalPath, limit)) {
        const std::string id = run.runID.string();
        lines.push_back("run=" + id + " origin=" + run.origin + " at=" + run.recordedAt +
                        " term=" + run.terminationReason + (run.dryRun ? " dryRun=true" : "") +
                        " success=" + std::to_string(run.successCount) +
                        " fail=" + std::to_string(run.userVisibleFailureCount) +
                        " estimated=" + std::to_string(run.estimatedRemovedBytes) + " measured=" +
                        measuredText(run.measuredFreedBytes) + "(" + run.measurementQuality + ")" +
                        " duration=" + threeDecimals(run.durationSeconds) +
                        " rate=" + threeDecimals(run.successRate));
        // Absent and empty breakdowns are both left out, so no label stands without a value.
        if (run.outcomeKindBreakdown && !run.outcomeKindBreakdown->empty())
            lines.push_back("    kinds: " + *run.outcomeKindBreakdown);
        if (run.planSkipBreakdown && !run.planSkipBreakdown->empty())
            lines.push_back("    planSkips: " + *run.planSkipBreakdown);
        if (const auto found = reasons.find(id); found != reasons.end() && !found->second.empty())
            lines.push_back("    reasons(sampled): " + found->second);
    }
    lines.emplace_back();
    const JunkRemovalAuditReconciler::AuditEventReading history =
        JunkRemovalAuditReconciler::readJournalHistoryCounting(journalPath);
    // The acknowledged identifiers are passed in so that the list holds just the runs still
    // waiting for the user.
    const std::vector<JunkRemovalInterruptedRun> interrupted =
        JunkRemovalAuditReconciler::interruptedRuns(
            history.events, JunkRemovalAuditReconciler::readRunIDs(ackedPath));
    // Printed even when the count is 0, so a reader can tell that the check was made and found
    // nothing. The unreadable-lines section below appears only when there are some.
    lines.push_back("## Interrupted runs (pending acknowledge): " +
                    std::to_string(interrupted.size()));
    for (const JunkRemovalInterruptedRun& run : interrupted) {
        lines.push_back("run=" + run.runID.string() + " origin=" + run.origin +
                        " danglingAttempts=" + std::to_string(run.attemptingWithoutOutcome) +
                        " hadRunStarted=" + (run.hadRunStarted ? "true" : "false") +
                        " hadRunSummary=" + (run.hadRunSummary ? "true" : "false") +
                        (run.journalFull ? " journalFull=true" : ""));
    }
    // What could not be read is left out of everything above; say how much.
    if (history.unreadableLines > 0) {
        lines.emplace_back();
        lines.push_back("## Unreadable journal lines (left out): " +
                        std::to_string(history.unreadableLines));
    }
    return joinedLines(lines);
}

// Uses the standard location of the acknowledged runs; the longer overload lets a caller name
// another file.
std::string junkRemovalDiagnosticsText(const std::string& journalPath, std::string_view generatedAt,
                                       std::size_t limit) {
    return junkRemovalDiagnosticsText(journalPath, generatedAt, limit, junkRemovalAckedRunsPath());
}

// No reports give an empty string. Otherwise the text starts with a line break, because each block
// opens with a blank line; the detailed report relies on this for its spacing.
std::string junkRemovalReconciliationText(const std::vector<JunkRemovalExecutionReport>& reports) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < reports.size(); ++i)
        appendReport(lines, i + 1, reports[i]);
    return joinedLines(lines);
}

// Unlike the summary, this text contains file paths, and the context keys and values are written
// just as passed in.
std::string detailedJunkRemovalDiagnosticsText(
    const std::vector<JunkRemovalExecutionReport>& reports,
    const std::map<std::string, std::string>& context, std::string_view generatedAt,
    std::string_view supportAddress) {
    std::vector<std::string> lines = {
        "# Brivane \u00B7 清理详细诊断报告(Brivane Detailed Cleanup Diagnostics)",
        "# 仅用于向 " + std::string(supportAddress) + " 反馈排查。" +
            std::string(kDetailedPathsLine),
        "# 在本机生成、由你确认后发送;我们不会自动收集任何东西。",
        "generatedAt=" + std::string(generatedAt),
        "",
        "## 环境",
    };
    // std::map keeps the keys in ascending order.
    for (const auto& [key, value] : context)
        lines.push_back(key + "=" + value);
    // The first part ends without a line break, so one is added here, and the blank line opening
    // the first report does the rest: "a=b" is followed by an empty line and then the heading of
    // report 1.
    return joinedLines(lines) + "\n" + junkRemovalReconciliationText(reports);
}

// Returns the path of the written file, or nothing when the folder cannot be created or the write
// throws. The file name is fixed, so a new export takes the place of the previous one. At most 50
// recent runs are listed.
std::optional<std::string> exportJunkRemovalDiagnostics(std::string_view generatedAt) {
    const std::string journal = junkRemovalAuditJournalPath();
    const std::string text = junkRemovalDiagnosticsText(journal, generatedAt, 50);
    const platform::FileURL folder = platform::FileURL(journal).deletingLastPathComponent();
    std::error_code error;
    // The error code is tested instead of the return value, which is also false when the folder
    // already exists.
    std::filesystem::create_directories(folder.path(), error);
    if (error)
        return std::nullopt;
    const std::string path = folder.appendingPathComponent("junk-removal-diagnostics.txt").path();
    try {
        platform::writeFileAtomically(path, text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return path;
}

// The quality is decided first and the measured value is used only when the quality is measured.
// For the other qualities a number passed in is ignored, so an unreliable reading does not reach
// the user.
std::string freedSpaceExplanation(std::int64_t estimatedBytes,
                                  std::optional<std::int64_t> measuredFreedBytes,
                                  CapacityMeasurementQuality quality) {
    const std::string estimated = formatByteCount(estimatedBytes);
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added quality not handled here.
    switch (quality) {
        case CapacityMeasurementQuality::unavailable:
            return platform::Lf("junk.removal.diagnostics.freed_space.unavailable",
                                "Estimated removal: %@; available-space change is unavailable "
                                "for this run.",
                                estimated);
        case CapacityMeasurementQuality::noisyNegativeDelta:
            return platform::Lf("junk.removal.diagnostics.freed_space.noisy_negative_delta",
                                "Estimated removal: %@; this space reading was affected by "
                                "concurrent writes (negative fluctuation), so the measurement was "
                                "ignored.",
                                estimated);
        case CapacityMeasurementQuality::crossVolumeUnsupported:
            return platform::Lf("junk.removal.diagnostics.freed_space.cross_volume_unsupported",
                                "Estimated removal: %@; this cleanup spans multiple volumes, so "
                                "available-space change is not summarized.",
                                estimated);
        case CapacityMeasurementQuality::dryRun:
            return platform::Lf("junk.removal.diagnostics.freed_space.dry_run",
                                "Estimated removal: %@; this was a dry run, so nothing was deleted "
                                "and no space was measured.",
                                estimated);
        case CapacityMeasurementQuality::measured:
            break;
    }
    // A reading marked as measured may still come without a value; then only the estimate is
    // stated.
    if (!measuredFreedBytes) {
        return platform::Lf("junk.removal.diagnostics.freed_space.estimated_only",
                            "Estimated removal: %@.", estimated);
    }
    const std::string measured = formatByteCount(*measuredFreedBytes);
    // Only a shortfall of more than a tenth gets the longer explanation. With an estimate of 1000
    // the bound is 900: 899 is explained, while 900 and 1500 get the plain text. The division
    // drops fractions, so for an estimate of 9 the bound is 9 and a reading of 8 already counts as
    // diverged.
    if (*measuredFreedBytes < estimatedBytes - estimatedBytes / 10) {
        return platform::Lf(
            "junk.removal.diagnostics.freed_space.measured_diverged",
            "Estimated removal: %@; actual available-space change is about %@. This difference "
            "is normal: APFS local snapshots or clones may still reference deleted data, and "
            "background or concurrent writes can affect the reading. Space may be released "
            "gradually as snapshots expire.",
            estimated, measured);
    }
    return platform::Lf("junk.removal.diagnostics.freed_space.measured",
                        "Estimated removal: %@; available-space change is about %@.", estimated,
                        measured);
}

}  // namespace brivane
