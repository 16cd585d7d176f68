// Collects the removal reports of one cleanup session and mirrors them, after each
// report, to the session diagnostics file. The files are written in order on one serial
// queue, and a snapshot is written only while no newer one is waiting, so the file
// always ends with the newest.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "junk/diagnostics/tier2_diagnostics_store.h"
#include "junk/model/junk_removal_execution_report.h"
#include "platform/core/uuid.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

class JunkDiagnosticsRecorder {
  public:
    explicit JunkDiagnosticsRecorder(Tier2DiagnosticsStore& store);
    // Waits for the writes it started.
    ~JunkDiagnosticsRecorder();
    JunkDiagnosticsRecorder(const JunkDiagnosticsRecorder&) = delete;
    JunkDiagnosticsRecorder& operator=(const JunkDiagnosticsRecorder&) = delete;

    static JunkDiagnosticsRecorder& shared();

    // A new session before each removal run: no reports, a new identifier, and only
    // this session may write the file from now on.
    platform::Uuid beginSession();
    // Keeps a copy and starts rewriting the file in the background; returns at once.
    void record(const JunkRemovalExecutionReport& report);

    std::vector<JunkRemovalExecutionReport> sessionReports() const;
    // Empties the reports, keeping the session.
    void clearSessionReports();
    platform::Uuid runSessionID() const;

    // Returns once every write started so far has finished.
    void waitUntilPersisted() const;

  private:
    void persist(const std::vector<JunkRemovalExecutionReport>& snapshot,
                 const platform::Uuid& sessionID, std::uint64_t sequence);

    Tier2DiagnosticsStore& store_;
    mutable std::mutex mutex_;
    std::vector<JunkRemovalExecutionReport> sessionReports_;
    platform::Uuid runSessionID_;
    std::uint64_t recorded_ = 0;
    std::atomic<std::uint64_t> newest_{0};
    platform::DispatchQueue queue_;
};

// notableCount and totalCount of the session file, over every report.
std::int64_t notableEntryCount(const std::vector<JunkRemovalExecutionReport>& reports);
std::int64_t totalOutcomeCount(const std::vector<JunkRemovalExecutionReport>& reports);

}  // namespace brivane
