// Image decoding as the platform offers it: the first image of a file, upright as it is
// displayed (orientation recorded in the file applied), and its stated pixel size. The
// application installs the real decoder at start; until then nothing decodes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/image/raster_image.h"

namespace brivane::platform {

struct ImagePixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const ImagePixelSize&) const = default;
};

// Implementations are used from many threads at once.
class ImageDecoder {
  public:
    virtual ~ImageDecoder() = default;

    // The whole first image at full resolution; none when the file is no image this
    // decoder reads.
    virtual std::optional<RasterImage> decode(const std::string& path) const = 0;
    // The first image made from its own pixels (never a preview stored in the file),
    // scaled so its longer side is at most `maxPixelSize`. The default decodes the
    // whole image and scales it with scaleImageToFit.
    virtual std::optional<RasterImage> thumbnail(const std::string& path, int maxPixelSize) const;
    // The width and height the file states for its first image, without decoding it.
    virtual std::optional<ImagePixelSize> pixelSize(const std::string& path) const = 0;
};

// The installed decoder, or one that reads nothing.
std::shared_ptr<const ImageDecoder> imageDecoder();
// Installs the decoder every caller uses; none goes back to the one that reads nothing.
void setImageDecoder(std::shared_ptr<const ImageDecoder> decoder);

}  // namespace brivane::platform
