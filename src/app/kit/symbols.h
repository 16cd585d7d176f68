// Symbols by the names the screens give them, drawn from the Material Icons font of the
// system's font packages through one table. A symbol is drawn as a shape filled with any
// brush, so it takes a colour or a gradient.
#pragma once

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <optional>
#include <string_view>
#include <vector>

namespace brivane::kit {

// The font's code point for a symbol name; none for a name the table lacks.
std::optional<char32_t> symbolCodepoint(std::string_view name);
// Every name the table knows.
std::vector<std::string_view> symbolNames();

QFont symbolFont(double pixelSize);
bool symbolFontIsAvailable();
// The name is known and the font holds a glyph for it.
bool symbolHasGlyph(std::string_view name);

// The symbol's outline at a pixel size, centred in `box`.
QPainterPath symbolPath(std::string_view name, double pixelSize, const QRectF& box);
void paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, double pixelSize,
                 const QBrush& brush);

}  // namespace brivane::kit
