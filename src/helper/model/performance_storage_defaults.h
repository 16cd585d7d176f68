// Where the performance stores keep their files, under the user's Application Support
// folder. Computed from the home folder on every read; reading creates nothing, so the
// privileged helper may ask for the backup folder's location without side effects.
#pragma once

#include "platform/core/file_url.h"

namespace brivane {

struct PerformanceStorageDefaults {
    // ~/Library/Application Support/Brivane/
    static platform::FileURL applicationSupportRootURL();
    // .../Brivane/Performance Audit/
    static platform::FileURL auditRootURL();
    // .../Brivane/Disabled Launch Items/
    static platform::FileURL disabledItemsRootURL();
    // .../Brivane/Disabled Login Items/
    static platform::FileURL disabledLoginItemsRootURL();
    // .../Brivane/Performance Helper Diagnostics/
    static platform::FileURL helperDiagnosticsRootURL();
};

}  // namespace brivane
