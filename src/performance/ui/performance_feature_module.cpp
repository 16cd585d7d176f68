/*
 * Puts the shell's module interface in front of the view model: queries read the view model at
 * that moment, with nothing cached here, and commands go straight through to it. The constructor's
 * subscription picks a few kinds of field change and passes them on as a bare signal, so a
 * listener has to query again to learn what moved.
 */
#include "performance/ui/performance_feature_module.h"

#include "performance/viewmodel/performance_optimization_view_model.h"

namespace brivane::performance::ui {

PerformanceFeatureModule::PerformanceFeatureModule(
    std::shared_ptr<PerformanceOptimizationViewModel> model)
    : model_(std::move(model)) {
    subscription_ = model_->changed.connect([this](PerformanceViewModelField field) {
        using Field = PerformanceViewModelField;
        // Other fields, such as the display path that changes many times a second during a scan,
        // end in the default branch and wake no listener.
        switch (field) {
            case Field::state:
            case Field::report:
            case Field::detailCategory:
            case Field::executionPresentation:
            case Field::everything:
                changed.send();
                break;
            default:
                break;
        }
    });
}

PerformanceFeatureModule::~PerformanceFeatureModule() = default;

shell::ModuleState PerformanceFeatureModule::state() const {
    using Case = PerformanceOptimizationState::Case;
    switch (model_->state().kind) {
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
    // Reached only if `kind` holds none of the values above; the switch has no default, so
    // compilers can warn about a new enumerator.
    return shell::ModuleState::idle;
}

bool PerformanceFeatureModule::hasManagerCategory() const {
    return model_->detailCategory().has_value();
}

bool PerformanceFeatureModule::hasActiveSession() const {
    return model_->hasActiveSession();
}

bool PerformanceFeatureModule::showsHeroButton() const {
    return model_->showsHeroButton();
}

void PerformanceFeatureModule::startScan() {
    model_->startScan();
}

void PerformanceFeatureModule::stopScan() {
    model_->cancelScan();
}

void PerformanceFeatureModule::resetToIdle() {
    model_->resetToIdle();
}

void PerformanceFeatureModule::runHelperDiagnostic() {
    model_->runHelperDiagnostic();
}

}  // namespace brivane::performance::ui
