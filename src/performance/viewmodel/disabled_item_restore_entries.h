// The rows of the recovery sheet: one disabled launch item (its backup bundle) or one
// removed login item (its record), and the names each shows.
#pragma once

#include <string>

#include "helper/model/disabled_launch_item_backup_manifest.h"
#include "helper/stores/disabled_login_item_manifest.h"
#include "platform/core/file_url.h"

namespace brivane {

struct DisabledLaunchItemRestoreEntry {
    DisabledLaunchItemBackupManifest manifest;
    platform::FileURL manifestURL;

    // The label when set and not empty, else the plist's file name with its extension.
    std::string displayName() const;
    // The label when present (even empty), else the file name without its extension.
    std::string restoreDisplayName() const;
    // The bundle folder: the manifest's location without its last component.
    std::string folderPath() const;

    bool operator==(const DisabledLaunchItemRestoreEntry&) const = default;
};

struct DisabledLoginItemRestoreEntry {
    DisabledLoginItemManifest manifest;

    bool operator==(const DisabledLoginItemRestoreEntry&) const = default;
};

}  // namespace brivane
