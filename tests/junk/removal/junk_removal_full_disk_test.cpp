// Removal runs whose journal runs out of room: on a small tmpfs the test mounts (skipped
// with a message where it cannot mount, e.g. not root), and through a journal whose
// writes fail on demand. Whatever the disk does, nothing is removed without its attempt
// in the journal, a run that finished is never taken for a crash, and the result says
// when the journal could not take the whole run.
#include <sys/mount.h>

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
#include "removal_test_support.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using Kind = JunkRemovalOutcomeKind;

// A tmpfs of `size` mounted at `path` for the life of the object.
class SmallDisk {
  public:
    SmallDisk(const std::string& path, const std::string& options) : path_(path) {
        fs::create_directories(path);
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
            error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (error_.empty())
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Read-only from now on; false when the system refuses.
    bool makeReadOnly() const {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Writes a filler file until nothing more fits.
    void fill(const std::string& name) const {
        std::ofstream out(path_ + "/" + name, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

  private:
    std::string path_;
    std::string error_;
};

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

// The journal's writes fail on the calls chosen, as a disk that fills and frees would.
struct FailingCalls {
    std::set<int> failing;
    bool always = false;
    int calls = 0;
    JunkRemovalAuditStore::Appender appender() {
        return [this](const std::string& path, std::string_view bytes, bool fullSync) {
            if (always || failing.count(++calls) != 0)
                return ENOSPC;
            return JunkRemovalAuditStore::appendToFile(path, bytes, fullSync);
        };
    }
};

TEST_F(JunkRemovalFullDiskTest, ThroughAJournalThatFailsNowAndThenEveryFinishedRunReadsWhole) {
    const std::string journal = home_.path() + "/journal/junk-removal-audit.jsonl";
    struct Case {
        const char* name;
        std::set<int> failing;
        // Whether the summary's write comes after the failing ones for sure.
        bool complete;
    };
    for (const Case& c : std::vector<Case>{
             {"the run's start", {1}, true},
             {"outcomes on the way", {3, 4, 5, 6, 9, 12}, true},
             {"every other write", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, false},
             {"the summary's first try", {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}, false},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_.path() + "/journal");
        FailingCalls disk{c.failing};
        // Without a reserve file to give up, each failed write fails for good.
        auto store = std::make_shared<JunkRemovalAuditStore>(
            journal, [] { return "salt"; }, JunkRemovalAuditStore::kMaxAuditBytes, 64,
            disk.appender());
        const auto report = run(files(c.name, 15, 100), store);
        fs::remove(junkRemovalAuditReservePath(journal));
        ASSERT_EQ(report.itemOutcomes.size(), 15u);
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
    const auto report = run(files("kept", 5, 100), store);
    EXPECT_FALSE(report.journalComplete);
    for (const auto& item : report.itemOutcomes) {
        EXPECT_EQ(item.kind, Kind::failed);
        EXPECT_TRUE(fs::exists(item.url.path()));
    }
    EXPECT_TRUE(interrupted(journal).empty());
    disk.always = false;
    expectHeldEventsFollow(store, journal, report, 5);
}

TEST_F(JunkRemovalFullDiskTest, OnARealFullTmpfsTheJournalNeverShowsAFinishedRunAsACrash) {
    const std::string mount = cache("disk");
    const SmallDisk disk(mount, "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs at " << mount << ": " << disk.error();
    const std::string journal = mount + "/journal/junk-removal-audit.jsonl";

    // Nearly full: one page left for the journal, more as the run removes its items.
    auto nearly = files("disk/near", 15, 4096);
    disk.fill("filler-near");
    fs::resize_file(mount + "/filler-near", fs::file_size(mount + "/filler-near") - 4096);
    auto store = std::make_shared<JunkRemovalAuditStore>(journal, [] { return "salt"; });
    const auto near = run(nearly, store);
    EXPECT_TRUE(near.journalComplete);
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
    for (const auto& item : full.itemOutcomes) {
        EXPECT_EQ(item.kind, Kind::failed) << item.url.path();
        EXPECT_TRUE(fs::exists(item.url.path()));
    }
    EXPECT_TRUE(interrupted(fresh).empty()) << "a finished run is no crash";

    fs::remove(mount + "/filler-full");
    expectHeldEventsFollow(fullStore, fresh, full, 10);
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
