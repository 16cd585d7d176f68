// What the applications manager's row delegates share: the accent, the check box, the
// divider under a row, elided text in a box, and the pointer's and keyboard's marks.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QString>
#include <string_view>

namespace brivane::apps_ui {

class ManagerRowList;

inline constexpr std::string_view kManagerAccent = "5BB6FF";

void paintCheckbox(QPainter& p, const QRectF& box, bool checked, QColor tint);
void paintRowDivider(QPainter& p, const QRect& rect);
void drawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, QColor colour,
              Qt::TextElideMode elide = Qt::ElideMiddle,
              int align = Qt::AlignLeft | Qt::AlignVCenter);
// What every painted row of these lists shows of the pointer and the keyboard: a faint
// light under the pointer, the kit's ring on the keyboard's row.
void paintRowState(QPainter& p, const QRect& r, const ManagerRowList& list, int row);

}  // namespace brivane::apps_ui
