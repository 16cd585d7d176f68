/*
 * Checks a cache that keeps its entries in order of use and drops the oldest once a count or cost
 * limit is passed. Putting and getting both move an entry to the front, and keysByRecency shows
 * the order with the newest first. Costs are given with each put, and the running total must match
 * the entries that remain. The last tests cover the release of dropped values and the use of one
 * cache from several threads.
 */
#include "platform/core/lru_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brivane::platform {
namespace {

using Keys = std::vector<std::string>;

TEST(LruCache, TheCountLimitDropsTheLeastRecentlyUsed) {
    LruCache<std::string, int> cache(3);
    cache.put("a", 1);
    cache.put("b", 2);
    cache.put("c", 3);
    EXPECT_EQ(cache.get("a"), 1);  // a is now the most recent; b is the oldest
    cache.put("d", 4);
    EXPECT_EQ(cache.keysByRecency(), (Keys{"d", "a", "c"}));
    EXPECT_FALSE(cache.get("b"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_EQ(cache.keysByRecency(), (Keys{"d", "a", "c"}));  // contains leaves the order

    cache.put("c", 30);  // a replacement counts once and becomes the most recent
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_EQ(cache.keysByRecency(), (Keys{"c", "d", "a"}));
    EXPECT_EQ(cache.get("c"), 30);

    // Lowering the limit drops entries at once, without waiting for the next put.
    cache.setCountLimit(1);
    EXPECT_EQ(cache.keysByRecency(), (Keys{"c"}));
}

TEST(LruCache, TheCostLimitDropsAsManyOldEntriesAsItTakes) {
    // A count limit of 0 means no limit, so only the cost of 100 applies.
    LruCache<std::string, int> cache(0, 100);
    cache.put("a", 1, 40);
    cache.put("b", 2, 40);
    cache.put("c", 3, 10);
    EXPECT_EQ(cache.totalCost(), 90u);
    // Only the effect on the order matters here: a moves ahead of b and c, which then go first.
    cache.get("a");
    cache.put("d", 4, 55);  // 145: b (40) goes, then c (10), leaving 95
    EXPECT_EQ(cache.keysByRecency(), (Keys{"d", "a"}));
    EXPECT_EQ(cache.totalCost(), 95u);

    cache.put("a", 1, 5);  // a cheaper replacement lowers the total
    // The old cost leaves the total before the new one is added: 95 - 40 + 5 = 60.
    EXPECT_EQ(cache.totalCost(), 60u);
    cache.remove("d");
    EXPECT_EQ(cache.totalCost(), 5u);
    // The remaining entry costs 5, more than the new limit, so the cache empties.
    cache.setCostLimit(4);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(LruCache, AnEntryCostingMoreThanTheLimitIsNotKeptAndTakesTheOldValueAlong) {
    LruCache<std::string, int> cache(0, 100);
    cache.put("small", 1, 10);
    cache.put("big", 2, 50);
    // The return value tells whether the entry was kept. Its cost of 101 could not fit even in an
    // empty cache.
    EXPECT_FALSE(cache.put("big", 3, 101));
    EXPECT_FALSE(cache.get("big"));                     // no stale value stays behind
    EXPECT_EQ(cache.keysByRecency(), (Keys{"small"}));  // nothing else was dropped for it
    EXPECT_EQ(cache.totalCost(), 10u);
    EXPECT_TRUE(cache.put("exact", 4, 90));  // at the limit is within it
    EXPECT_EQ(cache.totalCost(), 100u);
}

TEST(LruCache, DroppedValuesAreReleasedAndNoLimitMeansNoLimit) {
    auto shared = std::make_shared<int>(7);
    {
        LruCache<int, std::shared_ptr<int>> cache(1);
        cache.put(1, shared);
        // One owner is this test and the other is the cache, so a count of 1 later proves that the
        // cache let go.
        EXPECT_EQ(shared.use_count(), 2);
        cache.put(2, std::make_shared<int>(8));
        EXPECT_EQ(shared.use_count(), 1);
        cache.put(3, shared);
        cache.clear();
        EXPECT_EQ(shared.use_count(), 1);
        EXPECT_EQ(cache.count(), 0u);
    }
    // Each entry costs 2^20, so a hidden default cost limit would soon show as a count below 1000.
    LruCache<int, int> unbounded;
    for (int i = 0; i < 1000; ++i)
        unbounded.put(i, i, 1u << 20);
    EXPECT_EQ(unbounded.count(), 1000u);
}

TEST(LruCache, ThreadsSharingOneCacheKeepItsLimitsAndTotals) {
    LruCache<int, std::string> cache(50, 400);
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < kRounds; ++i) {
                // 7 and 120 share no factor, so each thread passes through all 120 keys. That is
                // more than the limit of 50, which forces entries out while other threads read.
                const int key = (i * 7 + t) % 120;
                if (i % 3 == 0) {
                    if (auto value = cache.get(key)) {
                        // The value depends on the key alone, so a hit can be checked whichever
                        // thread stored it.
                        EXPECT_EQ(*value, std::to_string(key));
                    }
                } else if (i % 17 == 0) {
                    cache.remove(key);
                } else {
                    cache.put(key, std::to_string(key), static_cast<std::uint64_t>(key % 13));
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 50u);
    EXPECT_LE(cache.totalCost(), 400u);
    std::uint64_t sum = 0;
    // The cost also depends on the key alone, so the total can be worked out again from the keys
    // left. A cost lost or counted twice in a race would make the two differ.
    for (int key : cache.keysByRecency())
        sum += static_cast<std::uint64_t>(key % 13);
    EXPECT_EQ(cache.totalCost(), sum);
}

}  // namespace
}  // namespace brivane::platform
