// The clutter screens' glass card: content on a tinted glass panel (a diagonal wash of
// white, the style's accent and white again over the material), corners of 18, a faint
// outline and a shadow below. It grows to fill the room it is given.
#pragma once

#include <QWidget>

#include "app/core/manager_style.h"

namespace brivane::kit {

class ManagerGlassCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kCornerRadius = 18;

    explicit ManagerGlassCard(const ManagerStyle& style, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ManagerStyle style_;
};

}  // namespace brivane::kit
