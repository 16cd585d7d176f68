// Generates a macOS-shaped home folder and system root (browser, application and
// developer caches, logs, Mail, Electron applications, preferences with 40 broken ones:
// over 100,000 files at scale 1), then runs the whole junk scan over it and, in the same
// run, `du -s` over the same top folders, and prints both wall times and their ratio.
// It does so at each scale given on the command line (0.1, 0.5 and 1 by default), and at
// each once more with the broken preferences rewritten just before every scan, so their
// second reading has to wait. Everything lives in a temporary folder that is removed
// afterwards. Then it plans the removal of what the scan selected, and removes it once
// with Chrome's cache unticked, to show each byte is counted once and an unticked finding
// inside a selected folder survives. "--scans N SCALE" generates one tree and only scans
// it N times, for counting the system calls of one scan (strace -c over N = 1 and 2).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "junk/removal/junk_removal_executor.h"
#include "junk/removal/junk_removal_planner.h"
#include "junk/scan/junk_scan_engine.h"
#include "junk/scan/junk_scan_task_list.h"
#include "platform/core/bundle.h"
#include "platform/core/locations.h"
#include "platform/process/process_runner.h"
#include "scan/knowledge_base.h"
#include "scan/path_size_cache.h"
#include "temporary_tree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr int kBrokenPreferences = 40;
constexpr const char* kDu = "/usr/bin/du";

class Generator {
  public:
    Generator(std::string base, double scale) : base_(std::move(base)), scale_(scale) {}

    // `count` files (times the scale, at least one) spread over folders of `perFolder`
    // below `folder`; every `oldEvery`th file (when positive) is dated `oldDays` back.
    void files(const std::string& folder, int count, int perFolder, int oldEvery = 0,
               double oldDays = 0, const std::string& extension = ".dat") {
        count = std::max(1, static_cast<int>(count * scale_));
        for (int i = 0; i < count; ++i) {
            const std::string dir = base_ + "/" + folder + "/" + std::to_string(i / perFolder);
            if (i % perFolder == 0)
                fs::create_directories(dir);
            const std::string path = dir + "/f" + std::to_string(i) + extension;
            write(path, static_cast<std::size_t>((i * 7919) % 6000));
            if (oldEvery > 0 && i % oldEvery == 0)
                age(path, oldDays);
        }
        total_ += count;
    }
    void file(const std::string& relative, std::size_t size) {
        const std::string path = base_ + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        write(path, std::string(size, 'j'));
        ++total_;
    }
    // A preference file with these contents.
    void preference(const std::string& name, const std::string& contents) {
        const std::string folder = base_ + "/Library/Preferences";
        fs::create_directories(folder);
        write(folder + "/" + name + ".plist", contents);
        ++total_;
    }
    int total() const { return total_; }
    double scale() const { return scale_; }

    static void write(const std::string& path, std::string_view contents) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || (!contents.empty() && ::write(fd, contents.data(), contents.size()) !=
                                                static_cast<ssize_t>(contents.size()))) {
            std::perror(path.c_str());
            std::exit(1);
        }
        ::close(fd);
    }

  private:
    void write(const std::string& path, std::size_t size) {
        static const std::string buffer(8192, 'j');
        write(path, std::string_view(buffer).substr(0, size));
    }
    static void age(const std::string& path, double days) {
        const auto when = std::chrono::system_clock::now() -
                          std::chrono::seconds(static_cast<long long>(days * 86400));
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
        const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    std::string base_;
    double scale_;
    int total_ = 0;
};

// Preferences as an application writes them, and the broken ones: cut-off XML, garbage,
// a string at the root, a cut-off binary list. (An empty one would be found too, but the
// scan's size predicate leaves out empty files.)
constexpr const char* kValidPreference =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>WindowFrame</key><string>0 0 800 600</string><key>Launches</key><integer>12"
    "</integer><key>Recent</key><array><string>a</string><string>b</string></array>"
    "</dict></plist>\n";

std::string brokenPreference(int i) {
    switch (i % 4) {
        case 0:
            return std::string(kValidPreference).substr(0, 90);
        case 1:
            return "garbage(\x01\x02{{((";
        case 2:
            return "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>";
        default:
            return std::string("bplist00\xD1\x01\x02", 11);
    }
}

std::string brokenPreferenceName(int i) {
    return "com.vendor.broken" + std::to_string(i);
}

void generatePreferences(Generator& home) {
    const int valid = std::max(1, static_cast<int>(400 * home.scale()));
    for (int i = 0; i < valid; ++i)
        home.preference("com.vendor.app" + std::to_string(i), kValidPreference);
    for (int i = 0; i < kBrokenPreferences; ++i)
        home.preference(brokenPreferenceName(i), brokenPreference(i));
}

// Writes the broken preferences again, as an application rewriting them would: their
// change times are now.
void rewriteBrokenPreferences(const std::string& home) {
    for (int i = 0; i < kBrokenPreferences; ++i) {
        Generator::write(home + "/Library/Preferences/" + brokenPreferenceName(i) + ".plist",
                         brokenPreference(i));
    }
}

int generateHome(Generator& home, Generator& system) {
    home.files("Library/Caches/com.apple.Safari/WebKitCache/Records", 20000, 500);
    home.files("Library/Caches/Google/Chrome/Default/Cache", 4000, 400);
    home.files("Library/Caches/Google/Drive/cache", 300, 100);
    home.files("Library/Application Support/Google/Chrome/Default/Cache/Cache_Data", 12000, 1000);
    home.files("Library/Application Support/Google/Chrome/Default/Code Cache/js", 4000, 500);
    home.files("Library/Caches/Firefox/Profiles/p/cache2/entries", 8000, 1000);
    home.files("Library/Caches/com.spotify.client/Data", 2000, 250);
    home.files("Library/Logs/Apps", 5000, 100, 2, 3, ".log");
    home.files("Library/Logs/DiagnosticReports", 2000, 2000, 3, 1, ".ips");
    home.files("Library/Mail/V10/account/INBOX.mbox/Data/Messages", 15000, 1000, 0, 0, ".emlx");
    home.files("Library/Mail/V10/account/Sent.mbox/Data/Attachments", 3000, 100);
    home.files("Library/Mail/V10/account/Deleted Messages.mbox/Data/Messages", 2000, 500, 0, 0,
               ".emlx");
    home.files("Library/Mail Downloads", 500, 50);
    home.files(".npm/_cacache/content-v2/sha512", 12000, 250);
    home.files(".gradle/caches/modules-2/files-2.1", 8000, 200);
    home.files(".cargo/registry/src/index", 6000, 300);
    home.files(".DocumentRevisions-V100/db-V1", 500, 100);
    for (const char* app : {"Chat", "Editor", "Notes"}) {
        system.file(std::string("Applications/") + app +
                        ".app/Contents/Frameworks/Electron Framework.framework/Electron Framework",
                    4096);
        const std::string support = std::string("Library/Application Support/") + app;
        home.files(support + "/Cache/Cache_Data", 800, 200);
        home.files(support + "/Code Cache/js", 500, 250);
        home.files(support + "/GPUCache", 200, 200);
    }
    system.files("Library/Logs/System", 1000, 100, 2, 5, ".log");
    system.files("Library/Caches/com.apple.coresymbolicationd", 500, 100);
    generatePreferences(home);
    return home.total() + system.total();
}

// Processor seconds (user and system) of this process, or of its waited-for children.
double processorSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 0;
    double processor = 0;
};

Timing runDu(const std::vector<std::string>& folders) {
    brivane::platform::ProcessRequest request;
    request.executable = kDu;
    request.arguments = {"-s", "-B1", "--"};
    request.arguments.insert(request.arguments.end(), folders.begin(), folders.end());
    request.environment = brivane::platform::minimalEnvironment();
    request.timeout = std::chrono::minutes(10);
    const double processor = processorSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    const auto result = brivane::platform::PosixProcessRunner().run(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.exitedWith(0)) {
        std::fprintf(stderr, "du failed: %s\n", result.standardError.c_str());
        std::exit(1);
    }
    return {seconds, processorSeconds(RUSAGE_CHILDREN) - processor};
}

struct ScanRun {
    double seconds = 0;
    double processorSeconds = 0;
    brivane::ScanEngineResult result;
    std::vector<std::pair<double, std::string>> taskSeconds;
};

// Times the task it wraps, so the run can say which tasks bound the scan.
class TimedTask : public brivane::ScanTask {
  public:
    TimedTask(std::shared_ptr<brivane::ScanTask> task, std::mutex& lock,
              std::vector<std::pair<double, std::string>>& times)
        : task_(std::move(task)), lock_(lock), times_(times) {}
    std::string name() const override { return task_->name(); }
    bool isResultAutoselectable() const override { return task_->isResultAutoselectable(); }
    std::vector<brivane::ScanItem> scan(const brivane::ScanProgress& progress) override {
        return task_->scan(progress);
    }
    std::vector<brivane::ScanItem> scanApplyingPredicates(
        const brivane::ScanProgress& progress, const brivane::ScanPredicates& predicates) override {
        const auto start = Clock::now();
        auto items = task_->scanApplyingPredicates(progress, predicates);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard guard(lock_);
        times_.emplace_back(seconds, task_->name());
        return items;
    }

  private:
    std::shared_ptr<brivane::ScanTask> task_;
    std::mutex& lock_;
    std::vector<std::pair<double, std::string>>& times_;
};

ScanRun runScan(const brivane::KnowledgeBase& knowledgeBase) {
    // A fresh size cache each round: the walks themselves are what is timed.
    brivane::PathSizeCache cache;
    brivane::DefaultFilesystemAdapter adapter(cache);
    brivane::JunkScanContext context;
    context.knowledgeBase = &knowledgeBase;
    context.adapter = &adapter;
    ScanRun run;
    std::mutex lock;
    brivane::JunkScanEngine engine([&] {
        std::vector<std::shared_ptr<brivane::ScanTask>> timed;
        for (auto& task : brivane::makeJunkScanTasks(context))
            timed.push_back(std::make_shared<TimedTask>(task, lock, run.taskSeconds));
        return timed;
    });
    const double processor = processorSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    run.result = engine.runFullScan({}, brivane::ScanCancellationToken::make(), false);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.processorSeconds = processorSeconds(RUSAGE_SELF) - processor;
    return run;
}

// A fingerprint of every finding (path below the generated tree, size, default selection,
// privilege, category), independent of the order tasks finished in: two builds that print
// the same one found the same things.
std::uint64_t findingsDigest(const brivane::ScanEngineResult& result, const std::string& tree) {
    std::vector<std::string> lines;
    lines.reserve(result.items.size());
    for (const auto& item : result.items) {
        std::string path = item.url.path();
        if (path.starts_with(tree))
            path.erase(0, tree.size());
        lines.push_back(path + '\t' + std::to_string(item.size) + '\t' +
                        (item.isDefaultSelected ? '1' : '0') +
                        (item.requiresPrivilegedRemoval ? '1' : '0') + '\t' + item.category);
    }
    std::sort(lines.begin(), lines.end());
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (const std::string& line : lines) {
        for (const char c : line + '\n') {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
    }
    return hash;
}

// Shown against planned with everything the scan selected, then a live removal with
// Chrome's cache unticked inside the selected Google folder. False when a check fails.
bool checkNestedFindings(const brivane::ScanEngineResult& result, const std::string& home) {
    const std::string chrome = home + "/Library/Caches/Google/Chrome";
    std::vector<brivane::ScanItem> selected;
    std::int64_t shown = 0;
    bool chromeFound = false;
    for (const auto& item : result.items) {
        chromeFound = chromeFound || item.url.path() == chrome;
        if (item.isDefaultSelected) {
            selected.push_back(item);
            shown += item.size;
        }
    }
    const auto plan = brivane::JunkRemovalPlanner::buildFromScanItems(selected);
    std::printf("all selected: %zu items, %lld bytes shown, %lld bytes planned\n", selected.size(),
                static_cast<long long>(shown), static_cast<long long>(plan.plannedBytes()));
    if (!chromeFound) {
        std::fprintf(stderr, "no Chrome cache finding\n");
        return false;
    }
    std::vector<brivane::ScanItem> kept;
    std::int64_t shownWithoutChrome = 0;
    for (const auto& item : selected) {
        if (item.url.path() != chrome) {
            kept.push_back(item);
            shownWithoutChrome += item.size;
        }
    }
    const auto partial =
        brivane::JunkRemovalPlanner::buildFromScanItems(kept, {brivane::platform::FileURL(chrome)});
    const auto report = brivane::JunkRemovalExecutor::run(
        partial, "bench", brivane::RemovalMode::permanent,
        brivane::RunningAppStance::skipRunningThirdPartyApps, 4,
        brivane::ScanCancellationToken::make(), brivane::JunkRemovalExecutorEnvironment::live());
    const bool chromeStays = fs::exists(chrome + "/Default/Cache");
    const bool driveGone = !fs::exists(home + "/Library/Caches/Google/Drive");
    std::printf(
        "Chrome Cache unticked: %lld bytes shown, %lld bytes planned, %zu removed; Chrome's "
        "cache %s, the rest of Google %s\n",
        static_cast<long long>(shownWithoutChrome), static_cast<long long>(partial.plannedBytes()),
        report.successfulItems().size(), chromeStays ? "stays" : "GONE",
        driveGone ? "removed" : "STILL THERE");
    return shown == plan.plannedBytes() && shownWithoutChrome == partial.plannedBytes() &&
           chromeStays && driveGone;
}

// Medians over the rounds of one way of running.
struct RoundFigures {
    Timing scan;
    Timing du;
};

struct ScaleFigures {
    double scale = 0;
    int files = 0;
    RoundFigures atRest;
    RoundFigures rewritten;
    std::size_t brokenFound = 0;
    std::uint64_t digest = 0;
};

// Median scan and du times over the rounds; with `fresh`, the broken preferences are
// rewritten before each scan. False when two rounds found different things.
bool timeRounds(const brivane::KnowledgeBase& knowledgeBase, const ScanRun& warm,
                const std::vector<std::string>& topFolders, const std::string& home,
                const std::string& tree, bool fresh, RoundFigures& figures) {
    const std::uint64_t expected = findingsDigest(warm.result, tree);
    std::vector<double> scanSeconds;
    std::vector<double> scanProcessor;
    std::vector<double> duSeconds;
    std::vector<double> duProcessor;
    std::vector<std::pair<double, std::string>> slowest;
    for (int round = 0; round < kRounds; ++round) {
        if (fresh)
            rewriteBrokenPreferences(home);
        const ScanRun run = runScan(knowledgeBase);
        scanSeconds.push_back(run.seconds);
        scanProcessor.push_back(run.processorSeconds);
        slowest = run.taskSeconds;
        if (run.result.items.size() != warm.result.items.size() ||
            run.result.totalSize != warm.result.totalSize ||
            findingsDigest(run.result, tree) != expected) {
            std::fprintf(stderr, "scans differ between rounds\n");
            return false;
        }
        const Timing du = runDu(topFolders);
        duSeconds.push_back(du.wall);
        duProcessor.push_back(du.processor);
    }
    figures.scan = {brivane::bench::medianOf(scanSeconds), brivane::bench::medianOf(scanProcessor)};
    figures.du = {brivane::bench::medianOf(duSeconds), brivane::bench::medianOf(duProcessor)};
    std::printf(
        "  %s: junk scan %.3fs (processor %.3fs), du -s over %zu folders %.3fs (processor "
        "%.3fs), ratio scan/du %.2f\n",
        fresh ? "broken preferences just rewritten" : "broken preferences at rest",
        figures.scan.wall, figures.scan.processor, topFolders.size(), figures.du.wall,
        figures.du.processor, figures.scan.wall / figures.du.wall);
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("    slowest tasks (last round):");
    for (std::size_t i = 0; i < std::min<std::size_t>(4, slowest.size()); ++i)
        std::printf(" %s %.3fs%s", slowest[i].second.c_str(), slowest[i].first, i < 3 ? "," : "\n");
    return true;
}

// Makes the generated home and system root below `tree` the process's own; returns the home.
std::string generateTree(const brivane::bench::TemporaryTree& tree, ScaleFigures& figures) {
    const std::string home = tree.path() + "/home";
    const std::string root = tree.path() + "/root";
    fs::create_directories(home);
    fs::create_directories(root);
    ::setenv("HOME", home.c_str(), 1);
    brivane::platform::setSystemRoot(root);

    const auto generationStart = Clock::now();
    Generator homeFiles(home, figures.scale);
    Generator systemFiles(root, figures.scale);
    figures.files = generateHome(homeFiles, systemFiles);
    std::printf("scale %.2f: generated %d files in %.1fs\n", figures.scale, figures.files,
                std::chrono::duration<double>(Clock::now() - generationStart).count());
    return home;
}

// Only `scans` scans, untimed, and the fingerprint: counting system calls over runs of one
// and of two scans gives those of one scan alone.
bool countScans(const brivane::KnowledgeBase& knowledgeBase, double scale, int scans) {
    brivane::bench::TemporaryTree tree("brivane-junk-bench");
    ScaleFigures figures;
    figures.scale = scale;
    generateTree(tree, figures);
    for (int i = 0; i < scans; ++i) {
        const ScanRun run = runScan(knowledgeBase);
        std::printf("  scan %d: %zu findings, fingerprint %018llx, %.3fs (processor %.3fs)\n",
                    i + 1, run.result.items.size(),
                    static_cast<unsigned long long>(findingsDigest(run.result, tree.path())),
                    run.seconds, run.processorSeconds);
    }
    return true;
}

bool runAtScale(const brivane::KnowledgeBase& knowledgeBase, ScaleFigures& figures) {
    brivane::bench::TemporaryTree tree("brivane-junk-bench");
    const std::string home = generateTree(tree, figures);
    const std::string root = tree.path() + "/root";

    // The top folders the generator filled, which are the ones the scan reads.
    std::vector<std::string> topFolders;
    for (const char* folder : {"Library/Caches", "Library/Application Support", "Library/Logs",
                               "Library/Mail", "Library/Mail Downloads", "Library/Preferences",
                               ".npm", ".gradle", ".cargo", ".DocumentRevisions-V100"}) {
        topFolders.push_back(home + "/" + folder);
    }
    for (const char* folder : {"Applications", "Library/Logs", "Library/Caches"})
        topFolders.push_back(root + "/" + folder);

    // One untimed pass of each so both read a warm cache.
    const ScanRun warm = runScan(knowledgeBase);
    runDu(topFolders);
    const std::string preferences = home + "/Library/Preferences/";
    figures.brokenFound = static_cast<std::size_t>(std::count_if(
        warm.result.items.begin(), warm.result.items.end(),
        [&](const brivane::ScanItem& item) { return item.url.path().starts_with(preferences); }));
    std::printf(
        "  junk scan: %zu findings (%zu broken preferences of %d), %lld bytes selected "
        "(%s)\n",
        warm.result.items.size(), figures.brokenFound, kBrokenPreferences,
        static_cast<long long>(warm.result.totalSize), warm.result.summaryLine1.c_str());
    figures.digest = findingsDigest(warm.result, tree.path());
    if (!timeRounds(knowledgeBase, warm, topFolders, home, tree.path(), false, figures.atRest) ||
        !timeRounds(knowledgeBase, warm, topFolders, home, tree.path(), true, figures.rewritten)) {
        return false;
    }
    return checkNestedFindings(warm.result, home) &&
           figures.brokenFound == static_cast<std::size_t>(kBrokenPreferences);
}

}  // namespace

int main(int argc, char** argv) {
    if (::access(kDu, X_OK) != 0) {
        std::fprintf(stderr, "%s is missing\n", kDu);
        return 1;
    }
    const brivane::KnowledgeBase knowledgeBase(brivane::platform::Bundle::main());
    // "--scans N SCALE": N scans of one tree and nothing else, for counting system calls.
    if (argc == 4 && std::string_view(argv[1]) == "--scans")
        return countScans(knowledgeBase, std::atof(argv[3]), std::atoi(argv[2])) ? 0 : 1;
    std::vector<double> scales;
    for (int i = 1; i < argc; ++i)
        scales.push_back(std::atof(argv[i]));
    if (scales.empty())
        scales = {0.1, 0.5, 1};

    std::vector<ScaleFigures> all;
    bool ok = true;
    for (double scale : scales) {
        ScaleFigures figures;
        figures.scale = scale;
        ok = runAtScale(knowledgeBase, figures) && ok;
        all.push_back(figures);
    }
    std::printf(
        "\nmedians of %d rounds, wall seconds (goal: scan/du at most 0.60 at every scale); "
        "rewritten: the broken preferences written again just before each scan\n",
        kRounds);
    std::printf("%6s %8s %8s %8s %8s %11s %8s %14s %18s\n", "scale", "files", "scan", "du",
                "scan/du", "rewritten", "scan/du", "processor s/du", "findings");
    for (const ScaleFigures& f : all) {
        std::printf("%6.2f %8d %8.3f %8.3f %8.2f %11.3f %8.2f %8.3f/%.3f %018llx\n", f.scale,
                    f.files, f.atRest.scan.wall, f.atRest.du.wall,
                    f.atRest.scan.wall / f.atRest.du.wall, f.rewritten.scan.wall,
                    f.rewritten.scan.wall / f.rewritten.du.wall, f.atRest.scan.processor,
                    f.atRest.du.processor, static_cast<unsigned long long>(f.digest));
    }
    return ok ? 0 : 1;
}
