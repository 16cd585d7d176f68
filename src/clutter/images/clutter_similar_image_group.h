// One image as the similar-image search sees it (its size, difference hash and pixel
// digest), and one group of images that look alike.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/digest.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"

namespace brivane {

struct ClutterSimilarImageItem {
    platform::FileURL id;                  // the same as url
    platform::FileURL url;                 // standardised
    std::int64_t size = 0;                 // bytes on disk
    std::uint64_t hash = 0;                // difference hash of the thumbnail
    platform::Sha256Digest contentHash{};  // digest of the thumbnail drawn at 32 x 32
    int pixelWidth = 0;                    // as the file states it; 0 when it does not
    int pixelHeight = 0;
    std::optional<platform::WallTime> modifiedAt;

    bool operator==(const ClutterSimilarImageItem&) const = default;

    // Pixels times the logarithm of the kilobytes: more pixels, then more bytes, wins.
    double qualityScore() const;
};

struct ClutterSimilarImageGroup {
    platform::Uuid id;
    std::vector<ClutterSimilarImageItem> items;  // at least two
    platform::FileURL retainedItemID;

    // None when the kept image is missing, as for duplicate groups.
    std::vector<ClutterSimilarImageItem> removableItems() const;
    std::int64_t reclaimableBytes() const;
};

}  // namespace brivane
