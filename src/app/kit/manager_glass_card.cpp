/*
 * Paints a translucent rounded panel in layers from back to front, while a ShadowCaster, given the
 * same rounded shape, supplies the shadow.
 */
#include "app/kit/manager_glass_card.h"

#include <QPainter>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"

namespace brivane::kit {

ManagerGlassCard::ManagerGlassCard(const ManagerStyle& style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The shape is passed as a function of a rectangle, with the corner radius paintEvent uses, so
    // shadow and panel keep matching outlines when the card is resized.
    new ShadowCaster(
        this, [](const QRectF& r) { return continuousRoundedRect(r, kCornerRadius); },
        QColor::fromRgbF(0, 0, 0, 0.22f), 18, QPointF(0, 10));
}

void ManagerGlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = continuousRoundedRect(bounds, kCornerRadius);
    // The material goes first because the wash over it is translucent, and the outline last so
    // that the wash does not tint it.
    paintMaterial(painter, shape, Material::ultraThin);
    painter.fillPath(shape,
                     diagonalGradient(bounds, {{0.0, white(0.18)},
                                               {0.5, toQColor(style_.accent.withOpacity(0.18))},
                                               {1.0, white(0.08)}}));
    strokeContinuousOutline(painter, bounds, kCornerRadius, white(0.16));
}

}  // namespace brivane::kit
