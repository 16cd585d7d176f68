// The radar's screen once a scan is done: the particle cloud filling the left, the header
// (title, summary, Rescan, Show Labels) and the legend over it, and the 300-point side
// panel column on the right. Escape clears the selection.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "platform/core/signal.h"

class QLabel;

namespace brivane {
class ResidualRadarViewModel;
}

namespace brivane::radar::ui {

class ParticleCloudCanvas;
class RadarCapsuleButton;
class RadarLegendView;
class RadarSidePanel;
class RadarSwitch;

class RadarReviewView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSidePanelWidth = 300;

    explicit RadarReviewView(std::shared_ptr<ResidualRadarViewModel> model,
                             QWidget* parent = nullptr);
    ~RadarReviewView() override;

    ParticleCloudCanvas* canvas() const { return canvas_; }
    RadarCapsuleButton* rescanButton() const { return rescan_; }
    RadarSwitch* labelsSwitch() const { return labels_; }
    RadarLegendView* legend() const { return legend_; }
    QLabel* summaryLabel() const { return summary_; }
    // The 300-point column the side panel fills.
    QWidget* sidePanelSlot() const { return side_; }
    RadarSidePanel* sidePanel() const { return sidePanel_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void sync();
    void layOutCloud();

    std::shared_ptr<ResidualRadarViewModel> model_;
    QWidget* cloud_;
    ParticleCloudCanvas* canvas_;
    QLabel* title_;
    QLabel* summary_;
    RadarCapsuleButton* rescan_;
    RadarSwitch* labels_;
    RadarLegendView* legend_;
    QWidget* side_;
    RadarSidePanel* sidePanel_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::radar::ui
