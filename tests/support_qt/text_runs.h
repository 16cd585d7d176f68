// The texts a widget paints, as its own paint event draws them (labels and text drawn with
// a painter alike): each run's characters, font, colour and box in the widget's own
// coordinates. Recorded by painting the widget alone into a device that draws nothing,
// with the texts it keeps in pictures of its own.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QWidget;

namespace brivane::testing {

struct TextRun {
    QString text;
    QFont font;
    QColor color;      // the pen's, with the painter's opacity folded into its alpha
    QRectF box;        // ascent to descent over the run's advance, clipped as painted
    double scale = 1;  // of the painter's transform: a text drawn scaled up is larger
};

// The widget's own texts, without its children's.
std::vector<TextRun> textRuns(QWidget& widget);

}  // namespace brivane::testing
