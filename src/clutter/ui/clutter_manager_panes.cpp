#include "clutter/ui/clutter_manager_panes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/ui/clutter_previews.h"
#include "clutter/viewmodel/clutter_manager_texts.h"
#include "platform/qt/file_icons.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane::clutter_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;

namespace {

QLabel* paneLabel(const QString& text, double size, FontWeight weight, QColor color,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

kit::ManagerMenuLabelSpec paneMenuSpec(const QString& title, double fontSize) {
    return clutterMenuSpec(title, white(0.72), white(0.94), fontSize);
}

void paintClutterCheckbox(QPainter& p, const QRectF& hit, const ClutterCheckbox& look,
                          bool selected) {
    const QRectF box =
        look.topLeading
            ? QRectF(hit.left(), hit.top(), look.visualSize, look.visualSize)
            : QRectF(hit.center().x() - look.visualSize / 2, hit.center().y() - look.visualSize / 2,
                     look.visualSize, look.visualSize);
    const QPainterPath shape = kit::continuousRoundedRect(box, look.cornerRadius);
    if (selected)
        p.fillPath(shape, Qt::white);
    QPen pen(white(0.85), look.lineWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::continuousRoundedRect(box.adjusted(look.lineWidth / 2, look.lineWidth / 2,
                                                       -look.lineWidth / 2, -look.lineWidth / 2),
                                          look.cornerRadius));
    if (selected)
        kit::paintSymbol(p, "checkmark", box, look.checkmarkSize, hexColor("1A0028"));
}

const ClutterItemRow* itemRowAt(ClutterItemRows& rows, int row) {
    return row >= 0 && row < rows.size() ? &rows.at(row) : nullptr;
}

void repaintLater(QListView* view) {
    QPointer<QWidget> viewport(view->viewport());
    if (viewport != nullptr)
        viewport->update();
}

// The item row's columns, from the row's rectangle.
struct ItemRowColumns {
    QRectF hit, icon, texts, date, size;
};
ItemRowColumns itemRowColumns(const QRectF& row) {
    ItemRowColumns c;
    const double x = row.left() + 12;
    c.hit = QRectF(x, row.center().y() - 15, 30, 30);
    c.icon = QRectF(c.hit.right() + 14, row.center().y() - 18, 36, 36);
    c.size = QRectF(row.right() - 12 - 80, row.top(), 80, row.height());
    c.date = QRectF(c.size.left() - 110, row.top(), 110, row.height());
    const double textLeft = c.icon.right() + 14;
    c.texts =
        QRectF(textLeft, row.top(), std::max(0.0, c.date.left() - 16 - textLeft), row.height());
    return c;
}

// The file manager's icons arrive later; the rows that wait for one repaint.
platform::Connection watchIcons(QListView* view) {
    QPointer<QListView> guarded(view);
    return platform::qt::IconCache::shared().iconReady().connect([guarded](const std::string&) {
        if (guarded != nullptr)
            guarded->viewport()->update();
    });
}

}  // namespace

kit::ManagerMenuLabelSpec clutterMenuSpec(const QString& title, QColor titleColor,
                                          QColor valueColor, double fontSize) {
    kit::ManagerMenuLabelSpec spec;
    spec.title = title;
    spec.titleColor = titleColor;
    spec.valueColor = valueColor;
    spec.fontSize = fontSize;
    spec.cornerRadius = 9;
    spec.idleOpacity = 0;
    spec.hoverOpacity = 0.12;
    spec.horizontalPadding = 10;
    spec.verticalPadding = 6;
    return spec;
}

QListView* makeClutterListView(QWidget* parent, const QString& name) {
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    list->viewport()->setAutoFillBackground(false);
    list->setMouseTracking(true);
    list->setFocusPolicy(Qt::StrongFocus);
    kit::useDarkScrollBars(list);
    return list;
}

// ---- File rows

ClutterDupInstanceRowDelegate::ClutterDupInstanceRowDelegate(ClutterManager& manager,
                                                             ClutterItemRows& rows, QListView* view,
                                                             int sideMargin)
    : QStyledItemDelegate(view),
      manager_(manager),
      rows_(rows),
      view_(view),
      sideMargin_(sideMargin),
      viewport_(view->viewport()) {
    view->viewport()->installEventFilter(this);
    icons_ = watchIcons(view);
}

QSize ClutterDupInstanceRowDelegate::sizeHint(const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
    return {200, kClutterTableRowHeight + 6};
}

QRectF ClutterDupInstanceRowDelegate::rowRect(const QRect& cell) const {
    return QRectF(cell).adjusted(sideMargin_, 3, -sideMargin_, -3);
}

QRectF ClutterDupInstanceRowDelegate::checkboxHitRect(const QRect& cell) const {
    return itemRowColumns(rowRect(cell)).hit;
}

ClutterRowHit ClutterDupInstanceRowDelegate::hitAt(const QRect& cell, const QPoint& point) const {
    if (checkboxHitRect(cell).contains(point))
        return ClutterRowHit::checkbox;
    return rowRect(cell).contains(point) ? ClutterRowHit::body : ClutterRowHit::none;
}

void ClutterDupInstanceRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const ClutterItemRow* row = itemRowAt(rows_, index.row());
    if (row == nullptr)
        return;
    const ClutterFileItem& item = manager_.itemAt(row->index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = rowRect(option.rect);
    const QPainterPath shape = kit::continuousRoundedRect(box, 7);
    if (row->focused) {
        p->fillPath(shape, white(0.04));
        kit::strokeContinuousOutline(*p, box, 7, white(0.24));
    } else if (hovered_ == index.row()) {
        p->fillPath(shape, white(0.03));
    }
    const ItemRowColumns c = itemRowColumns(box);
    paintClutterCheckbox(*p, c.hit, rowCheckboxLook(), row->selected);
    QPointer<QListView> view(view_);
    paintClutterFileRowIcon(*p, c.icon, item, [view] {
        if (view != nullptr)
            repaintLater(view);
    });
    const QFont nameFont = kit::systemFont(14, FontWeight::bold);
    const QFont folderFont = kit::systemFont(12, FontWeight::semibold);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double folderHeight = QFontMetricsF(folderFont).height();
    const double top = box.center().y() - (nameHeight + 4 + folderHeight) / 2;
    p->setFont(nameFont);
    p->setPen(white(0.92));
    p->drawText(QRectF(c.texts.left(), top, c.texts.width(), nameHeight),
                Qt::AlignLeft | Qt::AlignVCenter,
                kit::elidedMiddle(kit::nameText(item.url.lastPathComponent()), nameFont,
                                  static_cast<int>(c.texts.width())));
    p->setFont(folderFont);
    p->setPen(white(0.42));
    p->drawText(QRectF(c.texts.left(), top + nameHeight + 4, c.texts.width(), folderHeight),
                Qt::AlignLeft | Qt::AlignVCenter,
                kit::elidedMiddle(kit::nameText(item.parentDisplayName()), folderFont,
                                  static_cast<int>(c.texts.width())));
    p->setFont(kit::systemFont(12, FontWeight::semibold, FontDesign::rounded));
    p->setPen(white(0.55));
    p->drawText(c.date, Qt::AlignRight | Qt::AlignVCenter,
                qtText(metadataDateText(item.modifiedAt)));
    p->setFont(kit::systemFont(12, FontWeight::bold, FontDesign::rounded));
    p->setPen(white(0.66));
    p->drawText(c.size, Qt::AlignRight | Qt::AlignVCenter, qtText(formatByteCount(item.size)));
    p->restore();
}

bool ClutterDupInstanceRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_)
        return false;
    switch (event->type()) {
        case QEvent::MouseMove: {
            const QModelIndex index = view_->indexAt(static_cast<QMouseEvent*>(event)->pos());
            const int row = index.isValid() ? index.row() : -1;
            if (row != hovered_) {
                hovered_ = row;
                viewport_->update();
            }
            break;
        }
        case QEvent::Leave:
            if (hovered_ != -1) {
                hovered_ = -1;
                viewport_->update();
            }
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            const QModelIndex index = view_->indexAt(mouse->pos());
            const ClutterItemRow* row = itemRowAt(rows_, index.row());
            if (row == nullptr)
                break;
            const ClutterFileItem item = manager_.itemAt(row->index);
            const ClutterRowHit hit = hitAt(view_->visualRect(index), mouse->pos());
            view_->setFocus(Qt::MouseFocusReason);
            if (hit == ClutterRowHit::checkbox)
                manager_.toggle(item);
            else if (hit == ClutterRowHit::body)
                manager_.focusItem(item);
            return true;
        }
        default:
            break;
    }
    return false;
}

// ---- Group rows

namespace {

QFont badgeFont() {
    return kit::systemFont(13, FontWeight::bold, FontDesign::rounded);
}

double badgeWidth(const QString& text) {
    return std::max(24.0, QFontMetricsF(badgeFont()).horizontalAdvance(text) + 12);
}

QString quickSelectText(bool allSelected) {
    return qtText(allSelected ? L("clutter.group.all_selected", "All Selected")
                              : L("clutter.group.select_all", "Select Group"));
}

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

double ClutterGroupRowDelegate::buttonAmount(int row) const {
    if (row >= 0 && row == hovered_)
        return hover_->value();
    if (row >= 0 && row == leaving_)
        return leave_->value();
    return 0;
}

QSize ClutterGroupRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, kClutterGroupRowHeight + 10};
}

namespace {

// The pane's own padding puts the list 26 from its leading edge.
QRectF groupRowRect(const QRect& cell) {
    return QRectF(cell).adjusted(0, 5, -26, -5);
}

// The badges' left edge and the quick-select button's place before them.
double groupBadgesLeft(const QRectF& row, const ClutterGroupRow& value) {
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

QRectF ClutterGroupRowDelegate::quickSelectRect(const QRect& cell, int row) const {
    auto& rows = manager_.groupRows();
    if (row < 0 || row >= rows.size())
        return {};
    const ClutterGroupRow& value = rows.at(row);
    const QRectF box = groupRowRect(cell);
    const QSizeF size = quickSelectSize(value.allSelected());
    const double right = groupBadgesLeft(box, value) - 12;
    const double nameBottom = groupNameTop(box) + QFontMetricsF(groupNameFont()).height();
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
    if (index.row() < 0 || index.row() >= rows.size())
        return;
    const ClutterGroupRow& value = rows.at(index.row());
    const ClutterFileItem& item = manager_.itemAt(value.index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = groupRowRect(option.rect);
    const QPainterPath shape = kit::continuousRoundedRect(box, 9);
    const bool buttonShown = hovered_ == index.row() || leaving_ == index.row();
    const double amount = buttonAmount(index.row());
    if (value.focused) {
        p->fillPath(shape, white(0.08));
        kit::strokeContinuousOutline(*p, box, 9, white(0.22));
    } else if (amount > 0) {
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
        const double x = textLeft + QFontMetricsF(nameFont).horizontalAdvance(name) + 6;
        const double h = QFontMetricsF(badgeTextFont).height() + 4;
        const QRectF capsule(x, top + (nameHeight - h) / 2, badgeW, h);
        p->fillPath(kit::continuousRoundedRect(capsule, h / 2), hexColor("FF9A2E"));
        p->setFont(badgeTextFont);
        p->setPen(Qt::white);
        p->drawText(capsule, Qt::AlignCenter, badge);
    }
    p->setFont(sizeFont);
    p->setPen(white(0.48));
    // The size line ends before the quick-select button while that shows.
    const double sizeRight = buttonShown ? quick.left() - 8 : nameBox.right();
    p->drawText(
        QRectF(textLeft, top + nameHeight + 4, std::max(0.0, sizeRight - textLeft), sizeHeight),
        Qt::AlignLeft | Qt::AlignVCenter, qtText(formatByteCount(value.totalSize)));
    if (buttonShown) {
        const QuickSelectPose pose = quickSelectPose(amount);
        const bool all = value.allSelected();
        p->save();
        p->setOpacity(pose.opacity);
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
    const auto drawBadge = [&](int number, QColor fill, QColor ink) {
        const QString text = QString::number(number);
        const QRectF badgeBox(x, box.center().y() - 12, badgeWidth(text), 24);
        p->fillPath(kit::continuousRoundedRect(badgeBox, 7), fill);
        p->setPen(ink);
        p->drawText(badgeBox, Qt::AlignCenter, text);
        x = badgeBox.right() + 4;
    };
    if (value.selectedCount >= 1)
        drawBadge(value.selectedCount, hexColor("9D5BFF"), Qt::white);
    drawBadge(value.count, white(0.06), white(0.55));
    p->restore();
}

void ClutterGroupRowDelegate::setHovered(int row) {
    if (row == hovered_)
        return;
    // The row left keeps its button while it fades out; back on a row still fading out,
    // its button comes in again from where it was.
    const int previous = hovered_;
    const double previousAmount = hover_->value();
    const double from = row >= 0 && row == leaving_ ? leave_->value() : 0.0;
    if (previous >= 0) {
        leaving_ = previous;
        leave_->setValue(previousAmount);  // at 0 already, it leaves nothing to fade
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
            return true;
        }
        default:
            break;
    }
    return false;
}

// ---- Thumbnails

ClutterThumbnailButtonDelegate::ClutterThumbnailButtonDelegate(ClutterManager& manager,
                                                               QListView* view)
    : QStyledItemDelegate(view), manager_(manager), view_(view), viewport_(view->viewport()) {
    view->viewport()->installEventFilter(this);
}

QSize ClutterThumbnailButtonDelegate::sizeHint(const QStyleOptionViewItem&,
                                               const QModelIndex&) const {
    return {kClutterThumbnailSide, kClutterThumbnailSide + 10};
}

namespace {

QRectF thumbnailFrame(const QRect& cell) {
    return {cell.center().x() + 1 - kClutterThumbnailSide / 2.0, cell.top() + 5.0,
            static_cast<double>(kClutterThumbnailSide), static_cast<double>(kClutterThumbnailSide)};
}

}  // namespace

QRectF ClutterThumbnailButtonDelegate::checkboxHitRect(const QRect& cell) const {
    const QRectF frame = thumbnailFrame(cell);
    return {frame.left() + 3, frame.top() + 3, 24, 24};
}

void ClutterThumbnailButtonDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const ClutterItemRow* row = itemRowAt(manager_.memberRows(), index.row());
    if (row == nullptr)
        return;
    const ClutterFileItem& item = manager_.itemAt(row->index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = thumbnailFrame(option.rect);
    const QRectF picture = frame.adjusted(3, 3, -3, -3);
    const QPainterPath shape = kit::continuousRoundedRect(picture, 8);
    p->save();
    p->setClipPath(shape);
    p->fillPath(shape, white(0.06));
    QPointer<QListView> view(view_);
    if (ClutterPicture image = ClutterPictureLoader::shared().preview(item.url, isImageFile(item),
                                                                      [view](const auto&...) {
                                                                          if (view != nullptr)
                                                                              repaintLater(view);
                                                                      })) {
        const QImage pixels = clutterPictureImage(image);
        const QSizeF drawn =
            QSizeF(pixels.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(
            QRectF(picture.center().x() - drawn.width() / 2,
                   picture.center().y() - drawn.height() / 2, drawn.width(), drawn.height()),
            pixels);
    }
    p->restore();
    if (row->focused) {
        p->setPen(QPen(white(0.95), 3));
        p->drawPath(kit::continuousRoundedRect(picture.adjusted(1.5, 1.5, -1.5, -1.5), 8));
    } else {
        kit::strokeContinuousOutline(*p, picture, 8, white(0.08));
    }
    paintClutterCheckbox(*p, checkboxHitRect(option.rect), thumbnailCheckboxLook(), row->selected);
    if (row->kept) {
        const QRectF marker(frame.right() - 2 - 12, frame.top() + 2, 12, 12);
        p->setPen(QPen(Qt::white, 2));
        p->setBrush(hexColor("47C264"));
        p->drawEllipse(marker.adjusted(1, 1, -1, -1));
    }
    p->restore();
}

bool ClutterThumbnailButtonDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_)
        return false;
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        const ClutterItemRow* row = itemRowAt(manager_.memberRows(), index.row());
        if (row != nullptr && row->kept) {
            view_->setToolTip(
                kit::plainToolTip(qtText(L("clutter.thumbnail.retainee_help",
                                           "Automatically kept: highest quality in the cluster"))));
        } else {
            view_->setToolTip({});
        }
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view_->indexAt(mouse->pos());
    const ClutterItemRow* row = itemRowAt(manager_.memberRows(), index.row());
    if (mouse->button() != Qt::LeftButton || row == nullptr)
        return false;
    const ClutterFileItem item = manager_.itemAt(row->index);
    view_->setFocus(Qt::MouseFocusReason);
    if (checkboxHitRect(view_->visualRect(index)).contains(mouse->pos()))
        manager_.toggle(item);
    else if (thumbnailFrame(view_->visualRect(index)).contains(mouse->pos()))
        manager_.focusItem(item);
    return true;
}

// ---- Filter pane

ClutterMetricRow::ClutterMetricRow(ClutterFilterRowData row, bool isSelected, bool enabled,
                                   QWidget* parent)
    : QAbstractButton(parent), row_(std::move(row)), selected_(isSelected) {
    setText(qtText(row_.title));
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ClutterMetricRow::setHighlighted(bool highlighted) {
    if (highlighted == selected_)
        return;
    selected_ = highlighted;
    update();
}

QSize ClutterMetricRow::sizeHint() const {
    return {244, 36};
}

void ClutterMetricRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (selected_)
        p.fillPath(kit::continuousRoundedRect(box, 8), white(0.1));
    const QFont valueFont = kit::systemFont(15, FontWeight::semibold, FontDesign::rounded);
    const QString value = qtText(row_.value);
    const double valueWidth = QFontMetricsF(valueFont).horizontalAdvance(value) + 2;
    p.setFont(valueFont);
    p.setPen(white(selected_ ? 0.7 : 0.45));
    p.drawText(box.adjusted(14, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, value);
    const QFont titleFont =
        kit::systemFont(16, selected_ ? FontWeight::bold : FontWeight::semibold);
    p.setFont(titleFont);
    p.setPen(white(selected_ ? 0.92 : 0.62));
    p.drawText(QRectF(14, 0, std::max(0.0, width() - 28 - valueWidth - 8), height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight,
                                                  std::max(0, int(width() - 36 - valueWidth))));
}

ClutterManagerFilterPane::ClutterManagerFilterPane(ClutterManager& manager,
                                                   std::function<void(ClutterManagerFilter)> select,
                                                   QWidget* parent)
    : QWidget(parent), manager_(manager), select_(std::move(select)) {
    setObjectName(QStringLiteral("clutterFilterPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(scroll);
    auto* content = new QWidget(scroll);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 34, 28, 30);
    column->setSpacing(0);
    title_ = paneLabel({}, 22, FontWeight::bold, white(0.92), content);
    column->addWidget(title_);
    column->addSpacing(14);
    summary_ = new kit::ParagraphLabel({}, kit::systemFont(16), white(0.56), 5, content);
    column->addWidget(summary_);
    rowsBox_ = new QWidget(content);
    auto* rowsColumn = new QVBoxLayout(rowsBox_);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    column->addWidget(rowsBox_);
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    outer->addWidget(scroll);
}

void ClutterManagerFilterPane::refresh() {
    title_->setText(qtText(manager_.selectedCategory().title()));
    summary_->setText(qtText(manager_.selectedCategory().summary()));
    const ClutterFilterPaneRows rows = manager_.filterPaneRows();
    const ClutterManagerFilter& chosen = manager_.managerFilter();
    using Section = std::pair<std::string, const std::vector<ClutterFilterRowData>*>;
    const Section sections[] = {
        {L("clutter.manager.breakdown.by_type", "By Type"), &rows.typeRows},
        {L("clutter.manager.breakdown.by_size", "By Size"), &rows.sizeRows},
        {L("clutter.manager.breakdown.by_access_date", "By Access Date"), &rows.dateRows},
    };
    // The rows as they would be built; the same rows only move their highlight, so the
    // focus and the scroll position stay where they are.
    std::vector<std::pair<ClutterFilterRowData, bool>> wanted = {{rows.allFiles, true},
                                                                 {rows.selected, true}};
    for (const auto& [title, list] : sections) {
        if (list->empty())
            wanted.emplace_back(clutterEmptyBreakdownRow(), false);
        for (const ClutterFilterRowData& row : *list)
            wanted.emplace_back(row, true);
    }
    bool same = wanted.size() == rows_.size() &&
                sectionTitles_ == std::vector<std::string>{sections[0].first, sections[1].first,
                                                           sections[2].first};
    for (std::size_t i = 0; same && i < wanted.size(); ++i)
        same = rows_[i]->row() == wanted[i].first && rows_[i]->isEnabled() == wanted[i].second;
    if (same) {
        for (ClutterMetricRow* row : rows_)
            row->setHighlighted(row->isEnabled() && row->row().filter == chosen);
        return;
    }
    sectionTitles_ = {sections[0].first, sections[1].first, sections[2].first};
    auto* column = static_cast<QVBoxLayout*>(rowsBox_->layout());
    for (ClutterMetricRow* row : rows_)
        row->deleteLater();
    rows_.clear();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* widget = child->widget())
                    widget->deleteLater();
                delete child;
            }
        }
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto addRow = [&](QVBoxLayout* into, const ClutterFilterRowData& row, bool enabled) {
        auto* button =
            new ClutterMetricRow(row, enabled && row.filter == chosen, enabled, rowsBox_);
        if (enabled) {
            connect(button, &QAbstractButton::clicked, this, [this, filter = row.filter] {
                if (select_)
                    select_(filter);
            });
        }
        into->addWidget(button);
        rows_.push_back(button);
    };
    column->addSpacing(30);
    auto* metrics = new QVBoxLayout;
    metrics->setSpacing(8);
    addRow(metrics, rows.allFiles, true);
    addRow(metrics, rows.selected, true);
    column->addLayout(metrics);
    for (const auto& [title, list] : sections) {
        column->addSpacing(22);
        auto* section = new ClutterBreakdownSection(qtText(title), rowsBox_);
        if (list->empty())
            addRow(section->rows(), clutterEmptyBreakdownRow(), false);
        for (const ClutterFilterRowData& row : *list)
            addRow(section->rows(), row, true);
        column->addWidget(section);
    }
}

ClutterBreakdownSection::ClutterBreakdownSection(const QString& title, QWidget* parent)
    : QWidget(parent), rows_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("clutterBreakdownSection"));
    setAttribute(Qt::WA_TranslucentBackground);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    title_ = paneLabel(title, 15, FontWeight::bold, white(0.9), this);
    title_->setContentsMargins(0, 0, 0, 4);
    rows_->addWidget(title_);
}

QString ClutterBreakdownSection::title() const {
    return title_->text();
}

// ---- File table

ClutterFileTablePane::ClutterFileTablePane(ClutterManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    setObjectName(QStringLiteral("clutterFileTable"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 19, 0, 19);
    list_ = makeClutterListView(this, QStringLiteral("clutterFileRows"));
    model_ = new kit::RowItemModel(manager_.tableRows(), this);
    list_->setModel(model_);
    delegate_ = new ClutterDupInstanceRowDelegate(manager_, manager_.tableRows(), list_, 28);
    list_->setItemDelegate(delegate_);
    column->addWidget(list_, 1);
    empty_ = new ClutterEmptyDetailView(this);
    column->addWidget(empty_, 1);
}

void ClutterFileTablePane::refresh() {
    const bool empty = manager_.filteredItems().empty();
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    empty_->setMessage(qtText(emptyCategoryMessage(manager_.selectedCategory())));
}

// ---- Group pane

ClutterGroupPane::ClutterGroupPane(ClutterManager& manager, QWidget* parent)
    : QWidget(parent),
      manager_(manager),
      seenCategory_(manager.selectedCategory()),
      seenShow_(manager.dupCategoryFilter()),
      seenType_(manager.dupKindFilter()) {
    setObjectName(QStringLiteral("clutterGroupPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 34, 0, 28);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(0, 0, 26, 0);
    head->setSpacing(0);
    title_ = paneLabel({}, 22, FontWeight::bold, white(0.92), this);
    head->addWidget(title_);
    head->addSpacing(14);
    summary_ = new kit::ParagraphLabel({}, kit::systemFont(16), white(0.56), 5, this);
    head->addWidget(summary_);
    head->addSpacing(16);
    // The menus' own padding of 10 stands out of the text's column. The three do not fit
    // the pane's width in one row at these fonts, so "Select:" takes a second.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(-10, 0, 0, 0);
    bar->setSpacing(12);
    showEntries_ = new QMenu(this);
    typeEntries_ = new QMenu(this);
    selectEntries_ = new QMenu(this);
    show_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("clutter.manager.show_colon", "Show:")), 15), showEntries_, this);
    show_->setObjectName(QStringLiteral("clutterShowMenu"));
    type_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("clutter.manager.type_colon", "Type:")), 15), typeEntries_, this);
    type_->setObjectName(QStringLiteral("clutterTypeMenu"));
    select_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("common.select_colon", "Select:")), 15), selectEntries_, this);
    select_->setObjectName(QStringLiteral("clutterBulkSelectMenu"));
    for (auto* menu : {show_, type_, select_})
        menu->setFocusPolicy(Qt::StrongFocus);
    bar->addWidget(show_);
    bar->addWidget(type_);
    bar->addStretch(1);
    head->addLayout(bar);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(-10, 0, 0, 0);
    second->addWidget(select_);
    second->addStretch(1);
    head->addLayout(second);
    head->addSpacing(16);
    column->addLayout(head);
    list_ = makeClutterListView(this, QStringLiteral("clutterGroupRows"));
    model_ = new kit::RowItemModel(manager_.groupRows(), this);
    list_->setModel(model_);
    delegate_ = new ClutterGroupRowDelegate(manager_, list_);
    list_->setItemDelegate(delegate_);
    column->addWidget(list_, 1);
    empty_ = new ClutterEmptyDetailView(this);
    empty_->setFixedHeight(220);
    column->addWidget(empty_);
    column->addStretch(0);
    fillMenus();
}

void ClutterGroupPane::fillMenus() {
    showEntries_->clear();
    for (const ClutterShowEntry& entry : manager_.showEntries()) {
        auto* action = showEntries_->addAction(qtText(entry.title));
        connect(action, &QAction::triggered, this,
                [this, category = entry.category] { manager_.setDupCategoryFilter(category); });
    }
    typeEntries_->clear();
    for (ClutterDupKindFilter kind : kAllClutterDupKindFilters) {
        auto* action = typeEntries_->addAction(
            qtText(clutterMenuEntryTitle(kind == manager_.dupKindFilter(), localizedLabel(kind))));
        connect(action, &QAction::triggered, this,
                [this, kind] { manager_.setDupKindFilter(kind); });
    }
    selectEntries_->clear();
    const bool any = !manager_.filteredItems().empty();
    for (ClutterAutoSelectionRule rule : kAllClutterAutoSelectionRules) {
        auto* action = selectEntries_->addAction(qtText(localizedLabel(rule)));
        action->setEnabled(any);
        connect(action, &QAction::triggered, this, [this, rule] {
            manager_.applyAutoSelectionAll(rule);
            lastBulkRule_ = rule;
            refresh();
        });
    }
}

void ClutterGroupPane::refresh() {
    if (manager_.selectedCategory() != seenCategory_ || manager_.dupCategoryFilter() != seenShow_ ||
        manager_.dupKindFilter() != seenType_) {
        lastBulkRule_.reset();
        seenCategory_ = manager_.selectedCategory();
        seenShow_ = manager_.dupCategoryFilter();
        seenType_ = manager_.dupKindFilter();
    }
    title_->setText(qtText(manager_.selectedCategory().title()));
    summary_->setText(qtText(manager_.selectedCategory().summary()));
    summary_->setMinimumHeight(summary_->heightForWidth(kClutterGroupPaneWidth - 52));
    show_->setVisible(manager_.showsShowMenu());
    show_->setValue(qtText(localizedLabel(manager_.dupCategoryFilter())));
    type_->setVisible(manager_.showsTypeMenu());
    type_->setValue(qtText(localizedLabel(manager_.dupKindFilter())));
    select_->setValue(qtText(bulkSelectionLabel(lastBulkRule_)));
    fillMenus();
    const bool empty = manager_.filteredItems().empty();
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    empty_->setMessage(qtText(emptyCategoryMessage(manager_.selectedCategory())));
}

// ---- Inspect pane

ClutterFileInspectPane::ClutterFileInspectPane(ClutterManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    setObjectName(QStringLiteral("clutterInspectPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 34, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(28, 0, 28, 0);
    selectEntries_ = new QMenu(this);
    select_ = new kit::ManagerMenuButton(
        paneMenuSpec(qtText(L("common.select_colon", "Select:")), 16), selectEntries_, this);
    select_->setObjectName(QStringLiteral("clutterGroupSelectMenu"));
    select_->setFocusPolicy(Qt::StrongFocus);
    for (ClutterAutoSelectionRule rule : kAllClutterAutoSelectionRules) {
        auto* action = selectEntries_->addAction(qtText(localizedLabel(rule)));
        connect(action, &QAction::triggered, this, [this, rule] {
            manager_.applyAutoSelection(rule);
            lastAppliedRule_ = rule;
            refresh();
        });
    }
    bar->addWidget(select_);
    bar->addStretch(1);
    column->addLayout(bar);

    bodies_ = new QStackedWidget(this);
    empty_ = new ClutterEmptyDetailView(bodies_);
    bodies_->addWidget(empty_);

    gallery_ = new QWidget(bodies_);
    gallery_->setObjectName(QStringLiteral("clutterGallery"));
    auto* galleryRow = new QHBoxLayout(gallery_);
    galleryRow->setContentsMargins(28, 28, 28, 0);
    galleryRow->setSpacing(24);
    thumbnails_ = makeClutterListView(gallery_, QStringLiteral("clutterThumbnails"));
    thumbnails_->setFixedWidth(78);
    thumbnails_->setContentsMargins(0, 6, 0, 6);
    thumbnailModel_ = new kit::RowItemModel(manager_.memberRows(), this);
    thumbnails_->setModel(thumbnailModel_);
    thumbnails_->setItemDelegate(new ClutterThumbnailButtonDelegate(manager_, thumbnails_));
    galleryRow->addWidget(thumbnails_, 0);
    auto* detail = new QScrollArea(gallery_);
    detail->setFrameShape(QFrame::NoFrame);
    detail->setWidgetResizable(true);
    detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(detail);
    auto* detailContent = new QWidget(detail);
    auto* detailColumn = new QVBoxLayout(detailContent);
    detailColumn->setContentsMargins(0, 0, 0, 28);
    detailColumn->setSpacing(22);
    preview_ = new ClutterPreviewImage(false, false, detailContent);
    preview_->setObjectName(QStringLiteral("clutterPreview"));
    preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    preview_->setFixedHeight(static_cast<int>(kGalleryPreviewIdealHeight));
    detailColumn->addWidget(preview_);
    metadata_ = new ClutterMetadataView(detailContent);
    detailColumn->addWidget(metadata_);
    detailColumn->addStretch(1);
    detail->setWidget(detailContent);
    detailContent->setAutoFillBackground(false);
    detail_ = detail;
    detail->viewport()->installEventFilter(this);
    connect(metadata_, &ClutterMetadataView::factsShown, this, [this] { fitPreview(); });
    galleryRow->addWidget(detail, 1);
    bodies_->addWidget(gallery_);

    auto* listBody = new QWidget(bodies_);
    auto* listColumn = new QVBoxLayout(listBody);
    listColumn->setContentsMargins(0, 18, 0, 0);
    members_ = makeClutterListView(listBody, QStringLiteral("clutterMemberRows"));
    memberModel_ = new kit::RowItemModel(manager_.memberRows(), this);
    members_->setModel(memberModel_);
    memberDelegate_ =
        new ClutterDupInstanceRowDelegate(manager_, manager_.memberRows(), members_, 28);
    members_->setItemDelegate(memberDelegate_);
    listColumn->addWidget(members_);
    bodies_->addWidget(listBody);
    column->addWidget(bodies_, 1);
}

void ClutterFileInspectPane::fitPreview() {
    // The name and the details stay in sight under the picture; a short pane scrolls.
    const int width = detail_->viewport()->width();
    const int details = metadata_->hasHeightForWidth() ? metadata_->heightForWidth(width)
                                                       : metadata_->sizeHint().height();
    preview_->setFixedHeight(static_cast<int>(
        galleryPreviewHeight(detail_->viewport()->height(), std::max(0, details))));
}

bool ClutterFileInspectPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detail_->viewport() && event->type() == QEvent::Resize)
        fitPreview();
    return QWidget::eventFilter(watched, event);
}

bool ClutterFileInspectPane::showsGallery() const {
    return bodies_->currentWidget() == gallery_;
}

void ClutterFileInspectPane::refresh() {
    const ClutterFileItem* focused = manager_.focusedItem();
    const std::optional<platform::FileURL> focus =
        focused != nullptr ? std::optional(focused->url) : std::nullopt;
    if (focus != seenFocus_) {
        lastAppliedRule_.reset();
        seenFocus_ = focus;
    }
    int members = manager_.memberRows().size();
    int selected = 0;
    for (int i = 0; i < members; ++i)
        selected += manager_.memberRows().at(i).selected ? 1 : 0;
    select_->setValue(qtText(memberSelectionLabel(lastAppliedRule_, members, selected)));
    for (QAction* action : selectEntries_->actions())
        action->setEnabled(members > 0);
    if (focused == nullptr) {
        empty_->setMessage(qtText(emptyCategoryMessage(manager_.selectedCategory())));
        bodies_->setCurrentWidget(empty_);
        return;
    }
    if (isImageFile(*focused)) {
        bodies_->setCurrentWidget(gallery_);
        preview_->setItem(*focused);
        metadata_->setItem(*focused);
        fitPreview();
    } else {
        bodies_->setCurrentWidget(members_->parentWidget());
    }
}

// ---- Banner

namespace {

class RescanButton final : public PlainButton {
  public:
    explicit RescanButton(QWidget* parent) : PlainButton(parent) {
        setText(qtText(L("common.rescan", "Rescan")));
        setFont(kit::systemFont(12, FontWeight::semibold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const QFontMetrics metrics(font());
        setFixedSize(metrics.horizontalAdvance(text()) + 24, metrics.height() + 12);
        setCapsuleFocusRing();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.fillPath(kit::continuousRoundedRect(box, box.height() / 2),
                   hexColor("FF9A2E", isDown() ? 0.7 : 1));
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text());
    }
};

// The banners' orange band with its warning sign at the left.
void paintCautionBand(QWidget& banner) {
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    const int height = banner.height();
    p.fillRect(banner.rect(), hexColor("FF9A2E", 0.1));
    p.fillRect(QRect(0, height - 1, banner.width(), 1), hexColor("FF9A2E", 0.35));
    kit::paintSymbol(p, "exclamationmark.triangle.fill", QRectF(18, (height - 18) / 2.0, 18, 18),
                     15, hexColor("FF9A2E"));
}

}  // namespace

ClutterPartialResultBanner::ClutterPartialResultBanner(std::function<void()> onRescan,
                                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("clutterPartialResultBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    auto* icon = new QWidget(this);
    icon->setFixedSize(18, 18);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(paneLabel(qtText(L("clutter.partial_result.title", "Partial Results Only")),
                               13, FontWeight::semibold, white(0.92), this));
    auto* message = paneLabel(
        qtText(L("clutter.partial_result.message",
                 "The scan reached a time or file-count limit. There may be more duplicates not "
                 "yet found.")),
        12, FontWeight::regular, white(0.62), this);
    message->setWordWrap(true);
    texts->addWidget(message);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    rescan_ = new RescanButton(this);
    rescan_->setObjectName(QStringLiteral("clutterRescan"));
    connect(rescan_, &QAbstractButton::clicked, this, [onRescan = std::move(onRescan)] {
        if (onRescan)
            onRescan();
    });
    row->addWidget(rescan_);
}

void ClutterPartialResultBanner::paintEvent(QPaintEvent*) {
    paintCautionBand(*this);
}

ClutterUnreadableFoldersBanner::ClutterUnreadableFoldersBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clutterUnreadableFoldersBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    auto* icon = new QWidget(this);
    icon->setFixedSize(18, 18);
    row->addWidget(icon);
    text_ = paneLabel({}, 13, FontWeight::semibold, white(0.92), this);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
}

void ClutterUnreadableFoldersBanner::setText(const QString& text) {
    text_->setText(text);
}

QString ClutterUnreadableFoldersBanner::text() const {
    return text_->text();
}

void ClutterUnreadableFoldersBanner::paintEvent(QPaintEvent*) {
    paintCautionBand(*this);
}

}  // namespace brivane::clutter_ui
