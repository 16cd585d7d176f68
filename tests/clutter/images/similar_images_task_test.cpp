/*
 * Runs the whole search for similar images on real files: walking a folder, decoding,
 * fingerprinting and grouping. Pictures are saved to a temporary folder and scanned through the
 * fixture's `scan`, whose arguments set recursion, files to leave out and limits. The tests then
 * look at the similar and the pixel-identical groups, and at what happens when a limit, a
 * cancellation or a missing folder cuts the search short.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "clutter/images/similar_images_scan_task.h"
#include "clutter/images/test_images.h"
#include "clutter/model/cancellation_error.h"
#include "platform/core/trace.h"
#include "platform/qt/qt_image_decoder.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::TempDir;

class SimilarImagesTask : public ::testing::Test {
  protected:
    // Decoding goes through a global decoder, so it has to be in place before a scan and is taken
    // away again afterwards.
    void SetUp() override { platform::qt::installQtImageDecoder(); }
    void TearDown() override { platform::setImageDecoder(nullptr); }

    // Builds a new task and token for each call, so one test can scan the same folder several
    // times without results carrying over.
    SimilarImageGroups scan(bool recursive = true, std::set<FileURL> exclude = {},
                            SimilarImagesLimits limits = {}) const {
        return SimilarImagesScanTask({FileURL(dir.path(), true), recursive},
                                     ClutterCancellationToken::make(), std::move(exclude), limits)
            .scanGroups({});
    }

    TempDir dir;
};

TEST_F(SimilarImagesTask, AResizedCopyIsSimilarAndTheSamePixelsAreIdentical) {
    const QImage small = testing::photo(256, 192, 3);
    testing::saveImage(testing::photo(512, 384, 3, 2), dir / "photos/big.png", "png");
    testing::saveImage(small, dir / "photos/small.png", "png");
    // The same pixels in two formats, with an upper-case extension and the short "tif", both of
    // which must be recognised. The three files after these hold the same picture too and would
    // make the group five strong if hidden files, app bundles or node_modules were searched.
    testing::saveImage(testing::photo(300, 200, 7), dir / "other/a.PNG", "png");
    testing::saveImage(testing::photo(300, 200, 7), dir / "other/b.tif", "tiff");
    testing::saveImage(testing::photo(300, 200, 7), dir / "other/.hidden.png", "png");
    testing::saveImage(testing::photo(300, 200, 7), dir / "Kit.app/c.png", "png");
    testing::saveImage(testing::photo(300, 200, 7), dir / "node_modules/d.png", "png");

    const auto groups = scan();
    ASSERT_EQ(groups.similar.size(), 1u);
    EXPECT_EQ(groups.similar[0].items.size(), 2u);
    // The larger picture is retained, 512 x 384 against 256 x 192.
    EXPECT_EQ(groups.similar[0].retainedItemID.path(), dir / "photos/big.png");
    ASSERT_EQ(groups.pixelIdentical.size(), 1u);
    EXPECT_EQ(groups.pixelIdentical[0].items.size(), 2u);
    EXPECT_EQ(groups.pixelIdentical[0].kind, ClutterDuplicateKind::exact);

    // Files already reported as exact duplicates are not looked at again.
    const auto without = scan(true, {FileURL(dir / "other/b.tif")});
    // With b.tif excluded, a.PNG has no partner left.
    EXPECT_TRUE(without.pixelIdentical.empty());
    // A direct scope sees only the root's own files.
    EXPECT_TRUE(scan(false).similar.empty());
}

TEST_F(SimilarImagesTask, CapsBudgetsAndCancellation) {
    for (int i = 0; i < 3; ++i)
        testing::saveImage(testing::photo(200, 150, 11), dir / ("p" + std::to_string(i) + ".png"),
                           "png");
    SimilarImagesLimits limits;
    // Three equal pictures but room for two: the group has two items, and the third is left out
    // without an error.
    limits.maxImages = 2;
    {
        // Must exist before the scan, as it collects the trace lines written while it is alive.
        platform::ScopedTraceCapture traces;
        const auto groups = scan(true, {}, limits);
        ASSERT_EQ(groups.pixelIdentical.size(), 1u);
        EXPECT_EQ(groups.pixelIdentical[0].items.size(), 2u);
        bool capped = false;
        for (const auto& line : traces.lines())
            capped = capped || line == "clutter.similar.cap reason=maxImages capped=2";
        EXPECT_TRUE(capped);
    }
    // Reset before each limit, so that one limit is tested at a time.
    limits = {};
    // A single file can have no partner, so no group is the sign that the cap worked.
    limits.urlCap = 1;
    EXPECT_TRUE(scan(true, {}, limits).pixelIdentical.empty());
    limits = {};
    // A negative budget is used up before the work begins, so the outcome does not depend on the
    // speed of the machine.
    limits.timeBudget = std::chrono::duration<double>(-1);
    EXPECT_TRUE(scan(true, {}, limits).pixelIdentical.empty());

    auto token = ClutterCancellationToken::make();
    // Atomic, so the count stays right even if progress is reported from several threads.
    std::atomic<int> calls{0};
    EXPECT_THROW(SimilarImagesScanTask({FileURL(dir.path(), true), true}, token)
                     .scanGroups([&](const std::string&) {
                         ++calls;
                         token->cancel();
                     }),
                 CancellationError);
    // Not an exact number: more calls may come in before the cancellation is noticed.
    EXPECT_GE(calls.load(), 1);

    // A missing root ends in empty groups, not in an exception.
    EXPECT_TRUE(SimilarImagesScanTask({FileURL(dir / "missing", true), true},
                                      ClutterCancellationToken::make())
                    .scanGroups({})
                    .similar.empty());
}

}  // namespace
}  // namespace brivane
