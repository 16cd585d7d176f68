/*
 * Draws a round action button whose aura turns and breathes with a shared frame clock, and passes
 * its clicks to a controller. The blurred layers and the core are made once per theme; a clock
 * tick, a hover or presence step or a refresh marks the composed picture stale, and the next paint
 * rebuilds it: the aura at low resolution, the core over it, then the title straight on the
 * widget. Title and enabled state are copied from the controller by refresh(), so a change made
 * elsewhere shows only after that call. A pending scan conflict opens an alert whose answer
 * returns to the controller.
 */
#include "app/shell/ui/hero_action_button.h"

#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/kit/alert.h"
#include "app/kit/animated_value.h"
#include "app/kit/focus_ring.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/still_layers.h"

namespace brivane::shell::ui {

namespace {

using kit::toQColor;

// Replaces the alpha the colour came with; it does not multiply it.
QColor alpha(const Color& color, double opacity) {
    QColor c = toQColor(color);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// Palettes may carry fewer aura colours than the layers ask for; an index past the end takes the
// fallback instead.
Color auraAt(const HeroPalette& palette, std::size_t index, const Color& fallback) {
    return index < palette.auraColors.size() ? palette.auraColors[index] : fallback;
}

// Spaces the colours evenly from 0 to 1. Five aura colours become six entries with stops at 0,
// 0.2, 0.4, 0.6, 0.8 and 1. Even a single colour is doubled by the closing entry, so the division
// by size - 1 never meets zero.
QGradientStops ringStops(const HeroPalette& palette) {
    std::vector<Color> ring = palette.auraColors;
    if (ring.empty()) {
        ring = {palette.accent.primary, palette.accent.secondary, palette.accent.primary};
    } else {
        ring.push_back(ring.front());  // closes the circle without a seam
    }
    QGradientStops stops;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        stops.append(
            {static_cast<double>(i) / static_cast<double>(ring.size() - 1), toQColor(ring[i])});
    }
    return stops;
}

// The blurred layers of the aura, drawn once per theme and then only turned, scaled and
// faded per frame.
struct AuraImages {
    QImage halo;        // layer 1
    QImage glowRing;    // layer 2
    QImage ringStroke;  // layer 3
    QImage streaks;     // layer 4
    QImage floor;       // layer 5, at full strength
};

// A new QImage holds uninitialised pixels, so it has to be cleared before anything is blended onto
// it.
QImage canvas(double side) {
    QImage image(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Each layer is centred in its own image, because drawCentred turns and scales it about the
// image's middle. The images are larger than their shapes so that the blur has room to fade out:
// the glow ring, 172 across, gets 48 on each side for a blur of 24.
AuraImages makeAura(const HeroPalette& palette) {
    AuraImages images;
    const QGradientStops stops = ringStops(palette);
    {
        QImage image = canvas(208);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(image.width() / 2.0, image.height() / 2.0);
        p.setPen(Qt::NoPen);
        // The gradient reaches full transparency at 104, half the canvas, so the ellipse's rim at
        // 102.5 shows no hard edge.
        p.setBrush(kit::radialGradient(c, 34, 104,
                                       {{0, alpha(palette.accent.primary, 0.22)},
                                        {0.5, alpha(palette.accent.secondary, 0.16)},
                                        {1, QColor(0, 0, 0, 0)}}));
        p.drawEllipse(c, 102.5, 102.5);
        p.end();
        images.halo = image;
    }
    {
        QImage image = canvas(172 + 96);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(image.width() / 2.0, image.height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::conicGradient(c, 0, stops));
        p.drawEllipse(c, 86, 86);
        p.end();
        images.glowRing = kit::blurred(image, 24);
    }
    {
        QImage image = canvas(144 + 48);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(image.width() / 2.0, image.height() / 2.0);
        p.setPen(QPen(QBrush(kit::conicGradient(c, 0, stops)), 14));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 72 - 7, 72 - 7);  // stroked inside the 144 circle
        p.end();
        images.ringStroke = kit::blurred(image, 11);
    }
    {
        QImage image = canvas(260);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(image.width() / 2.0, image.height() / 2.0);
        const struct {
            Color color;
            double opacity;
            QSizeF size;
            double blur;
            QPointF offset;
        } capsules[] = {
            {auraAt(palette, 1, palette.accent.primary), 0.34, {82, 18}, 13, {52, -18}},
            {auraAt(palette, 3, palette.accent.secondary), 0.42, {76, 19}, 13, {-44, 24}},
            {auraAt(palette, 0, palette.accent.primary), 0.24, {62, 15}, 12, {18, -58}},
            {auraAt(palette, 4, palette.accent.secondary), 0.20, {54, 14}, 12, {-62, -20}},
        };
        // Closed before the loop, since an image takes only one active painter at a time and each
        // capsule opens its own on this image.
        p.end();
        for (const auto& capsule : capsules) {
            // Every capsule has its own canvas because the blur radii differ, and blurring the
            // shared image would soften the earlier capsules again. The first is centred at (130 +
            // 52, 130 - 18) = (182, 112), so its 82 by 18 rectangle starts at (141, 103).
            QImage one = canvas(260);
            QPainter q(&one);
            q.setRenderHint(QPainter::Antialiasing);
            const QRectF r(
                c + capsule.offset - QPointF(capsule.size.width() / 2, capsule.size.height() / 2),
                capsule.size);
            q.fillPath(kit::continuousRoundedRect(r, capsule.size.height() / 2),
                       alpha(capsule.color, capsule.opacity));
            q.end();
            QPainter composite(&image);
            composite.drawImage(0, 0, kit::blurred(one, capsule.blur));
        }
        images.streaks = image;
    }
    {
        // A margin of 68, twice the blur, surrounds the 182 by 60 ellipse and keeps it in the
        // middle of the 318 by 196 image.
        QImage image(182 + 136, 60 + 136, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(68, 68, 182, 60);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, alpha(palette.accent.primary, 0.24));
        fill.setColorAt(0.5, alpha(auraAt(palette, 2, palette.accent.secondary), 0.18));
        fill.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        p.end();
        images.floor = kit::blurred(image, 34);
    }
    return images;
}

// The palette is read only the first time a theme is asked for, so one theme must always come with
// the same palette. The reference points into the hash: use it before the next call, which may
// insert and move the entries.
const AuraImages& auraFor(ThemeColor theme, const HeroPalette& palette) {
    static QHash<int, AuraImages> cache;
    auto found = cache.find(static_cast<int>(theme));
    if (found == cache.end()) {
        found = cache.insert(static_cast<int>(theme), makeAura(palette));
    }
    return *found;
}

// The core with its shadows, `margin` around the frame, its centre the frame's. It
// changes only with the theme.
QImage makeCore(const HeroPalette& palette, QSizeF frameSize, int margin) {
    // For the 198 by 156 frame and a margin of 24 this gives 246 by 204, with the frame's centre
    // at (123, 102), also the image's centre. The margin leaves the shadows room outside the
    // frame.
    QImage image(static_cast<int>(std::ceil(frameSize.width())) + 2 * margin,
                 static_cast<int>(std::ceil(frameSize.height())) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(margin, margin), frameSize);
    const QPointF centre = frame.center();
    const QRectF core(centre.x() - 52, centre.y() - 52, 104, 104);
    QPainterPath circle;
    circle.addEllipse(core);
    // The shadows go down first so that the filled circle lies over them.
    kit::paintShadow(painter, circle, QColor(0, 0, 0, 56), 7, QPointF(0, 4));
    kit::paintShadow(painter, circle, alpha(palette.accent.primary, 0.16), 11, QPointF(0, 0));
    const QPointF coreCentre(core.left() + core.width() * 0.5, core.top() + core.height() * 0.54);
    painter.fillPath(circle, kit::radialGradient(coreCentre, 0, 66,
                                                 {{0, toQColor(palette.coreColors.center)},
                                                  {0.5, toQColor(palette.coreColors.mid)},
                                                  {1, toQColor(palette.coreColors.edge)}}));
    kit::paintScreenBlended(painter, [&](QPainter& p) {
        const QPointF highlight(core.left() + core.width() * 0.34,
                                core.top() + core.height() * 0.24);
        p.fillPath(circle,
                   kit::radialGradient(highlight, 0, 64,
                                       {{0, kit::white(0.08)}, {1, QColor(255, 255, 255, 0)}}));
    });
    // Deep enough under the title for white to read, fading out well inside the white edge.
    if (const double shade = heroTitleShade(palette.coreColors); shade > 0) {
        // The shade is a fraction of full black: 0.2 gives an alpha of 51. It holds that strength
        // out to kHeroTitleReach and is gone at radius 46, while the white edge begins at 49.2.
        const QColor black(0, 0, 0, static_cast<int>(std::lround(shade * 255)));
        painter.fillPath(circle,
                         kit::radialGradient(
                             centre, 0, 46,
                             {{0, black}, {kHeroTitleReach / 46, black}, {1, QColor(0, 0, 0, 0)}}));
    }
    painter.setPen(QPen(kit::white(0.86), 2.8));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the stroke's outer side meets the circle of radius 52
    // instead of passing it.
    painter.drawEllipse(core.adjusted(1.4, 1.4, -1.4, -1.4));
    return image;
}

// Draws the image centred at `centre`, turned by `degrees`, scaled and faded.
void drawCentred(QPainter& painter, const QImage& image, const QPointF& centre, double degrees,
                 double scale, double opacity) {
    // With the origin moved to the centre first, the turn and the scale act about the image's own
    // middle, which the draw at minus half its size puts there.
    painter.save();
    painter.translate(centre);
    painter.rotate(degrees);
    painter.scale(scale, scale);
    // Multiplied into the painter's opacity, so the fade set for the whole button carries through
    // to each layer.
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    painter.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    painter.restore();
}

}  // namespace

HeroActionButton::HeroActionButton(HeroActionController& controller, QWidget* parent)
    : QAbstractButton(parent),
      controller_(controller),
      hover_(new kit::AnimatedValue(this, 0)),
      presence_(new kit::AnimatedValue(this, 1)) {
    setObjectName(QStringLiteral("heroActionButton"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    // A Tab stop; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Around the core, clear of its own white edge: all the button shows of itself at rest.
    const QPointF centre = frameRect().center();
    kit::setFocusRingShape(this, QRectF(centre.x() - 64, centre.y() - 64, 128, 128), 64);
    // A tap may change the title or the enabled state, so both are read again straight after it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        controller_.handleTap();
        refresh();
    });
    connect(hover_, &kit::AnimatedValue::changed, this, &HeroActionButton::invalidate);
    // Hides the widget only once a leaving fade has ended. Testing presented_ keeps a finished
    // entrance on screen, as well as a button called back halfway through leaving.
    connect(presence_, &kit::AnimatedValue::changed, this, [this] {
        invalidate();
        if (!presented_ && !presence_->isAnimating()) {
            hide();
        }
    });
    // The window's changes refresh the title; the clock only moves the aura and the pulse.
    // Painted from its own picture, the button is cheaper drawn live over the window's
    // background than laid down from the background's pictures, and its frames repaint it
    // alone, over them.
    kit::StillLayers::paintLive(this);
    frames_ = kit::FrameClock::shared().subscribe(
        this,
        [this](double) {
            // Time alone changes the drawing here, so the picture must be marked stale or
            // paintEvent would lay down the old one.
            stale_ = true;
            kit::StillLayers::repaintLive(this);
        },
        kAuraInterval);
    conflictChanges_ =
        controller_.pendingScanConflictChanged.connect([this] { conflictChanged(); });
    refresh();
}

// The clock's callback captures this button, and so does the alert's, so both are cut off before
// the members go. The alert may already be deleted, in which case the QPointer reads null.
HeroActionButton::~HeroActionButton() {
    kit::FrameClock::shared().unsubscribe(frames_);
    if (alert_ != nullptr) {
        alert_->disconnect();
        alert_->deleteLater();
    }
}

// Works out to (61, 94) with a size of 198 by 156: 61 points are left for the glow on either side,
// 94 above and none below.
QRectF HeroActionButton::frameRect() const {
    return {(kWidth - kFrameWidth) / 2.0, static_cast<double>(kHeight - kFrameHeight), kFrameWidth,
            kFrameHeight};
}

// Setters are called only on a real difference, but the repaint is unconditional, because the
// palette, opacity or theme may have changed under the same title.
void HeroActionButton::refresh() {
    const QString title = QString::fromStdString(controller_.heroTitle());
    if (text() != title) {
        setText(title);
        setAccessibleName(title);
    }
    const bool enabled = controller_.isEnabled();
    if (isEnabled() != enabled) {
        setEnabled(enabled);
    }
    if (!controller_.isActionAvailable()) {
        setToolTip(QString::fromStdString(notAvailableYetText()));
    } else if (!toolTip().isEmpty()) {
        setToolTip({});
    }
    invalidate();
}

// presented_ is set before presence_ moves, since the handler of its changes reads it to decide
// whether to hide. Asking for the state already held does nothing, even with a different
// animation.
void HeroActionButton::setPresented(bool presented, const std::optional<Animation>& animation) {
    if (presented == presented_) {
        return;
    }
    presented_ = presented;
    if (presented) {
        // Only a hidden button starts from 0; one still fading out turns back from the value it
        // has reached.
        if (isHidden()) {
            presence_->setValue(0);
        }
        show();
        presence_->animateTo(1, animation);
    } else if (animation && isVisible()) {
        // The widget stays shown during the fade and is hidden by the presence handler at its end.
        // Without an animation, or when it cannot be seen, it is hidden at once.
        presence_->animateTo(0, animation);
    } else {
        presence_->setValue(0);
        hide();
    }
    // A button that is fading out is still on screen, so its clicks are let through to what lies
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !presented);
    // Nor does a leaving button stay a Tab stop.
    setFocusPolicy(presented ? Qt::TabFocus : Qt::NoFocus);
}

// Limits presses to the frame, because the widget also covers the glow's margins: (160, 172) hits,
// (10, 10) does not. The whole rectangle counts, not just the round core.
bool HeroActionButton::hitButton(const QPoint& pos) const {
    return frameRect().contains(pos);
}

void HeroActionButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering_ = true;
    hover_->animateTo(1, Animation::easeInOut(0.2));
}

void HeroActionButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    hover_->animateTo(0, Animation::easeInOut(0.2));
}

// Brings the alert in line with the controller: closes it when the conflict is gone, opens it when
// one is pending. Its signals are disconnected before the close, so that closing is not passed on
// as an answer.
void HeroActionButton::conflictChanged() {
    const auto& pending = controller_.pendingScanConflict();
    if (!pending) {
        if (alert_ != nullptr) {
            alert_->disconnect();
            alert_->close();
        }
        return;
    }
    // One alert at a time; a change arriving while it is open does not open a second.
    if (alert_ != nullptr) {
        return;
    }
    const ScanConflictTexts texts = scanConflictTexts(*pending);
    kit::AlertSpec spec;
    spec.title = texts.title;
    spec.message = texts.message;
    spec.buttons = {{texts.cancelText, kit::AlertButton::Role::cancel},
                    {texts.confirmText, kit::AlertButton::Role::destructive}};
    // `chosen` is an index into spec.buttons, so 1 is the confirming button and any other value
    // counts as a cancel. alert_ is cleared first, so a conflict change set off by the answer
    // finds no alert to close.
    alert_ = kit::openAlert(window(), spec, [this](int chosen) {
        alert_ = nullptr;
        if (chosen == 1) {
            controller_.confirmScanConflict();
        } else {
            controller_.setScanConflictPresented(false);
        }
        refresh();
    });
    alert_->setObjectName(QStringLiteral("scanConflictAlert"));
}

// update() alone would not be enough: paintEvent reuses the stored picture unless it is stale or
// of the wrong size.
void HeroActionButton::invalidate() {
    stale_ = true;
    update();
}

// Kept at 1 or more because paintEvent divides by it.
void HeroActionButton::setAuraDownscale(int downscale) {
    auraDownscale_ = std::max(downscale, 1);
    invalidate();
}

void HeroActionButton::paintEvent(QPaintEvent*) {
    // Redrawn only when it moved or changed; the window's other paints over it reuse it.
    // In bands: a painter hands each draw of more than about a hundred lines to other
    // threads and waits for them, which costs more than these draws themselves.
    constexpr int kBand = 80;
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (stale_ || picture_.size() != pixels) {
        // One time is taken for the whole picture and kept, so a later repaint that reuses the
        // picture draws the title at the same pulse as the core beneath it.
        pictureTime_ = kit::FrameClock::shared().now();
        // The aura is all blur, its finest layer blurred by 11 points: drawn at a quarter of
        // the resolution and scaled up, no pixel of the button is more than a few levels of
        // 255 from the button drawn at half of it, and its turned layers, most of a frame's
        // work, take a quarter of the work they took there.
        const int k = auraDownscale_;
        // Rounded up so the small image covers every pixel. At a ratio of 1.5 the picture is 480
        // by 375, and with k = 4 the aura is 120 by 94.
        const QSize small((pixels.width() + k - 1) / k, (pixels.height() + k - 1) / k);
        if (aura_.size() != small) {
            aura_ = QImage(small, QImage::Format_ARGB32_Premultiplied);
        }
        aura_.fill(Qt::transparent);
        QPainter auraPainter(&aura_);
        for (int top = 0; top < small.height(); top += kBand) {
            // paintButton leaves its transform and opacity on the painter, so each band has to
            // start from the saved state. The clip is set before the scale and therefore counts in
            // aura pixels.
            auraPainter.save();
            auraPainter.setClipRect(QRect(0, top, small.width(), kBand));
            auraPainter.scale(ratio / k, ratio / k);
            paintButton(auraPainter, Layers::aura, pictureTime_);
            auraPainter.restore();
        }
        // Ended before the picture's painter reads aura_.
        auraPainter.end();

        if (picture_.size() != pixels) {
            picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        // From here the painter works in points, so the bands below run over height(), not over
        // pixels.
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter painter(&picture_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The rounded-up size turned back into points, which may pass the widget's edge slightly:
        // 94 * 4 / 1.5 is about 250.7 against a height of 250. Stretching to exactly 250 would
        // shift the aura against the core.
        const QRectF auraArea(0, 0, small.width() * k / ratio, small.height() * k / ratio);
        for (int top = 0; top < height(); top += kBand) {
            painter.save();
            painter.setClipRect(QRect(0, top, width(), kBand));
            painter.drawImage(auraArea, aura_, QRectF(aura_.rect()));
            paintButton(painter, Layers::core, pictureTime_);
            painter.restore();
        }
        stale_ = false;
    }
    // The title is drawn on the window itself, where it is read, over the picture.
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture_);
    paintButton(painter, Layers::title, pictureTime_);
}

// Draws one group of layers, all under the same pulse, hover and presence scale, so separate
// passes with the same `t` line up. The painter's state is not restored; that is left to the
// caller.
void HeroActionButton::paintButton(QPainter& painter, Layers layers, double t) {
    // Every layer is a picture drawn turned, scaled and faded; smoothing the pictures is
    // enough, their edges are clear.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double presence = std::clamp(presence_->value(), 0.0, 1.0);
    painter.setOpacity(controller_.opacity() * presence);

    const bool active = controller_.heroIsActive();
    const HeroPalette palette = controller_.palette();
    // The pulse swings between 1 and 1.018 when active, 1.01 otherwise. Fully hovered and present,
    // the largest scale is 1.018 * 1.035, about 1.054.
    const double amplitude = active ? 0.018 : 0.01;
    const double pulse = 1 + amplitude * (std::sin(1.35 * t) + 1) / 2;
    const double scale = pulse * (1 + 0.035 * hover_->value()) * (0.96 + 0.04 * presence);

    const QRectF frame = frameRect();
    const QPointF centre = frame.center();
    // Moves the origin to the frame's centre and back, so the button grows about its middle.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    // The aura.
    const double f0 = (std::sin(1.08 * t) + 1) / 2;
    // Two waves of different speed, each from 0 to 1, keep the breathing from looking like one
    // plain beat. Together they take the scale `s` from 0.96 to at most 1.08.
    const double f1 = (std::sin(0.58 * t + 0.8) + 1) / 2;
    const double d = active ? 1 : 0.76;
    const double s = 0.96 + 0.095 * f0 + 0.025 * f1;
    const double o = (0.42 + 0.22 * f0 + 0.08 * f1) * d;
    // 24 degrees a second is a full turn in 15 seconds; the other rotation runs the opposite way
    // and takes 36.
    const double rotationA = std::fmod(24 * t, 360.0);
    const double rotationB = std::fmod(-10 * t, 360.0);
    const QPointF aura = centre + QPointF(0, -10);
    const ThemeColor theme = controller_.router().currentTheme();
    if (layers == Layers::aura) {
        // Drawn from back to front. The floor neither turns nor scales with the breathing, and
        // sits 32 below the frame's centre: 10 up, then 42 down.
        const AuraImages& images = auraFor(theme, palette);
        drawCentred(painter, images.halo, aura, 0, s, 0.72 * d);
        drawCentred(painter, images.glowRing, aura, rotationA, s, o);
        drawCentred(painter, images.ringStroke, aura, rotationB, 0.98 + 0.06 * f1,
                    (0.34 + 0.16 * f0) * d);
        drawCentred(painter, images.streaks, aura, rotationA, s, (0.78 + 0.18 * f0) * d);
        drawCentred(painter, images.floor, aura + QPointF(0, 42), 0, 1, (0.62 + 0.18 * f0) * d);
        return;
    }

    // The core, and the title sharp over it.
    if (layers == Layers::core) {
        // Made from the frame's size with an equal margin all round, so drawing it centred puts
        // the core on the frame's centre.
        if (core_.isNull() || coreTheme_ != theme) {
            core_ = makeCore(palette, frame.size(), kCoreMargin);
            coreTheme_ = theme;
        }
        drawCentred(painter, core_, centre, 0, 1, 1);
        return;
    }
    // text() is the title refresh() last stored, not a fresh read of the controller.
    painter.setPen(Qt::white);
    painter.setFont(kit::systemFont(18, FontWeight::medium));
    painter.drawText(frame, Qt::AlignCenter, text());
}

}  // namespace brivane::shell::ui
