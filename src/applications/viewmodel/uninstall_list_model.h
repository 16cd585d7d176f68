// The rows of the uninstall list: one per application the list shows, in its order, with
// its check box (the application's selection state), and its size.
#pragma once

#include <vector>

#include "applications/model/application_model.h"
#include "platform/observe/list_model.h"

namespace brivane {

class ApplicationsViewModel;

// A row points at its application in the view model's report instead of holding a copy:
// a hundred thousand copies made each time the list is sorted took most of the sort.
struct UninstallRow {
    const ApplicationModel* app = nullptr;
};

class UninstallListModel final : public platform::ListModel<UninstallRow> {
  public:
    enum Column { nameColumn = 0, sizeColumn = 1 };

    explicit UninstallListModel(ApplicationsViewModel& viewModel) : viewModel_(viewModel) {}

    int columnCount() const override { return 2; }
    std::string headerText(int column) const override;
    // The check box of the name column toggles the application's selection.
    bool setCheck(platform::RowId row, int column, platform::RowCheckState state) override;

    // The application shown at a position.
    const ApplicationModel& app(int position) const { return *at(position).app; }

    // Brings the rows in line with the list: one reset when the applications or their
    // order changed, else a change for each row whose value or selection changed. The
    // applications are the view model's own: the rows point at them until the next refresh,
    // which comes whenever they are replaced.
    void refresh(const std::vector<const ApplicationModel*>& apps);

  protected:
    platform::RowCell describe(const UninstallRow& row, int column) const override;

  private:
    ApplicationsViewModel& viewModel_;
    std::vector<platform::RowCheckState> checks_;
};

}  // namespace brivane
