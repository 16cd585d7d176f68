// What launchd says of one background item, read from the scan's single listing.
#pragma once

#include <optional>

#include "helper/model/launchd_runtime_state.h"
#include "performance/scan/launchd_plist_info.h"
#include "performance/scan/launchd_runtime_probe.h"

namespace brivane {

// A process id means running; no process id is idle after status 0 and failed after any
// other status; no entry means not loaded. Unknown for system daemons, which the user's
// listing does not cover, and when no listing could be taken at all: a failed
// `launchctl list` says nothing about whether a job is loaded.
LaunchdRuntimeState launchdItemRuntimeState(
    const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot, const LaunchdPlistInfo& info);

}  // namespace brivane
