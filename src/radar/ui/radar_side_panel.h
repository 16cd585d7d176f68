// The review screen's right-hand column: the summary card (what was found, how it splits
// by recommendation, the last clean's line and what it could not move), the inspector of
// the particle in focus or a prompt to pick one, and the clean button at the bottom,
// which asks before anything moves. It keeps no state of its own beyond the open alert.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/signal.h"
#include "platform/core/uuid.h"
#include "radar/ui/radar_inspector.h"

class QLabel;
class QVBoxLayout;

namespace brivane {
class ResidualRadarViewModel;
}

namespace brivane::kit {
class AnimatedValue;
class GlassCard;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::radar::ui {

class RadarCleanButton;
class RadarFailureListView;
class RadarInspector;
class RadarRecommendationRowsView;
class RadarSymbolLine;

class RadarSidePanel : public QWidget {
    Q_OBJECT
  public:
    explicit RadarSidePanel(std::shared_ptr<ResidualRadarViewModel> model,
                            QWidget* parent = nullptr);
    // What the inspector's actions do outside the application (a test's own).
    void setItemActions(RadarItemActions actions);
    ~RadarSidePanel() override;

    QLabel* headerLabel() const { return header_; }
    QLabel* distributionLabel() const { return distribution_; }
    RadarRecommendationRowsView* recommendationRows() const { return rows_; }
    RadarSymbolLine* statusLine() const { return status_; }
    QLabel* failuresTitle() const { return failuresTitle_; }
    RadarFailureListView* failureList() const { return failures_; }
    RadarSymbolLine* noticeLine() const { return notice_; }
    RadarCleanButton* cleanButton() const { return clean_; }
    QWidget* emptyPrompt() const;
    // The inspector of the particle in focus; none while the prompt shows.
    RadarInspector* inspector() const { return inspector_; }
    QMessageBox* alert() const { return alert_; }
    const std::shared_ptr<ResidualRadarViewModel>& model() const { return model_; }
    // The details' opacity: 1 at rest; after the selection is cleared it springs back
    // from 0.
    double detailOpacity() const;

  private:
    void sync();
    // Rebuilds the inspector when the particle in focus changed, or always when forced.
    void syncDetail(bool force = false);
    std::optional<platform::Uuid> focusedID() const;
    void syncAlert();

    std::shared_ptr<ResidualRadarViewModel> model_;
    QVBoxLayout* column_;
    kit::GlassCard* summary_;
    QLabel* header_;
    QLabel* distribution_;
    RadarRecommendationRowsView* rows_;
    RadarSymbolLine* status_;
    QLabel* failuresTitle_;
    std::unique_ptr<kit::RowItemModel> failureRows_;
    RadarFailureListView* failures_;
    QWidget* detail_;
    QVBoxLayout* detailLayout_;
    kit::GlassCard* prompt_;
    RadarInspector* inspector_ = nullptr;
    RadarItemActions actions_ = RadarItemActions::desktop();
    kit::AnimatedValue* detailOpacity_;
    bool hadSelection_ = false;
    // The particle the details show now.
    std::optional<platform::Uuid> shownFocus_;
    RadarSymbolLine* notice_;
    RadarCleanButton* clean_;
    QPointer<QMessageBox> alert_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::radar::ui
