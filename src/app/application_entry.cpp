#include "app/application_entry.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "app/app_services.h"
#include "app/appearance.h"
#include "app/core/launch_options.h"
#include "app/core/model_container.h"
#include "app/core/startup_notices.h"
#include "app/kit/still_layers.h"
#include "app/main_window.h"
#include "app/performance_helper_refresh.h"
#include "app/preferences/app_version.h"
#include "app/preferences/automatic_update_checks.h"
#include "app/running_app_gate_prompt.h"
#include "app/settings/preferences_view.h"
#include "app/settings/window_notices.h"
#include "app/shell/animation_transaction.h"
#include "app/smart_care_pages.h"
#include "applications/ui/applications_feature_module.h"
#include "applications/ui/applications_view.h"
#include "applications/viewmodel/application_update_actions.h"
#include "applications/viewmodel/applications_view_model.h"
#include "clutter/ui/clutter_screens.h"
#include "junk/ui/cards/junk_removal_diagnostics_view.h"
#include "junk/ui/junk_cleanup_view.h"
#include "junk/ui/junk_feature_module.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "performance/ui/performance_feature_module.h"
#include "performance/ui/performance_optimization_view.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/core/clock.h"
#include "platform/core/process_arguments.h"
#include "platform/plist/user_defaults.h"
#include "platform/qt/file_revealer.h"
#include "platform/qt/qt_image_decoder.h"
#include "platform/qt/qt_main_executor.h"
#include "radar/ui/radar_feature_module.h"
#include "radar/ui/residual_radar_view.h"
#include "scan/execution_mode.h"
#include "shared/running_app_gate.h"
#include "smartcare/smart_care_scanner.h"
#include "smartcare/ui/smart_care_module_detail.h"

namespace brivane::app {

namespace {

[[noreturn]] void endWith(const LaunchSwitchOutcome& outcome) {
    for (const auto& line : outcome.lines) {
        std::fputs((line + "\n").c_str(), stdout);
    }
    std::fflush(stdout);
    std::exit(outcome.exitStatus);
}

// Shows the junk removal diagnostics on the window while the view model asks for them.
class JunkDiagnosticsPresenter final : public QObject {
  public:
    using Reveal = junk::ui::JunkRemovalDiagnosticsView::Reveal;
    JunkDiagnosticsPresenter(MainWindow& window, std::shared_ptr<JunkCleanupViewModel> model,
                             Reveal reveal)
        : QObject(&window), window_(window), model_(std::move(model)), reveal_(std::move(reveal)) {
        subscription_ = model_->objectDidChange().connect([this] { sync(); });
        sync();
    }
    ~JunkDiagnosticsPresenter() override { subscription_.disconnect(); }

  private:
    void sync() {
        const bool presented = model_->isDiagnosticsPresented();
        if (presented && view_ == nullptr) {
            const std::weak_ptr<JunkCleanupViewModel> weak = model_;
            const auto close = [weak] {
                if (const auto model = weak.lock())
                    model->setDiagnosticsPresented(false);
            };
            view_ = new junk::ui::JunkRemovalDiagnosticsView(model_, reveal_, close);
            window_.showDiagnosticsPanel(view_, kit::CardActions{close, close});
        } else if (!presented && view_ != nullptr) {
            QWidget* view = view_;
            view_ = nullptr;
            window_.hideDiagnosticsPanel();
            view->hide();
            view->deleteLater();
        }
    }

    MainWindow& window_;
    std::shared_ptr<JunkCleanupViewModel> model_;
    Reveal reveal_;
    QPointer<QWidget> view_;
    platform::ScopedConnection subscription_;
};

}  // namespace

void plugInJunkCleanup(MainWindowServices& services,
                       std::function<JunkCleanupServices()> makeServices,
                       std::function<void(const std::string& path)> reveal) {
    if (!reveal)
        reveal = [](const std::string& path) { platform::qt::revealInFileManager(path); };
    services.windowCreated = [previous = std::move(services.windowCreated),
                              reveal](MainWindow& window) {
        if (previous)
            previous(window);
        if (const auto module = std::dynamic_pointer_cast<junk::ui::JunkFeatureModule>(
                window.shellView().modules().junk)) {
            new JunkDiagnosticsPresenter(window, module->model(), reveal);
        }
    };
    services.modules.junk = [makeServices = std::move(makeServices)] {
        return std::make_shared<junk::ui::JunkFeatureModule>(
            JunkCleanupViewModel::create(makeServices()));
    };
    services.pages.junkCleanup = [](MainWindow& window) -> QWidget* {
        const auto module = std::dynamic_pointer_cast<junk::ui::JunkFeatureModule>(
            window.shellView().modules().junk);
        if (!module) {
            return nullptr;
        }
        auto* view = new junk::ui::JunkCleanupView(module->model(), &window.heroLinks());
        // The window takes the page's picture right after the hero button's operation.
        QPointer<junk::ui::JunkCleanupView> page = view;
        module->operated.connect([page] {
            if (page != nullptr) {
                page->sync();
            }
        });
        return view;
    };
}

void plugInResidualRadar(MainWindowServices& services,
                         std::function<ResidualRadarViewModel::Dependencies()> makeDependencies) {
    services.modules.residualRadar = [makeDependencies = std::move(makeDependencies)] {
        return std::make_shared<radar::ui::RadarFeatureModule>(ResidualRadarViewModel::make(
            makeDependencies ? makeDependencies() : ResidualRadarViewModel::Dependencies{}));
    };
    services.pages.residualRadar = [](MainWindow& window) -> QWidget* {
        const auto module = std::dynamic_pointer_cast<radar::ui::RadarFeatureModule>(
            window.shellView().modules().residualRadar);
        if (!module) {
            return nullptr;
        }
        auto* view = new radar::ui::ResidualRadarView(module->model());
        // The cloud adds its frame onto what lies below it.
        kit::StillLayers::paintLive(view);
        return view;
    };
}

void plugInClutter(MainWindowServices& services,
                   std::function<ClutterViewModel::Dependencies()> makeDependencies) {
    services.modules.clutter = [makeDependencies = std::move(makeDependencies)] {
        return std::make_shared<clutter_ui::ClutterFeatureModule>(ClutterViewModel::make(
            makeDependencies ? makeDependencies() : ClutterViewModel::Dependencies{}));
    };
    services.pages.clutter = [](MainWindow& window) {
        return clutter_ui::makeClutterPage(clutter_ui::clutterPageHost(window));
    };
    services.pages.clutterScopePicker = [](MainWindow& window) {
        return clutter_ui::makeClutterScopePicker(clutter_ui::clutterPageHost(window));
    };
}

void plugInApplications(MainWindowServices& services,
                        std::function<ApplicationsViewModel::Services()> makeServices) {
    services.modules.applications = [makeServices = std::move(makeServices)] {
        return std::make_shared<apps_ui::ApplicationsFeatureModule>(
            ApplicationsViewModel::make(makeServices()));
    };
    services.pages.applications = [](MainWindow& window) {
        return apps_ui::makeApplicationsPage(*window.shellView().modules().applications,
                                             window.router(), &window.heroLinks());
    };
}

void plugInPerformance(MainWindowServices& services,
                       std::function<PerformanceViewModelServices()> makeServices) {
    services.modules.performance = [makeServices = std::move(makeServices)] {
        return std::make_shared<performance::ui::PerformanceFeatureModule>(
            PerformanceOptimizationViewModel::create(
                makeServices ? makeServices() : PerformanceViewModelServices::live()));
    };
    services.pages.performanceOptimization = [](MainWindow& window) -> QWidget* {
        const auto module = std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
            window.shellView().modules().performance);
        if (!module)
            return nullptr;
        return new performance::ui::PerformanceOptimizationView(
            module->model(), &window.heroLinks(),
            [&window] { window.router().setCurrentState(AppState::dashboard); });
    };
}

void plugInSmartCareDetail(MainWindowServices& services,
                           smartcare::ui::SmartCareDetailServices detail) {
    services.pages.smartCareDetail = [detail = std::move(detail)](
                                         MainWindow& window,
                                         const AnyScannerModulePtr& module) -> QWidget* {
        return smartcare::ui::makeSmartCareModuleDetail(module, detail, [&window] {
            shell::withAnimation(shell::animations::detailOpening(),
                                 [&] { window.shellView().closeSmartCareDetail(); });
        });
    };
}

ApplicationsViewModel::Services windowApplicationsServices(ItemRevealer reveal) {
    if (!reveal) {
        reveal = [](const platform::FileURL& item) {
            platform::qt::revealInFileManager(item.path());
        };
    }
    auto applications = ApplicationsViewModel::defaultServices();
    applications.openUpdate = [reveal = std::move(reveal)](const AvailableUpdate& update) {
        return openApplicationUpdate(update.source, update.appURL, update.releaseNotesURL, reveal);
    };
    return applications;
}

smartcare::ui::SmartCareDetailServices productSmartCareDetailServices(ItemRevealer reveal) {
    smartcare::ui::SmartCareDetailServices detail;
    detail.makeJunkModel = [] { return JunkCleanupViewModel::create(JunkCleanupServices::live()); };
    detail.makePerformanceModel = [] {
        return PerformanceOptimizationViewModel::create(PerformanceViewModelServices::live());
    };
    // An update the detail can only show selects the application, as the window's own
    // applications page does.
    detail.makeApplicationsModel = [reveal = std::move(reveal)] {
        return ApplicationsViewModel::make(windowApplicationsServices(reveal));
    };
    detail.makeClutterModel = [] { return ClutterViewModel::make(); };
    return detail;
}

MainWindowServices productWindowServices(std::vector<std::string> arguments,
                                         const AppServices& services, Updater* updater) {
    MainWindowServices windowServices;
    windowServices.helperBootstrap = std::make_shared<HelperBootstrap>(
        services.helperRegistration, hasLaunchOption(arguments, kHelperReregisterOption));
    windowServices.arguments = std::move(arguments);
    windowServices.updater = updater;
    windowServices.startTrashWatcher = services.startTrashWatcher;
    windowServices.refreshPerformanceHelper = services.refreshPerformanceHelper;
    plugInJunkCleanup(windowServices, [] { return JunkCleanupServices::live(); });
    plugInResidualRadar(windowServices, {});
    plugInClutter(windowServices, {});
    plugInSmartCare(windowServices, [] { return SmartCareScanner::makeDefault(); });
    plugInApplications(windowServices, [] { return windowApplicationsServices(); });
    plugInPerformance(windowServices, [] { return PerformanceViewModelServices::live(); });
    plugInSmartCareDetail(windowServices, productSmartCareDetailServices());
    windowServices.pages.preferences = [updater](MainWindow& window) {
        return settings::makePreferencesPage({.updater = updater, .sheetHost = window.overlays()});
    };
    // One prompt for every feature that asks the shared gate before a clean; and what a
    // check for updates found, over the window.
    windowServices.windowCreated = [previous = std::move(windowServices.windowCreated),
                                    updater](MainWindow& window) {
        if (previous)
            previous(window);
        installRunningAppGatePrompt(window, RunningAppGate::shared());
        if (updater != nullptr)
            settings::installUpdateCheckNotices(&window, *updater,
                                                mainBundleAppVersion().shortVersion);
    };
    return windowServices;
}

namespace {

// Runs `then` once, on the turn after the window's first paint: the paint it asked for is
// done and on its way to the screen. A window that is never painted (started minimised)
// runs it after a second all the same, told so.
class AfterFirstPaint final : public QObject {
  public:
    AfterFirstPaint(QWidget& window, std::function<void(bool painted)> then)
        : QObject(&window), then_(std::move(then)) {
        window.installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { runSoon(false); });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            runSoon(true);
        }
        return false;
    }

  private:
    void runSoon(bool painted) {
        if (!then_) {
            return;
        }
        QTimer::singleShot(0, this, [then = std::exchange(then_, {}), painted] { then(painted); });
    }

    std::function<void(bool)> then_;
};

// The start-up's steps as the start bench reads them, when asked for.
class StartReport {
  public:
    explicit StartReport(bool on) : on_(on), start_(std::chrono::steady_clock::now()) {}

    void step(const char* name) const {
        if (on_) {
            const std::chrono::duration<double, std::milli> since =
                std::chrono::steady_clock::now() - start_;
            std::fprintf(stderr, "brivane start: %s %.1f\n", name, since.count());
        }
    }

  private:
    bool on_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

int runApplication(int argc, char** argv, ApplicationSeams seams) {
    platform::setProcessArguments(argc, argv);
    const auto arguments = platform::processArguments();
    StartReport report(hasLaunchOption(arguments, kReportStartOption));
    AppServices services = builtInAppServices(seams.services);
    report.step("services");

    // Settings that were read and are not settings are kept aside before anything writes
    // over them; a file the system did not hand over is left as it is.
    platform::UserDefaults::standard().keepUnreadableFile();
    // The user's saved choice is in place before the updater starts, so its first
    // automatic check happens.
    StandardUpdaterController updaterController(true, services.releaseLookup, [](Updater& updater) {
        restoreAutomaticUpdateChecks(updater, platform::UserDefaults::standard());
    });
    report.step("updater");
    // The application runs without its store when it cannot have one (a full disk): no
    // feature reads or writes scan records, and the window says why. Nothing the first
    // frame shows needs it, so a plain launch opens it once the window has painted.
    std::optional<ScanRecordStore> store;
    const auto openStore = [&store, &report] {
        store = openScanRecordStore(defaultModelStorePath(), platform::wallNow());
        report.step("record-store");
        if (store->failure) {
            std::fprintf(stderr, "Could not create ModelContainer: %s (running without it)\n",
                         store->failureDescription.c_str());
        }
    };
    // Self-test lines must appear as they are written, also when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Fix the dry-run switch before any worker thread can ask for it.
    (void)processExecutionMode();
    if (const auto launchSwitch = firstLaunchSwitch(arguments)) {
        openStore();
        endWith(runLaunchSwitch(*launchSwitch, services.selfTests));
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brivane"));
    QApplication::setOrganizationDomain(QStringLiteral("brivane.com"));
    platform::qt::installQtMainExecutor();
    // The clutter scan and its screens decode images through the platform interface.
    platform::qt::installQtImageDecoder();
    applyDarkAppearance(application);
    report.step("application");

    MainWindow window(productWindowServices(arguments, services, &updaterController.updater()));
    report.step("window");
    // What the first frame does not need waits for it: the store, the launch tasks (on
    // worker threads, which would share the processor with the first paint) and what is
    // said about files that could not be read.
    new AfterFirstPaint(window, [&](bool painted) {
        if (painted) {
            report.step("first-paint");
        }
        openStore();
        startLaunchTasks(services.launchTasks);
        report.step("launch-tasks");
        // The kept files are looked for on disk, so those of a start that ended before its
        // notice showed are told of now; once shown, a notice's files are not named again.
        const StartupFindings findings =
            findStartupFindings(platform::UserDefaults::standard(), defaultModelStorePath());
        if (const auto notice = startupNotice(*store, findings)) {
            QTimer::singleShot(0, &window, [&window, notice = *notice, findings] {
                settings::showStartupNotice(&window, notice);
                recordStartupNoticeShown(platform::UserDefaults::standard(),
                                         defaultModelStorePath(), findings);
            });
        }
        if (seams.windowShown) {
            QTimer::singleShot(0, &window,
                               [&window, shown = std::move(seams.windowShown)] { shown(window); });
        }
    });
    window.show();
    report.step("shown");
    return application.exec();
}

}  // namespace brivane::app
