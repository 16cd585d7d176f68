#include "performance/viewmodel/performance_task_list_model.h"

namespace brivane {

void PerformanceTaskListModel::show(std::vector<PerformanceTaskRow> rows) {
    bool sameTasks = static_cast<int>(rows.size()) == size();
    for (int i = 0; sameTasks && i < size(); ++i)
        sameTasks = at(i).task->id() == rows[static_cast<std::size_t>(i)].task->id();
    if (!sameTasks) {
        assign(std::move(rows));
        return;
    }
    // Only selections changed: a view keeps its scroll position and focus.
    for (int i = 0; i < size(); ++i) {
        if (!(at(i) == rows[static_cast<std::size_t>(i)]))
            replaceAt(i, std::move(rows[static_cast<std::size_t>(i)]));
    }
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
