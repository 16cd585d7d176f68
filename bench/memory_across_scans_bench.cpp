// Resident memory across repeated scans in one process, as a user who scans again and
// again without quitting would see it. Over a generated home (caches, logs, Downloads
// with duplicates and large files, preferences, applications) it runs the Smart Care scan
// ten times, then each feature's own scan ten times, and prints the resident set after
// each scan and after the results are left (Start Over, or the page's reset). Growth
// past the first scan is what the bench is for: each later scan should cost next to
// nothing once its predecessor's results are freed.
//
//   memory_across_scans_bench [--rounds N] [--scale S] [--only smartcare,junk,...]
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applications/viewmodel/applications_view_model.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/core/bundle.h"
#include "platform/core/locations.h"
#include "platform/dispatch/main_queue.h"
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

}  // namespace

int main(int argc, char** argv) {
    int rounds = 10;
    double scale = 1;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--scale")
            scale = std::atof(argv[i + 1]);
        else if (option == "--only")
            only = argv[i + 1];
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

    std::printf("%-13s %5s %12s %12s\n", "scan", "round", "after scan", "after leave");
    std::printf("%-13s %5s %12.1f %12s\n", "start", "-", residentMiB(), "-");
    for (auto& feature : features()) {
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
            std::printf("%-13s %5d %12.1f %12.1f\n", feature.name.c_str(), round, scanned, left);
            std::fflush(stdout);
        }
        std::printf("%-13s growth after the first scan: %.2f MiB a scan\n", feature.name.c_str(),
                    rounds > 1 ? (last - first) / (rounds - 1) : 0.0);
    }
    return 0;
}
