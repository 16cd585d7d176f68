// The keyboard's mark. Once the keyboard has moved the focus (Tab, Backtab, a shortcut),
// whatever control holds it carries a ring drawn over its own painting, until the next
// click, which hides it whether or not it moves the focus. One filter on the application draws it
// for every control of every screen, so no screen draws a ring of its own; a control only says
// where its ring goes when its drawn shape is not its whole rectangle.
#pragma once

#include <QRectF>

class QApplication;
class QPainter;
class QWidget;

namespace brivane::kit {

// Draws the ring for the whole application from now on; a second call changes nothing.
void installFocusRing(QApplication& application);

// The ring's rectangle on `widget`, in its own coordinates, and its corner radius. Without
// one the ring runs along the widget's edge with corners of up to 12.
void setFocusRingShape(QWidget* widget, const QRectF& rect, double radius);
// The ring of `inner` drawn on `host` instead (a text input inside the field that draws
// the field's shape).
void setFocusRingHost(QWidget* inner, QWidget* host);

// The widget the ring is drawn on now; none while the mouse moved the focus last.
QWidget* focusRingWidget();

// The ring itself, as the filter draws it.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius);

}  // namespace brivane::kit
