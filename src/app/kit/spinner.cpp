/*
 * Draws a faint full ring with a tinted arc over it, turned by a phase that each clock callback
 * updates before asking for a repaint.
 */
#include "app/kit/spinner.h"

#include <QPainter>
#include <cmath>

#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"

namespace brivane::kit {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    FrameClock::shared().subscribe(this, [this](double now) {
        phase_ = std::fmod(now, 1.0);
        update();
    });
}

void Spinner::setTint(const QColor& tint) {
    if (tint != tint_) {
        tint_ = tint;
        update();
    }
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(white(0.2), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(tint_, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, negative being clockwise: phase 0.25 gives -1440, a
    // start 90 degrees clockwise from three o'clock.
    painter.drawArc(ring, static_cast<int>(-phase_ * 360 * 16), 100 * 16);
}

}  // namespace brivane::kit
