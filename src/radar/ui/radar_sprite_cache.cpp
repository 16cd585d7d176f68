/*
 * Paints small pictures once and reuses them wherever the same key appears at the same scale and
 * subpixel position. place() asks spot() to split a centre into whole pixels and a phase, and
 * calls picture() only if the caller's memo holds something else. On a miss picture() paints an
 * image and trimmed() cuts it to its visible pixels.
 */
#include "radar/ui/radar_sprite_cache.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace brivane::radar::ui {

namespace {

// Spreads every input bit over the result, so keys that differ in a few bits fall apart.
std::uint64_t mixed(std::uint64_t h) {
    // Xor-shifts and multiplications by odd constants can each be undone, so no two inputs give
    // the same result.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

}  // namespace

std::size_t SpriteCache::Hash::operator()(const Full& f) const {
    std::uint64_t h = mixed(f.key.what ^ (static_cast<std::uint64_t>(f.key.state) << 61));
    h = mixed(h ^ (f.key.text.isEmpty() ? 0 : qHash(f.key.text)));
    h = mixed(h ^ static_cast<std::uint64_t>(f.scale));
    return static_cast<std::size_t>(
        mixed(h ^ static_cast<std::uint64_t>(f.phaseX * 64 + f.phaseY)));
}

// Only m11 is read as the scale, so the transform must scale both axes alike and not rotate. With
// 4 phases, x = 10.9 gives 0.9 * 4 = 3.6, rounded to 4, which wraps to phase 0 of pixel 11. Scales
// are keyed in steps of 1/4096, so nearly equal ones share a picture.
SpriteCache::Spot SpriteCache::spot(const QTransform& world, qreal ratio, const Key& key,
                                    QPointF centre) const {
    const double scale = world.m11();
    const QPointF device = world.map(centre) * ratio;
    double ix = std::floor(device.x());
    double iy = std::floor(device.y());
    int px = static_cast<int>(std::lround((device.x() - ix) * phases_));
    int py = static_cast<int>(std::lround((device.y() - iy) * phases_));
    if (px == phases_) {
        px = 0;
        ix += 1;
    }
    if (py == phases_) {
        py = 0;
        iy += 1;
    }
    return {Full{key, std::llround(scale * ratio * 4096), px, py}, scale, ix, iy};
}

// The reference points into the cache, and a later miss may clear it, so a caller that keeps the
// picture needs a copy.
const SpriteCache::Picture& SpriteCache::picture(const Spot& at, qreal ratio,
                                                 QPainter::RenderHints hints, QSizeF extent,
                                                 const std::function<void(QPainter&)>& paint) {
    const Full& full = at.full;
    const double scale = at.scale;
    auto found = images_.find(full);
    if (found == images_.end()) {
        if (images_.size() >= capacity_)
            images_.clear();
        // Half the picture's size in device pixels, and a pixel of room for antialiasing.
        const int halfW = static_cast<int>(std::ceil(extent.width() * scale * ratio / 2)) + 2;
        // The phase shifts the painting by less than one pixel, so of the 2 added here at least
        // one remains for antialiasing.
        const int halfH = static_cast<int>(std::ceil(extent.height() * scale * ratio / 2)) + 2;
        QImage image(2 * halfW, 2 * halfH, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The painter's scope ends before trimmed() reads the image.
            QPainter p(&image);
            p.setRenderHints(hints);
            p.translate((halfW + double(full.phaseX) / phases_) / ratio,
                        (halfH + double(full.phaseY) / phases_) / ratio);
            p.scale(scale, scale);
            paint(p);
        }
        ++painted_;
        found = images_.emplace(full, trimmed(image, QPoint(-halfW, -halfH))).first;
    }
    return found->second;
}

SpriteCache::PlacedRef SpriteCache::place(Memo& memo, const QTransform& world, qreal ratio,
                                          QPainter::RenderHints hints, const Key& key,
                                          QPointF centre, QSizeF extent,
                                          const std::function<void(QPainter&)>& paint) {
    const Spot at = spot(world, ratio, key, centre);
    // An unchanged spot needs no hashing or lookup.
    if (memo.full_ != at.full) {
        // Held by the memo: the cache may let it go meanwhile.
        memo.picture_ = picture(at, ratio, hints, extent, paint);
        memo.full_ = at.full;
    }
    if (memo.picture_.image.isNull())
        return {};
    // Whole device pixels divided by the ratio: pixel 100 with offset -14 at ratio 2 gives 43.
    return {&memo.picture_.image, QPointF((at.x + memo.picture_.offset.x()) / ratio,
                                          (at.y + memo.picture_.offset.y()) / ratio)};
}

SpriteCache::Picture SpriteCache::trimmed(const QImage& image, QPoint offset) {
    // Blurred glows leave wide clear margins: only the lit pixels are copied each frame.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    // Nothing visible was painted; the null image makes place() return an empty result.
    if (right < 0)
        return {};
    QImage kept = image.copy(left, top, right - left + 1, bottom - top + 1);
    kept.setDevicePixelRatio(image.devicePixelRatio());
    return {std::move(kept), offset + QPoint(left, top)};
}

}  // namespace brivane::radar::ui
