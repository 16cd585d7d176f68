// A row model of one flat list that is only ever replaced whole or changed row by row in
// place, for lists of many rows: the values lie in one vector and a row's id follows from
// its position, so filling it costs one allocation instead of one node per row. Each fill
// gives its rows ids never used before, so no id outlives its row.
#pragma once

#include <utility>
#include <vector>

#include "platform/observe/row_model.h"

namespace brivane::platform {

template <class T>
class FlatListModel : public RowModel {
  public:
    int rowCount(RowId parent) const override { return parent == kRootRow ? size() : 0; }
    RowId childRow(RowId parent, int position) const override {
        return parent == kRootRow && position >= 0 && position < size()
                   ? firstId_ + static_cast<RowId>(position)
                   : kRootRow;
    }
    RowId parentRow(RowId) const override { return kRootRow; }
    bool mayHaveChildren(RowId) const override { return false; }
    int rowIndex(RowId row) const override {
        return row >= firstId_ && row - firstId_ < values_.size() ? static_cast<int>(row - firstId_)
                                                                  : -1;
    }
    RowCell cell(RowId row, int column) const final {
        const int position = rowIndex(row);
        return position >= 0 ? describe(values_[static_cast<std::size_t>(position)], column)
                             : RowCell{};
    }
    bool isCheckable(RowId row, int column) const final {
        const int position = rowIndex(row);
        return position >= 0 &&
               describesCheckable(values_[static_cast<std::size_t>(position)], column);
    }

    int size() const { return static_cast<int>(values_.size()); }
    const T& at(int position) const { return values_.at(static_cast<std::size_t>(position)); }
    RowId idAt(int position) const { return childRow(kRootRow, position); }

    void replaceAt(int position, T value) {
        values_.at(static_cast<std::size_t>(position)) = std::move(value);
        announceRowsChanged(kRootRow, position, position);
    }
    // Every row replaced by `values`, as one reset.
    void assign(std::vector<T> values) {
        beginReset();
        firstId_ += static_cast<RowId>(values_.size());
        values_ = std::move(values);
        endReset();
    }
    void clear() { assign({}); }

  protected:
    virtual RowCell describe(const T& value, int column) const = 0;
    virtual bool describesCheckable(const T& value, int column) const {
        return describe(value, column).checkable;
    }

  private:
    std::vector<T> values_;
    RowId firstId_ = kRootRow + 1;
};

}  // namespace brivane::platform
