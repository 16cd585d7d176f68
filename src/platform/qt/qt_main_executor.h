// The main executor for the application: main-queue tasks become queued calls on the Qt
// application object, so they run in the Qt event loop among the window's own events.
#pragma once

#include <chrono>
#include <functional>

#include "platform/dispatch/main_queue.h"

namespace brivane::platform::qt {

class QtMainExecutor final : public MainExecutor {
  public:
    // Tasks posted once the application object is gone are dropped.
    void post(DispatchTask task) override;
    // Processes Qt events until the predicate holds or the timeout passes.
    bool runUntil(const std::function<bool()>& predicate,
                  std::chrono::nanoseconds timeout) override;
};

// Installs a QtMainExecutor. Call on the main thread once the QCoreApplication (or
// QApplication) exists; tasks already waiting for the main thread move over. When the
// application object is destroyed, the default run loop takes over again. Throws
// std::logic_error without an application object or off the main thread.
void installQtMainExecutor();

}  // namespace brivane::platform::qt
