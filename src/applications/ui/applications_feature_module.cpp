/*
 * Presents the applications view model to the window as a feature module. Questions and commands
 * go straight through to the view model, state() translates its kind into the shell's enum, and
 * its change signal is sent on as the module's own, so a listener can watch the module alone.
 */
#include "applications/ui/applications_feature_module.h"

#include "applications/viewmodel/applications_view_model.h"

namespace brivane::apps_ui {

ApplicationsFeatureModule::ApplicationsFeatureModule(
    std::shared_ptr<ApplicationsViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {
    // The lambda captures this, so the connection is kept in forward_ and must not outlive the
    // module.
    forward_ = viewModel_->changed.connect([this] { changed.send(); });
}

shell::ModuleState ApplicationsFeatureModule::state() const {
    using Case = ApplicationsState::Case;
    switch (viewModel_->state().kind) {
        case Case::idle:
            return shell::ModuleState::idle;
        case Case::preparing:
            return shell::ModuleState::preparing;
        case Case::scanning:
            return shell::ModuleState::scanning;
        case Case::review:
            return shell::ModuleState::review;
        case Case::failed:
            return shell::ModuleState::failed;
        case Case::cancelled:
            return shell::ModuleState::cancelled;
    }
    // Reached when kind matches none of the cases.
    return shell::ModuleState::idle;
}

bool ApplicationsFeatureModule::hasManagerCategory() const {
    return viewModel_->managerCategory().has_value();
}

bool ApplicationsFeatureModule::hasActiveSession() const {
    return viewModel_->screen() != ApplicationsScreen::idle;
}

bool ApplicationsFeatureModule::showsHeroButton() const {
    return viewModel_->showsHeroButton();
}

void ApplicationsFeatureModule::startScan() {
    viewModel_->startScan();
}

void ApplicationsFeatureModule::stopScan() {
    viewModel_->stopScan();
}

void ApplicationsFeatureModule::resetToIdle() {
    viewModel_->resetToIdle();
}

}  // namespace brivane::apps_ui
