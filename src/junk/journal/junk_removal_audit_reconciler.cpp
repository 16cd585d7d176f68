/*
 * Reads the audit journal back and works out from its lines how past runs ended. Lines become
 * events, the previous generation's before the current journal's, and the later steps fold those
 * events by run ID: one finds runs without a proper end, one builds digests from the summaries,
 * one counts outcomes. The sweep joins the first of these with two files of run IDs and rewrites
 * only the logged one. No state is kept between calls, so each call reads the files again. A run
 * still in progress has a start and no summary yet and so looks interrupted, which is why the
 * sweep has to come before the first run of a launch.
 */
#include "junk/journal/junk_removal_audit_reconciler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "junk/journal/junk_removal_audit_store.h"
#include "platform/core/file_url.h"
#include "platform/core/trace.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

constexpr std::string_view kReconcilerTimesSign = "\u00D7";

// None means the file could not be opened, as when no journal was ever written; the callers here
// treat that like an empty file.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return contents;
}

// The views point into the given text, which must outlive them. For "a\n\nb" the steps are 0 to 1
// giving "a", 2 to 2 giving nothing, and 3 to 4 giving "b"; start is then 5, past the size of 4,
// and the loop ends.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further line feed find gives npos, which min cuts to the text's size, so a
        // last line without a line end is still returned.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string siblingOfJournal(std::string_view name) {
    return platform::FileURL(junkRemovalAuditJournalPath())
        .deletingLastPathComponent()
        .appendingPathComponent(name)
        .path();
}

// What the events of one run add up to. An attempt is settled when its event ID is also among the
// parent IDs of the outcomes; as both are sets, repeated lines count once and the order of attempt
// and outcome does not matter.
struct RunAccumulator {
    std::string origin;
    bool hadRunStarted = false;
    bool hadRunSummary = false;
    bool hadClosingMarker = false;
    std::set<std::string> attemptingIDs;
    std::set<std::string> outcomeParentIDs;
};

}  // namespace

// Runs listed here are no longer counted as interrupted at all, while the logged file only keeps
// the sweep from reporting a run twice.
std::string junkRemovalAckedRunsPath() {
    return siblingOfJournal("junk-removal-audit.acked");
}

std::string junkRemovalLoggedRunsPath() {
    return siblingOfJournal("junk-removal-audit.logged");
}

namespace JunkRemovalAuditReconciler {

AuditEventReading readAuditEventsCounting(const std::string& path) {
    AuditEventReading reading;
    const std::optional<std::string> contents = readWholeFile(path);
    if (!contents)
        return reading;
    for (const std::string_view line : nonEmptyLines(*contents)) {
        // Stays empty both for bytes that are not UTF-8 and for a line that does not decode, so
        // either way the line adds one to the unreadable count.
        std::optional<JunkRemovalAuditEvent> event;
        if (platform::isValidUtf8(line))
            event = decodeAuditEvent(line);
        if (event)
            reading.events.push_back(std::move(*event));
        else
            ++reading.unreadableLines;
    }
    return reading;
}

std::vector<JunkRemovalAuditEvent> readAuditEvents(const std::string& path) {
    return readAuditEventsCounting(path).events;
}

// A rotation can fall in the middle of a run, leaving its start in the previous generation and its
// summary in the journal. Reading only the journal would lose the start, and reading the two in
// the other order would break the order by first event that interruptedRuns gives.
AuditEventReading readJournalHistoryCounting(const std::string& journalPath) {
    AuditEventReading reading = readAuditEventsCounting(previousGenerationPath(journalPath));
    AuditEventReading current = readAuditEventsCounting(journalPath);
    reading.events.insert(reading.events.end(), std::make_move_iterator(current.events.begin()),
                          std::make_move_iterator(current.events.end()));
    reading.unreadableLines += current.unreadableLines;
    return reading;
}

std::vector<JunkRemovalAuditEvent> readJournalHistory(const std::string& journalPath) {
    return readJournalHistoryCounting(journalPath).events;
}

std::set<std::string> readRunIDs(const std::string& path) {
    std::set<std::string> ids;
    // Unlike the journal, this file is judged as a whole: one invalid byte makes the entire list
    // count as empty.
    const std::optional<std::string> contents = readWholeFile(path);
    if (!contents || !platform::isValidUtf8(*contents))
        return ids;
    for (const std::string_view line : nonEmptyLines(*contents))
        ids.emplace(line);
    return ids;
}

// The file is read, merged and rewritten rather than appended to, so an ID already present is not
// doubled. The IDs are joined by line feeds, with none after the last.
void appendRunIDs(const std::vector<platform::Uuid>& runIDs, const std::string& path) {
    if (runIDs.empty())
        return;
    std::set<std::string> ids = readRunIDs(path);
    for (const platform::Uuid& id : runIDs)
        ids.insert(id.string());
    std::vector<std::string> sorted(ids.begin(), ids.end());
    sortRunIDs(sorted);
    std::string text;
    for (const std::string& id : sorted) {
        if (!text.empty())
            text += '\n';
        text += id;
    }
    std::error_code ignored;
    std::filesystem::create_directories(platform::FileURL(path).deletingLastPathComponent().path(),
                                        ignored);
    try {
        platform::writeFileAtomically(path, text);
    } catch (const std::exception&) {
        // The file keeps its old content; the IDs are offered again next time.
    }
}

// First gathers every event under its run, then judges the runs, because an outcome or summary may
// come much later than the start it belongs to. Runs may be interleaved in the input.
std::vector<JunkRemovalInterruptedRun> interruptedRuns(
    const std::vector<JunkRemovalAuditEvent>& events, const std::set<std::string>& acknowledged) {
    std::vector<std::string> order;
    std::map<std::string, RunAccumulator> runs;
    for (const JunkRemovalAuditEvent& event : events) {
        auto [entry, isNew] = runs.try_emplace(event.runID);
        if (isNew)
            order.push_back(event.runID);
        RunAccumulator& run = entry->second;
        // The closing marker is no substitute for a summary: a run with a start and a marker only
        // is still reported, with the marker passed along to explain why records may be missing.
        if (event.kind == kAuditKindRunClosing) {
            run.hadClosingMarker = true;
            continue;
        }
        const bool known = event.kind == kAuditKindRunStarted ||
                           event.kind == kAuditKindAttempting || event.kind == kAuditKindOutcome ||
                           event.kind == kAuditKindRunSummary;
        // A kind unknown here leaves the run in the list but sets nothing, so it cannot make a run
        // count as interrupted by itself.
        if (!known)
            continue;
        run.origin = event.origin;
        if (event.kind == kAuditKindRunStarted) {
            run.hadRunStarted = true;
        } else if (event.kind == kAuditKindAttempting) {
            run.attemptingIDs.insert(event.eventID);
        } else if (event.kind == kAuditKindOutcome) {
            // An outcome that names no parent settles no attempt.
            if (event.parentEventID)
                run.outcomeParentIDs.insert(*event.parentEventID);
        } else {
            run.hadRunSummary = true;
        }
    }

    std::vector<JunkRemovalInterruptedRun> interrupted;
    for (const std::string& runID : order) {
        if (acknowledged.count(runID) != 0)
            continue;
        // The result carries a parsed ID, so a run whose ID text does not parse cannot be
        // reported.
        const std::optional<platform::Uuid> id = platform::Uuid::parse(runID);
        if (!id)
            continue;
        const RunAccumulator& run = runs.at(runID);
        const auto dangling = std::count_if(
            run.attemptingIDs.begin(), run.attemptingIDs.end(),
            [&](const std::string& attempt) { return run.outcomeParentIDs.count(attempt) == 0; });
        // Either sign is enough. A start without a summary counts even with no attempt open, and
        // an attempt without an outcome counts even when a summary follows. A run with a summary
        // but no start, its start perhaps rotated away, is left out if all its attempts are
        // settled.
        if (!((run.hadRunStarted && !run.hadRunSummary) || dangling > 0))
            continue;
        interrupted.push_back(JunkRemovalInterruptedRun{
            *id, run.origin, dangling, run.hadRunStarted, run.hadRunSummary, run.hadClosingMarker});
    }
    return interrupted;
}

std::vector<JunkRemovalRunDigest> recentRuns(const std::string& journalPath, std::size_t limit) {
    std::vector<std::pair<std::size_t, JunkRemovalRunDigest>> digests;
    for (const JunkRemovalAuditEvent& event : readJournalHistory(journalPath)) {
        // Only a summary line that carries its payload gives a digest; interrupted runs therefore
        // do not appear here.
        if (event.kind != kAuditKindRunSummary || !event.summary)
            continue;
        const std::optional<platform::Uuid> id = platform::Uuid::parse(event.runID);
        if (!id)
            continue;
        const JunkRemovalRunSummaryPayload& summary = *event.summary;
        JunkRemovalRunDigest digest;
        digest.runID = *id;
        digest.origin = event.origin;
        digest.recordedAt = event.timestamp;
        digest.terminationReason = summary.terminationReason;
        digest.successCount = summary.successCount;
        digest.userVisibleFailureCount = summary.userVisibleFailureCount;
        digest.estimatedRemovedBytes = summary.estimatedRemovedBytes;
        digest.measuredFreedBytes = summary.measuredFreedBytes;
        digest.measurementQuality = summary.measurementQuality;
        digest.durationSeconds = summary.durationSeconds;
        digest.successRate = summary.successRate;
        digest.planSkipBreakdown = summary.planSkipBreakdown;
        digest.outcomeKindBreakdown = summary.outcomeKindBreakdown;
        digest.notRemovedCount = summary.notRemovedCount;
        digest.notAttemptedCount = summary.notAttemptedCount;
        // Either flag marks the run as dry; when both are absent it counts as a live one.
        digest.dryRun = summary.dryRun.value_or(false) || event.dryRun.value_or(false);
        // The number is the digest's place in reading order, starting at 0, and goes into the sort
        // with it.
        digests.emplace_back(digests.size(), std::move(digest));
    }
    sortRunDigestsNewestFirst(digests);
    std::vector<JunkRemovalRunDigest> newest;
    // The cut comes after the sort, so the limit drops the oldest digests; a limit of 0 gives an
    // empty list.
    for (std::size_t i = 0; i < digests.size() && i < limit; ++i)
        newest.push_back(std::move(digests[i].second));
    return newest;
}

// Runs without any outcome get no entry, and the run ID stays the journal's own text, unparsed.
// Two failures of class A and one without a class give "failed×3[A:2]": the total counts all
// three, the brackets only those with a class.
std::map<std::string, std::string> outcomeReasonsByRun(const std::string& journalPath) {
    // Run -> outcome kind -> error class -> count; std::map keeps every level sorted.
    std::map<std::string, std::map<std::string, std::map<std::string, std::int64_t>>> counts;
    for (const JunkRemovalAuditEvent& event : readJournalHistory(journalPath)) {
        if (event.kind != kAuditKindOutcome)
            continue;
        // A missing error class is counted under "-", which the text below adds to the total but
        // does not print.
        ++counts[event.runID][event.outcomeKind.value_or("unknown")]
                [event.errorClass.value_or("-")];
    }
    std::map<std::string, std::string> reasons;
    for (const auto& [runID, kinds] : counts) {
        std::string text;
        for (const auto& [kind, classes] : kinds) {
            std::int64_t total = 0;
            std::string details;
            for (const auto& [errorClass, count] : classes) {
                total += count;
                if (errorClass == "-")
                    continue;
                if (!details.empty())
                    details += ' ';
                details += errorClass + ":" + std::to_string(count);
            }
            if (!text.empty())
                text += ' ';
            text += kind;
            text += kReconcilerTimesSign;
            text += std::to_string(total);
            if (!details.empty())
                text += "[" + details + "]";
        }
        reasons.emplace(runID, std::move(text));
    }
    return reasons;
}

// Acknowledged runs drop out in interruptedRuns, those reported earlier in the loop below. What
// remains is traced, recorded and returned.
std::vector<JunkRemovalInterruptedRun> sweepInterruptedRuns(const std::string& journalPath,
                                                            const std::string& ackedPath,
                                                            const std::string& loggedPath) {
    const std::vector<JunkRemovalInterruptedRun> interrupted =
        interruptedRuns(readJournalHistory(journalPath), readRunIDs(ackedPath));
    if (interrupted.empty())
        return {};
    const std::set<std::string> logged = readRunIDs(loggedPath);
    std::vector<JunkRemovalInterruptedRun> fresh;
    std::vector<platform::Uuid> freshIDs;
    for (const JunkRemovalInterruptedRun& run : interrupted) {
        if (logged.count(run.runID.string()) != 0)
            continue;
        platform::TraceLine line("junk.audit.interrupted");
        line.add("runID", run.runID.string())
            .add("origin", run.origin)
            .add("danglingAttempts", run.attemptingWithoutOutcome)
            .add("hadRunStarted", run.hadRunStarted)
            .add("hadRunSummary", run.hadRunSummary);
        // Added only when true, so the field is absent from the trace of other runs.
        if (run.journalFull)
            line.add("journalFull", true);
        platform::emitTrace(line);
        fresh.push_back(run);
        freshIDs.push_back(run.runID);
    }
    // Recorded after the traces: if the process ends in between or the write fails, the runs are
    // reported again at the next sweep instead of being lost. With nothing fresh the file is not
    // touched.
    appendRunIDs(freshIDs, loggedPath);
    return fresh;
}

}  // namespace JunkRemovalAuditReconciler

std::vector<JunkRemovalInterruptedRun> sweepInterruptedJunkRemovalRuns() {
    return JunkRemovalAuditReconciler::sweepInterruptedRuns(
        junkRemovalAuditJournalPath(), junkRemovalAckedRunsPath(), junkRemovalLoggedRunsPath());
}

}  // namespace brivane
