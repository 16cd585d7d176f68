/*
 * Turns the raw record of one removal run into the lists, counts, rates and capacity result that
 * its readers use, and maps the enums of that record to text names and back. Three predicates sort
 * outcome kinds into successes, user-visible failures and protections, and the lists and family
 * counts pass them to two shared helpers, so a list and its count agree. The report's methods are
 * const and compute from its fields on every call, with nothing cached. Larger figures build on
 * smaller ones: the success rate uses the not-removed count, which adds the plan's own refusals to
 * the outcome counts.
 */
#include "junk/model/junk_removal_execution_report.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// The names stand in the declaration order of the enumerators, one for each, and position is the
// only link between the two. Adding or moving an enumerator means changing the same place here and
// the array size; an array with fewer names than its size still compiles and ends in empty names.
constexpr std::array<std::string_view, 9> kOutcomeNames = {"removed",
                                                           "partiallyRemoved",
                                                           "alreadyGone",
                                                           "dryRun",
                                                           "identityMismatch",
                                                           "subtreeProtected",
                                                           "runningAppProtected",
                                                           "classificationMissing",
                                                           "failed"};
constexpr std::array<std::string_view, 3> kTerminationNames = {"completed", "cancelled",
                                                               "journalFull"};
constexpr std::array<std::string_view, 5> kQualityNames = {
    "measured", "unavailable", "noisyNegativeDelta", "crossVolumeUnsupported", "dryRun"};
constexpr std::array<std::string_view, 3> kScopeNames = {"singleVolume", "crossVolume", "none"};

// Copies the items whose kind passes the test and keeps their relative order, so a list taken from
// outcomes in plan order is in plan order too.
template <typename Keep>
std::vector<JunkRemovalExecutionItem> filtered(const std::vector<JunkRemovalExecutionItem>& items,
                                               Keep keep) {
    std::vector<JunkRemovalExecutionItem> kept;
    for (const JunkRemovalExecutionItem& item : items) {
        if (keep(item.kind))
            kept.push_back(item);
    }
    return kept;
}

// Counts with the same kind-based test as the lists but copies no items, which hold several
// strings each.
template <typename Keep>
std::int64_t counted(const std::vector<JunkRemovalExecutionItem>& items, Keep keep) {
    return std::count_if(items.begin(), items.end(),
                         [&](const JunkRemovalExecutionItem& item) { return keep(item.kind); });
}

}  // namespace

std::string_view rawValue(JunkRemovalOutcomeKind kind) {
    return platform::enumName(kOutcomeNames, kind);
}

std::optional<JunkRemovalOutcomeKind> junkRemovalOutcomeKindFromRawValue(std::string_view raw) {
    return platform::enumFromName<JunkRemovalOutcomeKind>(kOutcomeNames, raw);
}

// With the two predicates below this covers all nine kinds: four here, three failures, two
// protections. The three family counts therefore add up to the number of outcomes. A new kind
// placed in none of them would be missing from the lists and from successRate, yet still count as
// attempted in notAttemptedCount. A partly removed item ranks as a success.
bool isSuccessfulOutcome(JunkRemovalOutcomeKind kind) {
    return kind == JunkRemovalOutcomeKind::removed ||
           kind == JunkRemovalOutcomeKind::partiallyRemoved ||
           kind == JunkRemovalOutcomeKind::alreadyGone || kind == JunkRemovalOutcomeKind::dryRun;
}

bool isUserVisibleFailure(JunkRemovalOutcomeKind kind) {
    return kind == JunkRemovalOutcomeKind::identityMismatch ||
           kind == JunkRemovalOutcomeKind::classificationMissing ||
           kind == JunkRemovalOutcomeKind::failed;
}

bool isProtectionOutcome(JunkRemovalOutcomeKind kind) {
    return kind == JunkRemovalOutcomeKind::subtreeProtected ||
           kind == JunkRemovalOutcomeKind::runningAppProtected;
}

std::string_view rawValue(JunkRemovalTerminationReason reason) {
    return platform::enumName(kTerminationNames, reason);
}

std::optional<JunkRemovalTerminationReason> junkRemovalTerminationReasonFromRawValue(
    std::string_view raw) {
    return platform::enumFromName<JunkRemovalTerminationReason>(kTerminationNames, raw);
}

std::string_view rawValue(CapacityMeasurementQuality quality) {
    return platform::enumName(kQualityNames, quality);
}

std::optional<CapacityMeasurementQuality> capacityMeasurementQualityFromRawValue(
    std::string_view raw) {
    return platform::enumFromName<CapacityMeasurementQuality>(kQualityNames, raw);
}

std::string_view rawValue(JunkRemovalCapacityMeasurement::Scope scope) {
    return platform::enumName(kScopeNames, scope);
}

std::optional<JunkRemovalCapacityMeasurement::Scope> capacityScopeFromRawValue(
    std::string_view raw) {
    return platform::enumFromName<JunkRemovalCapacityMeasurement::Scope>(kScopeNames, raw);
}

JunkRemovalCapacityMeasurement JunkRemovalCapacityMeasurement::make(
    Scope scope, std::optional<std::int64_t> before, std::optional<std::int64_t> after) {
    JunkRemovalCapacityMeasurement measurement;
    measurement.scope = scope;
    switch (scope) {
        case Scope::crossVolume:
            // Both readings are kept for the record, but no difference is taken, so
            // measuredFreedBytes stays empty.
            measurement.capacityBefore = before;
            measurement.capacityAfter = after;
            measurement.quality = CapacityMeasurementQuality::crossVolumeUnsupported;
            break;
        case Scope::none:
            measurement.quality = CapacityMeasurementQuality::unavailable;
            break;
        case Scope::singleVolume:
            measurement.capacityBefore = before;
            measurement.capacityAfter = after;
            // One missing reading is enough to make the result unavailable; the other one, if
            // present, stays in the measurement.
            if (!before || !after) {
                measurement.quality = CapacityMeasurementQuality::unavailable;
            } else if (*after - *before < 0) {
                // Free space fell during the run, so no freed figure is given: 160 before and 100
                // after leaves measuredFreedBytes empty instead of holding -60.
                measurement.quality = CapacityMeasurementQuality::noisyNegativeDelta;
            } else {
                // With 100 before and 160 after this is 60. Equal readings give a measured 0,
                // which differs from an empty value.
                measurement.measuredFreedBytes = *after - *before;
                measurement.quality = CapacityMeasurementQuality::measured;
            }
            break;
    }
    return measurement;
}

JunkRemovalCapacityMeasurement JunkRemovalCapacityMeasurement::notMeasuredInDryRun(Scope scope) {
    JunkRemovalCapacityMeasurement measurement;
    measurement.scope = scope;
    measurement.quality = CapacityMeasurementQuality::dryRun;
    return measurement;
}

std::vector<JunkRemovalExecutionItem> JunkRemovalExecutionReport::successfulItems() const {
    return filtered(itemOutcomes, isSuccessfulOutcome);
}

std::vector<JunkRemovalExecutionItem> JunkRemovalExecutionReport::userVisibleFailures() const {
    return filtered(itemOutcomes, isUserVisibleFailure);
}

std::vector<JunkRemovalExecutionItem> JunkRemovalExecutionReport::protectedItems() const {
    return filtered(itemOutcomes, isProtectionOutcome);
}

// The per-kind counts below all come through here, and each call scans the whole outcome list.
std::int64_t JunkRemovalExecutionReport::count(JunkRemovalOutcomeKind kind) const {
    return counted(itemOutcomes, [kind](JunkRemovalOutcomeKind k) { return k == kind; });
}

std::int64_t JunkRemovalExecutionReport::alreadyGoneCount() const {
    return count(JunkRemovalOutcomeKind::alreadyGone);
}

std::int64_t JunkRemovalExecutionReport::partiallyRemovedCount() const {
    return count(JunkRemovalOutcomeKind::partiallyRemoved);
}

std::int64_t JunkRemovalExecutionReport::identityMismatchCount() const {
    return count(JunkRemovalOutcomeKind::identityMismatch);
}

std::int64_t JunkRemovalExecutionReport::subtreeProtectedCount() const {
    return count(JunkRemovalOutcomeKind::subtreeProtected);
}

std::int64_t JunkRemovalExecutionReport::runningAppProtectedCount() const {
    return count(JunkRemovalOutcomeKind::runningAppProtected);
}

std::int64_t JunkRemovalExecutionReport::classificationMissingCount() const {
    return count(JunkRemovalOutcomeKind::classificationMissing);
}

std::int64_t JunkRemovalExecutionReport::successfulCount() const {
    return counted(itemOutcomes, isSuccessfulOutcome);
}

std::int64_t JunkRemovalExecutionReport::userVisibleFailureCount() const {
    return counted(itemOutcomes, isUserVisibleFailure);
}

std::int64_t JunkRemovalExecutionReport::protectedCount() const {
    return counted(itemOutcomes, isProtectionOutcome);
}

std::int64_t JunkRemovalExecutionReport::estimatedRemovedBytes() const {
    std::int64_t total = 0;
    for (const JunkRemovalExecutionItem& item : itemOutcomes)
        total += item.estimatedRemovedBytes;
    return total;
}

double JunkRemovalExecutionReport::durationSeconds() const {
    // Converting to floating-point seconds keeps fractions, so a run of 250 milliseconds lasts
    // 0.25 and not 0.
    const double seconds = std::chrono::duration<double>(finishedAt - startedAt).count();
    return seconds > 0 ? seconds : 0.0;
}

std::optional<double> JunkRemovalExecutionReport::throughputBytesPerSecond() const {
    const double seconds = durationSeconds();
    // Guards the division below: a run with equal or reversed times has no rate, which is not the
    // same as a rate of zero.
    if (!(seconds > 0))
        return std::nullopt;
    return static_cast<double>(estimatedRemovedBytes()) / seconds;
}

// Joins two sources: outcomes recorded during the run and refusals held by the plan. Partly
// removed items are not in it, since they rank as successes, and neither are the planned items
// without an outcome, which notAttemptedCount gives.
std::int64_t JunkRemovalExecutionReport::notRemovedCount() const {
    return userVisibleFailureCount() + protectedCount() + plan.coversRejectedDescendantCount() +
           plan.blockedCount();
}

std::int64_t JunkRemovalExecutionReport::notAttemptedCount() const {
    const auto planned = static_cast<std::int64_t>(plan.plannedItems.size());
    // The sizes are made signed before subtracting, as unsigned ones would wrap to a huge number
    // if there were more outcomes than planned items. Ten planned and seven outcomes give 3; five
    // planned and seven outcomes give -2, raised to 0.
    return std::max<std::int64_t>(planned - static_cast<std::int64_t>(itemOutcomes.size()), 0);
}

double JunkRemovalExecutionReport::successRate() const {
    const std::int64_t successes = successfulCount();
    // A refusal is not a success, whether the plan or the last check made it.
    const std::int64_t denominator = successes + notRemovedCount();
    // A run with nothing to judge counts as fully successful, which also avoids dividing zero by
    // zero. Items never attempted are not in the denominator, so a run stopped after three
    // successes out of ten planned items, with no refusals, still rates 1.0.
    if (denominator <= 0)
        return 1.0;
    // Six successes, one failure, one protected item and two plan refusals give 6 / 10, or 0.6.
    return static_cast<double>(successes) / static_cast<double>(denominator);
}

void sortExecutionItemsByPlanIndex(
    std::vector<std::pair<std::size_t, JunkRemovalExecutionItem>>& items) {
    // Only the index is compared, and the stable sort keeps entries with the same index in the
    // order they were gathered: indexes 2, 0, 2 holding a, b, c become b, a, c.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace brivane
