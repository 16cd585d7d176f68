// The screen after a scan: the restart control, the helper strip when the helper needs
// attention, the headline with "View All", and the grid of the four cards. Its alerts
// (a risky run, the restart) are the root view's. Everything shown comes from the view
// model; every button calls it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace brivane {
class PerformanceOptimizationViewModel;
}

namespace brivane::performance::ui {

class PerformanceHelperMonitorStrip;

class PerformanceReviewView : public QWidget {
    Q_OBJECT
  public:
    // `openDetail` and `restart` run the call inside the screen's animation.
    PerformanceReviewView(std::shared_ptr<PerformanceOptimizationViewModel> model,
                          QWidget* parent = nullptr);
    void refresh();

  private:
    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    PerformanceHelperMonitorStrip* strip_ = nullptr;
    QWidget* hero_ = nullptr;
    QWidget* grid_ = nullptr;
};

}  // namespace brivane::performance::ui
