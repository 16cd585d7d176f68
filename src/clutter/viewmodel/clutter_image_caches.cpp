/*
 * Serves decoded pictures and file facts from memory, and reads them on a queue when they are not
 * there yet. A request checks what is kept, then joins the callbacks already waiting for the same
 * item or starts one operation. The operation posts its result to the main thread, which stores it
 * and runs the callbacks. The loader's maps carry no lock and rely on being used from that thread
 * alone. Clearing raises the epoch, and a result carrying an older one is dropped.
 */
#include "clutter/viewmodel/clutter_image_caches.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "clutter/viewmodel/clutter_manager_texts.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/fs/directory_listing.h"
#include "platform/image/image_decoder.h"

namespace brivane {

ClutterImageCache::ClutterImageCache(std::size_t countLimit, std::uint64_t costLimit)
    : cache_(countLimit, costLimit) {}

std::uint64_t ClutterImageCache::cost(const platform::RasterImage& image) {
    // Worked out in double, since an int product could overflow. 2400 x 1600 costs 15,360,000, a
    // negative side counts as 0, and two sides of INT_MAX pass 2^63 and are held at the int64
    // maximum.
    const double area = 4.0 * std::max(0, image.width) * std::max(0, image.height);
    if (!std::isfinite(area) ||
        area >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::uint64_t>(area);
}

ClutterPicture ClutterImageCache::image(const platform::FileURL& url) {
    // store refuses null, so null here means not cached.
    return cache_.get(url).value_or(nullptr);
}

void ClutterImageCache::store(ClutterPicture image, const platform::FileURL& url) {
    if (image == nullptr)
        return;
    // The cost is worked out first because the call below moves image away.
    const std::uint64_t charge = cost(*image);
    cache_.put(url, std::move(image), charge);
}

void ClutterImageCache::clear() {
    cache_.clear();
}

std::size_t ClutterImageCache::count() const {
    return cache_.count();
}

std::uint64_t ClutterImageCache::totalCost() const {
    return cache_.totalCost();
}

// A 128 x 128 thumbnail costs 65,536, so 500 of them take 32,768,000 and the count limit is met
// first.
ClutterImageCache& clutterThumbnailCache() {
    static ClutterImageCache cache(500, 104'857'600);
    return cache;
}

// Here the cost can decide: a 2400 x 2400 preview costs 23,040,000, so nine fit and a tenth passes
// the limit.
ClutterImageCache& clutterFullImageCache() {
    static ClutterImageCache cache(30, 209'715'200);
    return cache;
}

ClutterFileFacts readClutterFileFacts(const platform::FileURL& url) {
    ClutterFileFacts facts;
    if (const auto dates = platform::itemDates(url.path())) {
        facts.modified = dates->modification;
        facts.created = dates->creation;
    }
    // A size that is missing or not positive leaves dimensions empty, just as unreadable dates
    // stay empty, so the caller gets partial facts rather than an error.
    if (readsPixelDimensions(url)) {
        if (const auto size = platform::imageDecoder()->pixelSize(url.path());
            size && size->width > 0 && size->height > 0)
            facts.dimensions = pixelDimensionsText(size->width, size->height);
    }
    return facts;
}

// Main-thread bookkeeping; the queue's operations touch only the caches and post back.
struct ClutterPictureLoader::State {
    std::shared_ptr<platform::Scheduler> scheduler;
    platform::OperationQueue queue;
    std::map<std::string, std::vector<PictureDone>> waiting;  // "t:" or "p:" + path
    // Same keys as waiting, so a failed thumbnail does not block the preview of that file.
    std::set<std::string> failed;
    std::map<platform::FileURL, ClutterFileFacts> facts;
    std::map<platform::FileURL, std::vector<FactsDone>> waitingFacts;
    std::uint64_t epoch = 0;  // a clear turns away results started before it

    State(std::shared_ptr<platform::Scheduler> s, int maxConcurrent)
        : scheduler(std::move(s)), queue("clutter.pictures", maxConcurrent) {}
};

ClutterPictureLoader::ClutterPictureLoader(std::shared_ptr<platform::Scheduler> scheduler,
                                           int maxConcurrent)
    : state_(std::make_shared<State>(
          scheduler != nullptr ? std::move(scheduler) : platform::defaultScheduler(),
          maxConcurrent)) {}

ClutterPictureLoader::~ClutterPictureLoader() {
    // Operations hold State weakly, so a result that arrives after the loader is gone finds
    // nothing to update.
    state_->queue.cancelAllOperations();
}

namespace {

ClutterPicture startPicture(const std::shared_ptr<ClutterPictureLoader::State>& state,
                            ClutterImageCache& cache, const platform::FileURL& url,
                            const std::string& key, ClutterPictureLoader::PictureDone done,
                            std::function<std::optional<platform::RasterImage>()> decode);

}  // namespace

ClutterPicture ClutterPictureLoader::thumbnail(const platform::FileURL& url, PictureDone done) {
    const std::string path = url.path();
    return startPicture(state_, clutterThumbnailCache(), url, "t:" + path, std::move(done), [path] {
        return platform::imageDecoder()->thumbnail(path, kClutterThumbnailPixels);
    });
}

ClutterPicture ClutterPictureLoader::preview(const platform::FileURL& url, bool isImageFile,
                                             PictureDone done) {
    const std::string path = url.path();
    return startPicture(state_, clutterFullImageCache(), url, "p:" + path, std::move(done),
                        [path, isImageFile]() -> std::optional<platform::RasterImage> {
                            const auto decoder = platform::imageDecoder();
                            auto image = decoder->thumbnail(path, kClutterPreviewPixels);
                            // An invalid thumbnail counts as none. If the whole image fails as
                            // well, startPicture turns that into a null picture.
                            if ((!image || !image->isValid()) && isImageFile)
                                image = decoder->decode(path);
                            return image;
                        });
}

namespace {

ClutterPicture startPicture(const std::shared_ptr<ClutterPictureLoader::State>& state,
                            ClutterImageCache& cache, const platform::FileURL& url,
                            const std::string& key, ClutterPictureLoader::PictureDone done,
                            std::function<std::optional<platform::RasterImage>()> decode) {
    // On a hit or a known failure done is dropped uncalled; the return value is the whole answer.
    if (ClutterPicture hit = cache.image(url))
        return hit;
    if (state->failed.contains(key))
        return nullptr;
    auto& callbacks = state->waiting[key];
    const bool running = !callbacks.empty();
    // Even an empty done is added, since a non-empty list is what marks the decode as running.
    callbacks.push_back(std::move(done));
    if (running)
        return nullptr;
    std::weak_ptr<ClutterPictureLoader::State> weak = state;
    const std::uint64_t epoch = state->epoch;
    auto scheduler = state->scheduler;
    // The operation keeps this bare pointer, so the cache has to outlive it; both callers pass
    // function-local statics.
    ClutterImageCache* target = &cache;
    state->queue.addOperation([weak, epoch, scheduler, target, url, key, decode] {
        std::optional<platform::RasterImage> image = decode();
        ClutterPicture picture;
        if (image && image->isValid())
            picture = std::make_shared<const platform::RasterImage>(std::move(*image));
        scheduler->postMain([weak, epoch, target, url, key, picture] {
            // The lock also keeps State alive while the callbacks run, even if one of them
            // destroys the loader.
            const auto state = weak.lock();
            if (state == nullptr || state->epoch != epoch)
                return;  // a scan started since: the file may have changed
            if (picture == nullptr)
                state->failed.insert(key);
            else
                target->store(picture, url);
            auto found = state->waiting.find(key);
            if (found == state->waiting.end())
                return;
            // Moved out and erased before the calls, because a callback may ask the loader again
            // and change the map.
            const auto callbacks = std::move(found->second);
            state->waiting.erase(found);
            for (const auto& callback : callbacks) {
                if (callback)
                    callback(url, picture);
            }
        });
    });
    return nullptr;
}

}  // namespace

std::optional<ClutterFileFacts> ClutterPictureLoader::facts(const platform::FileURL& url,
                                                            FactsDone done) {
    // Facts take the same path as pictures but have no failed set: the empty facts of an
    // unreadable file are stored like others and returned until clear.
    if (const auto found = state_->facts.find(url); found != state_->facts.end())
        return found->second;
    auto& callbacks = state_->waitingFacts[url];
    const bool running = !callbacks.empty();
    callbacks.push_back(std::move(done));
    if (running)
        return std::nullopt;
    std::weak_ptr<State> weak = state_;
    const std::uint64_t epoch = state_->epoch;
    auto scheduler = state_->scheduler;
    state_->queue.addOperation([weak, epoch, scheduler, url] {
        ClutterFileFacts facts = readClutterFileFacts(url);
        scheduler->postMain([weak, epoch, url, facts] {
            const auto state = weak.lock();
            if (state == nullptr || state->epoch != epoch)
                return;
            state->facts[url] = facts;
            auto found = state->waitingFacts.find(url);
            if (found == state->waitingFacts.end())
                return;
            const auto callbacks = std::move(found->second);
            state->waitingFacts.erase(found);
            for (const auto& callback : callbacks) {
                if (callback)
                    callback(url, facts);
            }
        });
    });
    return std::nullopt;
}

void ClutterPictureLoader::clear() {
    // Operations already running may go on, but their epoch no longer matches. The waiting
    // callbacks are dropped uncalled, and a new request for the same item starts a fresh read.
    ++state_->epoch;
    state_->waiting.clear();
    state_->failed.clear();
    state_->facts.clear();
    state_->waitingFacts.clear();
}

void ClutterPictureLoader::waitForDecodes() {
    state_->queue.waitUntilAllOperationsAreFinished();
}

ClutterPictureLoader& ClutterPictureLoader::shared() {
    static ClutterPictureLoader* loader = new ClutterPictureLoader();  // outlives every view
    return *loader;
}

void clearClutterPictureCaches() {
    // All three are emptied in one main-thread call, so no posted result can slip in between and
    // refill a cache.
    clutterThumbnailCache().clear();
    clutterFullImageCache().clear();
    ClutterPictureLoader::shared().clear();
}

}  // namespace brivane
