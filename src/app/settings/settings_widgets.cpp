/*
 * Small hand-painted widgets and label helpers for the settings screens. The button classes follow
 * one pattern: the constructor stores text, font and focus policy, sizeHint measures that text
 * with the same font, and paintEvent draws from the current checked, pressed or enabled state.
 * Sizes used by both measuring and painting sit in constants beside each class, so a change to one
 * moves both together. The switch and the modal button also hand their outline to the focus ring
 * on each resize, since its shape follows the widget's size.
 */
#include "app/settings/settings_widgets.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"

namespace brivane::settings {

using kit::toQColor;

QLabel* textLabel(const QString& text, double size, FontWeight weight, const Color& color,
                  QWidget* parent, FontDesign design) {
    auto* label = new QLabel(text, parent);
    label->setFont(kit::systemFont(size, weight, design));
    // QLabel would otherwise guess the format and render text that looks like markup; this way a
    // name containing <b> is shown literally.
    label->setTextFormat(Qt::PlainText);
    setLabelColor(label, color);
    return label;
}

QLabel* wrappingLabel(const QString& text, double size, FontWeight weight, const Color& color,
                      QWidget* parent) {
    QLabel* label = textLabel(text, size, weight, color, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// Setting a role without naming a colour group changes the active, inactive and disabled groups
// alike, so the label keeps this colour when it is disabled.
void setLabelColor(QLabel* label, const Color& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(color));
    palette.setColor(QPalette::Text, toQColor(color));
    label->setPalette(palette);
}

SymbolView::SymbolView(std::string symbol, double pixelSize, const Color& color, QSize box,
                       QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), color_(color) {
    setFixedSize(box);
    setAttribute(Qt::WA_TranslucentBackground);
}

// A repaint is enough: the box size is fixed, so a new symbol never affects the layout.
void SymbolView::setSymbol(std::string symbol, const Color& color) {
    symbol_ = std::move(symbol);
    color_ = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSymbol(painter, symbol_, QRectF(rect()), pixelSize_, toQColor(color_));
}

IconCircle::IconCircle(std::string symbol, const Color& color, QWidget* parent)
    : SymbolView(std::move(symbol), 22, color, QSize(54, 54), parent) {}

void IconCircle::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own, as a widget can
        // have only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side keeps the 1-pixel stroke inside the widget: in the 54-pixel
        // box the ellipse runs from 0.5 to 53.5 and its stroke from 0 to 54.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(toQColor(glassFillColor()));
        painter.setPen(QPen(toQColor(glassStrokeColor()), 1));
        painter.drawEllipse(circle);
    }
    SymbolView::paintEvent(event);
}

TextButton::TextButton(const QString& text, double size, FontWeight weight, const Color& color,
                       QWidget* parent)
    : QAbstractButton(parent), color_(color) {
    setText(text);
    setFont(kit::systemFont(size, weight));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a mouse click leaves keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void TextButton::setTextColor(const Color& color) {
    color_ = color;
    update();
}

void TextButton::setInsets(int horizontal, int vertical) {
    horizontalInset_ = horizontal;
    verticalInset_ = vertical;
    // sizeHint includes the insets, so the layout has to ask for it again; a colour change only
    // needs a repaint.
    updateGeometry();
}

QSize TextButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The text is rounded up before the insets are added on both sides: 61.2 wide with a
    // horizontal inset of 8 gives 62 + 16 = 78.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * horizontalInset_,
            static_cast<int>(std::ceil(metrics.height())) + 2 * verticalInset_};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    // Pressing scales the colour's own opacity, so a colour at 0.5 is drawn at 0.3 and an already
    // faint one still visibly changes.
    painter.setPen(toQColor(isDown() ? color_.withOpacity(color_.opacity * 0.6) : color_));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

namespace {

constexpr double kTrackWidth = 38;
constexpr double kTrackHeight = 22;
constexpr double kLabelGap = 12;

}  // namespace

ToggleSwitch::ToggleSwitch(const QString& label, const Color& tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint) {
    setText(label);
    setCheckable(true);
    setFont(kit::systemFont(13, FontWeight::medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize ToggleSwitch::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Label, gap and track are summed before rounding up: a label 100.3 wide gives 100.3 + 12 + 38
    // = 150.3, so 151. The height never drops below the track's.
    return {
        static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + kLabelGap + kTrackWidth)),
        static_cast<int>(std::max(kTrackHeight, metrics.height()))};
}

// Pinned to the right edge and centred vertically: in a 300 by 30 widget the track starts at (262,
// 4). Painting and the focus ring both use it, so they can't drift apart.
QRectF ToggleSwitch::trackRect() const {
    return QRectF(width() - kTrackWidth, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

void ToggleSwitch::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // On the track, where the eye looks for the switch's state.
    kit::setFocusRingShape(this, trackRect(), kTrackHeight / 2);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    painter.setPen(toQColor(secondaryTextColor()));
    painter.drawText(QRectF(0, 0, width() - kTrackWidth - kLabelGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    const QRectF track = trackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? toQColor(tint_) : kit::white(0.16));
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    // The knob is 18 across with a 2-pixel margin. For a track from 262 to 300 it sits at 264 when
    // off and 280 when on.
    const double knob = kTrackHeight - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(kit::white(1));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

namespace {

constexpr double kBoxSize = 14;
constexpr double kBoxGap = 8;

}  // namespace

CheckBox::CheckBox(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCheckable(true);
    setFont(kit::systemFont(12, FontWeight::medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize CheckBox::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(kBoxSize + kBoxGap + metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(std::max(kBoxSize, metrics.height())))};
}

void CheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the left edge of the 1-pixel outline on a whole pixel instead of
    // cutting it off at the widget's border.
    const QRectF box(0.5, (height() - kBoxSize) / 2, kBoxSize, kBoxSize);
    painter.setPen(QPen(kit::white(0.4), 1));
    painter.setBrush(isChecked() ? toQColor(vividPurpleColor()) : kit::white(0.06));
    painter.drawRoundedRect(box, 3.5, 3.5);
    if (isChecked()) {
        // The tick's points are measured from the box edges, so it moves with the box. With the
        // box's top at 0 they are (3.5, 7), (6.5, 10.5) and (11.5, 3.5).
        QPainterPath tick;
        tick.moveTo(box.left() + 3, box.center().y());
        tick.lineTo(box.left() + 6, box.bottom() - 3.5);
        tick.lineTo(box.right() - 3, box.top() + 3.5);
        // The purple brush is still set from the box, and drawPath would fill the open tick with
        // it.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kit::white(1), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    painter.setFont(font());
    painter.setPen(kit::white(0.8));
    painter.drawText(QRectF(kBoxSize + kBoxGap, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

namespace {

// Shared by the fill, the outline and the focus ring, so that their corners match.
constexpr double kModalButtonRadius = 10;

}  // namespace

ModalButton::ModalButton(const QString& text, Kind kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
    setText(text);
    setFont(kit::systemFont(14, FontWeight::bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize ModalButton::sizeHint() const {
    // Leaves 20 pixels at each side of the label and 9 above and below: text measuring 90.4 by 17
    // asks for 131 by 35.
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 40,
            static_cast<int>(std::ceil(metrics.height())) + 18};
}

void ModalButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    kit::setFocusRingShape(this, QRectF(rect()), kModalButtonRadius);
}

void ModalButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's opacity multiplies everything drawn after it, fill, outline and label alike,
    // so it has to be set first. A pressed primary button's 0.92 fill comes out at about 0.64.
    // Disabled is tested first and wins over pressed.
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    } else if (isDown()) {
        painter.setOpacity(0.7);
    }
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRoundedRect(bounds, kModalButtonRadius);
    QColor ink;
    if (kind_ == Kind::primary) {
        painter.fillPath(shape, kit::white(0.92));
        ink = kit::hexColor("063615");
    } else {
        painter.fillPath(shape, kit::white(0.06));
        kit::strokeContinuousOutline(painter, bounds, kModalButtonRadius, kit::white(0.28));
        ink = kit::white(0.92);
    }
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(bounds, Qt::AlignCenter, text());
}

}  // namespace brivane::settings
