// A font as the screens name it: the system font at a size (in pixels here, where the
// screens say points), a weight and a design.
#pragma once

namespace brivane {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, rounded, monospaced };

struct FontStyle {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;

    bool operator==(const FontStyle&) const = default;
};

}  // namespace brivane
