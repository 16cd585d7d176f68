/*
 * Paints a rounded translucent panel in three layers, material, fill and outline, from one set of
 * bounds and one radius. The shadow is left to a ShadowCaster, a helper made in the constructor
 * with the same kind of outline.
 */
#include "app/kit/glass_card.h"

#include <QLinearGradient>
#include <QPainter>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"

namespace brivane::kit {

GlassCard::GlassCard(double cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The lambda keeps its own copy of the radius, which stays right because cornerRadius_ is set
    // only here.
    new ShadowCaster(
        this, [radius = cornerRadius](const QRectF& r) { return continuousRoundedRect(r, radius); },
        QColor(0, 0, 0, 77), kShadowRadius, QPointF(0, kShadowOffsetY));
}

void GlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = continuousRoundedRect(bounds, cornerRadius_);
    paintMaterial(painter, shape, Material::ultraThin);
    painter.fillPath(shape, toQColor(glassFillColor()));
    // The 1-pixel line sits inside the edge, so the clip does not cut it in half.
    QLinearGradient hairline(bounds.topLeft(), bounds.bottomRight());
    // Opacity falls evenly along the diagonal, so the centre would have 0.2.
    hairline.setColorAt(0, white(0.4));
    hairline.setColorAt(1, white(0));
    painter.setClipPath(shape);
    strokeContinuousOutline(painter, bounds, cornerRadius_, QBrush(hairline));
}

}  // namespace brivane::kit
