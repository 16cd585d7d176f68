// The shared look of the feature manager screens: the colours, lengths and fonts every
// manager screen builds once from its module's accent colour.
#pragma once

#include <optional>

#include "app/core/font_style.h"
#include "app/core/material.h"
#include "app/core/theme_color.h"

namespace brivane {

struct ManagerStyle {
    // The accent given, and the dim accent given or else the accent at 0.45.
    explicit ManagerStyle(Color accentColor, std::optional<Color> dimAccentColor = std::nullopt);

    Material paneMaterial = Material::ultraThin;
    double paneMaterialOpacity = 0.3;
    Color textPrimary = paletteWhite(0.92);
    Color textSecondary = paletteWhite(0.7);
    // Not 0.5: on the panes where the field glows through most, that reads about 4.2:1,
    // below what body text needs (4.5:1).
    Color textMuted = paletteWhite(0.62);
    Color accent;
    Color accentDim;
    Color selectedPillBackground = paletteWhite(0.12);
    Color actionBarBackground = {0, 0, 0, 0.18};
    Color divider = paletteWhite(0.08);
    double topBarHeight = 50;
    double categoryRailWidth = 220;
    double actionBarHeight = 64;
    double contentPadding = 28;
    double paneCornerRadius = 14;
    double pillCornerRadius = 10;
    FontStyle titleFont = {14, FontWeight::semibold};
    FontStyle bodyFont = {14, FontWeight::medium};
    FontStyle bodyFontBold = {14, FontWeight::bold};
    FontStyle labelFont = {13, FontWeight::medium};
    FontStyle smallFont = {11, FontWeight::semibold};
    FontStyle primaryButtonFont = {14, FontWeight::bold};
};

}  // namespace brivane
