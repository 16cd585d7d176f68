// Notices applications the user moves into the Trash. For each it reads the bundle
// identifier and name, adds up what the application typically leaves in the user's
// Library, and when that is more than the threshold posts "uninstallDetected" on the
// main thread with the application's identity, the leftover size and its place in the
// Trash. Applications of the platform's vendor, of this product and of another cleaner,
// and protected ones, are passed over.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/fs/folder_watcher.h"

namespace brivane {

class TrashAppMonitor {
  public:
    // The notification's name and the keys of its user information: "bundleID" and
    // "displayName" (texts), "leftoverBytes" (std::int64_t), "appURL" (FileURL).
    static constexpr const char* kUninstallDetected = "com.brivane.apps.uninstallDetected";

    struct Settings {
        // Empty: the user's Trash folder, taken when the monitor starts.
        std::string trashFolder;
        // A second event for one path within this window is ignored.
        std::chrono::milliseconds dedupWindow{5000};
        // Leftovers must be more than this to be reported.
        std::int64_t leftoverThreshold = 1'000'000;
        // How long the watcher gathers events after handing a batch over.
        std::chrono::milliseconds latency = platform::FolderWatcher::kDefaultLatency;
        // Empty: the shared knowledge base's protected identifiers.
        std::optional<std::set<std::string>> protectedBundleIDs;
    };

    struct BundleInfo {
        std::string bundleID;
        std::string displayName;
        bool operator==(const BundleInfo&) const = default;
    };

    TrashAppMonitor();
    explicit TrashAppMonitor(Settings settings);
    // Stops watching and lets events already queued run first.
    ~TrashAppMonitor();
    TrashAppMonitor(const TrashAppMonitor&) = delete;
    TrashAppMonitor& operator=(const TrashAppMonitor&) = delete;

    // The one monitor of the application, never destroyed.
    static TrashAppMonitor& shared();

    // Watches the Trash (made when missing); true when it is watched afterwards. Calling
    // it again while running changes nothing. Waits for the monitor's queue.
    bool start();
    bool isRunning() const;

    // The handling of one batch of events. Runs on the monitor's queue; a test may call
    // it directly on a monitor it has not started.
    void handleEvents(const std::vector<platform::FolderEvent>& events);

    // The identity in <app>/Contents/Info.plist, when the identifier has the reverse-DNS
    // shape and belongs to no passed-over vendor and no protected application.
    std::optional<BundleInfo> readBundleInfo(const platform::FileURL& app) const;
    // What the application's usual Library locations hold, in bytes. A location that is
    // a symbolic link counts nothing: the size stays within the user's Library.
    static std::int64_t leftoverQuickBytes(const std::string& bundleID);

  private:
    void reportTrashedApp(const std::string& path) const;

    Settings settings_;
    platform::DispatchQueue queue_;
    // The rest is touched on queue_ only.
    std::unique_ptr<platform::FolderWatcher> watcher_;
    bool isRunning_ = false;
    std::map<std::string, platform::MonotonicTime> recentlyHandled_;
};

}  // namespace brivane
