#include "platform/image/image_decoder.h"

#include <mutex>
#include <utility>

namespace brivane::platform {

namespace {

class NoImageDecoder final : public ImageDecoder {
  public:
    std::optional<RasterImage> decode(const std::string&) const override { return std::nullopt; }
    std::optional<ImagePixelSize> pixelSize(const std::string&) const override {
        return std::nullopt;
    }
};

std::mutex& decoderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or assign this only with decoderMutex held; the function itself takes no lock.
std::shared_ptr<const ImageDecoder>& installedDecoder() {
    static std::shared_ptr<const ImageDecoder> decoder;
    return decoder;
}

}  // namespace

std::optional<RasterImage> ImageDecoder::thumbnail(const std::string& path,
                                                   int maxPixelSize) const {
    // Both an empty result and an image that fails isValid end as no thumbnail, so callers get a
    // usable image or none.
    const std::optional<RasterImage> image = decode(path);
    if (!image || !image->isValid())
        return std::nullopt;
    RasterImage scaled = scaleImageToFit(*image, maxPixelSize);
    if (!scaled.isValid())
        return std::nullopt;
    return scaled;
}

// The caller's copy keeps its decoder alive even if setImageDecoder replaces it meanwhile.
std::shared_ptr<const ImageDecoder> imageDecoder() {
    static const std::shared_ptr<const ImageDecoder> none = std::make_shared<NoImageDecoder>();
    std::lock_guard lock(decoderMutex());
    return installedDecoder() ? installedDecoder() : none;
}

void setImageDecoder(std::shared_ptr<const ImageDecoder> decoder) {
    std::lock_guard lock(decoderMutex());
    installedDecoder() = std::move(decoder);
}

}  // namespace brivane::platform
