/*
 * Turns removal modes and running-application stances into their names and back, and tells which
 * modes leave nothing to restore.
 */
#include "junk/model/removal_mode.h"

#include <array>

#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// Both arrays follow the order of their enumerators, since position alone links a name to its
// value.
constexpr std::array<std::string_view, 4> kModeNames = {"permanent", "trash", "shadowBin",
                                                        "privileged"};
constexpr std::array<std::string_view, 2> kStanceNames = {"qvxParityDeleteAnyway",
                                                          "skipRunningThirdPartyApps"};

}  // namespace

// Item removal asks this to decide whether classification, folder contents and running
// applications are checked.
bool isPermanentLike(RemovalMode mode) {
    return mode == RemovalMode::permanent || mode == RemovalMode::privileged;
}

std::string_view rawValue(RemovalMode mode) {
    return platform::enumName(kModeNames, mode);
}

std::optional<RemovalMode> removalModeFromRawValue(std::string_view raw) {
    return platform::enumFromName<RemovalMode>(kModeNames, raw);
}

std::string_view rawValue(RunningAppStance stance) {
    return platform::enumName(kStanceNames, stance);
}

std::optional<RunningAppStance> runningAppStanceFromRawValue(std::string_view raw) {
    return platform::enumFromName<RunningAppStance>(kStanceNames, raw);
}

}  // namespace brivane
