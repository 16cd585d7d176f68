// The application's entry: everything main() does, so main() stays one line.
#pragma once

#include <functional>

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

int runApplication(int argc, char** argv);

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
