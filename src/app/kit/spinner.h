// A small indeterminate spinner that turns on the frame clock, once a second, while it is
// visible.
#pragma once

#include <QColor>
#include <QWidget>

namespace brivane::kit {

class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(QWidget* parent = nullptr);
    // How far round the arc is, 0 to 1.
    double phase() const { return phase_; }
    // The arc's colour (white at 0.85 unless tinted).
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double phase_ = 0;
    QColor tint_ = QColor(255, 255, 255, 217);
};

}  // namespace brivane::kit
