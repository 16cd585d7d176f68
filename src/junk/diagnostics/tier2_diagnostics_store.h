// The detailed record, with file paths, of the latest cleanup session, kept in one small
// private file (0600 in a 0700 folder) so it can still be exported after a restart;
// plus a tombstone saying when an expired record was swept away. Only the session that
// began last may write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

class Tier2DiagnosticsStore {
  public:
    static constexpr std::size_t kMaxBodyBytes = 1'500'000;

    struct Envelope {
        platform::WallTime writtenAt;
        std::optional<platform::Uuid> runSessionID;
        std::int64_t notableCount = 0;
        std::int64_t totalCount = 0;
        std::string body;

        bool operator==(const Envelope&) const = default;
    };

    explicit Tier2DiagnosticsStore(std::string folderPath,
                                   std::size_t maxBodyBytes = kMaxBodyBytes);
    Tier2DiagnosticsStore(const Tier2DiagnosticsStore&) = delete;
    Tier2DiagnosticsStore& operator=(const Tier2DiagnosticsStore&) = delete;

    // In the folder under the home of the first use.
    static Tier2DiagnosticsStore& shared();
    // ~/Library/Containers/com.brivane.mac/Data/Library/Application Support/Diagnostics
    static std::string defaultFolderPath();

    const std::string& folderPath() const { return folderPath_; }
    std::string sessionFilePath() const;
    std::string tombstoneFilePath() const;

    // Makes the session the only one allowed to write, and deletes the session file.
    void beginSession(const platform::Uuid& runSessionID);
    // Rewrites the session file, only for the active session; a body past the limit is
    // cut at a character boundary and ends with a line saying so.
    void persistSession(std::string_view body, const platform::Uuid& runSessionID,
                        std::int64_t notableCount, std::int64_t totalCount);
    // The session file, when it is valid and at most `maxAgeDays` old (not dated ahead);
    // a file that was read but is rejected is deleted.
    std::optional<Envelope> loadSession(int maxAgeDays);
    // At start: a session file older than `maxAgeDays` that is not the current session's
    // is deleted and the tombstone records its date.
    void sweepSession(int maxAgeDays, const std::optional<platform::Uuid>& currentRunSessionID);
    std::optional<platform::WallTime> tombstoneWrittenAt();
    // No session active, both files gone.
    void purge();

  private:
    void writeTombstone(platform::WallTime writtenAt);  // with mutex_ held

    const std::string folderPath_;
    const std::size_t maxBodyBytes_;
    std::mutex mutex_;
    std::optional<platform::Uuid> activeRunSessionID_;
};

// The start-up sweep: 14 days, no current session.
void sweepJunkSessionDiagnostics();

}  // namespace brivane
