#include "app/kit/kit_font.h"

#include <QFontMetrics>
#include <cmath>

namespace brivane::kit {

namespace {

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::ultraLight:
            return QFont::ExtraLight;
        case FontWeight::thin:
            return QFont::Thin;
        case FontWeight::light:
            return QFont::Light;
        case FontWeight::regular:
            return QFont::Normal;
        case FontWeight::medium:
            return QFont::Medium;
        case FontWeight::semibold:
            return QFont::DemiBold;
        case FontWeight::bold:
            return QFont::Bold;
        case FontWeight::heavy:
            return QFont::ExtraBold;
        case FontWeight::black:
            return QFont::Black;
    }
    return QFont::Normal;
}

}  // namespace

QFont systemFont(double pixelSize, FontWeight weight, FontDesign design) {
    QFont font;
    if (design == FontDesign::monospaced) {
        font.setStyleHint(QFont::Monospace);
        font.setFamily(QStringLiteral("monospace"));
    }
    // The rounded design has no face of its own here: the system family serves.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(qtWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont toQFont(const FontStyle& spec) {
    return systemFont(spec.size, spec.weight, spec.design);
}

QString elidedMiddle(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    // Qt elides on fractional advances, while a label lays text out on whole ones, so a
    // cut text can come out a pixel too wide; cut again a little shorter until it fits.
    QString elided = metrics.elidedText(text, Qt::ElideMiddle, width);
    for (int narrower = width - 1; narrower > 0 && metrics.horizontalAdvance(elided) > width;
         --narrower)
        elided = metrics.elidedText(text, Qt::ElideMiddle, narrower);
    return elided;
}

}  // namespace brivane::kit
