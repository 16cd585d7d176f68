// The base of every view model that shows rows, as a list or as a tree: a list is a tree
// whose rows have no children. A subclass answers the structure queries and announces each
// change (rows inserted, removed or changed, or everything reset) between a begin and an end
// call, so a view can follow it row by row. checkConsistency() is what tests assert after
// every mutation: it checks the structure's own links and, once the audit is on, that every
// announcement matched what the subclass answers afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/signal.h"

namespace brivane::platform {

// Names one row for as long as it exists; a removed row's id is never reused. kRootRow
// names the invisible root whose children are the top-level rows.
using RowId = std::uint64_t;
inline constexpr RowId kRootRow = 0;

enum class RowCheckState : std::uint8_t { unchecked, mixed, checked };

// What one cell of a row shows. Views draw what is set and ignore the rest.
struct RowCell {
    std::string text = {};
    std::string toolTip = {};
    // A symbol name, drawn by the UI kit.
    std::string symbol = {};
    // A check box, when set.
    std::optional<RowCheckState> check = {};
    // Whether the user may change the check box (through setCheck).
    bool checkable = false;

    bool operator==(const RowCell&) const = default;
};

// The rows first..last (inclusive) under parent.
struct RowRange {
    RowId parent = kRootRow;
    int first = 0;
    int last = -1;

    bool operator==(const RowRange&) const = default;
};

class RowModel {
  public:
    RowModel() = default;
    virtual ~RowModel() = default;
    RowModel(const RowModel&) = delete;
    RowModel& operator=(const RowModel&) = delete;

    // The structure. childRow gives kRootRow for a position out of range; rowIndex gives
    // -1 for a row that does not exist.
    virtual int rowCount(RowId parent) const = 0;
    virtual RowId childRow(RowId parent, int position) const = 0;
    virtual RowId parentRow(RowId row) const = 0;
    virtual int rowIndex(RowId row) const = 0;

    // False for a row that has no children and can never be given any, which a view may
    // then skip asking about as it lays out; a list's rows answer false.
    virtual bool mayHaveChildren(RowId /*row*/) const { return true; }

    virtual int columnCount() const { return 1; }
    virtual std::string headerText(int /*column*/) const { return {}; }
    virtual RowCell cell(RowId row, int column) const = 0;
    // cell(row, column).checkable, which a view asks of every row as it lays out: a model
    // answers it without making the cell's texts.
    virtual bool isCheckable(RowId row, int column) const { return cell(row, column).checkable; }
    // The user changed a check box; false when the row takes no such change.
    virtual bool setCheck(RowId /*row*/, int /*column*/, RowCheckState /*state*/) { return false; }

    // Sent before and after each change, on the thread that changes the model (the main
    // thread for every view model). Between the two the structure is not to be read.
    Signal<const RowRange&> rowsAboutToBeInserted;
    Signal<const RowRange&> rowsInserted;
    Signal<const RowRange&> rowsAboutToBeRemoved;
    Signal<const RowRange&> rowsRemoved;
    Signal<const RowRange&> rowsChanged;
    Signal<> aboutToReset;
    Signal<> didReset;

    // From now on every announcement is checked against the structure it claims; starts
    // from a snapshot of the rows as they are.
    void enableAudit();
    // Empty when the structure is sound and, with the audit on, every announcement so far
    // matched it; otherwise one line per fault.
    std::string checkConsistency() const;

  protected:
    // Announcements. Insertions and removals name a range under one parent and come in
    // begin/end pairs around the change; a reset wraps any number of changes, which are
    // then not announced one by one.
    void beginInsertRows(RowId parent, int first, int last);
    void endInsertRows();
    void beginRemoveRows(RowId parent, int first, int last);
    void endRemoveRows();
    void announceRowsChanged(RowId parent, int first, int last);
    void beginReset();
    void endReset();
    bool isResetting() const { return resetDepth_ > 0; }

  private:
    enum class Pending { none, insert, remove };

    void snapshot(RowId parent);
    void dropSnapshot(RowId row);
    void note(std::string fault) const;
    bool rangeWithin(const RowRange& range, int count, const char* what) const;

    Pending pending_ = Pending::none;
    RowRange pendingRange_;
    int resetDepth_ = 0;
    bool audit_ = false;
    // The audit's picture of the structure: each known parent's children, in order.
    std::unordered_map<RowId, std::vector<RowId>> known_;
    mutable std::vector<std::string> faults_;
};

}  // namespace brivane::platform
