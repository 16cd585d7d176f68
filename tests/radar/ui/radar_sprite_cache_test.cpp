/*
 * Pins down when the sprite cache paints a picture and when it hands back one it already has. Both
 * tests draw through place(), which gets a memo, a transform, a key, a centre and a paint
 * callback, and they read paintedCount() to learn whether a picture was made anew. The first test
 * gives each draw a fresh memo, so the cache alone decides; the second holds one memo while the
 * cache is emptied behind it.
 */
#include "radar/ui/radar_sprite_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace brivane::radar::ui {
namespace {

struct SpriteCase {
    const char* name;
    SpriteCache::Key key;
    QPointF centre;
    double zoom;
    std::size_t painted;  // after drawing this one, counting the first
};

TEST(RadarSpriteCache, APictureIsPaintedAgainOnlyWhenWhatItShowsOrWhereItFallsChanges) {
    QImage frame(200, 200, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    SpriteCache cache(4, 64);
    // A memo of its own each time, so every draw asks the cache.
    const auto draw = [&](const SpriteCache::Key& key, QPointF centre, double zoom) {
        SpriteCache::Memo memo;
        const auto placed =
            cache.place(memo, QTransform::fromScale(zoom, zoom), 1, QPainter::Antialiasing, key,
                        centre, QSizeF(10, 10), [](QPainter& p) {
                            p.setPen(Qt::NoPen);
                            p.setBrush(Qt::white);
                            p.drawEllipse(QPointF(0, 0), 4, 4);
                        });
        // A failed assertion leaves only this lambda, before the null image is used; the test body
        // goes on.
        ASSERT_NE(placed.image, nullptr);
        QPainter(&frame).drawImage(placed.topLeft, *placed.image);
    };
    draw({1, {}}, {50, 50}, 1);
    // The rows share one cache and depend on their order: the first three reuse the picture from
    // the draw above and stay at 1, then each of the last four adds one, up to 5.
    const SpriteCase cases[] = {
        {"same node, same place", {1, {}}, {50, 50}, 1, 1},
        {"a whole pixel further", {1, {}}, {51, 50}, 1, 1},
        {"within the same quarter pixel", {1, {}}, {51.05, 50}, 1, 1},
        {"half a pixel further", {1, {}}, {51.5, 50}, 1, 2},
        {"another state", {3, {}}, {50, 50}, 1, 3},
        {"another label text", {1, QStringLiteral("a")}, {50, 50}, 1, 4},
        {"zoomed", {1, {}}, {50, 50}, 2, 5},
    };
    for (const SpriteCase& c : cases) {
        draw(c.key, c.centre, c.zoom);
        EXPECT_EQ(cache.paintedCount(), c.painted) << c.name;
    }
    // The copy lands where the drawing would: the disc's centre pixel is lit.
    EXPECT_GT(qAlpha(frame.pixel(50, 50)), 200);
}

TEST(RadarSpriteCache, AMemoKeepsItsPictureWhileTheCacheLetsPicturesGo) {
    SpriteCache cache(1, 2);
    const auto place = [&](SpriteCache::Memo& memo, std::uint64_t what) {
        return cache.place(memo, QTransform(), 1, QPainter::Antialiasing, {what, {}}, {20, 20},
                           QSizeF(8, 8), [](QPainter& p) { p.fillRect(-3, -3, 6, 6, Qt::white); });
    };
    SpriteCache::Memo kept;
    const auto first = place(kept, 1);
    ASSERT_NE(first.image, nullptr);
    // Two more pictures fill the cache, and the third lets all go.
    for (std::uint64_t what = 2; what <= 4; ++what) {
        SpriteCache::Memo other;
        place(other, what);
    }
    // Read after the cache has let go, so the check below can tell reuse from a repaint: painting
    // picture 1 again would raise the count by one.
    const std::size_t painted = cache.paintedCount();
    const auto again = place(kept, 1);
    EXPECT_EQ(again.image, first.image);
    EXPECT_EQ(cache.paintedCount(), painted);
    // The fill spans -3 to 3 around the centre, so the middle pixel is opaque as long as the kept
    // picture still holds its pixels.
    EXPECT_EQ(qAlpha(again.image->pixel(again.image->width() / 2, again.image->height() / 2)), 255);
}

}  // namespace
}  // namespace brivane::radar::ui
