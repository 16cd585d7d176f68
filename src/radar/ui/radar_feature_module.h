// The radar's view model as the window sees a feature module: its state without payloads,
// a session while anything but the drop zone shows, and no hero button over its page.
// A scan starts only from a drop, so startScan does nothing.
#pragma once

#include <memory>

#include "app/shell/feature_module.h"
#include "platform/core/signal.h"
#include "radar/residual_radar_view_model.h"

namespace brivane::radar::ui {

class RadarFeatureModule final : public shell::FeatureModule {
  public:
    explicit RadarFeatureModule(std::shared_ptr<ResidualRadarViewModel> model);

    const std::shared_ptr<ResidualRadarViewModel>& model() const { return model_; }

    shell::ModuleKind kind() const override { return shell::ModuleKind::residualRadar; }
    shell::ModuleState state() const override;
    bool hasManagerCategory() const override { return false; }
    bool hasActiveSession() const override;
    bool showsHeroButton() const override { return false; }
    void startScan() override {}
    // The radar's scan has no stop of its own: going back to the drop zone cancels it.
    void stopScan() override;
    void resetToIdle() override { model_->resetToIdle(); }

  private:
    std::shared_ptr<ResidualRadarViewModel> model_;
    platform::ScopedConnection connection_;
};

}  // namespace brivane::radar::ui
