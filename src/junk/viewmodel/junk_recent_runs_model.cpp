/*
 * Fills one history cell by column: the origin, status and summary are worded by shared text
 * functions, the recorded time is shown as the digest stores it, and an unknown column leaves the
 * cell empty.
 */
#include "junk/viewmodel/junk_recent_runs_model.h"

#include "junk/viewmodel/junk_removal_history_texts.h"

namespace brivane {

platform::RowCell JunkRecentRunsModel::describe(const JunkRemovalRunDigest& run, int column) const {
    platform::RowCell cell;
    switch (column) {
        case origin:
            cell.text = removalRunOriginLabel(run.origin);
            break;
        case status:
            cell.text = removalRunStatusText(run);
            break;
        case summary:
            cell.text = removalRunSummaryText(run);
            break;
        case recordedAt:
            cell.text = run.recordedAt;
            break;
        default:
            break;
    }
    return cell;
}

}  // namespace brivane
