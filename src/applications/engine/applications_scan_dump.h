// A diagnostic export of one applications scan: when BRIVANE_SCAN_DUMP is exactly "1",
// a folder under the user's caches with a summary and seven tab-separated tables.
// Changes no state and never reports a failure.
#pragma once

#include <optional>
#include <string>

#include "applications/engine/applications_report.h"

namespace brivane {

bool isScanDumpEnabled();

// "yyyy-MM-ddTHH:mm:ss" and the zone's offset ("+02:00", "Z" for UTC), in the process's
// current time zone.
std::string scanDumpTimestamp(platform::WallTime time);

// The texts of the eight files, by file name, in writing order.
std::vector<std::pair<std::string, std::string>> applicationsScanDumpFiles(
    const ApplicationsReport& report);

// The dump folder, or none when switched off or the folder cannot be made.
std::optional<std::string> writeApplicationsScanDump(const ApplicationsReport& report);

}  // namespace brivane
