/*
 * Derives the performance stores' folder paths by appending fixed names to one shared root under
 * the home folder. The four store folders are siblings below that root, so changing its "Brivane"
 * component moves them together, and files already stored under the old name are no longer found
 * through these functions.
 */
#include "helper/model/performance_storage_defaults.h"

#include "platform/core/locations.h"

namespace brivane {

platform::FileURL PerformanceStorageDefaults::applicationSupportRootURL() {
    return platform::FileURL(platform::homePath("Library/Application Support"), true)
        .appendingPathComponent("Brivane", true);
}

platform::FileURL PerformanceStorageDefaults::auditRootURL() {
    return applicationSupportRootURL().appendingPathComponent("Performance Audit", true);
}

platform::FileURL PerformanceStorageDefaults::disabledItemsRootURL() {
    return applicationSupportRootURL().appendingPathComponent("Disabled Launch Items", true);
}

platform::FileURL PerformanceStorageDefaults::disabledLoginItemsRootURL() {
    return applicationSupportRootURL().appendingPathComponent("Disabled Login Items", true);
}

platform::FileURL PerformanceStorageDefaults::helperDiagnosticsRootURL() {
    return applicationSupportRootURL().appendingPathComponent("Performance Helper Diagnostics",
                                                              true);
}

}  // namespace brivane
