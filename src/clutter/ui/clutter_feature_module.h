// The clutter view model as the window's feature module: the state and the questions the
// window and the hero button route by, and the scan operations the hero button calls.
#pragma once

#include <memory>

#include "app/shell/feature_module.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

namespace brivane::clutter_ui {

class ClutterFeatureModule final : public shell::FeatureModule {
  public:
    explicit ClutterFeatureModule(std::shared_ptr<ClutterViewModel> viewModel);

    const std::shared_ptr<ClutterViewModel>& viewModel() const { return viewModel_; }

    shell::ModuleKind kind() const override { return shell::ModuleKind::clutter; }
    shell::ModuleState state() const override;
    bool hasManagerCategory() const override;
    // Any screen but idle: review, the manager and a cleanup count too.
    bool hasActiveSession() const override;
    bool showsHeroButton() const override;
    void startScan() override;
    void stopScan() override;
    void resetToIdle() override;

  private:
    std::shared_ptr<ClutterViewModel> viewModel_;
    platform::ScopedConnection connection_;
};

// The view model behind the window's clutter module; null for a stand-in.
std::shared_ptr<ClutterViewModel> clutterViewModelOf(shell::FeatureModule& module);

}  // namespace brivane::clutter_ui
