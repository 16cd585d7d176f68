#include "performance/scan/performance_scan_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivane {

bool isExecutableFileAtPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Effective ids, as the process that would start the file has them.
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace brivane
