// Pictures of resting nodes and labels, painted once with the same painter calls and then
// copied to the frame. A picture is keyed by what it shows, the device scale it was made
// at and where its centre falls within a device pixel (a quarter pixel for nodes), so a
// copy lands where the drawing would have.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace brivane::radar::ui {

class SpriteCache {
  public:
    // `what` (and a label's text) tells the pictures apart.
    struct Key {
        std::uint64_t what = 0;
        QString text;             // a label's or a node's caption
        std::uint32_t state = 0;  // a node's hover and selection, at rest
        bool operator==(const Key&) const = default;
    };

    explicit SpriteCache(int phases, std::size_t capacity) : phases_(phases), capacity_(capacity) {}

    // What a caller keeps for one thing it draws frame after frame: the picture it was last
    // given, handed back without a lookup while what it shows and where it falls within a
    // pixel stay the same.
    class Memo;
    // Where the picture of `key` centred on `centre` lands for a painter of this world
    // transform (which only scales and moves) and device scale: the image and its top left
    // in untransformed painter coordinates, to be drawn with no transform. Painted first
    // with `paint` around (0, 0) when missing; `extent` (content points) holds all it
    // draws. The image is null when nothing is lit; it lives in `memo` until the memo is
    // used again, so it outlives the cache letting it go.
    struct PlacedRef {
        const QImage* image = nullptr;
        QPointF topLeft;
    };
    PlacedRef place(Memo& memo, const QTransform& world, qreal ratio, QPainter::RenderHints hints,
                    const Key& key, QPointF centre, QSizeF extent,
                    const std::function<void(QPainter&)>& paint);

    std::size_t size() const { return images_.size(); }
    // How many pictures were painted since the cache was made.
    std::size_t paintedCount() const { return painted_; }

  private:
    struct Full {
        Key key;
        std::int64_t scale;
        int phaseX, phaseY;
        bool operator==(const Full&) const = default;
    };
    // Where a picture of `key` falls: its full key and the device pixel of its centre.
    struct Spot {
        Full full;
        double scale;
        double x, y;
    };
    Spot spot(const QTransform& world, qreal ratio, const Key& key, QPointF centre) const;
    struct Hash {
        std::size_t operator()(const Full& f) const;
    };
    int phases_;
    std::size_t capacity_;
    std::size_t painted_ = 0;
    struct Picture {
        QImage image;
        QPoint offset;  // of the image's top left from the centre's pixel, device pixels
    };
    static Picture trimmed(const QImage& image, QPoint offset);
    const Picture& picture(const Spot& at, qreal ratio, QPainter::RenderHints hints, QSizeF extent,
                           const std::function<void(QPainter&)>& paint);

    std::unordered_map<Full, Picture, Hash> images_;
};

class SpriteCache::Memo {
    friend class SpriteCache;
    std::optional<Full> full_;
    Picture picture_;
};

}  // namespace brivane::radar::ui
