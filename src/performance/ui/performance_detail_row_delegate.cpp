/*
 * Draws the rows of the detail list and works out what a click or hover on them means. Painting,
 * clicks and tooltips all start from layoutOf, which turns a task row and its rectangle into the
 * rectangles of its parts, so a button reacts where it is drawn. A part that is not shown keeps an
 * empty rectangle, which contains no point and is skipped in painting. The category picks a status
 * pill for maintenance, or a runtime dot and signer line for the rest. A null row from rowAt_ is
 * ignored.
 */
#include "performance/ui/performance_detail_row_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;
using Category = PerformanceDetailCategory;

namespace {

// These fonts serve both the measuring in layoutOf and the drawing in paint. Change a font here
// rather than at one of its uses, or the text no longer fits the rectangle measured for it.
QFont titleFont() {
    return kit::systemFont(14, FontWeight::semibold);
}
QFont subtitleFont() {
    return kit::systemFont(12, FontWeight::medium);
}
QFont signerFont() {
    return kit::systemFont(10, FontWeight::medium, FontDesign::monospaced);
}
QFont capsuleFont() {
    return kit::systemFont(11, FontWeight::semibold);
}
QFont buttonFont() {
    return kit::systemFont(12, FontWeight::semibold);
}

// The two wordings differ in width, so layoutOf and paint must both ask with the row's own
// in-flight flag.
QString restartText(bool inFlight) {
    return qtText(inFlight ? L("performance.background_items.restarting", "Restarting...")
                           : L("performance.background_items.restart", "Restart"));
}
QString settingsText() {
    return qtText(L("performance.login_items.open_settings.button", "Open in System Settings"));
}
QString scopeText() {
    return qtText(L("performance.maintenance_scope.system_space.title", "macOS System Space"));
}

// A capsule of a symbol and a text: the pill, the badge and the row's buttons.
double capsuleWidth(const QString& text, const QFont& font, double symbol, double padX) {
    // The 5 is the allowance between symbol and text. A button with a text 60 wide, an 11-point
    // symbol and padding of 11 comes to 22 + 11 + 5 + 60 = 98.
    return padX * 2 + symbol + 5 + QFontMetricsF(font).horizontalAdvance(text);
}

// Half the height as radius rounds the ends fully, whatever the height of the box.
void paintCapsule(QPainter& p, const QRectF& box, QColor fill, QColor outline) {
    p.fillPath(kit::continuousRoundedRect(box, box.height() / 2), fill);
    kit::strokeContinuousOutline(p, box, box.height() / 2, outline);
}

void paintCapsuleLabel(QPainter& p, const QRectF& box, std::string_view symbol, double symbolSize,
                       QColor symbolColor, const QString& text, const QFont& font, QColor textColor,
                       double padX) {
    // The symbol's box is 2 larger than the symbol and starts 1 higher, which keeps it centred on
    // the capsule: a 10-point symbol gets a 12-point box from 6 above the middle to 6 below.
    const QRectF symbolBox(box.left() + padX, box.center().y() - symbolSize / 2 - 1, symbolSize + 2,
                           symbolSize + 2);
    kit::paintSymbol(p, symbol, symbolBox, symbolSize, symbolColor);
    p.setFont(font);
    p.setPen(textColor);
    p.drawText(
        QRectF(symbolBox.right() + 4, box.top(), box.right() - symbolBox.right() - 4, box.height()),
        Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace

// The pointer rowAt returns is used within a single paint, click or tooltip call and is not kept,
// so the rows may change between calls.
PerformanceDetailRowDelegate::PerformanceDetailRowDelegate(
    std::function<const PerformanceTaskRow*(int)> rowAt, QObject* parent)
    : QStyledItemDelegate(parent), rowAt_(std::move(rowAt)) {}

PerformanceDetailRowLayout PerformanceDetailRowDelegate::layoutOf(const PerformanceTaskRow& row,
                                                                  const QRectF& rect) const {
    // The row must carry a task; it is dereferenced here without a check, so callers rule out a
    // null row first.
    const auto& task = *row.task;
    PerformanceDetailRowLayout layout;
    const QRectF inner = rect.adjusted(24, 10, -24, -10);
    const double middle = inner.center().y();
    layout.checkbox = QRectF(inner.left(), middle - 11, 22, 22);
    // In a row that starts at 0, the check box spans 24 to 46, the icon 60 to 104, and the text
    // column begins at 118.
    layout.icon = QRectF(layout.checkbox.right() + 14, middle - 22, 44, 44);

    // The trailing buttons, from the right edge inwards.
    const auto buttons = rowButtons(task, category_);
    // The edge moves left past each button that is shown, so a missing one leaves no hole. In a
    // row 600 wide the help button takes 558 to 576, and the next button must end at 544.
    double right = inner.right();
    if (buttons.help) {
        layout.help = QRectF(right - 18, middle - 9, 18, 18);
        right = layout.help.left() - 14;
    }
    if (buttons.settings) {
        const double w = capsuleWidth(settingsText(), buttonFont(), 11, 11);
        layout.settings = QRectF(right - w, middle - 13, w, 26);
        right = layout.settings.left() - 14;
    }
    if (buttons.restart) {
        const double w = capsuleWidth(restartText(row.restartInFlight), buttonFont(), 11, 11);
        layout.restart = QRectF(right - w, middle - 13, w, 26);
        right = layout.restart.left() - 14;
    }

    // The text column, centred as a block.
    const double left = layout.icon.right() + 14;
    // In a narrow list the buttons can reach past the icon; the clamp keeps the text width from
    // turning negative.
    const double width = std::max(0.0, right - left);
    const double titleHeight = QFontMetricsF(titleFont()).height();
    double subtitleHeight = 0;
    if (!task.subtitle().empty()) {
        const QFontMetricsF metrics(subtitleFont());
        // The wrapped height is measured in a box tall enough not to limit it, then capped at two
        // lines. The painter clips what would follow the second line.
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap,
                                                   qtText(task.subtitle()));
        subtitleHeight = std::min(needed.height(), 2 * metrics.lineSpacing());
    }
    // Maintenance rows reserve 22 for the pill in every case; other rows get a third line only
    // when the task has a signer caption.
    const bool maintenance = category_ == Category::maintenance;
    const bool signer = !maintenance && signerCaption(task).has_value();
    const double thirdHeight =
        maintenance ? 22 : (signer ? QFontMetricsF(signerFont()).height() : 0);
    // A missing line drops its gap of 5 as well, so the rest stays centred. A title 17 tall, a
    // subtitle of 15 and a pill of 22 make 17 + 20 + 27 = 64, and the block starts 32 above the
    // middle.
    const double block = titleHeight + (subtitleHeight > 0 ? 5 + subtitleHeight : 0) +
                         (thirdHeight > 0 ? 5 + thirdHeight : 0);
    double y = middle - block / 2;
    double titleLeft = left;
    // The dot pushes the title alone 14 to the right, 7 for itself and 7 of gap; the lines below
    // stay at the column's left edge.
    if (!maintenance && runtimeDot(task)) {
        layout.dot = QRectF(left, y + titleHeight / 2 - 3.5, 7, 7);
        titleLeft = layout.dot.right() + 7;
    }
    layout.title = QRectF(titleLeft, y, std::max(0.0, right - titleLeft), titleHeight);
    y += titleHeight;
    if (subtitleHeight > 0) {
        layout.subtitle = QRectF(left, y + 5, width, subtitleHeight);
        y += 5 + subtitleHeight;
    }
    if (thirdHeight > 0) {
        layout.thirdLine = QRectF(left, y + 5, width, thirdHeight);
        if (maintenance) {
            const auto pill = statusPill(task);
            // A pill wider than the text column is cut to the column's width. The badge for system
            // space belongs to a single task kind and follows 6 after the pill.
            const double w = std::min(width, capsuleWidth(qtText(pill.text), capsuleFont(), 10, 9));
            layout.pill = QRectF(left, y + 5, w, 22);
            if (task.kind() == PerformanceTaskKind::releasePurgeableSpace) {
                const double bw = capsuleWidth(scopeText(), capsuleFont(), 10, 9);
                layout.badge = QRectF(layout.pill.right() + 6, y + 5, bw, 22);
            }
        }
    }
    return layout;
}

PerformanceDetailRowDelegate::Hit PerformanceDetailRowDelegate::hitAt(const PerformanceTaskRow& row,
                                                                      const QRectF& rect,
                                                                      QPointF point) const {
    // The buttons are tested before the row because they lie inside it. A Restart already in
    // flight answers none, so a click there does not count as a click on the row; pill, badge and
    // icon do count as the row.
    const auto layout = layoutOf(row, rect);
    if (layout.restart.contains(point))
        return row.restartInFlight ? Hit::none : Hit::restart;
    if (layout.settings.contains(point))
        return Hit::settings;
    if (layout.help.contains(point))
        return Hit::help;
    return rect.contains(point) ? Hit::row : Hit::none;
}

QSize PerformanceDetailRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void PerformanceDetailRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const PerformanceTaskRow* row = rowAt_(index.row());
    if (row == nullptr)
        return;
    const auto& task = *row->task;
    const auto layout = layoutOf(*row, option.rect);
    QPainter& p = *painter;
    // The view paints its other rows with this same painter, so opacity, pen, brush and font have
    // to be put back. The null check returns before this point, which keeps save and restore
    // paired.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // This dims everything drawn below, buttons included, on top of the fainter title and check
    // box outline that an unselectable row gets.
    p.setOpacity(row->selectable ? 1 : 0.8);
    if (option.state & QStyle::State_HasFocus) {
        kit::strokeContinuousOutline(p, QRectF(option.rect).adjusted(6, 2, -6, -2), 10,
                                     hexColor("FFB85C", 0.55));
    }

    // Check box.
    const QRectF box(layout.checkbox.center() - QPointF(8, 8), QSizeF(16, 16));
    // The visible square is 16 across, 3 inside the 22-point layout rectangle on each side. The
    // shadow goes first, then the fill, the outline and the check mark, so that none is hidden by
    // the next.
    const QPainterPath square = kit::continuousRoundedRect(box, 4);
    if (row->selected)
        kit::paintShadow(p, square, QColor(0, 0, 0, 41), 5, QPointF(0, 2));
    p.fillPath(square, white(row->selected ? 0.92 : 0.06));
    p.setPen(QPen(!row->selectable ? white(0.22) : white(row->selected ? 0.96 : 0.55), 1.4));
    p.drawPath(square);
    if (row->selected)
        kit::paintSymbol(p, "checkmark", box, 9, hexColor("0C5A2E"));

    // A task without an icon path of its own falls back to its target path.
    paintTaskIcon(p, layout.icon, task.kind(), task.iconPath().value_or(task.targetPath()));

    if (!layout.dot.isEmpty()) {
        // The dot's rectangle is filled in only when runtimeDot gave a value for this task, which
        // is why the result can be dereferenced here unchecked.
        const auto dot = runtimeDot(task);
        p.setPen(Qt::NoPen);
        p.setBrush(hexColor(dot->colorHex));
        p.drawEllipse(layout.dot);
    }
    p.setFont(titleFont());
    p.setPen(white(row->selectable ? 0.95 : 0.72));
    p.drawText(layout.title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont())
                   .elidedText(kit::nameText(task.title()), Qt::ElideRight,
                               static_cast<int>(layout.title.width())));
    if (!layout.subtitle.isEmpty()) {
        p.setFont(subtitleFont());
        p.setPen(white(0.72));
        p.drawText(layout.subtitle, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   qtText(task.subtitle()));
    }
    // Maintenance rows have a third line too, the one that holds the pill, so the pill must be
    // tested first; the signer branch is for rows without one.
    if (!layout.pill.isEmpty()) {
        const auto pill = statusPill(task);
        paintCapsule(p, layout.pill, white(0.18), white(0.24));
        paintCapsuleLabel(p, layout.pill, pill.symbol, 10, hexColor(pill.tintHex),
                          qtText(pill.text), capsuleFont(), white(0.94), 9);
        if (!layout.badge.isEmpty()) {
            paintCapsule(p, layout.badge, white(0.18), white(0.24));
            paintCapsuleLabel(p, layout.badge, "info.circle.fill", 10, hexColor("7BC0FF"),
                              scopeText(), capsuleFont(), white(0.94), 9);
        }
    } else if (!layout.thirdLine.isEmpty()) {
        p.setFont(signerFont());
        p.setPen(white(0.42));
        p.drawText(layout.thirdLine, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(signerFont())
                       .elidedText(kit::nameText(signerCaption(task).value_or("")), Qt::ElideRight,
                                   static_cast<int>(layout.thirdLine.width())));
    }
    if (!layout.restart.isEmpty()) {
        // The flag picks text, symbol and strength together. It is the flag layoutOf measured
        // with, so the longer or shorter wording fits its capsule.
        const bool busy = row->restartInFlight;
        paintCapsule(p, layout.restart, white(busy ? 0.05 : 0.1), white(0.12));
        const QColor amber = hexColor("FFB85C", busy ? 0.55 : 1);
        paintCapsuleLabel(p, layout.restart, busy ? "hourglass" : "arrow.clockwise", 11, amber,
                          restartText(busy), buttonFont(), amber, 11);
    }
    if (!layout.settings.isEmpty()) {
        paintCapsule(p, layout.settings, hexColor("FF8A12", 0.22), hexColor("FFB85C", 0.36));
        paintCapsuleLabel(p, layout.settings, "gear", 11, hexColor("FFD9AC"), settingsText(),
                          buttonFont(), hexColor("FFD9AC"), 11);
    }
    if (!layout.help.isEmpty()) {
        p.fillPath(kit::continuousRoundedRect(layout.help, 4), white(0.08));
        kit::paintSymbol(p, "info", layout.help, 11, white(0.72));
    }
    p.restore();
}

bool PerformanceDetailRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                               const QStyleOptionViewItem& option,
                                               const QModelIndex& index) {
    // The click acts on release. A double-click event is reported as handled without doing
    // anything, which keeps the view from treating it as its own edit or activation.
    if (event->type() != QEvent::MouseButtonRelease)
        return event->type() == QEvent::MouseButtonDblClick;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const PerformanceTaskRow* row = rowAt_(index.row());
    if (row == nullptr)
        return false;
    const Hit hit = hitAt(*row, option.rect, mouse->position());
    // The click is consumed although nothing is emitted; this is where a press on a busy Restart
    // button ends.
    if (hit == Hit::none)
        return true;
    // Receivers get the whole row's rectangle, except for help, where they get the button's own,
    // rounded outwards to whole pixels, so that a bubble can be placed at it.
    QRect where = option.rect;
    if (hit == Hit::help)
        where = layoutOf(*row, option.rect).help.toAlignedRect();
    // The row pointer is not used after this, so a receiver may change the rows.
    emit activated(index.row(), hit, where);
    return true;
}

bool PerformanceDetailRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                             const QStyleOptionViewItem& option,
                                             const QModelIndex& index) {
    const PerformanceTaskRow* row = rowAt_(index.row());
    if (row == nullptr || event->type() != QEvent::ToolTip)
        return false;
    const auto layout = layoutOf(*row, option.rect);
    const QPointF at = event->pos();
    std::optional<std::string> tip;
    // The dot is only 7 across, so its tooltip answers within 3 more on each side, 13 in all.
    // Growing an empty rectangle gives it an area, hence the second check that there is a dot.
    if (layout.dot.adjusted(-3, -3, 3, 3).contains(at)) {
        if (auto dot = runtimeDot(*row->task))
            tip = dot->caption;
    } else if (layout.pill.contains(at)) {
        tip = statusPill(*row->task).text;
    } else if (layout.badge.contains(at)) {
        tip = L("performance.maintenance_scope.system_space.tooltip",
                "This is APFS system snapshot space managed by macOS. It is different from the "
                "user-level caches, logs, and temporary files handled by Junk Cleanup. Brivane "
                "will not touch any of your files.");
    } else if (layout.restart.contains(at)) {
        tip = L("performance.background_items.restart.help",
                "Call launchctl kickstart -k to restart this service. launchd relaunches it "
                "after SIGTERM.");
    } else if (layout.settings.contains(at)) {
        tip = L("performance.login_items.open_settings.help",
                "Open System Settings > General > Login Items & Extensions to turn this item off");
    } else if (category_ != Category::maintenance && layout.thirdLine.contains(at)) {
        // Only rows outside maintenance get this tip: for maintenance the third line spans the
        // column behind pill and badge and has no signer.
        tip = L("performance.detail.signer_help", "Code signing publisher · TeamIdentifier");
    }
    // Between the parts, a tip left from the previous one is taken down, and the event still
    // counts as handled.
    if (!tip) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), kit::plainToolTip(qtText(*tip)), view->viewport(),
                       layout.title.toRect());
    return true;
}

}  // namespace brivane::performance::ui
