// What the user asked to remove and what the planner made of it: the items a removal
// run acts on, and the candidates it leaves alone with the reason shown to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "junk/model/removal_file_identity.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "scan/removal_classification.h"

namespace brivane {

struct JunkRemovalCandidate {
    platform::FileURL url;
    std::string displayName;
    std::int64_t estimatedBytes = 0;
    std::string group;
    std::string category;
    std::int64_t sourceIndex = 0;
    std::optional<RemovalClassification> classification;

    bool operator==(const JunkRemovalCandidate&) const = default;
};

struct JunkRemovalPlanItem {
    platform::FileURL url;
    // What the removal acts on: the standardised URL with the links of its folders
    // resolved. Its last component is kept as it stands, so a selected link is removed
    // as the link.
    platform::FileURL resolvedURL;
    std::string displayName;
    std::int64_t estimatedBytes = 0;
    std::string group;
    std::string category;
    std::int64_t sourceIndex = 0;
    std::optional<RemovalFileIdentity> identity;
    std::optional<RemovalClassification> classification;

    bool operator==(const JunkRemovalPlanItem&) const = default;
};

enum class JunkRemovalSkipReason : std::uint8_t {
    safetyRejected,
    coveredByPlannedParent,
    coversRejectedDescendant,
};

std::string_view rawValue(JunkRemovalSkipReason reason);
std::optional<JunkRemovalSkipReason> junkRemovalSkipReasonFromRawValue(std::string_view raw);
// The localized explanation of a skip shown to the user.
std::string localizedSkipDetail(JunkRemovalSkipReason reason);

struct JunkRemovalSkippedItem {
    platform::FileURL url;
    std::string displayName;
    std::int64_t estimatedBytes = 0;
    JunkRemovalSkipReason reason = JunkRemovalSkipReason::safetyRejected;
    std::string detail;

    bool operator==(const JunkRemovalSkippedItem&) const = default;
};

struct JunkRemovalPlan {
    std::int64_t requestedCount = 0;
    std::int64_t requestedBytes = 0;
    std::vector<JunkRemovalPlanItem> plannedItems;
    std::vector<JunkRemovalSkippedItem> skippedItems;
    platform::WallTime createdAt;

    // Skipped items by reason.
    std::int64_t blockedCount() const;
    std::int64_t coalescedCount() const;
    std::int64_t coversRejectedDescendantCount() const;
    std::int64_t skippedCount(JunkRemovalSkipReason reason) const;
    // The 64-bit sum of the planned items' estimates.
    std::int64_t plannedBytes() const;

    bool operator==(const JunkRemovalPlan&) const = default;
};

// Parent first: fewer path components first, then the file browser's name order of the
// standardised paths; a stable sort, so ties keep their order.
void sortCandidatesForPlanning(std::vector<JunkRemovalCandidate>& candidates);
// The number of non-empty components of a path.
std::size_t pathComponentCount(std::string_view path);

}  // namespace brivane
