// The frame of a modal card over the dimmed window: corners of 22 on the translucent
// material, a white hairline and a deep shadow below. It offers no way to close itself:
// the overlay host's card actions and the card's own buttons do.
#pragma once

#include <QWidget>

namespace brivane::kit {

class ModalCardFrame : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kCornerRadius = 22;

    explicit ModalCardFrame(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace brivane::kit
