// The user's choice of automatic update checks, kept in the user defaults so it holds
// across launches: restored into the updater at start-up, written by the preferences
// switch together with the updater's own setting.
#pragma once

#include <string_view>

namespace brivane::platform {
class UserDefaults;
}

namespace brivane {

class Updater;

inline constexpr std::string_view kAutomaticUpdateChecksKey = "selfUpdate.automaticallyChecks";

// Before the updater starts: the saved choice, when there is one; nothing otherwise.
void restoreAutomaticUpdateChecks(Updater& updater, platform::UserDefaults& defaults);
// Sets the updater's setting and saves it; false when the save failed (the updater still
// takes the value for this run).
bool setAutomaticUpdateChecks(Updater& updater, bool on, platform::UserDefaults& defaults);

}  // namespace brivane
