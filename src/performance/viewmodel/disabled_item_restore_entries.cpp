/*
 * Works out a recovery row's names and folder from the manifest and its location.
 */
#include "performance/viewmodel/disabled_item_restore_entries.h"

#include <filesystem>

namespace brivane {

std::string DisabledLaunchItemRestoreEntry::displayName() const {
    if (manifest.label && !manifest.label->empty())
        return *manifest.label;
    // A missing and an empty label both end here.
    return std::filesystem::path(manifest.originalPath).filename().string();
}

std::string DisabledLaunchItemRestoreEntry::restoreDisplayName() const {
    if (manifest.label)
        return *manifest.label;
    // stem() drops just the last extension: /x/com.demo.agent.plist gives com.demo.agent.
    return std::filesystem::path(manifest.originalPath).stem().string();
}

std::string DisabledLaunchItemRestoreEntry::folderPath() const {
    return std::filesystem::path(manifestURL.path()).parent_path().string();
}

}  // namespace brivane
