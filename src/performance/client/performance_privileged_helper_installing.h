// What the helper's readiness, its transport, the diagnostics and the monitor ask of
// an installer: the real one over the service manager, or a test's double.
#pragma once

#include <string>
#include <vector>

#include "performance/client/performance_privileged_helper_state.h"

namespace brivane {

class PerformancePrivilegedHelperInstalling {
  public:
    virtual ~PerformancePrivilegedHelperInstalling() = default;

    // The bundle's failures, in order; empty when the bundle is sound.
    virtual std::vector<std::string> validateBundle(const std::string& appBundleURL) const = 0;
    // Never throws.
    virtual PerformancePrivilegedHelperState currentState() const = 0;
    // Each throws PerformancePrivilegedHelperInstallerError (a double may throw its own
    // error) and returns the state afterwards. ("register" is reserved in C++.)
    virtual PerformancePrivilegedHelperState registerHelper() = 0;
    virtual PerformancePrivilegedHelperState unregisterHelper() = 0;
};

}  // namespace brivane
