/*
 * Tests files for executability and builds the context whose closures reach this machine. System
 * locations are resolved under the system root before they are tested or probed.
 */
#include "performance/scan/performance_scan_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/locations.h"

namespace brivane {

bool isExecutableFileAtPath(const std::string& path) {
    struct stat info {};
    // Folders must be ruled out here, since X_OK on a folder means permission to search it and
    // would often succeed.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Effective ids, as the process that would start the file has them.
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

bool isExecutableSystemFile(const std::string& path) {
    return isExecutableFileAtPath(platform::systemPath(path));
}

PerformanceScanContext PerformanceScanContext::live() {
    PerformanceScanContext context;
    // The volume is a system location too ("/").
    context.volumeCapacity = [](const std::string& volumePath) {
        return PerformanceVolumeCapacitySnapshot::probe(platform::systemPath(volumePath));
    };
    context.memoryPressure = [] { return PerformanceMemoryPressureSnapshot::probe(); };
    // The probe returns a plain snapshot, wrapped here to fit the closure's type, so this closure
    // never gives nullopt.
    context.mailSnapshot = []() -> std::optional<PerformanceMailPreflightSnapshot> {
        return PerformanceMailPreflightSnapshot::probe();
    };
    context.now = platform::wallNow();
    return context;
}

}  // namespace brivane
