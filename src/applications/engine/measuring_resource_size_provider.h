// Measures what a file or folder of an application takes on disk, fast and within a
// deadline: the platform's tree measure, each folder opened relative to its parent,
// never following a link nor leaving the volume. Also fills in the sizes the leftover
// fetchers left out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applications/leftovers/resource_size_provider.h"
#include "platform/core/clock.h"

namespace brivane {

struct ResourceSizeMeasurement {
    std::int64_t bytes = 0;
    // The deadline passed, the cancellation check said yes, descriptors ran out or a
    // folder inside could not be read: bytes are a part.
    bool stoppedEarly = false;
    // Directory entries visited; 1 for a single regular file.
    std::int64_t entries = 0;

    bool operator==(const ResourceSizeMeasurement&) const = default;
};

class MeasuringResourceSizeProvider final : public ResourceSizeProvider {
  public:
    using CancellationCheck = std::function<bool()>;

    using ResourceSizeProvider::ResourceSizeProvider;

    // A regular file at the path gives its logical size; a folder the allocated bytes of
    // the regular files below it on its own volume; anything else (a link, a device,
    // nothing) 0. Checks the deadline and the cancellation before each entry. Never
    // fails.
    static ResourceSizeMeasurement measure(const std::string& path,
                                           std::optional<platform::MonotonicTime> deadline = {},
                                           const CancellationCheck& isCancelled = {});

    // Each resource whose size is 0 or less measured within perResourceDeadline, with
    // whatever the walk counted even when it stopped early, and then marked a part; the
    // rest unchanged.
    std::vector<AppResource> sizeResources(const std::vector<AppResource>& resources,
                                           const std::function<bool()>& isCancelled) const override;
};

}  // namespace brivane
