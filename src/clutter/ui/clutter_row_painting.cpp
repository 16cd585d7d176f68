/*
 * Paints a row's check box, looks a row up by index, and repaints a list when icons arrive.
 * Nothing is stored here: the look, the rows and the view come from the caller, who also receives
 * the icon connection.
 */
#include "clutter/ui/clutter_row_painting.h"

#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QWidget>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "platform/qt/file_icons.h"

namespace brivane::clutter_ui {

using kit::hexColor;
using kit::white;

void paintClutterCheckbox(QPainter& p, const QRectF& hit, const ClutterCheckbox& look,
                          bool selected) {
    // Centred unless topLeading: an 18-wide box in a 30 by 30 hit area at 0,0 starts at 6,6.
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
    // A pen straddles its path, so the outline moves in by half the line width, 1 for a width of
    // 2, to keep the stroke inside the box.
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

platform::Connection watchIcons(QListView* view) {
    QPointer<QListView> guarded(view);
    // Icons may arrive after the view is gone; the guarded pointer is null then.
    return platform::qt::IconCache::shared().iconReady().connect([guarded](const std::string&) {
        if (guarded != nullptr)
            guarded->viewport()->update();
    });
}

}  // namespace brivane::clutter_ui
