/*
 * Tests the model behind the manager screen: the filtered, searched and sorted list over a view
 * model's report, the rows, labels and sizes drawn from it, and the caches and loader that supply
 * its pictures. ManagerFixture puts a report into a view model without a scan, and a
 * ClutterManager made over it follows later changes of report and selection. Expected lists spell
 * out the order shown, so they pin the sorting along with the filtering. The loader tests install
 * a process-wide decoder, and wait for the decodes before draining the scheduler that delivers
 * results.
 */
#include "clutter/viewmodel/clutter_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "clutter/viewmodel/clutter_image_caches.h"
#include "clutter/viewmodel/clutter_manager_texts.h"
#include "clutter/viewmodel/clutter_selection.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "clutter_viewmodel/clutter_test_items.h"
#include "platform/fs/directory_listing.h"
#include "platform/image/image_decoder.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::clutterItem;
using testing::dayNumber;

// Gives the names in the order shown, so a comparison checks order as well as content.
std::vector<std::string> managerNames(const ClutterManager& manager) {
    std::vector<std::string> names;
    for (const ClutterFileItem& item : manager.filteredItems())
        names.push_back(item.url.lastPathComponent());
    return names;
}

ClutterFileItem largeOld(const std::string& path, std::int64_t size,
                         std::optional<platform::WallTime> modified = std::nullopt) {
    return clutterItem(path, size, ClutterFileKind::largeOld, modified);
}

// A view model with a report put in by hand. The dependencies after the scheduler are left empty,
// so tests built on this must not start work that needs them.
struct ManagerFixture {
    std::shared_ptr<ClutterViewModel> viewModel =
        ClutterViewModel::make({std::make_shared<testing::ManualScheduler>(), {}, {}});

    explicit ManagerFixture(ClutterReport report) { viewModel->setReport(std::move(report)); }
};

// The order matters to the tests. file10.zip stands before file2.pdf with the same size, which
// shows whether ties keep report order and whether names sort by number, and Old.iso is reached by
// its index, 3.
ClutterReport largeOldReport() {
    ClutterReport report;
    report.largeOldFiles = {
        largeOld("/home/u/Movies/film.mov", 2'000'000'000, dayNumber(-400)),
        largeOld("/home/u/Projects/file10.zip", 500, dayNumber(-10)),
        largeOld("/home/u/Projects/file2.pdf", 500, dayNumber(-40)),
        largeOld("/home/u/Archive/Old.iso", 150'000'000, dayNumber(-200)),
    };
    return report;
}

TEST(ClutterManager, FiltersSearchAndSortTheShownList) {
    ManagerFixture fixture(largeOldReport());
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::largeOldFiles);
    // The date buckets are counted back from this moment, so film.mov is 400 days old on whatever
    // day the test runs.
    manager.setNow(dayNumber(0));
    manager.selectFilter(ClutterManagerFilter::all());
    // Size descending; the two of 500 bytes keep their report order in both directions.
    EXPECT_EQ(managerNames(manager),
              (std::vector<std::string>{"film.mov", "Old.iso", "file10.zip", "file2.pdf"}));
    manager.setSortDirection(ClutterSortDirection::ascending);
    EXPECT_EQ(managerNames(manager),
              (std::vector<std::string>{"file10.zip", "file2.pdf", "Old.iso", "film.mov"}));
    // By name, numbers by their value.
    manager.setSortOrder(ClutterSortOrder::name);
    EXPECT_EQ(managerNames(manager),
              (std::vector<std::string>{"file2.pdf", "file10.zip", "film.mov", "Old.iso"}));

    struct Case {
        ClutterManagerFilter filter;
        std::string search;
        std::vector<std::string> names;
    };
    // The second URL is in no report. It must add nothing to the selected filter, which lists
    // report items and not the selection itself.
    fixture.viewModel->setSelectedItemURLs(
        {platform::FileURL("/home/u/Archive/Old.iso"), platform::FileURL("/elsewhere.txt")});
    const std::vector<Case> cases = {
        {ClutterManagerFilter::selected(), "", {"Old.iso"}},
        {ClutterManagerFilter::type("Archives"), "", {"file10.zip", "Old.iso"}},
        {ClutterManagerFilter::type("Documents"), "", {"file2.pdf"}},
        {ClutterManagerFilter::size(ClutterSizeBucket::huge), "", {"film.mov"}},
        {ClutterManagerFilter::size(ClutterSizeBucket::medium), "", {"Old.iso"}},
        {ClutterManagerFilter::size(ClutterSizeBucket::small), "", {"file2.pdf", "file10.zip"}},
        {ClutterManagerFilter::date(ClutterDateBucket::year), "", {"film.mov"}},
        {ClutterManagerFilter::date(ClutterDateBucket::recent), "", {"file10.zip"}},
        // A folder's name finds what it holds; spaces alone find everything.
        {ClutterManagerFilter::all(), "projects", {"file2.pdf", "file10.zip"}},
        {ClutterManagerFilter::all(), "  \n ", {"file2.pdf", "file10.zip", "film.mov", "Old.iso"}},
        {ClutterManagerFilter::all(), " OLD ", {"Old.iso"}},
        {ClutterManagerFilter::all(), "nothing", {}},
    };
    // Sort order and direction carry over from above, so every expected list is in ascending name
    // order.
    for (const Case& c : cases) {
        manager.selectFilter(c.filter);
        manager.setSearchText(c.search);
        EXPECT_EQ(managerNames(manager), c.names) << c.search;
    }
    // The selected filter follows the selection at once.
    manager.setSearchText("");
    manager.selectFilter(ClutterManagerFilter::selected());
    // Index 3 is Old.iso, the one selected item of this report. Toggling it off empties the list
    // with no new call to selectFilter.
    fixture.viewModel->toggleSelection(fixture.viewModel->report().largeOldFiles[3]);
    EXPECT_TRUE(manager.filteredItems().empty());
    // The category rail resets filters, search and focus, sort kept.
    manager.setSearchText("film");
    // This category is already the current one, and choosing it still has to reset the filter and
    // the search.
    manager.selectCategory(ClutterManagerCategory::largeOldFiles);
    EXPECT_EQ(manager.managerFilter(), ClutterManagerFilter::all());
    EXPECT_EQ(manager.searchText(), "");
    EXPECT_EQ(manager.sortOrder(), ClutterSortOrder::name);
    EXPECT_EQ(manager.filteredItems().size(), 4u);
}

TEST(ClutterManager, ANewReportOrCategoryIsSortedOnItsOwnNames) {
    // Lists of one length, so keys kept from an earlier list would sort this one wrongly.
    const auto report = [](ClutterFileKind kind, std::vector<std::string> names) {
        ClutterReport made;
        auto& list = kind == ClutterFileKind::download ? made.downloads : made.largeOldFiles;
        for (const std::string& name : names)
            list.push_back(clutterItem("/u/" + name, 10, kind));
        return made;
    };
    ManagerFixture fixture(report(ClutterFileKind::largeOld, {"b", "c", "a"}));
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::largeOldFiles);
    manager.setSortOrder(ClutterSortOrder::name);
    manager.setSortDirection(ClutterSortDirection::ascending);
    // The sorted order takes the items at 2, 0, 1 of the report.
    EXPECT_EQ(managerNames(manager), (std::vector<std::string>{"a", "b", "c"}));

    ClutterReport next = report(ClutterFileKind::largeOld, {"z", "x", "y"});
    next.downloads = report(ClutterFileKind::download, {"n", "p", "m"}).downloads;
    fixture.viewModel->setReport(next);
    // The right order is now 1, 2, 0. Keys kept from the first report would repeat 2, 0, 1 and
    // show y, z, x.
    EXPECT_EQ(managerNames(manager), (std::vector<std::string>{"x", "y", "z"}));
    manager.setSearchText("y");
    EXPECT_EQ(managerNames(manager), (std::vector<std::string>{"y"}));
    manager.selectCategory(ClutterManagerCategory::downloads);
    // The search for "y" has to go with the change of category, or this list would be empty. Its
    // order is 2, 0, 1 again, so keys kept from x, y, z would show up here as well.
    EXPECT_EQ(managerNames(manager), (std::vector<std::string>{"m", "n", "p"}));
    ASSERT_EQ(manager.tableRows().size(), 3);
    // A row holds an index, and itemAt turns it into the item, so the rows must have been rebuilt
    // along with the list.
    EXPECT_EQ(manager.itemAt(manager.tableRows().at(2).index).url.lastPathComponent(), "p");
}

TEST(ClutterManager, TheNameSortReadsWholeKeysKeepsTiesInOrderAndMovesGroupsWithTheirItems) {
    // Names alike for far longer than a key's first bytes; two the same, in two folders.
    ClutterReport report;
    // The names share their first 31 characters and differ only from the number on. The group key
    // is the folder's letter, cut out of the path, so the two files named "9.pdf" fall into
    // different groups.
    for (const char* path :
         {"/a/Quarterly report for the board 10.pdf", "/a/Quarterly report for the board 9.pdf",
          "/b/Quarterly report for the board 9.pdf", "/a/Quarterly report for the board 100.pdf",
          "/a/Quarterly report for the board 9a.pdf"})
        report.duplicates.push_back(
            clutterItem(path, 10, ClutterFileKind::duplicate, {}, std::string(path).substr(1, 1)));
    ManagerFixture fixture(report);
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::duplicates);
    manager.setSortOrder(ClutterSortOrder::name);
    // Writes each item as folder letter and the rest of its name after the shared 31 characters,
    // such as "b:9.pdf", which tells the two equal names apart.
    const auto shown = [&] {
        std::vector<std::string> paths;
        for (const ClutterFileItem& item : manager.filteredItems())
            paths.push_back(item.url.path().substr(1, 1) + ":" +
                            item.url.lastPathComponent().substr(31));
        return paths;
    };
    manager.setSortDirection(ClutterSortDirection::ascending);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a:9.pdf", "b:9.pdf", "a:9a.pdf", "a:10.pdf",
                                                 "a:100.pdf"}));
    // Turning the direction round is not reversing the list: the two equal names stay in report
    // order, a before b, where a plain reversal would put b first.
    manager.setSortDirection(ClutterSortDirection::descending);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a:100.pdf", "a:10.pdf", "a:9a.pdf", "a:9.pdf",
                                                 "b:9.pdf"}));
    // Each item's group went where it went: the rows count the right members.
    for (std::size_t i = 0; i < manager.filteredItems().size(); ++i)
        EXPECT_EQ(manager.groupKeyAt(static_cast<int>(i)), groupKey(manager.filteredItems()[i]));
    // Groups come in the order their first item is shown, and a group's members need not stand
    // side by side in the sorted list.
    ASSERT_EQ(manager.groupRows().size(), 2);
    EXPECT_EQ(manager.groupRows().at(0).count, 4);  // "a", headed by 100.pdf
    EXPECT_EQ(manager.groupRows().at(1).count, 1);
}

TEST(ClutterManager, SearchFoldsCaseAndCompositionWithinEachText) {
    ClutterReport report;
    // Sizes fall from 30 to 10, so with the default order, largest first, the matches come out in
    // this same order.
    report.largeOldFiles = {
        largeOld("/x/Docs/Stra\u00DFe.pdf", 30),
        largeOld("/x/Fotos/Cafe\u0301.jpg", 20),  // the accent apart from its letter
        largeOld("/x/Music/song.mp3", 10),
    };
    ManagerFixture fixture(report);
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::largeOldFiles);
    struct Case {
        std::string search;
        std::vector<std::string> names;
    };
    // Case, the sharp s against "ss", and an accent apart from or joined to its letter must all
    // make no difference. "downloads" stands in none of these names or folders and finds all three
    // through their category. The last needle is given its length of 4 because a plain literal
    // would end at the NUL and search for "mp3", which does match.
    const std::vector<Case> cases = {
        {"STRASSE", {"Stra\u00DFe.pdf"}},
        {"caf\u00E9", {"Cafe\u0301.jpg"}},
        {"fotos", {"Cafe\u0301.jpg"}},
        {"\u203A music", {"song.mp3"}},
        {"downloads", {"Stra\u00DFe.pdf", "Cafe\u0301.jpg", "song.mp3"}},
        // Name, folder and category are searched apart: nothing spans two of them, even
        // with a NUL in the needle.
        {"mp3 \u203A", {}},
        {std::string("mp3\0", 4), {}},
    };
    for (const Case& c : cases) {
        manager.setSearchText(c.search);
        EXPECT_EQ(managerNames(manager), c.names) << c.search;
    }
    // A new report is searched on its own texts.
    ClutterReport next;
    // "fotos" matched the second item of the earlier report and matches the first of this one.
    // Texts kept from before would pick "other.png".
    next.largeOldFiles = {largeOld("/x/a/Fotos 2.png", 5), largeOld("/x/b/other.png", 4),
                          largeOld("/x/c/third.png", 3)};
    fixture.viewModel->setReport(next);
    manager.setSearchText("fotos");
    EXPECT_EQ(managerNames(manager), std::vector<std::string>{"Fotos 2.png"});
}

TEST(ClutterManager, ArrowsMoveByGroupHeadAndWrap) {
    ClutterReport report;
    report.duplicates = {
        clutterItem("/d/a1.txt", 300, ClutterFileKind::duplicate, {}, "A"),
        clutterItem("/d/a2.txt", 300, ClutterFileKind::duplicate, {}, "A"),
        clutterItem("/d/b1.txt", 200, ClutterFileKind::duplicate, {}, "B"),
        clutterItem("/d/c1.txt", 100, ClutterFileKind::duplicate, {}, "C"),
    };
    ManagerFixture fixture(report);
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::duplicates);
    // A new manager starts with the first shown item focused, without a call to focusItem.
    ASSERT_NE(manager.focusedItem(), nullptr);
    EXPECT_EQ(manager.focusedItem()->url.lastPathComponent(), "a1.txt");
    // Passes over a2.txt, since it belongs to the group of the focused a1.txt. The two further
    // steps reach c1.txt and then wrap to the start.
    manager.moveFocus(+1);
    EXPECT_EQ(manager.focusedItem()->url.lastPathComponent(), "b1.txt");
    manager.moveFocus(+1);
    manager.moveFocus(+1);
    EXPECT_EQ(manager.focusedItem()->url.lastPathComponent(), "a1.txt");
    manager.moveFocus(-1);
    EXPECT_EQ(manager.focusedItem()->url.lastPathComponent(), "c1.txt");
    // From a member that is not its group's head, to the next group's head.
    manager.focusItem(report.duplicates[1]);
    // Starting inside group A, the step leads on to B and does not first go back to a1.txt, the
    // head of A.
    manager.moveFocus(+1);
    EXPECT_EQ(manager.focusedItem()->url.lastPathComponent(), "b1.txt");

    // One group only: nothing moves.
    ClutterReport single;
    single.largeOldFiles = {largeOld("/x/one", 5), largeOld("/x/two", 4)};
    fixture.viewModel->setReport(single);
    ClutterManager flat(fixture.viewModel, ClutterManagerCategory::largeOldFiles);
    // The second file is no separate stop, so focus stays on "one" although "two" is listed below
    // it.
    flat.moveFocus(+1);
    EXPECT_EQ(flat.focusedItem()->url.lastPathComponent(), "one");
}

TEST(ClutterManager, PrimaryButtonInTheRootAndEmbedded) {
    ClutterReport report = largeOldReport();
    report.duplicates = {clutterItem("/d/a.txt", 10, ClutterFileKind::duplicate, {}, "A")};
    ManagerFixture fixture(report);
    // The one selected item is a duplicate, so the large files have nothing of their own to remove
    // while the duplicates do.
    fixture.viewModel->setSelectedItemURLs({report.duplicates[0].url});
    struct Case {
        ClutterManagerOptions options;
        ClutterManagerCategory category;
        std::string title;
        bool enabled;
    };
    const std::vector<Case> cases = {
        // Selected items of another category do not enable it.
        {{}, ClutterManagerCategory::largeOldFiles, "Remove", false},
        {{}, ClutterManagerCategory::duplicates, "Remove", true},
        {{true, "Done"}, ClutterManagerCategory::largeOldFiles, "Done", true},
    };
    // An embedded manager takes its title from the options and is enabled even with nothing
    // selected in its category.
    for (const Case& c : cases) {
        ClutterManager manager(fixture.viewModel, c.category, c.options);
        EXPECT_EQ(manager.primaryTitle(), c.title);
        EXPECT_EQ(manager.isPrimaryEnabled(), c.enabled) << c.title;
    }
    ClutterManager embedded(fixture.viewModel, ClutterManagerCategory::duplicates, {true, "Done"});
    // Embedded, the action reports success and opens no cleanup, although an item is selected; the
    // selection is left as it was.
    EXPECT_TRUE(embedded.performPrimaryAction());
    EXPECT_FALSE(fixture.viewModel->cleanupPresentation().has_value());
    EXPECT_EQ(embedded.selectionSummary(), "1 item selected");
}

TEST(ClutterManager, SelectionAnnouncesChangedRowsNotAReset) {
    ManagerFixture fixture(largeOldReport());
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::largeOldFiles);
    // A reset is counted apart from row changes. Toggling or focusing an item must announce only
    // the rows it touches, and for each announced range the first row is noted.
    int resets = 0;
    std::vector<int> changedRows;
    auto reset = manager.tableRows().didReset.connect([&] { ++resets; });
    auto change = manager.tableRows().rowsChanged.connect(
        [&](const platform::RowRange& range) { changedRows.push_back(range.first); });
    // A copy, not a view, so it still holds the state before the toggle when it is compared below.
    const ClutterFilterPaneRows before = manager.filterPaneRows();
    EXPECT_EQ(before.selected.value, "0 B");
    // Row 2 is file10.zip, the third largest, so its 500 bytes are what the filter pane has to
    // show as selected.
    fixture.viewModel->toggleSelection(manager.filteredItems()[2]);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, std::vector<int>{2});
    EXPECT_TRUE(manager.tableRows().at(2).selected);
    // The filter pane's selected bytes follow; its breakdowns stay as they were.
    ClutterFilterPaneRows after = manager.filterPaneRows();
    EXPECT_EQ(after.selected.value, "500 B");
    // With the selected row put back, the two values must be equal as a whole, which covers every
    // breakdown row in one comparison.
    after.selected = before.selected;
    EXPECT_EQ(after, before);
    changedRows.clear();
    manager.focusItem(manager.filteredItems()[1]);
    // Two rows change: row 0 loses the focus it has had since the manager was made, and row 1
    // gains it. The list was cleared first so that the earlier toggle is not counted.
    EXPECT_EQ(changedRows, (std::vector<int>{0, 1}));
    EXPECT_EQ(resets, 0);
}

TEST(ClutterManagerTexts, FilterPaneRows) {
    const platform::WallTime now = dayNumber(0);
    // Each value sits on or beside a boundary: exactly 1,000,000,000 bytes and one byte less,
    // exactly 30 days and one second more, exactly 365 days. The empty file shows what becomes of
    // a total of 0.
    const std::vector<ClutterFileItem> items = {
        largeOld("/f/empty.pdf", 0, now - std::chrono::hours(24 * 400)),
        largeOld("/f/huge.mov", 1'000'000'000, now - std::chrono::hours(24 * 30)),
        largeOld("/f/mid.zip", 999'999'999,
                 now - std::chrono::hours(24 * 30) - std::chrono::seconds(1)),
        largeOld("/f/year.zip", 5, now - std::chrono::hours(24 * 365)),
    };
    const auto rows = clutterFilterPaneRows(items, 5, now);
    EXPECT_EQ(rows.allFiles.value, "2.0 GB");
    EXPECT_EQ(rows.selected.value, "5 B");
    // A type at 0 bytes is listed; largest first.
    ASSERT_EQ(rows.typeRows.size(), 3u);
    // Archives add up to 999,999,999 + 5 = 1,000,000,004 bytes and so come just ahead of the
    // video's 1,000,000,000. Without the 5-byte file the two would change places.
    EXPECT_EQ(rows.typeRows[0].title, "Archives");
    EXPECT_EQ(rows.typeRows[1].title, "Video");
    EXPECT_EQ(rows.typeRows[2].title, "Documents");
    EXPECT_EQ(rows.typeRows[2].value, "0 B");
    EXPECT_EQ(rows.typeRows[0].filter, ClutterManagerFilter::type("Archives"));
    // 1,000,000,000 is huge, 999,999,999 medium; no small bucket (5 bytes count, 0 not).
    std::vector<ClutterManagerFilter> sizes;
    for (const auto& row : rows.sizeRows)
        sizes.push_back(row.filter);
    // The small bucket has a row because its total is 5 bytes. The order is by bucket, largest
    // first.
    EXPECT_EQ(sizes, (std::vector<ClutterManagerFilter>{
                         ClutterManagerFilter::size(ClutterSizeBucket::huge),
                         ClutterManagerFilter::size(ClutterSizeBucket::medium),
                         ClutterManagerFilter::size(ClutterSizeBucket::small)}));
    // Exactly 30 days is recent, a second more a month; exactly 365 days six months; the
    // year bucket holds only the empty file, so it has no row.
    std::vector<std::pair<ClutterManagerFilter, std::string>> dates;
    for (const auto& row : rows.dateRows)
        dates.emplace_back(row.filter, row.value);
    // Rows run from the oldest bucket to the newest, not by size. The unit is chosen before
    // rounding: 999,999,999 is below a gigabyte, so it reads "1000 MB" and not "1.0 GB".
    EXPECT_EQ(dates, (std::vector<std::pair<ClutterManagerFilter, std::string>>{
                         {ClutterManagerFilter::date(ClutterDateBucket::sixMonths), "5 B"},
                         {ClutterManagerFilter::date(ClutterDateBucket::month), "1000 MB"},
                         {ClutterManagerFilter::date(ClutterDateBucket::recent), "1.0 GB"}}));
    const auto empty = clutterFilterPaneRows({}, 0, now);
    EXPECT_EQ(empty.allFiles.value, "0 B");
    EXPECT_TRUE(empty.typeRows.empty() && empty.sizeRows.empty() && empty.dateRows.empty());
    EXPECT_EQ(clutterEmptyBreakdownRow().value, "0 KB");
}

// A group's row shows the bytes its removal frees, as the page's totals count them: of a
// duplicate group all but the copy the smart rule keeps, and nothing for a file that has
// other names (removing that name frees no space).
TEST(ClutterManagerTexts, GroupRowsShowTheBytesTheirRemovalFrees) {
    // The link count defaults to 1, a file with no other name; a higher count marks one whose
    // removal frees nothing.
    const auto item = [](const char* path, std::int64_t size, ClutterFileKind kind, const char* key,
                         std::uint64_t names = 1) {
        ClutterFileItem made = clutterItem(path, size, kind, {}, key);
        made.linkCount = names;
        return made;
    };
    constexpr auto dup = ClutterFileKind::duplicate;
    constexpr auto photo = ClutterFileKind::similarImage;
    struct Case {
        const char* name;
        ClutterManagerCategory category;
        std::vector<ClutterFileItem> items;
        std::int64_t freed;
    };
    // In the second case 20 is reached only if b.bin is the copy that stays, leaving a.bin and
    // c.bin at 10 each. Keeping a.bin would free just 10, because removing b.bin frees nothing.
    // The photos have no kept copy taken off: 1.jpg counts its 5 and 2.jpg, with another name,
    // counts 0.
    const std::vector<Case> cases = {
        {"two copies: one stays",
         ClutterManagerCategory::duplicates,
         {item("/d/a.bin", 10, dup, "A"), item("/d/b.bin", 10, dup, "A")},
         10},
        {"three copies, the kept one with other names",
         ClutterManagerCategory::duplicates,
         {item("/d/a.bin", 10, dup, "A"), item("/d/b.bin", 10, dup, "A", 2),
          item("/d/c.bin", 10, dup, "A")},
         20},
        {"every copy with other names: nothing freed",
         ClutterManagerCategory::duplicates,
         {item("/d/a.bin", 10, dup, "A", 2), item("/d/b.bin", 10, dup, "A", 3)},
         0},
        {"a copy listed alone",
         ClutterManagerCategory::duplicates,
         {item("/d/a.bin", 10, dup, "A")},
         10},
        {"similar photos: each without other names",
         ClutterManagerCategory::similarImages,
         {item("/p/1.jpg", 5, photo, "s1"), item("/p/2.jpg", 7, photo, "s1", 2)},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The report is made anew for each case, and the choice below yields the list itself, so
        // the items land in the field that belongs to the case's category.
        ClutterReport report;
        (c.category == ClutterManagerCategory::duplicates ? report.duplicates
                                                          : report.similarImages) = c.items;
        ManagerFixture fixture(report);
        ClutterManager manager(fixture.viewModel, c.category);
        ASSERT_EQ(manager.groupRows().size(), 1);
        EXPECT_EQ(manager.groupRows().at(0).freedBytes, c.freed);
        // The row and the report's own total have to agree, so a change to how one counts must be
        // made in the other too. A copy listed alone is left out of this comparison.
        if (c.category == ClutterManagerCategory::duplicates && c.items.size() > 1)
            EXPECT_EQ(manager.groupRows().at(0).freedBytes, report.removableDuplicateBytes());
    }
}

TEST(ClutterManagerTexts, GroupsShowEntriesAndSelectLabels) {
    // Keys A, B, A: two rows, A first with both members.
    ClutterReport report;
    // Three groups, mixed on purpose: A holds two images that are not neighbours, B a document,
    // and C a video followed by an image. A's members are 10 bytes each and C's 40, so the sizes
    // below can be told apart.
    report.duplicates = {
        clutterItem("/d/a.jpg", 10, ClutterFileKind::duplicate, {}, "A"),
        clutterItem("/d/b.txt", 20, ClutterFileKind::duplicate, {}, "B"),
        clutterItem("/d/b.png", 10, ClutterFileKind::duplicate, {}, "A"),
        clutterItem("/d/a.mov", 40, ClutterFileKind::duplicate, {}, "C"),
        clutterItem("/d/c.jpg", 40, ClutterFileKind::duplicate, {}, "C"),
    };
    ManagerFixture fixture(report);
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::duplicates);
    manager.setSortOrder(ClutterSortOrder::name);
    manager.setSortDirection(ClutterSortDirection::ascending);
    // Name order: a.jpg, a.mov, b.png, b.txt, c.jpg.
    ASSERT_EQ(manager.groupRows().size(), 3);
    // Groups follow their first shown item, which in name order makes them A, C, B. That is why
    // row 1 counts two members and row 2 counts one.
    EXPECT_EQ(manager.itemAt(manager.groupRows().at(0).index).url.lastPathComponent(), "a.jpg");
    EXPECT_EQ(manager.groupRows().at(0).count, 2);
    EXPECT_EQ(manager.groupRows().at(0).freedBytes, 10);  // one of the two copies stays
    EXPECT_EQ(manager.groupRows().at(1).count, 2);
    EXPECT_EQ(manager.groupRows().at(2).count, 1);
    // One group is left for images, A. C holds c.jpg but is judged by a.mov.
    EXPECT_EQ(
        visibleGroupRepresentatives(manager.filteredItems().copies(),
                                    ClutterManagerCategory::duplicates, ClutterDupCategory::images)
            .size(),
        1u);

    // "Show:" judges a group by its first item in report order (a.mov's group is media,
    // although c.jpg is an image), and the sizes count what each entry would list.
    const auto entries = manager.showEntries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].title, "\u2713 All Files (120 B)");
    // These sizes add up every listed file, 10 + 20 + 10 + 40 + 40 = 120, with no copy taken off
    // as kept. Judged file by file, images would show 60; judged by group, c.jpg goes with a.mov
    // and they show 20.
    EXPECT_EQ(entries[3].title, "    Images (20 B)");
    EXPECT_EQ(entries[4].bytes, 80);  // media: a.mov and c.jpg
    EXPECT_EQ(entries[2].bytes, 20);  // documents: b.txt
    manager.setDupCategoryFilter(ClutterDupCategory::images);
    EXPECT_EQ(managerNames(manager), (std::vector<std::string>{"a.jpg", "b.png"}));
    // The entries stay what choosing them lists, whatever is chosen.
    EXPECT_EQ(manager.showEntries()[0].bytes, 120);
    // The check mark has moved here from "All Files", and the entry that lacks it is indented with
    // four spaces instead.
    EXPECT_EQ(manager.showEntries()[3].title, "\u2713 Images (20 B)");

    EXPECT_EQ(bulkSelectionLabel(std::nullopt), "Manual");
    EXPECT_EQ(bulkSelectionLabel(ClutterAutoSelectionRule::none), "Manual");
    EXPECT_EQ(bulkSelectionLabel(ClutterAutoSelectionRule::latest), "Newest");
    struct Member {
        std::optional<ClutterAutoSelectionRule> rule;
        int members;
        int selected;
        std::string label;
    };
    // A real rule names the label whatever the counts are, as "Oldest" does with 1 of 4 selected.
    // Without one the counts decide: 0 of 0 reads "None", although selected equals members there
    // as well.
    for (const Member& c : std::vector<Member>{{std::nullopt, 4, 2, "Manual"},
                                               {std::nullopt, 4, 4, "All"},
                                               {std::nullopt, 4, 0, "None"},
                                               {std::nullopt, 0, 0, "None"},
                                               {ClutterAutoSelectionRule::none, 4, 4, "All"},
                                               {ClutterAutoSelectionRule::oldest, 4, 1, "Oldest"}})
        EXPECT_EQ(memberSelectionLabel(c.rule, c.members, c.selected), c.label);
}

TEST(ClutterManagerTexts, KeptMemberIsTheOneTheSmartRuleLeaves) {
    auto a = clutterItem("/d/a.jpg", 10, ClutterFileKind::similarImage, {}, "g");
    auto b = clutterItem("/d/b.jpg", 10, ClutterFileKind::similarImage, {}, "g");
    auto c = clutterItem("/d/c.jpg", 10, ClutterFileKind::similarImage, {}, "g");
    b.isDefaultSelected = true;
    c.isDefaultSelected = true;
    // The kept member is the single one not selected by default, wherever it stands in the list.
    EXPECT_EQ(smartKeptURL({b, a, c}), a.url);
    EXPECT_EQ(smartKeptURL({a, b, c}), a.url);
    // With every member selected by default nobody is left over, so there is no kept member to
    // name.
    a.isDefaultSelected = true;
    EXPECT_EQ(smartKeptURL({a, b, c}), std::nullopt);
    b.isDefaultSelected = false;
    c.isDefaultSelected = false;
    EXPECT_EQ(smartKeptURL({a, b, c}), std::nullopt);  // two left

    // In the manager the marker sits on that member while it is unselected.
    ClutterReport report;
    a.isDefaultSelected = false;
    b.isDefaultSelected = true;
    c.isDefaultSelected = true;
    // The report takes copies, so the flags have to be set before this line; later changes to a, b
    // or c would not reach the manager.
    report.similarImages = {b, a, c};
    ManagerFixture fixture(report);
    ClutterManager manager(fixture.viewModel, ClutterManagerCategory::similarImages);
    ASSERT_EQ(manager.memberRows().size(), 3);
    std::vector<bool> kept;
    for (int i = 0; i < manager.memberRows().size(); ++i)
        kept.push_back(manager.memberRows().at(i).kept);
    EXPECT_EQ(kept, (std::vector<bool>{false, true, false}));
    // Selecting the kept member takes its marker away, even though its default flag has not
    // changed.
    fixture.viewModel->toggleSelection(a);
    EXPECT_FALSE(manager.memberRows().at(1).kept);
}

TEST(ClutterManagerTexts, MetadataTexts) {
    // A missing date shows as a dash. For a real one only the presence of text is checked, not its
    // format.
    EXPECT_EQ(metadataDateText(std::nullopt), "\u2014");
    EXPECT_FALSE(metadataDateText(dayNumber(0)).empty());
    EXPECT_EQ(pixelDimensionsText(4032, 3024), "4032x3024");
    // Case is ignored, but the extension has to match as a whole: "tiff" is read and "tif" is not.
    for (const auto& [name, reads] : std::vector<std::pair<std::string, bool>>{{"a.tiff", true},
                                                                               {"a.JPG", true},
                                                                               {"a.tif", false},
                                                                               {"a.heif", false},
                                                                               {"a.bmp", false}})
        EXPECT_EQ(readsPixelDimensions(platform::FileURL("/p/" + name)), reads) << name;
    EXPECT_EQ(clutterFileTypeText(platform::FileURL("/p/README")), "File");
    EXPECT_EQ(clutterFileTypeText(platform::FileURL("/p/photo.heic")), "HEIC");
    EXPECT_EQ(emptyCategoryMessage(ClutterManagerCategory::duplicates),
              "This scan did not find any " + ClutterManagerCategory::duplicates.title() + ".");
    // The first four bytes are compared. The check mark takes three bytes in UTF-8, so with its
    // space it is as long as the four spaces of an entry that is not chosen.
    EXPECT_EQ(clutterSortOrderEntries(ClutterSortOrder::name)[1].title.substr(0, 4), "\u2713 ");
    EXPECT_EQ(clutterSortOrderEntries(ClutterSortOrder::name)[0].title.substr(0, 4), "    ");
}

// Makes a picture of four bytes per pixel. Its memory is known exactly, side * side * 4, and the
// cost checks rely on that. The cast comes first so that the whole product is computed as size_t.
ClutterPicture clutterSquare(int side) {
    platform::RasterImage image;
    image.width = side;
    image.height = side;
    image.pixels.assign(static_cast<std::size_t>(side) * side * 4, 0);
    return std::make_shared<const platform::RasterImage>(std::move(image));
}

TEST(ClutterImageCaches, CountAndCostLimits) {
    ClutterImageCache thumbnails(500, 104'857'600);
    const auto small = clutterSquare(128);
    // One store more than the count limit. At 65,536 bytes each, 500 pictures cost 32,768,000, far
    // below the cost limit, so only the count can push one out.
    for (int i = 0; i < 501; ++i)
        thumbnails.store(small, platform::FileURL("/t/" + std::to_string(i)));
    EXPECT_EQ(thumbnails.count(), 500u);
    EXPECT_EQ(thumbnails.image(platform::FileURL("/t/0")), nullptr);  // the oldest went

    // Here the cost decides: nine pictures take 207,360,000 bytes and fit under 209,715,200, a
    // tenth would make 230,400,000. The count limit of 30 is never reached.
    ClutterImageCache previews(30, 209'715'200);
    const auto large = clutterSquare(2400);
    EXPECT_EQ(ClutterImageCache::cost(*large), 23'040'000u);
    for (int i = 0; i < 10; ++i)
        previews.store(large, platform::FileURL("/p/" + std::to_string(i)));
    EXPECT_LE(previews.count(), 9u);
    // The same URL replaces, with the new cost.
    previews.store(small, platform::FileURL("/p/9"));
    EXPECT_EQ(previews.image(platform::FileURL("/p/9")), small);
    // Replacing must take the old cost off before adding the new one. With nine held, that is 8 *
    // 23,040,000 + 65,536 = 184,385,536.
    EXPECT_EQ(previews.totalCost(), (previews.count() - 1) * 23'040'000u + 65'536u);
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

// Counts what the loader asks for and answers from a table of paths.
class ClutterCountingDecoder final : public platform::ImageDecoder {
  public:
    // Counts each whole-file read, including one that fails, so a test can tell whether the
    // fallback was used.
    std::optional<platform::RasterImage> decode(const std::string& path) const override {
        wholeFiles.fetch_add(1);
        return path.ends_with(".png") ? std::optional(*clutterSquare(8)) : std::nullopt;
    }
    // Answers for "good.png" alone. Another .png therefore has to go through decode, and a film
    // gets nothing from either.
    std::optional<platform::RasterImage> thumbnail(const std::string& path,
                                                   int maxPixelSize) const override {
        lastMaxPixelSize.store(maxPixelSize);
        if (path.ends_with("good.png"))
            return *clutterSquare(16);
        return std::nullopt;
    }
    // The same size for every path, so a missing size in a test comes from the caller's own rule
    // and not from here.
    std::optional<platform::ImagePixelSize> pixelSize(const std::string&) const override {
        return platform::ImagePixelSize{4032, 3024};
    }
    // Mutable because the interface's methods are const, and atomic so that decodes running off
    // the test's thread can update them.
    mutable std::atomic<int> wholeFiles{0};
    mutable std::atomic<int> lastMaxPixelSize{0};
};

// Installs the counting decoder for the length of a test. Leaving sets the decoder to null rather
// than back to the one before, so an inner scope would leave an outer one without its decoder.
struct ClutterDecoderScope {
    std::shared_ptr<ClutterCountingDecoder> decoder = std::make_shared<ClutterCountingDecoder>();
    ClutterDecoderScope() { platform::setImageDecoder(decoder); }
    ~ClutterDecoderScope() { platform::setImageDecoder(nullptr); }
};

TEST(ClutterPictureLoader, PreviewsFallBackToTheWholeFileOnlyForImages) {
    ClutterDecoderScope scope;
    auto scheduler = std::make_shared<testing::ManualScheduler>();
    ClutterPictureLoader loader(scheduler);
    // This cache is shared, so a picture left in it by another test could be returned at once and
    // the decoder never asked.
    clutterFullImageCache().clear();
    std::vector<std::pair<std::string, bool>> results;
    const auto note = [&](const platform::FileURL& url, const ClutterPicture& picture) {
        results.emplace_back(url.lastPathComponent(), picture != nullptr);
    };
    // Nothing is stored yet, so all three calls return null and the answers come later through
    // note.
    EXPECT_EQ(loader.preview(platform::FileURL("/p/good.png"), true, note), nullptr);
    EXPECT_EQ(loader.preview(platform::FileURL("/p/other.png"), true, note), nullptr);
    EXPECT_EQ(loader.preview(platform::FileURL("/p/film.mov"), false, note), nullptr);
    // The wait comes first: results reach the callbacks through the scheduler, so draining before
    // the decodes end could miss some of them.
    loader.waitForDecodes();
    scheduler->drain();
    // Sorted because the order in which decodes finish is not fixed.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::pair<std::string, bool>>{
                           {"film.mov", false}, {"good.png", true}, {"other.png", true}}));
    // good.png is served by its thumbnail and film.mov is not marked as an image, so other.png
    // accounts for the one whole-file read.
    EXPECT_EQ(scope.decoder->wholeFiles.load(), 1);  // the image only, never the video
    EXPECT_EQ(scope.decoder->lastMaxPixelSize.load(), kClutterPreviewPixels);
    // Stored, so the next ask is answered at once; a failure is not tried again.
    EXPECT_NE(loader.preview(platform::FileURL("/p/good.png"), true), nullptr);
    EXPECT_EQ(loader.preview(platform::FileURL("/p/film.mov"), false), nullptr);
    loader.waitForDecodes();
    EXPECT_EQ(scope.decoder->wholeFiles.load(), 1);
    // A clear (a scan starting) forgets it all.
    clutterFullImageCache().clear();
    // Both are cleared: the pictures sit in the shared cache, and the loader is told to forget
    // separately. After that good.png is not answered at once and has to be decoded anew.
    loader.clear();
    EXPECT_EQ(loader.preview(platform::FileURL("/p/good.png"), true), nullptr);
    loader.waitForDecodes();
    scheduler->drain();
    EXPECT_NE(clutterFullImageCache().image(platform::FileURL("/p/good.png")), nullptr);
}

TEST(ClutterPictureLoader, FactsAreTheFilesRealDatesReadOnce) {
    ClutterDecoderScope scope;
    testing::TempDir dir;
    const std::string path = dir.write("photo.tiff", "x");
    const std::string other = dir.write("photo.tif", "x");
    // Modified a day before it was last read: the modification date is what shows.
    const auto modified = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // Sets the modification date a day back, so it differs from dates that date from writing the
    // file just now and a mix-up would show.
    std::filesystem::last_write_time(path, modified);
    auto scheduler = std::make_shared<testing::ManualScheduler>();
    ClutterPictureLoader loader(scheduler);
    std::optional<ClutterFileFacts> arrived;
    // The first call has no answer ready and returns nothing; the facts arrive through the
    // callback once the scheduler is drained.
    EXPECT_FALSE(loader.facts(platform::FileURL(path), [&](const auto& url, const auto& facts) {
        EXPECT_EQ(url.path(), path);
        arrived = facts;
    }));
    loader.waitForDecodes();
    scheduler->drain();
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(arrived->modified);
    // The expected date is read back from the file through the platform, which gives it in the
    // same type and precision as the facts.
    const auto expected = platform::itemDates(path)->modification;
    EXPECT_EQ(arrived->modified, expected);
    // The file holds a single "x", so these dimensions can only come from the installed decoder.
    EXPECT_EQ(arrived->dimensions, "4032x3024");
    EXPECT_EQ(loader.facts(platform::FileURL(path)), arrived);  // read once, then kept
    // The decoder would answer for this path too, so the missing dimensions show that ".tif" is
    // ruled out before it is asked.
    EXPECT_EQ(readClutterFileFacts(platform::FileURL(other)).dimensions, std::nullopt);
}

}  // namespace
}  // namespace brivane
