// What the screen tests share: one application object on the offscreen platform, a dark
// stage to put widgets on, and pictures saved into the build tree's test artifacts.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;
class QRect;
#include <string>

#include "app/core/manager_style.h"
#include "app/core/theme_color.h"

namespace brivane::kit::testing {

QApplication& application();

// A window-like widget painted with a theme's gradient, for widgets that are drawn over
// the window's background.
class Stage : public QWidget {
  public:
    explicit Stage(QSize size, ThemeColor theme = ThemeColor::smartCare);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ThemeColor theme_;
};

// Shows the widget, lets it lay itself out and returns its picture.
QImage picture(QWidget& widget);
// The widget's picture at the ratio its painter draws at (the screen's, but never below 1:
// below 1 Qt paints a point to a pixel, and a grab that small would hold only a corner).
QImage grabbed(QWidget& widget);
// The colour at a point of a picture, whatever its pixel ratio.
QColor colorAt(const QImage& image, QPointF point);
// Moves the pointer to `point` of `widget` through its window, as the window system does,
// at any pixel ratio. QTest's move on a widget goes by the offscreen platform's cursor,
// which at a ratio other than 1 mixes pixels and points: the move lands a point off, or,
// past the window's middle, is a leave instead.
void movePointer(QWidget& widget, QPoint point);
// Saves the picture as <artifacts>/<name>.png and returns the file's path.
std::string saveArtifact(const QImage& image, const std::string& name);

// The clutter screens' manager style, which the manager kit's tests draw in.
const ManagerStyle& clutterStyle();

// Perceived brightness, 0 to 255.
int brightness(QColor color);

// A backdrop whose every pixel changes from one shade to the next.
void paintShade(QPainter& painter, const QRect& rect, int shade);

}  // namespace brivane::kit::testing
