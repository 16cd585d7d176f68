/*
 * Looks up an item's label in the launchd listing and turns the entry, or its absence, into a
 * state.
 */
#include "performance/scan/launchd_item_runtime_state.h"

namespace brivane {

LaunchdRuntimeState launchdItemRuntimeState(
    const std::optional<LaunchdRuntimeProbe::Snapshot>& snapshot, const LaunchdPlistInfo& info) {
    if (info.domain == LaunchdDomain::systemDaemon || !snapshot)
        return LaunchdRuntimeState::unknown();
    const auto entry = snapshot->entries.find(info.label);
    if (entry == snapshot->entries.end())
        return LaunchdRuntimeState::unloaded();
    // The process id is tested before the status, since a running job can still carry the status
    // of an earlier run.
    if (entry->second.pid)
        return LaunchdRuntimeState::loadedRunning(*entry->second.pid);
    if (entry->second.status == 0)
        return LaunchdRuntimeState::loadedIdle();
    return LaunchdRuntimeState::errored(entry->second.status);
}

}  // namespace brivane
