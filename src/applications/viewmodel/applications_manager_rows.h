// The row models of the manager's other lists: the updates (report order, checked when
// selected), the leftovers of the current sidebar (a sorted copy, with check state) and the
// extensions of the chosen kind. The view model keeps them in step with its state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "applications/engine/applications_report.h"
#include "applications/model/extension_item.h"
#include "platform/observe/flat_list_model.h"
#include "platform/observe/list_model.h"

namespace brivane {

class ApplicationsViewModel;
enum class LeftoverSortKey : std::uint8_t;

// Brings the rows in line with `values`: one reset when the identities or their order
// changed, else a change for each row whose value changed.
template <class Rows, class T, class SameIdentity>
void syncListRows(Rows& rows, std::vector<T> values, SameIdentity same) {
    bool sameRows = static_cast<int>(values.size()) == rows.size();
    for (int i = 0; sameRows && i < rows.size(); ++i)
        sameRows = same(rows.at(i), values[static_cast<std::size_t>(i)]);
    if (!sameRows) {
        rows.assign(std::move(values));
        return;
    }
    for (int i = 0; i < rows.size(); ++i)
        if (!(rows.at(i) == values[static_cast<std::size_t>(i)]))
            rows.replaceAt(i, std::move(values[static_cast<std::size_t>(i)]));
}

struct UpdateRow {
    AvailableUpdate update;
    bool checked = false;
    bool shown = false;  // the update the detail shows
    bool operator==(const UpdateRow&) const = default;
};

class UpdateListModel final : public platform::ListModel<UpdateRow> {
  public:
    explicit UpdateListModel(ApplicationsViewModel& viewModel) : viewModel_(viewModel) {}
    // The check box toggles the update's selection.
    bool setCheck(platform::RowId row, int column, platform::RowCheckState state) override;
    void refresh();

  protected:
    platform::RowCell describe(const UpdateRow& row, int column) const override;

  private:
    ApplicationsViewModel& viewModel_;
};

// One orphan group or one installer file of the report, as its row shows it; the texts
// are read from the report through the model.
struct LeftoverRow {
    bool orphan = false;
    int index = 0;  // in the report's list
    std::int64_t size = 0;
    bool checked = false;
    bool operator==(const LeftoverRow&) const = default;
};

// The list as shown: a stable sort of a copy by key and direction, no second key; the
// report itself keeps its order. A flat list: 100,000 installers cost one vector, not a
// node each, whenever the order changes.
class LeftoversListModel final : public platform::FlatListModel<LeftoverRow> {
  public:
    explicit LeftoversListModel(ApplicationsViewModel& viewModel) : viewModel_(viewModel) {}
    int columnCount() const override { return 2; }
    // The row toggles its item's selection.
    bool setCheck(platform::RowId row, int column, platform::RowCheckState state) override;
    // Sorts again only when the list, the sidebar, the key or the direction changed; else
    // only the check states follow.
    void refresh();

    // The group's id or the installer's path; the name shown; an orphan's subtitle.
    std::string keyAt(int position) const;
    std::string nameAt(int position) const;
    std::string subtitleAt(int position) const;

  protected:
    platform::RowCell describe(const LeftoverRow& row, int column) const override;

  private:
    std::string name(const LeftoverRow& row) const;

    ApplicationsViewModel& viewModel_;
    // What the sorted order was made from.
    std::uint64_t sortedRevision_ = ~std::uint64_t{0};
    int sortedSidebar_ = -1;
    int sortedKey_ = -1;
    bool sortedAscending_ = false;
    std::vector<LeftoverRow> sorted_;
    // The names' collation keys by report position, made on the first sort by name.
    std::vector<std::string> nameKeys_;
};

class ExtensionListModel final : public platform::ListModel<ExtensionItem> {
  public:
    explicit ExtensionListModel(ApplicationsViewModel& viewModel) : viewModel_(viewModel) {}
    int columnCount() const override { return 2; }
    void refresh();

  protected:
    platform::RowCell describe(const ExtensionItem& item, int column) const override;

  private:
    ApplicationsViewModel& viewModel_;
};

}  // namespace brivane
