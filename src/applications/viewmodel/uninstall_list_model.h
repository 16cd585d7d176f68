// The rows of the uninstall list: one per application the list shows, in its order, with
// its check box (the application's selection state), and its size.
#pragma once

#include <vector>

#include "applications/model/application_model.h"
#include "platform/observe/list_model.h"

namespace brivane {

class ApplicationsViewModel;

class UninstallListModel final : public platform::ListModel<ApplicationModel> {
  public:
    enum Column { nameColumn = 0, sizeColumn = 1 };

    explicit UninstallListModel(ApplicationsViewModel& viewModel) : viewModel_(viewModel) {}

    int columnCount() const override { return 2; }
    std::string headerText(int column) const override;
    // The check box of the name column toggles the application's selection.
    bool setCheck(platform::RowId row, int column, platform::RowCheckState state) override;

    // Brings the rows in line with the list: one reset when the applications or their
    // order changed, else a change for each row whose value or selection changed.
    void refresh(std::vector<ApplicationModel> apps);

  protected:
    platform::RowCell describe(const ApplicationModel& app, int column) const override;

  private:
    ApplicationsViewModel& viewModel_;
    std::vector<platform::RowCheckState> checks_;
};

}  // namespace brivane
