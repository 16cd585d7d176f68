/*
 * Paints the radar's capsule button and its on/off switch by hand on top of QAbstractButton, which
 * supplies the clicking, checking and keyboard handling. Sizes are worked out twice, once in
 * sizeHint and once in paintEvent, and the two must agree or texts get cut. The rectangle that is
 * painted also shapes the focus ring, which is set again at every resize. Setters store a value
 * and ask for a repaint, and paintEvent reads all state afresh.
 */
#include "radar/ui/radar_controls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"

namespace brivane::radar::ui {

namespace {

// Lies between symbol and title and between title and trailing text, in sizeHint and paintEvent
// alike.
constexpr double kGap = 6;

QFont titleFont(double size) {
    return kit::systemFont(size, FontWeight::semibold);
}

QFont trailingFont() {
    return kit::systemFont(10, FontWeight::semibold, FontDesign::rounded);
}

}  // namespace

QRectF RadarCapsuleButton::capsuleRect() const {
    // With a shadow the capsule sits 6 in at the sides, 4 from the top and 8 from the bottom. Each
    // direction adds up to the 12 that sizeHint reserves, and the larger share below makes room
    // for a shadow that falls 3 down.
    const double margin = look_.shadow ? 6 : 0;
    return QRectF(rect()).adjusted(margin, margin - 2, -margin, -margin - 2);
}

void RadarCapsuleButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    const QRectF capsule = capsuleRect();
    kit::setFocusRingShape(this, capsule, capsule.height() / 2);
}

QRectF RadarSwitch::trackRect() const {
    return QRectF(width() - 28, (height() - 15) / 2.0, 26, 15);
}

void RadarSwitch::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The ring stands 3 out from the track, so its height is 15 + 6 = 21 and the radius of 10.5
    // keeps its ends round.
    kit::setFocusRingShape(this, trackRect().adjusted(-3, -3, 3, 3), 10.5);
}

RadarCapsuleButton::RadarCapsuleButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void RadarCapsuleButton::setTrailing(const QString& text) {
    if (look_.trailing == text)
        return;
    look_.trailing = text;
    // The trailing text is part of sizeHint, so the layout has to ask again; a repaint alone would
    // keep the old width.
    updateGeometry();
    update();
}

void RadarCapsuleButton::setPresence(double presence) {
    if (presence == presence_)
        return;
    // Stored unclamped: paintEvent decides what a value outside 0 to 1 means.
    presence_ = presence;
    update();
}

QSize RadarCapsuleButton::sizeHint() const {
    double width = QFontMetricsF(titleFont(look_.textSize)).horizontalAdvance(text());
    // The same advance as in paintEvent: a symbol of 11 takes 11 + 2 + 6 = 19 before the title
    // starts.
    if (!look_.symbol.empty())
        width += look_.symbolSize + 2 + kGap;
    if (!look_.trailing.isEmpty())
        width += kGap + QFontMetricsF(trailingFont()).horizontalAdvance(look_.trailing);
    const double height = QFontMetricsF(titleFont(look_.textSize)).height();
    const double margin = look_.shadow ? 12 : 0;
    // Rounded up, since a width cut down to whole pixels could clip the last letter.
    return QSize(static_cast<int>(std::ceil(width + 2 * look_.horizontalPadding + margin)),
                 static_cast<int>(std::ceil(height + 2 * look_.verticalPadding + margin)));
}

void RadarCapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (presence_ < 1) {
        // A spring may carry the presence past 0: the scale follows, the opacity stops.
        const double scale = 0.85 + 0.15 * presence_;
        painter.setOpacity(std::clamp(presence_, 0.0, 1.0));
        // Scaling works from the origin, so the centre is moved there first and back afterwards;
        // the button then shrinks in place. At a presence of -0.1 the scale is 0.835 and the
        // opacity 0.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    const QRectF capsule = capsuleRect();
    const QPainterPath shape = kit::continuousRoundedRect(capsule, capsule.height() / 2);
    if (look_.shadow)
        kit::paintShadow(painter, shape, QColor(0, 0, 0, 89), 8, QPointF(0, 3));
    if (look_.shadow)
        kit::paintMaterial(painter, shape, Material::ultraThin);
    painter.fillPath(shape, isDown() ? look_.fill.lighter(160) : look_.fill);
    kit::strokeContinuousOutline(painter, capsule, capsule.height() / 2, look_.stroke);
    // Disabling darkens only the symbol and title: a white channel of 255 drops to about 159 and
    // the alpha stays. The trailing text keeps its own colour.
    const QColor foreground = isEnabled() ? look_.foreground : look_.foreground.darker(160);
    double x = capsule.left() + look_.horizontalPadding;
    if (!look_.symbol.empty()) {
        const QRectF box(x, capsule.top(), look_.symbolSize + 2, capsule.height());
        kit::paintSymbol(painter, look_.symbol, box, look_.symbolSize + 1, foreground);
        x = box.right() + kGap;
    }
    const QFont font = titleFont(look_.textSize);
    painter.setFont(font);
    painter.setPen(foreground);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    painter.drawText(QRectF(x, capsule.top(), textWidth + 1, capsule.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!look_.trailing.isEmpty()) {
        painter.setFont(trailingFont());
        painter.setPen(QColor(255, 255, 255, 153));
        painter.drawText(QRectF(x + textWidth + kGap, capsule.top(), 60, capsule.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, look_.trailing);
    }
}

RadarSwitch::RadarSwitch(const QString& label, QColor tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize RadarSwitch::sizeHint() const {
    const double label = QFontMetricsF(titleFont(12)).horizontalAdvance(text());
    // Label, a gap of 8, the track of 26 and 4 spare. paintEvent gives the label the width less
    // 34, which at this size leaves it 4 more than it measures.
    return QSize(static_cast<int>(std::ceil(label + 8 + 26 + 4)), 22);
}

void RadarSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(titleFont(12));
    painter.setPen(QColor(255, 255, 255, 217));
    painter.drawText(QRectF(0, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    const QRectF track = trackRect();
    // The label's pen must go, or the track and knob would get an outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? tint_ : QColor(255, 255, 255, 46));
    painter.drawRoundedRect(track, 7.5, 7.5);
    const double knob = 13;
    // The knob keeps 1 clear of the track on every side: it starts at 1 when off and at 26 - 13 -
    // 1 = 12 when on.
    const double knobX = isChecked() ? track.right() - knob - 1 : track.left() + 1;
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(knobX, track.top() + 1, knob, knob));
}

}  // namespace brivane::radar::ui
