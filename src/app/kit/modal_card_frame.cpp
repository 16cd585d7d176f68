/*
 * Paints a modal card's rounded material and outline, and gives the card a shadow of the same
 * shape; the one corner radius keeps all three aligned.
 */
#include "app/kit/modal_card_frame.h"

#include <QPainter>

#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"

namespace brivane::kit {

ModalCardFrame::ModalCardFrame(QWidget* parent) : QWidget(parent) {
    // Nothing is filled behind the shape, so the corners outside the curve stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
    new ShadowCaster(
        this, [](const QRectF& r) { return continuousRoundedRect(r, kCornerRadius); },
        QColor(0, 0, 0, 89), 30, QPointF(0, 18));
}

void ModalCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = continuousRoundedRect(bounds, kCornerRadius);
    paintMaterial(painter, shape, Material::ultraThin, 0.92);
    strokeContinuousOutline(painter, bounds, kCornerRadius, white(0.16));
}

}  // namespace brivane::kit
