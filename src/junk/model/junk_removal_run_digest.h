// Past runs as the audit journal gives them back: a digest of each finished run, and the
// runs that started but never closed (crashed, or not recorded whole on a full disk).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/uuid.h"

namespace brivane {

struct JunkRemovalRunDigest {
    platform::Uuid runID;
    std::string origin;
    std::string recordedAt;  // the summary's timestamp text, as written
    std::string terminationReason;
    std::int64_t successCount = 0;
    std::int64_t userVisibleFailureCount = 0;
    std::int64_t estimatedRemovedBytes = 0;
    std::optional<std::int64_t> measuredFreedBytes;
    std::string measurementQuality;
    double durationSeconds = 0;
    double successRate = 0;
    std::optional<std::string> planSkipBreakdown;
    std::optional<std::string> outcomeKindBreakdown;
    // Every item asked for that stayed; none in lines written before it was recorded.
    std::optional<std::int64_t> notRemovedCount;
    // The planned items never started; none in lines written before it was recorded.
    std::optional<std::int64_t> notAttemptedCount;
    bool dryRun = false;

    bool operator==(const JunkRemovalRunDigest&) const = default;
};

struct JunkRemovalInterruptedRun {
    platform::Uuid runID;
    std::string origin;
    std::int64_t attemptingWithoutOutcome = 0;
    bool hadRunStarted = false;
    bool hadRunSummary = false;
    // The run wrote its closing marker: the disk filled up, and what is missing of it is
    // what the journal had no room for, not the mark of a crash.
    bool journalFull = false;

    bool operator==(const JunkRemovalInterruptedRun&) const = default;
};

// Newest first: recordedAt descending as plain text; for equal texts the digest read
// later (the larger position) first.
void sortRunDigestsNewestFirst(std::vector<std::pair<std::size_t, JunkRemovalRunDigest>>& digests);
// Ascending as plain text.
void sortRunIDs(std::vector<std::string>& runIDs);

}  // namespace brivane
