/*
 * Draws one update row with absolute offsets from the row's rectangle, using the model for content
 * and the list for row state. Fills go down first, then the check box and icon from the left and
 * the badge from the right. The name and versions get the space between, so the badge must be
 * measured before any text is placed.
 */
#include "applications/ui/update_list_row_delegate.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/symbols.h"
#include "applications/ui/applications_chrome.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_row_painting.h"

namespace brivane::apps_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;

// The list becomes the Qt parent and so deletes the delegate. The model is held by reference and
// must outlive it.
UpdateListRowDelegate::UpdateListRowDelegate(UpdateListModel& rows, ManagerRowList& list)
    : QStyledItemDelegate(&list), rows_(rows), list_(list) {}

void UpdateListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // A row past the model's end draws nothing, which keeps `rows_.at` within range.
    if (index.row() >= rows_.size())
        return;
    QPainter& p = *painter;
    const UpdateRow& row = rows_.at(index.row());
    const QRect r = option.rect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (row.shown)
        p.fillRect(r, white(0.1));
    paintRowState(p, r, list_, index.row());
    // The 18-point box is centred in the 30-point click area: 14 + 6 puts it at 20 to 38, around
    // 29.
    paintCheckbox(p, QRectF(r.left() + 14 + 6, r.top() + (kHeight - 18) / 2.0, 18, 18), row.checked,
                  hexColor(kManagerAccent, 0.92));
    const QRectF icon(r.left() + kUpdateCheckRight + 10, r.top() + 10, 32, 32);
    paintAppIcon(p, icon, row.update.appURL.path());
    const UpdateSourceBadge badge = updateSourceBadge(row.update.source);
    const QSizeF badgeSize = updateSourceBadgeSize(badge);
    const double badgeX = r.right() - 14 - badgeSize.width();
    paintUpdateSourceBadge(p, QPointF(badgeX, r.top() + (kHeight - badgeSize.height()) / 2), badge);
    // With `r.left()` at 0 the icon spans 54 to 86, so text starts at 98.
    const double x = icon.right() + 12;
    const double textRight = badgeX - 6;
    const QFont name = kit::systemFont(13, FontWeight::semibold);
    drawText(p, QRectF(x, r.top() + 8, textRight - x, 18), kit::nameText(row.update.displayName),
             name, white(0.92), Qt::ElideRight);
    const QFont current = kit::systemFont(11, FontWeight::medium, FontDesign::monospaced);
    const QFont available = kit::systemFont(11, FontWeight::semibold, FontDesign::monospaced);
    const QString from = kit::nameText(row.update.currentVersion);
    // Measured in the font that draws it, since the arrow and the new version follow it: a width
    // of 40 puts the arrow at x + 44 and the new version at x + 58.
    const double fromWidth = QFontMetricsF(current).horizontalAdvance(from);
    const QRectF line(x, r.top() + 28, textRight - x, 16);
    drawText(p, line, from, current, white(0.6), Qt::ElideRight);
    kit::paintSymbol(p, "arrow.right", QRectF(x + fromWidth + 4, line.top() + 3, 10, 10), 9,
                     white(0.45));
    drawText(p, line.adjusted(fromWidth + 18, 0, 0, 0), kit::nameText(row.update.availableVersion),
             available, hexColor(kManagerAccent), Qt::ElideRight);
    paintRowDivider(p, r);
    p.restore();
}

}  // namespace brivane::apps_ui
