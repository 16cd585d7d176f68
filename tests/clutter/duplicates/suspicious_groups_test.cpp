/*
 * Checks how files that look like copies, but are not exact duplicates, are grouped. Most cases
 * work on names alone: made-up paths go through clusterSimilarNames and come back as plain file
 * names to compare. The last case writes real files and runs makeSuspiciousGroups over a size
 * bucket, which brings size, folder, names and the exclusion of exact members together.
 */
#include "clutter/duplicates/suspicious_duplicate_groups.h"

#include <gtest/gtest.h>

#include "clutter/clutter_test_files.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::TempDir;

std::vector<FileURL> urls(std::initializer_list<const char*> names) {
    std::vector<FileURL> result;
    // The given order is kept, and it matters: an earlier name becomes the anchor that later ones
    // are compared with.
    for (const char* name : names)
        result.push_back(FileURL(std::string("/f/") + name));
    return result;
}

std::vector<std::vector<std::string>> clusterNames(std::initializer_list<const char*> names) {
    std::vector<std::vector<std::string>> result;
    for (const auto& cluster : clusterSimilarNames(urls(names))) {
        result.emplace_back();
        for (const FileURL& url : cluster)
            result.back().push_back(url.lastPathComponent());
    }
    return result;
}

using Clusters = std::vector<std::vector<std::string>>;

// The share is common bigrams over distinct bigrams of both names. "abcd" and "abce" have ab and
// bc in common out of ab, bc, cd, ce: 2/4, which joins. "abcd" and "abcef" have 2 of 5, which does
// not. "report" and "report copy" have 5 of 9.
TEST(SuspiciousGroups, NamesClusterAgainstTheirAnchorAtHalfTheBigrams) {
    EXPECT_EQ(nameBigrams(FileURL("/f/report.pdf")).size(), 5u);
    EXPECT_EQ(nameBigrams(FileURL("/f/report copy.pdf")).size(), 9u);
    EXPECT_EQ(clusterNames({"report.pdf", "report copy.pdf"}),
              (Clusters{{"report.pdf", "report copy.pdf"}}));
    EXPECT_EQ(clusterNames({"report.pdf", "report (1).pdf"}),
              (Clusters{{"report.pdf", "report (1).pdf"}}));
    // Exactly one half joins; two fifths do not.
    EXPECT_EQ(clusterNames({"abcd.txt", "abce.txt"}), (Clusters{{"abcd.txt", "abce.txt"}}));
    EXPECT_EQ(clusterNames({"abcd.txt", "abcef.txt"}), Clusters{});
    // Serial numbers keep photos apart; digits alone have no bigrams at all.
    EXPECT_EQ(clusterNames({"IMG_0001.jpg", "IMG_0002.jpg"}), Clusters{});
    EXPECT_EQ(clusterNames({"2024.txt", "2024 (1).txt"}), Clusters{});
    EXPECT_TRUE(nameBigrams(FileURL("/f/12_34.txt")).empty());
    EXPECT_EQ(lettersOnly("Ab_1 c-\u00e9"), "Abc\u00e9");
}

// With A = abcdefgh, B = abcdefxy and C = xbcdefgh, A and B share 5 of 9 bigrams and A and C share
// 6 of 8, but B and C share 4 of 10. Comparing each member with every other would therefore split
// this cluster.
TEST(SuspiciousGroups, EachCandidateIsComparedWithTheAnchorOnly) {
    // B and C each pass against A (not against each other): one cluster of three.
    EXPECT_EQ(clusterNames({"abcdefgh.txt", "abcdefxy.txt", "xbcdefgh.txt"}).size(), 1u);
    EXPECT_EQ(clusterNames({"abcdefgh.txt", "abcdefxy.txt", "xbcdefgh.txt"})[0].size(), 3u);
    // A passes against neither; B anchors B and C.
    EXPECT_EQ(clusterNames({"qrstuv.txt", "abcdef.txt", "abcdeg.txt"}),
              (Clusters{{"abcdef.txt", "abcdeg.txt"}}));
}

TEST(SuspiciousGroups, GroupHashDependsOnTheMembersOnly) {
    ClutterDuplicateItem a;
    a.url = FileURL("/x/a");
    ClutterDuplicateItem b;
    b.url = FileURL("/x/b");
    EXPECT_EQ(suspiciousGroupHash({a, b}), suspiciousGroupHash({b, a}));
    // Pins the hashed text: the paths in sorted order, joined by a newline, with none at the end.
    // Changing it changes the hash of every group.
    EXPECT_EQ(suspiciousGroupHash({a, b}), platform::sha256(std::string_view("/x/a\n/x/b")));
}

TEST(SuspiciousGroups, SameSizeSameFolderSimilarNamesAndNotExact) {
    TempDir dir;
    const std::string report = testing::writePattern(dir / "docs/report.pdf", 40'000, 1);
    const std::string copy = testing::writePattern(dir / "docs/report (1).pdf", 40'000, 2);
    const std::string elsewhere = testing::writePattern(dir / "other/report (2).pdf", 40'000, 3);
    // Equal times leave age no say in which file is kept, so the choice falls to the name.
    const auto now = platform::wallNow();
    testing::setFileTimes(report, now, now);
    testing::setFileTimes(copy, now, now);
    const std::string photo1 = testing::writePattern(dir / "docs/IMG_0001.jpg", 40'000, 4);
    const std::string photo2 = testing::writePattern(dir / "docs/IMG_0002.jpg", 40'000, 5);
    const std::vector<SizeBucket> buckets = {
        {40'000,
         {FileURL(photo1), FileURL(photo2), FileURL(report), FileURL(copy), FileURL(elsewhere)}}};

    // From one bucket of five equal sizes a single pair remains: the photos differ by serial
    // number, and "report (2).pdf" lies in another folder. Excluding the report, as done at the
    // end, leaves its copy without a partner, so no group is made.
    const auto groups = makeSuspiciousGroups(buckets, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, ClutterDuplicateKind::suspicious);
    ASSERT_EQ(groups[0].items.size(), 2u);
    EXPECT_EQ(groups[0].items[0].url.path(), report);
    EXPECT_EQ(groups[0].retainedItemID.path(), report);  // the shorter name
    EXPECT_EQ(groups[0].contentHash, suspiciousGroupHash(groups[0].items));

    // Members of exact groups are left out.
    EXPECT_TRUE(makeSuspiciousGroups(buckets, {report}).empty());
}

}  // namespace
}  // namespace brivane
