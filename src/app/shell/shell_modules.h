// The six feature objects the window owns: the Smart Care scanner and the five feature
// modules, each behind the shell's interface. The window makes them once, through
// factories the application gives it; a factory left empty gives the feature's
// unavailable stand-in.
#pragma once

#include <functional>
#include <memory>

#include "app/shell/feature_module.h"
#include "app/shell/smart_care_session.h"

namespace brivane::shell {

struct ShellModuleFactories {
    std::function<std::shared_ptr<SmartCareSession>()> scanner;
    std::function<std::shared_ptr<FeatureModule>()> junk;
    std::function<std::shared_ptr<FeatureModule>()> performance;
    std::function<std::shared_ptr<FeatureModule>()> applications;
    std::function<std::shared_ptr<FeatureModule>()> clutter;
    std::function<std::shared_ptr<FeatureModule>()> residualRadar;
};

struct ShellModules {
    std::shared_ptr<SmartCareSession> scanner;
    std::shared_ptr<FeatureModule> junk;
    std::shared_ptr<FeatureModule> performance;
    std::shared_ptr<FeatureModule> applications;
    std::shared_ptr<FeatureModule> clutter;
    std::shared_ptr<FeatureModule> residualRadar;

    // Each object made once by its factory, or its stand-in.
    static ShellModules make(const ShellModuleFactories& factories);

    FeatureModule& module(ModuleKind kind) const;
};

}  // namespace brivane::shell
