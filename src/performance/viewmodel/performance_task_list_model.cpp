/*
 * Feeds the detail manager's list: show either swaps in a whole new set of rows or hands them over
 * to be compared with the shown ones, and describe turns a row into the cell of a column.
 */
#include "performance/viewmodel/performance_task_list_model.h"

#include "performance/viewmodel/performance_flat_rows.h"

namespace brivane {

void PerformanceTaskListModel::show(std::vector<PerformanceTaskRow> rows, bool sameList) {
    if (!sameList) {
        assign(std::move(rows));
        return;
    }
    // The same tasks in the same order: only selections or restarts changed.
    showFlatRows(*this, std::move(rows),
                 [](const PerformanceTaskRow& shown, const PerformanceTaskRow& next) {
                     // Compares addresses, not contents, so a match means something only while
                     // both sets of rows point into the same list of tasks.
                     return shown.task == next.task;
                 });
}

platform::RowCell PerformanceTaskListModel::describe(const PerformanceTaskRow& row,
                                                     int column) const {
    platform::RowCell cell;
    if (column == titleColumn) {
        cell.text = row.task->title();
        cell.check =
            row.selected ? platform::RowCheckState::checked : platform::RowCheckState::unchecked;
        cell.checkable = row.selectable;
    } else if (column == subtitleColumn) {
        cell.text = row.task->subtitle();
        cell.toolTip = row.task->targetPath();
    }
    return cell;
}

}  // namespace brivane
