// Photos in a scope that look alike: candidates listed, fingerprinted in parallel
// under a time budget, then grouped by difference hash. Images whose pixels are
// proven identical at full resolution come back as exact duplicate groups.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clutter/duplicates/clutter_duplicate_group.h"
#include "clutter/images/clutter_similar_image_group.h"
#include "clutter/model/clutter_cancellation_token.h"
#include "clutter/model/clutter_scan_scope.h"
#include "platform/core/clock.h"
#include "platform/fs/folder_walk_result.h"
#include "platform/image/raster_image.h"
#include "scan/scan_task.h"

namespace brivane {

struct SimilarImagesLimits {
    std::chrono::duration<double> timeBudget{300.0};
    std::size_t urlCap = 30'000;     // URLs a recursive listing collects
    std::size_t maxImages = 15'000;  // images fingerprinted
    std::size_t maxSimilarGroups = 200;
};

struct SimilarImageGroups {
    std::vector<ClutterSimilarImageGroup> similar;
    std::vector<ClutterDuplicateGroup> pixelIdentical;
    // The candidates' walk, as it came: images in the folders it could not read are
    // missing.
    platform::FolderTreeWalkResult read;
};

class SimilarImagesScanTask : public ScanTask {
  public:
    struct MakeItemOutcome {
        enum class Kind { accepted, lowEntropy, tooSmall, unreadable };
        Kind kind = Kind::unreadable;
        std::optional<ClutterSimilarImageItem> item;  // accepted only
        int popcount = 0;                             // accepted and lowEntropy
    };

    // A digest of an image's full-resolution pixels and dimensions, the proof that two
    // images are the same picture; none when the image cannot be decoded.
    using PixelProof =
        std::function<std::optional<platform::Sha256Digest>(const platform::FileURL&)>;

    static constexpr std::int64_t minimumImageSize = 8'192;
    static constexpr int minimumPopcount = 10;
    static constexpr int maximumPopcount = 54;
    static constexpr int maximumHammingDistance = 3;
    static constexpr std::size_t maximumClusterSize = 5;

    SimilarImagesScanTask(ClutterScanScope scope, ClutterCancellationTokenPtr token,
                          std::set<platform::FileURL> excludeURLs = {},
                          SimilarImagesLimits limits = {});

    std::string name() const override;
    // The similar groups' items.
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // Throws CancellationError; `progress` is called from many threads at once.
    SimilarImageGroups scanGroups(const ScanProgress& progress) const;
    // The candidate image files in listing order; `read`, when given, receives the walk's
    // result.
    std::vector<platform::FileURL> collectCandidates(
        platform::MonotonicTime deadline, const ScanProgress& progress,
        platform::FolderTreeWalkResult* read = nullptr) const;
    static void traceDirectoryCounts(const std::map<std::string, std::int64_t>& counts);

    // The fingerprints of one file.
    static MakeItemOutcome makeItem(const platform::FileURL& url);
    static std::optional<std::pair<std::uint64_t, platform::Sha256Digest>> fingerprint(
        const platform::FileURL& url);
    static std::optional<std::uint64_t> differenceHash(const platform::RasterImage& thumbnail);
    static std::optional<platform::Sha256Digest> pixelDigest(
        const platform::RasterImage& thumbnail);
    // Decodes the image whole with the platform's decoder.
    static std::optional<platform::Sha256Digest> fullPixelDigest(const platform::FileURL& url);

    // Clusters of close hashes; inside each, images with one thumbnail digest whose full
    // pixels are also proven equal become pixel-identical groups, and the rest of the
    // cluster a similar group.
    static SimilarImageGroups groupSimilar(std::vector<ClutterSimilarImageItem> items,
                                           const PixelProof& proof = fullPixelDigest,
                                           std::size_t maxSimilarGroups = 200);
    static std::vector<ScanItem> makeScanItems(const std::vector<ClutterSimilarImageGroup>& groups);
    static std::vector<ScanItem> makePixelIdenticalScanItems(
        const std::vector<ClutterDuplicateGroup>& groups);

    static const std::set<std::string>& imageExtensions();

    const ClutterScanScope scope;
    const ClutterCancellationTokenPtr token;
    const std::set<platform::FileURL> excludeURLs;
    const SimilarImagesLimits limits;
};

}  // namespace brivane
