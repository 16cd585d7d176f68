// The two Smart Care clean actions that touch files: the junk removal (permanent, through
// the removal planner, executor and journal, plus simulator runtimes) and the clutter
// move to the Trash, with the junk item rows of the cleaning log, the pause of an action
// with nothing to do and the detail text of an update-checklist entry.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "junk/model/junk_removal_execution_report.h"
#include "junk/model/removal_mode.h"
#include "platform/fs/no_follow_folder.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_item.h"
#include "shared/async_task.h"
#include "smartcare/cleaning_records.h"
#include "smartcare/smart_care_action_services.h"
#include "smartcare/smart_care_update_metadata.h"

namespace brivane {

inline constexpr std::size_t kJunkLogRowLimit = 12;
inline constexpr std::chrono::milliseconds kEmptyActionPause{850};
inline constexpr int kSmartCareMaxConcurrentRemovals = 6;

// Counted by selected finding, whatever the plan made of it (a finding inside another
// goes with it, a folder removed around a kept finding counts once), so the log adds up
// to the selection: processed + already gone + failed + protected findings.
struct JunkActionTotals {
    std::int64_t processedCount = 0;
    std::int64_t processedSize = 0;
    // Gone before its turn came: nothing of it was removed or freed by this run.
    std::int64_t alreadyGoneCount = 0;
    std::int64_t failedCount = 0;
    // Left in place for safety: refused by the checks, protected, or owned by a running app.
    std::int64_t protectedCount = 0;
    // Of the processed findings, the Trash's contents: they are gone for good.
    std::int64_t trashCount = 0;
    std::int64_t trashSize = 0;
    std::vector<CleaningLogEntry> itemRows;
};

struct JunkActionOutcome {
    JunkActionTotals totals;
    std::optional<JunkRemovalExecutionReport> report;
};

struct ClutterTrashTotals {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    // Files left in place that were to move: the Trash refused them, or they were no
    // longer the file scanned, no longer in the scanned folder, or a link by then.
    std::int64_t failedCount = 0;
    // Protected files left in place.
    std::int64_t protectedCount = 0;
    // A row for each file left in place, with its reason (capped as the junk rows are).
    std::vector<CleaningLogEntry> itemRows;
    // A stop came after some items were already in the Trash; they are counted.
    bool cancelled = false;
    // Nothing was moved: the counts are what would have been.
    bool dryRun = false;
};

using SharedToken = std::shared_ptr<ScanCancellationToken>;
using SharedServices = std::shared_ptr<const SmartCareActionServices>;
using SharedProgressBox = std::shared_ptr<SmartCareProgressBox>;

// The token is cancelled or the running task is.
bool isStopRequested(const SharedToken& token);

// Fails with CancellationError when stopped. Main thread, inside a task.
// `keptFindings` are the findings left unticked: a selected folder holding one is removed
// around it.
Async<JunkActionOutcome> removeJunkItems(std::vector<ScanItem> items,
                                         std::vector<platform::FileURL> keptFindings,
                                         std::string moduleID, std::string moduleName,
                                         RunningAppStance stance, SharedToken token,
                                         SharedProgressBox box, SharedServices services);
Async<ClutterTrashTotals> trashClutterItems(std::vector<ScanItem> items, std::string moduleID,
                                            std::string moduleName, SharedToken token,
                                            SharedProgressBox box, SharedServices services);
Async<void> emptyActionPause(SharedToken token);

// The removal itself, blocking: plan, execute, record, rows.
JunkActionOutcome planAndExecuteJunkRemoval(const std::vector<ScanItem>& fileItems,
                                            const std::vector<platform::FileURL>& keptFindings,
                                            std::int64_t runtimeCount, std::int64_t runtimeBytes,
                                            const std::string& moduleID, RunningAppStance stance,
                                            const SharedToken& token, const SharedProgressBox& box,
                                            const SmartCareActionServices& services);
std::vector<CleaningLogEntry> junkRemovalLogRows(const JunkRemovalExecutionReport& report);
// How the removal went for each finding in `findings`: removed when everything of it that
// ran succeeded, failed when any of it failed or was refused for a refused descendant,
// protected when any of it was kept for safety. A finding nothing ran for counts nowhere.
struct JunkFindingCounts {
    std::int64_t removed = 0;
    // The scanned sizes of the removed findings.
    std::int64_t removedBytes = 0;
    std::int64_t alreadyGone = 0;
    std::int64_t failed = 0;
    std::int64_t protectedCount = 0;
    bool operator==(const JunkFindingCounts&) const = default;
};
JunkFindingCounts countJunkFindings(const std::vector<ScanItem>& findings,
                                    const JunkRemovalExecutionReport& report);
// The trash loop, blocking.
ClutterTrashTotals trashClutterItemsNow(const std::vector<ScanItem>& items,
                                        const SharedToken& token, const SharedProgressBox& box,
                                        const SmartCareActionServices& services);

// The identity a clutter finding is re-checked against before it moves: device, inode
// and size as the scan saw them, as "dev:ino:size".
std::optional<std::string> clutterFileIdentity(const std::string& path);

// The check a clutter finding passes just before it moves: not protected (the deletion
// guard, a link judged where it lies), still the file scanned (the same identity, a
// regular file, not a link) and inside the scanned folder. On success `entry` is the file
// as checked, which the move must still find.
struct ClutterMoveCheck {
    enum class Refusal { none, protectedContent, missing, link, changed, outsideScope };
    Refusal refusal = Refusal::none;
    platform::ExpectedEntry entry;
};
ClutterMoveCheck checkClutterFile(const ScanItem& item, const std::string& scope);
// Why a refused file stays, as its log row says.
std::string clutterRefusalText(ClutterMoveCheck::Refusal refusal);

std::string updateHandoffDetail(const SmartCareUpdateSource& source,
                                const std::optional<std::string>& releaseNotesURL);

}  // namespace brivane
