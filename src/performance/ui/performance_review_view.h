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
class AnimatedValue;
}

namespace brivane::performance::ui {

class PerformanceEdgeEffect;
class PerformanceHelperMonitorStrip;
class PerformanceLoginItemsCardIcon;
class PerformanceRAMCard;
class PerformanceSmallCard;
class PerformanceWideCard;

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
    // Whether the strip is shown or on its way in (not on its way out).
    bool isStripShown() const;
    // The strip's way in from the top edge and out again.
    PerformanceEdgeEffect* stripArrival() const { return stripArrival_; }
    // The completion chip in place of the maintenance card's buttons: none, or whether it
    // reads as done with failures.
    std::optional<bool> completionChipFailures() const;
    PerformanceSmallCard* loginItemsCard() const { return login_; }
    PerformanceLoginItemsCardIcon* loginItemsIcon() const { return loginIcon_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showStrip(bool shown);
    void placeStrip();

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    bool stripForced_;
    QWidget* stripBox_ = nullptr;
    PerformanceHelperMonitorStrip* strip_ = nullptr;
    PerformanceEdgeEffect* stripArrival_ = nullptr;
    kit::AnimatedValue* stripPresence_ = nullptr;
    QWidget* hero_ = nullptr;
    QVBoxLayout* heroColumn_ = nullptr;
    PerformanceRAMCard* ram_ = nullptr;
    PerformanceWideCard* wide_ = nullptr;
    PerformanceSmallCard* login_ = nullptr;
    PerformanceLoginItemsCardIcon* loginIcon_ = nullptr;
    PerformanceSmallCard* background_ = nullptr;
    QWidget* grid_ = nullptr;
};

}  // namespace brivane::performance::ui
