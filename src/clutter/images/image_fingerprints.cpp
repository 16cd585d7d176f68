// One image file turned into its two fingerprints, or the reason it is left out.
#include <bit>
#include <cmath>

#include "clutter/images/similar_images_scan_task.h"
#include "clutter/model/file_status.h"
#include "platform/image/image_decoder.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

constexpr int kThumbnailSize = 32;
// Nine columns give eight left-right pairs in a row; with eight rows that makes the 64 bits of the
// hash.
constexpr int kHashColumns = 9;
constexpr int kHashRows = 8;
constexpr int kDigestSide = 32;

}  // namespace

double ClutterSimilarImageItem::qualityScore() const {
    // Widened before multiplying because the product can exceed an int: 50,000 by 50,000 is
    // 2,500,000,000.
    const double pixels = static_cast<double>(static_cast<std::int64_t>(pixelWidth) *
                                              static_cast<std::int64_t>(pixelHeight));
    // The floor of 1.0 keeps the logarithm from going below zero, so files up to 1 KB score 0. An
    // image of 1,000 by 1,000 pixels in 102,400 bytes scores 1,000,000 times 2.
    return pixels * std::log10(std::max(static_cast<double>(size) / 1024.0, 1.0));
}

std::vector<ClutterSimilarImageItem> ClutterSimilarImageGroup::removableItems() const {
    std::vector<ClutterSimilarImageItem> result;
    bool kept = false;
    for (const auto& item : items)
        kept = kept || item.id == retainedItemID;
    // Without the kept image in the list, the loop below would offer the whole group for removal,
    // so nothing is offered.
    if (!kept)
        return result;
    for (const auto& item : items) {
        if (item.id != retainedItemID)
            result.push_back(item);
    }
    return result;
}

// Adds up what removableItems offers, so it is 0 when the kept image is missing.
std::int64_t ClutterSimilarImageGroup::reclaimableBytes() const {
    std::int64_t total = 0;
    for (const auto& item : removableItems())
        total += item.size;
    return total;
}

// Compares neighbouring grey values, so the hash follows where brightness falls from left to right
// and not how bright the picture is. One flat tone gives 0.
std::optional<std::uint64_t> SimilarImagesScanTask::differenceHash(
    const platform::RasterImage& thumbnail) {
    const std::vector<std::uint8_t> grey = platform::drawGrey(thumbnail, kHashColumns, kHashRows);
    if (grey.empty())
        return std::nullopt;
    std::uint64_t hash = 0;
    for (int r = 0; r < kHashRows; ++r) {
        for (int c = 0; c < kHashColumns - 1; ++c) {
            const std::uint8_t left = grey[static_cast<std::size_t>(r * kHashColumns + c)];
            const std::uint8_t right = grey[static_cast<std::size_t>(r * kHashColumns + c + 1)];
            // Row 0, column 2 sets bit 2 and row 7, column 7 sets bit 63, which is why the shifted
            // one must be 64 bits wide.
            if (left > right)
                hash |= std::uint64_t{1} << (8 * r + c);
        }
    }
    return hash;
}

// Works on the small drawing, so equal digests speak for the thumbnails and not for the full
// images; fullPixelDigest reads those.
std::optional<platform::Sha256Digest> SimilarImagesScanTask::pixelDigest(
    const platform::RasterImage& thumbnail) {
    const std::vector<std::uint8_t> rgbx = platform::drawRGBX(thumbnail, kDigestSide, kDigestSide);
    if (rgbx.empty())
        return std::nullopt;
    return platform::sha256(rgbx);
}

// Both prints come from one decoded thumbnail, and the failure of either discards both.
std::optional<std::pair<std::uint64_t, platform::Sha256Digest>> SimilarImagesScanTask::fingerprint(
    const platform::FileURL& url) {
    const auto thumbnail = platform::imageDecoder()->thumbnail(url.path(), kThumbnailSize);
    if (!thumbnail || !thumbnail->isValid())
        return std::nullopt;
    const auto hash = differenceHash(*thumbnail);
    const auto digest = pixelDigest(*thumbnail);
    if (!hash || !digest)
        return std::nullopt;
    return std::make_pair(*hash, *digest);
}

std::optional<platform::Sha256Digest> SimilarImagesScanTask::fullPixelDigest(
    const platform::FileURL& url) {
    const auto image = platform::imageDecoder()->decode(url.path());
    if (!image || !image->isValid())
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image->pixels.size() + 8);
    // The dimensions go in first, because pixels alone cannot tell a 2 by 8 image from a 4 by 4
    // one with the same bytes. Each is written low byte first whatever the machine's byte order:
    // 640 becomes 80 02 00 00 in hexadecimal.
    for (const int dimension : {image->width, image->height}) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(
                static_cast<std::uint8_t>((static_cast<unsigned>(dimension) >> shift) & 0xff));
    }
    bytes.insert(bytes.end(), image->pixels.begin(), image->pixels.end());
    return platform::sha256(bytes);
}

// The size on disk is tested before anything is decoded, so small files cost little. The outcome
// carries a popcount of 0 when no hash was reached.
SimilarImagesScanTask::MakeItemOutcome SimilarImagesScanTask::makeItem(
    const platform::FileURL& url) {
    using Kind = MakeItemOutcome::Kind;
    const std::int64_t size = allocatedFileSize(url);
    if (size < minimumImageSize)
        return {Kind::tooSmall, std::nullopt, 0};
    const auto prints = fingerprint(url);
    if (!prints)
        return {Kind::unreadable, std::nullopt, 0};
    const int popcount = std::popcount(prints->first);
    // A hash with nearly all bits alike says little about the picture and would lie close to those
    // of unrelated images.
    if (popcount < minimumPopcount || popcount > maximumPopcount)
        return {Kind::lowEntropy, std::nullopt, popcount};
    ClutterSimilarImageItem item;
    item.url = platform::FileURL(url.path());
    item.id = item.url;
    item.size = size;
    item.hash = prints->first;
    item.contentHash = prints->second;
    // These are the dimensions of the file, not of the thumbnail. When they cannot be read the
    // item is still accepted, with 0 by 0 and so a quality score of 0.
    if (const auto pixels = platform::imageDecoder()->pixelSize(url.path())) {
        item.pixelWidth = pixels->width;
        item.pixelHeight = pixels->height;
    }
    if (const auto status = readFileStatus(url.path()))
        item.modifiedAt = status->dates.modifiedAt;
    return {Kind::accepted, std::move(item), popcount};
}

}  // namespace brivane
