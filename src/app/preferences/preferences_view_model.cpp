/*
 * Turns the page's clicks into calls on the permission manager, the report builder and the
 * environment's functions, and sends one signal after its state changes so that the page reads
 * everything again. The constructor fills the gaps in the environment, which lets the methods use
 * most members unchecked. Work that finishes later, whether a timer or a report build, returns on
 * the main queue and tests a weak pointer to alive_ before touching the object. A build also
 * carries a generation number, so only the latest one is shown.
 */
#include "app/preferences/preferences_view_model.h"

#include "platform/dispatch/main_queue.h"
#include "platform/process/workspace.h"
#include "platform/system/operating_system_version.h"
#include "platform/text/localization.h"
#include "scan/permission_manager.h"

namespace brivane {

namespace {

// The separator goes in only once there is text before it: "a" and "b" with "; " give "a; b", and
// no parts give an empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : std::string(separator)) + part;
    }
    return text;
}

}  // namespace

PreferencesViewModel::PreferencesViewModel(PreferencesEnvironment environment)
    : environment_(std::move(environment)) {
    if (environment_.permissions == nullptr) {
        environment_.permissions = &PermissionManager::shared();
    }
    if (!environment_.reportQueue) {
        environment_.reportQueue = platform::globalQueue(platform::QualityOfService::userInitiated);
    }
    if (!environment_.after) {
        environment_.after = [](std::chrono::nanoseconds delay, std::function<void()> work) {
            platform::mainQueue().asyncAfter(delay, std::move(work));
        };
    }
    if (!environment_.openURL) {
        environment_.openURL = [](const std::string& url) { return platform::openURL(url); };
    }
    if (!environment_.systemVersion) {
        environment_.systemVersion = [] { return platform::operatingSystemVersionString(); };
    }
    // The member has a default already; this covers a caller that passed an empty function, which
    // would throw when called.
    if (!environment_.buildReport) {
        environment_.buildReport = brivane::buildDiagnosticsPreview;
    }
    DiagnosticsSources& sources = environment_.diagnostics;
    // Each pointer is filled on its own, so a caller may replace just the recorder or just the
    // store and keep the shared other one.
    if (sources.recorder == nullptr || sources.store == nullptr) {
        const DiagnosticsSources shared = DiagnosticsSources::shared(environment_.supportAddress);
        sources.recorder = sources.recorder != nullptr ? sources.recorder : shared.recorder;
        sources.store = sources.store != nullptr ? sources.store : shared.store;
        if (sources.journalPath.empty()) {
            sources.journalPath = shared.journalPath;
        }
    }
    if (sources.supportAddress.empty()) {
        sources.supportAddress = environment_.supportAddress;
    }
    // Connected once permissions is certain to be set. The handler ignores the value it gets
    // because hasFullDiskAccess() asks the manager each time and no copy is kept here.
    accessSubscription_ =
        environment_.permissions->hasFullDiskAccessChanged().connect([this](bool) { notify(); });
}

PreferencesViewModel::~PreferencesViewModel() = default;

DiagnosticsSources PreferencesViewModel::diagnosticsSources() const {
    return environment_.diagnostics;
}

bool PreferencesViewModel::hasFullDiskAccess() const {
    return environment_.permissions->hasFullDiskAccess();
}

void PreferencesViewModel::checkFullDiskAccess() {
    environment_.permissions->checkFullDiskAccess();
    // Sent even when the status stayed the same, so a recheck always leads to a redraw.
    notify();
}

void PreferencesViewModel::openFullDiskAccessSettings() {
    if (environment_.permissions->openFullDiskAccessSettings()) {
        statusMessage_.reset();
    } else {
        statusMessage_ = platform::L(
            "commerce.preferences.status.settings_unavailable",
            "Nothing on this computer could open the privacy settings. Open them from your "
            "system's settings, then come back here and recheck.");
    }
    notify();
}

// The flag's address is kept for the timer, so it must be a member of this object. With presses at
// 0 and 1000 ms, the flag drops at 1600 ms and the second timer finds it already false at 2600 ms.
// Setting it sends no signal; the caller does that.
void PreferencesViewModel::showConfirmation(bool& flag) {
    flag = true;
    // A later press does not move this reset: the first press's timer ends it.
    environment_.after(kConfirmationDuration,
                       [alive = std::weak_ptr<bool>(alive_), flag = &flag, this] {
                           // Tested before the flag is touched, since the pointer leads into the
                           // view model and would dangle once that is destroyed.
                           if (alive.expired()) {
                               return;
                           }
                           *flag = false;
                           notify();
                       });
}

void PreferencesViewModel::copySupportAddress() {
    if (environment_.copyText) {
        environment_.copyText(environment_.supportAddress);
    }
    showConfirmation(didCopyEmail_);
    notify();
}

void PreferencesViewModel::composeFeedbackMail() {
    const auto url = feedbackMailURL(environment_.supportAddress, environment_.appVersion(),
                                     environment_.systemVersion());
    if (url && environment_.openURL(*url)) {
        // The status line is shared with the privacy settings action, so success here also clears
        // a message left by that one.
        statusMessage_.reset();
    } else if (url) {
        statusMessage_ = platform::Lf("commerce.preferences.status.mail_unavailable",
                                      "No mail application could open the feedback mail. Write "
                                      "to %@ instead.",
                                      environment_.supportAddress);
    } else {
        statusMessage_ = platform::Lf("commerce.preferences.status.mail_address_invalid",
                                      "The feedback mail could not be written: \"%@\" is not a "
                                      "mail address.",
                                      environment_.supportAddress);
    }
    notify();
}

void PreferencesViewModel::buildDiagnosticsPreview() {
    // Each press takes the next number. If press 2 comes while build 1 runs, result 1 is dropped
    // because 1 no longer equals 2, and building_ stays true until result 2 arrives.
    const std::uint64_t generation = ++buildGeneration_;
    building_ = true;
    notify();
    // The access flag as last published, read here on the main thread.
    const bool access = hasFullDiskAccess();
    // The job works on copies and merely carries "this" along, so the page may close while it
    // runs. The version and system functions are called on the report queue and must be usable
    // there.
    environment_.reportQueue->async(
        [alive = std::weak_ptr<bool>(alive_), this, generation, access,
         build = environment_.buildReport, sources = environment_.diagnostics,
         version = environment_.appVersion, system = environment_.systemVersion] {
            const DiagnosticsContext context = diagnosticsContext(version(), system(), access);
            DiagnosticsPreviewPayload payload = build(sources, context, platform::wallNow());
            // State changes only back on the main thread. The object is destroyed there too, so it
            // cannot vanish between the check and the assignments.
            platform::mainQueue().async([alive, this, generation, payload = std::move(payload)] {
                if (alive.expired() || generation != buildGeneration_) {
                    return;  // the page is gone, or a newer press supersedes this build
                }
                building_ = false;
                payload_ = payload;
                saveFailure_.reset();
                notify();
            });
        });
}

void PreferencesViewModel::closeDiagnosticsPreview() {
    payload_.reset();
    saveFailure_.reset();
    notify();
}

void PreferencesViewModel::saveDiagnosticsReport(const std::string& path) {
    // Without a preview or a chosen file nothing changes and no signal is sent.
    if (!payload_ || path.empty()) {
        return;
    }
    try {
        // Writes the text that was previewed, not a new build, so the user saves exactly what was
        // reviewed.
        writeDiagnosticsReport(path, payload_->reportText);
    } catch (const std::exception& error) {
        saveFailure_ = platform::Lf("commerce.preferences.diagnostics.save_failed",
                                    "The report could not be saved: %@", std::string(error.what()));
        notify();
        // Returning here keeps the payload and skips the purge, so the user can try another file.
        return;
    }
    if (environment_.revealFile) {
        environment_.revealFile(path);
    }
    // The result of opening the mail is not used: the report is already on disk, and the steps
    // below go ahead either way.
    if (const auto url = diagnosticsMailURL(environment_.supportAddress)) {
        environment_.openURL(*url);
    }
    // Must come after the write, because it deletes the data the report was made from. The
    // qualified name is needed, as the member function of the same name would hide the free one.
    const DiagnosticsPurgeResult purge = brivane::purgeDiagnosticsData(environment_.diagnostics);
    if (!purge.succeeded()) {
        purgeFailure_ =
            platform::Lf("commerce.preferences.diagnostics.purge.failed",
                         "Couldn't remove the diagnostic data: %@", joined(purge.failures, "; "));
    }
    payload_.reset();
    saveFailure_.reset();
    notify();
}

void PreferencesViewModel::purgeDiagnosticsData() {
    const DiagnosticsPurgeResult purge = brivane::purgeDiagnosticsData(environment_.diagnostics);
    if (purge.succeeded()) {
        purgeFailure_.reset();
        showConfirmation(didClearDiagnostics_);
    } else {
        // A confirmation from an earlier purge may still be showing; it ends at once so that it
        // does not stand beside the failure.
        didClearDiagnostics_ = false;
        purgeFailure_ =
            platform::Lf("commerce.preferences.diagnostics.purge.failed",
                         "Couldn't remove the diagnostic data: %@", joined(purge.failures, "; "));
    }
    notify();
}

}  // namespace brivane
