/*
 * Adapts the clutter view model to the interface the window uses for its modules: questions are
 * answered from the view model's current state, and commands are passed straight on to it. Nothing
 * is cached here, so after a change signal listeners ask again.
 */
#include "clutter/ui/clutter_feature_module.h"

namespace brivane::clutter_ui {

// The connection is made through the member because the parameter is already moved from. Listeners
// learn that something changed, but not which property.
ClutterFeatureModule::ClutterFeatureModule(std::shared_ptr<ClutterViewModel> viewModel)
    : viewModel_(std::move(viewModel)),
      connection_(
          viewModel_->changed.connect([this](ClutterViewModel::Property) { changed.send(); })) {}

shell::ModuleState ClutterFeatureModule::state() const {
    using shell::ModuleState;
    const ClutterState& state = viewModel_->state();
    if (state.is<ClutterState::Preparing>())
        return ModuleState::preparing;
    if (state.is<ClutterState::Scanning>())
        return ModuleState::scanning;
    if (state.is<ClutterState::Review>())
        return ModuleState::review;
    if (state.is<ClutterState::Failed>())
        return ModuleState::failed;
    if (state.is<ClutterState::Cancelled>())
        return ModuleState::cancelled;
    // Every state not tested above reads as idle, so hasActiveSession asks for the screen instead.
    return ModuleState::idle;
}

bool ClutterFeatureModule::hasManagerCategory() const {
    return viewModel_->managerCategory().has_value();
}

bool ClutterFeatureModule::hasActiveSession() const {
    return viewModel_->screen() != ClutterScreen::idle;
}

bool ClutterFeatureModule::showsHeroButton() const {
    return viewModel_->isOutsideReviewAndManager();
}

void ClutterFeatureModule::startScan() {
    viewModel_->startScan();
}

void ClutterFeatureModule::stopScan() {
    viewModel_->cancelScan();
}

void ClutterFeatureModule::resetToIdle() {
    viewModel_->resetScan();
}

std::shared_ptr<ClutterViewModel> clutterViewModelOf(shell::FeatureModule& module) {
    auto* clutter = dynamic_cast<ClutterFeatureModule*>(&module);
    return clutter != nullptr ? clutter->viewModel() : nullptr;
}

}  // namespace brivane::clutter_ui
