// The uninstall log: one record per uninstalled (or reset) application, appended to a
// plain text file the View Log button opens. Written on the uninstall's own thread before
// its result is shown, marked as a dry run where nothing moved.
#pragma once

#include <optional>
#include <string>

#include "applications/uninstall/uninstallation_outcome.h"

namespace brivane {

// The record's text: a heading line (time, mode, application, what became of it), then
// one line per resource with its outcome and, where it stayed, why. Ends with a line feed.
std::string uninstallLogRecord(const UninstallationReport& report, bool dryRun);

// Appends the record to `path`, making its folder. The error text when it could not be
// written; none when it was.
std::optional<std::string> appendUninstallLogRecord(const std::string& path,
                                                    const UninstallationReport& report,
                                                    bool dryRun);

}  // namespace brivane
