/*
 * Removes a login item through an AppleScript and keeps a record of what was removed. The order is
 * fixed: the record is written first, then running copies of the application are asked to end,
 * then the script runs. Only an explicit answer that the item was removed counts as success and
 * keeps the record; other script results withdraw it and restore earlier records for the same
 * path. Each step leaves its findings in the audit metadata, and the services can replace the
 * store, clock, terminator and script runner.
 */
#include "performance/execution/login_item_removal.h"

#include <variant>

#include "performance/scan/running_app_terminator.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/localization.h"
#include "scan/execution_mode.h"
#include "scan/knowledge_base.h"

namespace brivane {

namespace {

using RunOutcome = LoginItemAppleScriptRunner::RunOutcome;

// Keys of the audit metadata. Which of them are present depends on how far the removal got: a
// blocked plan has only the origin, and the remaining count appears only once the record is saved.
const char* const kOrigin = "loginItem.origin";
const char* const kPath = "loginItem.path";
const char* const kName = "loginItem.name";
const char* const kRemaining = "loginItem.terminate.remaining";
const char* const kFailure = "loginItem.failure";
const char* const kMatch = "loginItem.match";
const char* const kManifestError = "loginItem.manifestError";

// The project's own errors carry their text in description(); other exceptions offer only what().
std::string describe(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->description();
    return error.what();
}

DisabledLoginItemStore storeOf(const LoginItemRemovalServices& services) {
    return services.store ? *services.store : DisabledLoginItemStore();
}

}  // namespace

LoginItemRemovalResult LoginItemRemoval::remove(const PerformanceActionPlan& plan,
                                                const LoginItemRemovalServices& services) {
    LoginItemRemovalResult result;
    // Null both when the plan has no login item origin and when the origin is of another kind; the
    // two cases are treated alike.
    const LoginItemOrigin::AppleScript* origin =
        plan.loginItemOrigin()
            ? std::get_if<LoginItemOrigin::AppleScript>(&plan.loginItemOrigin()->value)
            : nullptr;
    // Blocked rather than failed: nothing was tried, no record exists, and the message sends the
    // user to System Settings.
    if (!origin) {
        result.outcome = PerformanceExecutionOutcome::blocked;
        result.message = systemSettingsRequiredText();
        result.auditMetadata[kOrigin] = "btmOnly";
        return result;
    }
    const std::string& name = origin->name;
    const std::string& path = origin->path;
    result.auditMetadata[kOrigin] = "appleScript";
    result.auditMetadata[kPath] = path;
    result.auditMetadata[kName] = name;

    // The record comes first: without it nothing is touched.
    const DisabledLoginItemStore store = storeOf(services);
    DisabledLoginItemManifest manifest;
    manifest.id = platform::Uuid::random();
    manifest.createdAt = services.now ? services.now() : platform::wallNow();
    manifest.name = name;
    manifest.originalPath = path;
    // The bundle identifier is an extra. If it cannot be found, the record is written without it
    // and the removal goes on.
    try {
        manifest.appBundleID = services.bundleIdentifier
                                   ? services.bundleIdentifier(path)
                                   : KnowledgeBase::bundleIdentifier(platform::FileURL(path, true));
    } catch (...) {
    }
    // Must be read before the new record is written, since writing may replace records of the same
    // path and they could not be restored later.
    std::vector<DisabledLoginItemManifest> earlier;
    for (const DisabledLoginItemManifest& listed : store.listManifests()) {
        if (listed.originalPath == path)
            earlier.push_back(listed);
    }
    platform::FileURL manifestURL;
    try {
        manifestURL = store.writeManifest(manifest);
    } catch (const std::exception& error) {
        // Returns before any application is ended or the script is run, and there is no new record
        // to withdraw.
        result.auditMetadata[kManifestError] = describe(error);
        result.outcome = PerformanceExecutionOutcome::failed;
        result.message = recordFailedText(describe(error));
        return result;
    }
    // Nothing was removed after all: the new record goes, and the records it replaced
    // come back.
    const auto withdrawRecord = [&] {
        // The new record goes first, so that it does not stand beside the older ones for the same
        // path.
        store.discardManifest(manifest.id);
        for (const DisabledLoginItemManifest& old : earlier) {
            // One try for each record, so a failed write does not keep the others from coming
            // back. Each is written under its own id.
            try {
                platform::writeFileAtomically(store.manifestURL(old.id).path(),
                                              DisabledLoginItemStore::encode(old));
            } catch (...) {
            }
        }
    };

    // The count is only recorded: applications that are still running do not stop the removal, and
    // neither does an error while ending them.
    int remaining = 0;
    try {
        remaining =
            services.terminateApps
                ? services.terminateApps(path, kTerminateTimeoutSeconds)
                : terminateRunningAppsAtPath(path, kTerminateTimeoutSeconds, ExecutionMode::live);
    } catch (...) {
    }
    result.auditMetadata[kRemaining] = std::to_string(remaining);

    RunOutcome outcome;
    try {
        // The path comes before the name in the arguments, for the injected runner and the real
        // one alike.
        outcome = services.runScript
                      ? services.runScript(std::string(script), {path, name})
                      : LoginItemAppleScriptRunner::run(std::string(script), {path, name}, [] {});
    } catch (const std::exception& error) {
        // A runner that throws is treated as a script that never started, so it takes the
        // launch-failed branch below and the record is withdrawn.
        outcome = RunOutcome::launchFailed(describe(error));
    }

    // Failure is the starting point; only the confirmed removal further down overwrites it.
    result.outcome = PerformanceExecutionOutcome::failed;
    if (const auto* failed = std::get_if<RunOutcome::NonZero>(&outcome.value)) {
        const std::string& stderrText = failed->standardError;
        // Any one of the three marks is enough. The wording can vary with the system's language,
        // while the error number does not.
        const bool denied = stderrText.find("Not authorised") != std::string::npos ||
                            stderrText.find("errAEEventNotPermitted") != std::string::npos ||
                            stderrText.find("-1743") != std::string::npos;
        result.auditMetadata[kFailure] =
            denied ? "tcc-denied" : "osascript-" + std::to_string(failed->status);
        // Denied permission gets its own advice, then the script's own error text is preferred.
        // With status 1 and no error text, the failure is "osascript-1" and the message gives the
        // status.
        result.message = denied                ? tccDeniedText()
                         : !stderrText.empty() ? stderrText
                                               : appleScriptFailedStatusText(failed->status);
    } else if (const auto* launch = std::get_if<RunOutcome::LaunchFailed>(&outcome.value)) {
        result.auditMetadata[kFailure] = "launch-failed";
        result.message = osascriptLaunchFailedText(launch->description);
    } else if (std::holds_alternative<RunOutcome::Timeout>(outcome.value)) {
        result.auditMetadata[kFailure] = "timeout";
        result.message = timeoutText();
    } else {
        // The other three kinds of outcome are ruled out by now; a new kind would need its own
        // branch above, or std::get would throw here.
        const std::string& answer = std::get<RunOutcome::Ok>(outcome.value).standardOutput;
        // Compared exactly, so even an extra line break in the answer would make it unconfirmed.
        if (answer == "removed-by-path" || answer == "removed-by-name") {
            result.auditMetadata[kMatch] = answer == "removed-by-path" ? "path" : "name-fallback";
            result.outcome = PerformanceExecutionOutcome::executed;
            result.message = removedText(name);
            // The path of the record is handed out only here, and the early return is what keeps
            // the record on disk.
            result.manifestPath = manifestURL.path();
            return result;
        }
        if (answer == "not-found") {
            // The script ran properly, so no failure key is set here or for an ambiguous name; the
            // match value alone says why the outcome is failed.
            result.auditMetadata[kMatch] = "not-found";
            result.message = notFoundText(name);
        } else if (answer == "ambiguous-name") {
            result.auditMetadata[kMatch] = "ambiguous-name";
            result.message = ambiguousNameText(name);
        } else {
            // Without the script's word that it removed the item, nothing is claimed.
            result.auditMetadata[kMatch] = "unknown:" + answer;
            // The raw answer is kept behind "unknown:" in the match value, so an unexpected reply
            // can be traced.
            result.auditMetadata[kFailure] = "unconfirmed";
            result.message = unconfirmedText(name);
        }
    }
    // Reached by every script result except a confirmed removal, so no record is left for an item
    // that was not reported as removed.
    withdrawRecord();
    return result;
}

std::string LoginItemRemoval::systemSettingsRequiredText() {
    return platform::L("performance.execution.login_item.system_settings_required",
                       "Turn this Login Item off in System Settings > General > Login Items.");
}

std::string LoginItemRemoval::tccDeniedText() {
    return platform::L("performance.execution.login_item.tcc_denied",
                       "Brivane does not have permission to control System Events. In System "
                       "Settings > Privacy & Security > Automation, enable Brivane's access to "
                       "System Events.");
}

// Used only when the script failed without any error text.
std::string LoginItemRemoval::appleScriptFailedStatusText(int status) {
    return platform::Lf("performance.execution.login_item.applescript_failed_status",
                        "AppleScript failed (status %d).", status);
}

// The reason is either the runner's own description or the text of an exception it threw.
std::string LoginItemRemoval::osascriptLaunchFailedText(const std::string& reason) {
    return platform::Lf("performance.execution.login_item.osascript_launch_failed",
                        "Could not start osascript: %@", reason);
}

std::string LoginItemRemoval::timeoutText() {
    return platform::L("performance.execution.login_item.timeout_automation",
                       "The operation timed out. Brivane may be waiting for permission to control "
                       "System Events. Check the on-screen prompt, or authorize Brivane in System "
                       "Settings > Privacy & Security > Automation, then try again.");
}

std::string LoginItemRemoval::notFoundText(const std::string& name) {
    return platform::Lf("performance.execution.login_item.not_found",
                        "Could not find \u201C%@\u201D in System Settings Login Items. It may have "
                        "been removed another way.",
                        name);
}

// Tells the user that nothing was changed, because a shared name cannot show which item belongs to
// this application.
std::string LoginItemRemoval::ambiguousNameText(const std::string& name) {
    return platform::Lf("performance.execution.login_item.ambiguous_name",
                        "More than one Login Item is named \u201C%@\u201D and none opens this "
                        "application, so none was removed. Turn the right one off in System "
                        "Settings > General > Login Items.",
                        name);
}

std::string LoginItemRemoval::unconfirmedText(const std::string& name) {
    return platform::Lf("performance.execution.login_item.unconfirmed",
                        "System Events did not confirm that \u201C%@\u201D was removed from Login "
                        "Items.",
                        name);
}

std::string LoginItemRemoval::removedText(const std::string& name) {
    return platform::Lf("performance.execution.login_item.removed",
                        "Removed \u201C%@\u201D from Login Items.", name);
}

// Shown when the record could not be written, which happens before the login item or its
// application is touched.
std::string LoginItemRemoval::recordFailedText(const std::string& reason) {
    return platform::Lf("performance.execution.login_item.record_failed",
                        "Could not save a record of this Login Item, so it was not removed: %@",
                        reason);
}

}  // namespace brivane
