// The outcomes of the removal run as rows, in processing order, for the cleanup card's
// log: the file name, its folder, its size and what happened to it.
#pragma once

#include <string>

#include "clutter/viewmodel/clutter_cleanup.h"
#include "platform/observe/list_model.h"

namespace brivane {

class ClutterCleanupOutcomeList final
    : public platform::ListModel<ClutterCleanupPresentation::Outcome> {
  public:
    enum Column { nameColumn = 0, folderColumn = 1, sizeColumn = 2, resultColumn = 3 };

    int columnCount() const override { return 4; }
    std::string headerText(int column) const override;

  protected:
    platform::RowCell describe(const ClutterCleanupPresentation::Outcome& outcome,
                               int column) const override;
};

}  // namespace brivane
