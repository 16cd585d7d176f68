// The rows of the detail manager's list: the shown tasks of one category in their
// order, each with whether it is selected, in one vector (the list may be long).
#pragma once

#include <string>
#include <vector>

#include "helper/model/performance_task.h"
#include "platform/observe/flat_list_model.h"

namespace brivane {

struct PerformanceTaskRow {
    // Points into the view model's list of visible tasks: a row costs no copy of its task.
    // That list lives as long as the rows; whenever it is made again, the rows are too.
    const PerformanceTask* task = nullptr;
    bool selected = false;
    // Whether the user may change the check box.
    bool selectable = false;
    // A restart of this background item runs now.
    bool restartInFlight = false;

    bool operator==(const PerformanceTaskRow&) const = default;
};

class PerformanceTaskListModel final : public platform::FlatListModel<PerformanceTaskRow> {
  public:
    enum Column { titleColumn = 0, subtitleColumn = 1 };

    int columnCount() const override { return 2; }

    // Replaces the rows. Over the same list of tasks, unchanged rows are kept and changed
    // ones announced one by one when the tasks are the same in the same order; rows over
    // a list made anew replace them all, and the old rows are not read again.
    void show(std::vector<PerformanceTaskRow> rows, bool sameList);

  protected:
    platform::RowCell describe(const PerformanceTaskRow& row, int column) const override;
};

}  // namespace brivane
