// The shared look of the feature manager screens: the colours, lengths and fonts every
// manager screen builds once from its module's accent colour.
#pragma once

#include <optional>

#include "app/core/font_spec.h"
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
    Color textMuted = paletteWhite(0.5);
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
    FontSpec titleFont = {14, FontWeight::semibold};
    FontSpec bodyFont = {14, FontWeight::medium};
    FontSpec bodyFontBold = {14, FontWeight::bold};
    FontSpec labelFont = {13, FontWeight::medium};
    FontSpec smallFont = {11, FontWeight::semibold};
    FontSpec primaryButtonFont = {14, FontWeight::bold};
};

}  // namespace brivane
