// How a removal run removes its items, and whether it spares items of running
// applications. Each is journaled and printed by its case name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

enum class RemovalMode : std::uint8_t {
    permanent,   // deleted in place, a folder with everything in it
    trash,       // moved to the desktop's Trash
    shadowBin,   // moved into a folder of its own under Brivane's ShadowBin
    privileged,  // reserved: no removal in this mode is provided
};

enum class RunningAppStance : std::uint8_t {
    qvxParityDeleteAnyway,      // no running-application check
    skipRunningThirdPartyApps,  // items of a running application are protected
};

// The two modes that leave nothing to restore.
bool isPermanentLike(RemovalMode mode);

std::string_view rawValue(RemovalMode mode);
std::optional<RemovalMode> removalModeFromRawValue(std::string_view raw);
std::string_view rawValue(RunningAppStance stance);
std::optional<RunningAppStance> runningAppStanceFromRawValue(std::string_view raw);

}  // namespace brivane
