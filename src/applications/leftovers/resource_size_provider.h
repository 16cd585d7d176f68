// Measures the resources a fetcher left unmeasured, each within a deadline of its own.
// The leftover dispatcher calls it in its sizing stage; the applications scan supplies
// the measuring implementation.
#pragma once

#include <functional>
#include <vector>

#include "applications/model/app_resource.h"

namespace brivane {

class ResourceSizeProvider {
  public:
    static constexpr double kDefaultPerResourceDeadline = 8.0;

    explicit ResourceSizeProvider(double perResourceDeadline = kDefaultPerResourceDeadline)
        : perResourceDeadline(perResourceDeadline) {}
    virtual ~ResourceSizeProvider() = default;

    // The list in the same order, each resource whose size is below 1 measured (same
    // identity, the size filled in), the others unchanged. Polls `isCancelled`. Never
    // fails.
    virtual std::vector<AppResource> sizeResources(
        const std::vector<AppResource>& resources,
        const std::function<bool()>& isCancelled) const = 0;

    // Seconds each measurement may take.
    const double perResourceDeadline;
};

}  // namespace brivane
