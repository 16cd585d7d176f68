// The image decoder of the application: Qt's image readers (JPEG, PNG, TIFF, WebP, GIF,
// BMP and the rest of the installed plug-ins), with HEIF and HEIC through libheif.
#pragma once

#include "platform/image/image_decoder.h"

namespace brivane::platform::qt {

class QtImageDecoder final : public ImageDecoder {
  public:
    std::optional<RasterImage> decode(const std::string& path) const override;
    std::optional<RasterImage> thumbnail(const std::string& path, int maxPixelSize) const override;
    std::optional<ImagePixelSize> pixelSize(const std::string& path) const override;
};

// Makes a QtImageDecoder the decoder every caller uses. Needs no application object.
void installQtImageDecoder();

}  // namespace brivane::platform::qt
