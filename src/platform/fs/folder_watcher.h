// Watches one folder for items that appear in it (made there, or moved in) and hands
// the events over in batches on a queue: the first event after a quiet spell at once,
// later ones gathered until the latency has passed since the previous hand-over.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane::platform {

struct FolderEvent {
    std::string path;  // the folder's path, "/" and the item's name
    std::uint32_t flags = 0;

    bool operator==(const FolderEvent&) const = default;
};

// The event flags, with the values the file-event streams of the platform use.
inline constexpr std::uint32_t kFolderEventItemCreated = 0x100;
inline constexpr std::uint32_t kFolderEventItemRenamed = 0x800;

class FolderWatcher {
  public:
    using Handler = std::function<void(const std::vector<FolderEvent>&)>;

    static constexpr std::chrono::milliseconds kDefaultLatency{500};

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Nothing is watched until start(). The latency is measured on `clock` (the steady
    // clock when empty); a test passes one it moves by hand.
    FolderWatcher(std::string folder, DispatchQueue queue, Handler handler,
                  std::chrono::milliseconds latency = kDefaultLatency, Clock clock = {});
    // Stops watching; a batch already handed to the queue still runs.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when the folder cannot be watched (missing, not a folder, no watch left).
    // Calling it while watching changes nothing and answers true.
    bool start();
    void stop();
    bool isWatching() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform
