// One observed fact behind a performance task (a byte count, a policy key) and how
// sure it is, from 0 to 1.
#pragma once

#include <string>

namespace brivane {

struct PerformanceTaskEvidence {
    std::string key{};
    std::string value{};
    double confidence = 1.0;

    bool operator==(const PerformanceTaskEvidence&) const = default;
};

}  // namespace brivane
