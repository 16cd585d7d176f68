// Why the helper could not start serving; the description is the message.
#pragma once

#include <string_view>

namespace brivane {

enum class PerformancePrivilegedHelperBootstrapError {
    missingCodeSigningRequirement,
    // Only for platforms without per-listener client requirements; never raised here.
    unsupportedCodeSigningRequirement,
};

constexpr std::string_view description(PerformancePrivilegedHelperBootstrapError error) {
    switch (error) {
        case PerformancePrivilegedHelperBootstrapError::missingCodeSigningRequirement:
            return "Missing client code-signing requirement.";
        case PerformancePrivilegedHelperBootstrapError::unsupportedCodeSigningRequirement:
            return "Connection code-signing requirements need macOS 13 or newer.";
    }
    return "Missing client code-signing requirement.";
}

}  // namespace brivane
