// The performance view model as the window knows a feature module: its state for the
// shell's rules, the hero button's scan operations and the helper diagnostic, and
// `changed` after the view model's changes that move them.
#pragma once

#include <memory>

#include "app/shell/feature_module.h"
#include "platform/core/signal.h"

namespace brivane {
class PerformanceOptimizationViewModel;
}

namespace brivane::performance::ui {

class PerformanceFeatureModule final : public shell::FeatureModule {
  public:
    explicit PerformanceFeatureModule(std::shared_ptr<PerformanceOptimizationViewModel> model);
    ~PerformanceFeatureModule() override;

    const std::shared_ptr<PerformanceOptimizationViewModel>& model() const { return model_; }

    shell::ModuleKind kind() const override { return shell::ModuleKind::performance; }
    shell::ModuleState state() const override;
    bool hasManagerCategory() const override;
    bool hasActiveSession() const override;
    bool showsHeroButton() const override;
    void startScan() override;
    void stopScan() override;
    void resetToIdle() override;
    void runHelperDiagnostic() override;

  private:
    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    platform::ScopedConnection subscription_;
};

}  // namespace brivane::performance::ui
