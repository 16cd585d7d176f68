// The screen after a scan: the restart control, the helper strip when the helper needs
// attention, the headline with "View All", and the grid of the four cards. Its alerts
// (a risky run, the restart) are the root view's. Everything shown comes from the view
// model; every button calls it.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace brivane {
class PerformanceOptimizationViewModel;
}

namespace brivane::kit {
class ParagraphLabel;
}

namespace brivane::performance::ui {

class CompletionChip;
class PerformanceHelperMonitorStrip;
class PerformanceTaskIcon;
class SmallCardIcon;

class PerformanceReviewView : public QWidget {
    Q_OBJECT
  public:
    // Opening a category runs inside its spring, which the root's screen switch takes.
    // `stripForced`: the launch option that shows the helper strip in every phase.
    PerformanceReviewView(std::shared_ptr<PerformanceOptimizationViewModel> model, bool stripForced,
                          QWidget* parent = nullptr);
    ~PerformanceReviewView() override;
    // Brings every part in line with the view model; the widgets stay, their values change.
    void refresh();
    PerformanceHelperMonitorStrip* strip() const { return strip_; }
    // The completion chip in place of the maintenance card's buttons: none, or whether it
    // reads as done with failures.
    std::optional<bool> completionChipFailures() const;

  private:
    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    bool stripForced_;
    QWidget* stripGap_ = nullptr;
    PerformanceHelperMonitorStrip* strip_ = nullptr;
    QWidget* hero_ = nullptr;
    QVBoxLayout* heroColumn_ = nullptr;
    QAbstractButton* release_ = nullptr;
    kit::ParagraphLabel* wideTitle_ = nullptr;
    kit::ParagraphLabel* wideSubtitle_ = nullptr;
    std::array<PerformanceTaskIcon*, 3> previews_{};
    CompletionChip* chip_ = nullptr;
    QAbstractButton* view_ = nullptr;
    QAbstractButton* run_ = nullptr;
    kit::ParagraphLabel* loginTitle_ = nullptr;
    SmallCardIcon* loginIcon_ = nullptr;
    kit::ParagraphLabel* backgroundTitle_ = nullptr;
    QWidget* grid_ = nullptr;
};

}  // namespace brivane::performance::ui
