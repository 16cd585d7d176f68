#include "app/app_services.h"

namespace brivane::app {

AppServices builtInAppServices() {
    AppServices services;
    services.launchTasks.warmUpKnowledgeBase = warmUpKnowledgeBase;
    // Still to come with their features: the performance safety and universal-binary
    // self-tests, the junk journal's crash simulation and its two sweeps, the Trash
    // watcher, the helper's installer and client, and the release feed.
    return services;
}

}  // namespace brivane::app
