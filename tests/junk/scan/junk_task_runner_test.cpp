#include "junk/scan/junk_task_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "junk/scan/fake_scan_task.h"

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

}  // namespace
}  // namespace brivane
