// The rows of a run: one task each, with its live state, in the run's order. The task
// list of a running run and the recap of a finished one show them; as the run moves on,
// each row changes in place.
#pragma once

#include <vector>

#include "performance/viewmodel/performance_view_model_types.h"
#include "platform/observe/flat_list_model.h"

namespace brivane {

class PerformanceExecutionRowListModel final
    : public platform::FlatListModel<PerformanceExecutionRowProgress> {
  public:
    // Follows the run's rows; a different run's rows replace them.
    void show(const std::vector<PerformanceExecutionRowProgress>& rows);
    // Whether a row is running now: its indicator turns, so the view redraws it.
    bool hasRunningRow() const;

  protected:
    platform::RowCell describe(const PerformanceExecutionRowProgress& row,
                               int column) const override;
};

}  // namespace brivane
