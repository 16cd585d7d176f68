/*
 * Draws the three-state box through one paint function shared by a passive widget and a clickable
 * button. Both widgets keep the state they are given and repaint when it changes; a click does not
 * change it, so the owner has to set the new state. The button also notes the keyboard modifiers
 * before the base class handles an event, so that a click handler can read them.
 */
#include "junk/ui/adaptive_junk_checkbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"

namespace brivane::junk::ui {

namespace {

constexpr char kMarkHex[] = "0C5A2E";

}  // namespace

void paintAdaptiveJunkCheckbox(QPainter& painter, const QRectF& frame, NodeSelectionState state) {
    const double side = kAdaptiveJunkCheckboxSide;
    // The box keeps its size whatever the frame: in a 28 x 28 frame at the origin the centre is
    // 14, 14, so the box starts at 7, 7.
    const QRectF box(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    // A mixed state counts as marked too, so it gets the same shadow, bright fill and outline as a
    // full selection.
    const bool marked = state != NodeSelectionState::unselected;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = kit::continuousRoundedRect(box, 4);
    if (marked) {
        kit::paintShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.16f), 5, QPointF(0, 2));
    }
    painter.fillPath(shape, kit::white(marked ? 0.92 : 0.06));
    // The outline is centred on the box's edge, as a stroke of the shape itself.
    QPen pen(kit::white(marked ? 0.96 : 0.55), 1.4);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    const QColor mark = kit::hexColor(kMarkHex);
    if (state == NodeSelectionState::mixed) {
        // In a box from 0 to 14 the bar runs from 3 to 11 across and from 6 to 8 down.
        const QRectF bar(box.center().x() - 4, box.center().y() - 1, 8, 2);
        painter.fillPath(kit::continuousRoundedRect(bar, 1), mark);
    } else if (state == NodeSelectionState::selected) {
        // The icon font's glyph sits in a padded em box: 12 pixels draw the tick as wide as
        // a heavy 9-point one.
        kit::paintSymbol(painter, "checkmark", box, 12, QBrush(mark));
    }
    painter.restore();
}

AdaptiveJunkCheckbox::AdaptiveJunkCheckbox(NodeSelectionState state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through to the widget below, which is how the surrounding row gets the
    // click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(14, 14);
}

void AdaptiveJunkCheckbox::setSelectionState(NodeSelectionState state) {
    if (state != state_) {
        state_ = state;
        update();
    }
}

void AdaptiveJunkCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAdaptiveJunkCheckbox(painter, QRectF(rect()), state_);
}

AdaptiveJunkCheckboxButton::AdaptiveJunkCheckboxButton(int side, QWidget* parent)
    : QAbstractButton(parent), side_(side) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The kit's ring goes round the box, not the whole touch area.
    const double ring = std::min<double>(side, kAdaptiveJunkCheckboxSide + 6);
    // With a side of 28 the ring is 20 wide and starts at 4; with a side of 16 it is held to 16
    // and starts at 0.
    kit::setFocusRingShape(this, QRectF((side - ring) / 2, (side - ring) / 2, ring, ring), 6);
}

void AdaptiveJunkCheckboxButton::setSelectionState(NodeSelectionState state) {
    if (state != state_) {
        state_ = state;
        update();
    }
}

void AdaptiveJunkCheckboxButton::mouseReleaseEvent(QMouseEvent* event) {
    // Must come before the base call, which emits the click signal from inside itself.
    clickModifiers_ = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
}

void AdaptiveJunkCheckboxButton::keyPressEvent(QKeyEvent* event) {
    // With the space bar the base class clicks on release, so the modifiers kept are those held at
    // the press.
    clickModifiers_ = event->modifiers();
    QAbstractButton::keyPressEvent(event);
}

void AdaptiveJunkCheckboxButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAdaptiveJunkCheckbox(painter, QRectF(rect()), state_);
}

}  // namespace brivane::junk::ui
