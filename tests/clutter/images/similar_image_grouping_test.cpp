/*
 * Checks how fingerprinted images are put into groups, without touching any image file. `image`
 * builds items with chosen hashes, and `proofByName` stands in for reading the full pixels.
 * `groupSimilar` clusters items by hash distance, takes out those proven to be the same picture
 * and splits the rest into similar groups; two further functions turn the groups into scan items.
 * In each group one image is retained and stays unselected.
 */
#include <gtest/gtest.h>

#include <map>

#include "clutter/images/similar_images_scan_task.h"

namespace brivane {
namespace {

using platform::FileURL;

// Just the first digest byte is set, which is enough to make two digests equal or different. The
// height is fixed at 10, so `pixels` alone decides which image is larger.
ClutterSimilarImageItem image(const std::string& name, std::uint64_t hash, std::uint8_t digest,
                              int pixels, std::int64_t size = 100 * 1024) {
    ClutterSimilarImageItem item;
    item.url = FileURL("/p/" + name);
    item.id = item.url;
    item.hash = hash;
    item.contentHash[0] = digest;
    item.pixelWidth = pixels;
    item.pixelHeight = 10;
    item.size = size;
    return item;
}

// Full pixels equal exactly when the names say so: "same-*" share one picture.
std::optional<platform::Sha256Digest> proofByName(const FileURL& url) {
    // Names that start with "same" give one digest and other names give their own. It always
    // returns a value, so a failed proof does not occur in these tests.
    const std::string name = url.lastPathComponent();
    return platform::sha256(std::string_view(name.starts_with("same") ? "same" : name));
}

// Looks at similar groups alone; pixel-identical ones have to be checked separately.
std::vector<std::size_t> sizes(const SimilarImageGroups& groups) {
    std::vector<std::size_t> result;
    for (const auto& group : groups.similar)
        result.push_back(group.items.size());
    return result;
}

TEST(SimilarImageGrouping, HammingDistanceOfThreeJoinsAndFourDoesNot) {
    // 0xFF00 and 0xFF07 differ in three bits, 0xFF00 and 0xFF0F in four. The digests differ, so
    // neither pair can end up as pixel-identical.
    EXPECT_EQ(sizes(SimilarImagesScanTask::groupSimilar(
                  {image("a", 0xFF00, 1, 100), image("b", 0xFF07, 2, 90)}, proofByName)),
              std::vector<std::size_t>{2});
    EXPECT_TRUE(SimilarImagesScanTask::groupSimilar(
                    {image("a", 0xFF00, 1, 100), image("b", 0xFF0F, 2, 90)}, proofByName)
                    .similar.empty());
    EXPECT_TRUE(
        SimilarImagesScanTask::groupSimilar({image("a", 1, 1, 1)}, proofByName).similar.empty());
}

TEST(SimilarImageGrouping, SevenLookalikesMakeAGroupOfTheFiveBestAndAGroupOfTwo) {
    std::vector<ClutterSimilarImageItem> items;
    // Equal hashes put all seven in one cluster. Widths run from 10 to 16, so a higher number
    // means a better image.
    for (int i = 0; i < 7; ++i)
        items.push_back(
            image("img" + std::to_string(i), 0xABCDEF, static_cast<std::uint8_t>(i), 10 + i));
    const auto groups = SimilarImagesScanTask::groupSimilar(items, proofByName);
    // The first group takes img6 to img2, which leaves img1 and img0. Each group retains its own
    // best, so two of the seven images are kept.
    ASSERT_EQ(sizes(groups), (std::vector<std::size_t>{5, 2}));
    EXPECT_EQ(groups.similar[0].retainedItemID.path(), "/p/img6");
    EXPECT_EQ(groups.similar[1].items[0].url.path(), "/p/img1");
    EXPECT_TRUE(groups.pixelIdentical.empty());
    // The two groups' kept images share their hash; their keys still differ.
    const auto scanItems = SimilarImagesScanTask::makeScanItems(groups.similar);
    ASSERT_EQ(scanItems.size(), 7u);
    // Fits the upper half of the hash 0x0000000000ABCDEF and not img6's digest, which starts with
    // 06. The part after the dash must tell the groups apart.
    EXPECT_EQ(scanItems[0].subCategory->substr(0, 9), "00000000-");
    EXPECT_NE(scanItems[0].subCategory, scanItems[5].subCategory);
    std::map<std::string, int> unselected;
    // Adds 1 for each unselected item, so the count per key is the number of files kept: none
    // would lose the picture, two would leave a copy behind.
    for (const auto& item : scanItems)
        unselected[*item.subCategory] += item.isDefaultSelected ? 0 : 1;
    for (const auto& [key, count] : unselected)
        EXPECT_EQ(count, 1) << key;
    EXPECT_FALSE(scanItems[0].isDefaultSelected);
    EXPECT_EQ(scanItems[0].url.path(), "/p/img6");
}

TEST(SimilarImageGrouping, PixelIdenticalOnlyWhenTheFullPixelsAreProvenEqual) {
    // All three share one thumbnail digest, but only two are the same picture.
    const auto groups = SimilarImagesScanTask::groupSimilar(
        {image("same-big", 5, 9, 400, 3000 * 1024), image("same-copy", 5, 9, 400, 2000 * 1024),
         image("resized", 5, 9, 100, 1000 * 1024), image("other", 5, 1, 50)},
        proofByName);
    ASSERT_EQ(groups.pixelIdentical.size(), 1u);
    const auto& identical = groups.pixelIdentical[0];
    EXPECT_EQ(identical.kind, ClutterDuplicateKind::exact);
    EXPECT_EQ(identical.category, "Pixel Identical");
    // Both copies are 400 wide, so the file size decides: 3000 KiB against 2000 KiB.
    EXPECT_EQ(identical.retainedItemID.path(), "/p/same-big");
    EXPECT_EQ(identical.items.size(), 2u);
    // The resized copy shares the thumbnail but not the pixels: it stays similar.
    ASSERT_EQ(sizes(groups), std::vector<std::size_t>{2});
    // With the proven pair taken out, "resized" and "other" remain, and the width of 100 beats 50.
    EXPECT_EQ(groups.similar[0].items[0].url.path(), "/p/resized");
    EXPECT_EQ(groups.similar[0].retainedItemID.path(), "/p/resized");

    const auto items = SimilarImagesScanTask::makePixelIdenticalScanItems(groups.pixelIdentical);
    ASSERT_EQ(items.size(), 2u);
    // The retained item comes first, so the two flags also check the order.
    EXPECT_FALSE(items[0].isDefaultSelected);
    EXPECT_TRUE(items[1].isDefaultSelected);
    EXPECT_EQ(items[0].category, "Pixel Identical");
    EXPECT_EQ(items[0].group, "Similar Photos");
    // The key begins with the digest in hex: first byte 9, then zeros.
    EXPECT_EQ(items[0].subCategory->substr(0, 9), "09000000-");

    // A cluster all of one picture: one pixel-identical group and no similar group.
    const auto whole = SimilarImagesScanTask::groupSimilar(
        {image("same-1", 5, 9, 40), image("same-2", 5, 9, 30), image("same-3", 5, 9, 20)},
        proofByName);
    EXPECT_EQ(whole.pixelIdentical.size(), 1u);
    EXPECT_TRUE(whole.similar.empty());
    // A pair of one picture beside a third image: the third is not reported.
    const auto pair = SimilarImagesScanTask::groupSimilar(
        {image("same-1", 5, 9, 40), image("same-2", 5, 9, 30), image("third", 5, 2, 20)},
        proofByName);
    // Taking out the pair leaves one image, and a similar group needs two.
    EXPECT_EQ(pair.pixelIdentical.size(), 1u);
    EXPECT_TRUE(pair.similar.empty());
}

TEST(SimilarImageGrouping, MoreThanTwoHundredGroupsKeepTheLargestReclaims) {
    std::vector<ClutterSimilarImageItem> items;
    for (int g = 0; g < 201; ++g) {
        // Hashes far apart per group, so each pair is one cluster.
        const std::uint64_t hash = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(g + 1);
        // The size of the smaller image, which is what removing it would free: 1 KiB for group 0,
        // then 11 KiB up to 210 KiB. Group 0 is the one to drop at a limit of 200.
        const std::int64_t size = (g == 0 ? 1 : 10 + g) * 1024;
        items.push_back(image("g" + std::to_string(g) + "a", hash, 1, 1000, 1'000'000));
        items.push_back(image("g" + std::to_string(g) + "b", hash, 2, 10, size));
    }
    const auto groups = SimilarImagesScanTask::groupSimilar(items, proofByName);
    ASSERT_EQ(groups.similar.size(), 200u);
    for (std::size_t i = 1; i < groups.similar.size(); ++i)
        EXPECT_GE(groups.similar[i - 1].reclaimableBytes(), groups.similar[i].reclaimableBytes());
    // The "a" image is wider and would come first, so its absence shows that group 0 was dropped.
    for (const auto& group : groups.similar)
        EXPECT_NE(group.items[0].url.path(), "/p/g0a");

    // Cuts off the last pair, leaving exactly 200 groups: at the limit nothing is dropped.
    items.resize(400);
    EXPECT_EQ(SimilarImagesScanTask::groupSimilar(items, proofByName).similar.size(), 200u);
}

}  // namespace
}  // namespace brivane
