/*
 * Draws the leftovers list's rows with one shared paint(), which places the check box, size and
 * divider and passes two rectangles to virtual methods for the tile and the name block. The
 * subclasses fill in only those two parts. Widths are settled from both ends: the size is measured
 * first, and the name block gets what remains.
 */
#include "applications/ui/leftover_row_delegate.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/symbols.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_row_painting.h"
#include "scan/byte_count_format.h"

namespace brivane::apps_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;

// The list becomes the parent and so outlives the delegate. The rows model is only referenced and
// must live as long as the delegate paints.
LeftoverRowDelegate::LeftoverRowDelegate(LeftoversListModel& rows, ManagerRowList& list)
    : QStyledItemDelegate(&list), rows_(rows), list_(list) {}

void LeftoverRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (index.row() >= rows_.size())
        return;
    QPainter& p = *painter;
    const LeftoverRow& row = rows_.at(index.row());
    const QRect r = option.rect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRowState(p, r, list_, index.row());
    // The box is centred: (56 - 16) / 2 leaves 20 above and below. It is only painted from the
    // row's checked state.
    paintCheckbox(p, QRectF(r.left() + 28, r.top() + (kHeight - 16) / 2.0, 16, 16), row.checked,
                  hexColor("FF60B0"));
    // The tile starts 58 from the row's left edge and ends at 94, with 10 free above and below its
    // 36.
    const QRectF tile(r.left() + 28 + 16 + 14, r.top() + 10, 36, 36);
    paintTile(p, tile);
    const QFont sizeFont = kit::systemFont(12, FontWeight::medium, FontDesign::rounded);
    const QString size = qtText(formatByteCount(row.size));
    const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
    drawText(p, QRectF(r.right() - 28 - sizeWidth, r.top(), sizeWidth + 1, kHeight), size, sizeFont,
             white(0.7), Qt::ElideNone, Qt::AlignRight | Qt::AlignVCenter);
    const double x = tile.right() + 14;
    // For a row from 0 with width 400 and a size text 50 wide, the size starts at 321, the name
    // block runs from 108 to 307 and is 199 wide.
    const double right = r.right() - 28 - sizeWidth - 14;
    paintNameBlock(p, QRectF(x, r.top(), right - x, kHeight), index.row());
    paintRowDivider(p, r);
    p.restore();
}

void InstallerRowDelegate::paintTile(QPainter& p, const QRectF& tile) const {
    paintSymbolTile(p, tile, hexColor(kManagerAccent), hexColor("2D7BD8"), "shippingbox.fill");
}

void InstallerRowDelegate::paintNameBlock(QPainter& p, const QRectF& block, int position) const {
    // The single line is given the full height of the block, which is the height of the row.
    drawText(p, block, kit::nameText(rows_.nameAt(position)), nameFont(), white(0.92));
}

void OrphanLeftoverRowDelegate::paintTile(QPainter& p, const QRectF& tile) const {
    paintSymbolTile(p, tile, hexColor(kManagerAccent), hexColor("8E5BFF"),
                    "puzzlepiece.extension.fill");
}

void OrphanLeftoverRowDelegate::paintNameBlock(QPainter& p, const QRectF& block,
                                               int position) const {
    // The name takes 9 to 29 and the subtitle 31 to 46 of the 56 high row, the same offsets an
    // extension row uses.
    drawText(p, QRectF(block.left(), block.top() + 9, block.width(), 20),
             kit::nameText(rows_.nameAt(position)), nameFont(), white(0.92));
    drawText(p, QRectF(block.left(), block.top() + 31, block.width(), 15),
             kit::nameText(rows_.subtitleAt(position)),
             kit::systemFont(11, FontWeight::regular, FontDesign::monospaced), white(0.6));
}

}  // namespace brivane::apps_ui
