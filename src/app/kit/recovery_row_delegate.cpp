/*
 * Paints rows that end in two buttons and turns mouse and key input into presses on them.
 * RecoveryRowDelegate::layout is the one source of the buttons' rectangles: painting, tooltips and
 * the list's hit test go through it, so a button is pressed where it is drawn. The delegate in
 * turn asks the list which button the keyboard is on. Mouse and keyboard meet in
 * RecoveryRowList::press, which drops a press on a disabled button and otherwise emits the signal.
 */
#include "app/kit/recovery_row_delegate.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"

namespace brivane::kit {

RecoveryRowDelegate::RecoveryRowDelegate(RecoveryRowList* list, RecoveryRowLook look)
    : QStyledItemDelegate(list), list_(list), look_(std::move(look)) {}

std::optional<RecoveryRowLayout> RecoveryRowDelegate::layout(const QRect& item, int row) const {
    const auto sizes = look_.buttonSizes(row);
    if (!sizes)
        return std::nullopt;
    RecoveryRowLayout out;
    out.tile = item.adjusted(0, 0, 0, -look_.spacing);
    // Kept off QRect::center(), which rounds toward zero and so moves the buttons a pixel
    // on rows scrolled above the top.
    const int middle = out.tile.top() + (out.tile.height() - 1) / 2;
    // QRect::right() is the last pixel inside, hence the + 1: with a tile over 0 to 399, a padding
    // of 12 and a button 80 wide, the button covers 308 to 387 and leaves 12 pixels free.
    out.restore = QRect(out.tile.right() - look_.padX - sizes->restore.width() + 1,
                        middle - sizes->restore.height() / 2, sizes->restore.width(),
                        sizes->restore.height());
    out.remove =
        QRect(out.restore.left() - look_.buttonGap - sizes->remove.width(),
              middle - sizes->remove.height() / 2, sizes->remove.width(), sizes->remove.height());
    const int left = out.tile.left() + look_.padX;
    // A row too narrow for its buttons gets a text width of 0, not a negative one.
    out.text = QRect(left, out.tile.top() + look_.padY,
                     std::max(0, out.remove.left() - look_.buttonGap - left),
                     out.tile.height() - 2 * look_.padY);
    out.focused = list_->keyboardPart(row);
    return out;
}

void RecoveryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (!index.isValid())
        return;
    // One painter serves row after row, so whatever pen, font or clip the look's functions set
    // must not reach the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (const auto record = layout(option.rect, index.row()))
        look_.paintRecord(*painter, index, *record);
    else if (look_.paintHeading)
        look_.paintHeading(*painter, index, option.rect);
    painter->restore();
}

QSize RecoveryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Called without a check, as buttonSizes and paintRecord are: a look has to set these three,
    // since an empty std::function throws when called.
    return {0, look_.rowHeight(index.row())};
}

bool RecoveryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!look_.toolTip || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    if (const auto record = layout(option.rect, index.row())) {
        std::optional<RecoveryRowPart> over;
        if (record->remove.contains(event->pos()))
            over = RecoveryRowPart::remove;
        else if (record->restore.contains(event->pos()))
            over = RecoveryRowPart::restore;
        tip = look_.toolTip(index.row(), over);
    }
    // Rows without buttons end here too. Hiding takes down a tip still up from another row, and
    // true keeps the default handling from showing the model's own.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), plainToolTip(tip), view->viewport(), option.rect);
    return true;
}

RecoveryRowList::RecoveryRowList(RecoveryRowLook look, QWidget* parent)
    : QListView(parent), delegate_(new RecoveryRowDelegate(this, std::move(look))) {
    setFrameShape(QFrame::NoFrame);
    // Nothing is ever selected; the current index alone tells which row the keyboard is on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    // A view does not take ownership of its delegate; this one goes with the list, which is its
    // parent.
    setItemDelegate(delegate_);
}

// The bounds are tested first, so buttonSizes is asked only about rows the model has. An invalid
// index gives row -1, which is no record.
bool RecoveryRowList::isRecord(int row) const {
    return model() != nullptr && row >= 0 && row < model()->rowCount() &&
           delegate_->look().buttonSizes(row).has_value();
}

std::optional<RecoveryRowPart> RecoveryRowList::keyboardPart(int row) const {
    if (keyboardFocus_ && hasFocus() && currentIndex().row() == row)
        return part_;
    return std::nullopt;
}

QRect RecoveryRowList::partRect(int row, Part part) const {
    if (!isRecord(row))
        return {};
    // The layout is used without a test because isRecord has just found button sizes; buttonSizes
    // must therefore answer the same for a row when asked twice in succession.
    const auto record = delegate_->layout(visualRect(model()->index(row, 0)), row);
    return (part == Part::remove ? record->remove : record->restore).translated(viewport()->pos());
}

void RecoveryRowList::press(int row, Part part) {
    if (!isRecord(row))
        return;
    const auto& enabled = delegate_->look().enabled;
    if (enabled && !enabled(row, part))
        return;
    emit pressed(row, part);
}

void RecoveryRowList::moveToRecord(int from, int step) {
    if (model() == nullptr)
        return;
    // Skips rows without buttons: with records at 2 and 4 and a heading at 3, Down from 2 lands on
    // 4. A start of -1 with step 1 finds the first record; with none ahead, the current row stays.
    for (int row = from + step; row >= 0 && row < model()->rowCount(); row += step) {
        if (isRecord(row)) {
            setCurrentIndex(model()->index(row, 0));
            return;
        }
    }
}

void RecoveryRowList::keyPressEvent(QKeyEvent* event) {
    // After a click the list has the focus but marks no button; the first key brings the mark up.
    keyboardFocus_ = true;
    const int row = currentIndex().row();
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            moveToRecord(row, event->key() == Qt::Key_Up ? -1 : 1);
            break;
        case Qt::Key_Left:
            part_ = Part::remove;
            break;
        case Qt::Key_Right:
            part_ = Part::restore;
            break;
        case Qt::Key_Space:
            press(row, part_);
            return;
        default:
            QListView::keyPressEvent(event);
            return;
    }
    viewport()->update();
}

void RecoveryRowList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        for (const Part part : {Part::remove, Part::restore}) {
            // partRect answers in the view's coordinates and the event comes in the viewport's, so
            // the shift is taken back.
            if (partRect(index.row(), part).translated(-viewport()->pos()).contains(at)) {
                press(index.row(), part);
                break;
            }
        }
    }
    QListView::mouseReleaseEvent(event);
}

void RecoveryRowList::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Makes the first record current when the current row is none, so that Space has a button to
    // press at once.
    if (!isRecord(currentIndex().row()))
        moveToRecord(-1, 1);
    QListView::focusInEvent(event);
    viewport()->update();
}

void RecoveryRowList::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QListView::focusOutEvent(event);
    viewport()->update();
}

}  // namespace brivane::kit
