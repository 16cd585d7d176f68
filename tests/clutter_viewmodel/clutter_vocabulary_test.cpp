/*
 * Pins down the values and rules of the clutter vocabulary: which bucket an item falls into, how a
 * file name maps to a label and a category, how lists are ordered, and how filters compare and
 * hash. Most checks build a small item with clutterItem and pass it straight to a free function.
 * The bucket tests try every bucket against one item, so a gap between ranges fails as surely as
 * an overlap. No state is carried from one test to the next.
 */
#include "clutter/viewmodel/clutter_vocabulary.h"

#include <gtest/gtest.h>

#include "clutter_viewmodel/clutter_test_items.h"

namespace brivane {
namespace {

using testing::clutterItem;

// The limits are decimal and belong to the bucket above: 99'999'999 bytes is still small,
// 100'000'000 is already medium, and 1'000'000'000 is huge.
TEST(ClutterVocabulary, SizeBucketEdges) {
    struct Case {
        std::int64_t size;
        ClutterSizeBucket bucket;
    };
    for (const Case& c :
         {Case{0, ClutterSizeBucket::small}, Case{99'999'999, ClutterSizeBucket::small},
          Case{100'000'000, ClutterSizeBucket::medium},
          Case{999'999'999, ClutterSizeBucket::medium},
          Case{1'000'000'000, ClutterSizeBucket::huge}}) {
        const ClutterFileItem item = clutterItem("/f", c.size);
        int matched = 0;
        // All buckets are tried without stopping at the first match. The count is 0 if a size
        // falls between two ranges and 2 if two ranges share it.
        for (ClutterSizeBucket bucket : kAllClutterSizeBuckets) {
            if (matches(bucket, item)) {
                ++matched;
                EXPECT_EQ(bucket, c.bucket) << c.size;
            }
        }
        EXPECT_EQ(matched, 1) << c.size;
    }
}

TEST(ClutterVocabulary, DateBucketEdgesFallInExactlyOneBucket) {
    // The present moment is handed to matches as an argument, so the edges can be tested to the
    // second whatever the clock says.
    const platform::WallTime now = testing::dayNumber(1000);
    struct Case {
        std::optional<platform::WallTime> date;
        ClutterDateBucket bucket;
    };
    using std::chrono::hours;
    // An age of exactly 30 days is still recent and one second more makes it month. 365 days is
    // sixMonths, 366 is year. A date five hours ahead and a missing date both count as recent, so
    // neither drops out of the buckets.
    for (const Case& c :
         {Case{now - hours(24 * 30), ClutterDateBucket::recent},
          Case{now - hours(24 * 30) - std::chrono::seconds(1), ClutterDateBucket::month},
          Case{now - hours(24 * 180), ClutterDateBucket::month},
          Case{now - hours(24 * 365), ClutterDateBucket::sixMonths},
          Case{now - hours(24 * 366), ClutterDateBucket::year},
          Case{now + hours(5), ClutterDateBucket::recent},
          Case{std::nullopt, ClutterDateBucket::recent}}) {
        const ClutterFileItem item = clutterItem("/f", 1, ClutterFileKind::largeOld, c.date);
        int matched = 0;
        for (ClutterDateBucket bucket : kAllClutterDateBuckets) {
            if (matches(bucket, item, now)) {
                ++matched;
                EXPECT_EQ(bucket, c.bucket) << rawValue(bucket);
            }
        }
        EXPECT_EQ(matched, 1);
    }
}

TEST(ClutterVocabulary, FileTypeLabelAndDuplicateCategoryUseTheirOwnLists) {
    struct Case {
        const char* name;
        const char* label;
        ClutterDupCategory category;
        bool image;
    };
    // The two lists disagree on purpose-built names: scan.tif is labelled Other yet falls in the
    // images category, and talk.pptx is labelled Documents yet falls in other. IMG.JPG and
    // clip.MOV show that the extension's case does not matter, README that a name without one is
    // accepted.
    for (const Case& c : {Case{"IMG.JPG", "Images", ClutterDupCategory::images, true},
                          Case{"scan.tif", "Other", ClutterDupCategory::images, true},
                          Case{"Setup.dmg", "Archives", ClutterDupCategory::applications, false},
                          Case{"README", "Other", ClutterDupCategory::other, false},
                          Case{"data.csv", "Other", ClutterDupCategory::documents, false},
                          Case{"talk.pptx", "Documents", ClutterDupCategory::other, false},
                          Case{"song.flac", "Other", ClutterDupCategory::media, false},
                          Case{"clip.MOV", "Video", ClutterDupCategory::media, false}}) {
        const ClutterFileItem item = clutterItem(std::string("/x/") + c.name);
        EXPECT_EQ(fileTypeLabel(item.url), c.label) << c.name;
        EXPECT_EQ(dupCategory(item), c.category) << c.name;
        EXPECT_EQ(isImageFile(item), c.image) << c.name;
    }
}

// Parsing is case-sensitive: a near miss such as "Review" yields nothing, not the closest screen.
TEST(ClutterVocabulary, ScreenRawValuesAreExact) {
    EXPECT_EQ(clutterScreenFromRawValue("review"), ClutterScreen::review);
    EXPECT_EQ(clutterScreenFromRawValue("Review"), std::nullopt);
    EXPECT_EQ(rawValue(ClutterScreen::execution), "execution");
}

TEST(ClutterVocabulary, LabelsAndSets) {
    EXPECT_EQ(localizedLabel(ClutterAutoSelectionRule::latest), "Newest");
    EXPECT_EQ(localizedLabel(ClutterAutoSelectionRule::none), "Deselect All");
    EXPECT_EQ(localizedLabel(ClutterDupKindFilter::suspicious), "Possible Matches");
    EXPECT_EQ(title(ClutterManagerCategory::similarImages), "Similar Photos");
    // The counts make a change to an extension list show up here, so they must be updated along
    // with it.
    EXPECT_EQ(clutterImageExtensions().size(), 10u);
    EXPECT_EQ(clutterApplicationExtensions().size(), 4u);
    EXPECT_EQ(clutterDocumentExtensions().size(), 17u);
    EXPECT_EQ(clutterMediaExtensions().size(), 13u);
}

TEST(ClutterVocabulary, StandardizedPathsDropDotSegments) {
    EXPECT_TRUE(standardizedPaths({}).empty());
    // The "." is dropped and "b/.." cancels out, which leaves /a/c.txt.
    const auto paths = standardizedPaths({platform::FileURL("/a/./b/../c.txt")});
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], "/a/c.txt");
}

TEST(ClutterVocabulary, SortByModificationDateIsStableWithUndatedAsDistantPast) {
    std::vector<ClutterFileItem> items = {
        clutterItem("/a", 1, ClutterFileKind::duplicate, testing::dayNumber(1)), clutterItem("/b"),
        clutterItem("/c", 1, ClutterFileKind::duplicate, testing::dayNumber(1)), clutterItem("/d")};
    // With false the oldest come first. The undated /b and /d lead, then /a and /c, which share a
    // date; each pair keeps its input order.
    sortByModificationDate(items, false);
    std::vector<std::string> order;
    for (const auto& item : items)
        order.push_back(item.url.path());
    EXPECT_EQ(order, (std::vector<std::string>{"/b", "/d", "/a", "/c"}));

    ClutterSizeTotals totals = {{"x", 5}, {"y", 9}, {"z", 5}};
    // x and z tie at 5 and stay in the order they were given, behind y with 9.
    sortByTotalDescending(totals);
    EXPECT_EQ(totals, (ClutterSizeTotals{{"y", 9}, {"x", 5}, {"z", 5}}));
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

TEST(ClutterVocabulary, FiltersCompareAndHashByCaseAndPayload) {
    const std::hash<ClutterManagerFilter> hash;
    EXPECT_EQ(ClutterManagerFilter::type("Images"), ClutterManagerFilter::type("Images"));
    EXPECT_NE(ClutterManagerFilter::type("Images"), ClutterManagerFilter::type("Video"));
    EXPECT_NE(ClutterManagerFilter::all(), ClutterManagerFilter::selected());
    EXPECT_NE(ClutterManagerFilter::size(ClutterSizeBucket::huge),
              ClutterManagerFilter::size(ClutterSizeBucket::small));
    // Equal filters must hash alike, or a hashed container could not find them again. The
    // different hashes expected of all and selected go beyond what std::hash promises in general.
    EXPECT_EQ(hash(ClutterManagerFilter::date(ClutterDateBucket::year)),
              hash(ClutterManagerFilter::date(ClutterDateBucket::year)));
    EXPECT_NE(hash(ClutterManagerFilter::all()), hash(ClutterManagerFilter::selected()));
}

}  // namespace
}  // namespace brivane

#include "app/core/manager_category.h"

namespace brivane {
namespace {

// Checked at compile time, so a category type that stops meeting the concept breaks the build
// before any test runs.
static_assert(ManagerCategoryRepresentable<ClutterManagerCategory>);

TEST(ClutterVocabulary, CategoriesListOnTheRailByTitleAlone) {
    const std::vector<ClutterManagerCategory> all(kAllClutterManagerCategories.begin(),
                                                  kAllClutterManagerCategories.end());
    const auto rows = managerCategoryRows(all);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].title, "Large & Old Files");
    EXPECT_EQ(rows[1].title, "Duplicates");
    EXPECT_EQ(rows[3].title, "Downloads");
    EXPECT_FALSE(rows[2].subtitle);
    // The result is an index into the same vector the rows were made from, so both calls must be
    // given the same order.
    EXPECT_EQ(managerCategorySelectedRow(all, ClutterManagerCategory::similarImages), 2);
    EXPECT_TRUE(
        ClutterManagerCategory::downloads.summary().starts_with("This collects installers"));
}

}  // namespace
}  // namespace brivane
