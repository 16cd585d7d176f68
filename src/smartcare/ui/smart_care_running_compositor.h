// What a running card shows, composed in one picture: the soft glows and the picture's halo
// worked out small and screened onto the glass, the sweeping band taken through that light,
// the picture and the texts over them, cut to the card's corners. A step of the glows or a
// frame of the band redraws only the part that changed, and says which part that is, so the
// card asks Qt to paint only there. It needs no widget: the card hands it the glass, the
// texts and a way to draw the picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <cstddef>
#include <functional>
#include <vector>

class QPainter;

namespace brivane::smartcare::ui {

// The card's corner radius.
inline constexpr double kTaskCardRadius = 10;
// The glows are soft all over, so one frame of them is worked out at this fraction of the
// card's size and laid down scaled up.
inline constexpr double kGlowScale = 0.25;

class SmartCareRunningCompositor {
  public:
    using Draw = std::function<void(QPainter& painter, const QRect& area)>;

    // The band, the glows and the base for a card of `size` points, its role and colour:
    // drawn for sizes in steps of a few points and scaled to the size between, so a card
    // that grows or shrinks makes them only now and then. True where they were made again.
    bool prepare(QSize size, bool hero, const QColor& theme);
    bool prepared() const { return !band_.isNull(); }
    // The card's shape, opaque inside its rounded corners, at the glass's pixels.
    void setShape(QImage shape) { shape_ = std::move(shape); }

    // The light's small pixels: the card's size at kGlowScale.
    QSize lightSize() const;
    // The glows at `glowMoment`, faded towards the top, then `halo` (a painter in the card's
    // points, screening) over them: it is as soft as they are. Within `area` of the small
    // light only.
    void renderLight(double glowMoment, const QRect& area,
                     const std::function<void(QPainter&)>& halo);
    // The light at the glass's resolution, screened onto `surface` within `region`.
    void renderLit(const QImage& surface, const QRegion& region);
    // The band where it is now, `offset` of the card's height from its middle, taken
    // through the light; gives the rows of the card it changed.
    QRegion renderBandLight(double offset);
    // Every layer composed within `region`: the lit glass, the band, what `picture` draws,
    // what `texts` draws (none once they have settled into `cover`), and `cover` (the texts
    // with the outline over them, or the outline alone) on top. `coverArea` is where the
    // cover is not clear (coveredArea): it is laid down only there, since a band's rows
    // mostly lie between the texts and the outline's sides.
    void compose(const QRegion& region, const QImage& surface, const QImage& cover,
                 const QRegion& coverArea, const Draw& picture,
                 const std::function<void(QPainter&)>& texts);

    const QImage& light() const { return light_; }
    // How many times the glows were drawn: once for each moment they are drawn at.
    int glowsDrawn() const { return glowsDrawn_; }
    const QImage& lit() const { return lit_; }
    const QImage& frame() const { return frame_; }
    // The part of the card the band of its last frame covers.
    const QRect& bandArea() const { return bandArea_; }
    // Where the last compose laid the cover down.
    const QRegion& lastCoverArea() const { return lastCoverArea_; }
    // The bytes of the pictures it keeps.
    std::size_t bytes() const;

  private:
    QSize size_;
    std::vector<double> key_;  // what the band and glows were drawn for
    QImage band_;
    QImage glowA_;
    QImage glowB_;
    QImage streak_;
    QImage base_;
    QImage glows_;                  // the glows alone, at a quarter of the size
    std::vector<double> glowsKey_;  // what they were drawn for, and their moment
    int glowsDrawn_ = 0;
    QImage light_;      // the glows and the halo of their steps, at a quarter of the size
    QImage lightUp_;    // the same at the card's resolution
    QImage lit_;        // the glass with the light screened onto it
    QImage bandLight_;  // the band of this frame through the light, small
    QRect bandArea_;
    QImage frame_;  // every layer of the card composed
    QRegion lastCoverArea_;
    QImage shape_;
};

}  // namespace brivane::smartcare::ui
