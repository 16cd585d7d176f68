// A junk removal of 1,000, 2,000 and 4,000 small caches whose home fills up from the
// quarter of the run on, against the same run on a roomy home. Each home is a tmpfs the
// bench mounts (it must run as root): 16 MiB for the full one, 1 GiB for the roomy one.
// From the quarter on, another writer fills the small home and takes whatever frees up.
// Prints each run's time, how many items it removed, how it ended and what the next start
// reads of it: the full runs should take about as long as the roomy ones and grow with the
// run's size, not its square.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/junk_removal_executor.h"
#include "junk/removal/junk_removal_planner.h"
#include "junk/viewmodel/junk_removal_history_texts.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using namespace brivane;

using testing::DiskFiller;
using testing::SmallDisk;

struct Figures {
    double milliseconds = 0;
    std::int64_t removed = 0;
    std::string ending;
    // What the next start reads of the run: its history row's status, and whether it
    // takes the run for one that ended unexpectedly.
    std::string history;
};

Figures runOnce(const std::string& home, int count, bool fillUp) {
    const SmallDisk disk(home, fillUp ? "size=16m" : "size=1g");
    if (!disk.mounted()) {
        std::fprintf(stderr, "cannot mount a tmpfs at %s: %s (run as root)\n", home.c_str(),
                     disk.error().c_str());
        std::exit(1);
    }
    std::vector<JunkRemovalCandidate> candidates;
    const std::string folder = home + "/Library/Caches/com.example.bench";
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/f" + std::to_string(i);
        std::ofstream(path, std::ios::binary) << std::string(100, 'x');
        JunkRemovalCandidate c;
        c.url = platform::FileURL(path);
        c.displayName = "f" + std::to_string(i);
        c.estimatedBytes = 100;
        c.group = c.category = "Caches";
        c.sourceIndex = i;
        RemovalClassification classification;
        classification.contentClass = RemovalContentClass::regenerableJunk;
        classification.recoverability = Recoverability::systemRegenerates;
        classification.reason = RemovalReason::userCache;
        classification.confidence = ClassificationConfidence::high;
        c.classification = classification;
        candidates.push_back(std::move(c));
    }
    const JunkRemovalPlan plan = JunkRemovalPlanner::build(candidates);

    JunkRemovalExecutorEnvironment environment = JunkRemovalExecutorEnvironment::live();
    environment.executionMode = ExecutionMode::live;
    environment.auditSink = std::make_shared<JunkRemovalAuditStore>(
        home + "/Library/Logs/Brivane/junk-removal-audit.jsonl", [] { return "salt"; });
    DiskFiller filler(home + "/filler");
    const std::size_t fillFrom = static_cast<std::size_t>(count) / 4;

    const auto start = bench::Clock::now();
    const auto report = JunkRemovalExecutor::run(
        plan, "junk.Caches", RemovalMode::permanent, RunningAppStance::qvxParityDeleteAnyway,
        JunkRemovalExecutor::kDefaultMaxInFlight, ScanCancellationToken::make(), environment,
        [&](std::size_t index, const JunkRemovalPlanItem&) {
            if (fillUp && index >= fillFrom)
                filler.fill();
        });
    Figures figures;
    figures.milliseconds = bench::millisecondsSince(start);
    for (const auto& outcome : report.itemOutcomes)
        figures.removed += outcome.kind == JunkRemovalOutcomeKind::removed ? 1 : 0;
    figures.ending = std::string(rawValue(report.terminationReason)) +
                     (report.journalComplete ? "" : ", journal incomplete");
    environment.auditSink.reset();
    const std::string journal = home + "/Library/Logs/Brivane/junk-removal-audit.jsonl";
    const auto runs = JunkRemovalAuditReconciler::recentRuns(journal, 1);
    figures.history = runs.empty() ? "no history row" : removalRunStatusText(runs[0]);
    const auto interrupted = JunkRemovalAuditReconciler::interruptedRuns(
        JunkRemovalAuditReconciler::readJournalHistory(journal), {});
    if (!interrupted.empty())
        figures.history += ", read as " + interruptedRunsTitle();
    return figures;
}

}  // namespace

int main() {
    char scratch[] = "/tmp/junk-full-disk-bench-XXXXXX";
    if (::mkdtemp(scratch) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string home = std::string(scratch) + "/home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);

    std::printf("%6s  %-6s  %10s  %8s  %-24s  %s\n", "items", "home", "ms", "removed", "ended",
                "after a restart");
    for (const int count : {1000, 2000, 4000}) {
        for (const bool fillUp : {false, true}) {
            const Figures figures = runOnce(home, count, fillUp);
            std::printf("%6d  %-6s  %10.1f  %8lld  %-24s  %s\n", count, fillUp ? "fills" : "roomy",
                        figures.milliseconds, static_cast<long long>(figures.removed),
                        figures.ending.c_str(), figures.history.c_str());
            std::fflush(stdout);
        }
    }
    fs::remove_all(scratch);
    return 0;
}
