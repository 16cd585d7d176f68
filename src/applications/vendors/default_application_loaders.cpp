/*
 * Creates one loader for each vendor source and returns them behind the shared ApplicationLoader
 * interface, so that a caller can run them all alike. Every call makes new objects, each
 * constructed with its own identifier text.
 */
#include "applications/vendors/default_application_loaders.h"

#include "applications/vendors/audio_plugin_loader.h"
#include "applications/vendors/blizzard_application_loader.h"
#include "applications/vendors/jetbrains_toolbox_application_loader.h"
#include "applications/vendors/mobile_application_loader.h"
#include "applications/vendors/steam_application_loader.h"

namespace brivane {

ApplicationLoaders defaultApplicationLoaders() {
    return {
        std::make_shared<SteamApplicationLoader>("steam"),
        std::make_shared<BlizzardApplicationLoader>("blizzard"),
        std::make_shared<JetBrainsToolboxApplicationLoader>("jetbrainsToolbox"),
        std::make_shared<MobileApplicationLoader>("mobile"),
        std::make_shared<AudioPluginLoader>("audioPlugin"),
    };
}

}  // namespace brivane
