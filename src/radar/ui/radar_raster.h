// The cloud's thin links, leaf discs and rings, and the copies of its pictures, drawn
// straight into rows of a premultiplied ARGB image. A frame holds a few thousand of them;
// drawn here, one band of rows is painted apart from the others with no painter state and
// no shared lock, and each pixel depends only on where it lies, not on the band.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane::radar::ui {

// Rows [top, bottom) of an image `width` pixels wide, 32-bit premultiplied ARGB, `stride`
// pixels from one row to the next.
struct RasterBand {
    std::uint32_t* bits = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int top = 0;
    int bottom = 0;
};

// Which registers a row is blended in: the same pixels come out of each. `sse2` blends four
// pixels at a time (one, on a processor without it), `avx2` eight and `avx512` sixteen.
enum class RasterLanes {
    widest,  // the widest this processor has
    sse2,
    avx2,
    avx512,
};

// Whether this build and processor have those lanes. Asked for lanes it lacks, a drawing
// draws nothing.
bool rasterLanesAvailable(RasterLanes lanes);

// Colours are premultiplied ARGB. Geometry is in device pixels, (0, 0) the top left
// corner of the image; a pixel's centre is at half steps.

// A segment with square ends `width` wide. Below one pixel wide it is drawn one pixel wide
// and as much fainter, as a hairline is.
void blendLine(const RasterBand& band, double x0, double y0, double x1, double y1, double width,
               std::uint32_t colour);
void blendDisc(const RasterBand& band, double cx, double cy, double radius, std::uint32_t colour);
// A circle's outline `width` wide, centred on `radius`.
void blendRing(const RasterBand& band, double cx, double cy, double radius, double width,
               std::uint32_t colour);
// A premultiplied ARGB picture with its top left at (left, top), source over.
void blendImage(const RasterBand& band, int left, int top, const std::uint32_t* pixels,
                std::ptrdiff_t stride, int width, int height,
                RasterLanes lanes = RasterLanes::widest);

// `count` pixels of a row laid over `backdrop` added to them, in place: each is
// layer over (row plus backdrop), the channels of the sum clipped at full.
void composeRow(std::uint32_t* row, const std::uint32_t* layer, const std::uint32_t* backdrop,
                int count, RasterLanes lanes = RasterLanes::widest);

}  // namespace brivane::radar::ui
