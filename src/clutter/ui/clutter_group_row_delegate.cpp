/*
 * Paints a row per duplicate group, with icon, name, size line and count badges, and handles the
 * quick-select button that fades in on the hovered row. Mouse events on the viewport go through
 * setHovered, which drives two animations: one for the row entered and one for the row just left.
 * Painting and hit testing share the same rectangle helpers and read the rows from the manager
 * each time. A view row indexes the manager's group rows, and the index stored there leads to the
 * file item that represents the group.
 */
#include "clutter/ui/clutter_group_row_delegate.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/ui/clutter_previews.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane::clutter_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;

namespace {

QFont badgeFont() {
    return kit::systemFont(13, FontWeight::bold, FontDesign::rounded);
}

// The minimum of 24 equals the badge's drawn height, so a short number gets a square. A number 8
// wide would need 20 and gets 24; one 24 wide gets 36.
double badgeWidth(const QString& text) {
    return std::max(24.0, QFontMetricsF(badgeFont()).horizontalAdvance(text) + 12);
}

QString quickSelectText(bool allSelected) {
    return qtText(allSelected ? L("clutter.group.all_selected", "All Selected")
                              : L("clutter.group.select_all", "Select Group"));
}

// The width adds up padding 9, symbol 13, gap 4, the label and padding 9, so a label 70 wide gives
// 105. paint places the symbol and label with the same numbers, so they must change together. The
// label depends on the language and on whether the whole group is selected.
QSizeF quickSelectSize(bool allSelected) {
    const QFontMetricsF metrics(kit::systemFont(12, FontWeight::semibold));
    return {9 + 13 + 4 + metrics.horizontalAdvance(quickSelectText(allSelected)) + 9,
            metrics.height() + 10};
}

}  // namespace

ClutterGroupRowDelegate::ClutterGroupRowDelegate(ClutterManager& manager, QListView* view)
    : QStyledItemDelegate(view),
      manager_(manager),
      view_(view),
      hover_(new kit::AnimatedValue(view->viewport(), 0)),
      leave_(new kit::AnimatedValue(view->viewport(), 0)),
      viewport_(view->viewport()) {
    view->viewport()->installEventFilter(this);
    icons_ = watchIcons(view);
    connect(hover_, &kit::AnimatedValue::changed, view->viewport(), qOverload<>(&QWidget::update));
    // The row left stays recorded until its fade has really ended at 0. The isAnimating test keeps
    // a value of 0 during a running animation from dropping it early.
    connect(leave_, &kit::AnimatedValue::changed, this, [this] {
        if (!leave_->isAnimating() && leave_->value() <= 0)
            leaving_ = -1;  // faded out: the name has its room back
        viewport_->update();
    });
}

double ClutterGroupRowDelegate::hoverAmount() const {
    return hover_->value();
}

double ClutterGroupRowDelegate::leavingAmount() const {
    return leaving_ >= 0 ? leave_->value() : 0.0;
}

// Gives the button's strength from 0 to 1 for a row. The checks for a row of at least 0 keep -1
// from matching hovered_ or leaving_, which use -1 for no row.
double ClutterGroupRowDelegate::buttonAmount(int row) const {
    if (row >= 0 && row == hovered_)
        return hover_->value();
    if (row >= 0 && row == leaving_)
        return leave_->value();
    return 0;
}

QSize ClutterGroupRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The 10 covers the 5 that groupRowRect takes off above and below, so the drawn row keeps the
    // height kClutterGroupRowHeight.
    return {200, kClutterGroupRowHeight + 10};
}

namespace {

// The pane's own padding puts the list 26 from its leading edge.
QRectF groupRowRect(const QRect& cell) {
    return QRectF(cell).adjusted(0, 5, -26, -5);
}

// The badges' left edge and the quick-select button's place before them.
double groupBadgesLeft(const QRectF& row, const ClutterGroupRow& value) {
    // Measured back from the trailing edge. With the row's right edge at 400, a count badge 36
    // wide starts at 352; a selected badge 24 wide with its gap of 4 moves the left edge to 324.
    // The selected badge takes room only when something is selected, the same condition paint uses
    // to draw it.
    double x = row.right() - 12 - badgeWidth(QString::number(value.count));
    if (value.selectedCount >= 1)
        x -= 4 + badgeWidth(QString::number(value.selectedCount));
    return x;
}

}  // namespace

namespace {

// The name, its suspicious badge and the size line take the room between the icon and the
// badges. The quick-select button comes in on the size line's band, at the trailing end,
// so the name keeps its whole room while it shows.
QFont groupNameFont() {
    return kit::systemFont(15, FontWeight::bold);
}

QFont groupSizeFont() {
    return kit::systemFont(13, FontWeight::semibold, FontDesign::rounded);
}

// The top of the name line: the name and the size line, 4 apart, centred in the row.
double groupNameTop(const QRectF& box) {
    const double height = QFontMetricsF(groupNameFont()).height();
    const double sizeHeight = QFontMetricsF(groupSizeFont()).height();
    return box.center().y() - (height + 4 + sizeHeight) / 2;
}

}  // namespace

// The button ends 12 before the badges and grows to the left, so a longer label does not move its
// trailing edge. A row outside the manager's list gives an empty rectangle, which contains no
// point.
QRectF ClutterGroupRowDelegate::quickSelectRect(const QRect& cell, int row) const {
    auto& rows = manager_.groupRows();
    if (row < 0 || row >= rows.size())
        return {};
    const ClutterGroupRow& value = rows.at(row);
    const QRectF box = groupRowRect(cell);
    const QSizeF size = quickSelectSize(value.allSelected());
    const double right = groupBadgesLeft(box, value) - 12;
    const double nameBottom = groupNameTop(box) + QFontMetricsF(groupNameFont()).height();
    // The button sits 2 below the name unless that would bring it closer than 3 to the row's
    // bottom. With the name ending at 76, the row at 100 and a button 25 high, 78 would be too low
    // and 72 is used.
    const double top = std::min(nameBottom + 2, box.bottom() - 3 - size.height());
    return {right - size.width(), top, size.width(), size.height()};
}

QRectF ClutterGroupRowDelegate::nameRect(const QRect& cell, int row) const {
    auto& rows = manager_.groupRows();
    if (row < 0 || row >= rows.size())
        return {};
    const QRectF box = groupRowRect(cell);
    const ClutterGroupRow& value = rows.at(row);
    const double right = groupBadgesLeft(box, value) - 8;
    // The name starts after padding 12, the icon's 56 and a gap of 12, so 80 from the row's left
    // edge. The icon's rectangle in paint uses the same numbers.
    const double left = box.left() + 12 + 56 + 12;
    const double height = QFontMetricsF(groupNameFont()).height();
    return {left, groupNameTop(box), std::max(0.0, right - left), height};
}

QString ClutterGroupRowDelegate::nameText(int row) const {
    auto& rows = manager_.groupRows();
    if (row < 0 || row >= rows.size())
        return {};
    return kit::nameText(manager_.itemAt(rows.at(row).index).url.lastPathComponent());
}

// The room for the name alone, after the suspicious badge and its gap of 6 are taken out. A
// rectangle 200 wide with a badge 50 wide leaves 144. paint measures the badge with the same font,
// text and padding; if the two differ, the badge no longer fits behind the name.
double ClutterGroupRowDelegate::nameRoom(const QRect& cell, int row) const {
    auto& rows = manager_.groupRows();
    if (row < 0 || row >= rows.size())
        return 0;
    double width = nameRect(cell, row).width();
    if (manager_.itemAt(rows.at(row).index).isSuspicious) {
        const QFont badgeTextFont = kit::systemFont(10, FontWeight::bold);
        const double badgeW =
            QFontMetricsF(badgeTextFont)
                .horizontalAdvance(qtText(L("clutter.duplicates.suspicious_badge", "Review"))) +
            12;
        width = std::max(0.0, width - badgeW - 6);
    }
    return width;
}

bool ClutterGroupRowDelegate::isNameElided(const QRect& cell, int row) const {
    return QFontMetricsF(groupNameFont()).horizontalAdvance(nameText(row)) >
           nameRoom(cell, row) + 0.5;
}

bool ClutterGroupRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                        const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    // A name cut to its room is read whole in its tooltip.
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        nameRect(option.rect, index.row()).contains(event->pos()) &&
        isNameElided(option.rect, index.row())) {
        QToolTip::showText(event->globalPos(), kit::plainToolTip(nameText(index.row())), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The button takes a click only on the hovered row and only once it has fully faded in. At a hover
// value of 0.6 a press on its place counts as the body, and so does a press on a button that is
// fading out on the row just left.
ClutterRowHit ClutterGroupRowDelegate::hitAt(const QRect& cell, int row,
                                             const QPoint& point) const {
    if (row == hovered_ && hover_->value() >= 0.999 && !hover_->isAnimating() &&
        quickSelectRect(cell, row).contains(point))
        return ClutterRowHit::quickSelect;
    return groupRowRect(cell).contains(point) ? ClutterRowHit::body : ClutterRowHit::none;
}

void ClutterGroupRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    auto& rows = manager_.groupRows();
    // The view can ask for a row the manager no longer has, so the row is checked before it is
    // used as an index.
    if (index.row() < 0 || index.row() >= rows.size())
        return;
    const ClutterGroupRow& value = rows.at(index.row());
    const ClutterFileItem& item = manager_.itemAt(value.index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = groupRowRect(option.rect);
    const QPainterPath shape = kit::continuousRoundedRect(box, 9);
    // True for the row being left too, so its button stays painted while it fades. It can be true
    // with an amount of 0, when the hover has only just begun.
    const bool buttonShown = hovered_ == index.row() || leaving_ == index.row();
    const double amount = buttonAmount(index.row());
    if (value.focused) {
        p->fillPath(shape, white(0.08));
        kit::strokeContinuousOutline(*p, box, 9, white(0.22));
    } else if (amount > 0) {
        // The tint follows the button's fade: at an amount of 0.5 the row is filled with white at
        // 0.02.
        p->fillPath(shape, white(0.04 * amount));
    }
    const QRectF icon(box.left() + 12, box.center().y() - 28, 56, 56);
    QPointer<QListView> view(view_);
    paintClutterFileRowIcon(*p, icon, item, [view] {
        if (view != nullptr)
            repaintLater(view);
    });
    const double badgesLeft = groupBadgesLeft(box, value);
    const QRectF quick = quickSelectRect(option.rect, index.row());
    const QRectF nameBox = nameRect(option.rect, index.row());
    const double textLeft = nameBox.left();
    const QFont nameFont = groupNameFont();
    const QFont sizeFont = groupSizeFont();
    const double nameHeight = nameBox.height();
    const double sizeHeight = QFontMetricsF(sizeFont).height();
    const double top = nameBox.top();
    const double nameWidth = nameRoom(option.rect, index.row());
    QString badge;
    double badgeW = 0;
    const QFont badgeTextFont = kit::systemFont(10, FontWeight::bold);
    if (item.isSuspicious) {
        badge = qtText(L("clutter.duplicates.suspicious_badge", "Review"));
        badgeW = QFontMetricsF(badgeTextFont).horizontalAdvance(badge) + 12;
    }
    const QString name =
        kit::elidedMiddle(nameText(index.row()), nameFont, static_cast<int>(nameWidth));
    p->setFont(nameFont);
    p->setPen(white(0.92));
    p->drawText(QRectF(textLeft, top, nameWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                name);
    if (!badge.isEmpty()) {
        // The badge follows the name as drawn, after any cut, and not the end of the name's room.
        // A name drawn 100 wide puts the badge 106 from the text's left edge.
        const double x = textLeft + QFontMetricsF(nameFont).horizontalAdvance(name) + 6;
        const double h = QFontMetricsF(badgeTextFont).height() + 4;
        const QRectF capsule(x, top + (nameHeight - h) / 2, badgeW, h);
        p->fillPath(kit::continuousRoundedRect(capsule, h / 2), hexColor("FF9A2E"));
        p->setFont(badgeTextFont);
        p->setPen(Qt::white);
        p->drawText(capsule, Qt::AlignCenter, badge);
    }
    p->setFont(sizeFont);
    p->setPen(white(0.62));
    // The size line ends before the quick-select button while that shows.
    const double sizeRight = buttonShown ? quick.left() - 8 : nameBox.right();
    p->drawText(
        QRectF(textLeft, top + nameHeight + 4, std::max(0.0, sizeRight - textLeft), sizeHeight),
        Qt::AlignLeft | Qt::AlignVCenter, qtText(formatByteCount(value.freedBytes)));
    if (buttonShown) {
        const QuickSelectPose pose = quickSelectPose(amount);
        const bool all = value.allSelected();
        // The inner save and restore confine the button's opacity and scale to the button; without
        // them the badges painted afterwards would fade and shrink too.
        p->save();
        p->setOpacity(pose.opacity);
        // Moving the origin to the centre, scaling and moving back makes the button grow around
        // its own centre. Scaling alone would shift it across the row.
        p->translate(quick.center());
        p->scale(pose.scale, pose.scale);
        p->translate(-quick.center());
        const QPainterPath capsule = kit::continuousRoundedRect(quick, quick.height() / 2);
        p->fillPath(capsule, all ? QColor(Qt::white) : white(0.16));
        kit::strokeContinuousOutline(*p, quick, quick.height() / 2, white(0.3));
        const QColor ink = all ? hexColor("1A0028") : white(0.95);
        kit::paintSymbol(*p, all ? "checkmark.circle.fill" : "plus.circle",
                         QRectF(quick.left() + 9, quick.top(), 13, quick.height()), 13, ink);
        p->setFont(kit::systemFont(12, FontWeight::semibold));
        p->setPen(ink);
        p->drawText(QRectF(quick.left() + 9 + 13 + 4, quick.top(), quick.width(), quick.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, quickSelectText(all));
        p->restore();
    }
    double x = badgesLeft;
    p->setFont(badgeFont());
    // Each call draws at x and then moves x past the badge and a gap of 4, the same gap
    // groupBadgesLeft counted. The selected count must therefore be drawn first and the total
    // last, which ends 12 from the row's edge.
    const auto drawBadge = [&](int number, QColor fill, QColor ink) {
        const QString text = QString::number(number);
        const QRectF badgeBox(x, box.center().y() - 12, badgeWidth(text), 24);
        p->fillPath(kit::continuousRoundedRect(badgeBox, 7), fill);
        p->setPen(ink);
        p->drawText(badgeBox, Qt::AlignCenter, text);
        x = badgeBox.right() + 4;
    };
    if (value.selectedCount >= 1)
        // A deeper violet than the accent's 9D5BFF, on which white reads only 3.9:1.
        drawBadge(value.selectedCount, hexColor("7C3AED"), Qt::white);
    drawBadge(value.count, white(0.06), white(0.68));
    p->restore();
}

void ClutterGroupRowDelegate::setHovered(int row) {
    if (row == hovered_)
        return;
    // The row left keeps its button while it fades out; back on a row still fading out,
    // its button comes in again from where it was.
    const int previous = hovered_;
    const double previousAmount = hover_->value();
    // Read before leave_ is overwritten below. Say row 2 is fading out at 0.4 while row 3 is
    // hovered at 0.5: moving back to row 2 starts its button at 0.4, and row 3 becomes the leaving
    // row from 0.5. Only one leaving row is kept, so a third row's unfinished fade is dropped.
    const double from = row >= 0 && row == leaving_ ? leave_->value() : 0.0;
    if (previous >= 0) {
        leaving_ = previous;
        leave_->setValue(previousAmount);  // at 0 already, it leaves nothing to fade
        // Reached when the pointer was on no row and comes back to the one still fading. Clearing
        // leaving_ keeps a row from being both hovered and leaving.
        leave_->animateTo(0, ClutterManagerMotion::rowHover());
    } else if (row == leaving_) {
        leaving_ = -1;
        leave_->setValue(0);
    }
    hovered_ = row;
    hover_->setValue(from);
    if (row >= 0)
        hover_->animateTo(1, ClutterManagerMotion::rowHover());
    viewport_->update();
}

bool ClutterGroupRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_)
        return false;
    switch (event->type()) {
        case QEvent::ToolTip: {
            // The suspicious badge explains itself.
            const QModelIndex index = view_->indexAt(static_cast<QHelpEvent*>(event)->pos());
            auto& rows = manager_.groupRows();
            const bool suspicious = index.isValid() && index.row() < rows.size() &&
                                    manager_.itemAt(rows.at(index.row()).index).isSuspicious;
            // The filter runs before the view sees the event, so the text is in place when the
            // view handles it. The empty string clears what an earlier row left behind. Since this
            // case returns false, helpEvent still runs and can show a cut name in full.
            view_->setToolTip(suspicious ? kit::plainToolTip(qtText(
                                               L("clutter.duplicates.suspicious_help",
                                                 "Same size but different contents. These may be "
                                                 "different versions of the same file; review "
                                                 "before selecting.")))
                                         : QString());
            break;
        }
        case QEvent::MouseMove: {
            const QModelIndex index = view_->indexAt(static_cast<QMouseEvent*>(event)->pos());
            setHovered(index.isValid() ? index.row() : -1);
            break;
        }
        case QEvent::Leave:
            setHovered(-1);
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            const QModelIndex index = view_->indexAt(mouse->pos());
            auto& rows = manager_.groupRows();
            if (!index.isValid() || index.row() >= rows.size())
                break;
            // Judged before the press brings the hover: a button not yet shown takes nothing.
            const ClutterRowHit hit = hitAt(view_->visualRect(index), index.row(), mouse->pos());
            setHovered(index.row());
            view_->setFocus(Qt::MouseFocusReason);
            if (hit == ClutterRowHit::quickSelect)
                manager_.toggleGroupAll(index.row());
            else if (hit == ClutterRowHit::body)
                manager_.focusItem(manager_.itemAt(rows.at(index.row()).index));
            // The press is used up here, so the view does not also apply its own selection to it.
            // Other buttons and presses outside the rows break out above and reach the view.
            return true;
        }
        default:
            break;
    }
    return false;
}

}  // namespace brivane::clutter_ui
