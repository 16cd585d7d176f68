/*
 * Paints the junk screens' card, text buttons and symbol tile by hand with QPainter. A button
 * keeps only its style variant; lookOf turns that into a ButtonLook, and sizing, the focus ring
 * and painting each ask for it anew, so they agree on padding and radius. Presence runs beside
 * this: setPresent drives an animated value, whose change signal repaints the button, and
 * paintEvent turns the value into scale and opacity. A leaving button stays a shown widget until
 * its animation has ended.
 */
#include "junk/ui/junk_visual_kit.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "app/kit/animated_value.h"
#include "app/kit/button_state.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "junk/viewmodel/junk_cleanup_pages.h"

namespace brivane::junk::ui {

using kit::hexColor;
using kit::white;

JunkCleanupGlassCard::JunkCleanupGlassCard(QWidget* parent) : QWidget(parent) {
    // Keeps Qt from filling the widget's rectangle, so the parent shows through outside the
    // rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
}

void JunkCleanupGlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRoundedRect(bounds, kCornerRadius);
    // The clip comes before any painting, since it only affects what is drawn after it.
    painter.setClipPath(shape);
    kit::paintMaterial(painter, shape, Material::ultraThin, 0.4);
    painter.fillPath(shape, white(0.07));
    QLinearGradient hairline(bounds.topLeft(), bounds.bottomRight());
    hairline.setColorAt(0, white(0.18));
    hairline.setColorAt(1, white(0.05));
    kit::strokeContinuousOutline(painter, bounds, kCornerRadius, QBrush(hairline));
}

namespace {

// The looks below fill this by position. Three neighbouring fields are colours, so swapping two
// values still compiles: keep the order of the fields and the lists in step. The fields with
// defaults stand last so that a look may leave them out.
struct ButtonLook {
    double fontSize;
    FontWeight weight;
    QColor label;
    double horizontalPadding;
    QColor background;
    QColor pressedBackground;
    QColor border;  // transparent: none
    double pressedOpacity;
    double verticalPadding = 9;
    double radius = 10;
    // Lies on the window's field, not on a card: the material under its glass keeps the
    // label readable over the brightest theme colours.
    bool onField = false;
};

ButtonLook lookOf(const JunkPrimaryButtonStyle&) {
    // The transparent border has alpha 0, which makes paintEvent skip the outline. A press changes
    // both fill and opacity: the fill goes from 0.94 to 0.76 and is then drawn at 0.8, about 0.61
    // in all.
    return {14,          FontWeight::bold, hexColor("063615"), 20,
            white(0.94), white(0.76),      Qt::transparent,    0.8};
}

ButtonLook lookOf(const JunkSecondaryButtonStyle&) {
    // Both backgrounds are the same, so a press shows only through the opacity of 0.7.
    return {14, FontWeight::bold, white(0.92), 20, white(0.12), white(0.12), white(0.16), 0.7};
}

ButtonLook lookOf(const JunkDestructiveButtonStyle& style) {
    if (style.prominent) {
        return {13,
                FontWeight::semibold,
                hexColor("FFE6E6"),
                18,
                hexColor("B83A3A", 0.42),
                hexColor("B83A3A", 0.42),
                hexColor("FF8E8E", 0.46),
                0.72};
    }
    return {13,
            FontWeight::semibold,
            hexColor("FFB7B7"),
            14,
            hexColor("B83A3A", 0.16),
            hexColor("B83A3A", 0.16),
            hexColor("FF8E8E", 0.28),
            0.72};
}

ButtonLook lookOf(const JunkViewAllButtonStyle&) {
    // Overrides the default vertical padding of 9 with 11 and the default radius of 10 with 12.
    return {14,          FontWeight::bold, white(0.92), 20, white(0.16),
            white(0.16), white(0.16),      1.0,         11, 12,
            true};
}

ButtonLook lookOf(const JunkTextButtonStyle& style) {
    // Each alternative of the variant needs its own overload above this one. Without it the style
    // would convert back to the variant, and this overload would call itself without end.
    return std::visit([](const auto& chosen) { return lookOf(chosen); }, style);
}

}  // namespace

JunkButton::JunkButton(const QString& text, JunkTextButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(text);
    kit::showPointingHandWhileEnabled(this);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (std::holds_alternative<JunkPrimaryButtonStyle>(style_)) {
        // The radius of 10 repeats the look's default; change both together or the shadow no
        // longer follows the button's corners. For the other styles shadow_ stays null, so the
        // handlers that use it are connected only here.
        shadow_ = new kit::ShadowCaster(
            this, [](const QRectF& r) { return kit::continuousRoundedRect(r, 10); },
            QColor::fromRgbF(0, 0, 0, 0.16f), 8, QPointF(0, 2));
        connect(this, &QAbstractButton::pressed, this,
                [this] { shadow_->setColor(QColor::fromRgbF(0, 0, 0, 0.08f)); });
        connect(this, &QAbstractButton::released, this,
                [this] { shadow_->setColor(QColor::fromRgbF(0, 0, 0, 0.16f)); });
    }
}

void JunkButton::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

QSize JunkButton::sizeHint() const {
    const ButtonLook look = lookOf(style_);
    const QFontMetricsF metrics(kit::systemFont(look.fontSize, look.weight));
    // Rounded up so the text is never short of a fraction of a pixel: an advance of 80.3 with 20
    // on both sides gives 120.3, hence 121.
    return {
        static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * look.horizontalPadding)),
        static_cast<int>(std::ceil(metrics.height() + 2 * look.verticalPadding))};
}

double JunkButton::presence() const {
    return presence_ != nullptr ? presence_->value() : (present_ ? 1.0 : 0.0);
}

// The value starts from the old state, so the first call can already animate. A call that repeats
// the current state changes nothing, even in the middle of an animation.
void JunkButton::setPresent(bool present, const std::optional<Animation>& animation) {
    if (presence_ == nullptr) {
        presence_ = new kit::AnimatedValue(this, present_ ? 1 : 0);
        connect(presence_, &kit::AnimatedValue::changed, this, [this] {
            // Ends a leave. If the button is called back while fading out, present_ is true again
            // and it stays shown.
            if (!present_ && !presence_->isAnimating()) {
                hide();
            }
            update();
        });
    }
    if (present == present_) {
        return;
    }
    // Set before the animation starts, because the handler above reads it on every change of the
    // value.
    present_ = present;
    if (present) {
        show();
    }
    presence_->animateTo(present ? 1 : 0, animation);
    // Covers a leave that finishes at once, without a running animation to end it later.
    if (!present && !presence_->isAnimating()) {
        hide();
    }
}

void JunkButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    kit::setFocusRingShape(this, QRectF(rect()), lookOf(style_).radius);
}

void JunkButton::paintEvent(QPaintEvent*) {
    const ButtonLook look = lookOf(style_);
    const kit::ButtonFace face = kit::buttonFace(*this);
    const bool pressed = face.pressed;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const JunkInsertionPose pose = cleanButtonPose(presence());
    painter.setOpacity(opacity_ * face.opacity * pose.opacity *
                       (pressed ? look.pressedOpacity : 1.0));
    const QRectF bounds(rect());
    // Moves the origin to the centre for scaling and back again, so the button grows about its
    // middle and not from the top-left corner.
    painter.translate(bounds.center());
    painter.scale(pose.scale, pose.scale);
    painter.translate(-bounds.center());
    const QPainterPath shape = kit::continuousRoundedRect(bounds, look.radius);
    if (look.onField) {
        kit::paintMaterial(painter, shape, Material::ultraThin);
    }
    painter.fillPath(shape, pressed ? look.pressedBackground : look.background);
    if (look.border.alpha() > 0) {
        kit::strokeContinuousOutline(painter, bounds, look.radius, look.border);
    }
    painter.setFont(kit::systemFont(look.fontSize, look.weight));
    painter.setPen(look.label);
    painter.drawText(bounds, Qt::AlignCenter, text());
}

JunkGlyphBadge::JunkGlyphBadge(std::string symbol, QColor tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(48, 48);
    QColor shadow = tint_;
    shadow.setAlphaF(0.35f);
    new kit::ShadowCaster(
        this, [](const QRectF& r) { return kit::continuousRoundedRect(r, 12); }, shadow, 12,
        QPointF(0, 5));
}

void JunkGlyphBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QColor faded = tint_;
    // Replaces the tint's alpha rather than scaling it: a tint at 0.5 would still end at 0.58.
    faded.setAlphaF(0.58f);
    QLinearGradient fill(bounds.topLeft(), bounds.bottomRight());
    fill.setColorAt(0, tint_);
    fill.setColorAt(1, faded);
    painter.fillPath(kit::continuousRoundedRect(bounds, 12), fill);
    kit::paintSymbol(painter, symbol_, bounds, 22, QBrush(Qt::white));
}

}  // namespace brivane::junk::ui
