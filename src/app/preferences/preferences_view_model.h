// The state and actions of the preferences page: the Full Disk Access status, the copy
// of the support address and the purge of the diagnostics data with their short-lived
// confirmations, the feedback mail, and the diagnostics export (built off the main
// thread, then previewed, saved, revealed and mailed). The page draws it and forwards its
// clicks. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/preferences/app_version.h"
#include "app/preferences/diagnostics_export.h"
#include "app/preferences/support_mail.h"
#include "platform/core/signal.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

class PermissionManager;

// What the page reaches outside itself. Every member has a working default but the two
// the screen supplies (the clipboard and the file manager).
struct PreferencesEnvironment {
    using ReportBuilder = std::function<DiagnosticsPreviewPayload(
        const DiagnosticsSources&, const DiagnosticsContext&, platform::WallTime)>;
    using Scheduler = std::function<void(std::chrono::nanoseconds, std::function<void()>)>;

    std::string supportAddress = std::string(kDefaultSupportAddress);
    // The process-wide recorder, store and journal when their pointers are null.
    DiagnosticsSources diagnostics = {};
    // The shared one when null.
    PermissionManager* permissions = nullptr;
    ReportBuilder buildReport = buildDiagnosticsPreview;
    // Where the report is built: never the main queue.
    std::optional<platform::DispatchQueue> reportQueue = std::nullopt;
    // Runs work on the main queue after a delay.
    Scheduler after = {};
    std::function<bool(const std::string& url)> openURL = {};
    std::function<void(const std::string& text)> copyText = {};
    std::function<void(const std::string& path)> revealFile = {};
    std::function<AppVersion()> appVersion = mainBundleAppVersion;
    std::function<std::string()> systemVersion = {};
};

class PreferencesViewModel {
  public:
    static constexpr std::chrono::milliseconds kConfirmationDuration{1600};

    explicit PreferencesViewModel(PreferencesEnvironment environment = {});
    ~PreferencesViewModel();
    PreferencesViewModel(const PreferencesViewModel&) = delete;
    PreferencesViewModel& operator=(const PreferencesViewModel&) = delete;

    // Sent after any of the state below changed.
    platform::Signal<> changed;

    const std::string& supportAddress() const { return environment_.supportAddress; }
    bool hasFullDiskAccess() const;
    bool didCopyEmail() const { return didCopyEmail_; }
    bool didClearDiagnostics() const { return didClearDiagnostics_; }
    // Why the last purge left files behind; none after one that removed everything.
    const std::optional<std::string>& purgeFailure() const { return purgeFailure_; }
    bool isBuildingDiagnostics() const { return building_; }
    // While set, the preview sheet shows.
    const std::optional<DiagnosticsPreviewPayload>& diagnosticsPayload() const { return payload_; }
    // Why the last save failed; cleared by the next save and when the sheet closes.
    const std::optional<std::string>& saveFailure() const { return saveFailure_; }
    // The page's status line: why "System Settings" or "Send Feedback" opened nothing;
    // cleared when either opens what it should.
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }

    // Each time the page is shown, and "Recheck".
    void checkFullDiskAccess();
    // Says so in the status line when nothing could open the settings.
    void openFullDiskAccessSettings();

    void copySupportAddress();
    // Opens the feedback mail; says so in the status line when no mail can be made or
    // nothing opens it.
    void composeFeedbackMail();

    // "Review & Export": builds a new report off the main thread and shows it when done.
    // A later press supersedes a build still running.
    void buildDiagnosticsPreview();
    void closeDiagnosticsPreview();
    // The save panel's chosen file: writes the report there and, once written, reveals
    // it, opens the diagnostics mail, purges the local data and closes the sheet. A failed
    // write keeps everything (sheet included) and says why.
    void saveDiagnosticsReport(const std::string& path);
    // "Clear diagnostic data now": "Cleared" only when the files are really gone.
    void purgeDiagnosticsData();

    DiagnosticsSources diagnosticsSources() const;

  private:
    void showConfirmation(bool& flag);
    void notify() { changed.send(); }

    PreferencesEnvironment environment_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::ScopedConnection accessSubscription_;
    bool didCopyEmail_ = false;
    bool didClearDiagnostics_ = false;
    std::optional<std::string> purgeFailure_;
    bool building_ = false;
    std::uint64_t buildGeneration_ = 0;
    std::optional<DiagnosticsPreviewPayload> payload_;
    std::optional<std::string> saveFailure_;
    std::optional<std::string> statusMessage_;
};

}  // namespace brivane
