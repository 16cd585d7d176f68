// How one removal run ended: the outcome of each planned item, the free space before and
// after, and the lists, counts and rates every record of a run reads (journal,
// diagnostics, result screens), defined here once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "junk/model/junk_removal_plan.h"
#include "junk/model/removal_mode.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

enum class JunkRemovalOutcomeKind : std::uint8_t {
    removed,
    partiallyRemoved,
    alreadyGone,
    dryRun,
    identityMismatch,
    subtreeProtected,
    runningAppProtected,
    classificationMissing,
    failed,
};

std::string_view rawValue(JunkRemovalOutcomeKind kind);
std::optional<JunkRemovalOutcomeKind> junkRemovalOutcomeKindFromRawValue(std::string_view raw);

// The three disjoint families of outcomes.
bool isSuccessfulOutcome(JunkRemovalOutcomeKind kind);
bool isUserVisibleFailure(JunkRemovalOutcomeKind kind);
bool isProtectionOutcome(JunkRemovalOutcomeKind kind);

struct JunkRemovalExecutionItem {
    platform::FileURL url;
    std::string displayName;
    std::int64_t estimatedBytes = 0;
    std::int64_t estimatedRemovedBytes = 0;
    JunkRemovalOutcomeKind kind = JunkRemovalOutcomeKind::failed;
    std::optional<std::string> message;
    std::optional<std::string> triggerReason;
    std::optional<std::string> triggerSubpath;
    std::optional<bool> isDirectory;
    std::optional<std::string> errorCode;

    bool operator==(const JunkRemovalExecutionItem&) const = default;
};

enum class JunkRemovalTerminationReason : std::uint8_t {
    completed,
    cancelled,
    // The disk filled up: the journal needed the room kept for the run's closing records,
    // so the run started no more items.
    journalFull,
};

enum class CapacityMeasurementQuality : std::uint8_t {
    measured,
    unavailable,
    noisyNegativeDelta,
    crossVolumeUnsupported,
    // A dry run deletes nothing, so it measures nothing.
    dryRun,
};

std::string_view rawValue(JunkRemovalTerminationReason reason);
std::optional<JunkRemovalTerminationReason> junkRemovalTerminationReasonFromRawValue(
    std::string_view raw);
std::string_view rawValue(CapacityMeasurementQuality quality);
std::optional<CapacityMeasurementQuality> capacityMeasurementQualityFromRawValue(
    std::string_view raw);

struct JunkRemovalCapacityMeasurement {
    enum class Scope : std::uint8_t {
        singleVolume,
        crossVolume,
        none,
    };

    Scope scope = Scope::none;
    std::optional<std::int64_t> capacityBefore;
    std::optional<std::int64_t> capacityAfter;
    std::optional<std::int64_t> measuredFreedBytes;
    CapacityMeasurementQuality quality = CapacityMeasurementQuality::unavailable;

    // Derives the freed bytes and the quality from the scope and the two available
    // capacities; a scope of none keeps neither capacity.
    static JunkRemovalCapacityMeasurement make(Scope scope, std::optional<std::int64_t> before,
                                               std::optional<std::int64_t> after);
    // Neither capacity read, nothing freed: quality dryRun.
    static JunkRemovalCapacityMeasurement notMeasuredInDryRun(Scope scope);

    bool operator==(const JunkRemovalCapacityMeasurement&) const = default;
};

std::string_view rawValue(JunkRemovalCapacityMeasurement::Scope scope);
std::optional<JunkRemovalCapacityMeasurement::Scope> capacityScopeFromRawValue(
    std::string_view raw);

struct JunkRemovalExecutionReport {
    platform::Uuid runID;
    std::string origin;
    RemovalMode mode = RemovalMode::permanent;
    JunkRemovalPlan plan;
    std::vector<JunkRemovalExecutionItem> itemOutcomes;
    platform::WallTime startedAt;
    platform::WallTime finishedAt;
    JunkRemovalTerminationReason terminationReason = JunkRemovalTerminationReason::completed;
    JunkRemovalCapacityMeasurement measurement;
    // A dry run removed nothing: its successes are what a live run would remove.
    bool dryRun = false;
    // Whether every event of the run, its summary last, reached the journal.
    bool journalComplete = true;

    std::vector<JunkRemovalExecutionItem> successfulItems() const;
    std::vector<JunkRemovalExecutionItem> userVisibleFailures() const;
    std::vector<JunkRemovalExecutionItem> protectedItems() const;
    std::int64_t count(JunkRemovalOutcomeKind kind) const;
    std::int64_t alreadyGoneCount() const;
    std::int64_t partiallyRemovedCount() const;
    std::int64_t identityMismatchCount() const;
    std::int64_t subtreeProtectedCount() const;
    std::int64_t runningAppProtectedCount() const;
    std::int64_t classificationMissingCount() const;
    std::int64_t successfulCount() const;
    std::int64_t userVisibleFailureCount() const;
    std::int64_t protectedCount() const;
    // The 64-bit sum of every outcome's estimatedRemovedBytes, whatever its kind.
    std::int64_t estimatedRemovedBytes() const;
    // From startedAt to finishedAt; 0 when that is negative.
    double durationSeconds() const;
    // Removed bytes per second; none for a run without a positive duration.
    std::optional<double> throughputBytesPerSecond() const;
    // Every item asked for that stayed in place: user-visible failures, protected items,
    // items the plan refused and folders left because they hold a refused item.
    std::int64_t notRemovedCount() const;
    // The planned items the run never started: after a stop or once the disk was full.
    std::int64_t notAttemptedCount() const;
    // Successes over successes and the items not removed; 1.0 when there is none of
    // those.
    double successRate() const;

    bool operator==(const JunkRemovalExecutionReport&) const = default;
};

// Outcomes gathered out of order put back into plan order.
void sortExecutionItemsByPlanIndex(
    std::vector<std::pair<std::size_t, JunkRemovalExecutionItem>>& items);

}  // namespace brivane
