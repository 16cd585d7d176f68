// Paints a widget's frames straight into its window. A translucent widget that changes part
// of itself every frame (a running card's sweep) pays, through Qt, for everything below that
// part being painted again each frame: the backdrop, the page, the shadows under it. Qt
// paints what lies below a widget before the widget, and whatever changes below it is
// painted again with the widget over it; so a copy of what lay below when the widget last
// painted is what lies there still. A frame lays that copy down with the widget's own
// picture over it and shows just that part of the window. Where anything is drawn over the
// widget there, the widget is drawn through an effect, or nothing was kept below, the frame
// goes through Qt as usual.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <functional>

class QPainter;
class QRect;
class QWidget;

namespace brivane::kit {

class StraightPainter {
  public:
    explicit StraightPainter(QWidget* widget);

    // From the widget's paint event, before it paints anything: keeps what Qt has painted
    // below it in this paint, when the painter draws into the widget's window.
    void keepBelow(QPainter& painter);
    // Paints `region` (the widget's coordinates) into the window now and shows it: what
    // was kept below, then `paint` for each rectangle of the region, clipped to it, with a
    // painter in the widget's coordinates. False, having painted nothing, where that cannot
    // be done; the caller asks Qt for the paint then.
    bool paint(const QRegion& region, const std::function<void(QPainter&, const QRect&)>& paint);
    // Lets what was kept go, for a widget that stops painting its frames this way.
    void forget();
    // The widget's device pixels kept, in its own device coordinates.
    const QRegion& kept() const { return kept_; }

  private:
    QWidget* widget_;
    QImage below_;   // the widget's device pixels
    QRegion kept_;   // where below_ holds what lies below, in device pixels of the widget
    QPoint offset_;  // where the widget lay in the window's device pixels, when kept
    double ratio_ = 0;
};

// Whether a widget drawn after `widget` (a child of it, a later sibling of it or of one of
// its parents, visible and within the window) covers part of `region` of it.
bool coveredAbove(const QWidget* widget, const QRegion& region);

}  // namespace brivane::kit
