// The screen blend of a resting card's halo, many pixels at a time. The halo screens onto
// whatever lies below the card (the window's field, the grid's shadow, the glass), so it
// cannot be kept in a picture: each time the picture bobs, turns or the field steps, the
// halo's patch is blended again. Qt blends screen pixel by pixel, channel by channel; drawn
// straight onto the raster image being painted, the same arithmetic goes many pixels to an
// instruction.
#pragma once

#include <cstddef>
#include <cstdint>

class QImage;
class QPainter;
class QPointF;
class QRectF;

namespace brivane::smartcare::ui {

// Qt's screen composition of premultiplied ARGB, to the bit: each byte of `under` becomes
// a + b - ab, its alpha the same as 1 - (1 - a)(1 - b), and at a `coverage` (of 255) below
// 255 that result is mixed with what was there.
void screenPixels(std::uint32_t* under, const std::uint32_t* light, std::size_t count,
                  unsigned coverage);

// Screens `light`, its top left at `at` in the painter's coordinates, onto what the painter
// has drawn within `area`, at the painter's opacity, as drawing it with Qt's screen
// composition does, within the engine's system clip. The painter's own clip must not cut
// into `area`. Gives false, and touches nothing, where the painter does not draw onto an image's
// pixels, or the picture would not land on whole pixels at its own scale: the caller draws it as
// usual then.
bool screenOntoImage(QPainter& painter, const QImage& light, const QPointF& at, const QRectF& area);

}  // namespace brivane::smartcare::ui
