// Lists of records a user can put back or let go. Each record row ends in two painted
// buttons, Remove and Restore; rows without buttons (a section's heading) may stand
// between records. The delegate lays a record out and lets the screen paint it in its own
// look; the list takes the buttons' presses from the mouse and the keyboard (Up and Down
// pick a record, Left and Right its button, Space presses it), so no row has a widget.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace brivane::kit {

enum class RecoveryRowPart { remove, restore };

// Where a record's pieces lie, in the coordinates of its item rectangle.
struct RecoveryRowLayout {
    QRect tile;  // the row less the room left below it
    QRect text;  // what the buttons leave at the leading edge, inside the padding
    QRect remove;
    QRect restore;
    // The button the keyboard is on, while the list has the keyboard's focus on this row.
    std::optional<RecoveryRowPart> focused;
};

struct RecoveryRowButtonSizes {
    QSize remove;
    QSize restore;
};

// What one screen's rows differ in: their room, their heights, their look and texts.
struct RecoveryRowLook {
    int padX = 12;       // from the tile's sides to the text and the buttons
    int padY = 12;       // from the tile's top and bottom to the text
    int buttonGap = 12;  // between the two buttons, and between the text and them
    int spacing = 0;     // blank room under each row's tile
    // A row's height, its spacing included.
    std::function<int(int row)> rowHeight;
    // A record's two button sizes; none for a row without buttons.
    std::function<std::optional<RecoveryRowButtonSizes>(int row)> buttonSizes;
    std::function<void(QPainter&, const QModelIndex&, const RecoveryRowLayout&)> paintRecord;
    // Optional: a row without buttons.
    std::function<void(QPainter&, const QModelIndex&, const QRect& item)> paintHeading;
    // Optional: whether a record's button takes a press (unset, each one does).
    std::function<bool(int row, RecoveryRowPart)> enabled;
    // Optional: a record's tooltip over a button or (none) over the rest of the row; an
    // empty text shows none. Unset, the item model's tooltip is shown.
    std::function<QString(int row, std::optional<RecoveryRowPart>)> toolTip;
};

class RecoveryRowList;

class RecoveryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    RecoveryRowDelegate(RecoveryRowList* list, RecoveryRowLook look);

    // None for a row without buttons.
    std::optional<RecoveryRowLayout> layout(const QRect& item, int row) const;
    const RecoveryRowLook& look() const { return look_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    RecoveryRowList* list_;
    RecoveryRowLook look_;
};

// The rows of a recovery list, painted by a RecoveryRowDelegate over the model it is given;
// tells a press on a record's button.
class RecoveryRowList : public QListView {
    Q_OBJECT
  public:
    using Part = RecoveryRowPart;

    explicit RecoveryRowList(RecoveryRowLook look, QWidget* parent = nullptr);

    bool isRecord(int row) const;
    Part focusedPart() const { return part_; }
    // The button the keyboard is on in `row`, if the list has the keyboard's focus there.
    std::optional<Part> keyboardPart(int row) const;
    // Where a record's button lies, in the view's coordinates; empty for other rows.
    QRect partRect(int row, Part part) const;
    // Presses a record's button, as a click on it does; a disabled one does nothing.
    void press(int row, Part part);

  signals:
    void pressed(int row, kit::RecoveryRowPart part);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void moveToRecord(int from, int step);

    RecoveryRowDelegate* delegate_;
    Part part_ = Part::restore;
    bool keyboardFocus_ = false;
};

}  // namespace brivane::kit
