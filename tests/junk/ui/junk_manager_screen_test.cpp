// The junk manager as real widgets over the real view model, its outside world replaced
// by doubles, on the frozen frame clock: a picture of each pane, block and card; the
// card layer and the footer as the user sees them; Tab, Escape and Return; and the
// motions at frozen moments.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTreeView>
#include <set>

#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/kit/row_item_model.h"
#include "junk/ui/adaptive_junk_checkbox.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/file_detail_row.h"
#include "junk/ui/junk_cleanup_view.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_panes.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_test_support.h"
#include "junk_ui_test_support.h"
#include "platform/dispatch/notification_center.h"
#include "scan/byte_count_format.h"
#include "support/temp_dir.h"
#include "support_qt/painted_text.h"

namespace brivane::junk::ui {
namespace {

using namespace std::chrono_literals;
using Category = JunkCleanupManagerCategory;
using brivane::testing::junkGroup;
using brivane::testing::junkLeaf;
using testing::savePictureOf;
using testing::settle;

// A decimal megabyte, so 1200 * kMB is 1.2 GB in decimal units.
constexpr std::int64_t kMB = 1'000'000;

// Marks a finding as the user's own data. In these findings only invoice.pdf carries it, and that
// is what brings up the risky card when the mail is selected.
RemovalClassification managerPersonalData() {
    RemovalClassification classification;
    classification.contentClass = RemovalContentClass::userData;
    return classification;
}

// A runtime is told from a plain file by its simctlRuntimeID. The name "iOS 16.4" gives the id
// "runtime.iOS 16.4" and a path ending in that name.
ScanNodePtr managerRuntime(const std::string& name, std::int64_t size) {
    return makeScanNode({.name = name,
                         .path = "/Library/Developer/CoreSimulator/Volumes/" + name,
                         .category = "Xcode",
                         .size = size,
                         .simctlRuntimeID = "runtime." + name});
}

// Every category with something in it but the Trash.
ScanEngineResult managerFindings() {
    // Several tests depend on the order and sizes here. User Caches adds up to 1200 + 300 + 45 =
    // 1545 MB and so comes before System Logs with 2 MB. Google is the second of its three rows,
    // and Helper, unticked, is the second universal binary. Changing a size or an order means
    // checking the row indexes used below.
    return brivane::testing::resultWith({
        junkGroup(
            "System Junk",
            {junkGroup("User Caches",
                       {junkLeaf("com.apple.Safari", 1200 * kMB, true),
                        junkGroup("Google", {junkLeaf("Chrome Cache", 200 * kMB, true),
                                             junkLeaf("GPUCache", 100 * kMB, false)}),
                        junkLeaf("WeChat Files", 45 * kMB, false)}),
             junkGroup("System Logs", {junkLeaf("old.log", 2 * kMB, true)}),
             junkGroup("Xcode",
                       {junkGroup("Derived Data", {junkLeaf("App-abc", 3500 * kMB, true)}),
                        junkGroup("Archives", {junkLeaf("App 1.0.xcarchive", 900 * kMB, false)}),
                        junkGroup("Simulator Runtimes", {managerRuntime("iOS 16.4", 7000 * kMB)})}),
             junkGroup(
                 "Universal Binaries",
                 {junkLeaf("Tool", 80 * kMB, true, "/Applications/Tool.app/Contents/MacOS/Tool",
                           "Universal Binaries"),
                  junkLeaf("Helper", 20 * kMB, false,
                           "/Applications/Tool.app/Contents/Frameworks/Helper",
                           "Universal Binaries")})}),
        junkGroup("Mail Attachments",
                  {makeScanNode({.name = "invoice.pdf",
                                 .path = "/Users/me/Library/Mail/V10/invoice.pdf",
                                 .category = "Mail",
                                 .size = 4 * kMB,
                                 .classification = managerPersonalData()}),
                   junkLeaf("Mail Downloads", 12 * kMB, true)}),
    });
}

// Holds one model on virtual time and, after open(), one manager view in a stage. Neither timers
// nor animations move by themselves: a test either settles everything or advances the scheduler or
// the frame clock by hand.
class JunkManagerScreenTest : public ::testing::Test {
  protected:
    JunkManagerScreenTest() {
        testing::application();
        // The frame clock is shared by the whole process, so it is frozen before any view exists
        // and released again in the destructor.
        kit::FrameClock::shared().freeze(1000);
        auto services = brivane::testing::quietServices(scheduler_);
        // Every path counts as absent, so a removal in these tests finds no file to work on.
        services.removalEnvironment.fileExists = [](const platform::FileURL&) { return false; };
        // Runtime removal ends at once with an empty report and touches no simulator.
        services.deleteRuntimes = [](const std::vector<std::string>&, bool,
                                     const SimulatorRemovalProgress&) {
            return SimulatorRuntimeRemovalReport{};
        };
        model_ = JunkCleanupViewModel::create(std::move(services));
        model_->adoptScanResult(managerFindings());
    }
    // The order matters. The widgets go first, while the model and scheduler they use still exist.
    // The virtual hour then lets delayed work run out, deferred deletions are carried out, and
    // only then is the shared clock released for the next test.
    ~JunkManagerScreenTest() override {
        stage_.reset();
        scheduler_->advance(1h);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kit::FrameClock::shared().unfreeze();
    }

    // With the rail, the model opens all categories and then focuses the wanted one; without it,
    // the model opens that category alone. The returned view belongs to the stage, so the
    // reference dies with the next open() or stage_.reset().
    JunkCleanupManagerView& open(Category category, bool rail, JunkManagerOptions options = {}) {
        if (rail) {
            model_->openManagerForAllCategories();
            model_->focusManager(category);
        } else {
            model_->openManager(category);
        }
        options.showsCategoryRail = rail;
        // A completion title and the diagnostics entry exclude each other: with "Done" set, the
        // view has no diagnostics button.
        options.showsDiagnosticsEntry = !options.completionTitle;
        stage_ = std::make_unique<testing::Stage>(QSize(1248, 760));
        view_ = new JunkCleanupManagerView(model_, std::move(options), {}, stage_.get());
        view_->setGeometry(stage_->rect());
        stage_->show();
        // Runs the opening work and motions to their end, so tests start from a view at rest.
        settle(scheduler_.get());
        return *view_;
    }
    // Settles first, so the picture shows the final state and not a frame in the middle of a
    // motion.
    std::string picture(const std::string& name) {
        settle(scheduler_.get());
        return testing::savePicture(*stage_, "manager_" + name);
    }
    // Unticks whole trees first and then recomputes the state of each root, so that no group keeps
    // a selected or mixed state from before.
    void clearSelection() {
        for (const auto& root : model_->result().rootNodes) {
            root->setSelectedRecursively(false);
        }
        for (const auto& root : model_->result().rootNodes)
            root->recomputeSelectionState();
    }
    // Searches only the top nodes of a category, not their children: "User Caches" is found,
    // "Chrome Cache" is not. Returns null when nothing matches, so callers that dereference it
    // must name an existing root.
    ScanNodePtr rootNamed(Category category, const std::string& name) {
        for (const auto& node : model_->rootNodes(category))
            if (node->name() == name)
                return node;
        return nullptr;
    }

    // Declared first, so the temporary home is in place before the scheduler and model are made
    // and is removed after they are gone.
    brivane::testing::ScopedHome home_;
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<JunkCleanupViewModel> model_;
    std::unique_ptr<testing::Stage> stage_;
    // Owned by stage_ as a child widget; it dangles once the stage is reset.
    JunkCleanupManagerView* view_ = nullptr;
};

TEST_F(JunkManagerScreenTest, PicturesOfThePanesAndBlocks) {
    auto& view = open(Category::systemJunk, false);
    EXPECT_EQ(view.rail(), nullptr);
    // The three rows are the direct children of User Caches. Google's two files are not counted
    // until the folder opens.
    EXPECT_EQ(view.fileTable()->tree()->model()->rowCount(), 3);
    picture("one_category");
    // A folder opened in place, by a click on its line.
    QTreeView* tree = view.fileTable()->tree();
    const QModelIndex google = tree->model()->index(1, 0);
    // The click goes to the viewport because that is the widget which receives an item view's
    // mouse events; visualRect() is in its coordinates too.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(google).center());
    EXPECT_TRUE(tree->isExpanded(google));
    EXPECT_EQ(tree->model()->rowCount(google), 2);
    picture("folder_open");
    // Destroys the first view before another is opened on the same model. view, tree and google
    // must not be used after this.
    stage_.reset();

    // Opened with the rail, so the same view can then be led through the other categories.
    auto& all = open(Category::universalBinaries, true);
    ASSERT_NE(all.rail(), nullptr);
    ASSERT_NE(all.nodeList()->recoveryButton(), nullptr);
    picture("all_universal_binaries");
    model_->focusManager(Category::xcodeJunk);
    settle(scheduler_.get());
    // The category was changed on the model, and the view's controller has to follow it.
    EXPECT_EQ(all.controller().category(), Category::xcodeJunk);
    picture("all_xcode");
    model_->focusManager(Category::mailAttachments);
    picture("all_mail");
    // The Trash found nothing: its pane says so, and its rail row has no box.
    model_->focusManager(Category::trashBins);
    settle(scheduler_.get());
    // An empty category has its own message, which is different from a search that finds nothing.
    EXPECT_TRUE(all.fileTable()->showsEmptyCategory());
    EXPECT_FALSE(all.rail()->checkbox(Category::trashBins)->isVisible());
    picture("empty_category");
}

TEST_F(JunkManagerScreenTest, TheUniversalBinariesNoteWrapsInsteadOfBeingCut) {
    auto& view = open(Category::universalBinaries, true);
    auto* note = view.nodeList()->findChild<QLabel*>(QStringLiteral("defaultSelectionNote"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Main executables and core frameworks are selected by "
                                           "default"));
    // Wider than its room in one line, so it takes the lines it needs, all of them shown.
    const QFontMetrics metrics(note->font());
    // Guards the test itself: if the note fitted on one line, the height checks below would prove
    // nothing about wrapping.
    EXPECT_GT(metrics.horizontalAdvance(note->text()), note->width());
    EXPECT_TRUE(note->wordWrap());
    // Compares the real height with what the label needs at its present width, so a layout that
    // gives it too little room fails.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_GE(note->height(), 2 * metrics.lineSpacing());
    savePictureOf(*stage_, *view.nodeList(), "manager_universal_binaries_note");
}

// Each rail title is drawn whole at its 15 points, in the medium weight and, when its row
// is the chosen one, in bold: a bold title wider than the row wraps rather than shrinking.
TEST_F(JunkManagerScreenTest, RailTitlesKeepTheirSizeWhenTheirRowIsChosen) {
    auto& view = open(Category::systemJunk, true);
    for (const Category chosen :
         {Category::systemJunk, Category::mailAttachments, Category::trashBins,
          Category::universalBinaries, Category::xcodeJunk}) {
        // Chooses each of the five rows in turn and then examines all five, so 25 combinations of
        // drawn row and chosen row are covered.
        QTest::mouseClick(view.rail()->rowButton(chosen), Qt::LeftButton);
        settle(scheduler_.get());
        ASSERT_EQ(view.controller().category(), chosen);
        for (const Category category :
             {Category::systemJunk, Category::mailAttachments, Category::trashBins,
              Category::universalBinaries, Category::xcodeJunk}) {
            QAbstractButton* row = view.rail()->rowButton(category);
            // A paint device that records the texts and fonts drawn on it, so the test reads what
            // was really painted and not what the widget was told to show.
            brivane::testing::PaintedText device(row->size());
            row->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
            const QString whole = kit::qtText(title(category));
            QString drawn;
            bool atItsSize = true;
            for (qsizetype i = 0; i < device.texts().size(); ++i) {
                // A wrapped title arrives in pieces. Joined with single spaces, "Universal" and
                // "Binaries" become "Universal Binaries", while a cut or elided piece would no
                // longer match the title.
                drawn += (drawn.isEmpty() ? "" : " ") + device.texts()[i].trimmed();
                // Collects over all pieces, so a single one drawn at another size is enough to
                // fail.
                atItsSize &= device.fonts()[i].pixelSize() == 15;
            }
            const std::string where = whole.toStdString() + (category == chosen ? ", chosen" : "");
            EXPECT_EQ(drawn, whole) << where;
            EXPECT_TRUE(atItsSize) << where;
            // The row must be at least as high as its layout needs at this width, or the second
            // line of a wrapped title would be clipped.
            EXPECT_GE(row->height(), row->layout()->minimumHeightForWidth(row->width())) << where;
            // Its box, centred beside the title, lies in the row whatever its height.
            const QWidget* box = view.rail()->checkbox(category);
            // The Trash has nothing to select and so no visible box; its geometry would say
            // nothing.
            if (box->isVisible()) {
                EXPECT_TRUE(row->rect().contains(box->geometry())) << where;
                // One pixel of tolerance, because the centre of a rectangle with an even height is
                // rounded to a whole pixel.
                EXPECT_NEAR(box->geometry().center().y(), row->rect().center().y(), 1) << where;
            }
        }
        if (chosen == Category::universalBinaries)
            savePictureOf(*stage_, *view.rail(), "manager_rail_universal_binaries_chosen");
    }
}

// A node-list row as its delegate paints it for `node`, in focus.
QImage nodeRowPicture(const ScanNodePtr& node) {
    // The delegate gets this node for whatever index it asks about, so the picture needs no model
    // and an invalid index will do in paint().
    JunkNodeFilterRowDelegate delegate([node](const QModelIndex&) { return node.get(); });
    delegate.setFocusedNode(node.get());
    const int height = JunkNodeFilterRowDelegate::rowHeight(Category::systemJunk);
    QImage image(300, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Without the fill, two pictures of equal rows could
    // differ in the pixels the delegate leaves alone.
    image.fill(QColor(30, 60, 40));
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, height);
    delegate.paint(&painter, option, QModelIndex());
    return image;
}

TEST_F(JunkManagerScreenTest, NamesFromDiskShowWhatWouldReorderOrBreakThem) {
    // name is what the disk holds, and shown is what each place in the manager must display for
    // it.
    struct Case {
        std::string name;
        QString shown;
    };
    // U+202E turns the text after it right to left, so "evil" followed by "gpj.exe" would read as
    // "evilexe.jpg". The expected text spells the character out and keeps the stored order; the
    // line break becomes a visible symbol.
    const Case cases[] = {
        // Not "evilexe.jpg".
        {"evil\u202Egpj.exe", QStringLiteral("evil<U+202E>gpj.exe")},
        // One line, not two clipped ones.
        {"line1\nline2", QString::fromUtf8("line1\u240Aline2")},
    };
    // Each name serves as the group, its file and the end of its path, so the node list, the
    // header and the table row all have to deal with it.
    ScanNodeList roots;
    for (const Case& c : cases)
        roots.push_back(
            junkGroup(c.name, {junkLeaf(c.name, 4 * kMB, true, "/Users/me/" + c.name)}));
    model_->adoptScanResult(brivane::testing::resultWith({junkGroup("System Junk", roots)}));
    auto& view = open(Category::systemJunk, false);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        const ScanNodePtr root = rootNamed(Category::systemJunk, c.name);
        ASSERT_NE(root, nullptr);
        // The node list paints the row as it paints the name spelled out.
        const auto spelled = junkGroup(c.shown.toStdString(), {junkLeaf("x", 4 * kMB, true)});
        // Both nodes have one ticked file of 4 MB, so the name is the only thing that could make
        // the two pictures differ.
        EXPECT_EQ(nodeRowPicture(root), nodeRowPicture(spelled));
        // The file table's row and its header.
        view.controller().focusNode(*root);
        settle(scheduler_.get());
        // Asks the row's layout function directly for the name it would paint, as the table draws
        // its rows without a label that could be read.
        const auto parts = fileDetailRowLayout(*root->children()->front(), 0,
                                               QRectF(0, 0, 700, kFileDetailRowHeight));
        EXPECT_EQ(parts.shownName, c.shown);
        auto* header = view.fileTable()->findChild<QLabel*>(QStringLiteral("focusedNodeName"));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(), c.shown);
    }
    picture("names_from_disk");
}

TEST_F(JunkManagerScreenTest, SearchWithoutMatchAndMenusOpen) {
    auto& view = open(Category::systemJunk, true);
    // With no match the node list is empty, and the file table, left without a node, shows its
    // empty state.
    view.controller().setSearchText("no-such-thing");
    settle(scheduler_.get());
    EXPECT_EQ(view.nodeList()->list()->model()->rowCount(), 0);
    EXPECT_TRUE(view.fileTable()->showsEmptyCategory());
    picture("search_no_match");
    // A search that keeps the node but none of its files.
    view.controller().setSearchText("");
    view.controller().setSearchText("safari");
    settle(scheduler_.get());
    // The search finds com.apple.Safari whatever the case of its letters. User Caches stays in the
    // list, and one of its three rows is left in the table.
    EXPECT_FALSE(view.fileTable()->showsNoMatch());
    EXPECT_EQ(view.fileTable()->tree()->model()->rowCount(), 1);
    view.controller().setSearchText("");
    settle(scheduler_.get());

    // The menu the Select button opens, popped up where it would be.
    QMenu* select = view.fileTable()->selectItems();
    // popup() returns at once, whereas exec() would block until the menu closed and the test could
    // not look inside.
    select->popup(view.fileTable()->selectMenu()->mapToGlobal(QPoint(0, 30)));
    QStringList items;
    for (QAction* action : select->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Restore Recommended", "Select All", "Deselect All"}));
    testing::savePicture(*select, "manager_select_menu");
    // An open popup takes mouse and keyboard input, so it is closed before the next menu is
    // opened.
    select->close();
    // The menu of the first node in the list; only its leading entry is fixed by this test.
    QMenu* context = view.nodeList()->contextMenuFor(0);
    ASSERT_NE(context, nullptr);
    context->popup(view.mapToGlobal(QPoint(200, 300)));
    QStringList contextItems;
    for (QAction* action : context->actions())
        contextItems << action->text();
    EXPECT_EQ(contextItems.front(), "Select Only This");
    testing::savePicture(*context, "manager_context_menu");
    context->close();
}

TEST_F(JunkManagerScreenTest, FooterStates) {
    // Done before opening, so the footer has nothing to remove from the start and its button has
    // to be disabled.
    clearSelection();
    auto& view = open(Category::universalBinaries, false);
    EXPECT_FALSE(view.footerButton()->isEnabled());
    EXPECT_EQ(view.footerButton()->text(), "Safe Remove");
    picture("footer_disabled_safe_remove");
    stage_.reset();
    JunkManagerOptions smartCare;
    smartCare.completionTitle = "Done";
    // Captured by reference in onClose, so it has to outlive the view's use of the callback.
    int closed = 0;
    smartCare.onClose = [&] { ++closed; };
    auto& detail = open(Category::systemJunk, true, smartCare);
    EXPECT_EQ(detail.diagnosticsButton(), nullptr);
    // Nothing is selected here either, yet the button is enabled: with a completion title it
    // closes the manager instead of removing files.
    EXPECT_TRUE(detail.footerButton()->isEnabled());
    EXPECT_EQ(detail.footerButton()->text(), "Done");
    picture("footer_done");
    QTest::mouseClick(detail.footerButton(), Qt::LeftButton);
    // One click calls onClose exactly once.
    EXPECT_EQ(closed, 1);
}

// A page shown again shows what changed while it was hidden (a selection made elsewhere,
// findings replaced under its focused node) and keeps the node the user chose.
TEST_F(JunkManagerScreenTest, APageShownAgainShowsWhatChangedWhileItWasHidden) {
    auto& view = open(Category::systemJunk, false);
    // Looks the label up at each call, so it also finds one that was replaced in between. A name
    // that does not exist would crash here and not fail an expectation.
    const auto text = [&](const char* name) {
        return view.findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    };
    // The first show focuses the first node of the size order.
    EXPECT_EQ(text("focusedNodeName"), "User Caches");
    EXPECT_EQ(view.controller().focusedNode()->name(), "User Caches");
    const std::string selectedBefore = text("footerSelected");
    // Chooses the second node on purpose. Had the first stayed in focus, keeping the choice and
    // falling back to the first node would look the same.
    view.controller().focusNode(*rootNamed(Category::systemJunk, "System Logs"));
    settle(scheduler_.get());
    EXPECT_EQ(text("focusedNodeName"), "System Logs");

    // Shown again with nothing changed: the chosen node stays.
    view.hide();
    view.show();
    settle(scheduler_.get());
    EXPECT_EQ(text("focusedNodeName"), "System Logs");
    EXPECT_EQ(text("footerSelected"), selectedBefore);

    // Another screen clears the selection while the page is hidden.
    view.hide();
    // Changes the nodes directly, as another screen over the same model would, and the
    // notification that follows announces it while the page is hidden.
    clearSelection();
    platform::NotificationCenter::defaultCenter().post(kScanNodeSelectionChangedNotification);
    settle(scheduler_.get());
    view.show();
    settle(scheduler_.get());
    // The new selection is shown without moving the focus away from the chosen node.
    EXPECT_EQ(text("footerSelected"), "Selected 0 \u00b7 " + formatByteCount(0));
    EXPECT_EQ(text("focusedNodeName"), "System Logs");

    // A new scan's findings without the focused node: the first node comes into focus.
    view.hide();
    // Replaces all nodes, so the one in focus no longer exists and a page that held on to it would
    // point at a dead node.
    model_->adoptScanResult(brivane::testing::resultWith({junkGroup(
        "System Junk", {junkGroup("Browser Caches", {junkLeaf("Firefox", 7 * kMB, true)})})}));
    settle(scheduler_.get());
    view.show();
    settle(scheduler_.get());
    EXPECT_EQ(text("focusedNodeName"), "Browser Caches");
    EXPECT_EQ(view.controller().focusedNode()->name(), "Browser Caches");
    // Counts files and not groups: one ticked file of 7 MB inside Browser Caches gives "Selected
    // 1".
    EXPECT_EQ(text("footerSelected"), "Selected 1 \u00b7 " + formatByteCount(7 * kMB));
    // Only the number and size are looked for, so the wording in front of them may change without
    // breaking this.
    EXPECT_NE(text("footerTotal").find("1 \u00b7 " + formatByteCount(7 * kMB)), std::string::npos)
        << text("footerTotal");
    picture("shown_again_after_a_new_scan");
}

TEST_F(JunkManagerScreenTest, EachCardOfTheLayer) {
    auto& view = open(Category::systemJunk, true);
    auto& manager = view.controller();
    // Confirmations: files, binaries, runtimes, several kinds.
    const struct {
        // Also the name of the picture and the text shown when a case fails.
        const char* name;
        // The roots to tick. The kinds among them decide which confirmation the footer opens;
        // files, runtimes and binaries together lead to the scoped one.
        std::vector<std::pair<Category, std::string>> select;
    } confirmations[] = {
        {"card_files", {{Category::systemJunk, "System Logs"}}},
        {"card_safe_removal", {{Category::universalBinaries, "Universal Binaries"}}},
        {"card_runtimes", {{Category::xcodeJunk, "Simulator Runtimes"}}},
        {"card_scoped",
         {{Category::systemJunk, "System Logs"},
          {Category::xcodeJunk, "Simulator Runtimes"},
          {Category::universalBinaries, "Universal Binaries"}}},
    };
    for (const auto& row : confirmations) {
        // Starts each case from nothing. A kind left ticked by the case before would turn a single
        // confirmation into the scoped one.
        clearSelection();
        for (const auto& [category, name] : row.select)
            rootNamed(category, name)->setIsSelected(true);
        settle(scheduler_.get());
        QTest::mouseClick(view.footerButton(), Qt::LeftButton);
        settle(scheduler_.get());
        ASSERT_NE(view.card(), nullptr) << row.name;
        picture(row.name);
        // Escape is the top card's Cancel.
        QTest::keyClick(view.card(), Qt::Key_Escape);
        // The card has to be gone before the next round, or its footer click would meet a manager
        // that is still covered.
        settle(scheduler_.get());
        EXPECT_EQ(view.card(), nullptr) << row.name;
    }
    // The risky card over a confirmation, with Return its "Select Safe Only".
    clearSelection();
    rootNamed(Category::systemJunk, "System Logs")->setIsSelected(true);
    // Opens the file confirmation directly through the controller, without going through the
    // footer.
    manager.collectRemovalTargets();
    auto mail = model_->rootNodes(Category::mailAttachments);
    // Selecting all the mail includes the invoice marked as personal data, so the manager asks
    // first. The question appears above the confirmation that is already open.
    manager.selectAll(mail);
    settle(scheduler_.get());
    ASSERT_NE(view.riskyCard(), nullptr);
    // The overlay host knows the frame around a card and not the card itself, hence the two steps
    // up through its parents.
    EXPECT_EQ(view.overlays()->topCard(), view.riskyCard()->parentWidget()->parentWidget());
    picture("card_risky_over_confirmation");
    QTest::keyClick(view.riskyCard(), Qt::Key_Return);
    settle(scheduler_.get());
    EXPECT_EQ(view.riskyCard(), nullptr);
    // The first mail root is the invoice. Return left it unticked, so the default key does not
    // pick personal data.
    EXPECT_FALSE(mail.front()->isSelected());  // personal data left out
    // Closes the confirmation still lying underneath, so that the next card found is the progress
    // card.
    manager.cancelFileRemoval();

    // The file removal's progress and result, over the manager.
    scheduler_->setBackgroundHeld(true);
    model_->removeJunkFiles({{platform::Uuid::random(), "/nonexistent/a", "a", 5, {}}},
                            Category::systemJunk, RunningAppStance::qvxParityDeleteAnyway);
    settle(scheduler_.get());
    ASSERT_NE(view.card(), nullptr);
    picture("card_file_progress");
    // Lets the held job run, then returns the scheduler to normal for whatever follows it.
    scheduler_->runOneHeldBackground();
    scheduler_->setBackgroundHeld(false);
    // Advances virtual time until the model is no longer busy, with one virtual minute as the
    // limit, so a removal that hangs does not stall the test.
    scheduler_->advanceUntil([this] { return !model_->isJunkFileRemovalBusy(); }, 1min);
    settle(scheduler_.get());
    // The cast checks the type as well: progress and result both appear as card(), so a mere
    // non-null check could not tell them apart.
    ASSERT_NE(qobject_cast<JunkFileRemovalResultCard*>(view.card()), nullptr);
    picture("card_file_result");
    manager.closeFileResult();
    settle(scheduler_.get());
    EXPECT_EQ(view.card(), nullptr);
    // The runtime layer (progress, result) over the binary result.
    UniversalBinaryRemovalReport thinned;
    thinned.successes.push_back({platform::Uuid::random(), "Tool", "Tool", 40 * kMB, "/b", true,
                                 model_->now() + std::chrono::hours(24 * 7)});
    scheduler_->setBackgroundHeld(true);
    // Runtime removal has its own layer, lowerCard(1), and goes through the same held and released
    // steps as the file removal.
    model_->removeSimulatorRuntimes({{platform::Uuid::random(), "r", "iOS 15", 5 * kMB}});
    settle(scheduler_.get());
    ASSERT_NE(view.lowerCard(1), nullptr);
    picture("card_runtime_progress");
    scheduler_->runOneHeldBackground();
    scheduler_->setBackgroundHeld(false);
    scheduler_->advanceUntil([this] { return !model_->isSimulatorRuntimeRemovalBusy(); }, 1min);
    settle(scheduler_.get());
    picture("card_runtime_result");
    view.controller().closeRuntimeResult();
    settle(scheduler_.get());
    EXPECT_EQ(view.lowerCard(1), nullptr);
    // The backup layer: the recovery list, a delete of every backup, its message.
    const struct {
        // These states are set straight on the model, so the cards are shown without any backup or
        // restore taking place.
        const char* name;
        UniversalBinaryRestoreState state;
    } backups[] = {
        {"card_recovery", UniversalBinaryRestoreState::browsing()},
        {"card_backup_progress", UniversalBinaryRestoreState::purgingAll()},
        {"card_restore_message",
         UniversalBinaryRestoreState::message(UniversalBinaryRestoreMessageKind::restored,
                                              "Tool was restored.")},
    };
    for (const auto& row : backups) {
        // Each state replaces the one before without closing it. The last leaves the message open
        // for the Escape that follows.
        model_->setUniversalBinaryRestoreState(row.state);
        settle(scheduler_.get());
        ASSERT_NE(view.lowerCard(0), nullptr) << row.name;
        picture(row.name);
    }
    // Escape on the message is its Close: back to idle, not to the list.
    QTest::keyClick(view.lowerCard(0), Qt::Key_Escape);
    settle(scheduler_.get());
    // Checks the state as well as the card, because going back to the list would be another state
    // of the same layer.
    EXPECT_EQ(model_->universalBinaryRestoreState(), UniversalBinaryRestoreState::idle());
    EXPECT_EQ(view.lowerCard(0), nullptr);
}

TEST_F(JunkManagerScreenTest, TabReachesEveryControlAndKeysActOnRows) {
    auto& view = open(Category::universalBinaries, true);
    // The kit's folded search field takes no focus until a click opens it.
    QTest::mouseClick(view.searchField(), Qt::LeftButton);
    settle(scheduler_.get());
    std::set<QWidget*> reached;
    view.backButton()->setFocus(Qt::TabFocusReason);
    // Follows the real Tab chain from the back button until it comes round again. The limit of 60
    // ends the loop if the chain never returns; controls it missed are then named below.
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Recorded before Tab is pressed, so the back button itself is in the set.
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
        if (QApplication::focusWidget() == view.backButton())
            break;
    }
    std::vector<std::pair<const char*, QWidget*>> controls = {
        {"back", view.backButton()},
        {"diagnostics", view.diagnosticsButton()},
        {"search", view.searchField()->lineEdit()},
        {"sort", view.sortMenu()},
        {"node list", view.nodeList()->list()},
        {"recovery", view.nodeList()->recoveryButton()},
        {"select", view.fileTable()->selectMenu()},
        {"file table", view.fileTable()->tree()},
        {"footer", view.footerButton()},
    };
    // Each category has a row in the rail, but the Trash, with nothing found, has no box that Tab
    // could reach.
    for (Category category : allJunkCleanupManagerCategories()) {
        controls.emplace_back("rail row", view.rail()->rowButton(category));
        if (category != Category::trashBins)
            controls.emplace_back("rail box", view.rail()->checkbox(category));
    }
    for (const auto& [name, widget] : controls) {
        EXPECT_TRUE(reached.count(widget)) << name;
    }
    // Space on the table's current row toggles it; on the node list's, its node.
    QTreeView* tree = view.fileTable()->tree();
    tree->setFocus(Qt::TabFocusReason);
    // The second row is Helper, which the findings leave unticked, so the effect of Space is
    // visible.
    tree->setCurrentIndex(tree->model()->index(1, 0));
    // This is the whole Universal Binaries group; its second child, taken below, is the Helper
    // file.
    const auto helper = rootNamed(Category::universalBinaries, "Universal Binaries");
    const auto* second = (*helper->children())[1].get();
    EXPECT_FALSE(second->isSelected());
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_TRUE(second->isSelected());
    QListView* list = view.nodeList()->list();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    // Tool was ticked by default and Helper just now, so the group is fully selected and Space
    // clears it. The expectation depends on the key press on the table before it.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(helper->selectionState(), NodeSelectionState::unselected);
    // Alt+click on a row's box selects only its node; a plain click toggles.
    model_->focusManager(Category::systemJunk);
    settle(scheduler_.get());
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // Takes the box's place from the delegate's own layout, so the click still lands on it if the
    // row is rearranged.
    const QPoint box = JunkNodeFilterRowDelegate::checkboxRect(QRectF(first)).center().toPoint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::AltModifier, box);
    // User Caches began as mixed, with GPUCache and WeChat Files unticked, and is now fully
    // selected. System Logs was ticked through old.log and must have lost that.
    EXPECT_EQ(rootNamed(Category::systemJunk, "User Caches")->selectionState(),
              NodeSelectionState::selected);
    EXPECT_EQ(rootNamed(Category::systemJunk, "System Logs")->selectionState(),
              NodeSelectionState::unselected);
}

TEST_F(JunkManagerScreenTest, MotionsAtFrozenMoments) {
    auto& clock = kit::FrameClock::shared();
    auto& view = open(Category::systemJunk, true);
    // The rail's highlight moves to the chosen row in 0.2 s.
    QTest::mouseClick(view.rail()->rowButton(Category::trashBins), Qt::LeftButton);
    // Lets the click take effect without settle(), which would run the motion to its end. The
    // frame clock stands still, so the highlight is caught at its start.
    QApplication::processEvents();
    scheduler_->runUntilIdle();
    QApplication::processEvents();
    const struct {
        // The position counts rows: the highlight goes from 0, System Junk, to 2, the Trash. At
        // 0.1 s, halfway in time, anything from 0.6 to 1.4 is accepted, so the exact easing curve
        // is not fixed; from 0.3 s on it must be exactly 2.
        double at;
        double low;
        double high;
    } rail[] = {{0.0, 0.0, 0.05}, {0.1, 0.6, 1.4}, {0.2, 1.95, 2.0}, {0.3, 2.0, 2.0}};
    double elapsed = 0;
    for (const auto& row : rail) {
        // advance() takes a step and the table holds moments, so the time already passed is
        // subtracted: going from 0.1 to 0.2 advances by 0.1.
        clock.advance(row.at - elapsed);
        elapsed = row.at;
        EXPECT_GE(view.rail()->highlightPosition(), row.low) << row.at;
        EXPECT_LE(view.rail()->highlightPosition(), row.high) << row.at;
    }
    // A card comes in from 0.98 with its fade.
    clearSelection();
    rootNamed(Category::trashBins, "old.zip");
    model_->focusManager(Category::systemJunk);
    settle(scheduler_.get());
    rootNamed(Category::systemJunk, "System Logs")->setIsSelected(true);
    view.controller().collectRemovalTargets();
    // Processes events only, so the card exists but its entrance has not moved yet.
    QApplication::processEvents();
    // The fade and scale belong to the backdrop two levels above the card, not to the card itself.
    auto* frame = qobject_cast<JunkModalBackdrop*>(view.card()->parentWidget()->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->scale(), 0.98, 1e-3);
    EXPECT_NEAR(frame->presence(), 0, 1e-3);
    // A moment inside the fade: the card must be partly there, neither hidden nor complete.
    clock.advance(0.1);
    EXPECT_GT(frame->presence(), 0);
    EXPECT_LT(frame->presence(), 1);
    // Runs the rest of the entrance, after which the card stands at its full size.
    settle(scheduler_.get());
    EXPECT_NEAR(frame->scale(), 1, 1e-3);
    view.controller().cancelFileRemoval();
    settle(scheduler_.get());
    // A folder's rows fade in as it opens, by the default animation (0.35 s).
    QTreeView* tree = view.fileTable()->tree();
    const QModelIndex google = tree->model()->index(1, 0);
    view.fileTable()->toggleExpansion(google);
    // Presence is kept by row id, so the tree's index is translated first. The cast relies on the
    // tree using a RowItemModel.
    const platform::RowId row = static_cast<kit::RowItemModel*>(tree->model())->rowId(google);
    // Pairs of moment and expected presence: half of the 0.35 s, 0.175, has to give a presence of
    // 0.5.
    const double fades[][2] = {{0.0, 0.0}, {0.175, 0.5}, {0.35, 1.0}};
    // Starts again from zero, because these moments are counted from the opening of the folder and
    // not from the start of the test.
    elapsed = 0;
    for (const auto& [at, presence] : fades) {
        clock.advance(at - elapsed);
        elapsed = at;
        EXPECT_NEAR(view.fileTable()->expansionPresence(row), presence, 0.02) << at;
    }
}

TEST_F(JunkManagerScreenTest, BackLeavesThePageIn03Seconds) {
    // The model is sent to the manager before the root view exists, so the view comes up with the
    // manager as its current page.
    model_->openManager(Category::systemJunk);
    stage_ = std::make_unique<testing::Stage>(QSize(1248, 760));
    // Builds the whole cleanup view instead of using open(), because the page transition belongs
    // to its page stack and not to the manager.
    auto* root = new JunkCleanupView(model_, nullptr, stage_.get());
    root->setGeometry(stage_->rect());
    stage_->show();
    settle(scheduler_.get());
    auto* manager = root->currentPage()->findChild<JunkCleanupManagerView*>();
    ASSERT_NE(manager, nullptr);
    QTest::mouseClick(manager->backButton(), Qt::LeftButton);
    // The screen changes with the click itself, while the pages are still moving; the two must not
    // be taken for the same moment.
    EXPECT_EQ(root->screen(), JunkCleanupScreen::review);
    EXPECT_TRUE(root->pageStack()->isTransitioning());
    kit::FrameClock::shared().advance(0.15);
    EXPECT_TRUE(root->pageStack()->isTransitioning());
    // Now 0.15 + 0.2 = 0.35 s have passed, just beyond the 0.3 s of the transition.
    kit::FrameClock::shared().advance(0.2);
    EXPECT_FALSE(root->pageStack()->isTransitioning());
}

}  // namespace
}  // namespace brivane::junk::ui
