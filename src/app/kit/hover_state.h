// Whether the pointer is over a widget, and a 0-to-1 hover amount that eases in and out
// (0.16 s ease-out by default), for widgets that light up under the pointer.
#pragma once

#include <QObject>
#include <QWidget>
#include <optional>

#include "app/core/animation.h"
#include "app/kit/animated_value.h"

namespace brivane::kit {

class HoverState final : public QObject {
    Q_OBJECT
  public:
    explicit HoverState(QWidget* widget,
                        std::optional<Animation> animation = Animation::easeOut(0.16));

    bool isHovering() const { return hovering_; }
    // 0 away from the widget, 1 under the pointer, in between while it changes.
    double amount() const { return amount_->value(); }

  signals:
    // The hover flag or the amount changed; the widget repaints.
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setHovering(bool hovering);

    QWidget* widget_;
    std::optional<Animation> animation_;
    bool hovering_ = false;
    AnimatedValue* amount_;  // a child of the widget, like this
};

}  // namespace brivane::kit
