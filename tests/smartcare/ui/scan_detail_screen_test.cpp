// The generic scan detail over a fixture module: the panes it shows, the edits that reach
// the module's own tree, the keyboard's way round it, and its pictures.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "app/kit/animated_value.h"
#include "app/kit/frame_clock.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/row_item_model.h"
#include "junk/ui/adaptive_junk_checkbox.h"
#include "junk/ui/file_detail_row.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/ui/scan_detail_view.h"
#include "support_qt/tab_round.h"
#include "viewmodel/card_module_fixture.h"
#include "viewmodel/scan_detail_fixture.h"

namespace brivane::smartcare::ui {
namespace {

using brivane::testing::detailFolder;
using brivane::testing::detailLeaf;

// Opens the scan detail on one fixed tree, works it by mouse, keyboard, menus and search, and
// checks both what the view shows and what the module's tree then holds. The expected names,
// counts and row numbers all come from that tree, so a change to it has to be carried into the
// tests. The frame clock is frozen, so an animation moves only when a test advances it. The last
// test needs no view: it paints the checkbox states straight into an image.
ScanNodePtr badgedLeaf(std::string name, std::int64_t size, std::string path) {
    ScanNode::Fields f;
    f.name = std::move(name);
    f.size = size;
    f.path = std::move(path);
    // This flag and the content class below give the row its two badges. Selection is left at the
    // default, and the row tests count on this leaf starting unselected.
    f.requiresPrivilegedRemoval = true;
    RemovalClassification classification;
    classification.contentClass = RemovalContentClass::userData;
    f.classification = classification;
    return makeScanNode(std::move(f));
}

// Two groups of one name, a group without children, and a category four levels deep.
ScanEngineResult detailFixtureResult() {
    // A final false marks a leaf that starts unselected, as WeChat Files and Info.plist do. The
    // deep folder is level 0 in the file list, its project 1, Build 2 and the leaves 3.
    ScanEngineResult result;
    const auto deep = detailFolder(
        "Xcode DerivedData",
        {detailFolder(
            "Project-abcdef",
            {detailFolder("Build", {badgedLeaf("An exceptionally long intermediate "
                                               "build product name that cannot fit.o",
                                               4'000'000, "/d/p/b/long.o"),
                                    detailLeaf("Info.plist", 3'000, "/d/p/b/i", false)})})},
        "/d");
    // The two groups named System Junk can be told apart only by their nodes, and Trash has no
    // category to choose. By size the first category runs 52,000,000, then 9,000,000, then the
    // deep folder's leaves with 4,003,000 together.
    result.rootNodes = {
        detailFolder(
            "System Junk",
            {detailFolder("User Cache Files",
                          {detailLeaf("com.apple.Safari", 52'000'000, "/c/safari"),
                           detailLeaf("WeChat Files", 9'000'000, "/c/wechat", false), deep}),
             detailFolder("System Logs", {detailLeaf("install.log", 800'000, "/l/i")})}),
        detailFolder("System Junk", {detailFolder("Login Items", {detailLeaf("agent", 10, "/a")})}),
        detailFolder("Trash", {}),
    };
    return result;
}

// Holds one module, stage and view at a time. Tests read the tree through module_ and the screen
// through view_, so that an edit can be followed from one to the other.
class ScanDetailScreenTest : public ::testing::Test {
  protected:
    ScanDetailScreenTest() {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
    }
    // Takes the view down before the clock runs again, since members would otherwise outlive this
    // body.
    ~ScanDetailScreenTest() override {
        stage_.reset();
        kit::FrameClock::shared().unfreeze();
    }

    // The returned view belongs to the stage and is valid until the next open() or the end of the
    // test. It has been settled, so its panes can be read at once.
    ScanDetailView& open(std::optional<ScanEngineResult> result) {
        module_ = modules_.make("disk", brivane::testing::CardModuleState(
                                            ModuleStatus::finished("done"), std::move(result)));
        stage_ = std::make_unique<testing::SmartCareStage>(QSize(1248, 760));
        // No delete is needed: the stage is the parent. The close callback only counts, so the
        // view stays usable after a close.
        view_ = new ScanDetailView(
            module_, [this] { ++closes_; }, stage_.get());
        view_->setGeometry(stage_->rect());
        stage_->show();
        testing::settle(&modules_.scheduler);
        return *view_;
    }
    void picture(const std::string& name) {
        testing::settle(&modules_.scheduler);
        testing::saveSmartCarePicture(*stage_, "scan_detail_" + name);
    }
    // The screen with the button's menu open over it.
    void menuPicture(kit::ManagerMenuButton* button, QMenu* menu, const std::string& name) {
        // Queued before showMenu() so that it fires while the menu is open. It takes the locals by
        // reference, which works because showMenu() keeps running events until the menu closes.
        QTimer::singleShot(0, [&] {
            QImage image = stage_->grab().toImage();
            QPainter painter(&image);
            // An open menu is a window of its own and is missing from the stage's grab, so it is
            // painted in at its screen position mapped to the stage.
            painter.drawPixmap(stage_->mapFromGlobal(menu->pos()), menu->grab());
            painter.end();
            image.save(QString::fromStdString(std::string(BRIVANE_TEST_ARTIFACTS) +
                                              "/smartcare_scan_detail_" + name + ".png"));
            // Closing the menu is what lets showMenu() return; without it the test would hang
            // there.
            menu->close();
        });
        button->showMenu();
    }
    // Without a parent the row is one of the first level. Nested calls walk down, so rowIndex(0,
    // rowIndex(2)) is the first child of the third row.
    QModelIndex rowIndex(int row, const QModelIndex& parent = {}) {
        return view_->fileList()->model()->index(row, 0, parent);
    }
    // The view's rows and toggleExpansion() work with row ids, not with model indexes. The cast
    // relies on the file list using a RowItemModel.
    platform::RowId rowIdOf(const QModelIndex& index) {
        return static_cast<kit::RowItemModel*>(view_->fileList()->model())->rowId(index);
    }
    // Works out the point from the layout function of the row itself, given its node, level and
    // rectangle, so indentation is accounted for. The row must exist and be visible: a row inside
    // a collapsed folder has no rectangle to click.
    void clickRow(const QModelIndex& index, bool checkbox) {
        const QRect rect = view_->fileList()->visualRect(index);
        const auto parts = junk::ui::fileDetailRowLayout(
            *view_->fileRows().nodeAt(rowIdOf(index)),
            junk::ui::FileDetailRowDelegate::levelOf(index), QRectF(rect));
        const QPoint point = (checkbox ? parts.checkbox.center() : parts.name.center()).toPoint();
        // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not
        // to the list.
        QTest::mouseClick(view_->fileList()->viewport(), Qt::LeftButton, {}, point);
    }

    brivane::testing::CardModules modules_;
    AnyScannerModulePtr module_;
    std::unique_ptr<testing::SmartCareStage> stage_;
    ScanDetailView* view_ = nullptr;
    int closes_ = 0;
};

// Gives the names in the order shown, after search and sort, and leaves out the children of
// expanded folders.
std::vector<std::string> firstLevelNames(ScanDetailView& view) {
    std::vector<std::string> names;
    for (const auto& node : view.fileRows().firstLevel())
        names.push_back(node->name());
    return names;
}

TEST_F(ScanDetailScreenTest, OpensOnTheFirstGroupAndCategoryAndKeepsSameNamedGroupsApart) {
    auto& view = open(detailFixtureResult());
    const auto& roots = module_->scanResult()->rootNodes;
    ASSERT_EQ(view.groupItems().size(), 3u);
    EXPECT_TRUE(view.groupItems()[0]->isChosen());
    EXPECT_FALSE(view.groupItems()[1]->isChosen());  // the same name, another group
    ASSERT_EQ(view.categoryCards().size(), 2u);
    EXPECT_TRUE(view.categoryCards()[0]->isChosen());
    // The default order is by size, largest first.
    EXPECT_EQ(firstLevelNames(view),
              (std::vector<std::string>{"com.apple.Safari", "WeChat Files", "Xcode DerivedData"}));
    EXPECT_EQ(view.fileEmptyText(), "");
    picture("results");

    QTest::mouseClick(view.groupItems()[1], Qt::LeftButton);
    // Compares nodes, not names, because both groups have the same name. Choosing a group also
    // chooses its first category, which is why the file pane fills without another click.
    EXPECT_EQ(view.navigation().group(roots), roots[1]);
    ASSERT_EQ(view.categoryCards().size(), 1u);
    EXPECT_EQ(view.categoryCards()[0]->node()->name(), "Login Items");
    EXPECT_TRUE(view.categoryCards()[0]->isChosen());
    EXPECT_FALSE(view.groupItems()[0]->isChosen());
    EXPECT_EQ(firstLevelNames(view), (std::vector<std::string>{"agent"}));
    picture("same_named_groups");

    QTest::mouseClick(view.groupItems()[2], Qt::LeftButton);  // no children
    EXPECT_TRUE(view.categoryCards().empty());
    // With a group chosen but no category in it, just the file pane has a text. When there is no
    // group at all, as in the test without a result, the category pane asks for a choice too.
    EXPECT_EQ(view.fileEmptyText(), "No item selected");
    EXPECT_EQ(view.categoryEmptyText(), "");
    picture("group_without_children");
}

TEST_F(ScanDetailScreenTest, WithoutAResultEveryPaneIsEmpty) {
    auto& view = open(std::nullopt);
    EXPECT_TRUE(view.groupItems().empty());
    EXPECT_EQ(view.categoryEmptyText(), "Select a category on the left");
    EXPECT_EQ(view.fileEmptyText(), "No item selected");
    EXPECT_EQ(view.selectedSizeText(), "0 B");
    picture("no_result");
}

TEST_F(ScanDetailScreenTest, SearchSortAndMenusShowTheCurrentChoice) {
    auto& view = open(detailFixtureResult());
    // The tick is part of an action's text, and a separator is listed as "-". It therefore counts
    // as an entry: action 2 is the separator, 3 is Ascending and 4 is Descending.
    const auto labels = [](QMenu* menu) {
        std::vector<std::string> texts;
        for (QAction* action : menu->actions())
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return texts;
    };
    EXPECT_EQ(labels(view.sortMenuItems()),
              (std::vector<std::string>{"✓ Size", "Name", "-", "Ascending", "✓ Descending"}));
    view.sortMenuItems()->actions()[1]->trigger();
    // Key and direction are separate choices: picking Name left Descending ticked, so the
    // direction needs its own trigger.
    view.sortMenuItems()->actions()[3]->trigger();
    EXPECT_EQ(labels(view.sortMenuItems()),
              (std::vector<std::string>{"Size", "✓ Name", "-", "✓ Ascending", "Descending"}));
    EXPECT_EQ(view.sortMenu()->spec().value, "Name");
    // Letter case does not count in the order by name. By character code the capital W and X would
    // come before the small c.
    EXPECT_EQ(firstLevelNames(view),
              (std::vector<std::string>{"com.apple.Safari", "WeChat Files", "Xcode DerivedData"}));

    view.setSearchText("long");  // only a grandchild's name holds it
    // A match far down keeps its first-level folder in the list, while siblings without a match
    // drop out.
    EXPECT_EQ(firstLevelNames(view), (std::vector<std::string>{"Xcode DerivedData"}));
    view.setSearchText("nothing like it");
    EXPECT_EQ(view.fileEmptyText(), "No cleanable items in this category");
    picture("search_matches_nothing");
    view.setSearchText("");

    // The menus open over the screen.
    menuPicture(view.sortMenu(), view.sortMenuItems(), "sort_menu");
    menuPicture(view.selectionMenu(), view.selectionMenuItems(), "selection_menu");
}

TEST_F(ScanDetailScreenTest, RowsEditTheModulesTreeAndTheMenuReachesHiddenRows) {
    auto& view = open(detailFixtureResult());
    const auto category = module_->scanResult()->rootNodes[0]->children()->front();
    const auto wechat = category->children()->at(1);
    const auto before = view.selectedSizeText();

    // WeChat Files starts unselected, so one click on its name selects it and the size text must
    // change.
    clickRow(rowIndex(1), false);  // a leaf's line toggles it
    EXPECT_TRUE(wechat->isSelected());
    EXPECT_NE(view.selectedSizeText(), before);

    // The folder's line expands it; three levels down the long name and both badges show.
    clickRow(rowIndex(2), false);
    const auto deep = rowIndex(2);
    EXPECT_TRUE(view.fileList()->isExpanded(deep));
    // Clicking a folder's name expands it and leaves its selection alone; its two leaves are still
    // off.
    EXPECT_EQ(category->children()->at(2)->selectionState(), NodeSelectionState::unselected);
    // Expanded from the outside in, because the inner index is looked up through its parent.
    view.toggleExpansion(rowIdOf(rowIndex(0, deep)));
    view.toggleExpansion(rowIdOf(rowIndex(0, rowIndex(0, deep))));
    // Row 0 of Build is the long-named leaf: its 4,000,000 bytes sort ahead of the 3,000 of
    // Info.plist.
    const auto leaf = rowIndex(0, rowIndex(0, rowIndex(0, deep)));
    ASSERT_TRUE(leaf.isValid());
    EXPECT_EQ(junk::ui::FileDetailRowDelegate::levelOf(leaf), 3);
    // The children come in on the frame clock.
    auto* reveal = view.fileList()->findChild<kit::AnimatedValue*>("reveal");
    ASSERT_NE(reveal, nullptr);
    EXPECT_TRUE(reveal->isAnimating());
    // A tenth of a second leaves the reveal part way; the further second is more than it needs to
    // finish.
    kit::FrameClock::shared().advance(0.1);
    EXPECT_GT(reveal->value(), 0.0);
    EXPECT_LT(reveal->value(), 1.0);
    kit::FrameClock::shared().advance(1.0);
    EXPECT_FALSE(reveal->isAnimating());

    clickRow(leaf, true);  // the leaf's box: its parents go mixed
    // One of the folder's two leaves is now on, which makes each folder above it mixed.
    EXPECT_EQ(category->children()->at(2)->selectionState(), NodeSelectionState::mixed);
    picture("rows_to_level_three");

    // Deselect All reaches the rows the search hides; the group above follows at once.
    view.setSearchText("Safari");
    // The menu's entries are Smart at 0, Select All at 1 and Deselect All at 2.
    view.selectionMenuItems()->actions()[2]->trigger();
    // The search shows Safari alone, yet WeChat Files and the deep leaf were on as well. A
    // selected size of 0 means that they were cleared too.
    EXPECT_EQ(category->selectedSize(), 0);
    // Mixed, not unselected: install.log in System Logs belongs to another category and stays on.
    EXPECT_EQ(module_->scanResult()->rootNodes[0]->selectionState(), NodeSelectionState::mixed);
    view.selectionMenuItems()->actions()[1]->trigger();  // Select All
    EXPECT_EQ(category->selectionState(), NodeSelectionState::selected);
    view.selectionMenuItems()->actions()[0]->trigger();  // Smart
    // Smart returns to the starting choice, in which this leaf is off, after Select All had
    // switched it on.
    EXPECT_FALSE(wechat->isSelected());
    EXPECT_EQ(view.categoryCards()[0]->pillText().isEmpty(), false);
}

TEST_F(ScanDetailScreenTest, KeyboardReachesEveryControlAndReturnIsDone) {
    auto& view = open(detailFixtureResult());
    // The kit's search field takes the keyboard once it is open (a click opens it).
    view.setSearchText("a");
    std::set<QWidget*> reached;
    view.backButton()->setFocus(Qt::TabFocusReason);
    // Normally ends when Tab comes back to the back button. The limit of 40 stops the test if the
    // focus gets caught somewhere.
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = QApplication::focusWidget();
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
        if (QApplication::focusWidget() == view.backButton())
            break;
    }
    EXPECT_TRUE(reached.contains(view.searchField()->lineEdit()));
    // Cleared after the round, since the text kept the search field open and so within reach of
    // Tab.
    view.setSearchText("");
    EXPECT_TRUE(reached.contains(view.sortMenu()));
    EXPECT_TRUE(reached.contains(view.groupItems()[1]));
    EXPECT_TRUE(reached.contains(view.categoryCards()[1]));
    EXPECT_TRUE(reached.contains(view.selectionMenu()));
    EXPECT_TRUE(reached.contains(view.fileList()));
    EXPECT_TRUE(reached.contains(view.doneButton()));

    // In the list: Space toggles the current row, Right expands it, Return is Done.
    view.fileList()->setFocus();
    // The keys act on the current row, so it is set before each of them: row 1 is a leaf for
    // Space, row 2 a folder for Right and Left.
    view.fileList()->setCurrentIndex(rowIndex(1));
    const auto wechat = module_->scanResult()->rootNodes[0]->children()->front()->children()->at(1);
    QTest::keyClick(view.fileList(), Qt::Key_Space);
    EXPECT_TRUE(wechat->isSelected());
    view.fileList()->setCurrentIndex(rowIndex(2));
    QTest::keyClick(view.fileList(), Qt::Key_Right);
    EXPECT_TRUE(view.fileList()->isExpanded(rowIndex(2)));
    QTest::keyClick(view.fileList(), Qt::Key_Left);
    EXPECT_FALSE(view.fileList()->isExpanded(rowIndex(2)));
    QTest::keyClick(view.fileList(), Qt::Key_Return);
    EXPECT_EQ(closes_, 1);
    QTest::mouseClick(view.doneButton(), Qt::LeftButton);
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    // Return in the list, the Done button and the back button each ask to close once, which makes
    // three.
    EXPECT_EQ(closes_, 3);
}

TEST_F(ScanDetailScreenTest, ChoosingAGroupMovesItsHighlightOnTheFrameClock) {
    auto& view = open(detailFixtureResult());
    view.chooseGroup(view.groupItems()[1]->node());
    auto* highlight = view.groupItems()[1]->findChild<kit::AnimatedValue*>();
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->isAnimating());
    kit::FrameClock::shared().advance(0.1);
    // The highlight is still on its way after 0.1 seconds and must stand at exactly 1 after 0.3 in
    // all.
    EXPECT_GT(highlight->value(), 0.0);
    EXPECT_LT(highlight->value(), 1.0);
    kit::FrameClock::shared().advance(0.2);
    EXPECT_DOUBLE_EQ(highlight->value(), 1.0);
}

TEST(ScanDetailCheckbox, ThreeStatesPictured) {
    testing::application();
    // The three boxes at four times their size on the screen's dark background.
    QImage image(3 * 30 * 4, 30 * 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 16, 60));
    QPainter painter(&image);
    // Each box is drawn in a cell of 30 units, so the three fill 90 by 30 units, or 360 by 120
    // pixels.
    painter.scale(4, 4);
    const NodeSelectionState states[] = {NodeSelectionState::unselected, NodeSelectionState::mixed,
                                         NodeSelectionState::selected};
    for (int i = 0; i < 3; ++i)
        junk::ui::paintAdaptiveJunkCheckbox(painter, QRectF(i * 30, 0, 30, 30), states[i]);
    painter.end();
    image.save(QString::fromStdString(std::string(BRIVANE_TEST_ARTIFACTS) +
                                      "/smartcare_scan_detail_checkbox_states.png"));
    // The centre: faint without a mark, the dark green bar or tick otherwise.
    const auto centre = [&](int i) { return image.pixelColor(i * 120 + 60, 60); };
    // The centres lie at x 60, 180 and 300. The background's lightness is 38, the mean of its 60
    // and 16, so 80 leaves room for a faint fill but not for a bright one.
    EXPECT_LT(centre(0).lightness(), 80);
    EXPECT_LT(centre(1).green(), 120);
    // The background has more red than green, 40 against 16, so more green than red can only come
    // from the mark.
    EXPECT_GT(centre(1).green(), centre(1).red());
}

}  // namespace
}  // namespace brivane::smartcare::ui
