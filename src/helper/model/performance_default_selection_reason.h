// Why a performance task starts out selected, naming the evidence that justifies it.
#pragma once

#include <optional>
#include <string>

namespace brivane {

struct PerformanceDefaultSelectionReason {
    std::string summary{};
    std::optional<std::string> evidenceKey{};

    bool operator==(const PerformanceDefaultSelectionReason&) const = default;
};

}  // namespace brivane
