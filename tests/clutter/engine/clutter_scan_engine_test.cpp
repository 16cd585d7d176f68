/*
 * Runs the whole clutter scan over a small home folder made afresh for each test, and checks what
 * comes out and which tasks ran. The fixture plants files so that each task has something to find;
 * the tests then run a profile and read both the output lists and the captured trace lines. The
 * standalone profile runs four tasks over the given scope, while smart care runs just the
 * exact-duplicates task on Downloads. Cancellation, caps and the summary of the general scan
 * interface are covered as well.
 */
#include "clutter/engine/clutter_scan_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "clutter/clutter_test_files.h"
#include "clutter/images/test_images.h"
#include "clutter/model/cancellation_error.h"
#include "platform/core/trace.h"
#include "platform/qt/qt_image_decoder.h"
#include "scan/byte_count_format.h"
#include "scan/scan_cancellation_token.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::ScopedHome;

constexpr double kDay = 86'400.0;

// Tiers shaped like the product's, in kilobytes.
ClutterScanLimits smallTiers() {
    // One tier of 100,000 bytes and 365 days, low enough for the fixture's files of 150,000 and
    // 200,000 bytes, aged 400 days, to pass it without writing huge files.
    ClutterScanLimits limits;
    limits.largeOldTiers = {
        {"Large Old Files", "Large Old Files", 100'000, 365 * kDay, false, std::nullopt}};
    return limits;
}

class ClutterScanEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The decoder is set for the whole process, not for one engine, so TearDown has to clear
        // it again. The image tasks need it to read the pictures saved below.
        platform::qt::installQtImageDecoder();
        const auto old = testing::daysAgo(400);
        const auto oldFile = [&](const std::string& relative, std::size_t size,
                                 std::uint32_t seed) {
            const std::string path = testing::writePattern(home.dir() / relative, size, seed);
            testing::setFileTimes(path, old, old);
            return path;
        };
        // The work folder: a large old file (also an exact duplicate), one behind a
        // protected name, a pixel-identical pair, a similar pair and an installer.
        oldFile("Work/archive/backup.bin", 150'000, 1);
        // Same size and same seed as backup.bin, hence the same bytes. The pair therefore counts
        // twice in the results: as large old files and as exact duplicates.
        oldFile("Work/archive/backup copy.bin", 150'000, 1);
        oldFile("Work/Parallels/disk.bin", 200'000, 2);
        const QImage photo = testing::photo(300, 200, 5);
        testing::saveImage(photo, home.dir() / "Work/photos/a.png", "png");
        // The same pixels in another format: the file's bytes differ from a.png, so hashing cannot
        // pair them and only a comparison of pixels does.
        testing::saveImage(photo, home.dir() / "Work/photos/a.tiff", "tiff");
        testing::saveImage(testing::photo(512, 384, 8, 2), home.dir() / "Work/photos/big.png",
                           "png");
        // Half the width and height of big.png, so the two can be similar but not pixel-identical.
        testing::saveImage(testing::photo(256, 192, 8), home.dir() / "Work/photos/small.png",
                           "png");
        testing::writePattern(home.dir() / "Work/Setup.dmg", 30'000, 3);
        // The Downloads folder: one exact pair.
        testing::writePattern(home.dir() / "Downloads/file.iso", 40'000, 4);
        // Downloads lies outside the Work scope, so this pair turns up just in runs that look
        // there on their own account, such as smart care.
        testing::writePattern(home.dir() / "Downloads/file (1).iso", 40'000, 4);
    }
    void TearDown() override { platform::setImageDecoder(nullptr); }

    ClutterScanScope work() const { return {FileURL(home.path() + "/Work", true), true}; }

    ScopedHome home;
};

// Keeps the order of the trace, so comparing the result checks the order of the tasks and not just
// which ones ran. Matching by prefix keeps the rest of each line, such as a scope.
std::vector<std::string> taskStarts(const std::vector<std::string>& lines) {
    std::vector<std::string> starts;
    for (const auto& line : lines) {
        if (line.starts_with("clutter.task.start"))
            starts.push_back(line);
    }
    return starts;
}

TEST_F(ClutterScanEngineTest, StandaloneRunsEveryTaskInOrderAndFiltersProtectedItems) {
    // The capture must exist before the run, or the start lines would be missed.
    platform::ScopedTraceCapture traces;
    std::mutex mutex;
    std::size_t progressCalls = 0;
    const ClutterScanOutput output =
        ClutterScanEngine(smallTiers())
            .run(ClutterScanProfile::standalone, work(), ClutterCancellationToken::make(),
                 [&](const std::string&) {
                     // Progress may be reported from several threads at once, so the plain counter
                     // needs the lock.
                     std::lock_guard lock(mutex);
                     ++progressCalls;
                 });
    EXPECT_EQ(
        taskStarts(traces.lines()),
        (std::vector<std::string>{"clutter.task.start name=Duplicate Downloads and Installers",
                                  "clutter.task.start name=Large & Old Files",
                                  "clutter.task.start name=Exact Duplicates",
                                  "clutter.task.start name=Similar Photos"}));
    EXPECT_GT(progressCalls, 0u);

    // The protected file is found but never offered.
    ASSERT_EQ(output.largeOldFiles.size(), 2u);
    for (const auto& item : output.largeOldFiles)
        EXPECT_EQ(item.url.path().find("Parallels"), std::string::npos);
    // The final 1 is Parallels/disk.bin, counted before the filter drops it. With this fixture the
    // sum is 2 large old files + 4 duplicates + 2 similar images + 1 download + 1 = 10. An item
    // found by two tasks counts once in each list.
    EXPECT_EQ(output.totalItemsBeforeFilter,
              static_cast<std::int64_t>(output.largeOldFiles.size() + output.duplicates.size() +
                                        output.similarImages.size() + output.downloads.size() + 1));

    // Exact duplicates and pixel-identical images are both duplicates; the exact ones are
    // not offered again as similar images.
    std::size_t pixelIdentical = 0;
    for (const auto& item : output.duplicates) {
        EXPECT_EQ(item.kind, ClutterFileKind::duplicate);
        pixelIdentical += item.category == "Pixel Identical" ? 1 : 0;
    }
    // The two backups plus a.png and a.tiff.
    EXPECT_EQ(output.duplicates.size(), 4u);
    EXPECT_EQ(pixelIdentical, 2u);
    ASSERT_EQ(output.similarImages.size(), 2u);
    // The names a.png and a.tiff begin with "a."; finding neither leaves big.png and small.png as
    // the similar pair.
    for (const auto& item : output.similarImages)
        EXPECT_NE(item.url.lastPathComponent().substr(0, 2), "a.");
    ASSERT_EQ(output.downloads.size(), 1u);
    EXPECT_EQ(output.downloads[0].kind, ClutterFileKind::download);
    EXPECT_FALSE(output.wasTruncated);

    // Every list is largest first.
    for (const auto* list : {&output.largeOldFiles, &output.duplicates, &output.similarImages}) {
        // Starting at 1 compares each item with the one before it, and equal sizes are allowed, as
        // both backups have the same size.
        for (std::size_t i = 1; i < list->size(); ++i)
            EXPECT_GE((*list)[i - 1].size, (*list)[i].size);
    }
}

TEST_F(ClutterScanEngineTest, SmartCareLooksForExactDuplicatesInDownloadsOnly) {
    platform::ScopedTraceCapture traces;
    const ClutterScanOutput output =
        ClutterScanEngine(smallTiers())
            .run(ClutterScanProfile::smartCare, work(), ClutterCancellationToken::make(), {});
    EXPECT_EQ(
        taskStarts(traces.lines()),
        (std::vector<std::string>{"clutter.task.start name=Exact Duplicates scope=Downloads"}));
    // The opening line names the scope that was passed in, Work, although the one task then goes
    // to Downloads.
    EXPECT_EQ(traces.lines().front(),
              "==== clutter.engine.start profile=smartCare scope=Work recursive=true ====");
    ASSERT_EQ(output.duplicates.size(), 2u);
    // Position 0 means the path starts with the Downloads folder, not merely that it contains it.
    EXPECT_EQ(output.duplicates[0].url.path().find(home.path() + "/Downloads/"), 0u);
    EXPECT_TRUE(output.largeOldFiles.empty());
    EXPECT_TRUE(output.similarImages.empty());
    EXPECT_TRUE(output.downloads.empty());

    // A cap in the exact-duplicates task is the only thing that marks the output:
    // on the files it hashes, or on the entries it walks.
    ClutterScanLimits capped = smallTiers();
    // The two .iso files are equal in size and both need hashing, so a cap of 1 is sure to cut
    // something.
    capped.exactDuplicates.maxFilesToHash = 1;
    EXPECT_TRUE(
        ClutterScanEngine(capped)
            .run(ClutterScanProfile::smartCare, work(), ClutterCancellationToken::make(), {})
            .wasTruncated);
    ClutterScanLimits shortWalk = smallTiers();
    // Both Downloads and Work hold more than one entry, so a walk limited to one is cut short
    // under either profile.
    shortWalk.exactDuplicates.walkEntryCap = 1;
    for (const auto profile : {ClutterScanProfile::smartCare, ClutterScanProfile::standalone}) {
        EXPECT_TRUE(ClutterScanEngine(shortWalk)
                        .run(profile, work(), ClutterCancellationToken::make(), {})
                        .wasTruncated);
    }
}

TEST_F(ClutterScanEngineTest, CancelsCleanlyBeforeAndDuringARun) {
    const ClutterScanEngine engine(smallTiers());
    auto cancelled = ClutterCancellationToken::make();
    cancelled->cancel();
    EXPECT_THROW(engine.run(ClutterScanProfile::standalone, work(), cancelled, {}),
                 CancellationError);
    // Here nobody calls cancel(): the token is given a function to ask, and its answer alone must
    // stop the run.
    auto external = ClutterCancellationToken::make([] { return true; });
    EXPECT_THROW(engine.run(ClutterScanProfile::smartCare, work(), external, {}),
                 CancellationError);
    {
        // The clutter token passed to this run is not cancelled; the stop comes from the installed
        // scan token. The inner block ends that installation, since otherwise the runs below would
        // be cancelled before they start.
        auto scanToken = ScanCancellationToken::make();
        scanToken->cancel();
        ScopedScanCancellationToken installed(scanToken);
        EXPECT_THROW(engine.run(ClutterScanProfile::standalone, work(),
                                ClutterCancellationToken::make(), {}),
                     CancellationError);
    }

    // Cancelled while a task runs: the walk stops at its next file, and later tasks never
    // start.
    for (int i = 0; i < 3000; ++i)
        home.dir().write("Work/many/f" + std::to_string(i), "x");
    // Created after the earlier runs, so the task starts counted at the end belong to this run
    // alone.
    platform::ScopedTraceCapture traces;
    auto token = ClutterCancellationToken::make();
    std::atomic<bool> cancelAsked{false};
    std::atomic<int> reportedAfterCancel{0};
    try {
        engine.run(ClutterScanProfile::standalone, work(), token, [&](const std::string& path) {
            // Asking the flag first keeps the report that triggers the cancel out of the count.
            // Any report arriving later is counted, and the test allows none.
            if (cancelAsked) {
                ++reportedAfterCancel;
            } else if (path.find("/many/") != std::string::npos) {
                // Raised before cancel(), so a report that follows the cancel on another thread
                // cannot find the flag still down.
                cancelAsked = true;
                token->cancel();
            }
        });
        // Without this a run that ignored the cancel and returned normally would pass unnoticed.
        ADD_FAILURE() << "the run was not cancelled";
    } catch (const CancellationError&) {
        EXPECT_EQ(reportedAfterCancel.load(), 0);
    }
    EXPECT_EQ(taskStarts(traces.lines()).size(), 2u);  // stopped in the large and old files
}

TEST_F(ClutterScanEngineTest, TheScanEngineInterfaceSummarisesTheSmartCareRun) {
    // No scope is given, yet the Downloads pair is found, because the interface runs the smart
    // care profile.
    const ScanEngineResult found = ClutterScanEngine(smallTiers()).scan({});
    ASSERT_EQ(found.items.size(), 2u);
    EXPECT_EQ(found.items[0].group, "Clutter");
    EXPECT_EQ(found.items[0].subCategory, "Duplicates");
    EXPECT_EQ(found.summaryLine1, "2 files");
    EXPECT_EQ(found.totalSize, found.items[0].size + found.items[1].size);
    EXPECT_EQ(found.summaryLine2, formatByteCount(found.totalSize) + " to organize");
    EXPECT_FALSE(found.rootNodes.empty());

    // The remaining file.iso has no partner any more. Tidy thus means no duplicates found, not an
    // empty folder, and the summary switches to fixed texts instead of a count and a size.
    std::filesystem::remove(home.dir() / "Downloads/file (1).iso");
    const ScanEngineResult tidy = ClutterScanEngine(smallTiers()).scan({});
    EXPECT_TRUE(tidy.items.empty());
    EXPECT_TRUE(tidy.rootNodes.empty());
    EXPECT_EQ(tidy.totalSize, 0);
    EXPECT_EQ(tidy.summaryLine1, "Downloads Folder Is Tidy");
    EXPECT_EQ(tidy.summaryLine2, "Nothing to Organize");
}

}  // namespace
}  // namespace brivane
