// The radar's own colours beside the shared palette: its teal, cyan and violet, the colour
// of each recommendation, and the two system colours its screens use. Each is made once,
// on first use, from its hex text.
#pragma once

#include <QColor>

#include "app/core/theme_color.h"
#include "radar/radar_vocabulary.h"

namespace brivane::radar::ui {

const Color& radarTeal();
const Color& radarCyan();
const Color& radarViolet();
// Objects of their own, also where the value equals a palette colour.
const Color& recommendationColor(RadarRecommendation recommendation);
// The application particle's colour.
inline const Color& appNodeColor() {
    return radarViolet();
}
// The desktop's orange and pink, as the dark appearance shows them.
const Color& radarSystemOrange();
const Color& radarSystemPink();

QColor qColor(const Color& color, double opacity = 1);

}  // namespace brivane::radar::ui
