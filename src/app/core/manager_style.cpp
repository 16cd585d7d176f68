/*
 * Sets both accents; a dim accent passed in keeps its own opacity.
 */
#include "app/core/manager_style.h"

namespace brivane {

ManagerStyle::ManagerStyle(Color accentColor, std::optional<Color> dimAccentColor)
    : accent(accentColor), accentDim(dimAccentColor.value_or(accentColor.withOpacity(0.45))) {}

}  // namespace brivane
