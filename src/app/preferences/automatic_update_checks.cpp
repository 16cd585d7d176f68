/*
 * Carries one boolean between the user defaults and the updater.
 */
#include "app/preferences/automatic_update_checks.h"

#include "app/core/self_updater.h"
#include "platform/plist/user_defaults.h"

namespace brivane {

void restoreAutomaticUpdateChecks(Updater& updater, platform::UserDefaults& defaults) {
    // A bool cannot say that nothing was saved, so the key is tested first; without it the updater
    // keeps its own setting.
    if (defaults.hasValueForKey(kAutomaticUpdateChecksKey)) {
        updater.setAutomaticallyChecksForUpdates(defaults.boolForKey(kAutomaticUpdateChecksKey));
    }
}

bool setAutomaticUpdateChecks(Updater& updater, bool on, platform::UserDefaults& defaults) {
    updater.setAutomaticallyChecksForUpdates(on);
    return defaults.setBool(kAutomaticUpdateChecksKey, on);
}

}  // namespace brivane
