/*
 * Finds out whether protected folders can be listed and tells observers when the answer changes. A
 * check first asks the platform's privacy gate, then tries the folders in turn, and passes the
 * result through publish, which holds the state and sends the signal.
 */
#include "scan/permission_manager.h"

#include <dirent.h>

#include <cerrno>
#include <utility>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/process/workspace.h"
#include "platform/system/privacy_gate.h"
#include "scan/file_size.h"

namespace brivane {

PermissionManager::PermissionManager() : PermissionManager(&PermissionManager::canListDirectory) {}

// An empty function is replaced by the real listing, so `canList_` can be called without a test.
// The first probe runs before anyone can connect to the signal, so observers have to read the
// current value themselves.
PermissionManager::PermissionManager(ListingCheck canList)
    : canList_(canList ? std::move(canList) : ListingCheck(&PermissionManager::canListDirectory)) {
    checkFullDiskAccess();
}

PermissionManager& PermissionManager::shared() {
    // Lives as long as the process, so it is never torn down off the main thread.
    static auto* manager = new PermissionManager();
    return *manager;
}

bool PermissionManager::checkFullDiskAccess() {
    const auto gate = platform::privacyGate();
    if (!gate->guardsProtectedFolders()) {
        platform::emitTrace(
            platform::TraceLine("fda.probe").add("gate", "none").add("granted", true));
        publish(true);
        return true;
    }
    const bool granted = probeProtectedFolders();
    publish(granted);
    return granted;
}

bool PermissionManager::probeProtectedFolders() const {
    const std::string home = platform::homeDirectory();
    for (const std::string_view suffix : protectedFolderSuffixes) {
        // With "/" as the home folder, plain joining would give "//Library/Mail".
        const std::string folder = (home == "/" ? std::string() : home) + std::string(suffix);
        // A missing folder says nothing about the grant, so the search moves on. If none of the
        // folders exists, the answer is false.
        if (!directoryExists(folder)) {
            platform::emitTrace(
                platform::TraceLine("fda.probe").add("path", folder).add("exists", false));
            continue;
        }
        const bool listable = canList_(folder);
        platform::emitTrace(platform::TraceLine("fda.probe")
                                .add("path", folder)
                                .add("exists", true)
                                .add("listable", listable));
        if (listable)
            return true;
    }
    return false;
}

void PermissionManager::publish(bool granted) {
    const bool changed = granted != hasFullDiskAccess_;
    // The new value is stored before the signal goes out, so a receiver that calls
    // hasFullDiskAccess sees it.
    hasFullDiskAccess_ = granted;
    if (changed)
        hasFullDiskAccessChanged_.send(granted);
}

bool PermissionManager::openFullDiskAccessSettings() {
    const bool opened = platform::openURL(fullDiskAccessSettingsURL);
    platform::emitTrace(platform::TraceLine("fda.openSettings")
                            .add("url", fullDiskAccessSettingsURL)
                            .add("opened", opened));
    return opened;
}

bool PermissionManager::canListDirectory(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return false;
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it before each call makes a nonzero value mean a failed read.
        errno = 0;
        if (::readdir(dir) == nullptr) {
            ok = errno == 0;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace brivane
