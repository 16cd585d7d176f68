// Shows any row model (a view model's list or tree) in a Qt item view: the structure and
// every announced change pass through as the item model's own. The row's id is there for
// delegates that ask their view model for more.
#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <vector>

#include "platform/core/signal.h"
#include "platform/observe/row_model.h"

namespace brivane::kit {

class RowItemModel final : public QAbstractItemModel {
    Q_OBJECT
  public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,  // quint64
        SymbolRole,                    // QString, the symbol name
    };

    // The row model must outlive this adapter or be destroyed after it.
    explicit RowItemModel(platform::RowModel& rows, QObject* parent = nullptr);

    platform::RowId rowId(const QModelIndex& index) const;
    QModelIndex indexOf(platform::RowId row, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The colour symbols are drawn in for the decoration role.
    void setSymbolColor(const QColor& color) { symbolColor_ = color; }

  private:
    platform::RowModel& rows_;
    std::vector<platform::ScopedConnection> connections_;
    QColor symbolColor_ = Qt::white;
};

}  // namespace brivane::kit
