// Where a removal run writes its journal: the run's start and summary and each item's
// events. Every call says whether its lines reached the journal, so a run never removes
// an item whose attempt was not recorded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "junk/journal/junk_removal_audit_event.h"
#include "junk/model/junk_removal_execution_report.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

class JunkRemovalAuditSink {
  public:
    virtual ~JunkRemovalAuditSink() = default;

    // A dry run's start says it is one.
    virtual bool recordRunStart(const platform::Uuid& runID, std::string_view origin,
                                std::int64_t plannedCount, std::int64_t plannedBytes,
                                bool dryRun = false) = 0;
    // As the tier says: a batched event may wait in memory, and then true means it was
    // taken in.
    virtual bool appendEvent(const JunkRemovalAuditEvent& event,
                             JunkRemovalAuditDurabilityTier tier) = 0;
    // In the journal before it returns true, whatever the tier (a critical event on the
    // storage device too): the record that must precede a change on disk.
    virtual bool appendWriteAheadEvent(const JunkRemovalAuditEvent& event,
                                       JunkRemovalAuditDurabilityTier tier) = 0;
    // True only when the summary and every event taken in before it are in the
    // journal.
    virtual bool recordRunSummary(const platform::Uuid& runID, std::string_view origin,
                                  const JunkRemovalExecutionReport& report) = 0;
    // True once the journal has had to draw on the room kept for the open runs' closing
    // records (the disk is full): a run then starts no more items.
    virtual bool needsReserve() { return false; }
    // The salted hash that names an item in its events instead of its path.
    virtual std::string pathHash(const platform::FileURL& url) const = 0;
};

}  // namespace brivane
