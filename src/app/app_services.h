// What the application's start-up and window call into that belongs to other features:
// the self-tests of the launch switches, the launch tasks, the Trash watcher, the
// helper's registration and the updater's release lookup. Each feature plugs its part in
// here (app_services.cpp); what is not plugged in is skipped, and a switch whose test is
// missing fails plainly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/helper_bootstrap.h"
#include "app/core/launch_switches.h"
#include "app/core/launch_tasks.h"
#include "app/core/self_updater.h"

namespace brivane::platform {
class ServiceManager;
}

namespace brivane::app {

struct AppServices {
    LaunchSelfTests selfTests;
    LaunchTasks launchTasks;
    // Starts the Trash watcher; starting a running one changes nothing.
    std::function<void()> startTrashWatcher;
    std::shared_ptr<HelperRegistration> helperRegistration;
    // The validation launch's unregister-and-register, through the same installer.
    std::function<void()> refreshPerformanceHelper;
    ReleaseLookup releaseLookup;
};

// Where the built-in services reach the system; a test hands in its own.
struct AppServiceSeams {
    // The system's own when null.
    std::shared_ptr<platform::ServiceManager> serviceManager;
    // PEM certificates the release feed is trusted by in place of the system's.
    std::optional<std::string> releaseFeedCAFile;
};

AppServices builtInAppServices(const AppServiceSeams& seams = {});

}  // namespace brivane::app
