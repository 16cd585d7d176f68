// Whether the user has granted the application Full Disk Access, without which most
// scans see only part of the user's Library. A main-thread type: the probe, the
// publication and the settings call run on the main thread.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/signal.h"

namespace brivane {

class PermissionManager {
  public:
    // Folders of the user's home that the platform's privacy controls guard, tried in
    // this order: listing any one of them succeeds only with the grant.
    static constexpr std::array<std::string_view, 6> protectedFolderSuffixes = {
        "/Library/Containers/com.apple.stocks",
        "/Library/Safari",
        "/Library/Mail",
        "/Library/Messages",
        "/Library/Cookies",
        "/Library/Suggestions",
    };
    static constexpr const char* fullDiskAccessSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

    // Whether a folder's contents can be listed; replaced in tests, where running as
    // root makes every folder listable.
    using ListingCheck = std::function<bool(const std::string& path)>;

    // Probes once and publishes the result.
    PermissionManager();
    explicit PermissionManager(ListingCheck canList);
    PermissionManager(const PermissionManager&) = delete;
    PermissionManager& operator=(const PermissionManager&) = delete;

    // The instance the screens observe, created (and probed) on first use.
    static PermissionManager& shared();

    // False until the first probe.
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    // Sent with the new value whenever a probe changes it.
    platform::Signal<bool>& hasFullDiskAccessChanged() { return hasFullDiskAccessChanged_; }

    // Probes, publishes the result and returns it. Where the platform has no privacy
    // gate, access is granted without listing anything.
    bool checkFullDiskAccess();

    // Opens the system settings pane where the user grants the access; callers probe
    // again afterwards. False when nothing could open it.
    bool openFullDiskAccessSettings();

    // Lists the folder to its end; false when it cannot be opened or read.
    static bool canListDirectory(const std::string& path);

  private:
    void publish(bool granted);
    bool probeProtectedFolders() const;

    ListingCheck canList_;
    bool hasFullDiskAccess_ = false;
    platform::Signal<bool> hasFullDiskAccessChanged_;
};

}  // namespace brivane
