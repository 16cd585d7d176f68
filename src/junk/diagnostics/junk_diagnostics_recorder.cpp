/*
 * Keeps the current session's removal reports in memory and hands a full copy to a serial
 * background queue after each new one. The mutex guards the reports, the session identifier and
 * the counter, while an atomic holds the newest sequence number so that queued writes can tell
 * they are outdated without taking the lock.
 */
#include "junk/diagnostics/junk_diagnostics_recorder.h"

#include "junk/diagnostics/junk_removal_diagnostics.h"

namespace brivane {

JunkDiagnosticsRecorder::JunkDiagnosticsRecorder(Tier2DiagnosticsStore& store)
    : store_(store),
      runSessionID_(platform::Uuid::random()),
      queue_("com.brivane.junk.diagnostics.persist", platform::QueueKind::serial,
             platform::QualityOfService::utility) {}

// Queued blocks hold a bare pointer to this object, so they must finish before the members go
// away.
JunkDiagnosticsRecorder::~JunkDiagnosticsRecorder() {
    waitUntilPersisted();
}

// The destructor does not run for this instance, so a caller that needs the last write finished
// must call waitUntilPersisted itself.
JunkDiagnosticsRecorder& JunkDiagnosticsRecorder::shared() {
    // Kept to the very end of the process: never waits on its queue during exit.
    static JunkDiagnosticsRecorder* const recorder =
        new JunkDiagnosticsRecorder(Tier2DiagnosticsStore::shared());
    return *recorder;
}

platform::Uuid JunkDiagnosticsRecorder::beginSession() {
    platform::Uuid session = platform::Uuid::random();
    {
        // Reports and identifier change under one lock, so a snapshot cannot pair old reports with
        // the new session.
        const std::lock_guard lock(mutex_);
        sessionReports_.clear();
        runSessionID_ = session;
    }
    store_.beginSession(session);
    return session;
}

void JunkDiagnosticsRecorder::record(const JunkRemovalExecutionReport& report) {
    std::vector<JunkRemovalExecutionReport> snapshot;
    platform::Uuid session;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(mutex_);
        sessionReports_.push_back(report);
        snapshot = sessionReports_;
        session = runSessionID_;
        // After three quick calls newest_ is 3: blocks 1 and 2, if still waiting, return at once
        // and block 3 writes all three reports. The counter is not reset by a new session, so
        // numbers stay unique.
        sequence = ++recorded_;
        newest_.store(sequence);
    }
    queue_.async([this, snapshot = std::move(snapshot), session, sequence] {
        persist(snapshot, session, sequence);
    });
}

void JunkDiagnosticsRecorder::persist(const std::vector<JunkRemovalExecutionReport>& snapshot,
                                      const platform::Uuid& sessionID, std::uint64_t sequence) {
    // A newer snapshot is queued behind this one and holds all of it.
    if (snapshot.empty() || sequence != newest_.load())
        return;
    store_.persistSession(junkRemovalReconciliationText(snapshot), sessionID,
                          notableEntryCount(snapshot), totalOutcomeCount(snapshot));
}

std::vector<JunkRemovalExecutionReport> JunkDiagnosticsRecorder::sessionReports() const {
    const std::lock_guard lock(mutex_);
    return sessionReports_;
}

// Snapshots already queued are copies and are unaffected.
void JunkDiagnosticsRecorder::clearSessionReports() {
    const std::lock_guard lock(mutex_);
    sessionReports_.clear();
}

platform::Uuid JunkDiagnosticsRecorder::runSessionID() const {
    const std::lock_guard lock(mutex_);
    return runSessionID_;
}

// The queue is serial, so an empty synchronous block returns only after the blocks queued earlier.
void JunkDiagnosticsRecorder::waitUntilPersisted() const {
    queue_.sync([] {});
}

// Skips count here but not in the total: one failed outcome and two notable skips give 3 notable
// against a total of 1.
std::int64_t notableEntryCount(const std::vector<JunkRemovalExecutionReport>& reports) {
    std::int64_t count = 0;
    for (const JunkRemovalExecutionReport& report : reports) {
        for (const JunkRemovalExecutionItem& item : report.itemOutcomes)
            count += isNotableOutcome(item.kind) ? 1 : 0;
        for (const JunkRemovalSkippedItem& skip : report.plan.skippedItems)
            count += isNotableSkip(skip.reason) ? 1 : 0;
    }
    return count;
}

std::int64_t totalOutcomeCount(const std::vector<JunkRemovalExecutionReport>& reports) {
    std::int64_t count = 0;
    for (const JunkRemovalExecutionReport& report : reports)
        count += static_cast<std::int64_t>(report.itemOutcomes.size());
    return count;
}

}  // namespace brivane
