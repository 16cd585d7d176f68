/*
 * Keeps the radar's colours as function-local statics, so the returned references stay valid while
 * the program runs and first use is safe from several threads. `qColor` turns them into Qt's type
 * for painting.
 */
#include "radar/ui/radar_palette.h"

#include "app/kit/kit_color.h"

namespace brivane::radar::ui {

const Color& radarTeal() {
    static const Color color = colorFromHex("5EEAD4");
    return color;
}

const Color& radarCyan() {
    static const Color color = colorFromHex("22D3EE");
    return color;
}

const Color& radarViolet() {
    static const Color color = colorFromHex("C084FC");
    return color;
}

const Color& recommendationColor(RadarRecommendation recommendation) {
    static const Color clean = colorFromHex("5EEAD4");
    static const Color review = colorFromHex("FACC15");
    static const Color keep = colorFromHex("C084FC");
    switch (recommendation) {
        case RadarRecommendation::clean:
            return clean;
        case RadarRecommendation::review:
            return review;
        case RadarRecommendation::keep:
            // Leaves the switch for the return below, which also gives a value outside the
            // enumerators a colour.
            break;
    }
    return keep;
}

const Color& radarSystemOrange() {
    static const Color color = colorFromHex("FF9F0A");
    return color;
}

const Color& radarSystemPink() {
    static const Color color = colorFromHex("FF375F");
    return color;
}

// `opacity` multiplies the colour's own: 0.5 on a colour of 0.4 gives 0.2.
QColor qColor(const Color& color, double opacity) {
    return kit::toQColor(color.withOpacity(color.opacity * opacity));
}

}  // namespace brivane::radar::ui
