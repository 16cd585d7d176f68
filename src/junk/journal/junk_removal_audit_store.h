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

class JunkRemovalAuditStore final : public JunkRemovalAuditSink {
  public:
    using SaltProvider = std::function<std::string()>;

    static constexpr std::uint64_t kMaxAuditBytes = 10'485'760;
    static constexpr std::size_t kBatchThreshold = 64;

    // Nothing touches the disk before the first write.
    JunkRemovalAuditStore(std::string filePath, SaltProvider saltProvider,
                          std::uint64_t maxAuditBytes = kMaxAuditBytes,
                          std::size_t batchThreshold = kBatchThreshold);
    JunkRemovalAuditStore(const JunkRemovalAuditStore&) = delete;
    JunkRemovalAuditStore& operator=(const JunkRemovalAuditStore&) = delete;

    // The journal under the home of the first use, salted from the user defaults.
    static const std::shared_ptr<JunkRemovalAuditStore>& shared();

    const std::string& filePath() const { return filePath_; }

    bool recordRunStart(const platform::Uuid& runID, std::string_view origin,
                        std::int64_t plannedCount, std::int64_t plannedBytes) override;
    bool appendEvent(const JunkRemovalAuditEvent& event,
                     JunkRemovalAuditDurabilityTier tier) override;
    bool appendWriteAheadEvent(const JunkRemovalAuditEvent& event,
                               JunkRemovalAuditDurabilityTier tier) override;
    bool recordRunSummary(const platform::Uuid& runID, std::string_view origin,
                          const JunkRemovalExecutionReport& report) override;
    // The first 8 bytes of SHA-256(salt + standardised path), in hex. Takes no lock.
    std::string pathHash(const platform::FileURL& url) const override;

  private:
    // Both with mutex_ held. Write the buffered events followed by `events` in one go.
    bool writeWithBatch(std::vector<JunkRemovalAuditEvent> events, bool fullSync);
    bool writeEvents(const std::vector<JunkRemovalAuditEvent>& events, bool fullSync);

    const std::string filePath_;
    const SaltProvider saltProvider_;
    const std::uint64_t maxAuditBytes_;
    const std::size_t batchThreshold_;
    std::mutex mutex_;
    std::vector<JunkRemovalAuditEvent> batchBuffer_;
};

}  // namespace brivane
