/*
 * Checks a memo of folder sizes in which one caller measures and others share the result. A claim
 * with no size makes its holder the measurer; finishing it stores the figure under the folder key
 * and its time stamp, for waiting callers and later lookups. A claim dropped unfinished passes the
 * work on. The last test covers the memo installed for a thread, which nested scopes set and
 * restore.
 */
#include "scan/folder_measurement_memo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace brivane {
namespace {

using Key = FolderMeasurementMemo::Key;
using Stamp = FolderMeasurementMemo::Stamp;

const Key kFolder{1, 42, 8};
const Stamp kStamp{platform::WallTime(std::chrono::seconds(100)),
                   platform::WallTime(std::chrono::seconds(90))};

// An absent entry stays absent, so comparing it with a number fails the expectation instead of
// reading a missing value.
std::optional<std::int64_t> bytesOf(const std::optional<MemoizedFolderSize>& size) {
    return size ? std::optional(size->bytes) : std::nullopt;
}

TEST(FolderMeasurementMemo, TheFirstToAskMeasuresAndTheRestGetItsFigure) {
    FolderMeasurementMemo memo;
    {
        FolderMeasurementMemo::Claim first = memo.claim(kFolder, kStamp, true);
        EXPECT_FALSE(first.size());
        EXPECT_FALSE(memo.find(kFolder, kStamp));
        // Someone with a deadline does not wait: it measures alongside.
        EXPECT_FALSE(memo.claim(kFolder, kStamp, false).size());
        // Nor does the measuring thread ever wait for itself.
        EXPECT_FALSE(memo.claim(kFolder, kStamp, true).size());
        // One that may wait gets the figure once it is there.
        auto waiter = std::async(std::launch::async,
                                 [&] { return bytesOf(memo.claim(kFolder, kStamp, true).size()); });
        // The waiter may reach its claim before or after this call. Both orders must yield 500, so
        // no sleep is needed.
        first.finish({500, 3});
        EXPECT_EQ(waiter.get(), 500);
    }
    EXPECT_EQ(bytesOf(memo.find(kFolder, kStamp)), 500);
    EXPECT_EQ(memo.claim(kFolder, kStamp, true).size()->files, 3);
}

TEST(FolderMeasurementMemo, AClaimLetGoUnfinishedLeavesTheMeasuringToTheNext) {
    FolderMeasurementMemo memo;
    std::promise<void> claimed;
    std::promise<void> letGo;
    std::thread measurer([&] {
        FolderMeasurementMemo::Claim claim = memo.claim(kFolder, kStamp, true);
        claimed.set_value();
        letGo.get_future().wait();
        // Stopped part-way: nothing to record.
    });
    // Holding here until the claim is taken keeps the second thread from becoming the first.
    // Whether it then blocks or arrives after the release, it must end up measuring.
    claimed.get_future().wait();
    auto next = std::async(std::launch::async, [&] {
        FolderMeasurementMemo::Claim claim = memo.claim(kFolder, kStamp, true);
        const bool measures = !claim.size();
        if (measures)
            claim.finish({700, 1});
        return measures;
    });
    letGo.set_value();
    measurer.join();
    EXPECT_TRUE(next.get());
    EXPECT_EQ(bytesOf(memo.find(kFolder, kStamp)), 700);
}

TEST(FolderMeasurementMemo, AnEntryCountsOnlyForTheTimesItWasMeasuredAt) {
    FolderMeasurementMemo memo;
    memo.record(kFolder, kStamp, {300, 2});
    EXPECT_EQ(bytesOf(memo.find(kFolder, kStamp)), 300);
    // One nanosecond on the change time, with the modification time still at 90 seconds, is enough
    // to miss the entry.
    const Stamp changed{kStamp.changed + std::chrono::nanoseconds(1), kStamp.modified};
    EXPECT_FALSE(memo.find(kFolder, changed));
    FolderMeasurementMemo::Claim again = memo.claim(kFolder, changed, true);
    EXPECT_FALSE(again.size());
    again.finish({400, 2});
    EXPECT_EQ(bytesOf(memo.find(kFolder, changed)), 400);
    // The new figure took the place of the earlier one: a folder key answers for one stamp at a
    // time.
    EXPECT_FALSE(memo.find(kFolder, kStamp));
    // Another inode, or the same measured under other options, is another folder.
    EXPECT_FALSE(memo.find({1, 43, 8}, changed));
    EXPECT_FALSE(memo.find({1, 42, 0}, changed));
}

TEST(FolderMeasurementMemo, OnlyTheThreadsOwnInstalledMemoIsCurrent) {
    EXPECT_EQ(FolderMeasurementMemo::current(), nullptr);
    const auto memo = std::make_shared<FolderMeasurementMemo>();
    {
        const ScopedFolderMeasurementMemo installed(memo);
        EXPECT_EQ(FolderMeasurementMemo::current(), memo);
        std::thread([] { EXPECT_EQ(FolderMeasurementMemo::current(), nullptr); }).join();
        {
            // Installing null hides the outer memo instead of leaving it in force, and the end of
            // this scope must bring the outer one back.
            const ScopedFolderMeasurementMemo inner(nullptr);
            EXPECT_EQ(FolderMeasurementMemo::current(), nullptr);
        }
        EXPECT_EQ(FolderMeasurementMemo::current(), memo);
    }
    EXPECT_EQ(FolderMeasurementMemo::current(), nullptr);
}

}  // namespace
}  // namespace brivane
