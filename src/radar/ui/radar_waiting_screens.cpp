/*
 * Draws the scanning page and the failure page. The scanning page has no child widgets: its
 * setters store a value and ask for a repaint, and paintEvent lays out ring, icon, title and
 * progress line from the top down. Two animated opacities cross-fade the progress lines, and a
 * frame clock subscription, held while the page is shown, keeps the ring turning. The failure page
 * is a real layout with a label and a button, where an empty widget reserves room for the symbol
 * that paintEvent draws. Return, Enter and a click all end in the one retry callback.
 */
#include "radar/ui/radar_waiting_screens.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "platform/text/localization.h"
#include "radar/particle_canvas_math.h"
#include "radar/ui/radar_canvas_animations.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_palette.h"

namespace brivane::radar::ui {

namespace {

// Side of the square the emblem takes in the layout; the 200 point ring sits centred in it, with
// 20 points free on each side.
constexpr double kEmblem = 240;
constexpr double kRing = 200;
constexpr int kMessageWidth = 660;

QFont scanningTitleFont() {
    return kit::systemFont(32, FontWeight::medium);
}
QFont scanningMessageFont() {
    return kit::systemFont(14, FontWeight::medium);
}

// The application icon, clipped to its rounded square, with its teal glow.
void paintAppIcon(QPainter& painter, const QIcon& icon, const QRectF& box) {
    const QPainterPath clip = kit::continuousRoundedRect(box, 22);
    // Painted before the clip is set, since the clip would cut away the glow that falls outside
    // the rounded square.
    kit::paintShadow(painter, clip, qColor(radarTeal(), 0.45), 18, QPointF());
    painter.save();
    painter.setClipPath(clip);
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The size is in logical points, so at a ratio of 2 up to 192 by 192 pixels are asked for. An
    // icon with no picture that large gives a smaller one, which drawPixmap then stretches to the
    // box.
    const QPixmap pixmap = icon.pixmap(QSize(96, 96), ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

}  // namespace

// The current line starts at full opacity and the outgoing one at none, so the first message shows
// without a fade.
RadarScanningView::RadarScanningView(QWidget* parent)
    : QWidget(parent),
      messageOpacity_(new kit::AnimatedValue(this, 1)),
      outgoingOpacity_(new kit::AnimatedValue(this, 0)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(messageOpacity_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(outgoingOpacity_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

// A page destroyed while visible still holds its subscription: once this destructor has run, a
// hide no longer reaches the hideEvent override below.
RadarScanningView::~RadarScanningView() {
    if (subscription_ != 0)
        kit::FrameClock::shared().unsubscribe(subscription_);
}

// Setting the same text again changes nothing, so a running fade is not restarted. After an empty
// message the next one counts as a first message and appears without a new fade. A third line
// arriving in mid-fade replaces the outgoing text at once.
void RadarScanningView::setMessage(const QString& message) {
    if (message == message_)
        return;
    const bool first = message_.isEmpty();
    if (!first) {
        // The line going out fades from where it stands while the new one fades in.
        outgoing_ = message_;
        // Must read the current opacity before it is reset below: a line that had reached 0.5
        // starts fading out from 0.5 instead of jumping to 1.
        outgoingOpacity_->setValue(messageOpacity_->value());
        outgoingOpacity_->animateTo(0, scanningMessageAnimation());
        messageOpacity_->setValue(0);
        messageOpacity_->animateTo(1, scanningMessageAnimation());
    }
    message_ = message;
    update();
}

void RadarScanningView::setAppName(const QString& name) {
    appName_ = kit::nameText(name);
    update();
}

void RadarScanningView::setIcon(const std::optional<QIcon>& icon) {
    icon_ = icon;
    update();
}

QString RadarScanningView::title() const {
    return kit::qtText(
        platform::Lf("residual.scanning.title", "Scanning %@", appName_.toStdString()));
}

QString RadarScanningView::displayedMessage() const {
    return kit::elidedMiddle(message_, scanningMessageFont(), kMessageWidth);
}

double RadarScanningView::messageOpacity() const {
    return messageOpacity_->value();
}

// Clamped because paintEvent both tests this against 0 and hands it to the painter, whose opacity
// runs from 0 to 1; messageOpacity() returns the raw value and is clamped where it is painted.
double RadarScanningView::outgoingOpacity() const {
    return std::clamp(outgoingOpacity_->value(), 0.0, 1.0);
}

void RadarScanningView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Zero stands for no subscription. The test keeps a repeated show event from overwriting an id
    // that would then never be unsubscribed. The callback ignores its time argument, as paintEvent
    // reads the clock itself.
    if (subscription_ == 0)
        subscription_ = kit::FrameClock::shared().subscribe(this, [this](double) { update(); });
}

void RadarScanningView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (subscription_ != 0) {
        kit::FrameClock::shared().unsubscribe(subscription_);
        // Back to zero so that the next show subscribes again and the destructor does not
        // unsubscribe twice.
        subscription_ = 0;
    }
}

void RadarScanningView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF titleMetrics(scanningTitleFont());
    const QFontMetricsF messageMetrics(scanningMessageFont());
    // Heights and gaps must match the steps of y further down, or the block is no longer placed as
    // computed here.
    const double content = kEmblem + 26 + titleMetrics.height() + 8 + messageMetrics.height();
    // The spacers above (at least 40) and below (at least 100) share what is left.
    const double free = std::max(0.0, height() - content - 2 * 26.0);
    // With 140 of the free height promised to the spacers (40 and 100), half the rest goes above:
    // 40 + (free - 140) / 2 = free / 2 - 30. For free = 400 that is 170 above and 230 below, so
    // top is 196. Under 140 the upper spacer stays at 40 and the lower one gives way.
    const double top = std::max(40.0, free / 2 - 30) + 26;
    const QPointF centre(width() / 2.0, top + kEmblem / 2);

    const QRectF ring(centre.x() - kRing / 2, centre.y() - kRing / 2, kRing, kRing);
    painter.setPen(QPen(kit::white(0.08), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    const double turn = spinnerDegrees(kit::FrameClock::shared().now());
    // The first and last stops are the same teal, so the sweep closes without a seam; the ring
    // fades to clear two thirds of the way round, which makes the turning visible over the faint
    // circle beneath.
    const QGradientStops stops = {{0, qColor(radarTeal())},
                                  {1.0 / 3, qColor(radarCyan())},
                                  {2.0 / 3, qColor(radarTeal(), 0)},
                                  {1, qColor(radarTeal())}};
    QPen spinner(QBrush(kit::conicGradient(centre, turn, stops)), 4);
    spinner.setCapStyle(Qt::RoundCap);
    painter.setPen(spinner);
    painter.drawEllipse(ring);

    // Both an unset icon and one without pictures fall back to the symbol, in the same 96 point
    // box.
    if (icon_ && !icon_->isNull()) {
        paintAppIcon(painter, *icon_, QRectF(centre.x() - 48, centre.y() - 48, 96, 96));
    } else {
        kit::paintSymbol(painter, "app.fill", QRectF(centre.x() - 48, centre.y() - 48, 96, 96), 64,
                         qColor(radarTeal()));
    }

    double y = top + kEmblem + 26;
    painter.setFont(scanningTitleFont());
    painter.setPen(kit::toQColor(primaryTextColor()));
    painter.drawText(QRectF(0, y, width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     title());
    y += titleMetrics.height() + 8;
    painter.setFont(scanningMessageFont());
    painter.setPen(kit::toQColor(secondaryTextColor()));
    const QRectF line(0, y, width(), messageMetrics.height());
    if (outgoingOpacity() > 0) {
        painter.setOpacity(outgoingOpacity());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                         kit::elidedMiddle(outgoing_, scanningMessageFont(), kMessageWidth));
    }
    // setOpacity replaces the outgoing line's value rather than multiplying with it, so the new
    // line is drawn at its own strength on the same spot.
    painter.setOpacity(std::clamp(messageOpacity_->value(), 0.0, 1.0));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, displayedMessage());
}

// Equal stretches at both ends of the column keep symbol, message and button centred vertically.
// The children have this page as parent and are deleted with it.
RadarErrorView::RadarErrorView(const QString& message, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), retry_(std::move(retry)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(18);
    layout->addStretch(1);
    // Stays empty: it makes the layout keep 72 by 64 points free, and paintEvent draws the symbol
    // there.
    symbol_ = new QWidget(this);
    symbol_->setFixedSize(72, 64);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    // The failure may name a file: plain text, wrapped, every line centred.
    message_ = new QLabel(message, this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setFont(kit::systemFont(20, FontWeight::medium));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, kit::toQColor(primaryTextColor()));
    message_->setPalette(palette);
    // Full width, so the label wraps to the page and takes the height its lines need.
    layout->setContentsMargins(80, 0, 80, 0);
    layout->addWidget(message_);
    RadarCapsuleButton::Look look;
    look.textSize = 13;
    look.foreground = kit::white(0.9);
    look.fill = kit::white(0.1);
    look.stroke = kit::white(0.14);
    look.horizontalPadding = 22;
    look.verticalPadding = 9;
    back_ = new RadarCapsuleButton(kit::qtText(platform::L("common.back", "Back")), look, this);
    back_->setObjectName(QStringLiteral("radarBack"));
    // The callback may be empty, in which case Back does nothing.
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (retry_)
            retry_();
    });
    layout->addWidget(back_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void RadarErrorView::setMessage(const QString& message) {
    message_->setText(message);
}

void RadarErrorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Puts the keyboard on Back whenever the page appears, so it can be used without the mouse.
    back_->setFocus(Qt::OtherFocusReason);
}

void RadarErrorView::keyPressEvent(QKeyEvent* event) {
    // Back is the screen's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button so that a key press takes the same path as a click, and does
        // nothing while the button is disabled.
        back_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RadarErrorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The placeholder is a direct child, so its geometry is already in this page's coordinates and
    // follows the layout.
    const QRectF box = symbol_->geometry();
    kit::paintSymbol(painter, "exclamationmark.triangle.fill", box, 56,
                     qColor(radarSystemOrange()));
}

}  // namespace brivane::radar::ui
