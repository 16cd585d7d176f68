/*
 * Decodes image files into tightly packed, premultiplied RGBA rasters, and reads their sizes
 * without decoding the pixels. Decoding and thumbnails both go through read, which picks libheif
 * or Qt first by the file's extension and falls back to the other when the first cannot read it. A
 * thumbnail also passes a target size down, so that a large JPEG is decoded small before the final
 * scaling. Failures come back as an empty optional. No state is kept between calls.
 */
#include "platform/qt/qt_image_decoder.h"

#include <libheif/heif.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>

namespace brivane::platform::qt {

namespace {

// JPEG can decode straight to a fraction of its size; asking for a few times the
// thumbnail keeps the final averaging fine-grained while skipping most of the work.
constexpr int kPrescaleFactor = 8;

// Goes by the name alone and ignores letter case: "IMG_1.HEIC" counts. It only decides which
// reader is tried first when decoding, so a misnamed file can still be read by the other one.
bool isHeifName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "heic" || extension == "heif" || extension == "hif";
}

std::optional<RasterImage> fromQImage(const QImage& decoded) {
    if (decoded.isNull())
        return std::nullopt;
    // Whatever format the reader produced becomes four bytes a pixel in R, G, B, A order with
    // colour already multiplied by alpha, the same layout readWithHeif builds by hand.
    const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    RasterImage result;
    result.width = image.width();
    result.height = image.height();
    const std::size_t rowBytes = static_cast<std::size_t>(result.width) * 4;
    result.pixels.resize(rowBytes * static_cast<std::size_t>(result.height));
    // Copied row by row through the scan line pointer, so the result has no padding between rows
    // whatever stride the QImage uses.
    for (int y = 0; y < result.height; ++y)
        std::memcpy(result.pixels.data() + rowBytes * static_cast<std::size_t>(y),
                    image.constScanLine(y), rowBytes);
    return result;
}

// A prescaleTo of 0 means full size. Otherwise it is the wanted length of the longer side, used
// for JPEG only and never to enlarge.
std::optional<RasterImage> readWithQt(const std::string& path, int prescaleTo) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);  // upright as displayed
    if (prescaleTo > 0 && reader.supportsOption(QImageIOHandler::ScaledSize) &&
        reader.format() == "jpeg") {
        const QSize stored = reader.size();
        const int longer = std::max(stored.width(), stored.height());
        if (stored.isValid() && longer > prescaleTo) {
            // For example, a 6000 x 4000 photo with prescaleTo 800 gives a factor of 0.1333 and is
            // decoded at 800 x 533. The floor of 1 keeps a very narrow picture from rounding to a
            // zero side.
            const double factor = static_cast<double>(prescaleTo) / longer;
            reader.setScaledSize(QSize(std::max(1, qRound(stored.width() * factor)),
                                       std::max(1, qRound(stored.height() * factor))));
        }
    }
    return fromQImage(reader.read());
}

// Owns the three libheif objects of one file and releases them in the reverse order of their
// making: image, handle, context. Each may still be null when opening or decoding stopped early.
struct HeifContext {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~HeifContext() {
        if (image)
            heif_image_release(image);
        if (handle)
            heif_image_handle_release(handle);
        if (context)
            heif_context_free(context);
    }
    // Each step needs the one before it, so the chain stops at the first failure, and the
    // destructor frees whatever was made by then.
    bool open(const std::string& path) {
        return context &&
               heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
               heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    }
};

std::optional<RasterImage> readWithHeif(const std::string& path) {
    HeifContext heif;
    if (!heif.open(path))
        return std::nullopt;
    // The decoder applies the rotation and mirroring the file records.
    if (heif_decode_image(heif.handle, &heif.image, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(heif.image, heif_channel_interleaved, &stride);
    RasterImage result;
    result.width = heif_image_get_width(heif.image, heif_channel_interleaved);
    result.height = heif_image_get_height(heif.image, heif_channel_interleaved);
    if (plane == nullptr || result.width <= 0 || result.height <= 0)
        return std::nullopt;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height * 4);
    for (int y = 0; y < result.height; ++y) {
        // libheif may pad its rows, so the source advances by stride while the output advances by
        // exactly width * 4 bytes.
        const std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* out = result.pixels.data() + static_cast<std::size_t>(y) * result.width * 4;
        for (int x = 0; x < result.width; ++x) {
            // The decoded colours are treated as not yet multiplied by alpha. Adding 127 before
            // dividing by 255 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
            // Alpha 255 leaves a colour unchanged and alpha 0 makes it 0.
            const unsigned alpha = row[x * 4 + 3];
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = static_cast<std::uint8_t>((row[x * 4 + c] * alpha + 127) / 255);
            out[x * 4 + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return result;
}

// Each reader is tried at most once. A HEIF name goes to libheif and then Qt, any other name to Qt
// and then libheif. The prescale reaches Qt only, so a HEIF picture comes back at full size.
std::optional<RasterImage> read(const std::string& path, int prescaleTo) {
    if (isHeifName(path)) {
        if (auto image = readWithHeif(path))
            return image;
    }
    if (auto image = readWithQt(path, prescaleTo))
        return image;
    return isHeifName(path) ? std::nullopt : readWithHeif(path);
}

}  // namespace

std::optional<RasterImage> QtImageDecoder::decode(const std::string& path) const {
    return read(path, 0);
}

std::optional<RasterImage> QtImageDecoder::thumbnail(const std::string& path,
                                                     int maxPixelSize) const {
    if (maxPixelSize <= 0)
        return std::nullopt;
    // The decoded picture may be about eight times larger than asked for, or full size where
    // prescaling did not apply. scaleImageToFit brings it down to the final size.
    const auto image = read(path, maxPixelSize * kPrescaleFactor);
    if (!image)
        return std::nullopt;
    RasterImage scaled = scaleImageToFit(*image, maxPixelSize);
    if (!scaled.isValid())
        return std::nullopt;
    return scaled;
}

std::optional<ImagePixelSize> QtImageDecoder::pixelSize(const std::string& path) const {
    if (!isHeifName(path)) {
        QImageReader reader(QString::fromStdString(path));
        const QSize size = reader.size();
        if (size.isValid())
            return ImagePixelSize{size.width(), size.height()};
    }
    // Reached for HEIF names, and for other files whose size Qt could not tell. Only the primary
    // image's handle is opened, so no pixels are decoded.
    HeifContext heif;
    if (!heif.open(path))
        return std::nullopt;
    return ImagePixelSize{heif_image_handle_get_width(heif.handle),
                          heif_image_handle_get_height(heif.handle)};
}

void installQtImageDecoder() {
    setImageDecoder(std::make_shared<QtImageDecoder>());
}

}  // namespace brivane::platform::qt
