#include "app/performance_helper_refresh.h"

#include <chrono>
#include <thread>

#include "performance/client/performance_privileged_helper_installing.h"

namespace brivane::app {

void refreshPerformanceHelper(PerformancePrivilegedHelperInstalling& installer) {
    try {
        (void)installer.unregisterHelper();
    } catch (...) {
        // A helper that was not registered is the common case here.
    }
    // The service manager needs a moment before the same label registers again.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    (void)installer.registerHelper();
}

}  // namespace brivane::app
