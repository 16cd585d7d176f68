/*
 * Decides what the hero button says, how it looks and what a tap does, and holds the one question
 * asked when a new scan would collide with another session. The router's page and sidebar item
 * pick the module or the Smart Care scanner to act on, and its state gives the title, the active
 * look and the effect of a tap. On a collision ask() stores a pending request together with the
 * action to run, then signals the change. confirmScanConflict() runs that action and
 * cancelScanConflict() drops it. The free functions supply palettes, title shading and the
 * question's texts.
 */
#include "app/shell/hero_action_controller.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/shell/animation_transaction.h"
#include "platform/text/localization.h"

namespace brivane::shell {

namespace {

Color heroHex(std::string_view text) {
    return colorFromHex(text);
}

bool isScanningOrPreparing(ModuleState state) {
    return state == ModuleState::scanning || state == ModuleState::preparing;
}

}  // namespace

HeroPalette heroPalette(ThemeColor theme) {
    switch (theme) {
        case ThemeColor::smartCare:
            return {{accentMagentaColor(), heroHex("9A00D5"), heroHex("4B007E")},
                    {heroHex("F7B4FF"), heroHex("E244E7"), heroHex("9A00D5"), heroHex("7C13B5"),
                     heroHex("C94EFF")},
                    {heroHex("9500C8"), heroHex("B600DA"), heroHex("F43CFF")}};
        case ThemeColor::systemJunk:
            return {{heroHex("4DFFA1"), heroHex("00A83E"), heroHex("003B1A")},
                    {heroHex("D6FFE8"), heroHex("4DFFA1"), heroHex("00D88A"), heroHex("94FF3D"),
                     heroHex("38FFE0")},
                    {heroHex("00A85A"), heroHex("00D57A"), heroHex("66FFB2")}};
        case ThemeColor::performance:
            return {{heroHex("FF9A1A"), heroHex("EF4A16"), heroHex("7D1700")},
                    {heroHex("FFE18A"), heroHex("FFB02E"), heroHex("FF7A18"), heroHex("EF4A16"),
                     heroHex("FFD35A")},
                    {heroHex("D84A12"), heroHex("F66A16"), heroHex("FFB238")}};
        case ThemeColor::archive:
            return {{heroHex("00CCFF"), heroHex("6633E6"), heroHex("001933")},
                    {heroHex("BFF6FF"), heroHex("00CCFF"), heroHex("4A7DFF"), heroHex("6633E6"),
                     heroHex("2BF4D8")},
                    {heroHex("3655D9"), heroHex("497DFF"), heroHex("42D8FF")}};
        case ThemeColor::applications:
            return {{heroHex("5BB6FF"), heroHex("6B5BFF"), heroHex("0F1B66")},
                    {heroHex("D5F0FF"), heroHex("5BB6FF"), heroHex("3D7DFF"), heroHex("6B5BFF"),
                     heroHex("30F0FF")},
                    {heroHex("4668F2"), heroHex("567DFF"), heroHex("73C8FF")}};
        case ThemeColor::clutter:
            return {{heroHex("9D5BFF"), heroHex("D17BFF"), heroHex("0F0024")},
                    {heroHex("F3C8FF"), heroHex("D17BFF"), heroHex("9D5BFF"), heroHex("B935FF"),
                     heroHex("FF6AD5")},
                    {heroHex("7C22D6"), heroHex("9D5BFF"), heroHex("D17BFF")}};
        case ThemeColor::radar:
            return {{heroHex("5EEAD4"), heroHex("22D3EE"), heroHex("02161E")},
                    {heroHex("C9FFF7"), heroHex("5EEAD4"), heroHex("22D3EE"), heroHex("3B82F6"),
                     heroHex("87FCE8")},
                    {heroHex("0DAFC4"), heroHex("22D3EE"), heroHex("87FCE8")}};
    }
    // Reached only by a value outside the listed themes. The call ends after one step, because the
    // smartCare case returns directly.
    return heroPalette(ThemeColor::smartCare);
}

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The WCAG contrast ratio of white text on this colour: white's luminance of 1 plus 0.05, over the
// colour's plus 0.05. It runs from 1 on white to 21 on black, so a darker colour gives a higher
// figure.
double whiteContrast(const Color& colour) {
    const double luminance =
        0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
    return 1.05 / (luminance + 0.05);
}

}  // namespace

// The colour behind the title at `distance` points from the centre, with `shade` as the share of
// light taken away. A distance of 16.5 lies halfway between the centre and middle colours, and
// from 33 on the middle colour stays. A mixed channel of 0.5 becomes 1 - 0.5 * 0.96 = 0.52 under
// the sheen, and 0.468 with a shade of 0.1.
Color heroCoreColorAt(const HeroCoreColors& core, double distance, double shade) {
    // The core's gradient reaches its middle colour 33 points out; its sheen, screened over
    // it, adds about a twenty-fifth of white around the title.
    const double t = std::clamp(distance / 33, 0.0, 1.0);
    const auto channel = [&](double centre, double mid) {
        const double mixed = centre + (mid - centre) * t;
        const double sheen = 1 - (1 - mixed) * (1 - 0.04);
        return sheen * (1 - shade);
    };
    return {channel(core.center.red, core.mid.red), channel(core.center.green, core.mid.green),
            channel(core.center.blue, core.mid.blue)};
}

// Finds the least darkening, in steps of a hundredth, that gives white text a contrast of at least
// 3.3 at the title's reach. A core that is already dark enough gets 0. An all-white core gets
// 0.45: its channels fall to 0.55 and the contrast to white is about 3.35, while 0.44 gives only
// about 3.24.
double heroTitleShade(const HeroCoreColors& core) {
    constexpr double kWanted = 3.3;
    for (int step = 0; step <= 60; ++step) {
        // Computed afresh from the whole-number step, so rounding errors do not add up over the
        // loop.
        const double shade = step / 100.0;
        if (whiteContrast(heroCoreColorAt(core, kHeroTitleReach, shade)) >= kWanted)
            return shade;
    }
    return 0.6;
}

std::string scanConflictTitle() {
    return platform::L("scan.conflict.title", "Another scan is already running.");
}

std::string scanConflictMessage(ScanConflictRequest::Kind kind) {
    switch (kind) {
        case ScanConflictRequest::Kind::stopSmartCare:
            return platform::L("scan.conflict.stop_smartcare.message",
                               "Stop the Smart Care scan and continue here?");
        case ScanConflictRequest::Kind::stopOthers:
            return platform::L("scan.conflict.stop_others.message",
                               "Stop the other module\u2019s scan and continue with Smart Care?");
    }
    return {};
}

std::string scanConflictCancelText() {
    return platform::L("common.cancel", "Cancel");
}

std::string scanConflictConfirmText() {
    return platform::L("scan.conflict.confirm", "Stop Current Scan");
}

// Meaningful only while the scanner is not idle: idle falls under the default and would be
// reported as running, as preparing, scanning and cleaning are. ask() relies on this result only
// for stopSmartCare, which handleTap() raises when the scanner is busy.
ScanConflictRequest::Standing scanConflictStanding(SmartCarePhase scanner) {
    using Standing = ScanConflictRequest::Standing;
    switch (scanner) {
        case SmartCarePhase::reviewing:
        case SmartCarePhase::done:
            return Standing::finished;
        case SmartCarePhase::permissionRequired:
            return Standing::waitingForAccess;
        case SmartCarePhase::error:
            return Standing::stopped;
        default:
            return Standing::running;
    }
}

// Sums up several modules in one standing, by rank and not by their order in the list. A running
// scan outranks finished results, and those outrank a module waiting for access. One module in
// review and another scanning gives running, so the question speaks of stopping a scan. An empty
// list, or only idle, failed or cancelled modules, gives stopped.
ScanConflictRequest::Standing scanConflictStanding(const std::vector<ModuleState>& busyModules) {
    using Standing = ScanConflictRequest::Standing;
    const auto any = [&](std::initializer_list<ModuleState> states) {
        for (ModuleState state : busyModules)
            for (ModuleState wanted : states)
                if (state == wanted)
                    return true;
        return false;
    };
    if (any({ModuleState::scanning, ModuleState::preparing}))
        return Standing::running;
    if (any({ModuleState::review}))
        return Standing::finished;
    if (any({ModuleState::permissionRequired}))
        return Standing::waitingForAccess;
    return Standing::stopped;
}

namespace {

// Holds only the key and the English text, so the tables below can be constexpr; the lookup waits
// until text() is called.
struct LocalizedText {
    const char* key;
    const char* english;
    std::string text() const { return platform::L(key, english); }
};

// The question when nothing of the other side scans: what confirming clears or closes.
struct IdleConflictTexts {
    LocalizedText title;
    LocalizedText message;
    LocalizedText confirm;
};

constexpr LocalizedText kClearResults{"scan.conflict.clear_results", "Clear Results"};
constexpr LocalizedText kCloseSmartCare{"scan.conflict.close_smartcare", "Close Smart Care"};
constexpr LocalizedText kCloseModule{"scan.conflict.close_others", "Close Module"};

// By kind, then by standing (finished, waitingForAccess, stopped).
constexpr IdleConflictTexts kIdleConflictTexts[2][3] = {
    {
        {{"scan.conflict.finished_smartcare.title", "Clear the Smart Care results?"},
         {"scan.conflict.finished_smartcare.message",
          "Smart Care has finished. Its results will be cleared to start this scan."},
         kClearResults},
        {{"scan.conflict.idle_smartcare.title", "Close Smart Care?"},
         {"scan.conflict.waiting_smartcare.message",
          "Smart Care is waiting for Full Disk Access and is not scanning. It will be closed "
          "to start this scan."},
         kCloseSmartCare},
        {{"scan.conflict.idle_smartcare.title", "Close Smart Care?"},
         {"scan.conflict.stopped_smartcare.message",
          "Smart Care stopped with an error and is not scanning. It will be closed to start "
          "this scan."},
         kCloseSmartCare},
    },
    {
        {{"scan.conflict.finished_others.title", "Clear the other module\u2019s results?"},
         {"scan.conflict.finished_others.message",
          "The other module has finished its scan. Its results will be cleared to start Smart "
          "Care."},
         kClearResults},
        {{"scan.conflict.idle_others.title", "Close the other module?"},
         {"scan.conflict.waiting_others.message",
          "The other module is waiting for Full Disk Access and is not scanning. It will be "
          "closed to start Smart Care."},
         kCloseModule},
        {{"scan.conflict.idle_others.title", "Close the other module?"},
         {"scan.conflict.stopped_others.message",
          "The other module is not scanning. It will be closed to start Smart Care."},
         kCloseModule},
    },
};

}  // namespace

ScanConflictTexts scanConflictTexts(const ScanConflictRequest& request) {
    using Standing = ScanConflictRequest::Standing;
    // Has to be handled first: the table has no column for running, and the index chosen below
    // would take it for stopped.
    if (request.standing == Standing::running) {
        return {scanConflictTitle(), scanConflictMessage(request.kind), scanConflictCancelText(),
                scanConflictConfirmText()};
    }
    // Both indices must follow the order of the rows and columns in kIdleConflictTexts. A
    // stopOthers request that is waitingForAccess reads [1][1]: the title "Close the other
    // module?", the message about Full Disk Access and the button "Close Module".
    const int kind = request.kind == ScanConflictRequest::Kind::stopSmartCare ? 0 : 1;
    const int standing = request.standing == Standing::finished           ? 0
                         : request.standing == Standing::waitingForAccess ? 1
                                                                          : 2;
    const IdleConflictTexts& texts = kIdleConflictTexts[kind][standing];
    return {texts.title.text(), texts.message.text(), scanConflictCancelText(),
            texts.confirm.text()};
}

HeroActionController::HeroActionController(AppRouter& router, ShellModules modules)
    : router_(router), modules_(std::move(modules)) {}

bool HeroActionController::scannerIdle() const {
    return modules_.scanner->state() == SmartCarePhase::idle;
}

// The module whose own page is open, or null on any other page. heroTitle(), heroIsActive() and
// isActionAvailable() use the result without a null test, so they may call this only under the
// four cases listed here, and those four modules must be set.
FeatureModule* HeroActionController::pageModule() const {
    switch (router_.currentState()) {
        case AppState::junkCleanup:
            return modules_.junk.get();
        case AppState::performanceOptimization:
            return modules_.performance.get();
        case AppState::applications:
            return modules_.applications.get();
        case AppState::clutter:
            return modules_.clutter.get();
        default:
            return nullptr;
    }
}

// Goes by the sidebar and not by the open page, so it is used while the dashboard shows. Null
// means that no module card is selected, and handleTap() then goes on to Smart Care.
FeatureModule* HeroActionController::selectedModule() const {
    switch (router_.selectedSidebarItem()) {
        case AppSidebarItem::systemJunk:
            return modules_.junk.get();
        case AppSidebarItem::performance:
            return modules_.performance.get();
        case AppSidebarItem::applications:
            return modules_.applications.get();
        case AppSidebarItem::clutter:
            return modules_.clutter.get();
        default:
            return nullptr;
    }
}

// The title has to agree with what handleTap() does in the same state; a change to one of the two
// switches needs the matching change in the other.
std::string HeroActionController::heroTitle() const {
    const SmartCarePhase scanner = modules_.scanner->state();
    switch (router_.currentState()) {
        case AppState::dashboard:
        case AppState::onboarding:
            if (router_.selectedSidebarItem() != AppSidebarItem::smartCare) {
                return platform::L("app.hero.action.run", "Run");
            }
            // A scanner that is not idle already has a session, and a tap goes back to it instead
            // of starting another, hence "View".
            return scanner == SmartCarePhase::idle ? platform::L("app.hero.action.scan", "Scan")
                                                   : platform::L("common.view", "View");
        case AppState::scanning:
            switch (scanner) {
                case SmartCarePhase::reviewing:
                    return platform::L("app.hero.action.run", "Run");
                case SmartCarePhase::done:
                    return platform::L("common.restart", "Restart");
                case SmartCarePhase::cleaning:
                    return platform::L("smart_care.hero.cleaning", "Cleaning\u2026");
                // Also covers permissionRequired and error, for which handleTap() likewise calls
                // requestStop().
                default:
                    return platform::L("common.stop", "Stop");
            }
        case AppState::junkCleanup:
        case AppState::performanceOptimization:
        case AppState::applications:
        case AppState::clutter:
            return isScanningOrPreparing(pageModule()->state())
                       ? platform::L("common.stop", "Stop")
                       : platform::L("app.hero.action.run", "Run");
        case AppState::residualRadar:
        case AppState::preferences:
            return platform::L("app.hero.action.run", "Run");
    }
    return {};
}

// Cleaning counts as active on the dashboard's Smart Care card but not on the scanning page, so
// this is not a plain test for a running scan.
bool HeroActionController::heroIsActive() const {
    const SmartCarePhase scanner = modules_.scanner->state();
    switch (router_.currentState()) {
        case AppState::dashboard:
            return router_.selectedSidebarItem() == AppSidebarItem::smartCare &&
                   (scanner == SmartCarePhase::preparing || scanner == SmartCarePhase::scanning ||
                    scanner == SmartCarePhase::cleaning);
        case AppState::scanning:
            return scanner == SmartCarePhase::preparing || scanner == SmartCarePhase::scanning;
        case AppState::junkCleanup:
        case AppState::performanceOptimization:
        case AppState::applications:
        case AppState::clutter:
            return isScanningOrPreparing(pageModule()->state());
        default:
            return false;
    }
}

HeroPalette HeroActionController::palette() const {
    return heroPalette(router_.currentTheme());
}

bool HeroActionController::isActionAvailable() const {
    switch (router_.currentState()) {
        case AppState::dashboard:
            // The selected card's module decides; without one, the tap would go to the scanner, so
            // the scanner decides.
            if (FeatureModule* module = selectedModule()) {
                return module->isAvailable();
            }
            return modules_.scanner->isAvailable();
        case AppState::scanning:
            return modules_.scanner->isAvailable();
        case AppState::junkCleanup:
        case AppState::performanceOptimization:
        case AppState::applications:
        case AppState::clutter:
            return pageModule()->isAvailable();
        default:
            // The remaining pages have no module to ask. The button counts as available there,
            // though handleTap() does nothing on them.
            return true;
    }
}

// The cleaning test comes before any look at the page, so a running clean-up disables the button
// everywhere, on the module pages too. handleTap() checks this itself and does not depend on the
// view to block the tap.
bool HeroActionController::isEnabled() const {
    return modules_.scanner->state() != SmartCarePhase::cleaning && isActionAvailable();
}

double HeroActionController::opacity() const {
    return isEnabled() ? 1.0 : 0.55;
}

// Must cover the same modules as busyModules(). With one missing there, the question could be
// asked without its state, and confirming would leave its session open. Residual Radar is in
// neither list.
bool HeroActionController::isAnyModuleBusy() const {
    return modules_.junk->hasActiveSession() || modules_.performance->hasActiveSession() ||
           modules_.applications->hasActiveSession() || modules_.clutter->hasActiveSession();
}

std::vector<FeatureModule*> HeroActionController::busyModules() const {
    std::vector<FeatureModule*> busy;
    for (FeatureModule* module : {modules_.junk.get(), modules_.performance.get(),
                                  modules_.applications.get(), modules_.clutter.get()}) {
        if (module->hasActiveSession()) {
            busy.push_back(module);
        }
    }
    return busy;
}

void HeroActionController::resetBusyModules() {
    // Goes through a list gathered before the first reset, so sessions that end during the loop
    // cannot disturb it.
    for (FeatureModule* module : busyModules()) {
        module->resetToIdle();
    }
}

// Replaces any question still pending without running its action. The standing is worked out once,
// here, so the wording stays as asked even if the scan ends while the question is open.
void HeroActionController::ask(ScanConflictRequest::Kind kind, std::function<void()> onConfirm) {
    ScanConflictRequest::Standing standing = scanConflictStanding(modules_.scanner->state());
    // The other side is now the modules, so the standing taken from the scanner above is replaced.
    if (kind == ScanConflictRequest::Kind::stopOthers) {
        std::vector<ModuleState> states;
        for (FeatureModule* module : busyModules()) {
            states.push_back(module->state());
        }
        standing = scanConflictStanding(states);
    }
    pending_ = ScanConflictRequest{kind, standing, std::move(onConfirm)};
    // Sent after pending_ is set, so a listener that reads it finds the new question.
    pendingScanConflictChanged.send();
}

// The scan starts before the page changes, so the page opens on a module that has already been
// told to scan. Both happen inside one transaction and so move by the same spring.
void HeroActionController::startModule(FeatureModule& module, AppState page) {
    withAnimation(animations::startSpring(), [&] {
        module.startScan();
        router_.setCurrentState(page);
    });
}

void HeroActionController::startSmartCare() {
    withAnimation(Animation::easeInOut(0.45), [&] {
        router_.setDetailModule(nullptr);
        router_.setCurrentState(AppState::scanning);
    });
    // Called after the transaction has ended, so the 0.45 second ease applies to the page change
    // and not to what the scanner changes as it starts.
    modules_.scanner->startScan();
}

// Handles three places in turn: the dashboard, where the sidebar picks what to start; the scanning
// page, where the scanner's phase picks the action; and a module's own page, where the tap stops
// or starts that module. A start that would collide with another session goes through ask() and
// happens only on confirmation.
void HeroActionController::handleTap() {
    if (!isEnabled()) {
        return;
    }
    const AppState state = router_.currentState();
    if (state == AppState::dashboard) {
        if (FeatureModule* module = selectedModule()) {
            static constexpr AppState pages[] = {AppState::junkCleanup,
                                                 AppState::performanceOptimization,
                                                 AppState::applications, AppState::clutter};
            // Indexed by ModuleKind, so the pages must keep the order junk, performance,
            // applications, clutter. The array has no entry for residualRadar, a kind
            // selectedModule() must not yield; its switch has no case for that sidebar item.
            const AppState page = pages[static_cast<int>(module->kind())];
            // A live performance session is only shown again: a new scan would start over its
            // tasks or open detail. This comes before the scanner test because nothing is started
            // and so nothing can collide.
            if (module->kind() == ModuleKind::performance && module->hasActiveSession()) {
                withAnimation(animations::startSpring(), [&] { router_.setCurrentState(page); });
                return;
            }
            if (scannerIdle()) {
                startModule(*module, page);
                return;
            }
            // The action may run much later, so it keeps a plain pointer to the module; both the
            // module and this controller must outlive the question. The scanner is reset before
            // the module starts, so the two sessions do not overlap.
            ask(ScanConflictRequest::Kind::stopSmartCare, [this, module, page] {
                modules_.scanner->reset();
                startModule(*module, page);
            });
            return;
        }
        // Smart Care already has a session, so the tap leads back to it. Only an idle scanner goes
        // on to the start below.
        if (!scannerIdle()) {
            withAnimation(Animation::easeInOut(0.3), [&] { router_.returnToSmartCare(false); });
            return;
        }
        if (!isAnyModuleBusy()) {
            startSmartCare();
            return;
        }
        // The busy modules are gathered again on confirmation, so one that became active while the
        // question was open is reset too, and one that has ended is left alone.
        ask(ScanConflictRequest::Kind::stopOthers, [this] {
            resetBusyModules();
            startSmartCare();
        });
        return;
    }
    if (state == AppState::scanning) {
        switch (modules_.scanner->state()) {
            case SmartCarePhase::reviewing:
                modules_.scanner->runSelectedActions();
                break;
            case SmartCarePhase::done:
                modules_.scanner->requestReset();
                break;
            // Preparing and scanning, but also permissionRequired and error: in these phases the
            // tap asks the scanner to stop.
            default:
                modules_.scanner->requestStop();
                break;
        }
        return;
    }
    FeatureModule* module = pageModule();
    if (module == nullptr) {
        return;  // onboarding, Residual Radar, preferences
    }
    // Comes before the scanner test, so a running module can be stopped without a question
    // whatever Smart Care is doing.
    if (isScanningOrPreparing(module->state())) {
        module->stopScan();
        // The junk page stays; the others return to their dashboard card.
        if (module->kind() != ModuleKind::junk) {
            withAnimation(animations::backSpring(),
                          [&] { router_.setCurrentState(AppState::dashboard); });
        }
        return;
    }
    // Past the check above, this session is an open detail or a review with tasks. The tap is
    // ignored, so that a new scan does not replace it.
    if (module->kind() == ModuleKind::performance && module->hasActiveSession()) {
        return;
    }
    if (scannerIdle()) {
        module->startScan();
        return;
    }
    // Unlike the question asked from the dashboard, this one changes no page on confirmation,
    // because the module's page is already open.
    ask(ScanConflictRequest::Kind::stopSmartCare, [this, module] {
        modules_.scanner->reset();
        module->startScan();
    });
}

void HeroActionController::cancelScanConflict() {
    // Without a pending question nothing changes, so no signal is sent.
    if (!pending_) {
        return;
    }
    pending_.reset();
    pendingScanConflictChanged.send();
}

void HeroActionController::confirmScanConflict() {
    if (!pending_) {
        return;
    }
    // The request is moved out, cleared and announced before its action runs. A dialog that
    // reports its closing through setScanConflictPresented(false) then finds nothing to cancel,
    // and a question raised by the action itself is not wiped afterwards.
    const ScanConflictRequest request = std::move(*pending_);
    pending_.reset();
    pendingScanConflictChanged.send();
    if (request.onConfirm) {
        request.onConfirm();
    }
}

// Takes the dialog's visibility back from the view. Closing it without a choice counts as Cancel;
// true does nothing, because only ask() raises a question.
void HeroActionController::setScanConflictPresented(bool presented) {
    if (!presented) {
        cancelScanConflict();
    }
}

}  // namespace brivane::shell
