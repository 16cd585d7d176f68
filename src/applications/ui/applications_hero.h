// The applications hero picture ("Apps_AppGrid"), fitted into its widget, and the soft
// tinted shadow it casts, shared by the scanning and the uninstall progress screens.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace brivane::apps_ui {

class HeroPicture : public QWidget {
  public:
    explicit HeroPicture(QSize size, QWidget* parent = nullptr);
    // Drawn scaled about its centre (the breathing of the progress screen).
    void setScale(double scale);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double scale_ = 1;
};

// The picture's shape at `size` in `color`, blurred by `radius`; centred on the picture.
QImage heroShadow(QSize size, const QColor& color, double radius);

}  // namespace brivane::apps_ui
