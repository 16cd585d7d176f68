// Fonts by pixel size: where a screen says "13 pt" the font here is 13 pixels high, so
// every length the screens give lines up with the text. Also middle elision.
#pragma once

#include <QFont>
#include <QString>

#include "app/core/font_style.h"

namespace brivane::kit {

QFont systemFont(double pixelSize, FontWeight weight = FontWeight::regular,
                 FontDesign design = FontDesign::standard);
QFont toQFont(const FontStyle& spec);

// The text shortened in the middle with an ellipsis to fit `width` pixels.
QString elidedMiddle(const QString& text, const QFont& font, int width);

}  // namespace brivane::kit
