/*
 * Puts the cleanup report together from whichever source still has something: the reports in
 * memory, then the stored session, then a tombstone, then a fixed text. The first two also get a
 * summary read from the journal. Building leaves counting, formatting and storage to the junk
 * diagnostics code, while the purge empties memory and disk and then looks at the files itself.
 * The recorder and store pointers are used unchecked, so callers fill both first.
 */
#include "app/preferences/diagnostics_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/diagnostics/junk_removal_diagnostics.h"
#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "platform/core/errno_text.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/iso8601.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::string_view kEnvironmentHeading = "## \u73af\u5883";
constexpr std::string_view kSectionSeparator = "\n\n";

// Gives the heading and then one line for each pair, such as "appVersion=1.4.2 (87)", with no line
// break at the end; the caller adds the separators.
std::string environmentSection(const DiagnosticsContext& context) {
    std::string text(kEnvironmentHeading);
    for (const auto& [key, value] : context) {  // std::map: ascending keys
        text += "\n" + key + "=" + value;
    }
    return text;
}

std::string restoredNote() {
    return platform::L("commerce.preferences.diagnostics.disk_fallback_note",
                       "Note: the summary above is generated live now and may not include the "
                       "specific cleanup detailed below (restored from a local backup after the "
                       "app quit).");
}

// A file still there after its deletion, with the reason it could not be removed.
std::optional<std::string> leftBehind(const std::string& path) {
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
    // left behind.
    if (::lstat(path.c_str(), &status) != 0) {
        // Only ENOENT proves that the file is gone. Another error, such as a directory that may
        // not be searched, leaves that open and is reported as a failure.
        return errno == ENOENT ? std::nullopt
                               : std::optional(path + ": " + platform::errnoText(errno));
    }
    // Try once more to learn why the first deletion failed.
    if (::unlink(path.c_str()) == 0) {
        // The second attempt worked, so nothing is left to report.
        return std::nullopt;
    }
    return path + ": " + platform::errnoText(errno);
}

}  // namespace

DiagnosticsContext diagnosticsContext(const AppVersion& version, std::string_view systemVersion,
                                      bool hasFullDiskAccess) {
    return {
        {"appVersion", appVersionText(version)},
        {"fullDiskAccess", hasFullDiskAccess ? "granted" : "not-granted"},
        {"macOS", std::string(systemVersion)},
    };
}

DiagnosticsSources DiagnosticsSources::shared(std::string supportAddress) {
    return {&JunkDiagnosticsRecorder::shared(), &Tier2DiagnosticsStore::shared(),
            junkRemovalAuditJournalPath(), std::move(supportAddress)};
}

std::int64_t wholeDaysSince(platform::WallTime then, platform::WallTime now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
    // Integer division drops the part day: 200,000 seconds give 2 days. A time 200,000 seconds
    // ahead gives -2, which the next line turns into 0.
    const std::int64_t days = seconds / kSecondsPerDay;
    return days < 1 ? 0 : days;
}

std::string expiredDiagnosticsMessage(std::int64_t days) {
    return platform::Lf("commerce.preferences.diagnostics.expired",
                        "The last cleanup report expired %lld day(s) ago and was removed. Run a "
                        "cleanup again (tap Run and let it finish), then come back here to "
                        "export.",
                        days);
}

std::string emptyDiagnosticsMessage() {
    return platform::L("commerce.preferences.diagnostics.empty",
                       "Nothing to report yet. This report captures what a cleanup actually "
                       "did \u2014 scanning alone isn't enough. Run a cleanup (tap Run and let it "
                       "finish), then come back here to export.");
}

DiagnosticsPreviewPayload buildDiagnosticsPreview(const DiagnosticsSources& sources,
                                                  const DiagnosticsContext& context,
                                                  platform::WallTime now) {
    DiagnosticsPreviewPayload payload;
    payload.id = platform::Uuid::random();
    // A local copy, so the text and both counts below describe the same set of reports even if the
    // recorder gains one meanwhile.
    const std::vector<JunkRemovalExecutionReport> reports = sources.recorder->sessionReports();
    const std::string generatedAt =
        platform::formatISO8601(now, platform::Iso8601Precision::seconds);

    // Memory goes first because its reports can be rendered in full with the current context; the
    // stored session is a finished text that can only be quoted.
    if (!reports.empty()) {
        const std::string summary =
            junkRemovalDiagnosticsText(sources.journalPath, generatedAt, kDiagnosticsRecentRuns);
        const std::string detailed = detailedJunkRemovalDiagnosticsText(
            reports, context, generatedAt, sources.supportAddress);
        payload.reportText = summary + std::string(kSectionSeparator) + detailed;
        payload.totalCount = totalOutcomeCount(reports);
        payload.notableCount = notableEntryCount(reports);
    } else if (const auto envelope = sources.store->loadSession(kDiagnosticsSessionMaxAgeDays)) {
        const std::string summary =
            junkRemovalDiagnosticsText(sources.journalPath, generatedAt, kDiagnosticsRecentRuns);
        const std::string separator(kSectionSeparator);
        // The summary and environment are made now but the body was written earlier, so the note
        // stands between them to explain why they may not match.
        payload.reportText = summary + separator + restoredNote() + separator +
                             environmentSection(context) + separator + envelope->body;
        // There are no report objects to count on this path, so the totals saved with the body are
        // used.
        payload.notableCount = envelope->notableCount;
        payload.totalCount = envelope->totalCount;
    } else if (const auto tombstone = sources.store->tombstoneWrittenAt()) {
        // The age runs from the writing of the tombstone to the caller's "now". Both counts stay 0
        // here.
        payload.reportText = expiredDiagnosticsMessage(wholeDaysSince(*tombstone, now));
    } else {
        payload.reportText = emptyDiagnosticsMessage();
    }
    // Done after the branches, since each sets its own text. The size is in bytes, not characters,
    // so it matches what a save writes.
    payload.fileSizeText = formatByteCount(static_cast<std::int64_t>(payload.reportText.size()));
    return payload;
}

DiagnosticsPurgeResult purgeDiagnosticsData(const DiagnosticsSources& sources) {
    // Both places have to be emptied: reports left in memory would be exported again, and a
    // session left on disk would be restored by the next build.
    sources.store->purge();
    sources.recorder->clearSessionReports();
    DiagnosticsPurgeResult result;
    for (const std::string& path :
         {sources.store->sessionFilePath(), sources.store->tombstoneFilePath()}) {
        // What is on disk decides the outcome, not the purge call above.
        if (auto failure = leftBehind(path)) {
            result.failures.push_back(std::move(*failure));
        }
    }
    return result;
}

void writeDiagnosticsReport(const std::string& path, std::string_view reportText) {
    platform::writeFileAtomically(path, reportText, 0600);
}

}  // namespace brivane
