/*
 * Sets up and runs the helper's two listeners from one set of options. The constructor builds the
 * delegates, configure() checks the requirement and creates the listeners, and resume() opens
 * them, in that order. A missing requirement ends the start, while one that parses badly or names
 * nobody only leaves a warning behind. runPrivilegedHelper() drives these steps, turns their
 * failures into a line on standard error and an exit status, and then parks the main thread.
 */
#include "helper/daemon/privileged_helper_daemon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "helper/model/apps_privileged_operation_xpc.h"
#include "platform/ipc/peer_requirement.h"

namespace brivane {

namespace {

// Writes the whole text even if the system takes it in pieces: if 25 of 40 bytes go out, the loop
// continues with the remaining 15.
void writeToStandardError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        // An interrupted call wrote nothing, so the same text is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Any other failure drops the rest, as there is nowhere left to report it. main() ignores
        // SIGPIPE, so a closed pipe ends up here as an error instead of killing the process.
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string admissionWarningLine(const std::string& reason) {
    return "Brivane privileged helper admits no client: " + reason + ".\n";
}

// Folds an empty requirement into an absent one, so configure() needs a single test for unset and
// blank.
std::optional<std::string> usableRequirement(const std::optional<std::string>& requirement) {
    if (!requirement || requirement->empty())
        return std::nullopt;
    return requirement;
}

std::shared_ptr<AppsPrivilegedOperationService> defaultAppsService(
    const PrivilegedHelperOptions& options) {
    AppsPrivilegedOperationService::Dependencies dependencies;
    dependencies.authority = options.authority;
    return std::make_shared<AppsPrivilegedOperationService>(std::move(dependencies));
}

}  // namespace

// Everything after the first initializer reads options_, because the parameter has been moved from
// by then. This relies on options_ being declared before the delegates, since members are
// initialized in declaration order.
PrivilegedHelperDaemon::PrivilegedHelperDaemon(PrivilegedHelperOptions options)
    : options_(std::move(options)),
      performanceDelegate_(options_.clientRequirement,
                           options_.performanceService
                               ? options_.performanceService
                               : makeDefaultPerformancePrivilegedService(options_.authority)),
      appsDelegate_(options_.clientRequirement,
                    options_.appsService ? options_.appsService : defaultAppsService(options_)) {}

PrivilegedHelperDaemon::~PrivilegedHelperDaemon() {
    invalidate();
}

// Creates the listeners without opening them. On the early return both stay null, which resume()
// detects.
std::optional<PerformancePrivilegedHelperBootstrapError> PrivilegedHelperDaemon::configure() {
    const auto performanceRequirement =
        usableRequirement(performanceDelegate_.codeSigningRequirement());
    const auto appsRequirement = usableRequirement(appsDelegate_.codeSigningRequirement());
    if (!performanceRequirement || !appsRequirement)
        return PerformancePrivilegedHelperBootstrapError::missingCodeSigningRequirement;
    // Both delegates hold the same trimmed text, so one look serves both listeners.
    std::string parseError;
    // This parse only serves the warning. Neither branch below returns, so the listeners are still
    // created when the text is unusable.
    const auto parsed = platform::PeerRequirement::parse(*performanceRequirement, &parseError);
    if (!parsed) {
        admissionWarning_ =
            admissionWarningLine("the client requirement does not parse (" + parseError + ")");
    } else if (!parsed->namesClients()) {
        admissionWarning_ = admissionWarningLine("the client requirement names no uid or group");
    }

    const auto listenerFor = [this](std::string_view serviceName, const std::string& requirement,
                                    std::shared_ptr<platform::IpcService> service) {
        platform::IpcListenerConfiguration configuration;
        configuration.runDirectory = options_.runDirectory;
        configuration.serviceName = std::string(serviceName);
        // Parses the text again so that each listener gets a requirement of its own; text that
        // failed above fails here too and leaves this one without a value.
        configuration.requirement = platform::PeerRequirement::parse(requirement);
        configuration.limits = options_.limits;
        configuration.runDirectoryOwner = options_.runDirectoryOwner;
        return std::make_unique<platform::IpcListener>(std::move(configuration),
                                                       std::move(service));
    };
    performanceListener_ = listenerFor(kPerformancePrivilegedServiceName, *performanceRequirement,
                                       performanceDelegate_.connectionService());
    appsListener_ = listenerFor(AppsPrivilegedOperationXPC::serviceName, *appsRequirement,
                                appsDelegate_.connectionService());
    return std::nullopt;
}

void PrivilegedHelperDaemon::resume() {
    // Guards against a call before configure(), or after it failed, when the pointers below would
    // be null.
    if (!performanceListener_ || !appsListener_) {
        throw platform::IpcError(platform::IpcError::Kind::setupFailed,
                                 "The listeners are not configured.");
    }
    // Only the last path component is created, so a missing parent makes this throw. A folder that
    // already exists counts as success and keeps its owner and mode.
    if (options_.createRunDirectory) {
        // /run is emptied at every boot; the folder is made root's own and private to write.
        if (::mkdir(options_.runDirectory.c_str(), 0755) != 0 && errno != EEXIST) {
            throw platform::IpcError(platform::IpcError::Kind::setupFailed,
                                     "Cannot create the run folder " + options_.runDirectory + ".");
        }
    }
    // The second resume can fail when the first listener is already open, so both are shut before
    // the original exception goes on. The destructor invalidates them again later, so
    // IpcListener::invalidate() must accept repeated calls.
    try {
        performanceListener_->resume();
        appsListener_->resume();
    } catch (...) {
        performanceListener_->invalidate();
        appsListener_->invalidate();
        throw;
    }
}

// The null checks let the destructor run on a daemon that was never configured.
void PrivilegedHelperDaemon::invalidate() {
    if (performanceListener_)
        performanceListener_->invalidate();
    if (appsListener_)
        appsListener_->invalidate();
}

std::string helperStartFailureLine(std::string_view message) {
    return "Brivane privileged helper failed to start: " + std::string(message) + "\n";
}

// The daemon is a local, so a failed start destroys it on return, which also invalidates its
// listeners. After a successful start the function stays in the final loop; pause() returns
// whenever a signal handler has run, hence the loop around it.
int runPrivilegedHelper(PrivilegedHelperOptions options) {
    PrivilegedHelperDaemon daemon(std::move(options));
    if (const auto error = daemon.configure()) {
        writeToStandardError(helperStartFailureLine(description(*error)));
        return kHelperStartFailureStatus;
    }
    try {
        daemon.resume();
    } catch (const platform::IpcError& error) {
        writeToStandardError(helperStartFailureLine(error.description()));
        return kHelperStartFailureStatus;
    }
    // Written only after resume() succeeded, so a failed start leaves just its failure line.
    if (const auto& warning = daemon.admissionWarning())
        writeToStandardError(*warning);
    // Everything else happens on the listeners' threads and the workers they start.
    for (;;)
        ::pause();
}

}  // namespace brivane
