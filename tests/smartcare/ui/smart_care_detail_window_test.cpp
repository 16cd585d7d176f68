// A Smart Care run in the real window over a fixture home, edited in the junk and clutter
// managers of the module details: the junk finding and the duplicate deselected there stay
// on disk after the clean, the selected duplicate goes to the Trash (and stays where it
// is in dry run).
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>

#include "app/application_entry.h"
#include "app/kit/row_item_model.h"
#include "app/main_window.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/smart_care_pages.h"
#include "clutter/ui/clutter_manager_view.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/ui/file_detail_row.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_panes.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "junk/viewmodel/junk_test_support.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/smart_care_clean_actions.h"
#include "smartcare/ui/scan_detail_view.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_module_detail.h"
#include "smartcare/ui/smart_care_task_card.h"
#include "smartcare/ui/smart_care_view.h"

namespace brivane::smartcare::ui {
namespace {

namespace fs = std::filesystem;
using testing::ScannerRig;

// The parameter is the dry-run flag and goes straight to the rig. A test calls script() to lay the
// files and the scan answers, then open() for the window, and only then clicks, because the scan
// reports what script() has set.
class SmartCareDetailWindowTest : public ::testing::TestWithParam<bool> {
  protected:
    // HOME is read in the body, once rig_ has been constructed, and must be set by then: a
    // std::string cannot be assigned from null.
    SmartCareDetailWindowTest() : rig_(GetParam()) {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
        home_ = std::getenv("HOME");
    }
    // The window goes first because its factories capture this fixture. settle() then drains what
    // closing it may have queued while the rig and both schedulers still exist, and the clock runs
    // again last.
    ~SmartCareDetailWindowTest() override {
        window_.reset();
        settle();
        kit::FrameClock::shared().unfreeze();
    }

    // Takes a path relative to the home and returns the full one. Missing folders are created, and
    // mode "w" replaces a file that is already there.
    std::string write(const std::string& relative, const std::string& contents) {
        const fs::path path = fs::path(home_) / relative;
        fs::create_directories(path.parent_path());
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(contents.c_str(), file);
        std::fclose(file);
        return path.string();
    }
    // Both answers name files that really lie on disk, so the clean has something to remove and
    // the test can check the outcome there. The sizes match the contents: "0123456789" is 10
    // bytes, two of them make the 20 B of the summary, and "duplicate" is 9.
    void script() {
        std::vector<ScanItem> junk;
        for (const char* name : {"a.db", "b.db"}) {
            ScanItem item = brivane::testing::makeItem(
                write(std::string("Library/Caches/com.example/") + name, "0123456789"), 10, true,
                "Caches");
            item.group = "System Junk";
            item.classification = brivane::testing::junkClassification();
            junk.push_back(item);
        }
        keptJunk_ = junk[0].url.path();
        removedJunk_ = junk[1].url.path();
        rig_.junk->answer(brivane::testing::resultOf(junk, true, "20 B", "Cleanable"));
        keptCopy_ = write("Downloads/copy (1).bin", "duplicate");
        movedCopy_ = write("Downloads/copy (2).bin", "duplicate");
        // As the clutter scan marks them: the file's identity, checked again at the clean.
        const auto duplicate = [](const std::string& path) {
            ScanItem item = brivane::testing::makeItem(path, 9, true, "Downloads");
            item.semanticCategory = kClutterFileSemanticCategory;
            // Taken after write() has put the file on disk, so it describes the file as the clean
            // will find it.
            item.semanticValue = clutterFileIdentity(path);
            return item;
        };
        rig_.clutter->answer(brivane::testing::resultOf(
            {duplicate(keptCopy_), duplicate(movedCopy_)}, true, "2 duplicates", "Removable"));
    }
    // The models of the details get the fixture's virtual schedulers, so their work runs when
    // settle() drains those queues and not at a moment of its own. The factories capture this,
    // hence the fixture has to outlive the window.
    void open() {
        app::MainWindowServices services;
        services.arguments = {"brivane"};
        // The window works on the rig's own scanner, so the states and modules the test reads
        // through rig_ are the ones the clicks change.
        app::plugInSmartCare(services, [this] { return rig_.scanner; });
        SmartCareDetailServices detail;
        detail.makeJunkModel = [this] {
            return JunkCleanupViewModel::create(brivane::testing::quietServices(junkScheduler_));
        };
        detail.makeClutterModel = [this] {
            ClutterViewModel::Dependencies dependencies;
            dependencies.scheduler = clutterScheduler_;
            return ClutterViewModel::make(std::move(dependencies));
        };
        app::plugInSmartCareDetail(services, std::move(detail));
        window_ = std::make_unique<app::MainWindow>(std::move(services));
        window_->resize(1320, 820);
        window_->show();
        settle();
    }
    // One pass is not enough: a click handled in testing::settle may post work to a scheduler
    // already drained in that round, and its result may need the event loop again. Three rounds
    // carry such a chain through.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            clutterScheduler_->runUntilIdle();
            junkScheduler_->runUntilIdle();
            testing::settle(&rig_.scheduler);
        }
    }
    // Used twice in the test, first to start the scan and later to start the clean. The click goes
    // to the centre of the button's frame, given by frameRect(), and not to the centre of the
    // widget.
    void clickHero() {
        auto* hero = window_->heroButton();
        ASSERT_TRUE(hero->isEnabled());
        QTest::mouseClick(hero, Qt::LeftButton, {}, hero->frameRect().center().toPoint());
        settle();
    }
    // Looks through the four cards of the grid by module id, so a test does not depend on their
    // places. Null means the page is not a SmartCareView or no card has that id.
    SmartCareTaskCard* card(const std::string& id) const {
        auto* page = dynamic_cast<SmartCareView*>(window_->pageWidget(shell::ShellPage::smartCare));
        for (int i = 0; page != nullptr && i < 4; ++i) {
            if (page->grid()->card(i)->module()->id() == id)
                return page->grid()->card(i);
        }
        return nullptr;
    }
    QWidget* detailPage() const { return window_->pageWidget(shell::ShellPage::smartCareDetail); }
    // Works once the card offers its view button, which the test reaches after the scan. On
    // success the details are the current page and detailPage() is not null.
    void view(const std::string& id) {
        SmartCareTaskCard* found = card(id);
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->viewButton()->isVisible());
        QTest::mouseClick(found->viewButton(), Qt::LeftButton);
        settle();
        ASSERT_NE(detailPage(), nullptr);
        ASSERT_EQ(window_->shellView().page(), shell::ShellPage::smartCareDetail);
    }

    ScannerRig rig_;
    std::shared_ptr<platform::VirtualScheduler> clutterScheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<platform::VirtualScheduler> junkScheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    std::unique_ptr<app::MainWindow> window_;
    std::string home_;
    std::string keptJunk_, removedJunk_, keptCopy_, movedCopy_;
};

// Both managers are visited before the one clean, so the junk deselection also has to survive
// opening and leaving the clutter details.
TEST_P(SmartCareDetailWindowTest, DeselectedInTheDetailsStaysAndTheRestIsCleaned) {
    const bool dryRun = GetParam();
    script();
    open();
    clickHero();
    ASSERT_TRUE(rig_.advanceUntil([&] { return !rig_.scanner->scanTask(); }));
    settle();
    ASSERT_EQ(rig_.scanner->state(), SmartCareState::reviewing());

    // Junk: the junk manager over the module's own nodes; a.db's box goes off.
    view("junk");
    auto* junkBridge = dynamic_cast<SmartCareJunkDetailBridge*>(detailPage());
    ASSERT_NE(junkBridge, nullptr);
    auto* junkManager = static_cast<junk::ui::JunkCleanupManagerView*>(junkBridge->manager());
    // Kept from before the click, to be compared once the details are closed; the test asks only
    // that the line changed, not for its wording.
    const std::string junkLineBefore = rig_.module("junk")->scanResult()->summaryLine1;
    QTreeView* list = junkManager->fileTable()->tree();
    auto* items = static_cast<kit::RowItemModel*>(list->model());
    QModelIndex target;
    // The row is found by the path of its node, so the order of the list does not matter. Without
    // a match target stays invalid and the test stops below.
    for (int row = 0; row < items->rowCount(); ++row) {
        const QModelIndex index = items->index(row, 0);
        if (junkManager->fileTable()->rows().nodeAt(items->rowId(index))->path() == keptJunk_)
            target = index;
    }
    ASSERT_TRUE(target.isValid());
    // The box is hit by position: the row's visual rectangle, in viewport coordinates, goes
    // through the layout function, and the click is sent to the viewport in those same
    // coordinates.
    const auto parts = junk::ui::fileDetailRowLayout(
        *junkManager->fileTable()->rows().nodeAt(items->rowId(target)), 0,
        QRectF(list->visualRect(target)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, parts.checkbox.center().toPoint());
    settle();
    EXPECT_FALSE(junkManager->fileTable()->rows().nodeAt(items->rowId(target))->isSelected());
    testing::saveSmartCarePicture(*window_, "detail_window_junk");
    // This button leads back to the Smart Care page and the bridge is dropped, so junkManager,
    // list and items must not be used after it.
    QTest::mouseClick(junkManager->footerButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(window_->shellView().page(), shell::ShellPage::smartCare);
    EXPECT_EQ(detailPage(), nullptr);  // dropped with its bridge
    EXPECT_NE(rig_.module("junk")->scanResult()->summaryLine1, junkLineBefore);  // the card

    // Clutter: the manager over a private view model; the first copy is kept.
    view("clutter");
    auto* bridge = dynamic_cast<SmartCareClutterDetailBridge*>(detailPage());
    ASSERT_NE(bridge, nullptr);
    ASSERT_NE(bridge->manager(), nullptr);
    ASSERT_EQ(bridge->model()->report().duplicates.size(), 2u);
    // Both copies come selected from the scan, so a single toggle deselects the kept one and
    // leaves the other to be cleaned.
    for (const auto& item : bridge->model()->report().duplicates) {
        if (item.url.path() == keptCopy_)
            bridge->model()->toggleSelection(item);
    }
    settle();
    testing::saveSmartCarePicture(*window_, "detail_window_clutter");
    auto* manager = static_cast<clutter_ui::ClutterManagerView*>(bridge->manager());
    // Leaving this way has to carry the private model's selection over to the module. If it did
    // not, the clean would take the first copy too and the check of keptCopy_ would fail.
    QTest::mouseClick(manager->primaryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(window_->shellView().page(), shell::ShellPage::smartCare);

    clickHero();  // Clean
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    settle();
    EXPECT_TRUE(fs::exists(keptJunk_));
    EXPECT_TRUE(fs::exists(keptCopy_));
    const fs::path trash = fs::path(home_) / ".local/share/Trash/files";
    // One comparison serves both modes: a dry run leaves the file (true == true), a live one
    // removes it (false == false).
    EXPECT_EQ(fs::exists(removedJunk_), dryRun);
    if (dryRun) {
        EXPECT_TRUE(fs::exists(movedCopy_));
        EXPECT_FALSE(fs::exists(trash / "copy (2).bin"));
    } else {
        EXPECT_FALSE(fs::exists(movedCopy_));
        EXPECT_TRUE(fs::exists(trash / "copy (2).bin"));
        // Deselected means untouched: the first copy is neither missing from its folder nor
        // present in the Trash.
        EXPECT_FALSE(fs::exists(trash / "copy (1).bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(LiveAndDryRun, SmartCareDetailWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DryRun" : "Live"; });

}  // namespace
}  // namespace brivane::smartcare::ui
