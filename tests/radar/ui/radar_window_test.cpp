/*
 * Drives the radar page inside a real main window, from a dropped bundle through scanning and
 * review to cleaning, rescanning and errors. A test fills a scene, plugs the radar into the
 * window's services, builds the window and then moves two things by hand: settle() steps the
 * frozen clock and handles events, while draining the scene's scheduler runs the queued work. Both
 * are needed after most actions, or the screen is read before the change has arrived. The scene is
 * declared before the window because the radar's dependencies refer to it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <set>

#include "app/application_entry.h"
#include "app/kit/frame_clock.h"
#include "app/kit/page_stack.h"
#include "app/main_window.h"
#include "app/shell/ui/sidebar_view.h"
#include "platform/fs/trash.h"
#include "radar/particle_canvas_math.h"
#include "radar/ui/particle_cloud_canvas.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_drop_zone.h"
#include "radar/ui/radar_inspector.h"
#include "radar/ui/radar_panel_widgets.h"
#include "radar/ui/radar_review_view.h"
#include "radar/ui/radar_side_panel.h"
#include "radar/ui/radar_waiting_screens.h"
#include "radar/ui/residual_radar_view.h"
#include "radar_ui_test_support.h"
#include "scan/execution_mode.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"

namespace brivane::radar::ui {
namespace {

// Sends the enter event before the drop, as a real drag would. The events only point to the local
// mime data, which is enough because sendEvent() returns after the widget has handled them.
void dropOn(QWidget* zone, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
}

// Forty frames come to about 0.67 seconds. The clock goes frame by frame rather than in one leap,
// so something that starts on one frame has later frames to run in. The extra microsecond keeps
// each step above a 60th of a second in spite of rounding.
void settle() {
    for (int i = 0; i < 40; ++i)
        kit::FrameClock::shared().advance(1.0 / 60.0 + 1e-6);
    QApplication::processEvents();
}

// The window's radar over the scene's leftovers.
ResidualRadarViewModel::Dependencies windowRadarDependencies(testing::RadarScene& scene,
                                                             std::uint32_t seed) {
    // moveToTrash stays unset, unlike what RadarScene::make() can do, so a clean moves real files
    // into the Trash of the temporary home.
    ResidualRadarViewModel::Dependencies deps;
    deps.scheduler = scene.scheduler;
    deps.readApplication = [](const platform::FileURL& url) -> std::optional<ApplicationModel> {
        ApplicationModel app;
        app.bundleID = "com.example.fixture";
        app.displayName = "Fixture";
        app.url = url;
        return app;
    };
    // Returns the scene's full list at each scan and doesn't look at the disk, so a rescan lists
    // again what an earlier clean was asked to move.
    deps.fetchResources = [&scene](const ApplicationModel& app) {
        ApplicationModel filled = app;
        filled.resources = scene.resources;
        return filled;
    };
    deps.isApplicationRunning = [](const ApplicationModel&) { return false; };
    deps.layoutSeed = seed;
    return deps;
}

TEST(RadarInTheWindow, DropScanReviewRescanAndAnError) {
    testing::radarUiApplication();
    kit::FrameClock::shared().freeze(0);
    testing::RadarScene scene;
    scene.addLeftovers();
    const std::string bundle = brivane::testing::writeAppBundle(
        scene.home.path(), "Applications/Fixture.app",
        brivane::testing::infoWithIdentifier("com.example.fixture", "Fixture"));
    app::MainWindowServices services{{"brivane"}};
    // Must come before the window is made, as `services` is moved into it on the next line.
    app::plugInResidualRadar(services, [&] { return windowRadarDependencies(scene, 7); });
    app::MainWindow window(std::move(services));
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.shellView().modules().residualRadar->isAvailable());

    window.shellView().chooseSidebarItem(AppSidebarItem::residualRadar);
    settle();
    auto* page =
        qobject_cast<ResidualRadarView*>(window.pageWidget(shell::ShellPage::residualRadar));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(window.shellView().showsHeroButton());
    // The page shows one screen at a time and the cast tells which one; null means that another is
    // up. After each change of state the screen is asked for again instead of using the old
    // pointer.
    auto* zone = qobject_cast<RadarDropZoneView*>(page->currentScreen());
    ASSERT_NE(zone, nullptr);

    dropOn(zone, QString::fromStdString(bundle));
    settle();
    // settle() moves only the clock and the event loop. The scan still waits in the scheduler,
    // which is why this screen can be seen at all.
    auto* scanning = qobject_cast<RadarScanningView*>(page->currentScreen());
    ASSERT_NE(scanning, nullptr);
    EXPECT_EQ(scanning->title(), QStringLiteral("Scanning Fixture"));
    EXPECT_EQ(window.shellView().modules().residualRadar->state(), shell::ModuleState::scanning);

    scene.scheduler->drain();
    settle();
    auto* review = qobject_cast<RadarReviewView*>(page->currentScreen());
    ASSERT_NE(review, nullptr);
    // Another 400 frames, about 6.7 seconds, give the cloud time to come to rest before its
    // picture is taken.
    for (int i = 0; i < 400; ++i)
        kit::FrameClock::shared().advance(1.0 / 60.0 + 1e-6);
    QApplication::processEvents();
    testing::radarPicture(*window.centralWidget(), "radar_window_review");

    // Rescan doesn't read the same bundle again at once: it leads back to the drop zone, which
    // waits for a new drop.
    QTest::mouseClick(review->rescanButton(), Qt::LeftButton);
    settle();
    zone = qobject_cast<RadarDropZoneView*>(page->currentScreen());
    ASSERT_NE(zone, nullptr);

    // The file really exists, so the error comes from what it is and not from a missing path.
    const std::string notes = scene.home.dir().write("notes.txt", "not an app");
    dropOn(zone, QString::fromStdString(notes));
    settle();
    auto* error = qobject_cast<RadarErrorView*>(page->currentScreen());
    ASSERT_NE(error, nullptr);
    testing::radarPicture(*window.centralWidget(), "radar_window_error");
    // Return leaves the error for the drop zone, so another bundle can be dropped right away.
    QTest::keyClick(error, Qt::Key_Return);
    settle();
    EXPECT_NE(qobject_cast<RadarDropZoneView*>(page->currentScreen()), nullptr);
    kit::FrameClock::shared().unfreeze();
}

// The page must be on its drop zone. Null comes back when it isn't, or when the review doesn't
// appear, so callers check before use. The first settle() brings up the scanning screen, the drain
// delivers the results and the second settle() brings up the review. The 400 frames after that let
// the particles come to rest, so that a later click at a computed position hits its particle.
RadarReviewView* dropAndReview(ResidualRadarView* page, const std::string& bundle,
                               testing::RadarScene& scene) {
    auto* zone = qobject_cast<RadarDropZoneView*>(page->currentScreen());
    EXPECT_NE(zone, nullptr);
    if (!zone)
        return nullptr;
    dropOn(zone, QString::fromStdString(bundle));
    settle();
    scene.scheduler->drain();
    settle();
    for (int i = 0; i < 400; ++i)
        kit::FrameClock::shared().advance(1.0 / 60.0 + 1e-6);
    QApplication::processEvents();
    return qobject_cast<RadarReviewView*>(page->currentScreen());
}

// The widgets the focus visits in 40 presses of Tab from `start`.
std::set<QWidget*> tabThrough(QWidget& window, QWidget* start) {
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // window is made active before the focus is set.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    start->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    // A fixed number of presses ends even when the focus is stuck on one widget, and the set
    // swallows the repeats once the tab order has gone round.
    for (int i = 0; i < 40; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) {
            ADD_FAILURE() << "no focus";
            break;
        }
        reached.insert(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return reached;
}

// A click on Clean only opens the alert. Return confirms it, and the move itself waits until the
// scheduler is drained. A test that calls this under another execution mode therefore has the work
// done before it returns.
void confirmClean(RadarSidePanel* panel, testing::RadarScene& scene) {
    QTest::mouseClick(panel->cleanButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(panel->alert(), nullptr);
    QTest::keyClick(panel->alert(), Qt::Key_Return);
    scene.scheduler->drain();
    settle();
}

// The radar has no sidebar entry: the window's menu opens it, by its item or its shortcut,
// beside "Check for Updates...", and it takes a dropped bundle there.
TEST(RadarInTheWindow, OpensFromTheWindowMenuAndTakesADroppedBundle) {
    testing::radarUiApplication();
    kit::FrameClock::shared().freeze(0);
    testing::RadarScene scene;
    scene.addLeftovers();
    const std::string bundle = brivane::testing::writeAppBundle(
        scene.home.path(), "Applications/Fixture.app",
        brivane::testing::infoWithIdentifier("com.example.fixture", "Fixture"));
    app::MainWindowServices services{{"brivane"}};
    app::plugInResidualRadar(services, [&] { return windowRadarDependencies(scene, 7); });
    app::MainWindow window(std::move(services));
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_EQ(window.sidebar()->button(AppSidebarItem::residualRadar), nullptr);

    QAction* item = nullptr;
    QAction* check = nullptr;
    QList<QAction*> menuItems;
    // Entries are found by object name, so their text can be checked separately. `menuItems` keeps
    // the entries in menu order, and as separators are actions too, the check for index + 1 also
    // means that none stands between the two.
    for (QAction* top : window.menuBar()->actions()) {
        if (top->menu() != nullptr) {
            for (QAction* entry : top->menu()->actions()) {
                menuItems.push_back(entry);
                if (entry->objectName() == QStringLiteral("residualRadar"))
                    item = entry;
                if (entry->objectName() == QStringLiteral("checkForUpdates"))
                    check = entry;
            }
        }
    }
    ASSERT_NE(item, nullptr);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Residual Radar"));
    EXPECT_EQ(menuItems.indexOf(item), menuItems.indexOf(check) + 1);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    EXPECT_TRUE(item->isEnabled());

    // The shortcut, from wherever the focus is in the window.
    window.sidebar()->button(AppSidebarItem::clutter)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R,
                    Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(window.router().currentState(), AppState::residualRadar);
    EXPECT_EQ(window.router().selectedSidebarItem(), AppSidebarItem::residualRadar);
    auto* page =
        qobject_cast<ResidualRadarView*>(window.pageWidget(shell::ShellPage::residualRadar));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window.pages()->currentPage(), page);
    ASSERT_NE(qobject_cast<RadarDropZoneView*>(page->currentScreen()), nullptr);
    testing::radarPicture(*window.centralWidget(), "radar_window_from_menu");

    // Elsewhere and back by the menu's item.
    window.shellView().chooseSidebarItem(AppSidebarItem::smartCare);
    settle();
    // Without this, the check after the trigger would pass even if the menu item did nothing.
    ASSERT_NE(window.pages()->currentPage(), page);
    item->trigger();
    settle();
    EXPECT_EQ(window.pages()->currentPage(), page);

    RadarReviewView* review = dropAndReview(page, bundle, scene);
    ASSERT_NE(review, nullptr);
    EXPECT_FALSE(review->sidePanel()->model()->system().particles.empty());
    testing::radarPicture(*window.centralWidget(), "radar_window_from_menu_review");
    kit::FrameClock::shared().unfreeze();
}

// Cleans the same leftovers twice, first as a dry run and then for real, with resources mixed in
// that must stay, and ends by moving a single item through the inspector. The order matters: the
// dry run has to leave all files in place for the real run to find.
TEST(RadarInTheWindow, CleanAskFirstDryRunAndOneItemFromTheInspector) {
    testing::radarUiApplication();
    kit::FrameClock::shared().freeze(0);
    testing::RadarScene scene;
    scene.addLeftovers();
    const std::string bundle = brivane::testing::writeAppBundle(
        scene.home.path(), "Applications/Fixture.app",
        brivane::testing::infoWithIdentifier("com.example.fixture", "Fixture"));
    const std::string home = scene.home.path();
    brivane::testing::FixtureTree tree(scene.home.dir());
    // The scene lists this folder as a resource but puts nothing on disk for it, and a real move
    // needs something to move.
    tree.file("Library/Caches/com.example.tool.ShipIt/update.zip").size(900);
    tree.file("Library/Caches/com.example.tool.vmdk").size(700);
    tree.file("Library/Preferences/com.apple.dock.plist").size(80);
    tree.file("Applications/Fixture.app/Contents/Library/Caches/inner").size(60);
    const auto add = [&](const std::string& path, AppResource::Kind kind, std::int64_t size) {
        scene.resources.push_back(AppResource::make(platform::FileURL(path), kind,
                                                    ApplicationGroupType::other, size,
                                                    AppResource::Source::fts(), std::nullopt));
    };
    // Four resources that a clean must leave alone. Two are of kind cache, just like the ones it
    // takes, so the kind alone can't decide: one is a .vmdk file and the other lies inside the
    // bundle.
    add(home + "/Library/Caches/com.example.tool.vmdk", AppResource::Kind::cache, 700);
    add(home + "/Library/Preferences/com.apple.dock.plist", AppResource::Kind::dockEntry, 80);
    add(bundle, AppResource::Kind::loginItem, 1);
    add(bundle + "/Contents/Library/Caches", AppResource::Kind::cache, 60);

    app::MainWindowServices services{{"brivane"}};
    app::plugInResidualRadar(services, [&] { return windowRadarDependencies(scene, 11); });
    app::MainWindow window(std::move(services));
    window.show();
    QApplication::processEvents();
    window.shellView().chooseSidebarItem(AppSidebarItem::residualRadar);
    settle();
    auto* page =
        qobject_cast<ResidualRadarView*>(window.pageWidget(shell::ShellPage::residualRadar));
    ASSERT_NE(page, nullptr);
    const platform::TrashLocation trash = platform::homeTrash();
    EXPECT_TRUE(trash.files.starts_with(home));  // the Trash of the temporary home

    // A dry run: asked the same, nothing moves, and the line says what would have.
    RadarReviewView* review = dropAndReview(page, bundle, scene);
    ASSERT_NE(review, nullptr);
    RadarSidePanel* panel = review->sidePanel();
    const auto model = panel->model();
    std::vector<std::string> candidates;
    // Turns the candidates' ids into paths, which can be looked up on disk and still mean the same
    // after the rescan further down.
    for (const Particle& p : model->system().particles) {
        for (const platform::Uuid& id : model->trashCandidateIDs()) {
            if (p.id == id)
                candidates.push_back(p.resource()->url.path());
        }
    }
    // Three of eleven resources: besides the four added above, the preference, the container, the
    // application support folder and the privileged daemon are left out too.
    ASSERT_EQ(candidates.size(), 3u);  // the two caches and the logs
    {
        // The mode holds for this block only. confirmClean() drains the scheduler before the block
        // ends; work still queued after it would run in the ordinary mode and move files.
        ScopedExecutionMode dryRun(ExecutionMode::dryRun);
        confirmClean(panel, scene);
    }
    for (const std::string& path : candidates)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(panel->statusLine()->text(),
              QStringLiteral("Dry run: 3 resources would move to the Trash"));

    // Again for real, after a rescan.
    QTest::mouseClick(review->rescanButton(), Qt::LeftButton);
    settle();
    // The rescan went by way of the drop zone, so the review and its panel are fetched again
    // rather than taken from the dry run.
    review = dropAndReview(page, bundle, scene);
    ASSERT_NE(review, nullptr);
    panel = review->sidePanel();
    // The dry run's line must not carry over into a new review, where nothing has been cleaned
    // yet.
    EXPECT_FALSE(panel->statusLine()->isVisible());
    // Checked while there is still something to clean; the list of buttons further down leaves
    // this one out.
    EXPECT_TRUE(tabThrough(window, review->rescanButton()).contains(panel->cleanButton()));
    confirmClean(panel, scene);
    testing::radarPicture(*window.centralWidget(), "radar_window_after_clean");
    // Each item must be gone from its place and lie in the Trash with a .trashinfo record, which a
    // freedesktop Trash uses to know where a file came from. The last parts of the three paths,
    // com.example.tool, com.example.tool.ShipIt and Tool, differ, so each can keep its name there.
    for (const std::string& path : candidates) {
        const std::string name = platform::FileURL(path).lastPathComponent();
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        EXPECT_TRUE(std::filesystem::exists(trash.files + "/" + name)) << name;
        EXPECT_TRUE(std::filesystem::exists(trash.info + "/" + name + ".trashinfo")) << name;
    }
    // For the bundle and its inner cache folder a file within is checked, so a folder that was
    // emptied but left standing would fail as well.
    for (const std::string& stays :
         {bundle + "/Contents/Info.plist", bundle + "/Contents/Library/Caches/inner",
          home + "/Library/Preferences/com.apple.dock.plist",
          home + "/Library/Caches/com.example.tool.vmdk"}) {
        EXPECT_TRUE(std::filesystem::exists(stays)) << stays;
    }
    EXPECT_EQ(panel->statusLine()->text(),
              QStringLiteral("Moved 3 resources to Trash · recoverable"));
    // The clean took particles out of the system and the canvas has to follow, since the clicks
    // below find a particle by its index.
    const CanvasFrame frame = review->canvas()->frame();
    EXPECT_TRUE(frame.positionsMatch());
    EXPECT_FALSE(model->system().links.empty());

    // One item, picked on the cloud.
    const std::string container = home + "/Library/Containers/com.example.tool";
    // Zero also stands for not found: the container is expected at a later index, and the
    // assertion after the loop turns a miss into a failure.
    std::size_t index = 0;
    for (std::size_t i = 0; i < model->system().particles.size(); ++i) {
        const auto* resource = model->system().particles[i].resource();
        // A particle need not stand for a resource, hence the test for null before the path is
        // read.
        if (resource && resource->url.path() == container)
            index = i;
    }
    ASSERT_NE(index, 0u);
    // The index in the model's system is also the index on the canvas. The clock is frozen, so the
    // particle doesn't drift between the reading of its position and the click.
    QTest::mouseClick(review->canvas(), Qt::LeftButton, Qt::NoModifier,
                      review->canvas()->screenPosition(index).toPoint());
    settle();
    scene.scheduler->drain();  // the details load
    QApplication::processEvents();
    RadarInspector* inspector = panel->inspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->titleLabel()->text(), QStringLiteral("com.example.tool"));
    testing::radarPicture(*window.centralWidget(), "radar_window_inspector");

    // Tab reaches every button of the screen; Escape clears the selection.
    std::set<QWidget*> reached = tabThrough(window, review->rescanButton());
    for (QWidget* button : std::initializer_list<QWidget*>{
             review->rescanButton(), review->labelsSwitch(), inspector->copyLocationButton(),
             inspector->showInFinderButton(), inspector->openButton(), inspector->copyPathButton(),
             inspector->moveToTrashButton()}) {
        EXPECT_TRUE(reached.contains(button)) << button->metaObject()->className();
    }
    // The key is sent to a button inside the inspector, so clearing the selection has to work from
    // there and not just from the canvas.
    inspector->openButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(inspector->openButton(), Qt::Key_Escape);
    EXPECT_FALSE(model->selectedID());
    // Escape dropped the selection, so the item is picked again. Nothing was removed in between,
    // and the index still holds.
    QTest::mouseClick(review->canvas(), Qt::LeftButton, Qt::NoModifier,
                      review->canvas()->screenPosition(index).toPoint());
    settle();
    scene.scheduler->drain();
    QApplication::processEvents();
    inspector = panel->inspector();

    QTest::mouseClick(inspector->copyPathButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), container);
    // The count is later compared with less-than, so the test doesn't fix how many particles go
    // along with one resource.
    const std::size_t before = model->system().particles.size();
    // No alert comes up here, unlike with Clean: the click alone queues the move and the drain
    // carries it out.
    QTest::mouseClick(inspector->moveToTrashButton(), Qt::LeftButton);
    scene.scheduler->drain();
    settle();
    EXPECT_FALSE(std::filesystem::exists(container));
    EXPECT_TRUE(std::filesystem::exists(trash.files + "/com.example.tool"));
    EXPECT_FALSE(model->selectedID());
    EXPECT_LT(model->system().particles.size(), before);
    EXPECT_TRUE(review->canvas()->frame().positionsMatch());
    // With the item gone nothing is selected, so the panel goes back to its prompt.
    EXPECT_TRUE(panel->emptyPrompt()->isVisible());
    kit::FrameClock::shared().unfreeze();
}

}  // namespace
}  // namespace brivane::radar::ui
