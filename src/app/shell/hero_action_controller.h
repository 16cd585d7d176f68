// The hero button's rules: its title, how lively it looks and its colours for the page on
// show, and what a tap does, including the confirmation asked for when a tap would start
// Smart Care while a module holds a session, or a module while Smart Care is busy. The
// confirm action acts on the objects as they are when the user confirms. Main thread
// only; the button re-reads it on every change.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app_router.h"
#include "app/core/theme_color.h"
#include "app/shell/shell_modules.h"
#include "platform/core/signal.h"

namespace brivane::shell {

struct HeroAccent {
    Color primary;
    Color secondary;
    Color dark;
    bool operator==(const HeroAccent&) const = default;
};

struct HeroCoreColors {
    Color center;
    Color mid;
    Color edge;
    bool operator==(const HeroCoreColors&) const = default;
};

struct HeroPalette {
    HeroAccent accent;
    std::vector<Color> auraColors;
    HeroCoreColors coreColors;
};

HeroPalette heroPalette(ThemeColor theme);

// How far from the core's centre the title reaches, in points: a wide title's last letter.
inline constexpr double kHeroTitleReach = 26;
// The opacity of the black laid over the middle of a core so that its white title reads at
// a large title's 3:1 with a little to spare, wherever its letters lie; 0 on a core dark
// enough already. The core's colour `distance` points from its centre, shade and all, is
// `heroCoreColorAt`.
double heroTitleShade(const HeroCoreColors& core);
Color heroCoreColorAt(const HeroCoreColors& core, double distance, double shade);

struct ScanConflictRequest {
    enum class Kind { stopSmartCare, stopOthers };
    // Where what confirming ends stood when asked: its scan running, its results in review
    // (or done) to be cleared, waiting for Full Disk Access, or otherwise not scanning
    // (stopped by an error, failed, cancelled, or just open).
    enum class Standing { running, finished, waitingForAccess, stopped };
    Kind kind = Kind::stopSmartCare;
    Standing standing = Standing::running;
    std::function<void()> onConfirm;
};

ScanConflictRequest::Standing scanConflictStanding(SmartCarePhase scanner);
// Of the modules holding a session: running if any scans, else finished if any is in
// review, else waiting if any lacks access, else stopped.
ScanConflictRequest::Standing scanConflictStanding(const std::vector<ModuleState>& busyModules);

std::string scanConflictTitle();
std::string scanConflictMessage(ScanConflictRequest::Kind kind);
std::string scanConflictCancelText();
std::string scanConflictConfirmText();

// What the confirmation says and offers: that another scan runs and stopping it, or,
// when nothing of the other side scans, what confirming clears or closes.
struct ScanConflictTexts {
    std::string title;
    std::string message;
    std::string cancelText;
    std::string confirmText;
    bool operator==(const ScanConflictTexts&) const = default;
};
ScanConflictTexts scanConflictTexts(const ScanConflictRequest& request);

class HeroActionController {
  public:
    HeroActionController(AppRouter& router, ShellModules modules);

    AppRouter& router() const { return router_; }

    std::string heroTitle() const;
    bool heroIsActive() const;
    HeroPalette palette() const;

    // Disabled while Smart Care cleans, and while the feature the tap would drive has not
    // landed.
    bool isEnabled() const;
    // 0.55 while Smart Care cleans or the feature is not there, 1 otherwise.
    double opacity() const;
    // Whether the feature the tap would drive is there.
    bool isActionAvailable() const;

    bool isAnyModuleBusy() const;
    void resetBusyModules();

    void handleTap();

    const std::optional<ScanConflictRequest>& pendingScanConflict() const { return pending_; }
    // The confirmation's buttons, and its dismissal by other means.
    void cancelScanConflict();
    void confirmScanConflict();
    void setScanConflictPresented(bool presented);

    // Sent when the pending conflict is filled or emptied.
    platform::Signal<> pendingScanConflictChanged;

  private:
    FeatureModule* pageModule() const;
    FeatureModule* selectedModule() const;
    bool scannerIdle() const;
    std::vector<FeatureModule*> busyModules() const;
    void startModule(FeatureModule& module, AppState page);
    void startSmartCare();
    void ask(ScanConflictRequest::Kind kind, std::function<void()> onConfirm);

    AppRouter& router_;
    ShellModules modules_;
    std::optional<ScanConflictRequest> pending_;
};

}  // namespace brivane::shell
