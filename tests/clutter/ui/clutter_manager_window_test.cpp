/*
 * Clicks through the clutter screens in a real main window: scan, review, manager, cleanup card
 * and back. The fixture plants three files of equal bytes in a scoped home and gives the window a
 * virtual scheduler, so a test waits by advancing time, not by sleeping. A test calls open()
 * first, since that sets the viewModel polled by the later steps. The checks then compare what the
 * screens report with what is on disk, in the home and in its Trash.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <filesystem>

#include "app/application_entry.h"
#include "app/main_window.h"
#include "app/shell/shell_test_doubles.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/sidebar_view.h"
#include "clutter/ui/clutter_cleanup_card.h"
#include "clutter/ui/clutter_manager_panes.h"
#include "clutter/ui/clutter_manager_view.h"
#include "clutter/ui/clutter_review_view.h"
#include "clutter/ui/clutter_screens.h"
#include "clutter/ui/clutter_view.h"
#include "clutter_ui_test_support.h"
#include "platform/dispatch/scheduler.h"
#include "platform/fs/trash.h"
#include "platform/system/privacy_gate.h"
#include "scan/execution_mode.h"
#include "support/tree_snapshot.h"

namespace brivane::clutter_ui {
namespace {

using testing::clutterApplication;
using testing::savePicture;
using testing::settleClutter;

// The real window over the real engine and the home's own Trash, on a virtual clock.
class ClutterManagerWindowTest : public ::testing::Test {
  protected:
    ClutterManagerWindowTest() : gate(std::make_shared<shell::testing::GuardingGate>()) {
        clutterApplication();
        // The frame clock is shared by the whole process, so the destructor has to unfreeze it or
        // the next test would start with a stopped clock.
        kit::FrameClock::shared().freeze(1000);
        *access.granted = true;
        // Access is already granted when the manager is built, so its check answers yes from the
        // first call on.
        permissions = std::make_unique<PermissionManager>(access.check());
        home.dir().mkdir("Library/Safari");
        // The same 64 KiB goes into all three files, which is what makes them duplicates. The
        // bytes follow a pattern rather than staying zero: index 0 gives 7, index 1 gives 138,
        // index 2 gives 269 % 251 = 18.
        std::string content(64 * 1024, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 131 + 7) % 251);
        for (const char* name :
             {"Downloads/plan.bin", "Downloads/plan (1).bin", "Downloads/plan copy.bin"})
            copies.push_back(home.dir().write(name, content));
    }
    ~ClutterManagerWindowTest() override { kit::FrameClock::shared().unfreeze(); }

    // The window gets a plain pointer to permissions and a callback that captures the fixture, so
    // it must go before the fixture does. A test keeps it in a local variable, which sees to that.
    std::unique_ptr<app::MainWindow> open() {
        app::MainWindowServices services;
        services.arguments = {"brivane"};
        services.permissions = permissions.get();
        // The view model gets the fixture's own scheduler; with any other one, run() and
        // advanceUntil() would move a clock the scan does not follow.
        app::plugInClutter(services, [this] {
            ClutterViewModel::Dependencies deps;
            deps.scheduler = scheduler;
            return deps;
        });
        auto window = std::make_unique<app::MainWindow>(std::move(services));
        // Taken from the window's own clutter module, so the tests watch the same view model the
        // screens show.
        viewModel = clutterViewModelOf(*window->shellView().modules().clutter);
        window->show();
        settleClutter();
        return window;
    }

    // Moves virtual time on, works off what is then due and settles the widgets last, so that
    // checks after the call see the screens after that work.
    void run(std::chrono::nanoseconds by) {
        scheduler->advance(by);
        scheduler->runUntilIdle();
        settleClutter();
    }

    ClutterView* page(app::MainWindow& window) {
        return qobject_cast<ClutterView*>(window.pageWidget(shell::ShellPage::clutter));
    }

    // Sidebar, Run, the scan to its end, the duplicates card's Check, the manager's Remove
    // and the countdown, as the user does it.
    void removeTheCopies(app::MainWindow& window, const std::string& pictures) {
        QTest::mouseClick(window.sidebar()->button(AppSidebarItem::clutter), Qt::LeftButton);
        settleClutter();
        // mouseClick would aim at the widget's middle by default; this one aims at the middle of
        // the button's frame, rounded to a whole pixel.
        QTest::mouseClick(window.heroButton(), Qt::LeftButton, {},
                          window.heroButton()->frameRect().center().toPoint());
        settleClutter();
        // The 60 seconds are virtual: the limit ends a scan that never reaches the review without
        // a real minute of waiting.
        ASSERT_TRUE(
            scheduler->advanceUntil([&] { return viewModel->screen() == ClutterScreen::review; },
                                    std::chrono::seconds(60)));
        settleClutter();
        ASSERT_EQ(page(window)->shownChild(), PageChild::review);
        auto* review = qobject_cast<ClutterReviewView*>(page(window)->currentScreen());
        ASSERT_NE(review, nullptr);
        QTest::mouseClick(review->card(ClutterManagerCategory::duplicates)->checkButton(),
                          Qt::LeftButton);
        settleClutter();
        // The page swaps its screen at each step, so the current one is fetched again and its type
        // checked before use.
        auto* manager = qobject_cast<ClutterManagerView*>(page(window)->currentScreen());
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->manager().selectedCategory(), ClutterManagerCategory::duplicates);
        // The smart rule: two copies selected, one kept.
        EXPECT_EQ(manager->manager().selectedCount(), 2);
        ASSERT_EQ(manager->manager().groupRows().size(), 1);
        EXPECT_EQ(manager->manager().groupRows().at(0).count, 3);
        savePicture(*window.centralWidget(), pictures + "_manager");
        QTest::mouseClick(manager->primaryButton(), Qt::LeftButton);
        settleClutter();
        ASSERT_EQ(page(window)->shownChild(), PageChild::cleanup);
        // Two steps of one second, not one of two, so the widgets are settled after each second of
        // the countdown.
        run(std::chrono::seconds(1));
        run(std::chrono::seconds(1));
        ASSERT_TRUE(scheduler->advanceUntil(
            [&] {
                // The presentation can be empty, so it is tested before its phase is read.
                const auto& p = viewModel->cleanupPresentation();
                return p && p->phase.isFinished();
            },
            std::chrono::seconds(30)));
        settleClutter();
        savePicture(*window.centralWidget(), pictures + "_result");
        auto* done = page(window)->currentScreen()->findChild<QAbstractButton*>(
            QStringLiteral("clutterCleanupDone"));
        ASSERT_NE(done, nullptr);
        QTest::mouseClick(done, Qt::LeftButton);
        settleClutter();
        // Only leaving the cleanup card is required here, not which screen follows, as the helper
        // serves both the real run and the dry run.
        EXPECT_NE(page(window)->shownChild(), PageChild::cleanup);
    }

    // Members are destroyed in reverse order, so the home, declared first, outlasts the gate, the
    // permissions and the view model.
    brivane::testing::ScopedHome home;
    platform::ScopedPrivacyGate gate;
    shell::testing::FakeAccess access;
    std::unique_ptr<PermissionManager> permissions;
    std::shared_ptr<platform::VirtualScheduler> scheduler =
        std::make_shared<platform::VirtualScheduler>();
    std::shared_ptr<ClutterViewModel> viewModel;
    std::vector<std::string> copies;
};

// The test does not fix which copy stays, only that exactly one does and that each of the other
// two arrived in the Trash.
TEST_F(ClutterManagerWindowTest, RemovingTheSmartSelectionPutsTwoCopiesInTheTrash) {
    auto window = open();
    removeTheCopies(*window, "clutter_window");
    const platform::TrashLocation trash = platform::homeTrash();
    // Makes sure the Trash under test lies in the scoped home and not in that of the user running
    // the tests.
    EXPECT_TRUE(trash.files.starts_with(home.path()));
    int kept = 0;
    for (const std::string& copy : copies) {
        const std::string name = std::filesystem::path(copy).filename().string();
        if (std::filesystem::exists(copy)) {
            ++kept;
            continue;
        }
        // A trashed file has two parts: "plan (1).bin" must be in the files folder under its own
        // name, with "plan (1).bin.trashinfo" in the info folder. The three names differ, so none
        // has to be renamed to avoid a clash.
        EXPECT_TRUE(std::filesystem::exists(trash.files + "/" + name)) << name;
        EXPECT_TRUE(std::filesystem::exists(trash.info + "/" + name + ".trashinfo")) << name;
    }
    EXPECT_EQ(kept, 1);
}

TEST_F(ClutterManagerWindowTest, InADryRunNothingMoves) {
    // Set before the window opens and declared ahead of it, so the mode covers the window's whole
    // life, its destruction included.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    auto window = open();
    removeTheCopies(*window, "clutter_window_dry_run");
    for (const std::string& copy : copies)
        EXPECT_TRUE(std::filesystem::exists(copy)) << copy;
    // Stricter than an empty Trash: not even its files folder may have been created.
    EXPECT_FALSE(std::filesystem::exists(platform::homeTrash().files));
    // Nothing moved, so the group keeps its three copies and the two ticked stay ticked.
    EXPECT_EQ(viewModel->report().duplicates.size(), 3u);
    EXPECT_EQ(viewModel->selectedItemURLs().size(), 2u);
    auto* manager = qobject_cast<ClutterManagerView*>(page(*window)->currentScreen());
    // Done may lead to the manager or to the review. From the review, the duplicates card is
    // opened again, so the checks below read the same manager either way.
    if (manager == nullptr) {
        auto* review = qobject_cast<ClutterReviewView*>(page(*window)->currentScreen());
        ASSERT_NE(review, nullptr);
        QTest::mouseClick(review->card(ClutterManagerCategory::duplicates)->checkButton(),
                          Qt::LeftButton);
        settleClutter();
        manager = qobject_cast<ClutterManagerView*>(page(*window)->currentScreen());
    }
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->manager().groupRows().size(), 1);
    EXPECT_EQ(manager->manager().groupRows().at(0).count, 3);
    EXPECT_EQ(manager->manager().selectedCount(), 2);
    savePicture(*window->centralWidget(), "clutter_window_dry_run_after");
}

TEST_F(ClutterManagerWindowTest, EveryCopyTickedAsksBeforeAnythingMovesAndCancelKeepsThemAll) {
    auto window = open();
    QTest::mouseClick(window->sidebar()->button(AppSidebarItem::clutter), Qt::LeftButton);
    settleClutter();
    QTest::mouseClick(window->heroButton(), Qt::LeftButton, {},
                      window->heroButton()->frameRect().center().toPoint());
    settleClutter();
    ASSERT_TRUE(scheduler->advanceUntil(
        [&] { return viewModel->screen() == ClutterScreen::review; }, std::chrono::seconds(60)));
    settleClutter();
    auto* review = qobject_cast<ClutterReviewView*>(page(*window)->currentScreen());
    ASSERT_NE(review, nullptr);
    QTest::mouseClick(review->card(ClutterManagerCategory::duplicates)->checkButton(),
                      Qt::LeftButton);
    settleClutter();
    auto* manager = qobject_cast<ClutterManagerView*>(page(*window)->currentScreen());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->manager().groupRows().size(), 1);

    // The pointer over the group, its button in, one click: every copy ticked.
    QListView* list = manager->groupPane()->list();
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    kit::testing::movePointer(*list->viewport(), cell.center());
    // The fixture froze the frame clock, so the button that comes in under the pointer gets no
    // further until the test advances it.
    kit::FrameClock::shared().advance(1);
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {},
        manager->groupPane()->delegate()->quickSelectRect(cell, 0).center().toPoint());
    settleClutter();
    // All three ticked would leave no copy, which brings up the question. With two of three, as in
    // removeTheCopies(), the countdown runs without a further click.
    ASSERT_EQ(manager->manager().selectedCount(), 3);
    // Taken after the scan and the ticking, so any difference found later comes from the question
    // or the Cancel.
    const brivane::testing::TreeSnapshot before = brivane::testing::TreeSnapshot::of(home.path());

    QTest::mouseClick(manager->primaryButton(), Qt::LeftButton);
    settleClutter();
    ASSERT_EQ(page(*window)->shownChild(), PageChild::cleanup);
    auto* card = qobject_cast<ClutterCleanupCard*>(page(*window)->currentScreen());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->moveAllCopiesButton()->isVisible());
    // However long the question waits, nothing counts down and nothing moves.
    run(std::chrono::seconds(10));
    EXPECT_EQ(viewModel->cleanupPresentation()->phase,
              ClutterCleanupPresentation::Phase::confirming());
    savePicture(*window->centralWidget(), "clutter_window_asks_before_every_copy");
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    settleClutter();
    // Time runs on after Cancel as well, so a removal still pending would show up in the
    // comparison below.
    run(std::chrono::seconds(10));
    EXPECT_EQ(page(*window)->shownChild(), PageChild::manager);
    // The snapshot covers the whole home, so it would show a new Trash folder as well as a missing
    // copy.
    EXPECT_EQ(brivane::testing::TreeSnapshot::of(home.path()).differencesFrom(before),
              std::vector<std::string>{});
    for (const std::string& copy : copies)
        EXPECT_TRUE(std::filesystem::exists(copy)) << copy;
    // The cleanup card took the manager's place in between, so the earlier pointer is not used
    // again.
    manager = qobject_cast<ClutterManagerView*>(page(*window)->currentScreen());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->manager().selectedCount(), 3);
    savePicture(*window->centralWidget(), "clutter_window_every_copy_kept");
}

}  // namespace
}  // namespace brivane::clutter_ui
