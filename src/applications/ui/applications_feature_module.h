// The applications view model as the window sees a feature module: its state, its
// session and hero-button tests and the scan operations the hero button calls.
#pragma once

#include <memory>

#include "app/shell/feature_module.h"
#include "platform/core/signal.h"

namespace brivane {
class ApplicationsViewModel;
}

namespace brivane::apps_ui {

class ApplicationsFeatureModule final : public shell::FeatureModule {
  public:
    explicit ApplicationsFeatureModule(std::shared_ptr<ApplicationsViewModel> viewModel);

    ApplicationsViewModel& viewModel() const { return *viewModel_; }

    shell::ModuleKind kind() const override { return shell::ModuleKind::applications; }
    shell::ModuleState state() const override;
    bool hasManagerCategory() const override;
    bool hasActiveSession() const override;
    bool showsHeroButton() const override;
    void startScan() override;
    void stopScan() override;
    void resetToIdle() override;

  private:
    std::shared_ptr<ApplicationsViewModel> viewModel_;
    platform::ScopedConnection forward_;
};

}  // namespace brivane::apps_ui
