// The application's entry: everything main() does, so main() stays one line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "applications/viewmodel/application_update_actions.h"
#include "applications/viewmodel/applications_view_model.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "radar/residual_radar_view_model.h"

namespace brivane {
struct JunkCleanupServices;
struct PerformanceViewModelServices;
}  // namespace brivane

namespace brivane::smartcare::ui {
struct SmartCareDetailServices;
}

namespace brivane::app {

class MainWindow;
struct MainWindowServices;

// The Smart Care module details on the window's detail page: each opening makes its
// bridge's private view model with `detail`'s makers, and every close inside the detail
// goes back to the Smart Care page with the detail's animation.
void plugInSmartCareDetail(MainWindowServices& services,
                           smartcare::ui::SmartCareDetailServices detail);

// Gives the window the Residual Radar module and page, over a view model made with
// `makeDependencies()` (the product's own stages when it returns defaults).
void plugInResidualRadar(MainWindowServices& services,
                         std::function<ResidualRadarViewModel::Dependencies()> makeDependencies);

// Gives the window the clutter module, page and landing scope picker, over a view model
// made with `makeDependencies()` (the product's engine, Trash and scheduler on defaults).
void plugInClutter(MainWindowServices& services,
                   std::function<ClutterViewModel::Dependencies()> makeDependencies);

// What the entry takes from outside the program; the product passes none of it.
struct ApplicationSeams {
    AppServiceSeams services;
    // Runs on the main thread once the window has been shown, inside the event loop.
    std::function<void(MainWindow& window)> windowShown;
};

int runApplication(int argc, char** argv, ApplicationSeams seams = {});

// The applications module's services as the window gives them: an update that can only
// be shown is revealed by `reveal` (the desktop's revealer when empty), which selects the
// application instead of opening the folder around it.
ApplicationsViewModel::Services windowApplicationsServices(ItemRevealer reveal = {});
// The makers of the view models each Smart Care module detail owns, over the same
// services as the window's own pages.
smartcare::ui::SmartCareDetailServices productSmartCareDetailServices(ItemRevealer reveal = {});

// The product's window: every feature plugged in over its live services, the start-up
// services given, the preferences over `updater`.
MainWindowServices productWindowServices(std::vector<std::string> arguments,
                                         const AppServices& services, Updater* updater);

// The junk module in the window: its view model, made once by the window with the given
// services, behind the shell's interface, its screens on the junk page, and its removal
// diagnostics over the window while the view model asks for them (`reveal` shows the
// exported file in the file manager).
void plugInJunkCleanup(MainWindowServices& services,
                       std::function<JunkCleanupServices()> makeServices,
                       std::function<void(const std::string& path)> reveal = {});

// The applications module in the window: its view model, made once by the window with the
// given services, behind the shell's interface, and its screens on the applications page.
void plugInApplications(MainWindowServices& services,
                        std::function<ApplicationsViewModel::Services()> makeServices);

// The performance module in the window: its view model, made once by the window with the
// given services, behind the shell's interface, and its screens on the performance page.
void plugInPerformance(MainWindowServices& services,
                       std::function<PerformanceViewModelServices()> makeServices);

}  // namespace brivane::app
