// The still pictures a Smart Care card keeps of itself, so a frame only lays them down
// again: its layers (the glass, the texts, the outline) and the pictures of its
// illustration (the halo, the picture with its shadow, and the picture turned by each step
// of its rock it has reached). Each is kept for what it was drawn for and made again only
// when that changed: the card's size or pixel ratio, its phase or role, what its texts say,
// the outline's colour; for the illustration its side, ratio, phase, greying, colour and
// icon. It needs no widget: the card hands it what to draw and asks what is stale.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QSizeF>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "smartcare/viewmodel/smart_care_card_backdrop.h"
#include "smartcare/viewmodel/smart_care_card_texts.h"

namespace brivane::smartcare::ui {

// What the pictures of a card's illustration are drawn for: any change makes them again.
struct SmartCareIllustrationKey {
    double size = 0;  // the picture's side, in steps of half a point
    double ratio = 1;
    double pulse = 1;  // the halo's, drawn into it
    bool running = false;
    bool grey = false;
    IllustrationStyle style;
    double iconBlur = 0;
    QRgb theme = 0;
    std::string icon;
    bool operator==(const SmartCareIllustrationKey&) const = default;
};

// The parts of a picture that are not fully clear, in its points: for each band of a few
// rows, a rectangle for each run of covered columns (runs a little apart joined). Laying
// down only there a layer that is mostly clear, such as the texts or the outline, leaves
// what laying it all down leaves; `margin` points more all round leave room for a picture
// laid down off whole pixels.
QRegion coveredArea(const QImage& image, int margin = 0);

// The key for a picture of side `size` at `ratio` in `phase`.
SmartCareIllustrationKey illustrationKey(double size, double ratio, SmartCareCardPhase phase,
                                         bool selectedForClean, const QColor& theme,
                                         const std::string& icon);

class SmartCareCardPictures {
  public:
    enum class Layer { surface, content, outline };
    // Draws the named icon at `pixels`.
    using IconSource = std::function<QImage(const std::string& icon, QSize pixels)>;
    // At most this many turned pictures (and as many turned shadows) are kept: a rock
    // reaches far fewer steps, so only a wrong motion would reach it.
    static constexpr std::size_t kMaxTurned = 32;

    explicit SmartCareCardPictures(IconSource icons);

    // --- The layers, each the card's size at its pixel ratio.
    // Whether `layer` must be drawn again for a card of `points` at `ratio`; `tag` is what
    // else it shows (the outline's colour).
    bool stale(Layer layer, QSize points, double ratio, QRgb tag = 0) const;
    // A fresh clear picture for `layer`, to draw it into; it is no longer stale.
    QImage& redraw(Layer layer, QSize points, double ratio, QRgb tag = 0);
    const QImage& layer(Layer layer) const { return layers_[index(layer)].image; }
    // The part of `layer` as last drawn that is not clear, and a point round it (coveredArea),
    // worked out once.
    const QRegion& covered(Layer layer) const;
    // A new phase or role: the glass and the texts change.
    void restyle();
    // What the texts say changed.
    void contentChanged();
    // A new size: every layer is drawn again at it (also found by `stale`).
    void resized();

    // --- The illustration.
    // Makes the pictures for `key`; true where they were made again.
    bool prepare(const SmartCareIllustrationKey& key);
    bool made() const { return made_; }
    // Made, and for a side within a hundredth of `size`, so it is laid down unscaled.
    bool fits(double size) const;
    const SmartCareIllustrationKey& key() const { return key_; }
    double size() const { return key_.size; }
    double pulse() const { return key_.pulse; }
    const QImage& halo() const { return halo_; }          // the wide ellipse, before its pulse
    const QImage& haloCore() const { return haloCore_; }  // the two inner ellipses
    const QImage& picture() const { return picture_; }
    const QImage& shadow() const { return shadow_; }
    // At rest the halo only moves: its two layers in one picture at their opacity. None
    // while running, where the halo goes with the glows.
    const QImage& glow() const { return glow_; }
    // Degrees of each step of the picture's rock, and of its shadow's.
    double turnStep() const { return turnStep_; }
    double shadowTurnStep() const { return shadowTurnStep_; }
    // The picture turned by `step` steps (with its shadow under it, unless the shadow
    // follows the bob on its own), and the device pixels of it the picture covers.
    const QImage& turned(int step);
    QRect turnedArea(int step);
    // The shadow turned by `step` of its steps, and what it covers.
    const QImage& turnedShadow(int step);
    QRect turnedShadowArea(int step);
    std::size_t turnedCount() const { return turned_.size(); }

    // The bytes of every picture kept.
    std::size_t bytes() const;

  private:
    struct Still {
        QImage image;
        bool stale = true;
        QRgb tag = 0;
        mutable qint64 coveredOf = 0;  // the picture `covered` is of
        mutable QRegion covered;
    };
    struct Turned {
        QImage image;
        QRect area;
    };
    static std::size_t index(Layer layer) { return static_cast<std::size_t>(layer); }
    const Turned& turnedEntry(std::map<int, Turned>& pictures, int step, bool shadow);

    IconSource icons_;
    std::array<Still, 3> layers_;
    bool made_ = false;
    SmartCareIllustrationKey key_;
    QImage halo_;
    QImage haloCore_;
    QImage picture_;
    QImage shadow_;
    QImage glow_;
    double turnStep_ = 0;
    double shadowTurnStep_ = 0;
    std::map<int, Turned> turned_;
    std::map<int, Turned> turnedShadows_;
};

}  // namespace brivane::smartcare::ui
