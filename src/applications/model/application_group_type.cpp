/*
 * Turns stored numbers back into location groups and tells which groups need the privileged
 * helper. The lookup compares against a list of the groups, because the raw values have gaps and a
 * bare cast would let a number without a group through.
 */
#include "applications/model/application_group_type.h"

#include <array>

namespace brivane {

namespace {

// A group added to the enum must be added here as well, or its raw value is turned away: 4 gives
// systemLaunchAgent, while 2 matches no entry and gives none.
constexpr std::array kAllGroups = {
    ApplicationGroupType::applicationSupportLibrary,
    ApplicationGroupType::applicationSupportUser,
    ApplicationGroupType::systemLaunchAgent,
    ApplicationGroupType::systemLaunchDaemon,
    ApplicationGroupType::userLaunchAgent,
    ApplicationGroupType::preferencesUser,
    ApplicationGroupType::preferencesByHost,
    ApplicationGroupType::cachesUser,
    ApplicationGroupType::containersUser,
    ApplicationGroupType::groupContainersUser,
    ApplicationGroupType::logsSystem,
    ApplicationGroupType::logsUser,
    ApplicationGroupType::tarnwickLogA,
    ApplicationGroupType::tarnwickLogB,
    ApplicationGroupType::tarnwickLogC,
    ApplicationGroupType::other,
};

}  // namespace

std::optional<ApplicationGroupType> applicationGroupTypeFromRawValue(std::int32_t raw) {
    for (const ApplicationGroupType group : kAllGroups) {
        if (rawValue(group) == raw)
            return group;
    }
    return std::nullopt;
}

bool requiresPrivilege(ApplicationGroupType group) {
    switch (group) {
        case ApplicationGroupType::applicationSupportLibrary:
        case ApplicationGroupType::systemLaunchAgent:
        case ApplicationGroupType::systemLaunchDaemon:
        case ApplicationGroupType::logsSystem:
            return true;
        // A group added later lands here and counts as unprivileged until it is listed above.
        default:
            return false;
    }
}

}  // namespace brivane
