// The pictures a widget keeps of its layers, to lay them down again at each frame rather
// than paint them: made at the pixel ratio Qt paints at, blurred, softened, greyed, drawn
// about their centres, and compared to find where a new one differs.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSizeF>

class QBrush;
class QPaintDevice;
class QPainter;
class QPointF;

namespace brivane::kit {

// A blur reaches this many radii beyond its shape.
constexpr double kBlurReach = 1.5;

// The pixel ratio a painter on `device` draws at: Qt's painter scales to a device's ratio
// above 1 only, so at a ratio below 1 (a scale factor of 0.75) it draws a point to a pixel.
// A picture made to be laid down where the device paints takes this ratio, or it would
// hold a corner of what it shows, magnified.
double paintedRatio(const QPaintDevice& device);

// A clear picture of `logical` points at `ratio`, at least a pixel each way.
QImage transparentImage(QSizeF logical, double ratio);
// The points a picture covers.
QSizeF logicalSize(const QImage& image);
// Blurs an image drawn at `ratio` by a radius in points, keeping its ratio.
QImage blurredAt(const QImage& image, double radius, double ratio);
// The gentlest softening, too small for a box blur: each pixel shares a little with its
// neighbours, as a Gaussian of that deviation (in pixels) does.
QImage softened(const QImage& image, double radius);
// The picture in greys, its alpha kept.
QImage greyed(const QImage& image);
// An ellipse of `size` filled by `fill`, blurred by `blur`, centred in its picture.
QImage softEllipse(QSizeF size, const QBrush& fill, double blur, double ratio);
// Draws a picture scaled by `scale` with its centre at the painter's origin.
void drawCentred(QPainter& painter, const QImage& image, double scale = 1);
// The point of a picture that goes on the spot it is drawn around, at a whole device pixel.
QPointF pivot(const QImage& image);
// Where two pictures of an area differ, on it: a rectangle for each few rows, a pixel of
// the picture wider all round (the smoothing of a small picture's scaling). `scale` is the
// picture's pixels to a point; pictures of different sizes differ all over `area`.
QRegion pictureChange(const QImage& before, const QImage& after, double scale, const QRect& area);
// The device pixels of an image that are not fully clear.
QRect opaqueArea(const QImage& image);

}  // namespace brivane::kit
