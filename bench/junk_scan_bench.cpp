// Generates a macOS-shaped home folder and system root (browser, application and
// developer caches, logs, Mail, Electron applications: over 100,000 files), then runs
// the whole junk scan over it and, in the same run, `du -s` over the same top folders,
// and prints both wall times and their ratio. Everything lives in a temporary folder
// that is removed afterwards. Then it plans the removal of what the scan selected, and
// removes it once with Chrome's cache unticked, to show each byte is counted once and an
// unticked finding inside a selected folder survives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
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
constexpr const char* kDu = "/usr/bin/du";

class Generator {
  public:
    explicit Generator(std::string base) : base_(std::move(base)) {}

    // `count` files spread over folders of `perFolder` below `folder`; every `oldEvery`th
    // file (when positive) is dated `oldDays` back.
    void files(const std::string& folder, int count, int perFolder, int oldEvery = 0,
               double oldDays = 0, const std::string& extension = ".dat") {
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
        write(path, size);
        ++total_;
    }
    int total() const { return total_; }

  private:
    void write(const std::string& path, std::size_t size) {
        static const std::string buffer(8192, 'j');
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 ||
            (size > 0 && ::write(fd, buffer.data(), size) != static_cast<ssize_t>(size))) {
            std::perror(path.c_str());
            std::exit(1);
        }
        ::close(fd);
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
    int total_ = 0;
};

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
    return home.total() + system.total();
}

double runDu(const std::vector<std::string>& folders) {
    brivane::platform::ProcessRequest request;
    request.executable = kDu;
    request.arguments = {"-s", "-B1", "--"};
    request.arguments.insert(request.arguments.end(), folders.begin(), folders.end());
    request.environment = brivane::platform::minimalEnvironment();
    request.timeout = std::chrono::minutes(10);
    const auto start = Clock::now();
    const auto result = brivane::platform::PosixProcessRunner().run(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.exitedWith(0)) {
        std::fprintf(stderr, "du failed: %s\n", result.standardError.c_str());
        std::exit(1);
    }
    return seconds;
}

struct ScanRun {
    double seconds = 0;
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
    const auto start = Clock::now();
    run.result = engine.runFullScan({}, brivane::ScanCancellationToken::make(), false);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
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

}  // namespace

int main() {
    if (::access(kDu, X_OK) != 0) {
        std::fprintf(stderr, "%s is missing\n", kDu);
        return 1;
    }
    brivane::bench::TemporaryTree tree("brivane-junk-bench");
    const std::string home = tree.path() + "/home";
    const std::string root = tree.path() + "/root";
    fs::create_directories(home);
    fs::create_directories(root);
    ::setenv("HOME", home.c_str(), 1);
    brivane::platform::setSystemRoot(root);

    const auto generationStart = Clock::now();
    Generator homeFiles(home);
    Generator systemFiles(root);
    const int files = generateHome(homeFiles, systemFiles);
    std::printf("generated %d files in %.1fs\n", files,
                std::chrono::duration<double>(Clock::now() - generationStart).count());

    // The top folders the generator filled, which are the ones the scan reads.
    std::vector<std::string> topFolders;
    for (const char* folder :
         {"Library/Caches", "Library/Application Support", "Library/Logs", "Library/Mail",
          "Library/Mail Downloads", ".npm", ".gradle", ".cargo", ".DocumentRevisions-V100"}) {
        topFolders.push_back(home + "/" + folder);
    }
    for (const char* folder : {"Applications", "Library/Logs", "Library/Caches"})
        topFolders.push_back(root + "/" + folder);

    const brivane::KnowledgeBase knowledgeBase(brivane::platform::Bundle::main());
    // One untimed pass of each so both read a warm cache.
    const ScanRun warm = runScan(knowledgeBase);
    runDu(topFolders);

    std::vector<double> scanSeconds;
    std::vector<double> duSeconds;
    std::vector<std::pair<double, std::string>> slowest;
    for (int round = 0; round < kRounds; ++round) {
        const ScanRun run = runScan(knowledgeBase);
        scanSeconds.push_back(run.seconds);
        slowest = run.taskSeconds;
        if (run.result.items.size() != warm.result.items.size() ||
            run.result.totalSize != warm.result.totalSize) {
            std::fprintf(stderr, "scans differ between rounds\n");
            return 1;
        }
        duSeconds.push_back(runDu(topFolders));
    }

    const double scanTime = brivane::bench::medianOf(scanSeconds);
    const double duTime = brivane::bench::medianOf(duSeconds);
    std::printf("junk scan: %zu findings, %lld bytes selected (%s)\n", warm.result.items.size(),
                static_cast<long long>(warm.result.totalSize), warm.result.summaryLine1.c_str());
    std::printf(
        "median of %d rounds: junk scan %.3fs, du -s over %zu folders %.3fs, ratio scan/du %.2f\n",
        kRounds, scanTime, topFolders.size(), duTime, scanTime / duTime);
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("slowest tasks (last round):");
    for (std::size_t i = 0; i < std::min<std::size_t>(4, slowest.size()); ++i)
        std::printf(" %s %.3fs%s", slowest[i].second.c_str(), slowest[i].first, i < 3 ? "," : "\n");
    return checkNestedFindings(warm.result, home) ? 0 : 1;
}
