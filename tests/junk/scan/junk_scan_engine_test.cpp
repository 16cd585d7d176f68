/*
 * Checks the junk scan engine with fake tasks, from the merging of raw findings to running,
 * cancelling and totalling a full scan. Findings from several tasks are reduced to one per path,
 * enclosing findings give up the bytes their nested ones report, the policy clears ticks, and the
 * ticked sizes make the total. The concurrency tests share a gauge that counts running tasks and a
 * gate that holds them. They wait for the gauge before opening the gate, so the results do not
 * depend on how fast threads start.
 */
#include "junk/scan/junk_scan_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "junk/scan/fake_scan_task.h"
#include "platform/core/locations.h"
#include "scan/cancellation_error.h"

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

// The paths in these tests are made up, and the real checks would clear them. With both checks
// answering yes, only the policy's own rules can take a tick away.
JunkDeliverabilityPolicy permissivePolicy() {
    return JunkDeliverabilityPolicy([](const platform::FileURL&) { return true; },
                                    [](const std::string&) { return true; });
}

// The task list is copied into the provider, so the engine does not depend on the caller's vector.
// The tasks themselves are shared, which lets a test look at them after the run.
JunkScanEngine engineOver(std::vector<std::shared_ptr<ScanTask>> tasks) {
    return JunkScanEngine([tasks] { return tasks; }, permissivePolicy(),
                          [] { return ScanPredicates{}; });
}

// The rules apply in turn: a specific category beats a generic one, then a sub-category decides,
// then a display name, then the longer category, and at last the earlier item. The tick is settled
// separately and survives only if both items had it.
TEST(JunkScanDeduplicationTest, KeepsOneItemPerPathByTheRules) {
    struct Case {
        const char* title;
        ScanItem first;
        ScanItem second;
        const char* keptCategory;
        bool keptSelected;
    };
    auto with = [](ScanItem item, auto&& change) {
        change(item);
        return item;
    };
    const auto generic = fakeItem("/c/x", "User Cache Files");
    const auto specific = fakeItem("/c/x", "Browser Cache", false);
    // In the row about characters the second category has 3 characters in 5 bytes, against 4 for
    // "abcd". Counting bytes would keep the wrong one. In the last row "/c/./y/../x" comes down to
    // "/c/x" before paths are compared.
    const Case cases[] = {
        {"a generic category loses, selection needs both", generic, specific, "Browser Cache",
         false},
        {"the same from the other side", specific, generic, "Browser Cache", false},
        {"a sub-category wins", fakeItem("/c/x", "A"),
         with(fakeItem("/c/x", "B"), [](ScanItem& i) { i.subCategory = "Chrome"; }), "B", true},
        {"a display name wins",
         with(fakeItem("/c/x", "A"), [](ScanItem& i) { i.displayName = "x"; }),
         fakeItem("/c/x", "B"), "A", true},
        {"the longer category wins", fakeItem("/c/x", "Short"), fakeItem("/c/x", "Much longer"),
         "Much longer", true},
        {"characters, not bytes, are counted", fakeItem("/c/x", "abcd"),
         fakeItem("/c/x", "\xc3\xa9t\xc3\xa9"), "abcd", true},
        {"equal length keeps the first", fakeItem("/c/x", "Alpha"), fakeItem("/c/x", "Gamma"),
         "Alpha", true},
        {"dot segments name the same path", fakeItem("/c/x", "Alpha"),
         fakeItem("/c/./y/../x", "Gamma"), "Alpha", true},
    };
    for (const Case& c : cases) {
        // An unrelated item stands between the two, so the checks below also show that the
        // survivor takes the place of the first one, whichever of the two won.
        const auto items = deduplicateByPath({c.first, fakeItem("/other"), c.second});
        ASSERT_EQ(items.size(), 2u) << c.title;
        EXPECT_EQ(items[0].category, c.keptCategory) << c.title;
        EXPECT_EQ(items[0].isDefaultSelected, c.keptSelected) << c.title;
        EXPECT_EQ(items[1].url.path(), "/other") << c.title;
    }
}

// Paths are compared as names. Two names stay two findings, even where one might lead to the
// other.
TEST(JunkScanDeduplicationTest, ALinkIsNotItsTarget) {
    EXPECT_EQ(deduplicateByPath({fakeItem("/c/target"), fakeItem("/c/link")}).size(), 2u);
}

// Sizes are corrected in place and the items keep their positions, so the expected sizes are
// listed in input order.
TEST(JunkScanNestedFindingsTest, TheEnclosingFindingLeavesOutWhatItsNestedOnesReport) {
    auto sized = [](const std::string& path, std::int64_t size, bool selected = true) {
        ScanItem item = fakeItem(path, "Fake", selected);
        item.size = size;
        return item;
    };
    struct Case {
        const char* title;
        std::vector<ScanItem> items;
        std::vector<std::int64_t> sizes;
    };
    // In the chain, a becomes 100 - 50 = 50 and b becomes 50 - 20 = 30. Taking c from a as well
    // would subtract its 20 twice, since b's 50 already contain it. "/c/ab" begins with "/c/a" but
    // is no child of it. In the row about zero, 10 - 30 - 30 is held at 0.
    const Case cases[] = {
        {"a chain: each leaves out only its nearest nested one",
         {sized("/c/a", 100), sized("/c/a/b", 50), sized("/c/a/b/c", 20)},
         {50, 30, 20}},
        {"an unselected nested finding counts too",
         {sized("/c/a", 100), sized("/c/a/b", 40, false)},
         {60, 40}},
        {"nested below a folder that is no finding",
         {sized("/c/a", 100), sized("/c/a/x/y", 30)},
         {70, 30}},
        {"siblings sharing a name prefix do not nest",
         {sized("/c/a", 100), sized("/c/ab", 30), sized("/c/a-b/c", 30)},
         {100, 30, 30}},
        {"never below zero",
         {sized("/c/a", 10), sized("/c/a/b", 30), sized("/c/a/c", 30)},
         {0, 30, 30}},
        {"the order does not matter", {sized("/c/a/b", 30), sized("/c/a", 100)}, {30, 70}},
    };
    for (const Case& c : cases) {
        std::vector<ScanItem> items = c.items;
        resolveNestedFindings(items);
        ASSERT_EQ(items.size(), c.sizes.size()) << c.title;
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].size, c.sizes[i]) << c.title << ": " << items[i].url.path();
    }
}

// The Google folder has 100 bytes and Chrome inside it 60, so the folder keeps 40 and the total is
// 100 instead of 160. The sum over the result tree must agree with the total.
TEST(JunkScanEngineTest, AFindingInsideAnotherCountsOnceInTheTotal) {
    const std::string google = "/h/Library/Caches/Google";
    auto userCaches = std::make_shared<FakeScanTask>(
        "user caches", std::vector<ScanItem>{fakeItem(google, "User Cache Files")});
    ScanItem chrome = fakeItem(google + "/Chrome", "Chrome Cache");
    chrome.size = 60;
    auto browsers = std::make_shared<FakeScanTask>("browsers", std::vector<ScanItem>{chrome});

    const ScanEngineResult result =
        engineOver({userCaches, browsers}).runFullScan({}, ScanCancellationToken::make(), false);

    EXPECT_EQ(result.totalSize, 100);
    EXPECT_EQ(result.summaryLine1, "100 B of junk");
    std::int64_t tree = 0;
    for (const auto& root : result.rootNodes)
        tree += root->totalSize();
    EXPECT_EQ(tree, 100);
}

// "/c/one" comes from both tasks and is counted once. The other task adds one finding of each kind
// that must not reach the total: unticked, unclassified, and in a place that is excluded.
TEST(JunkScanEngineTest, MergesScopesPolicesAndTotalsTheFindings) {
    auto cache = std::make_shared<FakeScanTask>(
        "cache", std::vector<ScanItem>{fakeItem("/c/one", "User Cache Files"),
                                       fakeItem("/c/two", "User Cache Files")});
    auto unselected = fakeItem("/c/big", "Mail Downloads", false);
    // Large enough that counting it by mistake could not go unnoticed in the total.
    unselected.size = 5'000'000'000;
    auto unclassified = fakeItem("/c/unclassified", "Logs");
    unclassified.classification.reset();
    const std::string home = platform::homeDirectory();
    auto other = std::make_shared<FakeScanTask>(
        "other",
        std::vector<ScanItem>{fakeItem("/c/one", "Browser Cache"), unselected, unclassified,
                              fakeItem(home + "/Library/Caches/CloudKit/x", "Logs")});

    JunkScanEngine engine = engineOver({cache, other});
    const ScanEngineResult result = engine.runFullScan({}, ScanCancellationToken::make(), false);

    // The CloudKit finding is gone from the result, not merely unticked. The unclassified one
    // stays listed and only loses its tick.
    EXPECT_THAT(itemPaths(result.items),
                UnorderedElementsAre("/c/one", "/c/two", "/c/big", "/c/unclassified"));
    for (const auto& item : result.items) {
        if (item.url.path() == "/c/one") {
            EXPECT_EQ(item.category, "Browser Cache");
        }
        if (item.url.path() == "/c/unclassified") {
            EXPECT_FALSE(item.isDefaultSelected);
        }
    }
    EXPECT_EQ(result.totalSize, 200);  // "/c/one" and "/c/two"
    EXPECT_EQ(result.summaryLine1, "200 B of junk");
    EXPECT_EQ(result.summaryLine2, "Cleanable");
    ASSERT_EQ(result.rootNodes.size(), 1u);
    EXPECT_EQ(result.rootNodes[0]->name(), "System Junk");
}

// The boundary check refuses paths with "/odd/" in them, and odd and even findings alternate
// through the list. A stretch that the policy skipped would keep its odd findings ticked.
TEST(JunkScanEngineTest, ManyFindingsAreAllPoliced) {
    std::vector<ScanItem> items;
    for (int i = 0; i < 600; ++i)
        items.push_back(
            fakeItem("/c/" + std::string(i % 2 ? "odd/" : "even/") + std::to_string(i)));
    auto task = std::make_shared<FakeScanTask>("many", items);
    JunkScanEngine engine([task] { return std::vector<std::shared_ptr<ScanTask>>{task}; },
                          JunkDeliverabilityPolicy(
                              [](const platform::FileURL& url) {
                                  return url.path().find("/odd/") == std::string::npos;
                              },
                              [](const std::string&) { return true; }),
                          [] { return ScanPredicates{}; });

    const ScanEngineResult result = engine.runFullScan({}, ScanCancellationToken::make(), false);

    ASSERT_EQ(result.items.size(), 600u);
    for (const auto& item : result.items)
        EXPECT_EQ(item.isDefaultSelected, item.url.path().find("/even/") != std::string::npos);
    // Half of the 600 findings stay ticked, at 100 bytes each.
    EXPECT_EQ(result.totalSize, 300 * 100);
}

// With no tasks at all the scan still succeeds, and the summary shows a zero instead of being left
// empty.
TEST(JunkScanEngineTest, NothingFoundStillGivesTheSummaryLines) {
    JunkScanEngine engine = engineOver({});
    const ScanEngineResult result = engine.scan({});
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.totalSize, 0);
    EXPECT_EQ(result.summaryLine1, "0 B of junk");
    EXPECT_EQ(result.summaryLine2, "Cleanable");
}

// 26 tasks are more than three full rounds of eight, so freed places have to be filled again for
// all of them to run.
TEST(JunkScanEngineTest, RunsAtMostEightTasksAtOnceAndOneFailureStopsNothing) {
    auto gauge = std::make_shared<ConcurrencyGauge>();
    auto gate = std::make_shared<Gate>();
    std::vector<std::shared_ptr<ScanTask>> tasks;
    for (int i = 0; i < 26; ++i) {
        auto fake = std::make_shared<FakeScanTask>(
            "t" + std::to_string(i), std::vector<ScanItem>{fakeItem("/t/" + std::to_string(i))});
        fake->gauge = gauge;
        fake->gate = gate;
        // The failing task sits among the first eight, so many tasks have still to start after it
        // has failed.
        if (i == 5)
            fake->failure = FakeFailure::error;
        tasks.push_back(fake);
    }
    JunkScanEngine engine = engineOver(tasks);

    // Held until eight run together, however slowly the machine starts them (the limit
    // only saves a broken build from hanging).
    auto run = std::async(std::launch::async, [&] {
        return engine.runFullScan({}, ScanCancellationToken::make(), false);
    });
    gauge->waitUntilRunning(8);
    // Opened only once eight tasks are inside together. Without that wait a slow start could leave
    // the highest count below eight, and the exact check on it would fail by chance.
    gate->open();
    const ScanEngineResult result = run.get();

    // The failing task is counted as started too; only its finding is absent from the 25.
    EXPECT_EQ(gauge->started.load(), 26);
    EXPECT_EQ(gauge->most.load(), 8);
    EXPECT_EQ(result.items.size(), 25u);
    const auto found = itemPaths(result.items);
    EXPECT_EQ(std::count(found.begin(), found.end(), "/t/5"), 0);
}

// Allowing a partial result makes no difference here: nothing has run, so there is nothing partial
// to give. The probe shows that no task was started.
TEST(JunkScanEngineTest, ATokenCancelledBeforeTheCallAlwaysThrows) {
    auto probe = std::make_shared<FakeScanTask>("probe", std::vector<ScanItem>{});
    JunkScanEngine engine = engineOver({probe});
    for (const bool partial : {false, true}) {
        auto token = ScanCancellationToken::make();
        token->cancel();
        EXPECT_THROW(engine.runFullScan({}, token, partial), CancellationError);
    }
    EXPECT_FALSE(probe->ran);
}

// Runs once with a partial result allowed and once without, with new tasks and a new token each
// time because a cancelled token is of no further use here.
TEST(JunkScanEngineTest, ACancellationWhileTasksRunGivesThePartialResultOrThrows) {
    for (const bool partial : {true, false}) {
        auto token = ScanCancellationToken::make();
        auto gauge = std::make_shared<ConcurrencyGauge>();
        auto gate = std::make_shared<Gate>();
        std::vector<std::shared_ptr<ScanTask>> tasks;
        // Has no gauge and no gate, so it is not counted and finishes at once.
        tasks.push_back(
            std::make_shared<FakeScanTask>("done", std::vector<ScanItem>{fakeItem("/done")}));
        for (int i = 0; i < 12; ++i) {
            auto blocked = std::make_shared<FakeScanTask>(
                "b" + std::to_string(i),
                std::vector<ScanItem>{fakeItem("/b/" + std::to_string(i))});
            blocked->gauge = gauge;
            blocked->gate = gate;
            tasks.push_back(blocked);
        }
        JunkScanEngine engine = engineOver(tasks);
        auto run =
            std::async(std::launch::async, [&] { return engine.runFullScan({}, token, partial); });
        // Eight counted tasks can run together only after "done" has given up its place, as at
        // most eight run at once. Reaching eight therefore also proves that its finding was in
        // before the cancellation.
        const bool eightRunning = gauge->waitUntilRunning(8);
        // Cancelled while the gate is still shut. In the other order the held tasks could finish,
        // or further ones start, before the token changed.
        token->cancel();
        gate->open();
        // Checked only now, after the gate is open. Leaving the test earlier would hang, because
        // the future from std::async waits for its thread, and that thread would wait for the held
        // tasks.
        ASSERT_TRUE(eightRunning);
        if (partial) {
            // The eight held tasks return after the cancellation, and what they found is dropped.
            EXPECT_THAT(itemPaths(run.get().items), ElementsAre("/done"));
        } else {
            EXPECT_THROW(run.get(), CancellationError);
        }
        // The remaining four of the twelve must not start once the token is cancelled.
        EXPECT_EQ(gauge->started.load(), 8);
    }
}

// scan takes no token as an argument; it reads the one set for the calling thread.
TEST(JunkScanEngineTest, ScanUsesTheThreadsToken) {
    auto token = ScanCancellationToken::make();
    token->cancel();
    ScanCancellationToken::setCurrent(token);
    JunkScanEngine engine = engineOver({});
    EXPECT_THROW(engine.scan({}), CancellationError);
    // The thread goes on to run other tests, and a cancelled token left on it would make their
    // scans throw.
    ScanCancellationToken::setCurrent(nullptr);
    EXPECT_EQ(engine.name(), "Clean");
}

}  // namespace
}  // namespace brivane
