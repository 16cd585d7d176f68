// Measures what a file or folder of an application takes on disk, fast and within a
// deadline: one open folder at a time, depth first, entries read in 64 KiB batches,
// never following a link. Also fills in the sizes the leftover fetchers left out.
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
    // The deadline passed or the cancellation check said yes: bytes are a part.
    bool stoppedEarly = false;
    // Directory entries visited; 1 for a single regular file.
    std::int64_t entries = 0;

    bool operator==(const ResourceSizeMeasurement&) const = default;
};

class MeasuringResourceSizeProvider final : public ResourceSizeProvider {
  public:
    using CancellationCheck = std::function<bool()>;
    static constexpr std::size_t kBufferBytes = 65536;

    using ResourceSizeProvider::ResourceSizeProvider;

    // A regular file at the path gives its logical size; a folder the allocated bytes of
    // the regular files below it; anything else (a link, a device, nothing) 0. Checks
    // the deadline and the cancellation before each folder and each batch. Never fails.
    static ResourceSizeMeasurement measure(const std::string& path,
                                           std::optional<platform::MonotonicTime> deadline = {},
                                           const CancellationCheck& isCancelled = {});

    // Each resource whose size is 0 or less measured within perResourceDeadline, with
    // whatever the walk counted even when it stopped early; the rest unchanged.
    std::vector<AppResource> sizeResources(const std::vector<AppResource>& resources,
                                           const std::function<bool()>& isCancelled) const override;
};

}  // namespace brivane
