/*
 * Paints the buttons, the glass card and the icon badges of the applications pages by hand with
 * QPainter. The buttons build on FocusRingButton, which keeps the label and passes on the ring's
 * outline at each resize, while the subclasses supply size, ring shape and painting. Those three
 * must agree on margins and radii, or a face would crowd its text or part from its ring.
 * AppIconBadge leaves its drawing to paintAppIcon() and repaints when the shared icon cache
 * announces its icon.
 */
#include "applications/ui/applications_chrome.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include "app/kit/disk_text.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "platform/qt/file_icons.h"

namespace brivane::apps_ui {

using kit::white;

namespace {

constexpr double kCardRadius = 24;
constexpr double kButtonRadius = 10;
// How far outside a card button's face its focus ring runs.
constexpr int kRingGap = 3;
constexpr double kExecutionRadius = 15;
constexpr double kButtonShadowRadius = 8;
constexpr QPointF kButtonShadowOffset(0, 2);

// Room on each side of a card button for its shadow, rounded up to whole pixels. Painting is
// clipped to the widget's rectangle, so without this room the shadow would be cut off.
int buttonMargin() {
    return static_cast<int>(std::ceil(kit::shadowExtent(kButtonShadowRadius, kButtonShadowOffset)));
}

}  // namespace

// Keeps the label as given for measuring and painting, and hands Qt the form kit::actionText()
// makes of it. An unchanged label is skipped, but an empty one goes through each time. Size hints
// depend on the label, hence updateGeometry() besides update().
void FocusRingButton::setLabel(const QString& label) {
    if (label == label_ && !label.isEmpty())
        return;
    label_ = label;
    setText(kit::actionText(label));
    setAccessibleName(label);
    updateGeometry();
    update();
}

void FocusRingButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    const RingShape shape = ringShape();
    kit::setFocusRingShape(this, shape.rect, shape.radius);
}

ApplicationsGlassCard::ApplicationsGlassCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// Layers go from back to front: material, faint white tint, then an outline that fades diagonally.
// The clip is set after the fills, so it serves only to confine the outline to the card's shape.
void ApplicationsGlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = kit::continuousRoundedRect(bounds, kCardRadius);
    kit::paintMaterial(painter, shape, Material::ultraThin, 0.4);
    painter.fillPath(shape, white(0.06));
    painter.setClipPath(shape);
    kit::strokeContinuousOutline(
        painter, bounds, kCardRadius,
        QBrush(kit::diagonalGradient(bounds, {{0, white(0.16)}, {1, white(0.04)}})));
}

CardButton::CardButton(Kind kind, const QString& text, QWidget* parent)
    : FocusRingButton(parent), kind_(kind) {
    setLabel(text);
    setFont(kit::systemFont(14, FontWeight::bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Padding is 20 px left and right and 9 above and below, with the shadow's room around it. Were
// the margin 10, a text of 100 by 17 would ask for 160 by 55 and get a face of 140 by 35.
QSize CardButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Both faces take the primary's shadow room, so rows of either line up.
    const int m = buttonMargin();
    return {metrics.horizontalAdvance(label()) + 40 + 2 * m, metrics.height() + 18 + 2 * m};
}

void CardButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    FocusRingButton::changeEvent(event);
}

// Gives the pressed look without a press. paintEvent() accepts either this flag or isDown(), so
// clearing it does not hide a real press.
void CardButton::setShownPressed(bool pressed) {
    shownPressed_ = pressed;
    update();
}

// The face sits inside the shadow's room; the ring goes round it, a little outside.
FocusRingButton::RingShape CardButton::ringShape() const {
    // The ring's inset is 3 px less than the face's. Adding the same 3 to the radius, 13 for a
    // face of 10, keeps the corners parallel.
    const int m = buttonMargin() - kRingGap;
    return {QRectF(rect()).adjusted(m, m, -m, -m), kButtonRadius + kRingGap};
}

void CardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown() || shownPressed_;
    const CardButtonLook look = cardButtonLook(kind_ == Kind::primary, pressed, isEnabled());
    // Set before anything is drawn, so that shadow, face, outline and text fade together.
    painter.setOpacity(look.opacity);
    const int m = buttonMargin();
    const QRectF face = QRectF(rect()).adjusted(m, m, -m, -m);
    const QPainterPath shape = kit::continuousRoundedRect(face, kButtonRadius);
    if (kind_ == Kind::primary) {
        // The shadow goes first because the face must lie over it. The cast drops the fraction: an
        // opacity of 0.5 gives alpha 127.
        kit::paintShadow(painter, shape,
                         QColor(0, 0, 0, static_cast<int>(255 * look.shadowOpacity)),
                         kButtonShadowRadius, kButtonShadowOffset);
        painter.fillPath(shape, white(look.backgroundOpacity));
        painter.setPen(kit::hexColor("1F1138"));
    } else {
        painter.fillPath(shape, white(look.backgroundOpacity));
        kit::strokeContinuousOutline(painter, face, kButtonRadius, white(0.16));
        painter.setPen(white(0.92));
    }
    painter.setFont(font());
    painter.drawText(face, Qt::AlignCenter, label());
}

ExecutionButton::ExecutionButton(Kind kind, const QString& text, QWidget* parent)
    : FocusRingButton(parent), kind_(kind) {
    setLabel(text);
    setFont(kit::systemFont(18, FontWeight::bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

// No shadow is painted here, so only padding is added. A text of 80 by 22 gives 148 by 58 for
// stop, 132 by 56 for secondary and 140 by 56 for done.
QSize ExecutionButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int padX = kind_ == Kind::stop ? 34 : (kind_ == Kind::secondary ? 26 : 30);
    const int padY = kind_ == Kind::stop ? 18 : 17;
    return {metrics.horizontalAdvance(label()) + 2 * padX, metrics.height() + 2 * padY};
}

void ExecutionButton::setOpacity(double opacity) {
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
    }
}

FocusRingButton::RingShape ExecutionButton::ringShape() const {
    return {QRectF(rect()), kExecutionRadius};
}

void ExecutionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies the alphas below: at 0.5 the resting stop face of 0.26 shows as 0.13.
    painter.setOpacity(opacity_);
    const bool pressed = isDown();
    const QRectF face = QRectF(rect());
    const QPainterPath shape = kit::continuousRoundedRect(face, kExecutionRadius);
    switch (kind_) {
        case Kind::stop:
            painter.fillPath(shape, white(pressed ? 0.18 : 0.26));
            kit::strokeContinuousOutline(painter, face, kExecutionRadius, white(0.18));
            painter.setPen(Qt::white);
            break;
        case Kind::secondary:
            // A deep blue of the page's own rather than glass: on the backdrop's light blue
            // glow, white text on glass cannot be read.
            painter.fillPath(shape, kit::hexColor(pressed ? "28389E" : "3346C2", 0.9));
            kit::strokeContinuousOutline(painter, face, kExecutionRadius, white(0.14));
            painter.setPen(white(0.96));
            break;
        // Nearly opaque white, so it needs dark text where the other two kinds take white.
        case Kind::done:
            painter.fillPath(shape, white(pressed ? 0.78 : 0.96));
            painter.setPen(kit::hexColor("441000"));
            break;
    }
    painter.setFont(font());
    painter.drawText(face, Qt::AlignCenter, label());
}

TextButton::TextButton(const QString& text, double size, QColor colour, QWidget* parent)
    : FocusRingButton(parent), colour_(colour) {
    setLabel(text);
    setFont(kit::systemFont(size, FontWeight::bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize TextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(label()) + 8, metrics.height() + 8};
}

// No face of its own: the ring rounds the text's box.
FocusRingButton::RingShape TextButton::ringShape() const {
    return {QRectF(rect()), 6};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1);
    painter.setPen(colour_);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, label());
}

ApplicationsCardHeroBadge::ApplicationsCardHeroBadge(std::string symbol, QColor tint, double size,
                                                     QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint), size_(size) {
    // A fractional size is rounded up for the widget only: 43.5 gives 44 px while painting keeps
    // to 43.5, so the badge is not cut off.
    setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
    QColor shadow = tint;
    shadow.setAlphaF(0.26);
    // The same radius paintEvent() uses, so shadow and badge match. The lambda copies it and need
    // not reach back into the badge.
    const double radius = heroBadgeGeometry(size).cornerRadius;
    new kit::ShadowCaster(
        this, [radius](const QRectF& r) { return kit::continuousRoundedRect(r, radius); }, shadow,
        10, QPointF(0, 5));
}

void ApplicationsCardHeroBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const HeroBadgeGeometry geometry = heroBadgeGeometry(size_);
    const QRectF box(0, 0, size_, size_);
    const QPainterPath shape = kit::continuousRoundedRect(box, geometry.cornerRadius);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    QColor bottom = tint_;
    bottom.setAlphaF(0.88);
    fill.setColorAt(0, tint_);
    fill.setColorAt(1, bottom);
    painter.fillPath(shape, fill);
    QLinearGradient stroke(box.topLeft(), box.bottomLeft());
    stroke.setColorAt(0, white(0.3));
    stroke.setColorAt(1, white(0.04));
    kit::strokeContinuousOutline(painter, box, geometry.cornerRadius, QBrush(stroke));
    kit::paintSymbol(painter, symbol_, box, geometry.symbolSize, Qt::white);
}

// Draws the application's icon centred on a faint plate and returns true, or draws a placeholder
// and returns false. Corner and placeholder sizes come from the box's width alone, which suits a
// square box. Both exits restore the painter, so the caller's state survives.
bool paintAppIcon(QPainter& painter, const QRectF& box, const std::string& bundlePath) {
    const IconBadgeGeometry geometry = iconBadgeGeometry(box.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::continuousRoundedRect(box, geometry.cornerRadius), white(0.08));
    std::optional<QIcon> icon;
    if (!bundlePath.empty())
        icon = platform::qt::IconCache::shared().icon(
            platform::qt::IconRequest::application(bundlePath));
    if (icon && !icon->isNull()) {
        const QSize size = box.size().toSize();
        const QPixmap pixmap =
            icon->pixmap(size, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        // The pixmap's size counts device pixels, so it is divided by the ratio before fitting. In
        // a 48 px square box at ratio 2, a 96 by 48 pixmap becomes 48 by 24 and sits 12 px down; a
        // smaller one is enlarged to fit.
        QSizeF fitted = QSizeF(pixmap.size()) / pixmap.devicePixelRatioF();
        fitted.scale(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2),
                            fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        painter.restore();
        return true;
    }
    kit::paintSymbol(painter, "app.dashed", box, geometry.placeholderSize, white(0.7));
    painter.restore();
    return false;
}

AppIconBadge::AppIconBadge(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
    // The callback may come after the badge is gone, when the QPointer reads null. It compares the
    // key with path_ as it stands at that moment, so an icon arriving for a former path causes no
    // repaint.
    QPointer<AppIconBadge> self(this);
    ready_ = platform::qt::IconCache::shared().iconReady().connect([self](const std::string& key) {
        if (self != nullptr && !self->path_.empty() &&
            key == platform::qt::IconRequest::application(self->path_).cacheKey())
            self->update();
    });
}

// A path whose icon the cache does not have yet shows the placeholder until the constructor's
// callback repaints; an empty path keeps it.
void AppIconBadge::setBundlePath(const std::string& path) {
    if (path == path_)
        return;
    path_ = path;
    update();
}

void AppIconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAppIcon(painter, QRectF(0, 0, size_, size_), path_);
}

}  // namespace brivane::apps_ui
