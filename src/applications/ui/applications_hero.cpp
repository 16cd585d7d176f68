/*
 * Draws the hero illustration scaled about the widget's centre, and builds a blurred,
 * single-colour copy of it to use as a shadow. Both ask for the same image at a given size, so the
 * shadow's outline matches the picture.
 */
#include "applications/ui/applications_hero.h"

#include <QPainter>

#include "app/kit/painting.h"
#include "app/shell/ui/shell_widgets.h"

namespace brivane::apps_ui {

namespace {
const std::string kHeroImage = "Apps_AppGrid";
}

HeroPicture::HeroPicture(QSize size, QWidget* parent) : QWidget(parent) {
    resize(size);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HeroPicture::setScale(double scale) {
    if (scale != scale_) {
        scale_ = scale;
        update();
    }
}

void HeroPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture = shell::ui::illustration(kHeroImage, size());
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale_, scale_);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
}

QImage heroShadow(QSize size, const QColor& color, double radius) {
    // Room for the blur to fade out: radius 10 adds 20 on each side, so a 100 by 100 picture gives
    // a 140 by 140 image.
    const int margin = static_cast<int>(std::ceil(radius * 2));
    QImage shape(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.drawPixmap(QPoint(margin, margin), shell::ui::illustration(kHeroImage, size));
        // SourceIn keeps the picture's alpha and replaces its colours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shape.rect(), color);
    }
    return kit::blurred(shape, radius);
}

}  // namespace brivane::apps_ui
