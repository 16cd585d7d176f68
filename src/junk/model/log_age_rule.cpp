/*
 * Decides by path, extension and age whether a log file counts as junk.
 */
#include "junk/model/log_age_rule.h"

#include <string>

#include "platform/core/file_url.h"
#include "platform/text/text.h"

namespace brivane {

bool logFileCountsByAge(std::string_view path, platform::WallTime modified,
                        platform::WallTime now) {
    const auto age = now - modified;
    // The folder test comes first, so a ".log" file under DiagnosticReports counts after 6 hours,
    // not 24.
    if (path.find("DiagnosticReports") != std::string_view::npos ||
        path.find("CrashReporter") != std::string_view::npos) {
        return age >= kCrashReportMinimumAge;
    }
    const std::string extension = platform::lowercased(platform::FileURL(path).pathExtension());
    if (extension == "log" || extension == "txt")
        return age >= kLogFileMinimumAge;
    return true;
}

}  // namespace brivane
