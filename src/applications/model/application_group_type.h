// The location group a producer files an application's resource under. The raw values
// are fixed numbers, not the cases' positions.
#pragma once

#include <cstdint>
#include <optional>

namespace brivane {

enum class ApplicationGroupType : std::int32_t {
    applicationSupportLibrary = 1,
    applicationSupportUser = 9,
    systemLaunchAgent = 4,
    systemLaunchDaemon = 5,
    userLaunchAgent = 11,
    preferencesUser = 8,
    preferencesByHost = 14,
    cachesUser = 10,
    containersUser = 18,
    groupContainersUser = 28,
    logsSystem = 20,
    logsUser = 21,
    tarnwickLogA = 25,
    tarnwickLogB = 26,
    tarnwickLogC = 27,
    other = -1,
};

constexpr std::int32_t rawValue(ApplicationGroupType group) {
    return static_cast<std::int32_t>(group);
}

// The group of exactly this raw value; any other number gives none.
std::optional<ApplicationGroupType> applicationGroupTypeFromRawValue(std::int32_t raw);

// The four groups whose resources only the privileged helper may remove.
bool requiresPrivilege(ApplicationGroupType group);

}  // namespace brivane
