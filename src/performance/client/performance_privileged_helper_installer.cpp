/*
 * Carries out registration, removal and status queries for the helper by way of a service manager,
 * and translates its answers and errors into the helper's own types. Registration validates the
 * running application's bundle first, then asks the manager, then reads the state back; removal
 * does the same without the validation. Nothing about the status is cached, so each query reaches
 * the manager.
 */
#include "performance/client/performance_privileged_helper_installer.h"

#include "helper/model/debug_text.h"
#include "performance/client/built_in_helper_digest.h"
#include "performance/client/performance_privileged_helper_configuration.h"
#include "platform/service/systemd_service_manager.h"

namespace brivane {

namespace {

using Status = PerformancePrivilegedHelperStatus;
using InstallerError = PerformancePrivilegedHelperInstallerError;

// The space goes in only once there is text before it: "a" and "b" give "a b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

// The system's manager, installing only the helper this application was built with.
std::shared_ptr<platform::ServiceManager> builtInServiceManager() {
    // A function-local static is initialised once, even with concurrent callers, so every standard
    // installer in the process shares this manager. The digest must be set before the options are
    // moved into it.
    static const std::shared_ptr<platform::ServiceManager> manager = [] {
        auto options = platform::SystemdServiceManager::Options::standard();
        options.helperDigest = std::string(builtInHelperDigest());
        return std::make_shared<platform::SystemdServiceManager>(std::move(options));
    }();
    return manager;
}

}  // namespace

InstallerError InstallerError::invalidBundle(std::vector<std::string> failures) {
    // The description is built before the failures are moved into the error; in the other order it
    // would list none.
    const std::string description = "Privileged helper bundle is invalid: " + joined(failures);
    return {Case::invalidBundle, description, std::move(failures), {}};
}

// The platform's text is kept twice, inside the description for display and on its own for callers
// that want it without the prefix.
InstallerError InstallerError::registrationFailed(const std::string& text) {
    return {Case::registrationFailed, "Privileged helper registration failed: " + text, {}, text};
}

InstallerError InstallerError::unregistrationFailed(const std::string& text) {
    return {
        Case::unregistrationFailed, "Privileged helper unregistration failed: " + text, {}, text};
}

std::string InstallerError::debugDescription() const {
    switch (case_) {
        case Case::invalidBundle:
            return "invalidBundle(" + debugList(failures_) + ")";
        case Case::registrationFailed:
            return "registrationFailed(" + debugQuoted(text_) + ")";
        case Case::unregistrationFailed:
            // Leaves the switch for the return below, so the function has a value on every path
            // while the switch still names each case.
            break;
    }
    return "unregistrationFailed(" + debugQuoted(text_) + ")";
}

PerformancePrivilegedHelperInstaller::PerformancePrivilegedHelperInstaller(
    std::string serviceName, std::string plistName,
    PerformancePrivilegedHelperBundleManifest bundleManifest,
    std::shared_ptr<platform::ServiceManager> serviceManager, std::string runningAppBundleURL)
    : serviceName_(std::move(serviceName)),
      plistName_(std::move(plistName)),
      bundleManifest_(std::move(bundleManifest)),
      serviceManager_(std::move(serviceManager)),
      runningAppBundleURL_(std::move(runningAppBundleURL)) {}

std::shared_ptr<PerformancePrivilegedHelperInstaller>
PerformancePrivilegedHelperInstaller::standard() {
    return std::make_shared<PerformancePrivilegedHelperInstaller>(
        std::string(PerformancePrivilegedHelperConfiguration::serviceName),
        std::string(PerformancePrivilegedHelperConfiguration::plistName),
        PerformancePrivilegedHelperBundleManifest::standard(), builtInServiceManager(),
        platform::runningApplicationBundlePath());
}

// A pure translation that needs no installer, so it can be exercised with any state. Only the
// unavailable status passes on the manager's reason; the other four use fixed messages.
PerformancePrivilegedHelperState PerformancePrivilegedHelperInstaller::mappedState(
    const std::string& serviceName, const std::string& plistName,
    const platform::DaemonServiceState& state) {
    using Platform = platform::DaemonServiceStatus;
    switch (state.status) {
        case Platform::notRegistered:
            return {serviceName, plistName, Status::notRegistered,
                    "Privileged helper is not registered."};
        case Platform::enabled:
            return {serviceName, plistName, Status::enabled, "Privileged helper is enabled."};
        case Platform::requiresApproval:
            return {serviceName, plistName, Status::requiresApproval,
                    "Privileged helper requires user approval in System Settings."};
        case Platform::notFound:
            return {serviceName, plistName, Status::notFound,
                    "Privileged helper plist was not found in the app bundle."};
        case Platform::unavailable:
            break;
    }
    // The fixed text first, so it reads as every other unavailable status; then what
    // this machine lacks, so the user knows what to do about it.
    std::string message = "Privileged helper status is unavailable.";
    // With the reason "No bus." the message reads "Privileged helper status is unavailable. No
    // bus."; with an empty reason no trailing space is left.
    if (!state.reason.empty())
        message += " " + state.reason;
    return {serviceName, plistName, Status::unavailable, std::move(message)};
}

// Register, unregister and status all build their service here, so they address the same bundle
// and plist.
platform::DaemonService PerformancePrivilegedHelperInstaller::daemonService() const {
    return {runningAppBundleURL_, plistName_};
}

// Checks the bundle the caller names, which may differ from the running one that registerHelper
// validates.
std::vector<std::string> PerformancePrivilegedHelperInstaller::validateBundle(
    const std::string& appBundleURL) const {
    return bundleManifest_.validate(appBundleURL);
}

PerformancePrivilegedHelperState PerformancePrivilegedHelperInstaller::currentState() const {
    return mappedState(serviceName_, plistName_, serviceManager_->status(daemonService()));
}

PerformancePrivilegedHelperState PerformancePrivilegedHelperInstaller::registerHelper() {
    // Must come before the manager is called: a failure here throws while the registration is
    // still untouched.
    if (auto failures = bundleManifest_.validate(runningAppBundleURL_); !failures.empty())
        throw InstallerError::invalidBundle(std::move(failures));
    try {
        serviceManager_->registerDaemon(daemonService());
    } catch (const platform::ServiceManagementError& error) {
        // Only the manager's own error type is translated; any other exception passes through
        // unchanged.
        throw InstallerError::registrationFailed(error.description());
    }
    // The state is queried again instead of assumed enabled, because a registration that succeeds
    // may still be waiting for approval.
    return currentState();
}

// With no bundle check in the way, a helper whose bundle has since become invalid can still be
// asked to unregister.
PerformancePrivilegedHelperState PerformancePrivilegedHelperInstaller::unregisterHelper() {
    try {
        serviceManager_->unregisterDaemon(daemonService());
    } catch (const platform::ServiceManagementError& error) {
        throw InstallerError::unregistrationFailed(error.description());
    }
    return currentState();
}

}  // namespace brivane
