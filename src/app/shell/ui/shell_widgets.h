// Small pieces the window's widgets share: a text label in the screens' fonts and colours,
// and the feature illustrations by their asset names.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <string>

#include "app/core/font_style.h"
#include "app/core/theme_color.h"

namespace brivane::shell::ui {

// A plain-text label: its text is never read as rich text.
QLabel* makeLabel(const QString& text, double size, FontWeight weight, QColor color,
                  QWidget* parent, FontDesign design = FontDesign::standard);

// The illustration named `imageName` at `size`: drawn once per name and size, and kept
// while it is among the recently drawn. Unknown names give a plain glass tile.
QPixmap illustration(const std::string& imageName, QSize size);
// The illustrations kept, in bytes, and letting them all go once the screens that drew
// them have (they are drawn again, the same, when next asked for).
qsizetype illustrationCacheBytes();
void clearIllustrationCache();

}  // namespace brivane::shell::ui
