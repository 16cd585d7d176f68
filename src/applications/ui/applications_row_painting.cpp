/*
 * Draws the marks that row delegates have in common, each call working only from its arguments.
 * paintCheckbox() saves and restores the painter. drawText() leaves its font and pen set, so a
 * delegate can't count on its own afterwards.
 */
#include "applications/ui/applications_row_painting.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "applications/ui/applications_manager_panes.h"

namespace brivane::apps_ui {

using kit::hexColor;
using kit::white;

void paintCheckbox(QPainter& p, const QRectF& box, bool checked, QColor tint) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = kit::continuousRoundedRect(box, 5);
    p.fillPath(shape, checked ? tint : white(0.06));
    p.setPen(QPen(white(checked ? 0.62 : 0.44), 1.2));
    p.drawPath(shape);
    if (checked)
        kit::paintSymbol(p, "checkmark", box.adjusted(3, 3, -3, -3), 11, Qt::white);
    p.restore();
}

void paintRowDivider(QPainter& p, const QRect& rect) {
    // QRect::bottom() is top + height - 1, so the line covers the row's own last pixel line: a row
    // at 40, 30 high, gets it at 69.
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), white(0.05));
}

void drawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, QColor colour,
              Qt::TextElideMode elide, int align) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, align, QFontMetricsF(font).elidedText(text, elide, box.width()));
}

void paintRowState(QPainter& p, const QRect& r, const ManagerRowList& list, int row) {
    // Hover is filled first, so on a row with both marks the ring lies on top.
    if (list.hoveredRow() == row)
        p.fillRect(r, white(0.04));
    if (list.showsFocusRing(row))
        kit::strokeContinuousOutline(p, QRectF(r).adjusted(3.5, 2.5, -3.5, -2.5), 8,
                                     hexColor(kManagerAccent, 0.9));
}

}  // namespace brivane::apps_ui
