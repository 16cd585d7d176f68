// The junk removal audit journal: JSON lines appended to one file under
// ~/Library/Logs/Brivane, each event written by its durability tier, the file rotated
// to one previous generation past 10 MiB. A crash can tear only the line being
// written: the next append starts on a line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "junk/journal/junk_removal_audit_sink.h"

namespace brivane {

namespace platform {
class UserDefaults;
}

inline constexpr std::string_view kJunkAuditPathSaltKey = "junk.audit.pathSalt";

// ~/Library/Logs/Brivane/junk-removal-audit.jsonl under the current home.
std::string junkRemovalAuditJournalPath();
// The journal's previous generation: its extension replaced by "previous.jsonl".
std::string previousGenerationPath(std::string_view journalPath);

// The salt of the path hashes, kept in the user defaults; made once (an upper-case
// UUID) when none is there.
std::string auditPathSalt(platform::UserDefaults& defaults);
std::string auditPathSalt();

// The reserve file earlier versions kept beside the journal,
// ".junk-removal-audit.jsonl.reserve": a live run's start removes one that is still there.
std::string junkRemovalAuditReservePath(std::string_view journalPath);

// The reserve: while a live run is open the journal file keeps room allocated past its
// end (its size unchanged), topped up after every write, for the run's closing records:
// its held events, the outcomes of the items in flight, its closing marker and its
// summary. Appends go into that room first, and no other writer can take it. Once a
// top-up or a write finds the disk full the journal needs the reserve, and the run starts
// no more items; the room is given back when the last open run's summary is written.
class JunkRemovalAuditStore final : public JunkRemovalAuditSink {
  public:
    using SaltProvider = std::function<std::string()>;
    struct AppendResult {
        // 0, or the errno of what failed.
        int error = 0;
        // After a failure whose cut-back failed too: how many of the bytes stayed in the
        // file.
        std::size_t bytesLeft = 0;
        bool cutBackFailed = false;
    };
    // Appends the bytes to the open journal in one piece, all of them or none; when the
    // cut-back after a failed write fails too, says how much stayed.
    using Appender = std::function<AppendResult(int fd, std::string_view bytes, bool fullSync)>;

    static constexpr std::uint64_t kMaxAuditBytes = 10'485'760;
    static constexpr std::size_t kBatchThreshold = 64;
    // Per open run: a full batch, the outcomes of the items in flight, the closing marker
    // and the summary take less than half of it.
    static constexpr std::uint64_t kReserveBytesPerRun = 65'536;

    // Nothing touches the disk before the first write. Events a write could not take
    // stay in memory, encoded once, in order, and go with the next write.
    JunkRemovalAuditStore(std::string filePath, SaltProvider saltProvider,
                          std::uint64_t maxAuditBytes = kMaxAuditBytes,
                          std::size_t batchThreshold = kBatchThreshold, Appender appender = {});

    // The append the store uses unless given another.
    static AppendResult appendToFile(int fd, std::string_view bytes, bool fullSync);
    JunkRemovalAuditStore(const JunkRemovalAuditStore&) = delete;
    JunkRemovalAuditStore& operator=(const JunkRemovalAuditStore&) = delete;

    // The journal under the home of the first use, salted from the user defaults.
    static const std::shared_ptr<JunkRemovalAuditStore>& shared();

    const std::string& filePath() const { return filePath_; }

    // A live run's start also opens its reserve.
    bool recordRunStart(const platform::Uuid& runID, std::string_view origin,
                        std::int64_t plannedCount, std::int64_t plannedBytes,
                        bool dryRun = false) override;
    bool appendEvent(const JunkRemovalAuditEvent& event,
                     JunkRemovalAuditDurabilityTier tier) override;
    bool appendWriteAheadEvent(const JunkRemovalAuditEvent& event,
                               JunkRemovalAuditDurabilityTier tier) override;
    // Closes the run's reserve, written or not; the last open run's gives the room back.
    bool recordRunSummary(const platform::Uuid& runID, std::string_view origin,
                          const JunkRemovalExecutionReport& report) override;
    bool needsReserve() override;
    // The first 8 bytes of SHA-256(salt + standardised path), in hex. Takes no lock.
    std::string pathHash(const platform::FileURL& url) const override;
    // Events taken in but not yet in the file: batched ones and those a write could not
    // take.
    std::size_t pendingEventCount();

  private:
    // All with mutex_ held. Adds the event's line to the pending ones; false when it
    // cannot be encoded (it is then left out alone).
    bool take(const JunkRemovalAuditEvent& event);
    // Takes the event and writes every pending line in one go. When that fails the lines
    // stay, the event's own too unless `keepOnFailure` is false.
    bool write(const JunkRemovalAuditEvent& event, bool fullSync, bool keepOnFailure);
    bool writeLines(bool fullSync);
    // Drops the pending lines that are whole in the first `bytesInFile` bytes; returns how
    // many bytes that was.
    std::size_t dropLinesInFile(std::size_t bytesInFile);
    // Keeps the next generation's reserve before a rotation while a run is open.
    void rotateIfDue();
    void keepReserve(int fd);
    void releaseReserve();
    std::uint64_t reserveBytes() const { return openRuns_ * kReserveBytesPerRun; }

    const std::string filePath_;
    const SaltProvider saltProvider_;
    const std::uint64_t maxAuditBytes_;
    const std::size_t batchThreshold_;
    const Appender appender_;
    std::mutex mutex_;
    // Encoded lines, each ended by a line feed, not yet in the file.
    std::string pending_;
    std::vector<std::size_t> pendingEnds_;
    std::uint64_t openRuns_ = 0;
    bool needsReserve_ = false;
};

}  // namespace brivane
