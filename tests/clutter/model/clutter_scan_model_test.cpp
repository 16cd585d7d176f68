/*
 * Pins the data that carries a scan from its scope to its findings: the cancellation token, the
 * turning of raw scan items into clutter items, the folder presets and the merging of overlapping
 * findings. Tests that depend on the home folder put a ScopedHome in place first, since presets,
 * symbols and display names are expected to follow it. The conversion tests mix a real file with
 * paths that do not exist, so both the dated and the undated result are covered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "clutter/clutter_test_files.h"
#include "clutter/model/cancellation_error.h"
#include "clutter/model/clutter_cancellation_token.h"
#include "clutter/model/clutter_file_item.h"
#include "clutter/model/clutter_scan_scope.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::ScopedHome;
using testing::TempDir;

TEST(ClutterCancellationToken, ExternalCheckCancelsWithoutTheFlagAndCancelSticks) {
    std::atomic<bool> external{true};
    ClutterCancellationToken withCheck([&] { return external.load(); });
    EXPECT_TRUE(withCheck.isCancelled());
    // The callback is asked again on each query, so its first true is not remembered: the token
    // stops being cancelled as soon as the callback answers false. Only cancel() sticks.
    external = false;
    EXPECT_FALSE(withCheck.isCancelled());

    ClutterCancellationToken plain;
    EXPECT_FALSE(plain.isCancelled());
    EXPECT_NO_THROW(plain.throwIfCancelled());
    plain.cancel();
    // Cancelling twice must leave the token cancelled, not toggle it back or throw.
    plain.cancel();
    EXPECT_TRUE(plain.isCancelled());
    EXPECT_THROW(plain.throwIfCancelled(), CancellationError);
}

// Fixes the group, category and default selection so that a test varies just path, sub-category
// and size. The size is a claim and is not read from disk: a.bin below holds one byte but is
// listed with 10.
ScanItem scanItem(const std::string& path, std::optional<std::string> subCategory,
                  std::int64_t size = 10) {
    ScanItem item;
    item.url = FileURL(path);
    item.size = size;
    item.group = "G";
    item.category = "C";
    item.subCategory = std::move(subCategory);
    item.isDefaultSelected = true;
    return item;
}

TEST(MakeClutterFileItems, CopiesTheFindingAndMarksSuspiciousSubCategories) {
    TempDir dir;
    const std::string file = dir.write("a.bin", "x");
    // Two different dates let the check below tell which one was picked; with equal dates either
    // would pass.
    const auto accessed = testing::daysAgo(3);
    const auto modified = testing::daysAgo(9);
    testing::setFileTimes(file, accessed, modified);

    const auto items = makeClutterFileItems(
        ClutterFileKind::duplicate,
        {scanItem(file, ""), scanItem(file, "s_0aff0010"), scanItem(file, "0aff0010"),
         scanItem(dir / "gone.bin", std::nullopt, 77)});
    ASSERT_EQ(items.size(), 4u);
    // An empty sub-category becomes no sub-category. The same digits are suspicious with s_ in
    // front and not without it, so the prefix decides.
    EXPECT_EQ(items[0].subCategory, std::nullopt);
    EXPECT_FALSE(items[0].isSuspicious);
    EXPECT_TRUE(items[1].isSuspicious);
    EXPECT_FALSE(items[2].isSuspicious);
    // The url is also the id, so two findings for one path cannot be told apart by id.
    EXPECT_EQ(items[0].id, items[0].url);
    EXPECT_EQ(items[0].kind, ClutterFileKind::duplicate);
    EXPECT_TRUE(items[0].isDefaultSelected);
    EXPECT_EQ(items[0].group, "G");
    // The access date comes first.
    ASSERT_TRUE(items[0].modifiedAt);
    EXPECT_EQ(*items[0].modifiedAt, accessed);
    // A file that is gone keeps its url and size and has no date.
    EXPECT_EQ(items[3].modifiedAt, std::nullopt);
    EXPECT_EQ(items[3].size, 77);
    EXPECT_EQ(items[3].url.path(), dir / "gone.bin");
}

TEST(MakeClutterFileItems, KeepsTheInputOrderSeriallyAndInParallel) {
    for (const std::size_t count : {std::size_t{255}, std::size_t{256}, std::size_t{1000}}) {
        std::vector<ScanItem> input;
        // Each size equals its index, so a finding that lands in the wrong slot fails at that
        // index, whichever way the conversion splits its work.
        for (std::size_t i = 0; i < count; ++i)
            input.push_back(scanItem("/nowhere/" + std::to_string(i), std::nullopt,
                                     static_cast<std::int64_t>(i)));
        const auto items = makeClutterFileItems(ClutterFileKind::largeOld, input);
        ASSERT_EQ(items.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(items[i].size, static_cast<std::int64_t>(i)) << count;
    }
    EXPECT_TRUE(makeClutterFileItems(ClutterFileKind::download, {}).empty());
}

TEST(ClutterScanScope, PresetsFollowTheHomeFolder) {
    ScopedHome home;
    const auto& presets = ClutterScanScope::presets();
    // The order counts as well as the number: the scope menu lists the presets in this order, home
    // first and Music last.
    ASSERT_EQ(presets.size(), 7u);
    EXPECT_EQ(presets[0], ClutterScanScope::home());
    EXPECT_EQ(ClutterScanScope::home().root.path(), home.path());
    EXPECT_EQ(ClutterScanScope::home().displayName(), FileURL(home.path()).lastPathComponent());
    EXPECT_EQ(ClutterScanScope::downloads().root.path(), home.path() + "/Downloads");
    EXPECT_EQ(presets[6].root.path(), home.path() + "/Music");
    EXPECT_TRUE(ClutterScanScope::music().recursive);
    // Scopes compare by value, so one built from a folder name equals the named preset.
    EXPECT_EQ(ClutterScanScope::userFolder("Movies"), ClutterScanScope::movies());
}

TEST(ClutterScanScope, SymbolsByHomeAndFolderName) {
    ScopedHome home;
    // Home is matched by its whole path, the others by their last component: Downloads under
    // /Users/Shared still gets the arrow. Case matters, so "music" falls back to the plain folder.
    const struct {
        std::string root;
        std::string symbol;
    } cases[] = {
        {home.path(), "house.fill"},
        {home.path() + "/Downloads", "arrow.down.circle.fill"},
        {"/Users/Shared/Downloads", "arrow.down.circle.fill"},
        {home.path() + "/Desktop", "menubar.dock.rectangle"},
        {home.path() + "/Documents", "doc.fill"},
        {home.path() + "/Pictures", "photo.fill"},
        {home.path() + "/Movies", "film.fill"},
        {home.path() + "/Music", "music.note"},
        {home.path() + "/music", "folder.fill"},
        {"/srv/data", "folder.fill"},
    };
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    for (const auto& c : cases)
        EXPECT_EQ((ClutterScanScope{FileURL(c.root, true), true}.symbolName()), c.symbol) << c.root;
}

TEST(ClutterFileItem, ParentDisplayNameShortensOnlyTheHomeFolder) {
    ScopedHome home;
    const auto shown = [](const std::string& path) {
        ClutterFileItem item;
        item.url = FileURL(path);
        return item.parentDisplayName();
    };
    EXPECT_EQ(shown(home.path() + "/Downloads/a.dmg"), "~ \u203A Downloads");
    EXPECT_EQ(shown(home.path() + "/a.dmg"), "~");
    EXPECT_EQ(shown(home.path() + "/x/y"), "~ \u203A x");
    // A folder that only begins like the home folder is not shortened.
    std::string sibling;
    for (const char c : home.path() + "2/x")
        sibling += c == '/' ? std::string(" \u203A ") : std::string(1, c);
    EXPECT_EQ(shown(home.path() + "2/x/y"), sibling);
    EXPECT_EQ(shown("/Volumes/Backup/Old/file"), " \u203A Volumes \u203A Backup \u203A Old");
    // The parent is "/" alone, which leaves one separator with nothing on either side.
    EXPECT_EQ(shown("/file"), " \u203A ");
}

TEST(ClutterScanOutput, UniqueItemsKeepTheFirstOccurrenceOfAPath) {
    ClutterScanOutput output;
    ClutterFileItem a;
    a.url = FileURL("/x/a");
    a.size = 5;
    a.kind = ClutterFileKind::largeOld;
    // The copy keeps the url of a, so one path now sits in two lists under different kinds.
    ClutterFileItem b = a;
    b.kind = ClutterFileKind::duplicate;
    ClutterFileItem c;
    c.url = FileURL("/x/c");
    c.kind = ClutterFileKind::download;
    output.largeOldFiles = {a};
    output.duplicates = {b};
    output.downloads = {c};
    // Large and old files are read before duplicates, so /x/a keeps the kind largeOld and the
    // duplicate entry is dropped.
    const auto unique = output.uniqueItems();
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0].kind, ClutterFileKind::largeOld);
    // Unlike uniqueItems(), this keeps both entries for /x/a, each under its own sub-category:
    // three items instead of two.
    const auto items = output.scanItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].group, "Clutter");
    EXPECT_EQ(items[0].subCategory, "Large & Old Files");
    EXPECT_EQ(items[1].subCategory, "Duplicates");
    EXPECT_EQ(items[2].subCategory, "Downloads");
}

}  // namespace
}  // namespace brivane
