// The small static card over the cloud's lower left that explains its colours (the
// application, the two recommendations acted on) and its three dot sizes.
#pragma once

#include <QWidget>

namespace brivane::radar::ui {

class RadarLegendView : public QWidget {
    Q_OBJECT
  public:
    explicit RadarLegendView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // "PARTICLE TYPES": the title in capitals, whatever the translation's case.
    static QString title();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace brivane::radar::ui
