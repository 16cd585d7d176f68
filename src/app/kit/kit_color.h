// Colours and texts between the plain application pieces and Qt.
#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

#include "app/core/theme_color.h"

namespace brivane::kit {

QColor toQColor(const Color& color);
// A colour named in hex, as the screens name them, at an opacity.
QColor hexColor(std::string_view hex, double opacity = 1);
QColor white(double opacity);

inline QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}

// A tool tip that shows `text` as written. Tool tips guess whether their text is rich, so
// a name such as "<b>x</b>" would lose its tags: this one is rich text from the start,
// with the text escaped inside it. Empty stays empty (no tip).
QString plainToolTip(const QString& text);

}  // namespace brivane::kit
