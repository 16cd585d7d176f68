// A small indeterminate spinner that turns on the frame clock, once a second, while it is
// visible.
#pragma once

#include <QWidget>

namespace brivane::kit {

class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(QWidget* parent = nullptr);
    // How far round the arc is, 0 to 1.
    double phase() const { return phase_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double phase_ = 0;
};

}  // namespace brivane::kit
