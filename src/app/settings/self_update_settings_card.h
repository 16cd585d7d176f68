// The software-update card of the preferences page: the running version, a button that
// starts a check (dimmed while the updater cannot check) and the automatic-checks switch,
// which writes each change through to the updater.
#pragma once

#include <memory>

#include "app/kit/glass_card.h"

namespace brivane {
class CheckForUpdatesViewModel;
class Updater;
}  // namespace brivane

namespace brivane::kit {
class PillButton;
}

namespace brivane::platform {
class UserDefaults;
}

namespace brivane::settings {

class ToggleSwitch;

class SelfUpdateSettingsCard : public kit::GlassCard {
    Q_OBJECT
  public:
    // The switch starts at `autoCheck`; the preferences page passes the updater's setting.
    // Each change is also saved in `defaults` (the standard ones when null).
    SelfUpdateSettingsCard(std::unique_ptr<CheckForUpdatesViewModel> viewModel, Updater& updater,
                           bool autoCheck, platform::UserDefaults* defaults = nullptr,
                           QWidget* parent = nullptr);
    ~SelfUpdateSettingsCard() override;

    kit::PillButton* checkButton() const { return checkButton_; }
    ToggleSwitch* autoCheckSwitch() const { return autoCheck_; }

  private:
    void followCanCheck(bool canCheck);

    std::unique_ptr<CheckForUpdatesViewModel> viewModel_;
    Updater& updater_;
    platform::UserDefaults* defaults_;
    kit::PillButton* checkButton_ = nullptr;
    ToggleSwitch* autoCheck_ = nullptr;
};

}  // namespace brivane::settings
