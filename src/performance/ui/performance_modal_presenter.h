// What the view model asks a host to put over its screen: the confirmation of a pending
// execution (an alert) and the Disabled Items sheet (a card over the host). The root page
// hosts them for its screens; a detail manager embedded elsewhere hosts its own.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <memory>

class QWidget;

namespace brivane {
class PerformanceOptimizationViewModel;
}
namespace brivane::kit {
class OverlayHost;
}

namespace brivane::performance::ui {

class PerformanceDisabledLaunchItemsSheet;

class PerformanceModalPresenter {
  public:
    // The overlay covers `host` whole.
    PerformanceModalPresenter(QWidget* host,
                              std::shared_ptr<PerformanceOptimizationViewModel> model);
    ~PerformanceModalPresenter();
    PerformanceModalPresenter(const PerformanceModalPresenter&) = delete;
    PerformanceModalPresenter& operator=(const PerformanceModalPresenter&) = delete;

    // Opens or closes the alert and the sheet as the view model now asks.
    void sync();
    // The sheet while it shows; none otherwise.
    PerformanceDisabledLaunchItemsSheet* sheet() const;
    QMessageBox* executionAlert() const { return executionAlert_; }
    kit::OverlayHost* overlay() const { return overlay_; }

  private:
    QWidget* host_;
    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    kit::OverlayHost* overlay_;
    QPointer<PerformanceDisabledLaunchItemsSheet> sheet_;
    QPointer<QMessageBox> executionAlert_;
};

}  // namespace brivane::performance::ui
