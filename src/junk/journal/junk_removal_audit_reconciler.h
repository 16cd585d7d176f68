// Reads the junk removal audit journal back: which runs were interrupted, a digest of
// each finished run, and per run its outcomes with their error classes. Plus the two
// run-ID files beside the journal: the runs the user acknowledged and the runs the
// start-up sweep has already reported. Nothing here fails: unreadable input is empty.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "junk/journal/junk_removal_audit_event.h"
#include "junk/model/junk_removal_run_digest.h"
#include "platform/core/uuid.h"

namespace brivane {

// junk-removal-audit.acked and junk-removal-audit.logged beside the journal.
std::string junkRemovalAckedRunsPath();
std::string junkRemovalLoggedRunsPath();

namespace JunkRemovalAuditReconciler {

// What a reading gave: the events, and how many lines were left out because they
// are no event (torn, not UTF-8, not JSON, a field missing or of the wrong type).
struct AuditEventReading {
    std::vector<JunkRemovalAuditEvent> events;
    std::size_t unreadableLines = 0;
};

// The events of the file in file order. Each line is read on its own, so a torn or
// invalid line (bytes that are not UTF-8 included) hides nothing but itself.
std::vector<JunkRemovalAuditEvent> readAuditEvents(const std::string& path);
AuditEventReading readAuditEventsCounting(const std::string& path);
// The previous generation's events, then the journal's.
std::vector<JunkRemovalAuditEvent> readJournalHistory(const std::string& journalPath);
AuditEventReading readJournalHistoryCounting(const std::string& journalPath);

std::set<std::string> readRunIDs(const std::string& path);
// Adds the IDs (upper case) to the file, sorted, rewritten atomically; failures ignored.
void appendRunIDs(const std::vector<platform::Uuid>& runIDs, const std::string& path);

// In the order of each run's first event; acknowledged runs (exact text) left out.
std::vector<JunkRemovalInterruptedRun> interruptedRuns(
    const std::vector<JunkRemovalAuditEvent>& events, const std::set<std::string>& acknowledged);
// At most `limit` digests of finished runs of the journal and its previous generation,
// newest first.
std::vector<JunkRemovalRunDigest> recentRuns(const std::string& journalPath, std::size_t limit);
// Run ID -> "failed×2[NSCocoaErrorDomain#513:2] removed×3".
std::map<std::string, std::string> outcomeReasonsByRun(const std::string& journalPath);

// The start-up sweep: the interrupted runs not yet reported by an earlier sweep, each
// recorded in the logged file so it is reported once across launches.
std::vector<JunkRemovalInterruptedRun> sweepInterruptedRuns(const std::string& journalPath,
                                                            const std::string& ackedPath,
                                                            const std::string& loggedPath);

}  // namespace JunkRemovalAuditReconciler

// The sweep over the current home's journal, for the application's start.
std::vector<JunkRemovalInterruptedRun> sweepInterruptedJunkRemovalRuns();

}  // namespace brivane
