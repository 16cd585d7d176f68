#include "performance/scan/performance_scan_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/locations.h"

namespace brivane {

bool isExecutableFileAtPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Effective ids, as the process that would start the file has them.
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

PerformanceScanContext PerformanceScanContext::live() {
    PerformanceScanContext context;
    // The capabilities name system locations ("/usr/bin/tmutil", "/"): they live under the
    // system root like every other.
    context.isExecutableFile = [](const std::string& path) {
        return isExecutableFileAtPath(platform::systemPath(path));
    };
    context.volumeCapacity = [](const std::string& volumePath) {
        return PerformanceVolumeCapacitySnapshot::probe(platform::systemPath(volumePath));
    };
    context.memoryPressure = [] { return PerformanceMemoryPressureSnapshot::probe(); };
    context.mailSnapshot = []() -> std::optional<PerformanceMailPreflightSnapshot> {
        return PerformanceMailPreflightSnapshot::probe();
    };
    context.now = platform::wallNow();
    return context;
}

}  // namespace brivane
