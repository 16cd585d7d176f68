/*
 * Checks how a group of duplicates splits into one kept member and the removable rest, what
 * removing them would free, and how the kept member is chosen. Most cases build members in memory
 * through small helpers, so paths, dates and link counts can be set freely without touching the
 * disk. Only the test that makes items from real files needs a temporary folder, and the category
 * test a substitute home. The ranking tests feed the same members in different orders, because the
 * choice must not depend on the order a scan found them in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "clutter/clutter_test_files.h"
#include "clutter/duplicates/clutter_duplicate_group.h"
#include "clutter/duplicates/duplicate_retention_rank.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::ScopedHome;
using testing::TempDir;

// The id is the URL itself, which is why a group's retained member can be named below by path
// alone. Without a date the member has none to compare, and the link count keeps its default,
// which counts as no other name.
ClutterDuplicateItem item(const std::string& path, std::int64_t size = 100,
                          std::optional<platform::WallTime> modified = std::nullopt) {
    ClutterDuplicateItem result;
    result.url = FileURL(path);
    result.id = result.url;
    result.size = size;
    result.modifiedAt = modified;
    return result;
}

// Days count from one: day(1) is the base itself and day(3) adds 2 * 86,400 = 172,800 seconds.
platform::WallTime day(int dayOfJanuary2024) {
    return platform::WallTime(
        std::chrono::seconds(1'704'067'200 + (dayOfJanuary2024 - 1) * 86'400));
}

TEST(ClutterDuplicateGroup, RetainedAndRemovableMembers) {
    ClutterDuplicateGroup group;
    group.items = {item("/a", 10), item("/b", 20), item("/c", 30)};
    group.retainedItemID = FileURL("/b");
    EXPECT_EQ(group.retainedItem()->url, FileURL("/b"));
    ASSERT_EQ(group.removableItems().size(), 2u);
    // Only the members that would go are summed: 10 + 30, without the 20 of the kept /b.
    EXPECT_EQ(group.reclaimableBytes(), 40);

    // Without its kept member a group offers nothing for removal.
    group.retainedItemID = FileURL("/gone");
    EXPECT_FALSE(group.retainedItem());
    EXPECT_TRUE(group.removableItems().empty());
    EXPECT_EQ(group.reclaimableBytes(), 0);

    // Two members share one id. The first of them is the retained one, yet neither is offered for
    // removal, since removable members are those whose id differs from the retained id.
    group.items = {item("/a", 10, day(1)), item("/a", 10, day(2)), item("/c", 30)};
    group.retainedItemID = FileURL("/a");
    EXPECT_EQ(group.retainedItem()->modifiedAt, day(1));
    ASSERT_EQ(group.removableItems().size(), 1u);
    EXPECT_EQ(group.removableItems()[0].url, FileURL("/c"));

    EXPECT_EQ(duplicateKindFromRawValue("exact"), ClutterDuplicateKind::exact);
    EXPECT_EQ(duplicateKindFromRawValue("suspicious"), ClutterDuplicateKind::suspicious);
    // Raw values are matched with their case, and an unknown one gives nullopt rather than a
    // default kind.
    EXPECT_EQ(duplicateKindFromRawValue("Exact"), std::nullopt);
    EXPECT_EQ(rawValue(ClutterDuplicateKind::suspicious), "suspicious");
}

// Takes the member by value, so it can wrap a fresh item() and leaves the caller's copy unchanged.
ClutterDuplicateItem linked(ClutterDuplicateItem member, std::uint64_t names) {
    member.linkCount = names;
    return member;
}

TEST(ClutterDuplicateGroup, ACopyWhoseFileKeepsAnotherNameFreesNothing) {
    // A file's blocks are freed only when its last name goes, so a removable member with a link
    // count above one adds nothing: in the second row /b's 20 drops out and 30 remains. The fourth
    // row links the kept member instead, which changes nothing: 20 + 30 = 50.
    const struct {
        std::vector<ClutterDuplicateItem> items;
        std::string retained;
        std::int64_t reclaimable;
    } cases[] = {
        {{item("/a", 10), item("/b", 20), item("/c", 30)}, "/a", 50},
        {{item("/a", 10), linked(item("/b", 20), 2), item("/c", 30)}, "/a", 30},
        {{item("/a", 10), linked(item("/b", 20), 3), linked(item("/c", 30), 2)}, "/a", 0},
        {{linked(item("/a", 10), 2), item("/b", 20), item("/c", 30)}, "/a", 50},
        // Without its kept member nothing is offered, linked or not.
        {{linked(item("/a", 10), 2), item("/b", 20)}, "/gone", 0},
    };
    for (const auto& c : cases) {
        ClutterDuplicateGroup group;
        group.items = c.items;
        group.retainedItemID = FileURL(c.retained);
        EXPECT_EQ(group.reclaimableBytes(), c.reclaimable) << c.items.size() << " " << c.retained;
    }
    EXPECT_EQ(linked(item("/a", 10), 2).freedBytes(), 0);
    EXPECT_EQ(item("/a", 10).freedBytes(), 10);
}

TEST(ClutterDuplicateGroup, ItemsAreMadeOnlyForRegularFilesWithASize) {
    TempDir dir;
    const std::string file = testing::writePattern(dir / "f.bin", 5000, 1);
    std::filesystem::create_symlink(file, dir / "link");
    dir.write("empty", "");
    dir.mkdir("folder");
    // No folder named sub exists, so the path has to be normalised as text; resolved step by step
    // by the system it would not be found.
    const auto made = makeDuplicateItem(FileURL(dir / "sub/../f.bin"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->url.path(), file);
    EXPECT_EQ(made->id, made->url);
    // The size is the space allocated on disk, in blocks, not the 5,000 bytes written, as that is
    // what a removal gives back.
    EXPECT_EQ(made->size, testing::allocatedBytesOf(file));
    EXPECT_TRUE(made->modifiedAt && made->accessedAt);
    EXPECT_EQ(made->linkCount, 1u);
    std::filesystem::create_hard_link(file, dir / "second name");
    EXPECT_EQ(makeDuplicateItem(FileURL(file))->linkCount, 2u);
    // The symlink is refused although it points at a regular file, so links are not followed. The
    // empty file fails for want of a size, and a missing path gives no item instead of an error.
    for (const std::string& path : {dir / "link", dir / "empty", dir / "folder", dir / "missing"})
        EXPECT_FALSE(makeDuplicateItem(FileURL(path))) << path;
}

TEST(ClutterDuplicateGroup, CategoryFollowsTheFirstMembersFolder) {
    ScopedHome home;
    const std::string h = home.path();
    const auto category = [](std::vector<std::string> paths) {
        std::vector<ClutterDuplicateItem> members;
        for (const auto& path : paths)
            members.push_back(item(path));
        return duplicateBucketCategory(members);
    };
    EXPECT_EQ(category({h + "/Downloads/a", h + "/Desktop/a"}), "Duplicate Downloads");
    // The same two folders as above in the other order: the first member alone decides the
    // category.
    EXPECT_EQ(category({h + "/Desktop/a", h + "/Downloads/a"}), "Desktop Duplicates");
    EXPECT_EQ(category({h + "/Downloads Old/a"}), "Duplicate Downloads");
    EXPECT_EQ(category({h + "/Music/a"}), "Music Duplicates");
    EXPECT_EQ(category({h + "/documents/a"}), "Duplicate Files");
    // A Downloads folder outside the home gets the general category.
    EXPECT_EQ(category({"/media/usb/Downloads/a"}), "Duplicate Files");
}

TEST(DuplicateRetentionRank, NewestThenShorterThenShallowerThenPath) {
    // Each row is settled by one rule. A later date beats a shorter name; in the second row one
    // date is missing, so dates cannot decide and the shorter name wins. With dates and name
    // lengths equal, the shallower path wins, and at equal depth the path that sorts first. In the
    // last row the retained name has 8 characters against 9, though it takes 10 bytes.
    const struct {
        ClutterDuplicateItem first;
        ClutterDuplicateItem second;
        std::string retained;
    } cases[] = {
        {item("/u/a very long name.txt", 1, day(2)), item("/a.txt", 1, day(1)),
         "/u/a very long name.txt"},
        {item("/u/Documents/long name.txt", 1, day(2)), item("/u/b.txt"), "/u/b.txt"},
        {item("/u/a 2.txt", 1, day(3)), item("/u/a.txt", 1, day(3)), "/u/a.txt"},
        {item("/Users/u/Documents/Old/y.txt", 1, day(3)),
         item("/Users/u/Documents/x.txt", 1, day(3)), "/Users/u/Documents/x.txt"},
        {item("/Users/u/B/x.txt", 1, day(3)), item("/Users/u/A/x.txt", 1, day(3)),
         "/Users/u/A/x.txt"},
        // Characters, not bytes: "é" is one character in either form.
        {item("/u/cafex.txt"), item("/u/cafe\u0301.txt"), "/u/cafe\u0301.txt"},
    };
    for (const auto& c : cases) {
        std::vector<ClutterDuplicateItem> items = {c.first, c.second};
        EXPECT_EQ(retainedDuplicateURL(items).path(), c.retained);
        EXPECT_EQ(items[0], c.first);  // the caller's list is left alone
        // Asked again with the members swapped, so a choice that merely took the first one would
        // fail.
        std::swap(items[0], items[1]);
        EXPECT_EQ(retainedDuplicateURL(items).path(), c.retained);
    }
    EXPECT_EQ(retainedDuplicateURL({item("/only")}).path(), "/only");
}

TEST(DuplicateRetentionRank, ACopyWithOtherNamesIsKeptWhereTheDatesDoNotDecide) {
    // Other names rank after the date but before name length and depth. In the first row the dates
    // are equal, so the linked copy stays despite its longer name and deeper folder. In the second
    // only one member has a date, so the links decide; in the third day 2 beats day 1 whatever the
    // link count.
    const struct {
        ClutterDuplicateItem first;
        ClutterDuplicateItem second;
        std::string retained;
    } cases[] = {
        // Removing the linked copy would free nothing, so it stays over a shorter name.
        {linked(item("/u/Old/report (1).pdf", 1, day(3)), 2), item("/u/report.pdf", 1, day(3)),
         "/u/Old/report (1).pdf"},
        {linked(item("/u/a 2.txt"), 2), item("/u/a.txt", 1, day(3)), "/u/a 2.txt"},
        // The newest copy still wins.
        {linked(item("/u/a.txt", 1, day(1)), 4), item("/u/a 2.txt", 1, day(2)), "/u/a 2.txt"},
        // Both linked: names, depth and path decide as before.
        {linked(item("/u/a 2.txt", 1, day(3)), 2), linked(item("/u/a.txt", 1, day(3)), 3),
         "/u/a.txt"},
    };
    for (const auto& c : cases) {
        std::vector<ClutterDuplicateItem> items = {c.first, c.second};
        EXPECT_EQ(retainedDuplicateURL(items).path(), c.retained);
        std::swap(items[0], items[1]);
        EXPECT_EQ(retainedDuplicateURL(items).path(), c.retained);
    }
}

TEST(DuplicateRetentionRank, ACyclicGroupStillGetsOneOrderWhateverTheInputOrder) {
    // a beats c by date, c beats b by name, b beats a by name.
    const ClutterDuplicateItem a = item("/g/aaaaaaaaaa.txt", 1, day(2));
    // Having no date is what closes the cycle: b can be compared with a and c only by name length,
    // 11 characters against 14 and 9.
    const ClutterDuplicateItem b = item("/g/bbbbbbb.txt");
    const ClutterDuplicateItem c = item("/g/ccccc.txt", 1, day(1));
    // Guards the premise: without a real cycle the checks below would prove little. Such a
    // relation is no strict weak ordering, which std::sort requires of its comparator.
    ASSERT_TRUE(retentionPrecedes(a, c) && retentionPrecedes(c, b) && retentionPrecedes(b, a));
    std::vector<ClutterDuplicateItem> base = {a, b, c};
    // next_permutation visits every order only when it starts from the lowest one, so the members
    // are first sorted by the same path comparison it uses. That gives all 3! = 6 input orders.
    std::sort(base.begin(), base.end(),
              [](const auto& x, const auto& y) { return x.url.path() < y.url.path(); });
    std::vector<ClutterDuplicateItem> expected;
    do {
        std::vector<ClutterDuplicateItem> sorted = base;
        sortByRetentionRank(sorted);
        if (expected.empty())
            expected = sorted;
        // No particular order is demanded, only that all six inputs end in the one the first
        // produced.
        EXPECT_EQ(sorted, expected);
    } while (std::next_permutation(base.begin(), base.end(), [](const auto& x, const auto& y) {
        return x.url.path() < y.url.path();
    }));

    // A consistent mixed group keeps the pairwise order.
    std::vector<ClutterDuplicateItem> mixed = {item("/g/xxxx.txt", 1, day(4)), item("/g/zz.txt"),
                                               item("/g/y.txt", 1, day(9))};
    // Here the pairs agree: y beats xxxx by date and zz by length, 5 against 6, and zz beats the
    // longer xxxx, so one order satisfies them all.
    sortByRetentionRank(mixed);
    EXPECT_EQ(mixed[0].url.path(), "/g/y.txt");
    EXPECT_EQ(mixed[1].url.path(), "/g/zz.txt");
    EXPECT_EQ(mixed[2].url.path(), "/g/xxxx.txt");
}

TEST(DuplicateRetentionRank, CopySuffixNumbers) {
    // A bare trailing number counts only while small: 7 is taken, 150 is not. After a copy word or
    // in parentheses larger ones count too, and a copy word alone means 1. The extension is
    // optional, and 0 stands for no copy suffix.
    const struct {
        std::string name;
        std::int64_t number;
    } cases[] = {
        {"report (2).pdf", 2},     {"report 7.pdf", 7},
        {"report 150.pdf", 0},     {"report copy.pdf", 1},
        {"report Copy 3.pdf", 3},  {"report.pdf", 0},
        {"report copy 150", 150},  {"报告 副本.txt", 1},
        {"report (12345)", 12345}, {"report", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copySuffixNumber(c.name), c.number) << c.name;
}

}  // namespace
}  // namespace brivane
