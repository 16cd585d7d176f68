// Who a login or background item belongs to, and how sure that attribution is.
#pragma once

#include <optional>
#include <string>

namespace brivane {

struct PerformanceOwnership {
    std::string displayName{};
    std::optional<std::string> bundleID{};
    std::optional<std::string> appPath{};
    std::optional<std::string> vendor{};
    double confidence = 0;
    std::optional<std::string> teamIdentifier{};
    std::optional<std::string> developerName{};

    bool operator==(const PerformanceOwnership&) const = default;
};

}  // namespace brivane
