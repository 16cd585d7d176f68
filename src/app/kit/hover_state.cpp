/*
 * Follows the pointer through a widget's enter, leave and hide events and eases an amount between
 * 0 and 1 to match. A flip of the flag and each change of the amount both emit changed, but only
 * the amount's changes repaint the widget.
 */
#include "app/kit/hover_state.h"

#include <QEvent>

namespace brivane::kit {

HoverState::HoverState(QWidget* widget, std::optional<Animation> animation)
    : QObject(widget),
      widget_(widget),
      animation_(animation),
      amount_(new AnimatedValue(widget, 0)) {
    // Qt sends HoverEnter and HoverLeave only with this attribute. Enter and Leave come as well,
    // and setHovering ignores the repeat.
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
    connect(amount_, &AnimatedValue::changed, this, [this] {
        widget_->update();
        emit changed();
    });
}

bool HoverState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::HoverEnter:
                setHovering(true);
                break;
            case QEvent::Leave:
            case QEvent::HoverLeave:
            case QEvent::Hide:
                setHovering(false);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverState::setHovering(bool hovering) {
    if (hovering == hovering_) {
        return;
    }
    // Set before the animation starts, so a listener called from it already reads the new flag.
    hovering_ = hovering;
    amount_->animateTo(hovering ? 1 : 0, animation_);
    emit changed();
}

}  // namespace brivane::kit
