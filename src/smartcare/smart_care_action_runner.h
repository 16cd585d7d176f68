// Runs a module's clean action on the findings the user kept selected and returns its
// result with the rows of its cleaning log: the clutter move to the Trash, the junk
// removal, the performance tasks run through the task executor, and the update
// checklist. Also the texts of the summary rows and of the card after a clean.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_task_kind.h"
#include "junk/model/removal_mode.h"
#include "scan/scan_engine_result.h"
#include "shared/async_task.h"
#include "smartcare/cleaning_records.h"
#include "smartcare/smart_care_clean_actions.h"

namespace brivane {

struct SmartCareModuleAction {
    enum class Case {
        trashDefaultSelectedFiles,
        removeDefaultSelectedFiles,
        markDone,
        prepareUpdateChecklist,
    };
    Case kind = Case::markDone;
    // The module's second summary line after a successful run.
    std::string resultLine2;

    bool operator==(const SmartCareModuleAction&) const = default;
};

struct SmartCareActionRun {
    SmartCareRunResult result;
    std::vector<CleaningLogEntry> rows;
};

inline constexpr std::chrono::milliseconds kPerformanceTaskPace{600};
inline constexpr std::chrono::milliseconds kUpdateChecklistPause{350};

// Fails with CancellationError when the token or the task is cancelled.
Async<SmartCareActionRun> runSmartCareAction(SmartCareModuleAction action,
                                             std::optional<ScanEngineResult> scanResult,
                                             std::string moduleID, std::string moduleName,
                                             SharedToken token, SharedProgressBox box,
                                             RunningAppStance stance, SharedServices services);

// The card's second line after a remove (or the performance tasks): failures and
// protected items first; after a dry run, the result's dry-run line.
std::string cleanResultSubtitle(const SmartCareRunResult& result);
// The junk card's line after its removal: cleanResultSubtitle, then what it emptied of
// the Trash, apart ("Cleaned · Emptied the Trash: 6 items, 381 KB").
std::string removeResultSubtitle(const SmartCareRunResult& result);
// The same after the clutter move: "Moved to Trash", with how many files were not moved.
std::string clutterResultSubtitle(const SmartCareRunResult& result);
// What a dry run of the action says instead of its result line: nothing was done.
std::string dryRunResultLine(SmartCareModuleAction::Case action);
std::string successCountPhrase(std::int64_t count);
std::string failureCountPhrase(std::int64_t count);
std::string protectedCountPhrase(std::int64_t count);
std::string itemCountPhrase(std::int64_t count);
// "1.2 GB · 3 items", "3 items", or "No actionable items" when there is nothing to show.
std::string summaryRowDetail(std::int64_t count, std::int64_t bytes, bool hasWork);
// The junk clean's log row saying the audit journal lacks part of the run; none when it
// holds all of it.
std::optional<CleaningLogEntry> junkJournalIncompleteRow(const JunkRemovalExecutionReport& report);
// A module's summary row: failed when any item failed, "n protected" when some were kept,
// success when something was done, skipped when nothing was.
CleaningOutcome summaryVerdict(std::int64_t processed, std::int64_t failed,
                               std::int64_t protectedCount);

std::optional<PerformanceTaskKind> performanceTaskKindForTitle(const std::string& title);
std::string performanceSymbolForTitle(const std::string& title);

}  // namespace brivane
