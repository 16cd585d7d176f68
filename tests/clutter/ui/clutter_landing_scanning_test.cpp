/*
 * Covers the choice of a folder to scan and the screen shown while the scan runs. The scope button
 * gets its folder picker from outside, so a fake one can hold the answer back until the test gives
 * it; the real dialog is tested by itself. The scan waits on the fake scheduler until the test
 * releases it, and the frozen frame clock makes the picture's movement exact.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "app/core/app_router.h"
#include "app/shell/ui/hero_link_registry.h"
#include "clutter/ui/clutter_folder_picker.h"
#include "clutter/ui/clutter_scanning_view.h"
#include "clutter/ui/clutter_scope_picker.h"
#include "clutter_ui_test_support.h"

namespace brivane::clutter_ui {
namespace {

using testing::clutterApplication;
using testing::FakeClutter;
using testing::savePicture;
using testing::settleClutter;

// A folder chooser the test answers.
class AnsweringPicker final : public FolderPicker {
  public:
    // Keeps the callback and returns at once, like a dialog left open; the test answers by calling
    // pending. A second request replaces the first callback.
    void chooseFolder(QWidget* parent, Chosen chosen) override {
        ++asked;
        askedParent = parent;
        pending = std::move(chosen);
    }
    int asked = 0;
    QWidget* askedParent = nullptr;
    Chosen pending;
};

class LandingTest : public ::testing::Test {
  protected:
    LandingTest() {
        clutterApplication();
        kit::FrameClock::shared().freeze(1000);
    }
    ~LandingTest() override { kit::FrameClock::shared().unfreeze(); }

    brivane::testing::ScopedHome home;
    FakeClutter fake;
    std::shared_ptr<ClutterViewModel> vm = fake.make();
};

TEST_F(LandingTest, TheScopeMenuChoosesAPresetOrAnotherFolder) {
    auto picker = std::make_shared<AnsweringPicker>();
    kit::testing::Stage stage({420, 120}, ThemeColor::clutter);
    auto* button = new ClutterScopePicker(vm, picker, &stage);
    button->move(20, 20);
    stage.show();
    settleClutter();
    // The test places the button but does not size it, so it has to take its hinted height by
    // itself.
    EXPECT_EQ(button->sizeHint().height(), button->height());

    // The keyboard reaches the capsule, and Space opens the menu.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    settleClutter();
    QMenu* menu = button->scopeMenu();
    ASSERT_TRUE(menu->isVisible());
    const auto actions = menu->actions();
    // The positions matter below: home is 0, Downloads 1, the divider 7 and the chooser 8.
    ASSERT_EQ(actions.size(), 9);  // seven presets, a divider, the folder chooser
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Downloads"));
    EXPECT_EQ(actions[8]->text(), QStringLiteral("Choose Another Folder..."));
    savePicture(*menu, "clutter_scope_menu_open");
    QTest::keyClick(menu, Qt::Key_Escape);
    settleClutter();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(vm->selectedScope(), ClutterScanScope::home());

    button->openMenu();
    menu->actions()[1]->trigger();
    EXPECT_EQ(vm->selectedScope(), ClutterScanScope::downloads());

    // The chooser is asked only once the menu has closed, on a later turn.
    menu->actions()[8]->trigger();
    EXPECT_EQ(picker->asked, 0);
    settleClutter();
    ASSERT_EQ(picker->asked, 1);
    picker->pending(std::nullopt);  // cancelled: nothing changes
    EXPECT_EQ(vm->selectedScope(), ClutterScanScope::downloads());

    const std::string work = home.dir().mkdir("Work/Projects");
    button->chooseOtherFolder();
    // The path comes with a trailing slash and must still give the scope built without one;
    // otherwise one folder would yield two unequal scopes.
    picker->pending(work + "/");
    EXPECT_EQ(vm->selectedScope(), (ClutterScanScope{platform::FileURL(work), true}));
    settleClutter();
    // The button must follow the new folder's name by itself: a width kept from "Downloads" would
    // no longer match its hint.
    EXPECT_EQ(button->width(), button->sizeHint().width());
    savePicture(stage, "clutter_scope_picker_custom_folder");
}

TEST_F(LandingTest, TheFolderDialogOffersFoldersOnlyFromHome) {
    QWidget parent;
    parent.show();
    DialogFolderPicker picker;
    int answers = 0;
    // Starts with a value, so a cancel that delivers nullopt can be told from a callback that did
    // not run. The counter shows that it runs just once.
    std::optional<std::string> answer = "unset";
    picker.chooseFolder(&parent, [&](std::optional<std::string> path) {
        ++answers;
        answer = path;
    });
    QFileDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));  // no New Folder
    EXPECT_FALSE(dialog->filter().testFlag(QDir::Hidden));
    // Both sides are resolved first, since a temporary home may be reached through a symbolic link
    // and the same folder would then have two spellings.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(QString::fromStdString(home.path())).canonicalPath());
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
    // The panel's message, above everything else the dialog shows.
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("clutterPanelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              QStringLiteral("Clutter will scan every file under the selected folder."));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // The message is placed in the grid of Qt's own widget dialog; a native file dialog offers no
    // such layout.
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    ASSERT_NE(grid, nullptr);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(message), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 0);
    // Row 0 alone does not put the message on top, because items of a grid can share a row. Each
    // other item must start at row 1 or below.
    for (int i = 0; i < grid->count(); ++i) {
        int r = 0, c = 0, rs = 0, cs = 0;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        if (grid->itemAt(i)->widget() != message) {
            EXPECT_GE(r, 1);
        }
    }
    dialog->resize(720, 480);
    settleClutter();
    kit::testing::saveArtifact(dialog->grab().toImage(), "clutter_folder_panel");
    QTest::keyClick(dialog, Qt::Key_Escape);
    settleClutter();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(LandingTest, TheScanningScreenShowsTheHomeFolderThenTheLivePath) {
    AppRouter router;
    shell::ui::HeroLinkRegistry links;
    kit::testing::Stage stage({1100, 760}, ThemeColor::clutter);
    auto* screen = new ClutterScanningView(vm, &links, &stage);
    screen->resize(stage.size());
    // This only queues the scan. Its work runs at the end of the test, so until then no path has
    // been reported and the label shows the home folder.
    vm->startScan();
    stage.show();
    settleClutter();
    EXPECT_EQ(links.target(shell::HeroNamespace::clutter, QStringLiteral("clutterHeroIcon")),
              screen->hero());
    EXPECT_EQ(screen->pathLabel()->text(), QString::fromStdString(home.path()));
    // The picture bobs by sin(2t) x 5 on the frame clock's time.
    const double t = kit::FrameClock::shared().now();
    EXPECT_NEAR(screen->hero()->offset(), std::sin(2 * t) * 5, 1e-9);
    kit::FrameClock::shared().advance(0.25);
    // A quarter of a second adds 0.5 to the angle. The offset is worked out from the clock when
    // asked, with no need to settle first.
    EXPECT_NEAR(screen->hero()->offset(), std::sin(2 * (t + 0.25)) * 5, 1e-9);
    // The block sits nearer the top: at least 168 below the path, 20 above the picture.
    const QRect frame = screen->heroFrame();
    EXPECT_EQ(frame.size(), QSize(430, 330));
    EXPECT_GE(frame.top(), 20 + 24);
    EXPECT_GE(screen->height() - screen->pathLabel()->geometry().bottom(), 168);
    savePicture(stage, "clutter_scanning_home");

    std::string deep = home.path();
    // Fourteen folders and the file name add over 400 characters, more than the label may show, so
    // the path has to be cut.
    for (int i = 0; i < 14; ++i)
        deep += "/a-rather-long-folder-name-" + std::to_string(i);
    deep += "/the-file-being-read-now.dat";
    // Runs inside the scan's own work, so the label is checked while the scan is still going. The
    // label takes up a new path at intervals, which is why the time moves on after the report.
    fake.duringScan = [&](const ScanProgress& progress) {
        progress(deep);
        fake.scheduler->advance(ClutterViewModel::kPathRefreshInterval);
        settleClutter();
        const QString shown = screen->pathLabel()->text();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        // The cut falls in the middle: the start of the home path and the end of the file name
        // both stay readable around the ellipsis.
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(home.path()).left(8)));
        EXPECT_TRUE(shown.endsWith(QStringLiteral("now.dat")));
        EXPECT_LE(screen->pathLabel()->fontMetrics().horizontalAdvance(shown),
                  ClutterScanningView::kPathMaxWidth);
        savePicture(stage, "clutter_scanning_long_path");
    };
    // The delay has to pass before there is background work to run. The assertion below then
    // proves that the work ran; without it, the checks inside duringScan could be skipped and the
    // test would still pass.
    fake.scheduler->advance(ClutterViewModel::kScanStartDelay);
    ASSERT_TRUE(fake.scheduler->runOneBackground());
}

}  // namespace
}  // namespace brivane::clutter_ui
