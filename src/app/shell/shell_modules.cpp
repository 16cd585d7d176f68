#include "app/shell/shell_modules.h"

namespace brivane::shell {

namespace {

std::shared_ptr<FeatureModule> makeModule(
    const std::function<std::shared_ptr<FeatureModule>()>& factory, ModuleKind kind) {
    if (factory) {
        if (auto module = factory()) {
            return module;
        }
    }
    return std::make_shared<UnavailableFeatureModule>(kind);
}

}  // namespace

ShellModules ShellModules::make(const ShellModuleFactories& factories) {
    ShellModules modules;
    if (factories.scanner) {
        modules.scanner = factories.scanner();
    }
    // Tests the result, not the factory, so a missing factory and one that returned null both end
    // here.
    if (!modules.scanner) {
        modules.scanner = std::make_shared<UnavailableSmartCare>();
    }
    modules.junk = makeModule(factories.junk, ModuleKind::junk);
    modules.performance = makeModule(factories.performance, ModuleKind::performance);
    modules.applications = makeModule(factories.applications, ModuleKind::applications);
    modules.clutter = makeModule(factories.clutter, ModuleKind::clutter);
    modules.residualRadar = makeModule(factories.residualRadar, ModuleKind::residualRadar);
    return modules;
}

FeatureModule& ShellModules::module(ModuleKind kind) const {
    switch (kind) {
        case ModuleKind::junk:
            return *junk;
        case ModuleKind::performance:
            return *performance;
        case ModuleKind::applications:
            return *applications;
        case ModuleKind::clutter:
            return *clutter;
        case ModuleKind::residualRadar:
            return *residualRadar;
    }
    // Reached by a value that no case names; a reference has to be returned, so junk serves.
    return *junk;
}

}  // namespace brivane::shell
