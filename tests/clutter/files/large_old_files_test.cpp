/*
 * Checks a task that reports large files not used for a long time, sorting them into tiers by
 * size, age and extension. The first test feeds made-up file statuses to `makeItem`; the others
 * let the task walk real folders, with tiers scaled down where the defaults would need huge files.
 * After a scan, `task.read` tells how the walk ended and how many folders it could not open. Tests
 * that need another user or few free descriptors run the scan in a forked child and get the result
 * back as text.
 */
#include "clutter/files/large_old_files_scan_task.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "clutter/clutter_test_files.h"
#include "clutter/model/cancellation_error.h"
#include "support/fixture_tree.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::TempDir;

// Seconds in a day, the unit of the age limits in the tiers below.
constexpr double kDay = 86'400.0;

// Gives both sizes the same value, so a case needs one figure for size. Either date may be
// missing, which the cases use to test the fallback.
FileStatus fileOf(std::int64_t allocated, std::optional<platform::WallTime> accessed,
                  std::optional<platform::WallTime> modified = std::nullopt) {
    FileStatus status;
    status.isRegularFile = true;
    status.allocatedSize = allocated;
    status.logicalSize = allocated;
    status.dates.accessedAt = accessed;
    status.dates.modifiedAt = modified;
    return status;
}

TEST(LargeOldFilesScanTask, DefaultTiersFirstMatchWinsAndBoundsAreInclusive) {
    const LargeOldFilesScanTask task({FileURL("/x", true), true}, ClutterCancellationToken::make());
    // One instant serves both the dates and the `now` given to `makeItem`, so an age of exactly 90
    // days is not pushed over its limit by the time the test takes.
    const platform::WallTime now = platform::wallNow();
    const auto ago = [&](double days) { return testing::daysAgo(days, now); };
    constexpr std::int64_t GiB = 1'073'741'824;
    constexpr std::int64_t MiB = 1'048'576;
    // The 2 GiB disk.dmg shows the order of the tiers: at 100 days it is too young for the 180-day
    // tier and falls through to the installers, at 200 days it meets both and the first one wins.
    // The 50 MiB and 90-day rows sit exactly on the bounds, with neighbours one byte smaller and
    // 0.001 days younger that must fail.
    const struct {
        std::string name;
        FileStatus status;
        std::optional<std::string> category;
        bool selected;
    } cases[] = {
        {"disk.dmg", fileOf(2 * GiB, ago(100)), "Installer Artifacts", true},
        {"disk.dmg", fileOf(2 * GiB, ago(200)), "Very Large Old Files", false},
        {"movie.mov", fileOf(500 * MiB, ago(200)), std::nullopt, false},
        {"movie.mov", fileOf(500 * MiB, ago(365)), "Large Old Files", false},
        {"DISK.DMG", fileOf(60 * MiB, ago(91)), "Installer Artifacts", true},
        {"exact.zip", fileOf(50 * MiB, ago(90)), "Installer Artifacts", true},
        {"short.zip", fileOf(50 * MiB - 1, ago(90)), std::nullopt, false},
        {"young.zip", fileOf(50 * MiB, ago(89.999)), std::nullopt, false},
        {"huge.bin", fileOf(GiB, ago(180)), "Very Large Old Files", false},
        // The modification date stands in for a missing access date; no date means age 0.
        {"mod.iso", fileOf(60 * MiB, std::nullopt, ago(120)), "Installer Artifacts", true},
        {"nodate.iso", fileOf(60 * MiB, std::nullopt), std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto item = task.makeItem(FileURL("/x/" + c.name), c.status, now, 50 * MiB);
        // No item and no category are both an empty optional, so one comparison covers matches and
        // rejections.
        EXPECT_EQ(item ? std::optional(item->category) : std::nullopt, c.category) << c.name;
        if (item) {
            EXPECT_EQ(item->isDefaultSelected, c.selected) << c.name;
            EXPECT_EQ(item->group, "Large & Old Files");
            EXPECT_EQ(item->size, c.status.allocatedSize);
        }
    }
    // Size and age would put this in the first tier and `isRegularFile` is still true, so the
    // directory flag alone must cause the rejection. The link below works the same way.
    FileStatus folder = fileOf(2 * GiB, ago(400));
    folder.isDirectory = true;
    EXPECT_FALSE(task.makeItem(FileURL("/x/f"), folder, now, 0));
    FileStatus link = fileOf(2 * GiB, ago(400));
    link.isSymbolicLink = true;
    EXPECT_FALSE(task.makeItem(FileURL("/x/l"), link, now, 0));
    // Without a status there is nothing to measure, so there is no item, even with a last argument
    // of 0.
    EXPECT_FALSE(task.makeItem(FileURL("/x/u"), std::nullopt, now, 0));
}

TEST(LargeOldFilesScanTask, WalksTheScopeWithTimesFromTheFiles) {
    TempDir dir;
    // The default tiers' shape, in kilobytes instead of megabytes.
    const std::vector<LAOFTier> tiers = {
        {"Huge", "Huge", 400'000, 180 * kDay, false, std::nullopt},
        {"Installer", "Installer", 40'000, 90 * kDay, true, std::set<std::string>{"dmg", "zip"}},
        {"Empty", "Empty", 1, 0, true, std::set<std::string>{}},
    };
    const auto now = platform::wallNow();
    // The modification time is 1000 days back for each file. If the walk judged age by it,
    // young.dmg would be reported as well, so its absence shows that the access time counts.
    const auto make = [&](const std::string& name, std::size_t size, double accessedDaysAgo) {
        const std::string path = testing::writePattern(dir / name, size, 1);
        testing::setFileTimes(path, testing::daysAgo(accessedDaysAgo, now),
                              testing::daysAgo(1000, now));
        return path;
    };
    const std::string huge = make("a/huge.bin", 500'000, 181);
    // Exactly at the age limit when created and slightly past it when scanned. The upper-case
    // extension must still match "dmg".
    const std::string setup = make("setup.DMG", 50'000, 90);
    // A tenth of a day, over two hours, keeps this below 90 days even on a slow run.
    make("young.dmg", 50'000, 89.9);
    make("small.zip", 30'000, 400);
    // Old and big enough for the installer tier, so the hidden name alone keeps it out; in the
    // next two lines it is the folder that does so.
    make("Library2/.hidden.zip", 50'000, 400);
    make("node_modules/pkg.zip", 50'000, 400);
    make("Tool.app/Contents/big.zip", 50'000, 400);
    // Points at a file that is reported, so following the link would add a third item.
    std::filesystem::create_symlink(huge, dir / "link.bin");

    std::vector<std::string> progress;
    LargeOldFilesScanTask recursive({FileURL(dir.path(), true), true},
                                    ClutterCancellationToken::make(), tiers);
    const auto items = recursive.scan([&](const std::string& path) { progress.push_back(path); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].url.path(), huge);
    EXPECT_EQ(items[0].category, "Huge");
    EXPECT_EQ(items[1].url.path(), setup);
    EXPECT_TRUE(items[1].isDefaultSelected);
    EXPECT_TRUE(progress.empty());  // fewer than 50 entries

    // Not recursive: a/huge.bin is out of reach. This way of scanning calls progress for each
    // entry, unlike the recursive one, which stayed silent above.
    LargeOldFilesScanTask direct({FileURL(dir.path(), true), false},
                                 ClutterCancellationToken::make(), tiers);
    progress.clear();
    const auto top = direct.scan([&](const std::string& path) { progress.push_back(path); });
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].url.path(), setup);
    // Every entry that passes the skip test: Library2, a, link.bin, setup.DMG, small.zip
    // and young.dmg (Tool.app and node_modules are skipped).
    EXPECT_EQ(progress.size(), 6u);

    // A root that does not exist gives an empty list and no exception.
    EXPECT_TRUE(LargeOldFilesScanTask({FileURL(dir / "missing", true), false},
                                      ClutterCancellationToken::make(), tiers)
                    .scan({})
                    .empty());
}

// What the walk could not read is counted, so the list can say it is not the whole
// story: skipped folders are not counted, an unreadable scope root is.
TEST(LargeOldFilesScanTask, CountsTheFoldersItCouldNotRead) {
    // The scan runs in a child as another user, who must be able to enter this folder. The change
    // of user matters because root could read folders of mode 0 anyway.
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    testing::FixtureTree tree(dir);
    tree.file("home/a.bin").size(10);
    tree.file("home/shut/b.bin").size(10);
    tree.file("home/open/shut/c.bin").size(10);
    tree.file("home/node_modules/shut/d.bin").size(10);
    tree.file("home/Tool.app/shut/e.bin").size(10);
    tree.file("closed/f.bin").size(10);
    for (const char* folder :
         {"home/shut", "home/open/shut", "home/node_modules/shut", "home/Tool.app/shut", "closed"})
        tree.folder(folder).mode(0);
    struct Case {
        const char* root;
        bool recursive;
        std::int64_t unreadable;
    };
    // "home" gives 2, for shut and open/shut; the shut folders inside node_modules and Tool.app
    // are not reached. Without recursion no subfolder is opened, so nothing is counted. "closed"
    // is itself the unreadable root, while a missing root counts as 0.
    for (const Case& c : std::vector<Case>{
             {"home", true, 2}, {"home", false, 0}, {"closed", true, 1}, {"missing", true, 0}}) {
        const testing::ForkedChildResult child =
            testing::runInForkedChild({testing::kNobody, std::nullopt, std::nullopt}, [&] {
                LargeOldFilesScanTask task({FileURL(dir / c.root, true), c.recursive},
                                           ClutterCancellationToken::make());
                task.scan({});
                // The child has its own memory, so the count must travel back as text. It is read
                // after `scan`, which fills it in.
                return std::to_string(task.read.unreadableFolders);
            });
        EXPECT_EQ(child.output, std::to_string(c.unreadable)) << c.root << " " << c.recursive;
    }
}

// Short of descriptors the walk still lists every file, down to two free; with none it
// lists nothing and says so, never reading as a whole scan that found nothing.
TEST(LargeOldFilesScanTask, ShortOfDescriptorsListsEveryFileOrSaysItCouldNotRead) {
    TempDir dir;
    testing::FixtureTree tree(dir);
    // 650 files, most of them two and three folders down.
    int made = 0;
    // Five top files plus 5 x 5 x 25 = 625 nested ones make 630. Odd numbers go one folder deeper,
    // into "c".
    for (int a = 0; a < 5; ++a) {
        tree.file("home/top" + std::to_string(a) + ".bin").size(10);
        ++made;
        for (int b = 0; b < 5; ++b) {
            for (int f = 0; f < 25; ++f) {
                const std::string folder =
                    "home/a" + std::to_string(a) + "/b" + std::to_string(b) + (f % 2 ? "/c" : "");
                tree.file(folder + "/f" + std::to_string(f) + ".bin").size(10);
                ++made;
            }
        }
    }
    ASSERT_EQ(made, 630);
    // Twenty more make 650. They lie five folders below home, deeper than two spare descriptors
    // could reach if the walk kept one open for each level.
    for (int f = 0; f < 20; ++f)
        tree.file("home/a0/b0/c/d/e/g" + std::to_string(f) + ".bin").size(10);
    // Every file counts: any size, any age.
    const std::vector<LAOFTier> everyFile = {{"Any", "Any", 1, 0, false, std::nullopt}};
    struct Case {
        unsigned long spare;
        std::string expected;
    };
    // With none to spare even the root cannot be opened: it is the one unreadable folder, and the
    // end value tells this apart from an empty tree.
    for (const Case& c : std::vector<Case>{
             {10, "650 end=complete unreadable=0"},
             {2, "650 end=complete unreadable=0"},
             {0, "0 end=outOfDescriptors unreadable=1"},
         }) {
        // The limit on descriptors applies to the child, so the test process keeps its own.
        const testing::ForkedChildResult child =
            testing::runInForkedChild({std::nullopt, std::nullopt, c.spare}, [&] {
                LargeOldFilesScanTask task({FileURL(dir / "home", true), true},
                                           ClutterCancellationToken::make(), everyFile);
                const std::vector<ScanItem> found = task.scan({});
                return std::to_string(found.size()) +
                       " end=" + platform::folderTreeWalkEndName(task.read.end) +
                       " unreadable=" + std::to_string(task.read.unreadableFolders);
            });
        // Checked separately, so a child that crashed is not taken for one that printed a wrong
        // count.
        EXPECT_TRUE(child.exitedNormally) << child.output;
        EXPECT_EQ(child.output, c.expected) << c.spare << " to spare";
    }
}

TEST(LargeOldFilesScanTask, ProgressEveryFiftiethEntryAndCancellation) {
    TempDir dir;
    // Starting at 1000 gives the names equal length, so sorting by name is sorting by number.
    for (int i = 0; i < 120; ++i)
        dir.write("f" + std::to_string(1000 + i), "x");
    std::vector<std::string> progress;
    LargeOldFilesScanTask({FileURL(dir.path(), true), true}, ClutterCancellationToken::make())
        .scan([&](const std::string& path) { progress.push_back(path); });
    // The 50th entry is f1049 and the 100th f1099; the last 20 do not fill another fifty. The
    // check also relies on the walk going in name order.
    EXPECT_EQ(progress, (std::vector<std::string>{dir / "f1049", dir / "f1099"}));

    auto token = ClutterCancellationToken::make();
    token->cancel();
    // The root is missing on purpose: cancellation must win over the empty result such a root
    // gives otherwise.
    EXPECT_THROW(LargeOldFilesScanTask({FileURL(dir / "missing", true), true}, token).scan({}),
                 CancellationError);
    // Cancelled from inside the first progress call, at the 50th entry, so the token must be
    // looked at again during the walk.
    auto late = ClutterCancellationToken::make();
    EXPECT_THROW(LargeOldFilesScanTask({FileURL(dir.path(), true), true}, late)
                     .scan([&](const std::string&) { late->cancel(); }),
                 CancellationError);
}

}  // namespace
}  // namespace brivane
