/*
 * Fills the window's service table with factories for the Smart Care session, its page and its
 * cleaning log. Nothing is built here: the window calls the factories later. Both screens find
 * their scanner through the session stored in the shell's modules, so that session has to exist
 * before either page is made.
 */
#include "app/smart_care_pages.h"

#include "app/kit/still_layers.h"
#include "app/main_window.h"
#include "app/shell/animation_transaction.h"
#include "smartcare/smart_care_scanner.h"
#include "smartcare/ui/smart_care_log_overlay.h"
#include "smartcare/ui/smart_care_session_adapter.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::app {

namespace {

// Null when the shell holds no session or one of another type; both page factories pass that on as
// a null page.
std::shared_ptr<SmartCareScanner> scannerOf(MainWindow& window) {
    const auto session = std::dynamic_pointer_cast<smartcare::ui::SmartCareSessionAdapter>(
        window.shellView().modules().scanner);
    return session ? session->scanner() : nullptr;
}

}  // namespace

void plugInSmartCare(MainWindowServices& services,
                     std::function<std::shared_ptr<SmartCareScanner>()> makeScanner) {
    // The factory owns makeScanner and calls it each time it runs, so calling it twice would give
    // two adapters, each around whatever makeScanner returns.
    services.modules.scanner = [makeScanner = std::move(makeScanner)] {
        return std::make_shared<smartcare::ui::SmartCareSessionAdapter>(makeScanner());
    };
    services.pages.smartCare = [](MainWindow& window) -> QWidget* {
        const auto scanner = scannerOf(window);
        if (!scanner) {
            return nullptr;
        }
        smartcare::ui::SmartCareView::Actions actions;
        // The window is captured by reference here and in the callbacks below, so it must outlive
        // the screens that keep them.
        actions.openModuleDetails = [&window](const AnyScannerModulePtr& module) {
            window.shellView().openModuleDetails(module);
        };
        actions.returnToDashboard = [&window] {
            shell::withAnimation(shell::animations::backSpring(),
                                 [&] { window.router().setCurrentState(AppState::dashboard); });
        };
        // Created without a parent: the receiver of the page has to take ownership.
        auto* view = new smartcare::ui::SmartCareView(scanner, std::move(actions));
        // Its resting cards screen their pictures' halos onto what lies below them, which a
        // still picture of the page, laid over a backdrop that moved on, could not hold.
        kit::StillLayers::paintLive(view);
        return view;
    };
    services.pages.cleaningLog = [](MainWindow& window) -> QWidget* {
        const auto scanner = scannerOf(window);
        if (!scanner) {
            return nullptr;
        }
        return new smartcare::ui::SmartCareLogOverlay(
            scanner->modules(), [&window] { window.shellView().closeCleaningLog(); });
    };
}

}  // namespace brivane::app
