// The detail of one Smart Care module: by the module's id, the feature manager reached
// through its bridge (junk, performance, applications, clutter) or the generic scan
// detail. Each bridge makes a private view model of its feature for this opening only,
// filled from the module's result; the window drops the page when the detail closes.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/signal.h"
#include "smartcare/any_scanner_module.h"
#include "smartcare/viewmodel/smart_care_detail_bridges.h"

namespace brivane {
class ApplicationsViewModel;
class ClutterViewModel;
class JunkCleanupViewModel;
class PerformanceOptimizationViewModel;
}  // namespace brivane

namespace brivane::smartcare::ui {

// Makers of the bridges' private view models; a bridge whose maker is empty, or whose
// manager cannot be embedded yet, shows the generic scan detail over the module's tree.
struct SmartCareDetailServices {
    std::function<std::shared_ptr<JunkCleanupViewModel>()> makeJunkModel;
    std::function<std::shared_ptr<PerformanceOptimizationViewModel>()> makePerformanceModel;
    std::function<std::shared_ptr<ApplicationsViewModel>()> makeApplicationsModel;
    std::function<std::shared_ptr<ClutterViewModel>()> makeClutterModel;
};

// `closeDetail` runs from Back, Done and the managers' close controls.
QWidget* makeSmartCareModuleDetail(const AnyScannerModulePtr& module,
                                   const SmartCareDetailServices& services,
                                   std::function<void()> closeDetail, QWidget* parent = nullptr);

// What the bridges share: a spinner while their report is converted, then the embedded
// manager edge to edge.
class SmartCareDetailBridgeHost : public QWidget {
    Q_OBJECT
  public:
    // Null until the report is in.
    QWidget* manager() const { return manager_; }

  protected:
    explicit SmartCareDetailBridgeHost(QWidget* parent);
    void showWaiting();
    void showManager(QWidget* manager);

  private:
    QWidget* manager_ = nullptr;
    QWidget* waiting_ = nullptr;
};

// The junk module's findings in the junk manager, on the module's own nodes: an edit there
// is the module's at once. The module's summary is redone once, at the manager's close or
// when the page is hidden or goes, whichever comes first.
class SmartCareJunkDetailBridge : public SmartCareDetailBridgeHost {
    Q_OBJECT
  public:
    SmartCareJunkDetailBridge(AnyScannerModulePtr module,
                              std::shared_ptr<JunkCleanupViewModel> model,
                              std::function<void()> onClose, QWidget* parent = nullptr);
    ~SmartCareJunkDetailBridge() override;
    const std::shared_ptr<JunkCleanupViewModel>& model() const { return model_; }
    bool didRefreshSummary() const { return refresh_.didRefresh(); }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    AnyScannerModulePtr module_;
    std::shared_ptr<JunkCleanupViewModel> model_;
    SmartCareSummaryRefresh refresh_;
};

// The performance module's findings in the performance detail manager, maintenance only.
class SmartCarePerformanceDetailBridge : public SmartCareDetailBridgeHost {
    Q_OBJECT
  public:
    SmartCarePerformanceDetailBridge(AnyScannerModulePtr module,
                                     std::shared_ptr<PerformanceOptimizationViewModel> model,
                                     std::function<void()> onClose, QWidget* parent = nullptr);
    ~SmartCarePerformanceDetailBridge() override;
    const std::shared_ptr<PerformanceOptimizationViewModel>& model() const { return model_; }

  private:
    AnyScannerModulePtr module_;
    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    SmartCareSelectionFollower<std::set<platform::Uuid>> follower_;
    platform::ScopedConnection changes_;
};

// The applications module's findings in the applications manager, on its updates. The
// report is converted off the main thread; the manager shows once it is in.
class SmartCareApplicationsDetailBridge : public SmartCareDetailBridgeHost {
    Q_OBJECT
  public:
    SmartCareApplicationsDetailBridge(AnyScannerModulePtr module,
                                      std::shared_ptr<ApplicationsViewModel> model,
                                      std::function<void()> onClose, QWidget* parent = nullptr);
    ~SmartCareApplicationsDetailBridge() override;
    const std::shared_ptr<ApplicationsViewModel>& model() const { return model_; }

  private:
    QWidget* makeManager();

    AnyScannerModulePtr module_;
    std::shared_ptr<ApplicationsViewModel> model_;
    std::function<void()> onClose_;
    SmartCareSelectionFollower<std::set<std::string>> follower_;
    platform::ScopedConnection changes_;
};

// The clutter module's duplicates in the clutter manager, with the module's selection.
// The files' dates are read off the main thread; the manager shows once they are in.
class SmartCareClutterDetailBridge : public SmartCareDetailBridgeHost {
    Q_OBJECT
  public:
    SmartCareClutterDetailBridge(AnyScannerModulePtr module,
                                 std::shared_ptr<ClutterViewModel> model,
                                 std::function<void()> onClose, QWidget* parent = nullptr);
    ~SmartCareClutterDetailBridge() override;
    const std::shared_ptr<ClutterViewModel>& model() const { return model_; }

  private:
    QWidget* makeManager();

    AnyScannerModulePtr module_;
    std::shared_ptr<ClutterViewModel> model_;
    std::function<void()> onClose_;
    SmartCareSelectionFollower<std::set<platform::FileURL>> follower_;
    platform::ScopedConnection changes_;
};

}  // namespace brivane::smartcare::ui
