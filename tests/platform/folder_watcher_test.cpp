/*
 * Makes changes in a temporary folder and checks which of them a FolderWatcher reports and how it
 * groups them. Its handler stores each group in a Batches object, which the test thread polls on
 * the real clock. The watcher's latency follows a clock moved by hand, so the test itself decides
 * when a gathered group falls due.
 */
#include "platform/fs/folder_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace std::chrono_literals;

// Keeps each handler call as its own entry, so grouping can be checked as well as content. The
// mutex lets the handler add from another thread while the test reads.
class Batches {
  public:
    void add(const std::vector<FolderEvent>& events) {
        std::lock_guard lock(mutex_);
        batches_.push_back(events);
    }
    // Returns a copy of what has come once there are count batches or patience has run out, so the
    // result may be shorter and callers check its size. Asking for one more than expected proves
    // that nothing further came.
    std::vector<std::vector<FolderEvent>> waitFor(std::size_t count,
                                                  std::chrono::milliseconds patience = 3s) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (batches_.size() >= count)
                    return batches_;
            }
            // Sleeps after the lock is released, so that add can get in between two looks.
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard lock(mutex_);
        return batches_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::vector<FolderEvent>> batches_;
};

TEST(FolderWatcher, ReportsItemsMadeOrMovedInAndGathersLaterOnes) {
    testing::TempDir dir;
    const std::string watched = dir.mkdir("watched");
    const std::string outside = dir.write("outside/moved.app", "x");
    // Declared before the watcher and so destroyed after it, as the handler holds a reference.
    Batches batches;
    // The latency runs on this clock, so the gathering does not depend on the machine's
    // speed.
    ManualClock clock;
    FolderWatcher watcher(
        watched, DispatchQueue("watcher.test"),
        [&](const std::vector<FolderEvent>& events) { batches.add(events); }, 200ms,
        [&] { return clock.monotonic(); });
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.isWatching());

    dir.write("watched/first", "");
    // The first event arrives though the manual clock has not moved; only later ones are held
    // back.
    auto seen = batches.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<FolderEvent>{{watched + "/first", kFolderEventItemCreated}}));

    // Within the latency of the first hand-over: one batch for both, once it has passed.
    ASSERT_EQ(std::rename(outside.c_str(), (watched + "/moved.app").c_str()), 0);
    dir.mkdir("watched/folder");
    dir.write("watched/folder/deeper", "");  // not directly inside: not reported
    // 300 ms of real time exceed the 200 ms latency, yet no second batch comes while the manual
    // clock stands still.
    EXPECT_EQ(batches.waitFor(2, 300ms).size(), 1u);
    clock.advance(200ms);
    seen = batches.waitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (std::vector<FolderEvent>{{watched + "/moved.app", kFolderEventItemRenamed},
                                                 {watched + "/folder", kFolderEventItemCreated}}));

    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
    dir.write("watched/after", "");
    EXPECT_EQ(batches.waitFor(3, 400ms).size(), 2u);
}

TEST(FolderWatcher, CannotWatchWhatIsNotAFolder) {
    testing::TempDir dir;
    const std::string file = dir.write("file", "");
    for (const std::string& path : {dir / "missing", file}) {
        FolderWatcher watcher(path, DispatchQueue("watcher.test"), [](const auto&) {});
        EXPECT_FALSE(watcher.start()) << path;
        EXPECT_FALSE(watcher.isWatching());
    }
}

}  // namespace
}  // namespace brivane::platform
