#include "app/shell/ui/ambient_background_view.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "app/kit/animated_value.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/shell/animation_transaction.h"

namespace brivane::shell::ui {

namespace {

std::array<QColor, 4> themeColors(ThemeColor theme) {
    const auto stops = themeGradientColors(theme);
    return {kit::toQColor(stops[0]), kit::toQColor(stops[1]), kit::toQColor(stops[2]),
            kit::toQColor(stops[3])};
}

QColor mix(const QColor& a, const QColor& b, double amount) {
    const double k = std::clamp(amount, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * k),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * k),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * k),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
}

// A shape of the glow field: its colour at 0.6 fading out to its edge, which stands in
// for the blur of radius 180 over the group.
void paintGlow(QPainter& painter, const QPointF& centre, double rx, double ry, QColor color) {
    painter.save();
    painter.translate(centre);
    painter.scale(1, ry / std::max(rx, 1.0));
    color.setAlphaF(0.6f);
    QColor clear = color;
    clear.setAlphaF(0);
    QRadialGradient gradient(QPointF(0, 0), rx + 180);
    gradient.setColorAt(0, color);
    gradient.setColorAt(rx / (rx + 180) * 0.55, color);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(0, 0), rx + 180, rx + 180);
    painter.restore();
}

}  // namespace

AmbientBackgroundView::AmbientBackgroundView(AppRouter& router, QWidget* parent)
    : QWidget(parent),
      router_(router),
      from_(themeColors(router.currentTheme())),
      to_(from_),
      fade_(new kit::AnimatedValue(this, 1)) {
    setObjectName(QStringLiteral("ambientBackground"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(fade_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    frames_ = kit::FrameClock::shared().subscribe(this, [this](double) { update(); });
    routerChanges_ = router_.changed.connect([this](AppRouter::Property property) {
        if (property == AppRouter::Property::currentTheme) {
            themeChanged();
        }
    });
}

AmbientBackgroundView::~AmbientBackgroundView() {
    kit::FrameClock::shared().unsubscribe(frames_);
}

std::array<QColor, 4> AmbientBackgroundView::displayedColors() const {
    std::array<QColor, 4> colors;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        colors[i] = mix(from_[i], to_[i], fade_->value());
    }
    return colors;
}

void AmbientBackgroundView::themeChanged() {
    const auto target = themeColors(router_.currentTheme());
    if (target == to_) {
        return;
    }
    from_ = displayedColors();
    to_ = target;
    fade_->setValue(0);
    fade_->animateTo(1, animations::themeChange());
}

void AmbientBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto c = displayedColors();
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), c[0]);

    const double t = kit::FrameClock::shared().now();
    const double p1 = 0.225 * t;
    const double p2 = 0.3 * t;
    const double p3 = 0.15 * t;
    const QPointF middle(w / 2, h / 2);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    paintGlow(painter,
              middle + QPointF(w * (0.2 * std::cos(p1) - 0.1), h * (0.2 * std::sin(p1) - 0.1)),
              0.6 * w, 0.6 * h, c[1]);
    paintGlow(painter,
              middle + QPointF(w * (0.2 - 0.3 * std::sin(p2)), h * (0.2 + 0.3 * std::cos(p2))),
              0.5 * w, 0.5 * h, c[2]);
    const double diameter = std::min(0.6 * w, h);
    paintGlow(painter, middle + QPointF(0.3 * w * std::sin(p3), h * (0.2 - 0.3 * std::cos(p3))),
              diameter / 2, diameter / 2, c[3]);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The frost.
    painter.setOpacity(0.4);
    QPainterPath all;
    all.addRect(QRectF(rect()));
    kit::paintMaterial(painter, all, Material::ultraThin);
    painter.fillRect(rect(), kit::white(0.01));
}

}  // namespace brivane::shell::ui
