/*
 * Puts the helper's installer and its client behind the registration interface, and makes the
 * inspectors through which a scan reaches the helper. Registration calls go to the installer,
 * while the version comes from a replaceable query. An inspector asks for the registration status
 * at its first folder and keeps that answer for its later ones.
 */
#include "app/helper_registration.h"

#include "applications/uninstall/privileged_file_remover_client.h"
#include "performance/client/performance_privileged_helper_installing.h"
#include "platform/ipc/ipc_client.h"

namespace brivane {

InstalledHelperRegistration::InstalledHelperRegistration(
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer, VersionQuery queryVersion)
    : installer_(std::move(installer)), queryVersion_(std::move(queryVersion)) {
    // Calling an empty std::function throws, so the default is filled in here and
    // queryHelperVersion() can call without a check. The default makes a new client for each
    // query.
    if (!queryVersion_) {
        queryVersion_ = [] { return PrivilegedFileRemoverClient().queryHelperVersion(); };
    }
}

HelperRegistration::Status InstalledHelperRegistration::currentStatus() {
    switch (installer_->currentState().status) {
        case PerformancePrivilegedHelperStatus::notRegistered:
            return Status::notRegistered;
        case PerformancePrivilegedHelperStatus::enabled:
            return Status::enabled;
        case PerformancePrivilegedHelperStatus::requiresApproval:
            return Status::requiresApproval;
        case PerformancePrivilegedHelperStatus::notFound:
            return Status::notFound;
        case PerformancePrivilegedHelperStatus::unavailable:
            break;
    }
    // Shared by the unavailable case and by a value outside the enumerators.
    return Status::unavailable;
}

void InstalledHelperRegistration::registerHelper() {
    (void)installer_->registerHelper();
}

bool InstalledHelperRegistration::unregisterHelperWhenIdle() {
    // Returns what the idle gate reports; the installer's own result is dropped.
    return platform::runWhenNoIpcCallIsInFlight([this] { (void)installer_->unregisterHelper(); });
}

std::optional<std::int64_t> InstalledHelperRegistration::queryHelperVersion() {
    return queryVersion_();
}

PrivilegedDirectoryInspectorFactory helperDirectoryInspection(
    std::shared_ptr<HelperRegistration> registration,
    std::shared_ptr<const PrivilegedFileRemoverClient> client) {
    return [registration, client]() -> PrivilegedDirectoryInspector {
        // Empty means not asked yet. The answer sits behind a shared pointer so that copies of one
        // inspector share it; each call of the factory starts with a fresh one.
        auto enabled = std::make_shared<std::optional<bool>>();
        return [registration, client, enabled](const std::string& path, const std::string& reason) {
            if (!enabled->has_value())
                *enabled = registration &&
                           registration->currentStatus() == HelperRegistration::Status::enabled;
            // A null registration has been stored as not enabled, so it ends here like a null
            // client.
            if (!**enabled || !client)
                return unavailablePrivilegedInspection(path, reason);
            const auto inspected = client->inspectDirectory(path, reason);
            // A failed exchange leaves the stored status alone, so a further call would try the
            // client again.
            if (!inspected)
                return unavailablePrivilegedInspection(path, reason);
            return PrivilegedDirectoryInspection{inspected->first, inspected->second, false};
        };
    };
}

}  // namespace brivane
