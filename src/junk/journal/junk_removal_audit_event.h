// One line of the junk removal audit journal: a run's start, an item's attempt, an
// item's outcome, the run's closing marker, or the run's summary. Events name items only by a
// salted path hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "junk/model/junk_removal_execution_report.h"
#include "platform/core/uuid.h"

namespace brivane {

enum class JunkRemovalAuditDurabilityTier : std::uint8_t {
    critical = 0,  // on the storage device before the append returns
    standard = 1,  // written at once
    batched = 2,   // gathered in memory with others
};

std::string_view rawValue(JunkRemovalAuditDurabilityTier tier);
std::optional<JunkRemovalAuditDurabilityTier> auditDurabilityTierFromRawValue(std::string_view raw);

inline constexpr std::string_view kAuditKindRunStarted = "runStarted";
inline constexpr std::string_view kAuditKindAttempting = "attempting";
inline constexpr std::string_view kAuditKindOutcome = "outcome";
inline constexpr std::string_view kAuditKindRunSummary = "runSummary";
// Written the moment the journal needs its reserve: the disk is full, the run starts no
// more items, and what follows of it may not all reach the journal.
inline constexpr std::string_view kAuditKindRunClosing = "runClosing";
inline constexpr std::string_view kAuditErrorClassJournalFull = "journal.full";

struct JunkRemovalRunSummaryPayload {
    std::string terminationReason;
    std::int64_t requestedCount = 0;
    std::int64_t plannedCount = 0;
    std::int64_t successCount = 0;
    std::int64_t partiallyRemovedCount = 0;
    std::int64_t userVisibleFailureCount = 0;
    std::int64_t blockedCount = 0;
    std::int64_t coalescedCount = 0;
    std::int64_t alreadyGoneCount = 0;
    std::int64_t requestedBytes = 0;
    std::int64_t plannedBytes = 0;
    std::int64_t estimatedRemovedBytes = 0;
    std::optional<std::int64_t> measuredFreedBytes;
    std::string measurementQuality;
    double durationSeconds = 0;
    std::optional<double> throughputBytesPerSecond;
    double successRate = 0;
    std::optional<std::string> planSkipBreakdown;
    std::optional<std::string> outcomeKindBreakdown;
    // Added later, so absent in older lines. Every item asked for that stayed in place
    // (failures, protections and refusals alike).
    std::optional<std::int64_t> notRemovedCount;
    // Present and true for a dry run.
    std::optional<bool> dryRun;
    // Added later. The planned items the run never started (stopped, or the disk full).
    std::optional<std::int64_t> notAttemptedCount;

    bool operator==(const JunkRemovalRunSummaryPayload&) const = default;
};

struct JunkRemovalAuditEvent {
    std::int64_t schemaVersion = 1;
    std::string runID;
    std::string eventID;
    std::optional<std::string> parentEventID;
    std::string origin;
    std::string timestamp;
    std::uint64_t monotonicUptimeNanos = 0;
    std::optional<std::string> durabilityTier;
    std::string kind;
    std::optional<std::string> pathHash;
    std::optional<std::string> category;
    std::optional<std::int64_t> estimatedBytes;
    std::optional<std::string> outcomeKind;
    std::optional<std::string> errorClass;
    std::optional<std::int64_t> plannedCount;
    std::optional<std::int64_t> plannedBytes;
    std::optional<JunkRemovalRunSummaryPayload> summary;
    // Present and true on every event of a dry run.
    std::optional<bool> dryRun;

    bool operator==(const JunkRemovalAuditEvent&) const = default;
};

// The common header of every event: schema 1, the run, a fresh event ID, the origin,
// and the wall and monotonic clocks read now.
JunkRemovalAuditEvent makeAuditEventHeader(const platform::Uuid& runID, std::string_view origin,
                                           std::string_view kind);

JunkRemovalRunSummaryPayload makeRunSummaryPayload(const JunkRemovalExecutionReport& report);
JunkRemovalAuditEvent makeRunSummaryEvent(const platform::Uuid& runID, std::string_view origin,
                                          const platform::Uuid& eventID,
                                          const JunkRemovalRunSummaryPayload& payload);

// One compact JSON object without a line end; absent optionals are left out. None when
// a text is not valid UTF-8.
std::optional<std::string> encodeAuditEvent(const JunkRemovalAuditEvent& event);
// One line without its line end. None unless it is an object with every required key
// of its type; optional keys may be missing or null, unknown keys are ignored.
std::optional<JunkRemovalAuditEvent> decodeAuditEvent(std::string_view line);

}  // namespace brivane
