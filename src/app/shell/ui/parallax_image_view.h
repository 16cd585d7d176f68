// The large picture of the Smart Care landing page: it tilts in three dimensions towards
// the pointer and slides a little away from it, and springs back to rest when the pointer
// leaves.
#pragma once

#include <QPointF>
#include <QWidget>
#include <string>

#include "app/shell/dashboard_pages.h"

namespace brivane::kit {
class AnimatedValue;
}

namespace brivane::shell::ui {

class ParallaxImageView final : public QWidget {
    Q_OBJECT
  public:
    explicit ParallaxImageView(std::string imageName, QWidget* parent = nullptr);

    const std::string& imageName() const { return imageName_; }
    QPointF mouseLocation() const { return mouseLocation_; }
    bool isHovering() const { return hovering_; }
    // The factors as the picture is drawn now (they spring towards the pointer's).
    ParallaxFactors displayedFactors() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void follow(QPointF point);

    std::string imageName_;
    QPointF mouseLocation_;
    bool hovering_ = false;
    kit::AnimatedValue* nx_;
    kit::AnimatedValue* ny_;
};

}  // namespace brivane::shell::ui
