/*
 * Drives the clutter manager's widgets with simulated clicks, pointer moves and keys, then checks
 * what the panes show and what the view model and the view's manager hold. The fixture makes
 * findings under a scoped home, gathers them in a report, and shows a view on a stage over a view
 * model made by a fake. A test sets the report, and any selection it needs, on the view model
 * first and then calls show(), which builds a fresh stage and view. Time is a shared frame clock
 * that the fixture freezes, so the tests step through fades by advancing it, while decoded
 * pictures and queued events are let in by settling.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_action_bar.h"
#include "app/kit/manager_category_rail.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_top_bar.h"
#include "app/shell/animation_transaction.h"
#include "clutter/ui/clutter_dup_instance_row_delegate.h"
#include "clutter/ui/clutter_manager_panes.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/ui/clutter_manager_view.h"
#include "clutter/ui/clutter_previews.h"
#include "clutter_ui_test_support.h"

namespace brivane::clutter_ui {
namespace {

using testing::clutterApplication;
using testing::clutterFinding;
using testing::FakeClutter;
using testing::savePicture;
using testing::settleClutter;

// The members are destroyed in reverse order of declaration: the stage, with the view it parents,
// goes before the view model, the fake and the home it was built on. Keep the stage declared after
// them.
class ManagerScreenTest : public ::testing::Test {
  protected:
    // Freezing gives the tests the same starting time and keeps a slow machine from finishing a
    // fade early; animation checks then depend on how far a test advances the clock.
    ManagerScreenTest() {
        clutterApplication();
        kit::FrameClock::shared().freeze(1000);
    }
    // This body runs before the members are destroyed, so the shared clock is already running
    // again when the stage is torn down.
    ~ManagerScreenTest() override { kit::FrameClock::shared().unfreeze(); }

    // Builds a finding from a 16-byte file, then overwrites the size, category and date on the
    // finding alone. The checks on sizes, ages and sort order therefore rest on these stated
    // values, not on what is on disk.
    ClutterFileItem file(const std::string& relative, std::int64_t size, ClutterFileKind kind,
                         std::optional<std::string> group = std::nullopt, int daysOld = 0) {
        // The files stay small on disk; the finding states its size.
        ClutterFileItem item = clutterFinding(home, relative, 16, kind, std::move(group));
        item.size = size;
        // The category follows the kind, not the path: "Movies/Holiday 2019.mov" is still
        // "Documents", and so is a duplicate that lies in Downloads.
        item.category = kind == ClutterFileKind::download ? "Downloads" : "Documents";
        // The age counts back from the present in whole days: 700 becomes 16,800 hours before now,
        // and the default 0 means just modified.
        item.modifiedAt = platform::wallNow() - std::chrono::hours(24 * daysOld);
        return item;
    }

    // Unlike file(), this gives a finding whose picture decodes, which the gallery and preview
    // tests need.
    ClutterFileItem photo(const std::string& relative, QColor colour, std::string group) {
        ClutterFileItem item =
            testing::clutterPhoto(home, relative, colour, ClutterFileKind::similarImage, group);
        item.category = "Pictures";
        return item;
    }

    // Tests pick findings by position, so the order inside each list matters: duplicates 0 to 2
    // are the three contracts, 3 and 4 the suspicious pair, and similarImages[0] is the photo left
    // unmarked. Insert new findings at the end, or the indexes in the tests shift.
    ClutterReport report() {
        ClutterReport r;
        r.largeOldFiles = {
            file("Movies/Holiday 2019.mov", 2'400'000'000, ClutterFileKind::largeOld, std::nullopt,
                 700),
            file("Archive/backup-old.zip", 820'000'000, ClutterFileKind::largeOld, std::nullopt,
                 220),
            file("Documents/Thesis draft.pdf", 140'000'000, ClutterFileKind::largeOld, std::nullopt,
                 50),
            file("Archive/disk.iso", 64'000'000, ClutterFileKind::largeOld, std::nullopt, 3)};
        r.downloads = {file("Downloads/setup.dmg", 310'000'000, ClutterFileKind::download),
                       file("Downloads/report (1).pdf", 2'100'000, ClutterFileKind::download)};
        auto a = file("Documents/contract.pdf", 540'000, ClutterFileKind::duplicate, "g1");
        auto b = file("Downloads/contract.pdf", 540'000, ClutterFileKind::duplicate, "g1");
        auto c = file("Desktop/contract copy.pdf", 540'000, ClutterFileKind::duplicate, "g1");
        // One member of the contract group stays unmarked, the one to keep. Tests that depend on
        // an exact selection still pass the URLs to the view model themselves.
        b.isDefaultSelected = true;
        c.isDefaultSelected = true;
        // Two files of 8,000,000 bytes make 16,000,000 for this group, against 3 x 540,000 =
        // 1,620,000 for the contracts, so this pair is listed first under the largest-first order.
        auto s1 = file("Music/mix.mp3", 8'000'000, ClutterFileKind::duplicate, "s_7");
        auto s2 = file("Downloads/mix.mp3", 8'000'000, ClutterFileKind::duplicate, "s_7");
        s1.isSuspicious = s2.isSuspicious = true;
        a.isDefaultSelected = false;
        r.duplicates = {a, b, c, s1, s2};
        auto p1 = photo("Pictures/beach-1.png", QColor(40, 120, 200), "p1");
        auto p2 = photo("Pictures/beach-2.png", QColor(50, 130, 190), "p1");
        auto p3 = photo("Pictures/beach-3.png", QColor(60, 110, 210), "p1");
        p2.isDefaultSelected = p3.isDefaultSelected = true;
        r.similarImages = {p1, p2, p3};
        return r;
    }

    // May be called more than once in a test. Each call destroys the previous stage and its view,
    // so pointers taken from the old view's panes must be fetched again. The view model carries
    // over, with its report and selection.
    ClutterManagerView* show(ClutterManagerCategory category, std::function<void()> onClose = {},
                             bool rail = true, std::optional<std::string> done = std::nullopt) {
        stage = std::make_unique<kit::testing::Stage>(QSize(1248, 780), ThemeColor::clutter);
        // The stage is passed as the parent and owns the view; the fixture's pointer is just a way
        // to reach it and must not be deleted.
        view = new ClutterManagerView(vm, category, std::move(onClose), rail, std::move(done),
                                      stage.get());
        view->resize(stage->size());
        stage->show();
        settle();
        return view;
    }

    // Lets the pictures decode and arrive.
    void settle() {
        // Decoding ends outside the event loop and its result arrives through it, so waits and
        // event passes alternate. The second round covers pictures asked for while the first ones
        // arrived, and the last pass delivers them.
        settleClutter();
        ClutterPictureLoader::shared().waitForDecodes();
        settleClutter();
        ClutterPictureLoader::shared().waitForDecodes();
        settleClutter();
    }

    // The point is relative to the row's top left corner, while the mouse event needs viewport
    // coordinates, so the corner is added back. The row must exist at the time of the call, since
    // its rectangle is looked up first.
    void clickAt(QListView* list, int row, QPointF at) {
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (cell.topLeft() + at).toPoint());
        settleClutter();
    }

    brivane::testing::ScopedHome home;
    FakeClutter fake;
    std::shared_ptr<ClutterViewModel> vm = fake.make();
    std::unique_ptr<kit::testing::Stage> stage;
    // Null until show() is called, and replaced by each later call.
    ClutterManagerView* view = nullptr;
};

// The steps build on one another: the row ticked first is the one left under "Selected", and
// clearing it there is what empties the list.
TEST_F(ManagerScreenTest, LargeAndOldFilesWithTheFilterPaneAndTable) {
    vm->setReport(report());
    show(ClutterManagerCategory::largeOldFiles);
    EXPECT_TRUE(view->filterPane()->isVisible());
    EXPECT_TRUE(view->tablePane()->list()->isVisible());
    EXPECT_FALSE(view->banner()->isVisible());
    EXPECT_EQ(view->tablePane()->list()->model()->rowCount(), 4);
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Remove"));
    // Nothing is ticked yet, and removing needs a selection; the same button is checked again
    // after the first tick.
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    savePicture(*stage, "clutter_manager_large_old");
    // "Over a Year Ago" and the like read whole in the pane's width: a title too long for
    // one line beside its size takes a second line, and its row grows for it.
    int dateRows = 0;
    // Joining the wrapped lines with spaces must give back the title exactly, which fails if a
    // word was cut, dropped or split in the middle.
    for (ClutterMetricRow* row : view->filterPane()->rows()) {
        const QStringList lines = row->titleLines(row->width());
        EXPECT_EQ(lines.join(QLatin1Char(' ')), row->text()) << row->text().toStdString();
        EXPECT_GE(row->height(), row->heightForWidth(row->width()));
        EXPECT_TRUE(row->toolTip().isEmpty()) << row->text().toStdString();
        dateRows += row->text().startsWith(QStringLiteral("Over a")) ? 1 : 0;
    }
    // Makes sure that long titles were really among the rows, so the loop above cannot pass on
    // short ones alone.
    EXPECT_GE(dateRows, 2);
    // Past two lines the title is cut, and reads whole in its tooltip.
    ClutterFilterRowData longRow;
    longRow.title = "A title far too long for two lines of the filter pane's narrow width";
    longRow.value = "58 MB";
    ClutterMetricRow cut(longRow, false, true, nullptr);
    // No layout manages this loose row, so it is given the height it asks for at 244 points by
    // hand.
    cut.resize(244, cut.heightForWidth(244));
    cut.show();
    EXPECT_EQ(cut.titleLines(244).size(), 2);
    // U+2026 is the ellipsis, the sign that the second line was cut.
    EXPECT_TRUE(cut.titleLines(244).back().endsWith(QChar(0x2026)));
    EXPECT_FALSE(cut.toolTip().isEmpty());

    // The whole 30-point square takes the click, the 18-point box's corner outside it too.
    QListView* list = view->tablePane()->list();
    const QRect cell = list->visualRect(list->model()->index(1, 0));
    const QRectF hit = view->tablePane()->delegate()->checkboxHitRect(cell);
    EXPECT_EQ(hit.size(), QSizeF(30, 30));
    // The hit square is in viewport coordinates and clickAt() wants a point within the row, so the
    // row's corner is subtracted. The extra (1, 1) steps just inside the square's edge.
    clickAt(list, 1, hit.topLeft() - QPointF(cell.topLeft()) + QPointF(1, 1));
    EXPECT_TRUE(vm->isSelected(view->manager().filteredItems()[1]));
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    EXPECT_EQ(view->actionBar()->selectionSummaryLabel()->text(),
              QStringLiteral("1 item selected"));
    // A click on the body focuses the row instead.
    clickAt(list, 2, QPointF(cell.width() / 2.0, cell.height() / 2.0));
    // Focus and selection are separate states: this click moves the focus to row 2 and leaves the
    // row unticked.
    EXPECT_EQ(view->manager().focusedIndex(), 2);
    EXPECT_FALSE(vm->isSelected(view->manager().filteredItems()[2]));

    // "Selected": only the ticked row stays; clearing its box takes it away at once.
    ClutterMetricRow* selectedRow = view->filterPane()->rows()[1];
    // The filter compares against the live selection, which holds one file at this point, so four
    // rows become one.
    QTest::mouseClick(selectedRow, Qt::LeftButton);
    settleClutter();
    int highlighted = 0;
    for (ClutterMetricRow* row : view->filterPane()->rows())
        highlighted += row->isHighlighted() ? 1 : 0;
    // Counting over all the rows shows that the highlight left the earlier filter as well as
    // reaching the new one.
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(view->filterPane()->rows()[1]->isHighlighted());
    EXPECT_EQ(list->model()->rowCount(), 1);
    savePicture(*stage, "clutter_manager_selected_filter");
    // Row numbers now refer to the filtered list, so row 0 is the file that was row 1 before. The
    // hit square is looked up again because the row has moved.
    clickAt(list, 0,
            view->tablePane()
                    ->delegate()
                    ->checkboxHitRect(list->visualRect(list->model()->index(0, 0)))
                    .center() -
                QPointF(list->visualRect(list->model()->index(0, 0)).topLeft()));
    EXPECT_EQ(list->model()->rowCount(), 0);
    // With no row left the table gives way to the empty view, which shows the category's message
    // even though a filter, not the category, is what emptied the list.
    EXPECT_TRUE(view->tablePane()->emptyView()->isVisible());
    EXPECT_EQ(view->tablePane()->emptyView()->message().toStdString(),
              emptyCategoryMessage(ClutterManagerCategory::largeOldFiles));

    // Back closes the manager.
    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    EXPECT_EQ(vm->managerCategory(), std::nullopt);
}

TEST_F(ManagerScreenTest, EmptyCategoryDownloadsAndTheRail) {
    ClutterReport r = report();
    // Only this list is emptied; the downloads stay, so moving along the rail later has two rows
    // to show.
    r.largeOldFiles.clear();
    vm->setReport(r);
    show(ClutterManagerCategory::largeOldFiles);
    EXPECT_TRUE(view->tablePane()->emptyView()->isVisible());
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    // The breakdowns' single disabled "None" rows.
    int disabled = 0;
    for (ClutterMetricRow* row : view->filterPane()->rows())
        disabled += row->isEnabled() ? 0 : 1;
    EXPECT_EQ(disabled, 3);
    savePicture(*stage, "clutter_manager_empty");

    // Button 3 on the rail is Downloads. The click changes the category held by the view's own
    // manager, a separate value from the view model's managerCategory.
    QTest::mouseClick(view->categoryRail()->rowButton(3), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->manager().selectedCategory(), ClutterManagerCategory::downloads);
    EXPECT_EQ(vm->managerCategory(), std::nullopt);  // the view model's is left alone
    EXPECT_EQ(view->tablePane()->list()->model()->rowCount(), 2);
    savePicture(*stage, "clutter_manager_downloads");
}

// Covers how focus picks the group shown on the right, how the selection names the "Select:"
// value, and how hovering brings in the quick-select button.
TEST_F(ManagerScreenTest, DuplicatesWithTheGroupPaneAndListBody) {
    vm->setReport(report());
    // The URLs are read back from the view model's report, so the report has to be set first. Two
    // of the three contracts are ticked and the suspicious pair is not.
    vm->setSelectedItemURLs({vm->report().duplicates[1].url, vm->report().duplicates[2].url});
    show(ClutterManagerCategory::duplicates);
    ClutterGroupPane* groups = view->groupPane();
    EXPECT_TRUE(groups->isVisible());
    EXPECT_TRUE(groups->showMenu()->isVisible());
    EXPECT_TRUE(groups->typeMenu()->isVisible());  // a suspicious group is there
    // Largest first: the suspicious pair, then the three contracts.
    ASSERT_EQ(groups->list()->model()->rowCount(), 2);
    EXPECT_FALSE(view->inspectPane()->showsGallery());
    // Without any click, the first group listed is the one inspected: the suspicious pair, with
    // two members and nothing ticked, hence "None".
    EXPECT_EQ(view->inspectPane()->memberList()->model()->rowCount(), 2);
    EXPECT_EQ(view->inspectPane()->selectMenu()->spec().value, QStringLiteral("None"));
    // Focusing any one member opens its whole group, here all three contracts.
    view->manager().focusItem(vm->report().duplicates[0]);
    settleClutter();
    EXPECT_EQ(view->inspectPane()->memberList()->model()->rowCount(), 3);
    // Two of three ticked matches neither "None" nor "All", so the value reads "Manual".
    EXPECT_EQ(view->inspectPane()->selectMenu()->spec().value, QStringLiteral("Manual"));

    // Hovering the suspicious group's row brings its quick-select button; a click selects
    // the group.
    QListView* list = groups->list();
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    kit::testing::movePointer(*list->viewport(), cell.center());
    // Half of the 0.12 s hover ease, so the amount must lie strictly between its ends. The further
    // 0.1 s below makes 0.16 s in total and takes it past the end.
    kit::FrameClock::shared().advance(0.06);
    const double halfway = groups->delegate()->hoverAmount();
    EXPECT_GT(halfway, 0.0);
    EXPECT_LT(halfway, 1.0);
    kit::FrameClock::shared().advance(0.1);
    EXPECT_DOUBLE_EQ(groups->delegate()->hoverAmount(), 1.0);
    savePicture(*stage, "clutter_manager_duplicates");
    // This rectangle is already in viewport coordinates and is clicked as it is, without the
    // conversion that clickAt() does.
    const QRectF quick = groups->delegate()->quickSelectRect(cell, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, quick.center().toPoint());
    settleClutter();
    EXPECT_TRUE(vm->isSelected(vm->report().duplicates[3]));
    EXPECT_TRUE(vm->isSelected(vm->report().duplicates[4]));
    EXPECT_TRUE(view->manager().groupRows().at(0).allSelected());

    // "Type:" narrows to the suspicious ones; "Select:" names the rule until a filter moves.
    groups->selectEntries()->actions()[1]->trigger();  // newest
    settleClutter();
    EXPECT_EQ(groups->selectMenu()->spec().value, QStringLiteral("Newest"));
    // Narrowing the list from two groups to one drops the rule's name, because "Newest" was chosen
    // for a different set of listed groups.
    groups->typeEntries()->actions()[1]->trigger();
    settleClutter();
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(groups->selectMenu()->spec().value, QStringLiteral("Manual"));
}

// A file that has other hard links keeps its data on disk when one name is removed, so it must not
// be counted as freed space. The counts are stated on the findings; no links are made here.
TEST_F(ManagerScreenTest, AMemberWhoseFileKeepsAnotherNameSaysSo) {
    ClutterReport r;
    auto kept = file("Documents/Tax return 2023 final version.pdf", 540'000,
                     ClutterFileKind::duplicate, "g1");
    auto single = file("Downloads/Tax return 2023 final version.pdf", 540'000,
                       ClutterFileKind::duplicate, "g1");
    auto linked = file("Desktop/Old papers/Scans/Tax return 2023 final version copy.pdf", 540'000,
                       ClutterFileKind::duplicate, "g1");
    kept.linkCount = 2;
    // Three names for this file's data, so deleting this one leaves the data in place. The single
    // copy keeps its default count and does free its bytes.
    linked.linkCount = 3;
    single.isDefaultSelected = linked.isDefaultSelected = true;
    r.duplicates = {kept, single, linked};
    vm->setReport(r);
    vm->setSelectedItemURLs({single.url, linked.url});
    show(ClutterManagerCategory::duplicates);
    view->manager().focusItem(vm->report().duplicates[0]);
    settleClutter();
    ASSERT_EQ(view->inspectPane()->memberList()->model()->rowCount(), 3);
    // Removing the linked copy frees nothing: only the single one counts as selected bytes.
    EXPECT_EQ(view->manager().selectedCount(), 2);
    EXPECT_EQ(view->manager().selectedBytes(), 540'000);
    // The group's row says the same: the kept copy stays, the linked one frees nothing.
    EXPECT_EQ(view->manager().groupRows().at(0).freedBytes, 540'000);
    savePicture(*stage, "clutter_manager_duplicates_other_names");
    // The note leaves the folder line little room: the row's tooltip holds the whole path.
    QListView* members = view->inspectPane()->memberList();
    // The cast is unchecked: it relies on the pane having installed exactly this delegate on its
    // member list.
    auto* rows = static_cast<ClutterDupInstanceRowDelegate*>(members->itemDelegate());
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = members->model()->index(row, 0);
        QStyleOptionViewItem option;
        option.rect = members->visualRect(index);
        // A row's position in the list is not its position among the manager's items. The row
        // entry carries that index, which itemAt() then turns into the finding.
        const ClutterItemRow* member = itemRowAt(view->manager().memberRows(), row);
        ASSERT_NE(member, nullptr);
        const ClutterFileItem& item = view->manager().itemAt(member->index);
        const QPoint at(option.rect.center().x(), option.rect.center().y());
        // The delegate is asked for its tooltip directly, so no hover delay is involved. The event
        // needs the point twice, within the viewport and on the screen, the latter for placing the
        // tip.
        QHelpEvent help(QEvent::ToolTip, at, members->viewport()->mapToGlobal(at));
        EXPECT_TRUE(rows->helpEvent(&help, members, option, index));
        EXPECT_EQ(QToolTip::text(), kit::plainToolTip(QString::fromStdString(item.url.path())));
        // The tooltip text is shared by the whole application; hiding it keeps one row's text from
        // standing in for the next row's.
        QToolTip::hideText();
    }
}

// Follows the kept marker through a change of selection: it sits on the unticked photo beside two
// ticked ones and goes once that photo is ticked too.
TEST_F(ManagerScreenTest, SimilarPhotosGalleryAndTheKeptMarker) {
    vm->setReport(report());
    vm->setSelectedItemURLs({vm->report().similarImages[1].url, vm->report().similarImages[2].url});
    show(ClutterManagerCategory::similarImages);
    // In name order, so the members stand as they were made.
    view->manager().setSortOrder(ClutterSortOrder::name);
    view->manager().setSortDirection(ClutterSortDirection::ascending);
    settle();
    ClutterFileInspectPane* inspect = view->inspectPane();
    // An ASSERT, since the preview, thumbnail and metadata checks that follow make sense just for
    // the gallery.
    ASSERT_TRUE(inspect->showsGallery());
    EXPECT_FALSE(view->groupPane()->showMenu()->isVisible());
    EXPECT_FALSE(view->groupPane()->typeMenu()->isVisible());
    ASSERT_EQ(view->manager().memberRows().size(), 3);
    // The kept member is the one left unticked while others in its group are ticked.
    EXPECT_TRUE(view->manager().memberRows().at(0).kept);
    EXPECT_FALSE(view->manager().memberRows().at(1).kept);
    EXPECT_TRUE(inspect->preview()->hasPicture());
    EXPECT_DOUBLE_EQ(inspect->preview()->pictureOpacity(), 1.0);
    EXPECT_EQ(inspect->selectMenu()->spec().value, QStringLiteral("Manual"));
    EXPECT_TRUE(inspect->metadata()->showsDimensions());
    // Row 4 of the metadata holds the dimensions, here those of the test photo.
    EXPECT_EQ(inspect->metadata()->row(4)->value(), QStringLiteral("640x480"));
    // Focusing the second thumbnail: its outline, its picture (cached: at once).
    QListView* thumbs = inspect->thumbnails();
    // The point lies on the picture, away from the check box, so the click focuses the thumbnail
    // and ticks nothing.
    clickAt(thumbs, 1, QPointF(40, 45));
    EXPECT_EQ(view->manager().focusedIndex(), 1);
    EXPECT_TRUE(view->manager().memberRows().at(1).focused);
    settle();
    savePicture(*stage, "clutter_manager_similar_gallery");
    // The thumbnail's check box ticks the member; the kept one loses its marker.
    const QRect cell = thumbs->visualRect(thumbs->model()->index(0, 0));
    auto* delegate = static_cast<ClutterThumbnailButtonDelegate*>(thumbs->itemDelegate());
    QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, {},
                      delegate->checkboxHitRect(cell).center().toPoint());
    settleClutter();
    EXPECT_TRUE(vm->isSelected(vm->report().similarImages[0]));
    EXPECT_FALSE(view->manager().memberRows().at(0).kept);
    // All three members are ticked now, so "Manual" becomes "All" and no member is marked as kept.
    EXPECT_EQ(inspect->selectMenu()->spec().value, QStringLiteral("All"));
}

// A press where the quick-select button is going to appear must open the group as long as the
// button has not come in; only a visible button may tick files. Otherwise a fast click or a touch
// would select files for removal unasked.
TEST_F(ManagerScreenTest, AClickOnAGroupsNameNeverTicksTheGroup) {
    ClutterReport r;
    // A name long enough to run under where the quick-select button comes in.
    for (const char* name : {"Documents/Quarterly statement for the board, final.pdf",
                             "Downloads/Quarterly statement for the board, final (1).pdf"})
        r.duplicates.push_back(file(name, 700'000, ClutterFileKind::duplicate, "q"));
    for (const char* name : {"Documents/notes.txt", "Desktop/notes.txt"})
        r.duplicates.push_back(file(name, 9'000, ClutterFileKind::duplicate, "n"));
    vm->setReport(r);
    vm->setSelectedItemURLs({});
    show(ClutterManagerCategory::duplicates);
    // Starts the focus on the other group, so that a later move to the long-named group can only
    // come from a click.
    view->manager().focusItem(vm->report().duplicates[2]);  // the notes
    settleClutter();
    QListView* list = view->groupPane()->list();
    auto* rows = view->groupPane()->delegate();
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    const auto nothingSelected = [&] { return vm->selectedItemURLs().empty(); };

    // Where the name is drawn before the pointer comes, and where the button will be: on
    // the size line's band, clear of the name.
    const QRectF name = rows->nameRect(cell, 0);
    // The rectangle can be asked for before the row is hovered, which is how the test finds the
    // button's place ahead of time.
    const QRectF overlap = rows->quickSelectRect(cell, 0);
    ASSERT_FALSE(overlap.isEmpty());
    EXPECT_FALSE(name.intersects(overlap));
    // One way for a press to arrive: what happens just before it, and the point it lands on, in
    // viewport coordinates.
    struct Press {
        const char* name;
        std::function<void()> before;
        QPointF at;
    };
    const std::vector<Press> presses = {
        // A press with no move before it (a touch, a click after scrolling).
        {"name, not hovered", [] {}, overlap.center()},
        // The pointer has just come: the button is still fading in over the name.
        {"button fading in",
         [&] { kit::testing::movePointer(*list->viewport(), overlap.center().toPoint()); },
         overlap.center()},
    };
    int away = 0;
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        // Away first (below the rows, a new spot each time: a move to the last spot is no
        // move), and the focus elsewhere.
        kit::testing::movePointer(
            *list->viewport(), QPoint(cell.center().x(), list->viewport()->height() - 4 - ++away));
        ASSERT_EQ(rows->hoveredRow(), -1);
        // A full second is well beyond the 0.12 s hover ease, so no remainder of an earlier fade
        // reaches the next press.
        kit::FrameClock::shared().advance(1);
        view->manager().focusItem(vm->report().duplicates[2]);
        settleClutter();
        press.before();
        // The clock has not moved since the pointer came, so the button has not begun to show and
        // the press belongs to the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, press.at.toPoint());
        EXPECT_TRUE(nothingSelected());
        // The press opened the group it landed on.
        ASSERT_NE(view->manager().focusedItem(), nullptr);
        // The key is the group's id with a prefix for its kind: group "q" of the duplicates
        // becomes "dup-q".
        EXPECT_EQ(groupKey(*view->manager().focusedItem()), "dup-q");
    }
    // Fully in, the button ticks the group; the name, now beside it, still only opens it.
    kit::FrameClock::shared().advance(1);
    settleClutter();
    EXPECT_DOUBLE_EQ(rows->hoverAmount(), 1.0);
    savePicture(*stage, "clutter_manager_quick_select_shown");
    // The name keeps its whole room beside the button.
    const QRectF shortName = rows->nameRect(cell, 0);
    // Compared with the rectangle taken before any hover: the button must not push or shorten the
    // name.
    EXPECT_EQ(shortName, name);
    EXPECT_FALSE(shortName.intersects(rows->quickSelectRect(cell, 0)));
    // Ten points in from the name's left edge, a spot on the text and clear of the button.
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {},
        QPoint(static_cast<int>(shortName.left() + 10), static_cast<int>(shortName.center().y())));
    EXPECT_TRUE(nothingSelected());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      rows->quickSelectRect(cell, 0).center().toPoint());
    settleClutter();
    EXPECT_TRUE(view->manager().groupRows().at(0).allSelected());
    // Exactly the two files of the clicked group; the notes stay out of the selection.
    EXPECT_EQ(vm->selectedItemURLs().size(), 2u);
}

// Checks a short and a very long name side by side at two window sizes, since the room for the
// name depends on the pane's width.
TEST_F(ManagerScreenTest, AGroupsNameKeepsItsRoomWhenSelectGroupComesIn) {
    ClutterReport r;
    for (const char* name : {"Pictures/holiday.jpg", "Downloads/holiday.jpg"})
        r.duplicates.push_back(file(name, 3'000'000, ClutterFileKind::duplicate, "h"));
    const std::string longName =
        "Quarterly statement for the board of directors, final and revised by the committee, "
        "with every appendix.pdf";
    for (const std::string folder : {"Documents/", "Downloads/"})
        r.duplicates.push_back(file(folder + longName, 9'000, ClutterFileKind::duplicate, "q"));
    vm->setReport(r);
    vm->setSelectedItemURLs({});
    // The window's manager at 1440 x 900 and at 1600 x 1000.
    for (const QSize size : {QSize(1248, 780), QSize(1408, 880)}) {
        SCOPED_TRACE(size.width());
        show(ClutterManagerCategory::duplicates);
        stage->resize(size);
        view->resize(size);
        settle();
        QListView* list = view->groupPane()->list();
        auto* rows = view->groupPane()->delegate();
        ASSERT_EQ(list->model()->rowCount(), 2);
        int holiday = -1;
        int statement = -1;
        // The conditional picks which variable gets the row number, so the test does not rely on
        // the sort order. A group that is not listed leaves its variable at -1, or a wrong name
        // overwrites the other, and the checks below stop the test.
        for (int row = 0; row < 2; ++row)
            (rows->nameText(row) == QStringLiteral("holiday.jpg") ? holiday : statement) = row;
        ASSERT_GE(holiday, 0);
        ASSERT_GE(statement, 0);
        const QRect cell = list->visualRect(list->model()->index(holiday, 0));
        const QRectF before = rows->nameRect(cell, holiday);
        // Away below the rows first, then onto the row: a move to the last spot is no move.
        kit::testing::movePointer(*list->viewport(),
                                  QPoint(cell.center().x(), list->viewport()->height() - 3));
        kit::testing::movePointer(*list->viewport(), cell.center() + QPoint(0, 1));
        // Runs the hover fade to its end, so the geometry is checked with the button fully shown.
        kit::FrameClock::shared().advance(1);
        settleClutter();
        ASSERT_EQ(rows->hoveredRow(), holiday);
        // Select Group shows, and the short name is still drawn whole, clear of it.
        EXPECT_EQ(rows->nameRect(cell, holiday), before);
        EXPECT_FALSE(rows->isNameElided(cell, holiday));
        EXPECT_FALSE(
            rows->nameRect(cell, holiday).intersects(rows->quickSelectRect(cell, holiday)));
        // The button must also fit inside its own row, not just miss the name.
        EXPECT_TRUE(QRectF(cell).contains(rows->quickSelectRect(cell, holiday)));
        savePicture(*stage, size.width() == 1248 ? "clutter_group_name_beside_select_group_1440"
                                                 : "clutter_group_name_beside_select_group_1600");
        // A name too long for any room is cut in the middle, and its tooltip is the whole.
        const QRect longCell = list->visualRect(list->model()->index(statement, 0));
        EXPECT_TRUE(rows->isNameElided(longCell, statement));
        QStyleOptionViewItem option;
        option.rect = longCell;
        // The tooltip is requested over the name itself, the part of the row that was cut.
        const QPoint at = rows->nameRect(longCell, statement).center().toPoint();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        EXPECT_TRUE(rows->helpEvent(&help, list, option, list->model()->index(statement, 0)));
        EXPECT_EQ(QToolTip::text(), kit::plainToolTip(QString::fromStdString(longName)));
        QToolTip::hideText();
        kit::testing::movePointer(*list->viewport(),
                                  QPoint(cell.center().x(), list->viewport()->height() - 5));
    }
}

// The delegate tracks two rows at once, the hovered one whose button comes in and the one just
// left whose button goes out, and each has its own amount between 0 and 1.
TEST_F(ManagerScreenTest, TheQuickSelectButtonFadesOutWhenThePointerLeaves) {
    vm->setReport(report());
    show(ClutterManagerCategory::duplicates);
    QListView* list = view->groupPane()->list();
    auto* rows = view->groupPane()->delegate();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    kit::testing::movePointer(*list->viewport(), first.center());
    kit::FrameClock::shared().advance(1);
    EXPECT_DOUBLE_EQ(rows->buttonAmount(0), 1.0);
    // Going straight from one row to the next makes row 0 the leaving row, while row 1 starts to
    // come in.
    kit::testing::movePointer(*list->viewport(), second.center());
    EXPECT_EQ(rows->leavingRow(), 0);
    kit::FrameClock::shared().advance(0.06);
    // The pose follows the amount: halfway through the 0.12 s ease it is about 0.5 opaque at a
    // scale of about 0.97.
    const QuickSelectPose halfway = quickSelectPose(rows->buttonAmount(0));
    EXPECT_GT(halfway.opacity, 0.0);
    EXPECT_LT(halfway.opacity, 1.0);
    EXPECT_LT(halfway.scale, 1.0);
    EXPECT_GT(rows->buttonAmount(1), 0.0);  // the new row's comes in meanwhile
    savePicture(*stage, "clutter_manager_quick_select_fading_out");
    kit::FrameClock::shared().advance(0.2);
    // The fade is over after 0.26 s in total, so the delegate stops tracking the row; -1 means
    // that no row is leaving.
    EXPECT_EQ(rows->leavingRow(), -1);
    EXPECT_DOUBLE_EQ(rows->buttonAmount(0), 0.0);
    // Back on a row while it fades out, the button comes in from where it was.
    kit::testing::movePointer(*list->viewport(), first.center());
    kit::FrameClock::shared().advance(0.06);
    kit::testing::movePointer(*list->viewport(), second.center());
    // Read without advancing the clock, so this is the amount reached in 0.06 s of coming in,
    // before any fading out.
    const double left = rows->buttonAmount(0);
    EXPECT_GT(left, 0.0);
    kit::testing::movePointer(*list->viewport(), first.center());
    // Coming back must continue from the same amount; starting again from 0 or jumping to 1 would
    // show as a flicker. Row 1 now takes the place of the leaving row.
    EXPECT_DOUBLE_EQ(rows->buttonAmount(0), left);
    EXPECT_EQ(rows->leavingRow(), 1);
}

// The details must be visible without scrolling even when the name needs two lines, and the
// picture may not shrink below its least height to make room.
TEST_F(ManagerScreenTest, TheGalleryKeepsTheNameAndDetailsInSight) {
    ClutterReport r;
    // A long name without a space in it: broken over two lines, then cut.
    r.similarImages = {
        photo("Pictures/IMG_20240612_184512_HDR_panorama_from_the_top_of_the_hill_at_sunset_"
              "final_edit.png",
              QColor(40, 120, 200), "p"),
        photo("Pictures/IMG_20240612_184513.png", QColor(60, 110, 210), "p")};
    vm->setReport(r);
    // The manager's panes as they are in a 1440 x 900 window.
    for (const QSize size : {QSize(1248, 780), QSize(1180, 700)}) {
        SCOPED_TRACE(size.height());
        show(ClutterManagerCategory::similarImages);
        stage->resize(size);
        view->resize(size);
        // Sorting by name puts the long name first, since 184512 comes before 184513. That member
        // is the one inspected, so its name is the one measured below.
        view->manager().setSortOrder(ClutterSortOrder::name);
        view->manager().setSortDirection(ClutterSortDirection::ascending);
        settle();
        ClutterFileInspectPane* inspect = view->inspectPane();
        ASSERT_TRUE(inspect->showsGallery());
        ClutterMetadataView* metadata = inspect->metadata();
        // A scroll area holds its content in a viewport, so from the metadata the parents are the
        // content widget, the viewport and the scroll area. A change in that nesting makes the
        // cast null, which the next line reports.
        auto* scroll =
            qobject_cast<QScrollArea*>(metadata->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        const QRect visible = scroll->viewport()->rect();
        // Maps the widget into the viewport and requires all of it to lie inside, so a widget cut
        // by an edge or scrolled out counts as out of sight.
        const auto inSight = [&](QWidget* widget) {
            const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            return visible.contains(at);
        };
        EXPECT_TRUE(inSight(metadata->name()));
        EXPECT_TRUE(inSight(metadata->folder()));
        for (int row = 0; row < 5; ++row) {
            // Rows that do not apply to the file are hidden and take no part in the check.
            if (!metadata->row(row)->isHidden()) {
                EXPECT_TRUE(inSight(metadata->row(row))) << row;
            }
        }
        EXPECT_GE(inspect->preview()->height(), kGalleryPreviewLeastHeight);
        const QStringList lines = metadata->name()->lines();
        // An ASSERT, because the next line reads the second entry.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
        // Measured with the label's own font. The half point allows for text widths being
        // fractional while widget widths are whole.
        const QFontMetricsF metrics(metadata->name()->font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), metadata->name()->width() + 0.5);
        // Every title whole: "Dimensions:" is wider than the design's column at our fonts.
        for (int row = 0; row < 5; ++row)
            EXPECT_GE(metadata->row(row)->titleWidth(), metadata->row(row)->titleAdvance());
        savePicture(*stage, "clutter_manager_gallery_details_" + std::to_string(size.height()));
    }
}

// With no similar photos there is nothing to focus, and the flag for a truncated scan shows the
// banner regardless of the empty category.
TEST_F(ManagerScreenTest, InspectPaneWithoutAFocusedItemAndThePartialBanner) {
    ClutterReport r = report();
    r.similarImages.clear();
    r.wasTruncated = true;
    vm->setReport(r);
    show(ClutterManagerCategory::similarImages);
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_TRUE(view->inspectPane()->emptyView()->isVisible());
    EXPECT_EQ(view->inspectPane()->selectMenu()->spec().value, QStringLiteral("None"));
    // A selection rule needs a group to act on, so the entries in both panes' menus are disabled,
    // not hidden.
    for (QAction* action : view->inspectPane()->selectEntries()->actions())
        EXPECT_FALSE(action->isEnabled());
    for (QAction* action : view->groupPane()->selectEntries()->actions())
        EXPECT_FALSE(action->isEnabled());
    savePicture(*stage, "clutter_manager_inspect_unfocused");
    view->selectCategory(ClutterManagerCategory::duplicates);
    settle();
    savePicture(*stage, "clutter_manager_partial_result");
    // Rescan starts a new scan, which empties the report and closes the manager.
    vm->openManager(ClutterManagerCategory::duplicates);
    QTest::mouseClick(view->banner()->rescanButton(), Qt::LeftButton);
    EXPECT_EQ(vm->managerCategory(), std::nullopt);
    EXPECT_TRUE(vm->report().duplicates.empty());
}

// Checks the wording of the note and that it belongs to the list whose own folders went unread.
TEST_F(ManagerScreenTest, FoldersTheScanCouldNotReadAreNotedOverEachList) {
    using platform::FolderTreeWalkEnd;
    // One report's read results, the category to open, and what is expected there. In the results,
    // the first entry belongs to the large and old files and the second to the duplicates; each
    // pairs how the walk ended with the number of unread folders.
    struct Case {
        ClutterListReads reads;
        ClutterManagerCategory category;
        const char* note;  // nullptr: no note shown
        const char* picture;
    };
    // The count decides whether the note shows, not the way the walk ended: a complete walk with 1
    // unread folder still has one, in the singular. The fourth case has 3 unread folders for large
    // files, yet Downloads shows no note.
    for (const Case& c : std::vector<Case>{
             {{{FolderTreeWalkEnd::outOfDescriptors, 3}, {}, {}, {}},
              ClutterManagerCategory::largeOldFiles,
              "3 folders could not be read; files in them are not listed.",
              "clutter_manager_unreadable_folders"},
             {{{FolderTreeWalkEnd::complete, 1}, {}, {}, {}},
              ClutterManagerCategory::largeOldFiles,
              "1 folder could not be read; files in it are not listed.",
              nullptr},
             {{}, ClutterManagerCategory::largeOldFiles, nullptr, nullptr},
             // Each list has its own walks' count.
             {{{FolderTreeWalkEnd::complete, 3}, {}, {}, {}},
              ClutterManagerCategory::downloads,
              nullptr,
              nullptr},
             {{{}, {FolderTreeWalkEnd::outOfDescriptors, 2}, {}, {}},
              ClutterManagerCategory::duplicates,
              "2 folders could not be read; files in them are not listed.",
              "clutter_manager_duplicates_unreadable_folders"},
         }) {
        ClutterReport r = report();
        r.reads = c.reads;
        vm->setReport(r);
        show(c.category);
        const std::string label = c.category.title();
        // Unread folders do not make the result partial, so the banner for a truncated scan stays
        // hidden in all these cases.
        EXPECT_FALSE(view->banner()->isVisible()) << label;
        EXPECT_EQ(view->unreadableBanner()->isVisible(), c.note != nullptr) << label;
        if (c.note) {
            EXPECT_EQ(view->unreadableBanner()->text(), QString::fromUtf8(c.note));
        }
        if (c.picture)
            savePicture(*stage, c.picture);
    }
    // Moving to another category hides it; coming back shows it again.
    ClutterReport r = report();
    // Sets the count for this one list, so the note has to follow the category as the view moves
    // to Downloads and back.
    r.reads.largeOldFiles = {platform::FolderTreeWalkEnd::complete, 3};
    vm->setReport(r);
    show(ClutterManagerCategory::largeOldFiles);
    view->selectCategory(ClutterManagerCategory::downloads);
    settle();
    EXPECT_FALSE(view->unreadableBanner()->isVisible());
    view->selectCategory(ClutterManagerCategory::largeOldFiles);
    settle();
    EXPECT_TRUE(view->unreadableBanner()->isVisible());
}

// Embedded in another screen, the manager has no rail, and its main button just hands control back
// through the callback.
TEST_F(ManagerScreenTest, EmbeddedWithDoneClosesWithoutRemoving) {
    vm->setReport(report());
    int closed = 0;
    show(
        ClutterManagerCategory::duplicates, [&] { ++closed; }, false, "Done");
    EXPECT_FALSE(view->categoryRail()->isVisible());
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Done"));
    // Unlike "Remove", "Done" acts on no files and so does not depend on the selection.
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    savePicture(*stage, "clutter_manager_embedded_done");
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    // No cleanup was started. The view stays in place after the callback, since closing it is left
    // to the host, which is why Back can be pressed next and raises the count to 2.
    EXPECT_FALSE(vm->cleanupPresentation().has_value());
    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 2);
}

// Walks the focus chain with Tab, then checks that the arrows move between groups and that Escape
// closes a menu.
TEST_F(ManagerScreenTest, KeyboardTabArrowsAndEscape) {
    vm->setReport(report());
    vm->setSelectedItemURLs({vm->report().duplicates[1].url});
    show(ClutterManagerCategory::duplicates);
    // Keyboard focus belongs to the active window, so the stage is made active before the focus
    // widget is read.
    QApplication::setActiveWindow(stage.get());
    std::set<QWidget*> reached;
    view->backButton()->setFocus(Qt::TabFocusReason);
    // Forty presses bound the walk if the chain loops; the set absorbs repeated visits. It stops
    // early if nothing has focus.
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr)
            break;
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Checks that each of these can be reached, not the order in which Tab visits them.
    for (QWidget* control : std::initializer_list<QWidget*>{
             view->backButton(), view->sortMenu(), view->categoryRail()->rowButton(0),
             view->categoryRail()->rowButton(3), view->groupPane()->showMenu(),
             view->groupPane()->typeMenu(), view->groupPane()->selectMenu(),
             view->groupPane()->list(), view->inspectPane()->selectMenu(),
             view->inspectPane()->memberList(), view->primaryButton()})
        EXPECT_TRUE(reached.contains(control))
            << control->objectName().toStdString() << " " << control->metaObject()->className();

    // Down and up move by group head, wrapping.
    view->groupPane()->list()->setFocus();
    EXPECT_EQ(view->manager().focusedItem()->url, vm->report().duplicates[3].url);
    QTest::keyClick(view->groupPane()->list(), Qt::Key_Down);
    EXPECT_EQ(view->manager().focusedItem()->url, vm->report().duplicates[0].url);
    QTest::keyClick(view->groupPane()->list(), Qt::Key_Down);
    EXPECT_EQ(view->manager().focusedItem()->url, vm->report().duplicates[3].url);
    QTest::keyClick(view->groupPane()->list(), Qt::Key_Up);
    EXPECT_EQ(view->manager().focusedItem()->url, vm->report().duplicates[0].url);

    // Escape closes an open menu.
    view->sortEntries()->popup(
        view->sortMenu()->mapToGlobal(QPoint(0, view->sortMenu()->height())));
    settleClutter();
    ASSERT_TRUE(view->sortEntries()->isVisible());
    QTest::keyClick(view->sortEntries(), Qt::Key_Escape);
    settleClutter();
    EXPECT_FALSE(view->sortEntries()->isVisible());
    // The sort menu's entries carry the check mark on the current choice.
    EXPECT_TRUE(view->sortEntries()->actions()[0]->text().startsWith(QStringLiteral("\u2713 ")));
}

// Checks the durations as constants first, then that the panes, the closing and the preview really
// follow them on the clock.
TEST_F(ManagerScreenTest, MotionsRunOnTheFrameClock) {
    EXPECT_EQ(ClutterManagerMotion::filterChange(), Animation::easeInOut(0.16));
    EXPECT_EQ(ClutterManagerMotion::categoryChange(), Animation::easeInOut(0.18));
    EXPECT_EQ(ClutterManagerMotion::close(), Animation::easeInOut(0.3));
    EXPECT_EQ(ClutterManagerMotion::rowHover(), Animation::easeInOut(0.12));
    EXPECT_EQ(ClutterManagerMotion::previewFade(), Animation::easeInOut(0.22));
    struct Pose {
        double hover;
        QuickSelectPose pose;
    };
    // Scale runs from 0.94 to 1 and opacity from 0 to 1 in step with the hover amount; at 0.5 the
    // scale is 0.94 + 0.5 x 0.06 = 0.97.
    for (const Pose& c : std::vector<Pose>{{0, {0.94, 0}}, {0.5, {0.97, 0.5}}, {1, {1, 1}}}) {
        EXPECT_NEAR(quickSelectPose(c.hover).scale, c.pose.scale, 1e-9);
        EXPECT_NEAR(quickSelectPose(c.hover).opacity, c.pose.opacity, 1e-9);
    }

    vm->setReport(report());
    show(ClutterManagerCategory::largeOldFiles);
    // The panes fade back in over 0.16 s after a filter, 0.18 s after a category.
    struct Fade {
        std::function<void()> change;
        double duration;
    };
    for (const Fade& fade : std::vector<Fade>{
             {[&] { view->selectFilter(ClutterManagerFilter::selected()); }, 0.16},
             {[&] { view->selectCategory(ClutterManagerCategory::downloads); }, 0.18}}) {
        fade.change();
        // The change itself drops the panes to 0 at once. The ease is symmetric, so half the
        // duration gives 0.5, and the extra 0.001 s below keeps rounding from ending just short of
        // 1.
        EXPECT_NEAR(view->panesOpacity(), 0.0, 1e-9);
        kit::FrameClock::shared().advance(fade.duration / 2);
        EXPECT_NEAR(view->panesOpacity(), 0.5, 0.01);
        kit::FrameClock::shared().advance(fade.duration / 2 + 0.001);
        EXPECT_DOUBLE_EQ(view->panesOpacity(), 1.0);
    }
    // Back closes inside the 0.3 s ease.
    std::optional<Animation> seen;
    // Opens the manager before the signal is connected, so the watcher sees the closing change and
    // not this one.
    vm->openManager(ClutterManagerCategory::largeOldFiles);
    auto watch = vm->changed.connect([&](ClutterViewModel::Property property) {
        // The animation is current just while the change is being made, so it has to be read
        // inside the signal's handler and not after close() returns.
        if (property == ClutterViewModel::Property::managerCategory)
            seen = shell::currentAnimation();
    });
    view->close();
    EXPECT_EQ(seen, ClutterManagerMotion::close());
    // The handler writes to a local variable, so it is cut off before the test goes on.
    watch.disconnect();

    // A preview fades out at once for a file not decoded yet, and in over 0.22 s.
    ClutterPreviewImage preview(true, false);
    preview.resize(300, 300);
    preview.show();
    auto photoA = photo("Pictures/a.png", QColor(200, 80, 60), "x");
    preview.setItem(photoA);
    EXPECT_FALSE(preview.hasPicture());
    // Decodes finish outside the event loop and arrive through it, so each wait is followed by a
    // pass over the events.
    for (int i = 0; i < 2; ++i) {
        ClutterPictureLoader::shared().waitForDecodes();
        QApplication::processEvents();
    }
    ASSERT_TRUE(preview.hasPicture());
    // The picture has arrived but the clock has not moved, so its fade is still at the start. Then
    // 0.11 s is half of 0.22 s, and 0.12 s more takes it past the end.
    EXPECT_NEAR(preview.pictureOpacity(), 0.0, 1e-9);
    kit::FrameClock::shared().advance(0.11);
    EXPECT_NEAR(preview.pictureOpacity(), 0.5, 0.05);
    kit::FrameClock::shared().advance(0.12);
    EXPECT_DOUBLE_EQ(preview.pictureOpacity(), 1.0);
    // A late picture never shows beside another file.
    auto photoB = photo("Pictures/b.png", QColor(60, 200, 80), "y");
    auto photoC = photo("Pictures/c.png", QColor(60, 80, 200), "z");
    // The second file is set before the first one's decode can be delivered, so a result for the
    // first may arrive while the preview already belongs to the second.
    preview.setItem(photoB);
    preview.setItem(photoC);
    ClutterPictureLoader::shared().waitForDecodes();
    QApplication::processEvents();
    ClutterPictureLoader::shared().waitForDecodes();
    QApplication::processEvents();
    EXPECT_EQ(preview.item()->url, photoC.url);
    // The preview may show a picture exactly when the full image of its current file is in the
    // cache, so one left over from the other file would fail here.
    EXPECT_EQ(preview.hasPicture(), clutterFullImageCache().image(photoC.url) != nullptr);
}

TEST_F(ManagerScreenTest, RowIconsFallBackToTheKindSymbol) {
    EXPECT_DOUBLE_EQ(rowIconPlateOpacity(true), 0.08);
    EXPECT_DOUBLE_EQ(rowIconPlateOpacity(false), 0.05);
    EXPECT_EQ(rowIconSymbol(ClutterFileKind::similarImage), "photo");
    EXPECT_EQ(rowIconSymbol(ClutterFileKind::download), "arrow.down.doc");
    EXPECT_EQ(rowCheckboxLook().hitSize, 30);
    EXPECT_EQ(thumbnailCheckboxLook().hitSize, 24);
    // A corrupt JPEG gives no thumbnail, once, and is not decoded again.
    const auto bad = file("Pictures/broken.jpg", 100, ClutterFileKind::similarImage);
    int arrived = 0;
    // Nothing is cached, so the call returns null at once; the outcome comes later through the
    // callback, which on a failed decode gets a null picture.
    EXPECT_EQ(ClutterPictureLoader::shared().thumbnail(bad.url,
                                                       [&](const auto&, const auto& p) {
                                                           EXPECT_EQ(p, nullptr);
                                                           ++arrived;
                                                       }),
              nullptr);
    settle();
    EXPECT_EQ(arrived, 1);
    // The failure is remembered: the second request also returns null, but its callback is not run
    // and the count stays at 1.
    EXPECT_EQ(ClutterPictureLoader::shared().thumbnail(bad.url, [&](const auto&...) { ++arrived; }),
              nullptr);
    settle();
    EXPECT_EQ(arrived, 1);
    // A cached thumbnail is there in the first frame.
    const auto good = photo("Pictures/cached.png", QColor(10, 10, 10), "c");
    // Puts a 2 x 2 picture straight into the cache at four bytes a pixel, hence 16 bytes, so no
    // decode is needed for the next call to return it.
    clutterThumbnailCache().store(
        std::make_shared<const platform::RasterImage>(
            platform::RasterImage{2, 2, std::vector<std::uint8_t>(16, 255)}),
        good.url);
    EXPECT_NE(ClutterPictureLoader::shared().thumbnail(good.url), nullptr);
    // A new scan empties the caches.
    vm->startScan();
    EXPECT_EQ(clutterThumbnailCache().count(), 0u);
}

// Tests the wrapping function by itself, without the fixture, so the application that fonts need
// is created here.
TEST(ClutterPreviewRules, NamesWrapOnTwoLinesAtMostAndAreCutNotClipped) {
    clutterApplication();
    const QFont font = kit::systemFont(20, FontWeight::bold);
    const QFontMetricsF metrics(font);
    struct Case {
        const char* name;
        QString text;
        double width;
        int lines;
        bool cut;
    };
    // The long word has 124 characters and no space, so it must be broken inside the word, fill
    // two lines and be cut. A width of 0 gives no lines at all rather than a lone ellipsis.
    const std::vector<Case> cases = {
        {"fits", QStringLiteral("IMG_0042.png"), 300, 1, false},
        {"two words", QStringLiteral("Holiday at the lake with everyone.png"), 240, 2, false},
        {"one long word", QString(120, QLatin1Char('x')) + QStringLiteral(".png"), 300, 2, true},
        {"many words", QStringLiteral("a b c d e f g h i j k l m n o p q r s t u v w x y z"), 90, 2,
         true},
        {"no room", QStringLiteral("a.png"), 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = clutterWrappedLines(c.text, font, c.width, 2);
        ASSERT_EQ(lines.size(), c.lines);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width + 0.5) << line.toStdString();
        // With no lines there is no last entry to read. Otherwise the ellipsis must be there
        // exactly when text was cut, so one added to a name that fits fails too.
        if (c.lines > 0) {
            EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut);
        }
    }
}

}  // namespace
}  // namespace brivane::clutter_ui
