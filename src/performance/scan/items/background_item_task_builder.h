// Turns one launchd property list into the background-item task the performance screens
// list, or into nothing for the plists that are never shown: the system's own, this
// application's, and files that are not readable launchd plists.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_task.h"
#include "performance/scan/launchd_ownership_resolver.h"
#include "performance/scan/launchd_runtime_probe.h"
#include "platform/plist/plist_value.h"

namespace brivane {

// A plist whose path holds one of these (letter case respected) is skipped unread.
inline constexpr std::array<std::string_view, 9> kExcludedLaunchdPathFragments = {
    "com.apple.LaunchServices",
    "com.apple.LaunchServices.QuarantineEvents",
    "com.apple.LaunchServices.QuarantineEventsV2",
    "com.apple.coresymbolicationd",
    ".Spotlight-V100",
    ".DS_Store",
    ".localized",
    ".fseventsd",
    "com.brivane.",
};

// Labels of the system's and this application's own jobs.
inline constexpr std::array<std::string_view, 2> kExcludedLaunchdLabelPrefixes = {
    "com.apple.",
    "com.brivane.",
};

bool isExcludedLaunchdPlistPath(std::string_view path);

// The program ("Program", else the first of "ProgramArguments") is an absolute or "~"
// path and nothing exists there. A bare command name is never missing.
bool launchdExecutableMissing(const platform::PlistValue& plist);

// "Program" whatever its form, then each "ProgramArguments" entry that starts with "/"
// or "~"; the same path may appear twice.
std::vector<std::string> launchdExecutableCandidates(const platform::PlistValue& plist);

// What the task builder reads of a launchd plist: its label (else the file name without
// extension), programs, flags (a flag that is not a boolean is false; Mach services count
// whenever the key is there) and the domain its folder gives it.
LaunchdPlistInfo makeLaunchdPlistInfo(const std::string& plistPath,
                                      const platform::PlistValue& plist);

// The task for the plist at `plistPath`, with its owner, safety decision and the runtime
// state `snapshot` gives its label (unknown without a snapshot). None for an excluded
// path, a file that is not a readable dictionary plist, or an Apple or own label. Safe
// to call from several threads at once; may run the signing tool through `ownership`,
// so it can block for seconds.
std::optional<PerformanceTask> makeBackgroundItemTask(
    const std::string& plistPath, const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot,
    const LaunchdOwnershipResolver& ownership);

}  // namespace brivane
