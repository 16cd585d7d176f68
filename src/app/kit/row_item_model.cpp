/*
 * Presents a platform::RowModel to Qt's views as an item model. An index carries its parent's row
 * id, so a row's own id is looked up from that parent and the position, and an index with its
 * column is built back from a row id. The row model's signals before and after a change become
 * Qt's begin and end calls, which have to come in pairs round it. Reads ask the row model at the
 * time of the call, and a check made in a view is handed on to it.
 */
#include "app/kit/row_item_model.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "app/kit/kit_color.h"
#include "app/kit/symbols.h"

namespace brivane::kit {

using platform::kRootRow;
using platform::RowCheckState;
using platform::RowId;
using platform::RowRange;

namespace {

Qt::CheckState qtCheckState(RowCheckState state) {
    switch (state) {
        case RowCheckState::unchecked:
            return Qt::Unchecked;
        case RowCheckState::mixed:
            return Qt::PartiallyChecked;
        case RowCheckState::checked:
            return Qt::Checked;
    }
    // Reached only by a value outside the enum; with no default above, a compiler can warn of a
    // state left out.
    return Qt::Unchecked;
}

QIcon symbolIcon(const std::string& name, const QColor& color) {
    constexpr int size = 16;
    QPixmap picture(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared before the symbol is drawn on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintSymbol(painter, name, QRectF(0, 0, size, size), size, color);
    return QIcon(picture);
}

}  // namespace

RowItemModel::RowItemModel(platform::RowModel& rows, QObject* parent)
    : QAbstractItemModel(parent), rows_(rows) {
    // An index's internal id is its parent's row id, so a row need not outlive its
    // position for Qt; the model's own ids stay stable for the rest.
    const auto parentIndex = [this](RowId parent) { return indexOf(parent); };
    // Qt needs the begin call while the old rows still stand, so the parent's index is looked up
    // at that moment. Both first and last are inclusive; the end call takes no range, as Qt keeps
    // the one it was given here.
    connections_.emplace_back(rows_.rowsAboutToBeInserted.connect(
        [=, this](const RowRange& r) { beginInsertRows(parentIndex(r.parent), r.first, r.last); }));
    connections_.emplace_back(
        rows_.rowsInserted.connect([this](const RowRange&) { endInsertRows(); }));
    connections_.emplace_back(rows_.rowsAboutToBeRemoved.connect(
        [=, this](const RowRange& r) { beginRemoveRows(parentIndex(r.parent), r.first, r.last); }));
    connections_.emplace_back(
        rows_.rowsRemoved.connect([this](const RowRange&) { endRemoveRows(); }));
    connections_.emplace_back(rows_.rowsChanged.connect([=, this](const RowRange& r) {
        const QModelIndex p = parentIndex(r.parent);
        // Reports whole rows, from the first column to the last: with 3 columns the far corner is
        // column 2.
        emit dataChanged(index(r.first, 0, p), index(r.last, columnCount(p) - 1, p));
    }));
    connections_.emplace_back(rows_.aboutToReset.connect([this] { beginResetModel(); }));
    connections_.emplace_back(rows_.didReset.connect([this] { endResetModel(); }));
}

RowId RowItemModel::rowId(const QModelIndex& index) const {
    if (!index.isValid()) {
        return kRootRow;
    }
    // A top-level index carries kRootRow, so position 2 there asks for the third top-level row.
    // The other methods read kRootRow from a valid index as a row that is not there.
    return rows_.childRow(static_cast<RowId>(index.internalId()), index.row());
}

QModelIndex RowItemModel::indexOf(RowId row, int column) const {
    if (row == kRootRow) {
        return {};
    }
    const int position = rows_.rowIndex(row);
    // A row the model does not place gets an invalid index.
    if (position < 0) {
        return {};
    }
    return createIndex(position, column, static_cast<quintptr>(rows_.parentRow(row)));
}

QModelIndex RowItemModel::index(int row, int column, const QModelIndex& parent) const {
    // Views ask for every top-level row as they lay out: those skip the parent's lookups.
    const RowId parentRow = rowId(parent);
    // Children hang from column 0 only. A valid parent that resolves to kRootRow no longer names a
    // row; without that test it would be given the top-level rows as its children. The row count
    // is asked last, once the cheaper tests have passed.
    if (row < 0 || column < 0 || column >= rows_.columnCount() ||
        (parent.isValid() && (parent.column() > 0 || parentRow == kRootRow)) ||
        row >= rows_.rowCount(parentRow)) {
        return {};
    }
    return createIndex(row, column, static_cast<quintptr>(parentRow));
}

QModelIndex RowItemModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    // The id in the child is already its parent's, so the child itself needs no lookup; for a
    // top-level row it is kRootRow, which gives the invalid index Qt expects.
    return indexOf(static_cast<RowId>(child.internalId()));
}

int RowItemModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    const RowId row = rowId(parent);
    // The same guard as in index(): otherwise an index whose row is gone would report the count of
    // top-level rows.
    if (parent.isValid() && row == kRootRow) {
        return 0;
    }
    return rows_.rowCount(row);
}

bool RowItemModel::hasChildren(const QModelIndex& parent) const {
    // Asked first, so a row that cannot have children is answered without counting them.
    if (parent.isValid() && !rows_.mayHaveChildren(rowId(parent))) {
        return false;
    }
    return rowCount(parent) > 0 && rows_.columnCount() > 0;
}

int RowItemModel::columnCount(const QModelIndex&) const {
    return rows_.columnCount();
}

QVariant RowItemModel::data(const QModelIndex& index, int role) const {
    const RowId row = rowId(index);
    if (row == kRootRow) {
        return {};
    }
    // Answered before the cell is fetched, as the id needs none of its contents.
    if (role == RowIdRole) {
        return QVariant::fromValue<quint64>(row);
    }
    const platform::RowCell cell = rows_.cell(row, index.column());
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(cell.text);
        case Qt::ToolTipRole:
            // Paths and names from disk: shown as written, never as rich text.
            return cell.toolTip.empty() ? QVariant()
                                        : plainToolTip(QString::fromStdString(cell.toolTip));
        case Qt::CheckStateRole:
            // An invalid QVariant, unlike Qt::Unchecked, tells the view to draw no check box at
            // all.
            return cell.check ? QVariant(qtCheckState(*cell.check)) : QVariant();
        case Qt::DecorationRole:
            return cell.symbol.empty() ? QVariant()
                                       : QVariant(symbolIcon(cell.symbol, symbolColor_));
        case SymbolRole:
            return cell.symbol.empty() ? QVariant() : QString::fromStdString(cell.symbol);
        default:
            return {};
    }
}

bool RowItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const RowId row = rowId(index);
    if (row == kRootRow || role != Qt::CheckStateRole) {
        return false;
    }
    // Whatever is neither Checked nor PartiallyChecked counts as unchecked, a value that does not
    // convert to a number included, since toInt() then gives 0.
    const auto state = static_cast<Qt::CheckState>(value.toInt());
    const RowCheckState check = state == Qt::Checked            ? RowCheckState::checked
                                : state == Qt::PartiallyChecked ? RowCheckState::mixed
                                                                : RowCheckState::unchecked;
    // The row model announces the change itself when it takes it.
    return rows_.setCheck(row, index.column(), check);
}

Qt::ItemFlags RowItemModel::flags(const QModelIndex& index) const {
    const RowId row = rowId(index);
    if (row == kRootRow) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Asked for each column, so one row can have a check box in one cell and none in the next.
    if (rows_.isCheckable(row, index.column())) {
        flags |= Qt::ItemIsUserCheckable;
    }
    // A tree view then lays the row out without asking for its children.
    if (!rows_.mayHaveChildren(row)) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

QVariant RowItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column titles' text is given; vertical headers, other roles and sections out of
    // range get nothing, so headerText is called only with a column that exists.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount()) {
        return {};
    }
    return QString::fromStdString(rows_.headerText(section));
}

}  // namespace brivane::kit
