// Doubles the client tests share: an installer and a service manager that answer what
// a test sets and count what they are asked to do.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "performance/client/performance_privileged_helper_configuration.h"
#include "performance/client/performance_privileged_helper_installing.h"
#include "platform/core/error.h"
#include "platform/service/service_manager.h"

namespace brivane::client_test {

// Fills in the configured service and plist names, so a test chooses just the status and message
// and can still compare a whole state, as the installer test does.
inline PerformancePrivilegedHelperState helperState(PerformancePrivilegedHelperStatus status,
                                                    std::string message) {
    return {std::string(PerformancePrivilegedHelperConfiguration::serviceName),
            std::string(PerformancePrivilegedHelperConfiguration::plistName), status,
            std::move(message)};
}

inline PerformancePrivilegedHelperState enabledState() {
    return helperState(PerformancePrivilegedHelperStatus::enabled, "Privileged helper is enabled.");
}

// Its state changes in registerHelper and nowhere else. The mutex and the atomic counter let it be
// called from a thread other than the one running the test.
class FakeInstaller final : public PerformancePrivilegedHelperInstalling {
  public:
    FakeInstaller(PerformancePrivilegedHelperState state,
                  std::optional<PerformancePrivilegedHelperState> registeredState = std::nullopt,
                  std::optional<std::string> registrationError = std::nullopt,
                  std::vector<std::string> bundleFailures = {})
        : state_(std::move(state)),
          registeredState_(std::move(registeredState)),
          registrationError_(std::move(registrationError)),
          bundleFailures_(std::move(bundleFailures)) {}

    // The path is ignored, so no bundle has to exist on disk. An empty list stands for a sound
    // bundle. No lock is taken, since the list is set in the constructor and not changed
    // afterwards.
    std::vector<std::string> validateBundle(const std::string&) const override {
        return bundleFailures_;
    }
    PerformancePrivilegedHelperState currentState() const override {
        std::lock_guard lock(mutex_);
        return state_;
    }
    PerformancePrivilegedHelperState registerHelper() override {
        // Counted before the possible throw, so a refused registration counts as well.
        ++registerCalls;
        std::lock_guard lock(mutex_);
        // The new state is stored before the error is thrown. With both set, the call fails and
        // currentState() still reports the registered state.
        if (registeredState_)
            state_ = *registeredState_;
        if (registrationError_)
            throw Error(*registrationError_);
        return state_;
    }
    // Leaves the state as it was, unlike the service manager double below, which goes back to
    // notRegistered.
    PerformancePrivilegedHelperState unregisterHelper() override {
        std::lock_guard lock(mutex_);
        return state_;
    }

    std::atomic<int> registerCalls{0};

  private:
    mutable std::mutex mutex_;
    PerformancePrivilegedHelperState state_;
    std::optional<PerformancePrivilegedHelperState> registeredState_;
    std::optional<std::string> registrationError_;
    std::vector<std::string> bundleFailures_;
};

// Tests set the public fields before a call and read them after it. The mutex covers the calls
// themselves, not that direct access.
class FakeServiceManager final : public platform::ServiceManager {
  public:
    platform::DaemonServiceState status(const platform::DaemonService& service) override {
        std::lock_guard lock(mutex_);
        services.push_back(service);
        return state;
    }
    void registerDaemon(const platform::DaemonService& service) override {
        std::lock_guard lock(mutex_);
        ++registerCalls;
        // Recorded before the error check, so the list also holds the services of calls that fail.
        services.push_back(service);
        if (registerError)
            throw platform::ServiceManagementError(*registerError);
        // Reached on success only; a failed registration keeps the earlier state.
        state = stateAfterRegistration;
    }
    void unregisterDaemon(const platform::DaemonService& service) override {
        std::lock_guard lock(mutex_);
        ++unregisterCalls;
        services.push_back(service);
        if (unregisterError)
            throw platform::ServiceManagementError(*unregisterError);
        state = {platform::DaemonServiceStatus::notRegistered, {}};
    }

    platform::DaemonServiceState state{platform::DaemonServiceStatus::notRegistered, {}};
    // By default a registration ends waiting for approval, so a test that wants an enabled service
    // must set that itself.
    platform::DaemonServiceState stateAfterRegistration{
        platform::DaemonServiceStatus::requiresApproval, {}};
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    int registerCalls = 0;
    int unregisterCalls = 0;
    // Status queries are recorded here too, in call order, so the size is not a number of
    // registrations.
    std::vector<platform::DaemonService> services;

  private:
    std::mutex mutex_;
};

}  // namespace brivane::client_test
