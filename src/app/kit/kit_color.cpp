/*
 * Converts the application's colours to QColor, with hexColor and white both going through
 * toQColor, and prepares tool tip text.
 */
#include "app/kit/kit_color.h"

#include <QTextDocument>

namespace brivane::kit {

QColor toQColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.opacity));
}

QColor hexColor(std::string_view hex, double opacity) {
    return toQColor(colorFromHex(hex).withOpacity(opacity));
}

QColor white(double opacity) {
    return toQColor(paletteWhite(opacity));
}

QString plainToolTip(const QString& text) {
    // Converting an empty text would still give paragraph tags, and so a string that is no longer
    // empty.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace brivane::kit
