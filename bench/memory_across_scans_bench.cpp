// Resident memory across repeated scans in one process, as a user who scans again and
// again without quitting would see it. Over a generated home (caches, logs, Downloads
// with duplicates and large files, preferences, applications) it runs the Smart Care scan
// ten times, then each feature's own scan ten times, and prints the resident set after
// each scan and after the results are left (Start Over, or the page's reset), with the
// anonymous part of what is left: the rest maps the libraries' and the fonts' files.
// Growth past the first scan is what the bench is for: each later scan should cost next
// to nothing once its predecessor's results are freed.
//
// --window runs the same rounds through the product's window, offscreen: Smart Care's
// scan from the hero button, its review painted and each module's detail opened and
// closed, then Start Over; each feature's page opened, scanned from the hero button, its
// review and manager painted, then reset and left for the dashboard. The screens, their
// pictures and the detail's view models count then too; after each leave it prints the
// widgets alive, the still layers' pictures and the blurred shadows kept. The frame clock
// is frozen and stepped a sixtieth of a second at a time, so every animation runs through
// the frames it would on screen without waiting on the wall clock.
//
// --exit-held ends the process without tearing anything down, so that a heap profiler
// (heaptrack) lists all that is still held after the last round as leaked.
//
//   memory_across_scans_bench [--rounds N] [--scale S] [--only smartcare,junk,...] [--window]
//                             [--exit-held]
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/appearance.h"
#include "app/application_entry.h"
#include "app/kit/frame_clock.h"
#include "app/kit/painting.h"
#include "app/kit/still_layers.h"
#include "app/main_window.h"
#include "app/smart_care_pages.h"
#include "applications/ui/applications_feature_module.h"
#include "applications/viewmodel/applications_view_model.h"
#include "clutter/ui/clutter_feature_module.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/ui/junk_feature_module.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "performance/ui/performance_feature_module.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/core/bundle.h"
#include "platform/core/locations.h"
#include "platform/dispatch/main_queue.h"
#include "platform/qt/qt_image_decoder.h"
#include "platform/qt/qt_main_executor.h"
#include "scan/knowledge_base.h"
#include "smartcare/smart_care_scanner.h"
#include "temporary_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kScanLimit = 600s;

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void writeFile(const std::string& path, std::size_t bytes, char fill = 'x') {
    writeText(path, std::string(bytes, fill));
}

// A home a little like a used one: a few thousand findings for junk, duplicate and large
// files for clutter, a handful of applications.
void generateHome(const std::string& home, const std::string& system, double scale) {
    const auto count = [&](int n) { return std::max(1, static_cast<int>(n * scale)); };
    for (int app = 0; app < count(40); ++app) {
        const std::string caches = home + "/Library/Caches/com.example.app" + std::to_string(app);
        for (int i = 0; i < count(60); ++i)
            writeFile(caches + "/d" + std::to_string(i % 6) + "/f" + std::to_string(i), 2048);
        writeFile(home + "/Library/Logs/App" + std::to_string(app) + "/old.log", 4096);
    }
    for (int i = 0; i < count(300); ++i) {
        // Pairs of copies, and many files of one size that differ in their last byte.
        const std::string folder = home + "/Downloads/set" + std::to_string(i % 10);
        writeFile(folder + "/copy-a-" + std::to_string(i) + ".bin", 40000, char('a' + i % 20));
        writeFile(folder + "/copy-b-" + std::to_string(i) + ".bin", 40000, char('a' + i % 20));
        writeFile(folder + "/lone-" + std::to_string(i) + ".bin", 40000, char('A' + i % 26));
    }
    for (int i = 0; i < count(8); ++i)
        writeFile(home + "/Documents/large" + std::to_string(i) + ".iso", 60 << 20, 'L');
    for (int i = 0; i < count(20); ++i) {
        const std::string app = system + "/Applications/Example" + std::to_string(i) + ".app";
        writeText(app + "/Contents/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier"
                  "</key><string>com.example.app" +
                      std::to_string(i) + "</string></dict></plist>");
        writeFile(app + "/Contents/MacOS/Example", 100000);
        writeFile(
            home + "/Library/Application Support/com.example.app" + std::to_string(i) + "/state",
            8192);
    }
    fs::create_directories(home + "/Library/Preferences");
}

// Resident memory in MiB, after handing freed pages back, so what is counted is held.
double residentMiB() {
    ::malloc_trim(0);
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Of it, the anonymous part (the heap, the threads' stacks): the rest maps files, the code
// and data of the libraries as far as they ran and the fonts read, which stays mapped once
// touched and which the system takes back itself when it needs the room.
double anonymousMiB() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Anonymous:", 0) == 0)
            return std::atof(line.c_str() + 10) / 1024.0;
    }
    return 0;
}

bool runUntil(const std::function<bool()>& done) {
    return brivane::platform::runMainQueueUntil(done, kScanLimit);
}

struct Feature {
    std::string name;
    std::function<void()> scan;   // starts a scan and runs until it has its results
    std::function<void()> leave;  // what the user does to leave them: Start Over or reset
};

std::vector<Feature> features() {
    using namespace brivane;
    std::vector<Feature> list;

    auto smartCare = std::make_shared<std::shared_ptr<SmartCareScanner>>();
    list.push_back({"smartcare",
                    [smartCare] {
                        if (!*smartCare) {
                            *smartCare = SmartCareScanner::makeDefault();
                            (*smartCare)->minimumModuleDuration = 0s;
                            (*smartCare)->preflightDuration = 0s;
                        }
                        auto& scanner = **smartCare;
                        scanner.startScan();
                        runUntil([&] {
                            const auto kind = scanner.state().kind;
                            return kind == SmartCareState::Case::reviewing ||
                                   kind == SmartCareState::Case::done ||
                                   kind == SmartCareState::Case::error;
                        });
                    },
                    [smartCare] {
                        (*smartCare)->reset();
                        // Lets the modules' cancelled work hop back and drop what it held.
                        brivane::platform::runMainQueueUntil([] { return false; }, 200ms);
                    }});

    auto junk = std::make_shared<std::shared_ptr<JunkCleanupViewModel>>();
    list.push_back({"junk",
                    [junk] {
                        if (!*junk)
                            *junk = JunkCleanupViewModel::create();
                        auto& model = **junk;
                        model.startScan();
                        runUntil([&] {
                            const auto kind = model.state().kind;
                            return !model.isScanRunning() &&
                                   (kind == JunkCleanupState::Case::review ||
                                    kind == JunkCleanupState::Case::failed);
                        });
                    },
                    [junk] { (*junk)->resetScan(); }});

    auto clutter = std::make_shared<std::shared_ptr<ClutterViewModel>>();
    list.push_back({"clutter",
                    [clutter] {
                        if (!*clutter)
                            *clutter = ClutterViewModel::make();
                        auto& model = **clutter;
                        model.startScan();
                        runUntil([&] {
                            return model.state().is<ClutterState::Review>() ||
                                   model.state().is<ClutterState::Failed>();
                        });
                    },
                    [clutter] { (*clutter)->resetScan(); }});

    auto applications = std::make_shared<std::shared_ptr<ApplicationsViewModel>>();
    list.push_back({"applications",
                    [applications] {
                        if (!*applications)
                            *applications = ApplicationsViewModel::make();
                        auto& model = **applications;
                        model.startScan();
                        runUntil([&] {
                            const auto kind = model.state().kind;
                            return kind == ApplicationsState::Case::review ||
                                   kind == ApplicationsState::Case::failed;
                        });
                    },
                    [applications] { (*applications)->resetToIdle(); }});

    auto performance = std::make_shared<std::shared_ptr<PerformanceOptimizationViewModel>>();
    list.push_back({"performance",
                    [performance] {
                        if (!*performance)
                            *performance = PerformanceOptimizationViewModel::create();
                        auto& model = **performance;
                        model.startScan();
                        runUntil([&] {
                            return model.state().is(PerformanceOptimizationState::Case::review) ||
                                   model.state().is(PerformanceOptimizationState::Case::failed);
                        });
                    },
                    [performance] { (*performance)->resetToIdle(); }});
    return list;
}

// The window's rounds. The main queue runs on Qt's event loop, as in the application.

void runEventLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr double kFrame = 1.0 / 60;

// Queued work runs and every animation reaches its end, stepped frame by frame as on
// screen (each frame of a spring may paint, and keep, something of its own); what went at
// the end of an animation is let go, as the event loop would.
void settle() {
    for (int frame = 0; frame < 120; ++frame) {
        brivane::kit::FrameClock::shared().advance(kFrame);
        QApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop in short slices, a frame stepped between them, until `done`.
bool settleUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kScanLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        brivane::kit::FrameClock::shared().advance(kFrame);
        runEventLoopFor(10);
    }
    settle();
    return true;
}

// The window paints what it shows, as on screen.
void paint(QWidget& window) {
    settle();
    (void)window.grab();
    settle();
}

class WindowRounds {
  public:
    WindowRounds() {
        using namespace brivane;
        kit::FrameClock::shared().freeze(100);
        auto services = app::productWindowServices({"brivane"}, app::AppServices{}, nullptr);
        // The product's scanner, without the pauses that keep each module on screen.
        app::plugInSmartCare(services, [this] {
            auto scanner = SmartCareScanner::makeDefault();
            scanner->minimumModuleDuration = 0s;
            scanner->preflightDuration = 0s;
            scanner_ = scanner;
            return scanner;
        });
        window_ = std::make_unique<app::MainWindow>(std::move(services));
        window_->resize(app::kDefaultWindowWidth, app::kDefaultWindowHeight);
        window_->show();
        settle();
    }

    std::vector<Feature> features() {
        using namespace brivane;
        std::vector<Feature> list;
        list.push_back({"smartcare", [this] { smartCareScan(); },
                        [this] {
                            // Start Over: the results go and the dashboard shows.
                            window_->shellView().modules().scanner->reset();
                            window_->router().setCurrentState(AppState::dashboard);
                            settle();
                        }});
        const auto& modules = window_->shellView().modules();
        list.push_back({"junk",
                        [this, &modules] {
                            scanToReview(AppSidebarItem::systemJunk, *modules.junk);
                            if (auto junk = std::dynamic_pointer_cast<junk::ui::JunkFeatureModule>(
                                    modules.junk))
                                junk->model()->openManagerForAllCategories();
                            paint(*window_);
                        },
                        [this, &modules] { leave(*modules.junk); }});
        list.push_back({"clutter",
                        [this, &modules] {
                            scanToReview(AppSidebarItem::clutter, *modules.clutter);
                            if (auto clutter = clutter_ui::clutterViewModelOf(*modules.clutter))
                                clutter->openManager(ClutterManagerCategory::duplicates);
                            paint(*window_);
                        },
                        [this, &modules] { leave(*modules.clutter); }});
        list.push_back(
            {"applications",
             [this, &modules] {
                 scanToReview(AppSidebarItem::applications, *modules.applications);
                 if (auto* applications = dynamic_cast<apps_ui::ApplicationsFeatureModule*>(
                         modules.applications.get()))
                     applications->viewModel().openManager(ApplicationsManagerCategory::leftovers);
                 paint(*window_);
             },
             [this, &modules] { leave(*modules.applications); }});
        list.push_back(
            {"performance",
             [this, &modules] {
                 scanToReview(AppSidebarItem::performance, *modules.performance);
                 if (auto performance =
                         std::dynamic_pointer_cast<performance::ui::PerformanceFeatureModule>(
                             modules.performance))
                     performance->model()->openDetail(PerformanceDetailCategory::maintenance);
                 paint(*window_);
             },
             [this, &modules] { leave(*modules.performance); }});
        return list;
    }

  private:
    void show(brivane::AppSidebarItem item) {
        window_->router().setSelectedSidebarItem(item);
        if (const auto theme = brivane::theme(item))
            window_->router().setCurrentTheme(*theme);
        window_->router().setCurrentState(brivane::AppState::dashboard);
        settle();
    }

    // The hero button's scan, its review painted, then each module's findings opened and
    // closed again.
    void smartCareScan() {
        using brivane::SmartCareState;
        show(brivane::AppSidebarItem::smartCare);
        window_->heroController().handleTap();
        const auto scanner = scanner_.lock();
        if (!scanner || !settleUntil([&] {
                const auto kind = scanner->state().kind;
                return kind == SmartCareState::Case::reviewing ||
                       kind == SmartCareState::Case::done || kind == SmartCareState::Case::error;
            })) {
            std::fprintf(stderr, "Smart Care did not reach its review\n");
            std::exit(1);
        }
        paint(*window_);
        auto& session = *window_->shellView().modules().scanner;
        for (const auto& module : scanner->modules()) {
            if (!session.hasScanResult(*module))
                continue;
            window_->shellView().openModuleDetail(module);
            paint(*window_);
            window_->shellView().closeSmartCareDetail();
            settle();
        }
    }

    void scanToReview(brivane::AppSidebarItem item, brivane::shell::FeatureModule& module) {
        using brivane::shell::ModuleState;
        show(item);
        window_->heroController().handleTap();
        if (!settleUntil([&] {
                return module.state() == ModuleState::review ||
                       module.state() == ModuleState::failed;
            })) {
            std::fprintf(stderr, "a feature's scan did not reach its review\n");
            std::exit(1);
        }
        paint(*window_);
    }

    // The page's reset, then the dashboard of Smart Care: the page is left.
    void leave(brivane::shell::FeatureModule& module) {
        module.resetToIdle();
        settle();
        show(brivane::AppSidebarItem::smartCare);
    }

    std::weak_ptr<brivane::SmartCareScanner> scanner_;
    std::unique_ptr<brivane::app::MainWindow> window_;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 10;
    double scale = 1;
    std::string only;
    bool window = false;
    bool exitHeld = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--window" || option == "--exit-held") {
            (option == "--window" ? window : exitHeld) = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        ++i;
        if (option == "--rounds")
            rounds = std::atoi(argv[i]);
        else if (option == "--scale")
            scale = std::atof(argv[i]);
        else if (option == "--only")
            only = argv[i];
    }

    brivane::bench::TemporaryTree tree("brivane-memory-bench");
    const std::string home = tree.path() + "/home";
    const std::string system = tree.path() + "/system";
    fs::create_directories(home);
    fs::create_directories(system);
    generateHome(home, system, scale);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    brivane::platform::setSystemRoot(system);
    brivane::KnowledgeBase::shared();

    std::unique_ptr<QApplication> application;
    std::unique_ptr<WindowRounds> windowRounds;
    if (window) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application = std::make_unique<QApplication>(argc, argv);
        brivane::platform::qt::installQtMainExecutor();
        brivane::platform::qt::installQtImageDecoder();
        brivane::app::applyDarkAppearance(*application);
        windowRounds = std::make_unique<WindowRounds>();
    }

    // What is left after the results are: the anonymous resident memory and, in the window,
    // the widgets, the still layers' pictures and the blurred shadows kept.
    const auto held = [window] {
        char text[80];
        if (!window) {
            std::snprintf(text, sizeof text, " %9.1f", anonymousMiB());
            return std::string(text);
        }
        std::snprintf(text, sizeof text, " %9.1f %8d %9.1f %9.1f", anonymousMiB(),
                      static_cast<int>(QApplication::allWidgets().size()),
                      static_cast<double>(brivane::kit::StillLayers::allPictureBytes()) / (1 << 20),
                      static_cast<double>(brivane::kit::shadowCacheBytes()) / (1 << 20));
        return std::string(text);
    };
    std::printf("%-13s %5s %12s %12s%s\n", "scan", "round", "after scan", "after leave",
                window ? "  anon/MiB  widgets layers/MiB shadows/MiB" : "  anon/MiB");
    std::printf("%-13s %5s %12.1f %12s%s\n", "start", "-", residentMiB(), "-", held().c_str());
    for (auto& feature : window ? windowRounds->features() : features()) {
        if (!only.empty() && ("," + only + ",").find("," + feature.name + ",") == std::string::npos)
            continue;
        double first = 0, last = 0;
        for (int round = 1; round <= rounds; ++round) {
            feature.scan();
            const double scanned = residentMiB();
            feature.leave();
            const double left = residentMiB();
            if (round == 1)
                first = scanned;
            last = scanned;
            std::printf("%-13s %5d %12.1f %12.1f%s\n", feature.name.c_str(), round, scanned, left,
                        held().c_str());
            std::fflush(stdout);
        }
        std::printf("%-13s growth after the first scan: %.2f MiB a scan\n", feature.name.c_str(),
                    rounds > 1 ? (last - first) / (rounds - 1) : 0.0);
    }
    if (exitHeld) {
        std::error_code ignored;
        fs::remove_all(tree.path(), ignored);
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 0;
}
