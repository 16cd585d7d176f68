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

// The space kept beside the journal so that a run can still write its closing events
// when the disk fills up during it: ".junk-removal-audit.reserve" (hidden, so the log
// scan neither offers nor counts it).
std::string junkRemovalAuditReservePath(std::string_view journalPath);

class JunkRemovalAuditStore final : public JunkRemovalAuditSink {
  public:
    using SaltProvider = std::function<std::string()>;
    // Appends the bytes to the journal in one piece, all of them or none: returns 0, or
    // the errno of what failed with nothing of the bytes left in the file.
    using Appender =
        std::function<int(const std::string& path, std::string_view bytes, bool fullSync)>;

    static constexpr std::uint64_t kMaxAuditBytes = 10'485'760;
    static constexpr std::size_t kBatchThreshold = 64;
    // Per planned item, and the least and most kept.
    static constexpr std::uint64_t kReserveBytesPerItem = 1024;
    static constexpr std::uint64_t kMinimumReserveBytes = 65'536;
    static constexpr std::uint64_t kMaximumReserveBytes = 8'388'608;

    // Nothing touches the disk before the first write. Events a write could not take
    // stay in memory, in order, and go with the next write; a failed write on a full
    // disk gives up the reserve and is tried once more.
    JunkRemovalAuditStore(std::string filePath, SaltProvider saltProvider,
                          std::uint64_t maxAuditBytes = kMaxAuditBytes,
                          std::size_t batchThreshold = kBatchThreshold, Appender appender = {});

    // The file append the store uses unless given another.
    static int appendToFile(const std::string& path, std::string_view bytes, bool fullSync);
    JunkRemovalAuditStore(const JunkRemovalAuditStore&) = delete;
    JunkRemovalAuditStore& operator=(const JunkRemovalAuditStore&) = delete;

    // The journal under the home of the first use, salted from the user defaults.
    static const std::shared_ptr<JunkRemovalAuditStore>& shared();

    const std::string& filePath() const { return filePath_; }

    // Also sets the reserve aside for the run's closing events.
    bool recordRunStart(const platform::Uuid& runID, std::string_view origin,
                        std::int64_t plannedCount, std::int64_t plannedBytes,
                        bool dryRun = false) override;
    bool appendEvent(const JunkRemovalAuditEvent& event,
                     JunkRemovalAuditDurabilityTier tier) override;
    bool appendWriteAheadEvent(const JunkRemovalAuditEvent& event,
                               JunkRemovalAuditDurabilityTier tier) override;
    bool recordRunSummary(const platform::Uuid& runID, std::string_view origin,
                          const JunkRemovalExecutionReport& report) override;
    // The first 8 bytes of SHA-256(salt + standardised path), in hex. Takes no lock.
    std::string pathHash(const platform::FileURL& url) const override;
    // Events taken in but not yet in the file: batched ones and those a write could not
    // take.
    std::size_t pendingEventCount();

  private:
    // Both with mutex_ held. Write the buffered events followed by `events` in one go.
    // When that fails the buffered events stay, and so do `events` when `keep` is true.
    bool writeWithBatch(std::vector<JunkRemovalAuditEvent> events, bool fullSync, bool keep = true);
    bool writeEvents(const std::vector<JunkRemovalAuditEvent>& events, bool fullSync);
    void setReserveAside(std::uint64_t bytes);

    const std::string filePath_;
    const SaltProvider saltProvider_;
    const std::uint64_t maxAuditBytes_;
    const std::size_t batchThreshold_;
    const Appender appender_;
    std::mutex mutex_;
    std::vector<JunkRemovalAuditEvent> batchBuffer_;
};

}  // namespace brivane
