/*
 * Answers the shell's questions straight from the junk view model, keeping no state of its own,
 * and passes scan operations on to it.
 */
#include "junk/ui/junk_feature_module.h"

#include "junk/viewmodel/junk_cleanup_view_model.h"

namespace brivane::junk::ui {

using shell::ModuleState;

JunkFeatureModule::JunkFeatureModule(std::shared_ptr<JunkCleanupViewModel> model)
    : model_(std::move(model)) {
    // The connection is the last member declared and so the first destroyed, while the signal its
    // callback sends through this still exists.
    subscription_ = model_->objectDidChange().connect([this] { changed.send(); });
}

JunkFeatureModule::~JunkFeatureModule() = default;

// Each case is named and there is no default, so a compiler can warn when a new one is added; the
// last return covers a value outside the enumeration.
ModuleState JunkFeatureModule::state() const {
    switch (model_->state().kind) {
        case JunkCleanupState::Case::idle:
            return ModuleState::idle;
        case JunkCleanupState::Case::permissionRequired:
            return ModuleState::permissionRequired;
        case JunkCleanupState::Case::preparing:
            return ModuleState::preparing;
        case JunkCleanupState::Case::scanning:
            return ModuleState::scanning;
        case JunkCleanupState::Case::review:
            return ModuleState::review;
        case JunkCleanupState::Case::cancelled:
            return ModuleState::cancelled;
        case JunkCleanupState::Case::failed:
            return ModuleState::failed;
    }
    return ModuleState::idle;
}

bool JunkFeatureModule::hasManagerCategory() const {
    return model_->managerCategory().has_value();
}

bool JunkFeatureModule::hasActiveSession() const {
    return model_->hasActiveSession();
}

bool JunkFeatureModule::showsHeroButton() const {
    return model_->showsHeroButton();
}

void JunkFeatureModule::startScan() {
    model_->startScan();
    // Sent after the model's call returns, so listeners read the state it left.
    operated.send();
}

void JunkFeatureModule::stopScan() {
    model_->cancelScan();
    operated.send();
}

void JunkFeatureModule::resetToIdle() {
    model_->resetScan();
    operated.send();
}

}  // namespace brivane::junk::ui
