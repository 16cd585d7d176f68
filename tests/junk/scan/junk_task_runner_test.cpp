/*
 * Runs small scan tasks through the junk task runner and checks which findings come back, which
 * tasks run, and in what circumstances a task runs twice. Fake tasks, held at a gate where needed,
 * cover predicates, failures, cancellation and progress. Tasks that measure real temporary folders
 * show that one scan shares a folder walk while the next scan walks afresh. The last part covers
 * tasks that run short of descriptors, first with scripted reports and then with descriptors
 * really used up. That real case runs in a child process, which prints a result line for its
 * parent to compare.
 */
#include "junk/scan/junk_task_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "junk/scan/fake_scan_task.h"
#include "junk/scan/junk_scan_support.h"
#include "platform/core/trace.h"
#include "platform/core/unique_fd.h"
#include "scan/filesystem_adapter.h"
#include "scan/path_size_cache.h"
#include "scan/scan_read_record.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::ConcurrencyGauge;
using ::testing::ElementsAre;
using testing::FakeFailure;
using testing::fakeItem;
using testing::FakeScanTask;
using testing::Gate;
using testing::itemPaths;
using ::testing::UnorderedElementsAre;

// The single item's path is built from the task's name, so task("a") finds "/f/a" and a result can
// be traced back to its task.
std::shared_ptr<FakeScanTask> task(const std::string& name) {
    return std::make_shared<FakeScanTask>(name, std::vector<ScanItem>{fakeItem("/f/" + name)});
}

// Turns down the one item whose path matches exactly and accepts the others, so a test can see
// that predicates are applied item by item.
class RejectPredicate : public ScanPredicate {
  public:
    explicit RejectPredicate(std::string path) : path_(std::move(path)) {}
    PredicateResult evaluate(const ScanItem& item) const override {
        return item.url.path() == path_ ? PredicateResult::reject : PredicateResult::accept;
    }

  private:
    std::string path_;
};

TEST(JunkTaskRunnerTest, GathersEveryTasksItemsThroughThePredicatesAndSwallowsFailures) {
    auto a = task("a");
    auto failing = task("failing");
    failing->failure = FakeFailure::error;
    auto c = std::make_shared<FakeScanTask>(
        "c", std::vector<ScanItem>{fakeItem("/f/c1"), fakeItem("/f/c2"), fakeItem("/f/c3")});
    const ScanPredicates predicates = {std::make_shared<RejectPredicate>("/f/c2")};

    const auto items =
        runTasksConcurrently({a, failing, c}, predicates, ScanCancellationToken::make(), {});

    // Of five possible paths, "/f/c2" is rejected and the failing task adds nothing, which leaves
    // three. The order is left open here because tasks running side by side may finish in any
    // order.
    EXPECT_THAT(itemPaths(items), UnorderedElementsAre("/f/a", "/f/c1", "/f/c3"));
    // A task's own items keep their order.
    const auto paths = itemPaths(items);
    EXPECT_LT(std::find(paths.begin(), paths.end(), "/f/c1"),
              std::find(paths.begin(), paths.end(), "/f/c3"));
}

TEST(JunkTaskRunnerTest, ATokenCancelledBeforehandRunsNothing) {
    auto token = ScanCancellationToken::make();
    token->cancel();
    auto a = task("a");
    auto b = task("b");

    // An empty result alone could also mean that findings were dropped afterwards, so the flags
    // below show that neither task was started.
    EXPECT_TRUE(runTasksConcurrently({a, b}, {}, token, {}).empty());
    EXPECT_FALSE(a->ran);
    EXPECT_FALSE(b->ran);
}

// With three slots, the task without a gate has to finish before all three gated tasks can be
// running at once. Reaching three therefore proves that its slot was freed, while the ten queued
// tasks still have nowhere to run.
TEST(JunkTaskRunnerTest, CancellingMidRunKeepsOnlyWhatFinishedBefore) {
    auto token = ScanCancellationToken::make();
    auto gauge = std::make_shared<ConcurrencyGauge>();
    auto gate = std::make_shared<Gate>();
    std::vector<std::shared_ptr<ScanTask>> tasks;
    auto finished = task("finished");
    tasks.push_back(finished);
    std::vector<std::shared_ptr<FakeScanTask>> running;
    for (int i = 0; i < 3; ++i) {
        auto blocked = task("running" + std::to_string(i));
        blocked->gauge = gauge;
        blocked->gate = gate;
        running.push_back(blocked);
        tasks.push_back(blocked);
    }
    std::vector<std::shared_ptr<FakeScanTask>> queued;
    for (int i = 0; i < 10; ++i) {
        queued.push_back(task("queued" + std::to_string(i)));
        tasks.push_back(queued.back());
    }

    // The run goes on another thread because it blocks at the gate, which this thread has to open.
    auto run = std::async(std::launch::async,
                          [&] { return runTasksConcurrently(tasks, {}, token, {}, 3); });
    // The outcome is kept and asserted after the run has ended. Failing here would leave the test
    // with the gate shut, and the future's destructor would then wait for a run that cannot
    // finish.
    const bool allRunning = gauge->waitUntilRunning(3);
    // Cancelling comes before opening the gate. The other way round, a gated task could finish
    // uncancelled and count, or free its slot for a queued one.
    token->cancel();
    gate->open();
    const auto items = run.get();
    ASSERT_TRUE(allRunning);

    // The three gated tasks do return their items, but after the cancellation, so these are
    // dropped.
    EXPECT_THAT(itemPaths(items), ElementsAre("/f/finished"));
    for (const auto& waiting : queued)
        EXPECT_FALSE(waiting->ran) << waiting->name();
}

TEST(JunkTaskRunnerTest, ATaskThatCancelsItselfStopsTheQueueButKeepsWhatOthersFound) {
    auto first = task("first");
    auto quitter = task("quitter");
    quitter->failure = FakeFailure::cancellation;
    auto never = task("never");

    // A limit of one makes the tasks run in the order given: the first has finished before the
    // quitter stops, and the last is still waiting. The scan's own token is not cancelled by the
    // test, so the stop comes from the task itself.
    const auto items =
        runTasksConcurrently({first, quitter, never}, {}, ScanCancellationToken::make(), {}, 1);

    EXPECT_THAT(itemPaths(items), ElementsAre("/f/first"));
    EXPECT_FALSE(never->ran);
}

TEST(JunkTaskRunnerTest, ProgressAfterCancellationIsDropped) {
    auto token = ScanCancellationToken::make();
    std::vector<std::string> seen;
    // The wrapper is made while the token is still live, so the second call is dropped only if the
    // token is looked at on each call and not just when wrapping.
    const ScanProgress forward =
        forwardTaskProgress(token, [&](const std::string& path) { seen.push_back(path); });
    forward("/before");
    token->cancel();
    forward("/after");
    EXPECT_THAT(seen, ElementsAre("/before"));
}

TEST(JunkTaskRunnerTest, TheTaskSeesTheScanTokenAndTheThreadGetsItsOwnBack) {
    auto previous = ScanCancellationToken::make();
    auto scanToken = ScanCancellationToken::make();
    // This thread gets a token of its own first, so that restoring it can be told apart from
    // merely clearing the current one.
    ScanCancellationToken::setCurrent(previous);
    auto probe = task("probe");
    std::shared_ptr<ScanCancellationToken> seenInside;
    probe->during = [&] { seenInside = ScanCancellationToken::current(); };
    std::mutex lock;
    std::vector<ScanItem> aggregate;

    // Called directly and not through the runner, so the task runs on this thread and its current
    // token can be compared before, during and after.
    runTaskOperation(*probe, {}, scanToken, {}, lock, aggregate, nullptr);

    EXPECT_EQ(seenInside, scanToken);
    EXPECT_EQ(ScanCancellationToken::current(), previous);
    EXPECT_EQ(aggregate.size(), 1u);
    // Clears the token so that later tests on this thread do not inherit it.
    ScanCancellationToken::setCurrent(nullptr);
}

// Measures one folder, as the cache tasks measure theirs, and reports its size.
class MeasuringTask : public ScanTask {
  public:
    MeasuringTask(std::string name, std::string folder, FilesystemAdapter& adapter)
        : name_(std::move(name)), folder_(std::move(folder)), adapter_(adapter) {}
    std::string name() const override { return name_; }
    std::vector<ScanItem> scan(const ScanProgress& progress) override {
        ScanItem item = fakeItem("/f/" + name_);
        item.size = measureJunkFolder(adapter_, folder_, progress, ScanOptions::allocatedSize);
        return {item};
    }

  private:
    std::string name_;
    std::string folder_;
    // Held by reference and shared between tasks, so the adapter must outlive them; sharing it is
    // what lets two tasks profit from one walk.
    FilesystemAdapter& adapter_;
};

std::size_t walksOf(const platform::ScopedTraceCapture& capture, const std::string& folder) {
    // The space after the folder ends the path in the trace line. Without it, counting walks of
    // ".../cache" would also count those of ".../cache/sub".
    const std::string finish = "filesystemAdapter.fts.finish path=" + folder + " ";
    std::size_t walks = 0;
    for (const std::string& line : capture.lines())
        walks += line.starts_with(finish) ? 1 : 0;
    return walks;
}

TEST(JunkTaskRunnerTest, TasksOfOneScanWalkAFolderOnceAndTheNextScanWalksItAgain) {
    const testing::TempDir dir;
    dir.write("cache/a.bin", std::string(10000, 'a'));
    const std::string deep = dir.write("cache/sub/b.bin", std::string(20000, 'b'));
    const std::string folder = dir / "cache";
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    // Measured outside the captured part below, so this walk is not counted among the scan's own.
    const std::int64_t expected = adapter.measureSize(folder, ScanOptions::allocatedSize).bytes;
    const std::vector<std::shared_ptr<ScanTask>> tasks = {
        std::make_shared<MeasuringTask>("one", folder, adapter),
        std::make_shared<MeasuringTask>("two", folder, adapter),
        std::make_shared<MeasuringTask>("three", dir / "cache/sub", adapter)};

    const auto sizes = [&] {
        platform::ScopedTraceCapture capture;
        std::map<std::string, std::int64_t> found;
        for (const ScanItem& item :
             runTasksConcurrently(tasks, {}, ScanCancellationToken::make(), {}, 3))
            found[item.url.path()] = item.size;
        // Two tasks ask for this same folder, and one walk has to serve both. The capture is made
        // anew on each call, so the second scan must show a walk of its own too.
        EXPECT_EQ(walksOf(capture, folder), 1u);
        return found;
    };
    const auto first = sizes();
    EXPECT_EQ(first.at("/f/one"), expected);
    EXPECT_EQ(first.at("/f/two"), expected);

    // Grown deep inside, which leaves the folder's own times as they were.
    dir.write("cache/sub/b.bin", std::string(60000, 'b'));
    const std::int64_t grown = adapter.measureSize(folder, ScanOptions::allocatedSize).bytes;
    // Makes sure the size really changed. Were it equal, a stale size reused from the first scan
    // would pass the checks below.
    ASSERT_GT(grown, expected) << deep;
    const auto second = sizes();
    EXPECT_EQ(second.at("/f/one"), grown);
    EXPECT_EQ(second.at("/f/two"), grown);
    EXPECT_EQ(second.at("/f/three"),
              adapter.measureSize(dir / "cache/sub", ScanOptions::allocatedSize).bytes);
}

// A task that tells its scan's record what it could not read: on its first runs a folder
// it could not open for want of descriptors, on every run one it may not read.
class ReadingTask : public ScanTask {
  public:
    ReadingTask(std::string name, int shortRuns, std::string unreadable = {})
        : name_(std::move(name)), shortRuns_(shortRuns), unreadable_(std::move(unreadable)) {}
    std::string name() const override { return name_; }
    std::vector<ScanItem> scan(const ScanProgress&) override {
        // The number is taken once, so the rest of this run uses the same value: with shortRuns_
        // at 1, run 1 reports a shortage and run 2 does not.
        const int run = ++runs;
        // The record is used without a check, so this task has to run where a scan's record is
        // current.
        const auto record = ScanReadRecord::current();
        if (!unreadable_.empty())
            record->addUnreadable(unreadable_);
        if (run <= shortRuns_) {
            record->addUnreadable("/short/" + name_);
            record->addEnd(platform::FolderTreeWalkEnd::outOfDescriptors);
        }
        // The run number is part of the path, which shows from the findings alone which run was
        // counted.
        return {fakeItem("/f/" + name_ + "/run" + std::to_string(run))};
    }
    std::atomic<int> runs{0};

  private:
    std::string name_;
    int shortRuns_;
    std::string unreadable_;
};

// A task short of descriptors runs again once the others are done, and only that run's
// findings count; what the runs that count could not read comes back once per folder.
TEST(JunkTaskRunnerTest, ATaskShortOfDescriptorsRunsAgainAloneAndOnlyThatRunCounts) {
    auto whole = std::make_shared<ReadingTask>("whole", 0, "/locked");
    auto shortOnce = std::make_shared<ReadingTask>("once", 1);
    auto shortAlways = std::make_shared<ReadingTask>("always", 2, "/locked");
    platform::FolderTreeWalkResult read;
    const std::vector<ScanItem> items = runTasksConcurrently(
        {whole, shortOnce, shortAlways}, {}, ScanCancellationToken::make(), {}, 3, &read);
    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre("/f/whole/run1", "/f/once/run2", "/f/always/run2"));
    EXPECT_EQ(whole->runs.load(), 1);
    EXPECT_EQ(shortOnce->runs.load(), 2);
    // Still short on its second run, this task is not tried a third time; its second run counts as
    // it is.
    EXPECT_EQ(shortAlways->runs.load(), 2);
    // "/locked" twice and the folder the last run still could not open.
    EXPECT_EQ(read,
              (platform::FolderTreeWalkResult{platform::FolderTreeWalkEnd::outOfDescriptors, 2}));

    // A scan that read everything says so.
    platform::FolderTreeWalkResult clean{platform::FolderTreeWalkEnd::pastDeadline, 9};
    // The result starts out with a bad ending and a count of 9, so it can only come out whole if
    // the runner overwrites what was there.
    runTasksConcurrently({task("a"), task("b")}, {}, ScanCancellationToken::make(), {}, 2, &clean);
    EXPECT_TRUE(clean.whole());
}

// This environment variable both tells the child case to run and carries the folder it measures.
constexpr const char* kHeldDescriptorsChild = "BRIVANE_HELD_DESCRIPTORS_CHILD";

// Takes every descriptor the process has left and holds them until it is let go.
class HoldingTask : public ScanTask {
  public:
    // Or at most so many.
    explicit HoldingTask(std::size_t most = SIZE_MAX) : most_(most) {}
    std::string name() const override { return "holding"; }
    std::vector<ScanItem> scan(const ScanProgress&) override {
        std::vector<platform::UniqueFd> held;
        // Stops at the given number or at the first open that fails, whichever comes first. With
        // SIZE_MAX, the failing open is what ends the loop.
        while (held.size() < most_) {
            platform::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!fd)
                break;
            held.push_back(std::move(fd));
        }
        // Signalled after the loop, so whoever waits for it starts with the descriptors already
        // taken. A promise can be set once, so each object is good for a single run.
        filled.set_value();
        // The descriptors stay open during this wait and are closed when the vector goes out of
        // scope on return.
        letGo.get_future().wait();
        return {};
    }
    std::promise<void> filled;
    std::promise<void> letGo;

  private:
    std::size_t most_;
};

// Measures its folder once the other task holds every descriptor, and lets it go after.
class MeasuringWhileHeldTask : public ScanTask {
  public:
    MeasuringWhileHeldTask(std::string folder, HoldingTask& holder, FilesystemAdapter& adapter)
        : folder_(std::move(folder)), holder_(holder), adapter_(adapter) {}
    std::string name() const override { return "measuring"; }
    std::vector<ScanItem> scan(const ScanProgress& progress) override {
        // Only the first run takes part in the handshake. The future can be fetched once and the
        // other promise set once, so a second run doing either would throw.
        if (++runs == 1)
            holder_.filled.get_future().wait();
        ScanItem item = fakeItem("/f/measured");
        item.size = measureJunkFolder(adapter_, folder_, progress, ScanOptions::allocatedSize);
        // Let go after measuring, so the whole first measurement happens while the descriptors are
        // held.
        if (runs == 1)
            holder_.letGo.set_value();
        return {item};
    }
    int runs = 0;

  private:
    std::string folder_;
    HoldingTask& holder_;
    FilesystemAdapter& adapter_;
};

// The test owns the task it points to.
struct Unowned {
    // Does nothing on release, because the holder is a local object and deleting it through the
    // shared pointer would be an error.
    void operator()(ScanTask*) const {}
};

struct HeldRun {
    int runs = 0;
    platform::FolderTreeWalkResult read;
    std::vector<ScanItem> items;
};

// The holding task and the measuring one side by side, the measuring one with a cache of
// its own; the holder takes at most `most` descriptors.
HeldRun runWhileHeld(const std::string& folder, std::size_t most) {
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    HoldingTask holder(most);
    auto holding = std::shared_ptr<ScanTask>(&holder, Unowned{});
    auto measuring = std::make_shared<MeasuringWhileHeldTask>(folder, holder, adapter);
    HeldRun run;
    // The limit of two is needed: each task waits for a signal from the other, so running them one
    // after the other would never end.
    run.items = runTasksConcurrently({holding, measuring}, {}, ScanCancellationToken::make(), {}, 2,
                                     &run.read);
    run.runs = measuring->runs;
    return run;
}

// Only in the child of the case below, a process of its own with threads of its own.
TEST(JunkTaskRunnerDescriptors, ChildRun) {
    // In an ordinary run of the suite the variable is not set, and the case skips itself.
    const char* folder = std::getenv(kHeldDescriptorsChild);
    if (folder == nullptr)
        GTEST_SKIP() << "runs only as the child of ATaskThatRanShortWhileOthersHeldDescriptors";
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    // Taken before descriptors become scarce, to serve as the full size that the later run is
    // compared with.
    const std::int64_t expected = adapter.measureSize(folder, ScanOptions::allocatedSize).bytes;
    // The same run once with descriptors to spare, so the sanitizer's first look at each
    // type, which itself takes descriptors, is made here.
    EXPECT_EQ(runWhileHeld(folder, 4).runs, 1);
    // Kept in an optional so the limit can be lifted before the end of the test, ahead of the
    // checks and the printing.
    std::optional<testing::ScopedSpareDescriptors> limit(std::in_place, 64);
    ASSERT_EQ(limit->error(), "");
    const HeldRun run = runWhileHeld(folder, SIZE_MAX);
    limit.reset();
    // The holder finds nothing, and the measuring task's first run must not count, so one item is
    // right even after two runs.
    ASSERT_EQ(run.items.size(), 1u);
    // The parent compares this line word for word, so its format and the expected text there must
    // change together. A wrong size is printed as a number instead of "all", which shows in the
    // parent's failure message.
    std::printf("RESULT runs=%d whole=%d measured=%s\n", run.runs,
                static_cast<int>(run.read.whole()),
                run.items[0].size == expected ? "all" : std::to_string(run.items[0].size).c_str());
}

// A task that found every descriptor taken by another that ran beside it runs again once
// that one let go, and finds what it could not before: nothing of the first run counts.
TEST(JunkTaskRunnerDescriptors, ATaskThatRanShortWhileOthersHeldDescriptorsReadsAllAfterThem) {
    const testing::TempDir dir;
    // Folders nested within folders give the walk several directories to open, not just the top
    // one.
    for (const char* path :
         {"cache/a.bin", "cache/x/b.bin", "cache/x/y/c.bin", "cache/x/y/z/d.bin"})
        dir.write(path, std::string(10000, 'a'));
    // Runs just the named case in a process of its own, so using up descriptors does not disturb
    // the other tests. The name has to match the case above.
    const testing::ForkedChildResult child =
        testing::runTestCaseAlone("JunkTaskRunnerDescriptors.ChildRun",
                                  {std::string(kHeldDescriptorsChild) + "=" + (dir / "cache")});
    EXPECT_TRUE(child.exitedNormally) << child.output;
    // The child's output also holds the test framework's own lines, so the result is found by its
    // marker and cut at the end of its line.
    const std::size_t at = child.output.find("RESULT ");
    ASSERT_NE(at, std::string::npos) << child.output;
    // Two runs show that the first came up short and was repeated; a whole read and the full size
    // show that nothing of that first run was kept.
    EXPECT_EQ(child.output.substr(at, child.output.find('\n', at) - at),
              "RESULT runs=2 whole=1 measured=all");
}

}  // namespace
}  // namespace brivane
