/*
 * Paints an extension row by fixing both ends and giving the middle what is left. The tile is
 * placed from the left edge, the chevron and the measured size from the right, and the name and
 * the kind, path and badge line share the space between. The extension is read from the view model
 * at paint time by row number, while hover and focus come from the list.
 */
#include "applications/ui/extension_row_delegate.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/symbols.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_row_painting.h"
#include "applications/viewmodel/applications_manager_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "applications/viewmodel/applications_vocabulary.h"
#include "scan/byte_count_format.h"
#include "scan/scan_exclusions.h"

namespace brivane::apps_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;

// The list is also the QObject parent, so it deletes the delegate and the reference to it stays
// valid for the delegate's life.
ExtensionRowDelegate::ExtensionRowDelegate(ApplicationsViewModel& viewModel, ManagerRowList& list)
    : QStyledItemDelegate(&list), viewModel_(viewModel), list_(list) {}

void ExtensionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    ExtensionListModel& rows = viewModel_.extensionList();
    // A row number past the end of the current list paints nothing. The return comes before
    // save(), so there is no painter state to undo.
    if (index.row() >= rows.size())
        return;
    QPainter& p = *painter;
    const ExtensionItem& item = rows.at(index.row());
    const QRect r = option.rect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRowState(p, r, list_, index.row());
    // The opacity is set after the row state is painted, so the hover background keeps its
    // strength while everything after it, the divider included, is dimmed until restore().
    const bool inFlight = viewModel_.extensionsInFlight().count(item.id) != 0;
    if (inFlight)
        p.setOpacity(0.5);
    const ExtensionKindLook look = extensionKindLook(item.kind);
    const QRectF tile(r.left() + 28, r.top() + 10, 36, 36);
    paintSymbolTile(p, tile, hexColor(look.tint), hexColor(look.tint, 0.7), look.symbol);
    const bool lit = list_.hoveredRow() == index.row() || list_.showsFocusRing(index.row());
    // QRect::right() is the last point inside the rectangle. For a row from 0 with width 400 it is
    // 399, so the chevron starts at 361 and the size ends at 351.
    const double chevronLeft = r.right() - 28 - kChevron;
    kit::paintSymbol(p, "chevron.down",
                     QRectF(chevronLeft, r.top() + (kHeight - kChevron) / 2, kChevron, kChevron), 9,
                     white(lit ? 0.8 : 0.4));
    const double sizeRight = chevronLeft - 10;
    const QFont sizeFont = kit::systemFont(12, FontWeight::medium, FontDesign::rounded);
    const QString size = qtText(formatByteCount(item.size));
    const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
    drawText(p, QRectF(sizeRight - sizeWidth, r.top(), sizeWidth + 1, kHeight), size, sizeFont,
             white(0.7), Qt::ElideNone, Qt::AlignRight | Qt::AlignVCenter);
    // With that 400 wide row and a size text 50 wide, the tile ends at 64, the text starts at 78
    // and must stop at 287, which leaves 209 for the name and the line below it.
    const double x = tile.right() + 14;
    const double right = sizeRight - sizeWidth - 14;
    drawText(p, QRectF(x, r.top() + 9, right - x, 20), kit::nameText(item.displayName),
             kit::systemFont(14, FontWeight::medium), white(0.92));
    // The line: kind · path, and the badge for system locations.
    const QFont kindFont = kit::systemFont(11, FontWeight::medium);
    const QString kind = qtText(title(item.kind));
    double lineX = x;
    const QRectF line(x, r.top() + 31, right - x, 15);
    const double kindWidth = QFontMetricsF(kindFont).horizontalAdvance(kind);
    drawText(p, QRectF(lineX, line.top(), kindWidth + 1, line.height()), kind, kindFont,
             white(0.6));
    lineX += kindWidth + 6;
    drawText(p, QRectF(lineX, line.top(), 10, line.height()), QStringLiteral("\u00B7"), kindFont,
             white(0.3));
    lineX += QFontMetricsF(kindFont).horizontalAdvance(QStringLiteral("\u00B7")) + 6;
    // The path yields its middle to the badge of a system location.
    const QFont badgeFont = kit::systemFont(10, FontWeight::semibold);
    // An empty string stands for "no badge" in the width, room and drawing steps below.
    const QString badge = item.isSystemLocation ? qtText(authorizationBadgeText()) : QString();
    const double badgeWidth =
        badge.isEmpty() ? 0 : QFontMetricsF(badgeFont).horizontalAdvance(badge) + 1;
    const QString path = kit::nameText(abbreviateHomePath(item.url.path()));
    const QFont pathFont = kit::systemFont(11, FontWeight::regular, FontDesign::monospaced);
    // A long path is cut to the room left beside the badge, and a short one takes only its own
    // width, so the badge follows right behind it. With a room of 120, a path 300 wide gets 120
    // and one 80 wide gets 81. The lower bound of 0 covers rows too narrow for any path.
    const double room = line.right() - lineX - (badge.isEmpty() ? 0 : badgeWidth + 6);
    const double pathWidth =
        std::max(0.0, std::min(QFontMetricsF(pathFont).horizontalAdvance(path) + 1, room));
    drawText(p, QRectF(lineX, line.top(), pathWidth, line.height()), path, pathFont, white(0.6));
    if (!badge.isEmpty())
        drawText(p, QRectF(lineX + pathWidth + 6, line.top(), badgeWidth, line.height()), badge,
                 badgeFont, hexColor("FFB347", 0.85), Qt::ElideNone);
    paintRowDivider(p, r);
    p.restore();
}

}  // namespace brivane::apps_ui
