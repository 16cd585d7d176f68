/*
 * Turns removal-run digests and interrupted-run lists into the localized sentences of the removal
 * history and its diagnostics. For one run, the origin, status, colour and summary functions each
 * read the digest independently, so their tests for early stops and dry runs have to stay in step.
 * For interrupted runs, the title and the message both split the list by the journalFull flag, so
 * that a full disk is not described as a crash. No state is kept between calls, and the calls need
 * no order.
 */
#include "junk/viewmodel/junk_removal_history_texts.h"

#include <algorithm>

#include "platform/text/list_format.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

// A text shorter than the prefix is simply unequal, because substr clamps the length; starting at
// 0 it cannot throw, even on an empty text.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Names the same two reasons that removalRunStatusText tests one by one. A reason added to only
// one of them would give a run a stopped word with a finished colour, or the reverse.
bool stoppedEarly(const JunkRemovalRunDigest& digest) {
    return digest.terminationReason == "cancelled" || digest.terminationReason == "journalFull";
}

std::int64_t journalFullCount(const std::vector<JunkRemovalInterruptedRun>& runs) {
    return std::count_if(runs.begin(), runs.end(),
                         [](const JunkRemovalInterruptedRun& run) { return run.journalFull; });
}

}  // namespace

std::string removalRunOriginLabel(std::string_view origin) {
    if (startsWith(origin, "smartcare."))
        return platform::L("junk.removal.recent_runs.origin.smartcare", "Smart Care");
    if (startsWith(origin, "junk.")) {
        std::string label = platform::L("junk.removal.recent_runs.origin.junk", "Cleanup");
        // The 5 is the length of "junk.", so both must change together. "junk.trash" leaves
        // "trash" and reads "Cleanup · trash"; a bare "junk." leaves nothing and gets no
        // separator.
        const std::string_view rest = origin.substr(5);
        if (!rest.empty())
            label += " \u00B7 " + std::string(rest);
        return label;
    }
    return std::string(origin);
}

std::string removalRunStatusText(const JunkRemovalRunDigest& digest) {
    // The termination reason is tested before the dry-run flag, so a cancelled dry run reads
    // "Stopped", not "Dry Run". Its summary still uses the dry-run wording.
    if (digest.terminationReason == "cancelled")
        return platform::L("junk.removal.recent_runs.status.cancelled", "Stopped");
    if (digest.terminationReason == "journalFull")
        return platform::L("junk.removal.recent_runs.status.journal_full", "Disk Full");
    if (digest.dryRun)
        return platform::L("junk.removal.recent_runs.status.dry_run", "Dry Run");
    return platform::L("common.done", "Done");
}

std::string_view removalRunStatusColorHex(const JunkRemovalRunDigest& digest) {
    if (stoppedEarly(digest))
        return "FFD166";
    return digest.dryRun ? "9AD0FF" : "B7FF8A";
}

std::string removalRunSummaryText(const JunkRemovalRunDigest& digest) {
    // Lines written before the journal counted refusals give their failures alone.
    const std::int64_t notRemoved = digest.notRemovedCount.value_or(digest.userVisibleFailureCount);
    // A dry run returns here, before the not-started and measured figures are worked out, so its
    // sentence carries only estimates.
    if (digest.dryRun) {
        return platform::Lf("junk.removal.recent_runs.summary.dry_run",
                            "Would remove %@ \u00B7 Would not remove %@ \u00B7 Estimated %@",
                            platform::localizedDecimal(digest.successCount),
                            platform::localizedDecimal(notRemoved),
                            formatByteCount(digest.estimatedRemovedBytes));
    }
    const std::int64_t notStarted = digest.notAttemptedCount.value_or(0);
    // The dash marks a run with no measurement, which keeps it apart from a run measured at zero
    // bytes.
    const std::string measured =
        digest.measuredFreedBytes ? formatByteCount(*digest.measuredFreedBytes) : "\u2014";
    if (notStarted > 0) {
        // The arguments fill the placeholders in order, so the not-started count must stay between
        // the not-removed count and the estimate.
        return platform::Lf(
            "junk.removal.recent_runs.summary.not_started",
            "Succeeded %@ \u00B7 Not removed %@ \u00B7 Not started %@ \u00B7 Estimated %@ "
            "\u00B7 Measured %@",
            platform::localizedDecimal(digest.successCount), platform::localizedDecimal(notRemoved),
            platform::localizedDecimal(notStarted), formatByteCount(digest.estimatedRemovedBytes),
            measured);
    }
    return platform::Lf("junk.removal.recent_runs.summary",
                        "Succeeded %@ \u00B7 Not removed %@ \u00B7 Estimated %@ \u00B7 Measured %@",
                        platform::localizedDecimal(digest.successCount),
                        platform::localizedDecimal(notRemoved),
                        formatByteCount(digest.estimatedRemovedBytes), measured);
}

std::string removalDiagnosticsTitle() {
    return platform::L("junk.removal.diagnostics.title", "Cleanup Diagnostics");
}

std::string recentRunsTitle() {
    return platform::L("junk.removal.recent_runs.title", "Recent Cleanup Runs");
}

std::string recentRunsEmptyText() {
    return platform::L("junk.removal.recent_runs.empty", "No records yet");
}

std::string interruptedRunsTitle(const std::vector<JunkRemovalInterruptedRun>& runs) {
    // The disk-full title needs every run to be flagged; one unflagged run brings back the general
    // title. The empty check matters because 0 flagged of 0 runs would otherwise count as all of
    // them.
    if (!runs.empty() && journalFullCount(runs) == static_cast<std::int64_t>(runs.size())) {
        return platform::L("junk.removal.interrupted.title.journal_full",
                           "The cleanup journal could not record all of a previous cleanup");
    }
    return platform::L("junk.removal.interrupted.title",
                       "Previous cleanup may have ended unexpectedly");
}

std::string interruptedRunsMessage(std::size_t count) {
    // The count is passed twice: first to choose the singular or plural sentence, then to fill its
    // %lld, which the 64-bit cast matches.
    return platform::Lpf("junk.removal.interrupted.message", static_cast<std::int64_t>(count),
                         "Detected %lld removal run that did not finish cleanly, possibly because "
                         "of a crash or force quit. View diagnostics for details.",
                         "Detected %lld removal runs that did not finish cleanly, possibly because "
                         "of a crash or force quit. View diagnostics for details.",
                         static_cast<std::int64_t>(count));
}

std::string interruptedRunsMessage(const std::vector<JunkRemovalInterruptedRun>& runs) {
    const std::int64_t full = journalFullCount(runs);
    // Cannot go below zero, since the flagged runs are a subset of the list; that keeps the later
    // casts to size_t sound. Those casts also select the count overload.
    const auto crashed = static_cast<std::int64_t>(runs.size()) - full;
    if (full == 0)
        return interruptedRunsMessage(static_cast<std::size_t>(crashed));
    std::string text = platform::Lpf(
        "junk.removal.interrupted.journal_full", full,
        "The cleanup journal could not record all of %lld removal run (disk full); it did not "
        "end unexpectedly.",
        "The cleanup journal could not record all of %lld removal runs (disk full); they did "
        "not end unexpectedly.",
        full);
    // Mixed lists get both parts: of 3 runs with 1 flagged, the journal sentence speaks of 1 and
    // the crash sentences of 2. The crash text already ends by pointing to the diagnostics, so
    // that hint is added separately only when no crashed run remains.
    if (crashed > 0)
        return text + " " + interruptedRunsMessage(static_cast<std::size_t>(crashed));
    return text + " " +
           platform::L("junk.removal.interrupted.view_diagnostics",
                       "View diagnostics for details.");
}

std::optional<std::string> unreadableJournalLinesText(std::size_t count) {
    // No value, rather than an empty string, tells the caller that there is no notice to show.
    if (count == 0)
        return std::nullopt;
    return platform::Lpf("junk.removal.diagnostics.unreadable_lines",
                         static_cast<std::int64_t>(count),
                         "%lld line of the cleanup journal could not be read, so it is not "
                         "counted here.",
                         "%lld lines of the cleanup journal could not be read, so they are not "
                         "counted here.",
                         static_cast<std::int64_t>(count));
}

std::string exportedDiagnosticsText(std::string_view path) {
    return platform::Lf("junk.removal.diagnostics.exported_path", "Exported: %@", path);
}

std::string exportDiagnosticsButtonTitle() {
    return platform::L("junk.removal.diagnostics.export_button", "Export Diagnostics");
}

}  // namespace brivane
