/*
 * Feeds a run's progress rows to the list views, changing rows in place where it can, and gives
 * each row its text and tooltip.
 */
#include "performance/viewmodel/performance_execution_row_list_model.h"

#include <algorithm>

#include "performance/viewmodel/performance_flat_rows.h"
#include "performance/viewmodel/performance_screen_values.h"

namespace brivane {

void PerformanceExecutionRowListModel::show(
    const std::vector<PerformanceExecutionRowProgress>& rows) {
    // Rows match by id alone, so a row whose state moved on is still the same item and is replaced
    // in place instead of resetting the list.
    showFlatRows(*this, rows,
                 [](const PerformanceExecutionRowProgress& shown,
                    const PerformanceExecutionRowProgress& next) { return shown.id == next.id; });
}

bool PerformanceExecutionRowListModel::hasRunningRow() const {
    for (int i = 0; i < size(); ++i) {
        if (at(i).state == PerformanceExecutionRowProgress::State::running)
            return true;
    }
    return false;
}

platform::RowCell PerformanceExecutionRowListModel::describe(
    const PerformanceExecutionRowProgress& row, int) const {
    platform::RowCell cell;
    cell.text = row.title;
    // A row without a tooltip gets an empty one.
    cell.toolTip = executionRowToolTip(row).value_or("");
    return cell;
}

}  // namespace brivane
