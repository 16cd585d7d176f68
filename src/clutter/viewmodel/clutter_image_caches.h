// The decoded pictures of the clutter screens, kept by file URL in memory: row
// thumbnails (128 px) and previews (2400 px), each cache with a count and a cost limit,
// the least recently used out first. The loader decodes them and reads each file's
// dates and pixel size off the main thread on a bounded queue, and hands every result to
// the main thread with the URL it is for. Everything is emptied when a scan starts, so a
// file changed since an earlier scan is read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/core/lru_cache.h"
#include "platform/dispatch/scheduler.h"
#include "platform/image/raster_image.h"

namespace brivane {

using ClutterPicture = std::shared_ptr<const platform::RasterImage>;

class ClutterImageCache {
  public:
    ClutterImageCache(std::size_t countLimit, std::uint64_t costLimit);

    // Width x height x 4, as a 32-bit bitmap of the picture holds.
    static std::uint64_t cost(const platform::RasterImage& image);

    // Any thread.
    ClutterPicture image(const platform::FileURL& url);
    void store(ClutterPicture image, const platform::FileURL& url);
    void clear();
    std::size_t count() const;
    std::uint64_t totalCost() const;

  private:
    platform::LruCache<platform::FileURL, ClutterPicture> cache_;
};

inline constexpr int kClutterThumbnailPixels = 128;
inline constexpr int kClutterPreviewPixels = 2400;

// 500 entries, 100 MiB.
ClutterImageCache& clutterThumbnailCache();
// 30 entries, 200 MiB.
ClutterImageCache& clutterFullImageCache();

// What the metadata list shows of a file, read once.
struct ClutterFileFacts {
    std::optional<platform::WallTime> modified;
    std::optional<platform::WallTime> created;
    std::optional<std::string> dimensions;  // image files of the listed kinds only
    bool operator==(const ClutterFileFacts&) const = default;
};

// Reads the file: its dates and, for the listed image kinds, its stated pixel size.
ClutterFileFacts readClutterFileFacts(const platform::FileURL& url);

class ClutterPictureLoader {
  public:
    static constexpr int kMaxConcurrentDecodes = 4;
    using PictureDone = std::function<void(const platform::FileURL&, ClutterPicture)>;
    using FactsDone = std::function<void(const platform::FileURL&, const ClutterFileFacts&)>;

    explicit ClutterPictureLoader(std::shared_ptr<platform::Scheduler> scheduler = nullptr,
                                  int maxConcurrent = kMaxConcurrentDecodes);
    ~ClutterPictureLoader();
    ClutterPictureLoader(const ClutterPictureLoader&) = delete;
    ClutterPictureLoader& operator=(const ClutterPictureLoader&) = delete;

    // Main thread. A cached picture at once; else none, and the decode starts unless it
    // runs or already failed; `done` comes on the main thread with the URL (and a null
    // picture when it failed).
    ClutterPicture thumbnail(const platform::FileURL& url, PictureDone done = {});
    // The same for a preview: the 2400 px thumbnail, else the whole image for an image
    // file; never the whole of another file.
    ClutterPicture preview(const platform::FileURL& url, bool isImageFile, PictureDone done = {});
    std::optional<ClutterFileFacts> facts(const platform::FileURL& url, FactsDone done = {});

    // Forgets failures and facts (the caches are emptied by clear too).
    void clear();
    // Tests and benchmarks: waits for the queue, then lets the scheduler deliver.
    void waitForDecodes();

    static ClutterPictureLoader& shared();

    struct State;  // the source file's own

  private:
    std::shared_ptr<State> state_;
};

// Empties both caches and the shared loader's memory of facts and failures; the view
// model calls it as a scan starts. Main thread.
void clearClutterPictureCaches();

}  // namespace brivane
