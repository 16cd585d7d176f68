#include "junk/scan/junk_task_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "junk/scan/fake_scan_task.h"
#include "junk/scan/junk_scan_support.h"
#include "platform/core/trace.h"
#include "scan/filesystem_adapter.h"
#include "scan/path_size_cache.h"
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

std::shared_ptr<FakeScanTask> task(const std::string& name) {
    return std::make_shared<FakeScanTask>(name, std::vector<ScanItem>{fakeItem("/f/" + name)});
}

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

    EXPECT_TRUE(runTasksConcurrently({a, b}, {}, token, {}).empty());
    EXPECT_FALSE(a->ran);
    EXPECT_FALSE(b->ran);
}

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

    auto run = std::async(std::launch::async,
                          [&] { return runTasksConcurrently(tasks, {}, token, {}, 3); });
    const bool allRunning = gauge->waitUntilRunning(3);
    token->cancel();
    gate->open();
    const auto items = run.get();
    ASSERT_TRUE(allRunning);

    EXPECT_THAT(itemPaths(items), ElementsAre("/f/finished"));
    for (const auto& waiting : queued)
        EXPECT_FALSE(waiting->ran) << waiting->name();
}

TEST(JunkTaskRunnerTest, ATaskThatCancelsItselfStopsTheQueueButKeepsWhatOthersFound) {
    auto first = task("first");
    auto quitter = task("quitter");
    quitter->failure = FakeFailure::cancellation;
    auto never = task("never");

    const auto items =
        runTasksConcurrently({first, quitter, never}, {}, ScanCancellationToken::make(), {}, 1);

    EXPECT_THAT(itemPaths(items), ElementsAre("/f/first"));
    EXPECT_FALSE(never->ran);
}

TEST(JunkTaskRunnerTest, ProgressAfterCancellationIsDropped) {
    auto token = ScanCancellationToken::make();
    std::vector<std::string> seen;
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
    ScanCancellationToken::setCurrent(previous);
    auto probe = task("probe");
    std::shared_ptr<ScanCancellationToken> seenInside;
    probe->during = [&] { seenInside = ScanCancellationToken::current(); };
    std::mutex lock;
    std::vector<ScanItem> aggregate;

    runTaskOperation(*probe, {}, scanToken, {}, lock, aggregate, nullptr);

    EXPECT_EQ(seenInside, scanToken);
    EXPECT_EQ(ScanCancellationToken::current(), previous);
    EXPECT_EQ(aggregate.size(), 1u);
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
    FilesystemAdapter& adapter_;
};

std::size_t walksOf(const platform::ScopedTraceCapture& capture, const std::string& folder) {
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
        EXPECT_EQ(walksOf(capture, folder), 1u);
        return found;
    };
    const auto first = sizes();
    EXPECT_EQ(first.at("/f/one"), expected);
    EXPECT_EQ(first.at("/f/two"), expected);

    // Grown deep inside, which leaves the folder's own times as they were.
    dir.write("cache/sub/b.bin", std::string(60000, 'b'));
    const std::int64_t grown = adapter.measureSize(folder, ScanOptions::allocatedSize).bytes;
    ASSERT_GT(grown, expected) << deep;
    const auto second = sizes();
    EXPECT_EQ(second.at("/f/one"), grown);
    EXPECT_EQ(second.at("/f/two"), grown);
    EXPECT_EQ(second.at("/f/three"),
              adapter.measureSize(dir / "cache/sub", ScanOptions::allocatedSize).bytes);
}

}  // namespace
}  // namespace brivane
