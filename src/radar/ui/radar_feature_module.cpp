/*
 * Translates the view model's state into the window's terms and passes on only its state changes.
 */
#include "radar/ui/radar_feature_module.h"

namespace brivane::radar::ui {

RadarFeatureModule::RadarFeatureModule(std::shared_ptr<ResidualRadarViewModel> model)
    : model_(std::move(model)) {
    // The callback uses this object; connection_ is declared after model_, so it is destroyed
    // first.
    connection_ = model_->changed.connect([this](ResidualRadarViewModel::Property property) {
        if (property == ResidualRadarViewModel::Property::state)
            changed.send();
    });
}

shell::ModuleState RadarFeatureModule::state() const {
    const RadarState& state = model_->state();
    if (state.is<RadarState::Scanning>())
        return shell::ModuleState::scanning;
    if (state.is<RadarState::Failed>())
        return shell::ModuleState::failed;
    if (state.is<RadarState::Review>())
        return shell::ModuleState::review;
    return shell::ModuleState::idle;
}

bool RadarFeatureModule::hasActiveSession() const {
    return !model_->state().is<RadarState::Idle>();
}

void RadarFeatureModule::stopScan() {
    // Stopping outside a scan does nothing, so a late stop cannot throw away a review.
    if (model_->state().is<RadarState::Scanning>())
        model_->resetToIdle();
}

}  // namespace brivane::radar::ui
