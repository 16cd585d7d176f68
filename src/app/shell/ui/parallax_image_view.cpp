/*
 * Tilts a picture after the pointer by running two factors, one per axis, through springs. Pointer
 * events only set the springs' targets; each change of a spring's value asks for a repaint, and
 * the paint event turns the values of that moment into a pose and a transform. Leaving sends both
 * factors back to zero.
 */
#include "app/shell/ui/parallax_image_view.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/kit/animated_value.h"
#include "app/kit/painting.h"
#include "app/shell/ui/shell_widgets.h"

namespace brivane::shell::ui {

namespace {
const Animation kFollowSpring = Animation::springWith(0.3, 0.6);
const Animation kRestSpring = Animation::springWith(0.6, 0.6);
}  // namespace

ParallaxImageView::ParallaxImageView(std::string imageName, QWidget* parent)
    : QWidget(parent),
      imageName_(std::move(imageName)),
      nx_(new kit::AnimatedValue(this, 0)),
      ny_(new kit::AnimatedValue(this, 0)) {
    // Without tracking, Qt delivers move events only while a mouse button is held, and the picture
    // would not follow a plain hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(nx_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(ny_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

ParallaxFactors ParallaxImageView::displayedFactors() const {
    return {nx_->value(), ny_->value()};
}

void ParallaxImageView::follow(QPointF point) {
    mouseLocation_ = point;
    // Set before the factors are computed, because the flag is one of their inputs.
    hovering_ = true;
    const ParallaxFactors target =
        parallaxFactors(point.x(), point.y(), width(), height(), hovering_);
    nx_->animateTo(target.nx, kFollowSpring);
    ny_->animateTo(target.ny, kFollowSpring);
}

void ParallaxImageView::mouseMoveEvent(QMouseEvent* event) {
    follow(event->position());
}

void ParallaxImageView::enterEvent(QEnterEvent* event) {
    follow(event->position());
}

void ParallaxImageView::leaveEvent(QEvent*) {
    hovering_ = false;  // the last point stays
    nx_->animateTo(0, kRestSpring);
    ny_->animateTo(0, kRestSpring);
}

void ParallaxImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ParallaxPose pose = parallaxPose(displayedFactors());
    const QSizeF box = QSizeF(size());
    const QPixmap picture = illustration(imageName_, size());
    const QPointF centre(box.width() / 2, box.height() / 2);
    QTransform transform;
    // QTransform applies the last call to a point first: the centre goes to the origin, the
    // rotations turn around it, and the first translation puts it back with the offset. In a 400
    // by 300 widget the point (200, 150) lands on (200 + offsetX, 150 + offsetY) at every angle.
    transform.translate(centre.x() + pose.offsetX, centre.y() + pose.offsetY);
    transform.rotate(pose.rotationY, Qt::YAxis);
    transform.rotate(pose.rotationX, Qt::XAxis);
    transform.translate(-centre.x(), -centre.y());
    painter.setTransform(transform);
    QPainterPath outline;
    // The shadow's outline spans 0.16 to 0.84 of each side, which in a square widget is where the
    // illustration draws its plate.
    outline.addRoundedRect(
        QRectF(box.width() * 0.16, box.height() * 0.16, box.width() * 0.68, box.height() * 0.68),
        40, 40);
    kit::paintShadow(painter, outline, QColor(0, 0, 0, 102), 30, QPointF(0, 20));
    painter.drawPixmap(QPointF(0, 0), picture);
}

}  // namespace brivane::shell::ui
