// The junk view model as the window knows a feature module: its state for the shell's
// rules, the hero button's scan operations, and `changed` after the view model's
// changes, once per main-queue turn. `operated` is sent at once after an operation the window asked
// for, so the junk page is in line before the window takes its picture for a transition.
#pragma once

#include <memory>

#include "app/shell/feature_module.h"
#include "platform/core/signal.h"

namespace brivane {
class JunkCleanupViewModel;
}

namespace brivane::junk::ui {

class JunkFeatureModule final : public shell::FeatureModule {
  public:
    explicit JunkFeatureModule(std::shared_ptr<JunkCleanupViewModel> model);
    ~JunkFeatureModule() override;

    const std::shared_ptr<JunkCleanupViewModel>& model() const { return model_; }

    shell::ModuleKind kind() const override { return shell::ModuleKind::junk; }
    shell::ModuleState state() const override;
    bool hasManagerCategory() const override;
    bool hasActiveSession() const override;
    bool showsHeroButton() const override;
    void startScan() override;
    void stopScan() override;
    void resetToIdle() override;

    platform::Signal<> operated;

  private:
    std::shared_ptr<JunkCleanupViewModel> model_;
    platform::ScopedConnection subscription_;
};

}  // namespace brivane::junk::ui
