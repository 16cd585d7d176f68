// The rows of the detail manager's list: the shown tasks of one category in their
// order, each with whether it is selected, in one vector (the list may be long).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "helper/model/performance_task.h"
#include "platform/observe/flat_list_model.h"

namespace brivane {

struct PerformanceTaskRow {
    // Shared with the view model's list of visible tasks: a row costs no copy of its task,
    // and two rows are the same task exactly when they point at the same one.
    std::shared_ptr<const PerformanceTask> task;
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

    // Replaces the rows; unchanged rows are kept, changed ones announced one by one when
    // the tasks are the same in the same order.
    void show(std::vector<PerformanceTaskRow> rows);

  protected:
    platform::RowCell describe(const PerformanceTaskRow& row, int column) const override;
};

}  // namespace brivane
