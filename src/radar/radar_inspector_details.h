// What the inspector shows of an item beyond its particle: its dates, its owner, whether
// it is a folder and its largest visible children. Reading these touches the disk, so a
// loader reads them off the main thread, once per item, and keeps them for the review.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/core/lru_cache.h"
#include "platform/core/signal.h"
#include "platform/dispatch/scheduler.h"

namespace brivane {

namespace platform {
class AccountDatabase;
}

inline constexpr std::int64_t kInspectorChildLimit = 12;

struct RadarChildEntry {
    platform::FileURL url;
    std::int64_t size = 0;
    bool operator==(const RadarChildEntry&) const = default;
};

struct RadarInspectorDetails {
    // None when the item's attributes cannot be read (it is gone or unreadable).
    std::optional<platform::WallTime> created;
    std::optional<platform::WallTime> modified;
    std::optional<std::string> owner;
    bool isFolder = false;
    // A folder's largest visible children, largest first, equal sizes in listing order;
    // empty when it holds none or cannot be listed.
    std::vector<RadarChildEntry> children;
    bool operator==(const RadarInspectorDetails&) const = default;
};

// Reads the disk; any thread. The owner is the account name of the item's uid.
RadarInspectorDetails loadRadarInspectorDetails(const platform::FileURL& url);
RadarInspectorDetails loadRadarInspectorDetails(const platform::FileURL& url,
                                                const platform::AccountDatabase& accounts);

// Main thread only. Loads each asked-for item once on a background queue and keeps the
// result until invalidated or cleared.
class RadarInspectorDetailsLoader {
  public:
    using Load = std::function<RadarInspectorDetails(const platform::FileURL&)>;

    explicit RadarInspectorDetailsLoader(std::shared_ptr<platform::Scheduler> scheduler,
                                         Load load = {});
    ~RadarInspectorDetailsLoader();

    // The details once loaded; a miss starts the load and `loaded` follows.
    std::optional<RadarInspectorDetails> details(const platform::FileURL& url);
    bool isLoading(const platform::FileURL& url) const;
    // The item changed on disk (it was moved): the next ask reads it again.
    void invalidate(const platform::FileURL& url);
    // A new graph: nothing kept, and loads still running are dropped.
    void clear();

    // With the item's path, once its details are in.
    platform::Signal<const std::string&> loaded;

  private:
    struct Shared;
    std::shared_ptr<platform::Scheduler> scheduler_;
    Load load_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace brivane
