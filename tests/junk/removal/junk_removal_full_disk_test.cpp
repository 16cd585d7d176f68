// Removal runs whose journal runs out of room: on a small tmpfs the test mounts (skipped
// with a message where it cannot mount, e.g. not root), and through a journal whose
// writes fail on demand. Whatever the disk does, nothing is removed without its attempt
// in the journal, a full disk stops the run with its closing records in the journal's
// reserve, a run that finished is never taken for a crash, and the result says when the
// journal could not take the whole run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "junk/journal/junk_removal_audit_reconciler.h"
#include "junk/journal/junk_removal_audit_store.h"
#include "junk/removal/junk_removal_executor.h"
#include "junk/removal/junk_removal_planner.h"
#include "junk/viewmodel/junk_removal_history_texts.h"
#include "platform/text/list_format.h"
#include "removal_test_support.h"
#include "support/fixture_tree.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Kind = JunkRemovalOutcomeKind;

using testing::DiskFiller;
using testing::roomPastEnd;
using testing::SmallDisk;

class JunkRemovalFullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        environment_ = JunkRemovalExecutorEnvironment::live();
        environment_.executionMode = ExecutionMode::live;
    }
    std::string cache(const std::string& relative) const {
        return home_.path() + "/Library/Caches/" + relative;
    }
    std::vector<JunkRemovalCandidate> files(const std::string& folder, int count,
                                            std::size_t bytes) {
        std::vector<JunkRemovalCandidate> candidates;
        for (int i = 0; i < count; ++i) {
            const std::string path = cache(folder + "/f" + std::to_string(i));
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
            JunkRemovalCandidate c;
            c.url = platform::FileURL(path);
            c.displayName = "f" + std::to_string(i);
            c.estimatedBytes = static_cast<std::int64_t>(bytes);
            c.group = c.category = "Caches";
            c.sourceIndex = i;
            c.classification = testing::junkClass();
            candidates.push_back(std::move(c));
        }
        return candidates;
    }
    JunkRemovalExecutionReport run(const std::vector<JunkRemovalCandidate>& candidates,
                                   const std::shared_ptr<JunkRemovalAuditStore>& store) {
        environment_.auditSink = store;
        return JunkRemovalExecutor::run(
            JunkRemovalPlanner::build(candidates), "junk.Caches", RemovalMode::permanent,
            RunningAppStance::qvxParityDeleteAnyway, JunkRemovalExecutor::kDefaultMaxInFlight,
            ScanCancellationToken::make(), environment_);
    }
    std::vector<JunkRemovalInterruptedRun> interrupted(const std::string& journal) const {
        return JunkRemovalAuditReconciler::interruptedRuns(
            JunkRemovalAuditReconciler::readJournalHistory(journal), {});
    }
    // Once there is room again the next run's write takes the held events along, and
    // the run that could not be recorded reads as the finished run it was.
    void expectHeldEventsFollow(const std::shared_ptr<JunkRemovalAuditStore>& store,
                                const std::string& journal,
                                const JunkRemovalExecutionReport& report, std::int64_t notRemoved) {
        EXPECT_TRUE(run({}, store).journalComplete);
        EXPECT_TRUE(interrupted(journal).empty());
        const auto runs = JunkRemovalAuditReconciler::recentRuns(journal, 5);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].runID, report.runID);
        EXPECT_EQ(runs[1].notRemovedCount, notRemoved);
    }
    // Every removed item's attempt and outcome are in the journal, and what stayed
    // stayed on disk.
    void expectJournalMatchesDisk(const JunkRemovalExecutionReport& report,
                                  const std::string& journal) const {
        std::set<std::string> attempts;
        std::set<std::string> closed;
        for (const auto& event : JunkRemovalAuditReconciler::readAuditEvents(journal)) {
            if (event.runID != report.runID.string())
                continue;
            if (event.kind == kAuditKindAttempting)
                attempts.insert(event.eventID);
            if (event.kind == kAuditKindOutcome && event.parentEventID)
                closed.insert(*event.parentEventID);
        }
        EXPECT_EQ(attempts, closed) << "every attempt has its outcome";
        std::int64_t removed = 0;
        for (const auto& item : report.itemOutcomes) {
            if (item.kind == Kind::removed)
                ++removed;
            EXPECT_EQ(fs::exists(item.url.path()), item.kind != Kind::removed) << item.url.path();
        }
        EXPECT_EQ(static_cast<std::int64_t>(attempts.size()), removed);
    }

    testing::ScopedHome home_;
    JunkRemovalExecutorEnvironment environment_;
};

// The journal's writes fail on the calls chosen, as a disk that fills and frees would,
// and the bytes offered to it are counted.
struct FailingCalls {
    std::set<int> failing;
    bool always = false;
    int failFrom = 0;
    int calls = 0;
    std::uint64_t offered = 0;
    JunkRemovalAuditStore::Appender appender() {
        return [this](int fd, std::string_view bytes, bool fullSync) {
            offered += bytes.size();
            ++calls;
            if (always || failing.count(calls) != 0 || (failFrom > 0 && calls >= failFrom))
                return JunkRemovalAuditStore::AppendResult{ENOSPC};
            return JunkRemovalAuditStore::appendToFile(fd, bytes, fullSync);
        };
    }
};

std::size_t notStarted(const JunkRemovalExecutionReport& report) {
    return report.plan.plannedItems.size() - report.itemOutcomes.size();
}

TEST_F(JunkRemovalFullDiskTest, ThroughAJournalThatFailsNowAndThenEveryFinishedRunReadsWhole) {
    const std::string journal = home_.path() + "/journal/junk-removal-audit.jsonl";
    struct Case {
        const char* name;
        std::set<int> failing;
        // Whether the summary's write comes after the failing ones for sure.
        bool complete;
        // Whether a failure comes while items are still to start.
        bool stops;
    };
    for (const Case& c : std::vector<Case>{
             {"the run's start", {1}, true, true},
             {"outcomes on the way", {3, 4, 5, 6, 9, 12}, false, true},
             {"every other write", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, false, true},
             {"the summary's first try",
              {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28},
              false,
              false},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_.path() + "/journal");
        FailingCalls disk{c.failing};
        auto store = std::make_shared<JunkRemovalAuditStore>(
            journal, [] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64,
            disk.appender());
        const auto report = run(files(c.name, 15, 100), store);
        ASSERT_EQ(report.plan.plannedItems.size(), 15u);
        // A full disk stops the run: what was not started is counted, not tried.
        EXPECT_EQ(rawValue(report.terminationReason), c.stops ? "journalFull" : "completed");
        EXPECT_EQ(notStarted(report) > 0, c.stops);
        if (c.complete) {
            EXPECT_TRUE(report.journalComplete);
        }
        std::size_t runs = 1;
        if (!report.journalComplete) {
            // Held, not lost: the next write, with room again, takes them.
            EXPECT_GT(store->pendingEventCount(), 0u);
            disk.failing.clear();
            EXPECT_TRUE(run({}, store).journalComplete);
            ++runs;
        }
        EXPECT_EQ(store->pendingEventCount(), 0u);
        EXPECT_TRUE(interrupted(journal).empty());
        EXPECT_EQ(JunkRemovalAuditReconciler::recentRuns(journal, 5).size(), runs);
        expectJournalMatchesDisk(report, journal);
    }
}

TEST_F(JunkRemovalFullDiskTest, AJournalThatTakesNothingRemovesNothingAndSaysSo) {
    const std::string journal = home_.path() + "/journal/junk-removal-audit.jsonl";
    FailingCalls disk;
    disk.always = true;
    auto store = std::make_shared<JunkRemovalAuditStore>(
        journal, [] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64, disk.appender());
    const auto candidates = files("kept", 5, 100);
    const auto report = run(candidates, store);
    EXPECT_FALSE(report.journalComplete);
    EXPECT_EQ(rawValue(report.terminationReason), "journalFull");
    EXPECT_EQ(notStarted(report), 5u);
    for (const auto& candidate : candidates)
        EXPECT_TRUE(fs::exists(candidate.url.path()));
    EXPECT_TRUE(interrupted(journal).empty());
    disk.always = false;
    expectHeldEventsFollow(store, journal, report, 0);
    EXPECT_NE(removalRunSummaryText(JunkRemovalAuditReconciler::recentRuns(journal, 5)[1])
                  .find("Not started 5"),
              std::string::npos);
}

TEST_F(JunkRemovalFullDiskTest, AFullDiskStopsTheRunSoItsJournalWorkDoesNotGrowWithTheRun) {
    const std::string journal = home_.path() + "/journal/junk-removal-audit.jsonl";
    struct Figures {
        int calls = 0;
        std::uint64_t offered = 0;
    };
    std::vector<Figures> figures;
    // The disk fills after the tenth write; a run of twice the items costs the journal no
    // more, where every held event used to go with every later write.
    for (const int items : {100, 200, 400}) {
        SCOPED_TRACE(items);
        fs::remove_all(home_.path() + "/journal");
        FailingCalls disk;
        disk.failFrom = 10;
        auto store = std::make_shared<JunkRemovalAuditStore>(
            journal, [] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64,
            disk.appender());
        const auto report = run(files("n" + std::to_string(items), items, 10), store);
        EXPECT_EQ(rawValue(report.terminationReason), "journalFull");
        EXPECT_GT(notStarted(report), static_cast<std::size_t>(items) - 20);
        figures.push_back({disk.calls, disk.offered});
    }
    // Whatever the run's length: ten writes, the attempt and refusal of each item in
    // flight, the marker and the summary, each with no more than the held lines.
    for (const Figures& f : figures) {
        EXPECT_LE(f.calls, 10 + 2 * JunkRemovalExecutor::kDefaultMaxInFlight + 2);
        EXPECT_LE(f.offered, 512u * 1024u);
    }
}

TEST_F(JunkRemovalFullDiskTest, OnARealFullTmpfsTheJournalNeverShowsAFinishedRunAsACrash) {
    const std::string mount = cache("disk");
    const SmallDisk disk(mount, "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs at " << mount << ": " << disk.error();
    const std::string journal = mount + "/journal/junk-removal-audit.jsonl";

    // Nearly full: one page left, room for the run's own records but not for its reserve,
    // so it starts nothing and says why.
    auto nearly = files("disk/near", 15, 4096);
    disk.fill("filler-near");
    fs::resize_file(mount + "/filler-near", fs::file_size(mount + "/filler-near") - 4096);
    auto store = std::make_shared<JunkRemovalAuditStore>(journal, [] { return "salt"; });
    const auto near = run(nearly, store);
    EXPECT_TRUE(near.journalComplete);
    EXPECT_EQ(rawValue(near.terminationReason), "journalFull");
    EXPECT_EQ(notStarted(near), 15u);
    EXPECT_TRUE(interrupted(journal).empty());
    expectJournalMatchesDisk(near, journal);
    EXPECT_EQ(JunkRemovalAuditReconciler::recentRuns(journal, 5).size(), 1u);

    // Full: a journal that has no page yet cannot be written, so nothing is removed, and
    // the result says so.
    fs::remove(mount + "/filler-near");
    auto kept = files("disk/full", 10, 4096);
    const std::string fresh = mount + "/fresh/junk-removal-audit.jsonl";
    fs::create_directories(fs::path(fresh).parent_path());
    auto fullStore = std::make_shared<JunkRemovalAuditStore>(fresh, [] { return "salt"; });
    disk.fill("filler-full");
    const auto full = run(kept, fullStore);
    EXPECT_FALSE(full.journalComplete);
    EXPECT_EQ(notStarted(full), 10u);
    for (const auto& candidate : kept)
        EXPECT_TRUE(fs::exists(candidate.url.path()));
    EXPECT_TRUE(interrupted(fresh).empty()) << "a finished run is no crash";

    fs::remove(mount + "/filler-full");
    expectHeldEventsFollow(fullStore, fresh, full, 0);
}

TEST_F(JunkRemovalFullDiskTest, ARunOnAHomeThatFillsUpStopsAndReadsAsDiskFullNotAsACrash) {
    const std::string mount = cache("home");
    const SmallDisk disk(mount, "size=16m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs at " << mount << ": " << disk.error();
    const std::string journal = mount + "/Library/Logs/Brivane/junk-removal-audit.jsonl";
    const auto candidates = files("home/Caches", 2000, 100);
    DiskFiller filler(mount + "/filler");
    // From the 500th item on, another program fills the disk and takes what frees up.
    environment_.auditSink =
        std::make_shared<JunkRemovalAuditStore>(journal, [] { return "salt"; });
    const auto report = JunkRemovalExecutor::run(
        JunkRemovalPlanner::build(candidates), "junk.Caches", RemovalMode::permanent,
        RunningAppStance::qvxParityDeleteAnyway, JunkRemovalExecutor::kDefaultMaxInFlight,
        ScanCancellationToken::make(), environment_,
        [&](std::size_t index, const JunkRemovalPlanItem&) {
            if (index >= 500)
                filler.fill();
        });

    EXPECT_EQ(rawValue(report.terminationReason), "journalFull");
    EXPECT_TRUE(report.journalComplete);
    EXPECT_GE(report.itemOutcomes.size(), 500u);
    EXPECT_GT(notStarted(report), 1000u);
    expectJournalMatchesDisk(report, journal);
    std::size_t markers = 0;
    for (const auto& event : JunkRemovalAuditReconciler::readAuditEvents(journal))
        markers += event.kind == "runClosing" ? 1 : 0;
    EXPECT_EQ(markers, 1u);
    // The summary gave the room back.
    EXPECT_LT(roomPastEnd(journal), 8192);

    // After a restart: a run the full disk stopped, not one that crashed.
    EXPECT_TRUE(interrupted(journal).empty());
    const auto runs = JunkRemovalAuditReconciler::recentRuns(journal, 5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(removalRunStatusText(runs[0]), "Disk Full");
    EXPECT_NE(removalRunSummaryText(runs[0]).find(
                  "Not started " +
                  platform::localizedDecimal(static_cast<std::int64_t>(notStarted(report)))),
              std::string::npos)
        << removalRunSummaryText(runs[0]);
    // How long it takes beside a roomy home is bench/junk_full_disk_bench's to say: the
    // run stops starting items, which is what keeps it short.
}

TEST_F(JunkRemovalFullDiskTest, AFolderOnAReadOnlyMountOfWhichNothingGoesFailed) {
    const std::string mount = cache("readonly");
    const SmallDisk disk(mount, "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs at " << mount << ": " << disk.error();
    testing::FixtureTree tree(mount);
    tree.file("folder/a").size(10);
    tree.file("folder/sub/b").size(10);
    if (!disk.makeReadOnly())
        GTEST_SKIP() << "cannot make the tmpfs read-only: " << std::strerror(errno);
    JunkRemovalCandidate c;
    c.url = platform::FileURL(mount + "/folder");
    c.displayName = "folder";
    c.estimatedBytes = 20;
    c.group = c.category = "Caches";
    c.classification = testing::junkClass();
    auto store = std::make_shared<JunkRemovalAuditStore>(
        home_.path() + "/journal/junk-removal-audit.jsonl", [] { return "salt"; });
    const auto report = run({c}, store);
    ASSERT_EQ(report.itemOutcomes.size(), 1u);
    const auto& folder = report.itemOutcomes[0];
    EXPECT_EQ(folder.kind, Kind::failed);
    EXPECT_EQ(folder.estimatedRemovedBytes, 0);
    ASSERT_TRUE(folder.message);
    EXPECT_TRUE(folder.message->starts_with("Nothing in this folder could be removed: "))
        << *folder.message;
    EXPECT_EQ(report.successfulCount(), 0);
    EXPECT_TRUE(fs::exists(mount + "/folder/sub/b"));
}

}  // namespace
}  // namespace brivane
