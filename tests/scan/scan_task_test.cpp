/*
 * Checks how a scan's findings pass through a list of predicates, and how a cancellation token is
 * tied to the running thread. The tests feed hand-made findings, from a fake task or straight into
 * applyScanPredicates(), and read back which ones survive, in what order, with which verdict and
 * preselection. Fake predicates give fixed or path-based verdicts, while one test runs the real
 * file predicates over a temporary folder tree. The token tests install tokens for a scope and
 * look at them from the same thread and from others.
 */
#include "scan/scan_task.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_predicates.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

// Gives the same verdict whatever the finding and counts how often it was asked, so a test can
// tell that a later predicate was left out.
class FixedPredicate final : public ScanPredicate {
  public:
    explicit FixedPredicate(PredicateResult verdict) : verdict_(verdict) {}
    PredicateResult evaluate(const ScanItem&) const override {
        ++calls;
        return verdict_;
    }
    // Mutable because evaluate() is const; atomic so the count stays exact if findings are judged
    // on several threads.
    mutable std::atomic<int> calls{0};

  private:
    PredicateResult verdict_;
};

// Rejects the items whose path contains a marker, accepts the rest.
class PathPredicate final : public ScanPredicate {
  public:
    PredicateResult evaluate(const ScanItem& item) const override {
        return item.url.path().find("drop") != std::string::npos ? PredicateResult::reject
                                                                 : PredicateResult::accept;
    }
};

// Size and category are fixed values that the verdict table compares after the pass, to show that
// the pass leaves them as they were.
ScanItem makeItem(const std::string& path, bool selected) {
    ScanItem item;
    item.url = platform::FileURL(path);
    item.size = 10;
    item.category = "Cat";
    item.isDefaultSelected = selected;
    item.predicateResult = PredicateResult::reject;  // the pass must overwrite it
    return item;
}

class FakeTask final : public ScanTask {
  public:
    FakeTask(std::vector<ScanItem> items, bool autoselectable)
        : items_(std::move(items)), autoselectable_(autoselectable) {}
    std::string name() const override { return "Fake"; }
    bool isResultAutoselectable() const override { return autoselectable_; }
    std::vector<ScanItem> scan(const ScanProgress& progress) override {
        // The error comes before the first progress call, so a failing scan reports no path.
        if (fail)
            throw Error("scan failed");
        for (const auto& item : items_)
            progress(item.url.path());
        return items_;
    }
    bool fail = false;

  private:
    std::vector<ScanItem> items_;
    bool autoselectable_;
};

// Leaves isResultAutoselectable() to the base class, so the base's default can be checked.
class DefaultTask final : public ScanTask {
  public:
    std::string name() const override { return "Default"; }
    std::vector<ScanItem> scan(const ScanProgress&) override { return {makeItem("/a", true)}; }
};

using R = PredicateResult;

TEST(ScanTask, PredicatePassFollowsTheVerdictTable) {
    struct Case {
        std::vector<R> verdicts;
        bool autoselectable;
        bool kept;
        R result;
        bool selected;
    };
    // One reject drops the finding even after a soft reject. A soft reject sticks when a later
    // predicate accepts: {softReject, accept} ends as softReject and unselected. Preselection
    // survives only with a plain accept from an autoselectable task. For dropped findings the last
    // two columns are not read.
    const Case cases[] = {
        {{}, true, true, R::accept, true},
        {{}, false, true, R::accept, false},
        {{R::accept, R::accept}, true, true, R::accept, true},
        {{R::softReject, R::reject}, true, false, {}, false},
        {{R::softReject, R::accept}, true, true, R::softReject, false},
        {{R::accept, R::softReject}, true, true, R::softReject, false},
        {{R::accept, R::reject}, true, false, {}, false},
        {{R::accept}, false, true, R::accept, false},
        {{R::softReject}, false, true, R::softReject, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ScanPredicates predicates;
        // With no verdicts the list stays empty, and the finding must still come out as accepted
        // although makeItem() marked it rejected.
        for (R verdict : c.verdicts)
            predicates.push_back(std::make_shared<FixedPredicate>(verdict));
        FakeTask task({makeItem("/x/item", true)}, c.autoselectable);
        const auto survivors = task.scanApplyingPredicates([](const std::string&) {}, predicates);
        // Ends the test on a wrong count, so survivors[0] below is not read from an empty list.
        ASSERT_EQ(survivors.size(), c.kept ? 1u : 0u) << "case " << i;
        if (c.kept) {
            EXPECT_EQ(survivors[0].predicateResult, c.result) << "case " << i;
            EXPECT_EQ(survivors[0].isDefaultSelected, c.selected) << "case " << i;
            EXPECT_EQ(survivors[0].size, 10) << "case " << i;
            EXPECT_EQ(survivors[0].category, "Cat") << "case " << i;
        }
    }
}

TEST(ScanTask, RejectStopsAskingAndOrderIsKept) {
    auto first = std::make_shared<FixedPredicate>(R::reject);
    auto second = std::make_shared<FixedPredicate>(R::accept);
    // The first predicate rejects both findings, so it is asked twice and the second not at all.
    const auto none =
        applyScanPredicates({makeItem("/a", true), makeItem("/b", true)}, {first, second}, true);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(first->calls, 2);
    EXPECT_EQ(second->calls, 0);

    // The null predicate must be passed over: three findings get past the path check and reach it.
    const auto kept = applyScanPredicates({makeItem("/c", true), makeItem("/drop/1", true),
                                           makeItem("/a", false), makeItem("/b", true)},
                                          {std::make_shared<PathPredicate>(), nullptr}, true);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].url.path(), "/c");
    EXPECT_EQ(kept[1].url.path(), "/a");
    EXPECT_FALSE(kept[1].isDefaultSelected);  // a producer's "unselected" stays
    EXPECT_EQ(kept[2].url.path(), "/b");
}

TEST(ScanTask, ALongListIsJudgedTheSameAndKeepsItsOrder) {
    // Rejects "/drop..." paths and soft-rejects "/soft..." ones.
    class MixedPredicate final : public ScanPredicate {
      public:
        PredicateResult evaluate(const ScanItem& item) const override {
            const std::string& path = item.url.path();
            if (path.starts_with("/drop"))
                return R::reject;
            return path.starts_with("/soft") ? R::softReject : R::accept;
        }
    };
    std::vector<ScanItem> items;
    for (int i = 0; i < 1000; ++i) {
        // Multiples of 3 are dropped first, so 15 becomes "/drop15" and not "/soft15", while 10
        // becomes "/soft10".
        const char* kind = i % 3 == 0 ? "/drop" : (i % 5 == 0 ? "/soft" : "/keep");
        items.push_back(makeItem(kind + std::to_string(i), true));
    }
    const auto kept = applyScanPredicates(items, {std::make_shared<MixedPredicate>()}, true);
    // Of the indices 0 to 999, 334 divide by 3, which leaves 666.
    ASSERT_EQ(kept.size(), 666u);
    int previous = -1;
    for (const ScanItem& item : kept) {
        const std::string& path = item.url.path();
        // The three prefixes are five characters long, so "/soft10" gives 10.
        const int index = std::stoi(path.substr(5));
        EXPECT_GT(index, previous);
        previous = index;
        const bool soft = path.starts_with("/soft");
        EXPECT_EQ(item.isDefaultSelected, !soft) << path;
        EXPECT_EQ(item.predicateResult, soft ? R::softReject : R::accept) << path;
    }
}

// The reachability and size predicates look at findings that share a folder by name in
// the open folder; their verdicts are those of each finding judged by its whole path.
TEST(ScanTask, FindingsJudgedInTheirFoldersGetTheVerdictsOfEachAlone) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("caches/full").size(5000);
    tree.file("caches/empty");
    tree.folder("caches/folder");
    tree.symlink("caches/to-full", "full");
    tree.symlink("caches/to-empty", "empty");
    tree.symlink("caches/dangling", "nowhere");
    // Mode 0 takes read permission from ordinary users but not from root, which is why the
    // expectation below depends on the user.
    tree.file("caches/locked").size(10).mode(0);
    tree.file("alone/full").size(5000);
    const ScanPredicates predicates = {std::make_shared<FileReachablePredicate>(),
                                       std::make_shared<FileSizePredicate>(0)};
    std::vector<ScanItem> items;
    for (const char* name :
         {"full", "empty", "folder", "to-full", "to-empty", "dangling", "locked", "missing"})
        items.push_back(makeItem(dir / (std::string("caches/") + name), true));
    // One finding alone in its folder, then two in a folder that does not exist, so both
    // situations are covered next to the shared folder.
    items.push_back(makeItem(dir / "alone/full", true));
    items.push_back(makeItem(dir / "no-folder/x", true));
    items.push_back(makeItem(dir / "no-folder/y", true));
    const auto paths = [](const std::vector<ScanItem>& list) {
        std::vector<std::string> result;
        for (const ScanItem& item : list)
            result.push_back(item.url.path());
        return result;
    };
    // The baseline: a list of one leaves no neighbour to share a folder with.
    std::vector<ScanItem> alone;
    for (const ScanItem& item : items) {
        const auto kept = applyScanPredicates({item}, predicates, true);
        alone.insert(alone.end(), kept.begin(), kept.end());
    }
    const auto together = applyScanPredicates(items, predicates, true);
    EXPECT_EQ(paths(together), paths(alone));
    // Empty files, whatever leads to them, and what is not there are left out.
    std::vector<std::string> expected;
    // The link to the empty file is expected to stay, while the empty file itself goes; the
    // dangling link and the missing path go too.
    for (const char* name : {"full", "folder", "to-full", "to-empty", "locked"})
        expected.push_back(dir / (std::string("caches/") + name));
    expected.push_back(dir / "alone/full");
    if (::geteuid() != 0)
        std::erase(expected, dir / "caches/locked");
    EXPECT_EQ(paths(together), expected);
}

TEST(ScanTask, ScanErrorPassesThroughAndProgressReachesTheCallback) {
    FakeTask task({makeItem("/a", true), makeItem("/b", true)}, true);
    std::vector<std::string> seen;
    task.scanApplyingPredicates([&](const std::string& path) { seen.push_back(path); }, {});
    EXPECT_EQ(seen, (std::vector<std::string>{"/a", "/b"}));

    task.fail = true;
    // FAIL() is reached only if nothing was thrown. The description must arrive without added
    // text.
    try {
        task.scanApplyingPredicates([](const std::string&) {}, {});
        FAIL() << "expected the scan's error";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "scan failed");
    }
    EXPECT_TRUE(DefaultTask().isResultAutoselectable());
}

TEST(ScanCancellationToken, CancelIsSeenThroughTheThreadsCurrentToken) {
    auto token = ScanCancellationToken::make();
    EXPECT_FALSE(token->isCancelled());
    EXPECT_EQ(ScanCancellationToken::current(), nullptr);
    EXPECT_FALSE(isCurrentScanCancelled());
    {
        ScopedScanCancellationToken installed(token);
        EXPECT_EQ(ScanCancellationToken::current(), token);
        EXPECT_FALSE(isCurrentScanCancelled());
        // Another thread does not see this thread's token.
        std::thread([] { EXPECT_EQ(ScanCancellationToken::current(), nullptr); }).join();
        // The cancel happens on another thread but sets the shared token; join() makes it finish
        // before the check.
        std::thread([&] { token->cancel(); }).join();
        EXPECT_TRUE(isCurrentScanCancelled());
    }
    // The scope's end takes the token off the thread; the cancelled state stays in the token
    // itself.
    EXPECT_EQ(ScanCancellationToken::current(), nullptr);
    EXPECT_TRUE(token->isCancelled());
    // Without a scope nothing restores the old value, so the test has to clear it, or later tests
    // on this thread would find a cancelled token.
    ScanCancellationToken::setCurrent(token);
    EXPECT_EQ(ScanCancellationToken::current(), token);
    ScanCancellationToken::setCurrent(nullptr);
    EXPECT_EQ(ScanCancellationToken::current(), nullptr);
}

TEST(ScanCancellationToken, AReusedWorkerThreadGetsItsPreviousTokenBack) {
    auto outer = ScanCancellationToken::make();
    auto first = ScanCancellationToken::make();
    auto second = ScanCancellationToken::make();
    // Written by the worker alone and read after join(), so it needs no lock.
    std::vector<std::shared_ptr<ScanCancellationToken>> seen;
    // One worker thread running three tasks one after another, as a pool would.
    std::thread worker([&] {
        {
            ScopedScanCancellationToken run(first);
            seen.push_back(ScanCancellationToken::current());
        }
        seen.push_back(ScanCancellationToken::current());
        // Stays installed until the lambda ends, so the inner scope must give back this token and
        // not null.
        ScopedScanCancellationToken engine(outer);
        {
            ScopedScanCancellationToken task(second);
            seen.push_back(ScanCancellationToken::current());
        }
        seen.push_back(ScanCancellationToken::current());
    });
    worker.join();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], first);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_EQ(seen[2], second);
    EXPECT_EQ(seen[3], outer);
}

}  // namespace
}  // namespace brivane
