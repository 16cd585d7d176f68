// The whole Performance page: the screen the view model's `screen` names (scanning,
// review, detail, execution; nothing while idle), switched with the screen's spring, the
// inline toast hanging over every screen, and the alerts the view model asks for.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/kit/page_stack.h"
#include "performance/viewmodel/performance_view_model_types.h"
#include "platform/core/signal.h"

class QLabel;
class QMessageBox;

namespace brivane {
class PerformanceOptimizationViewModel;
}
namespace brivane::kit {
class OverlayHost;
}  // namespace brivane::kit
namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::performance::ui {

class PerformanceDetailManagerView;
class PerformanceDisabledLaunchItemsSheet;
class PerformanceExecutionProgressView;
class PerformanceModalPresenter;
class PerformanceScanningView;
class PerformanceReviewView;

// How the page moves from one screen to the next: the screen coming in enters by its own
// transition while the one going out leaves by its own.
kit::PageTransition performanceScreenTransition(PerformanceOptimizationScreen from,
                                                PerformanceOptimizationScreen to);

class PerformanceOptimizationView : public QWidget {
    Q_OBJECT
  public:
    // `leaveToDashboard` is the restart's last step: the router back on the dashboard.
    PerformanceOptimizationView(std::shared_ptr<PerformanceOptimizationViewModel> model,
                                shell::ui::HeroLinkRegistry* heroLinks,
                                std::function<void()> leaveToDashboard, QWidget* parent = nullptr);
    ~PerformanceOptimizationView() override;

    // Brings the page in line with the view model now.
    void sync();
    QWidget* currentScreen() const;
    QLabel* toast() const { return toast_; }
    kit::PageStack* stack() const { return stack_; }
    PerformanceReviewView* review() const { return review_; }
    PerformanceScanningView* scanning() const { return scanning_; }
    PerformanceExecutionProgressView* execution() const { return execution_; }
    PerformanceDetailManagerView* detail() const { return detail_; }
    // The Disabled Items sheet while it shows; none otherwise.
    PerformanceDisabledLaunchItemsSheet* sheet() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void syncAlerts();
    void placeToast();

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    std::function<void()> leaveToDashboard_;
    QPointer<shell::ui::HeroLinkRegistry> heroLinks_;
    kit::PageStack* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    PerformanceScanningView* scanning_ = nullptr;
    PerformanceReviewView* review_ = nullptr;
    PerformanceExecutionProgressView* execution_ = nullptr;
    PerformanceDetailManagerView* detail_ = nullptr;
    std::unique_ptr<PerformanceModalPresenter> modals_;
    QLabel* toast_ = nullptr;
    std::optional<PerformanceOptimizationScreen> shown_;
    QPointer<QMessageBox> restartAlert_;
    platform::ScopedConnection subscription_;
};

}  // namespace brivane::performance::ui
