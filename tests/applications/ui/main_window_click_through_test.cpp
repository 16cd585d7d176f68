// The applications page in the real window over a fixture home: the sidebar, the
// landing's Scan, review, the restart confirmation, and a single-app uninstall that moves
// the application and the files left selected into the home's Trash.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/appearance.h"
#include "app/application_entry.h"
#include "app/kit/frame_clock.h"
#include "app/kit/kit_test_support.h"
#include "app/kit/page_stack.h"
#include "app/main_window.h"
#include "app/shell/dashboard_pages.h"
#include "app/shell/ui/hero_action_button.h"
#include "app/shell/ui/hero_link_registry.h"
#include "app/shell/ui/sidebar_view.h"
#include "applications/engine/apps_scan_engine.h"
#include "applications/ui/applications_feature_module.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/ui/applications_view.h"
#include "applications/ui/uninstall_list_view.h"
#include "applications/viewmodel/applications_view_model.h"
#include "platform/qt/qt_main_executor.h"
#include "scan/execution_mode.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::apps_ui {
namespace {

namespace fs = std::filesystem;

// Each pass first delivers queued events and then moves the shared frame clock on by one second,
// so an animation started by an event in one pass ends in a later one. The number of passes is
// fixed, so this suits work that follows directly from a click; results that arrive from a scan or
// a removal are awaited with turnUntil instead.
void settleWindow() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        kit::FrameClock::shared().advance(1.0);
    }
    // The last clock step may itself post events, so they are delivered once more.
    QApplication::processEvents();
    // Qt holds back deleteLater requests when processEvents is called outside a running event
    // loop. Sending them explicitly destroys dismissed widgets here, so that later findChild
    // lookups do not meet them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns the event loop (the main queue's tasks and the view model's timers) until the
// condition holds; the frozen frame clock moves on so animations end.
bool turnUntil(const std::function<bool()>& condition) {
    // Returns false if the condition still fails after 60 seconds, so callers wrap it in
    // ASSERT_TRUE. The clock moves half a second before each check, which means a condition must
    // not depend on catching an animation half way.
    return QTest::qWaitFor(
        [&] {
            kit::FrameClock::shared().advance(0.5);
            return condition();
        },
        60'000);
}

// Compares the whole button text and returns null when no button carries it.
QAbstractButton* alertButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A removal's confirm button names what it does: in a dry run, the rehearsal.
const char* confirmButton(const char* live) {
    // The mode is read at the time of the call, so a test that wants the rehearsal's text must
    // already hold its ScopedExecutionMode.
    return isDryRun() ? "Start Dry Run" : live;
}

class ApplicationsClickThrough : public ::testing::Test {
  protected:
    ApplicationsClickThrough() {
        app::applyDarkAppearance(kit::testing::application());
        platform::qt::installQtMainExecutor();
        // From here time passes only through the advance calls in settleWindow and turnUntil. The
        // clock is shared by the whole process, so the destructor has to release it for the tests
        // that follow.
        kit::FrameClock::shared().freeze(1000);
        // The returned bundle path serves twice: as the place on disk that the tests check
        // afterwards, and as the key for the view model's resolved resources and resource
        // selection.
        foo_ = brivane::testing::writeAppBundle(
            home_.path(), "Applications/Foo.app",
            brivane::testing::infoWithIdentifier("com.example.foo", "Foo"));
        // Foo gets an executable, a cache folder, a preferences file and a log folder. The support
        // files carry the bundle identifier com.example.foo in their paths, and the preferences
        // file is the one the tests keep.
        tree_.file("Applications/Foo.app/Contents/MacOS/Foo").size(8192);
        tree_.file("Library/Caches/com.example.foo/cache.db").size(8192);
        tree_.file("Library/Preferences/com.example.foo.plist").size(4096);
        tree_.file("Library/Logs/com.example.foo/run.log").size(4096);
    }
    ~ApplicationsClickThrough() override { kit::FrameClock::shared().unfreeze(); }

    // Builds the window over the fixture's services and remembers its view model. The caller owns
    // the window and viewModel_ points into it, so that pointer is good only while the window
    // lives. The service lambdas capture the fixture, which outlives the window because each test
    // holds the window in a local variable.
    std::unique_ptr<app::MainWindow> open() {
        app::MainWindowServices services;
        services.arguments = {"brivane"};
        // The product's wiring, over services that keep to the fixture home.
        app::plugInApplications(services, [this] {
            // Starting from the defaults keeps the real behaviour of whatever is not replaced
            // below.
            ApplicationsViewModel::Services vm = ApplicationsViewModel::defaultServices();
            AppsScanEngine::Stages stages = AppsScanEngine::defaultStages();
            stages.updates = nullptr;  // no update sources: nothing leaves the machine
            // The lambda shares ownership of the engine, which keeps it alive after this factory
            // function has returned.
            auto engine = std::make_shared<AppsScanEngine>(std::move(stages));
            vm.scanApplications = [engine](const ScanProgress& progress) {
                return engine->scanApplications(progress);
            };
            // The list is read when a scan runs, not when the services are wired. It is empty for
            // this fixture; the derived one fills it in its constructor.
            vm.scanExtensions = [this] { return extensions_; };
            // The report dump is dropped, and the uninstall log below goes under the fixture home.
            vm.writeScanDump = [](const ApplicationsReport&) {};
            vm.uninstallLogPath = home_.path() + "/Library/Logs/Brivane/smartcare.log";
            return vm;
        });
        auto window = std::make_unique<app::MainWindow>(std::move(services));
        // A module of another type gives a null cast and leaves viewModel_ null, which
        // scanFromTheLanding checks before anything else.
        auto* module = dynamic_cast<ApplicationsFeatureModule*>(
            window->shellView().modules().applications.get());
        viewModel_ = module != nullptr ? &module->viewModel() : nullptr;
        window->show();
        settleWindow();
        return window;
    }

    // Goes from the sidebar to the landing, starts the scan with the hero button and returns on
    // the review screen. It can be called again after a restart because it begins with the sidebar
    // click. Like the other helpers that use ASSERT macros it returns void, since a failing ASSERT
    // leaves the function with a plain return.
    void scanFromTheLanding(app::MainWindow& window) {
        ASSERT_NE(viewModel_, nullptr);
        QTest::mouseClick(window.sidebar()->button(AppSidebarItem::applications), Qt::LeftButton);
        settleWindow();
        ASSERT_TRUE(window.heroButton()->isEnabled());
        // The point comes from the button's own frameRect; without one, QTest would click the
        // centre of the widget.
        QTest::mouseClick(window.heroButton(), Qt::LeftButton, {},
                          window.heroButton()->frameRect().center().toPoint());
        // Only events are turned here and the clock is left alone, so the checks below see the
        // page as the scan starts and not after the animation has ended.
        QApplication::processEvents();
        EXPECT_EQ(window.router().currentState(), AppState::applications);
        // The scanning picture is where the landing's picture flies to.
        EXPECT_NE(window.heroLinks().target(shell::HeroNamespace::applications,
                                            QStringLiteral("applicationsHeroIcon")),
                  nullptr);
        // The scan finishes on its own time, so the wait is for the review screen to be reached.
        ASSERT_TRUE(turnUntil([&] { return viewModel_->screen() == ApplicationsScreen::review; }));
        settleWindow();
    }

    // Null when the page widget is not an ApplicationsView.
    ApplicationsView* page(app::MainWindow& window) {
        return dynamic_cast<ApplicationsView*>(window.pageWidget(shell::ShellPage::applications));
    }

    // Selects Foo, keeps its preferences file, and confirms its uninstall in the alert.
    void uninstallFooKeepingItsPreferences(app::MainWindow& window) {
        const ApplicationModel* foo = nullptr;
        for (const auto& app : viewModel_->report().applications)
            if (app.bundleID == "com.example.foo")
                foo = &app;
        ASSERT_NE(foo, nullptr);
        // A copy, because the pointer leads into the report's vector and a live uninstall takes
        // Foo out of that report.
        const ApplicationModel app = *foo;
        const std::string kept = home_.path() + "/Library/Preferences/com.example.foo.plist";
        bool listed = false;
        // Without this check the preferences file could survive merely because the scan never
        // found it, and the later test that it stays would prove nothing.
        for (const auto& resource : app.resources)
            listed |= resource.url.path() == kept;
        ASSERT_TRUE(listed) << "the scan lists the preferences file";
        // The order matters because both calls are toggles: ticking the app comes first, and the
        // second call then flips the preferences file from ticked to unticked.
        viewModel_->toggleAppSelection(app);
        viewModel_->toggleResourceSelection(kept, app);
        viewModel_->requestSingleUninstall(app);  // the row's menu item
        QApplication::processEvents();
        QMessageBox* alert = page(window)->singleUninstallAlert();
        ASSERT_NE(alert, nullptr);
        QAbstractButton* uninstall =
            alertButton(alert, QString::fromLatin1(confirmButton("Uninstall")));
        ASSERT_NE(uninstall, nullptr);
        QTest::mouseClick(uninstall, Qt::LeftButton);
        // A dry run delivers a result too, so the same wait and the same result page serve both
        // modes.
        ASSERT_TRUE(turnUntil([&] { return viewModel_->uninstallResult().has_value(); }));
        settleWindow();
        // The suffix keeps the pictures of the live and the dry run apart:
        // applications_window_uninstalled and applications_window_uninstalled_dry.
        kit::testing::saveArtifact(
            window.centralWidget()->grab().toImage(),
            std::string("applications_window_uninstalled") + (isDryRun() ? "_dry" : ""));
        auto* done =
            window.findChild<QAbstractButton*>(QStringLiteral("applicationsUninstallDone"));
        ASSERT_NE(done, nullptr);
        ASSERT_TRUE(done->isVisible());
        QTest::mouseClick(done, Qt::LeftButton);
        settleWindow();
        // Done clears the result and leads back to review with the report still in place, which is
        // what lets the tests inspect the list afterwards.
        EXPECT_FALSE(viewModel_->uninstallResult().has_value());
        EXPECT_EQ(viewModel_->screen(), ApplicationsScreen::review);
    }

    // The Trash follows the freedesktop layout: the item lies under files and its record under
    // info with the same name. Foo.app thus becomes files/Foo.app with info/Foo.app.trashinfo.
    std::string trashed(const std::string& name) const {
        return home_.path() + "/.local/share/Trash/files/" + name;
    }
    std::string trashInfo(const std::string& name) const {
        return home_.path() + "/.local/share/Trash/info/" + name + ".trashinfo";
    }

    // Has to stay declared before tree_, whose initializer uses its path; members are built in the
    // order of declaration.
    brivane::testing::ScopedHome home_;
    brivane::testing::ScopedSystemRoot root_;
    brivane::testing::FixtureTree tree_{home_.path()};
    std::string foo_;
    std::vector<ExtensionItem> extensions_;
    // Borrowed from the module inside the window and set by open().
    ApplicationsViewModel* viewModel_ = nullptr;
};

TEST_F(ApplicationsClickThrough, ScanReviewRestartAndASingleUninstallToTheTrash) {
    auto window = open();
    scanFromTheLanding(*window);
    ApplicationsView* view = page(*window);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownScreen(), ApplicationsScreen::review);
    kit::testing::saveArtifact(window->centralWidget()->grab().toImage(),
                               "applications_window_review");

    // Restart, then Cancel: nothing changes.
    auto* restart = window->findChild<QAbstractButton*>(QStringLiteral("applicationsRestart"));
    ASSERT_NE(restart, nullptr);
    QTest::mouseClick(restart, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(view->restartAlert(), nullptr);
    // Taken while the alert is up, to show that Cancel leaves the number of found applications
    // unchanged.
    const std::size_t found = viewModel_->report().applications.size();
    QTest::mouseClick(alertButton(view->restartAlert(), QStringLiteral("Cancel")), Qt::LeftButton);
    settleWindow();
    EXPECT_EQ(viewModel_->screen(), ApplicationsScreen::review);
    EXPECT_EQ(viewModel_->report().applications.size(), found);
    EXPECT_EQ(window->router().currentState(), AppState::applications);

    // Restart, then Restart: back on the landing, the results gone.
    QTest::mouseClick(restart, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(view->restartAlert(), nullptr);
    QTest::mouseClick(alertButton(view->restartAlert(), QStringLiteral("Restart")), Qt::LeftButton);
    settleWindow();
    EXPECT_EQ(viewModel_->screen(), ApplicationsScreen::idle);
    // Restart drops the report as well as the screen, so the uninstall below needs a second scan.
    EXPECT_TRUE(viewModel_->report().applications.empty());
    EXPECT_EQ(window->router().currentState(), AppState::dashboard);

    scanFromTheLanding(*window);
    uninstallFooKeepingItsPreferences(*window);
    EXPECT_TRUE(fs::exists(trashed("Foo.app"))) << "the bundle is in the Trash";
    EXPECT_TRUE(fs::exists(trashInfo("Foo.app")));
    EXPECT_FALSE(fs::exists(foo_));
    // The folder is moved as a whole, so it is looked up by its own name and not by the cache.db
    // inside it.
    EXPECT_TRUE(fs::exists(trashed("com.example.foo")) && fs::exists(trashInfo("com.example.foo")))
        << "the cache folder went with it";
    EXPECT_TRUE(fs::exists(home_.path() + "/Library/Preferences/com.example.foo.plist"))
        << "the kept file stays";
    for (const auto& app : viewModel_->report().applications)
        EXPECT_NE(app.bundleID, "com.example.foo") << "Foo leaves the list";
}

TEST_F(ApplicationsClickThrough, InDryRunNothingMovesAndFooStaysListed) {
    // Declared before the window so that it covers the wiring, the scan, the alert's text and the
    // uninstall, and is destroyed only after the window.
    ScopedExecutionMode dry(ExecutionMode::dryRun);
    auto window = open();
    scanFromTheLanding(*window);
    uninstallFooKeepingItsPreferences(*window);
    // The helper has already gone through the alert, the result page and Done as in a live run;
    // only the disk and the report can tell the two modes apart.
    EXPECT_TRUE(fs::exists(foo_));
    EXPECT_TRUE(fs::exists(home_.path() + "/Library/Caches/com.example.foo/cache.db"));
    EXPECT_FALSE(fs::exists(home_.path() + "/.local/share/Trash/files/Foo.app"));
    bool listed = false;
    for (const auto& app : viewModel_->report().applications)
        listed |= app.bundleID == "com.example.foo";
    EXPECT_TRUE(listed);
}

// The manager over two apps, a disk image and an extension: uninstall one app keeping a
// file, then the disk image from the leftovers and the extension from its row's menu.
class ManagerClickThrough : public ApplicationsClickThrough {
  protected:
    // The base constructor has run by now, so Foo and its files already exist in the same home.
    ManagerClickThrough() {
        brivane::testing::writeAppBundle(
            home_.path(), "Applications/Bar.app",
            brivane::testing::infoWithIdentifier("com.example.bar", "Bar"));
        tree_.file("Applications/Bar.app/Contents/MacOS/Bar").size(4096);
        dmg_ = tree_.file("Downloads/Tool.dmg").size(2'000'000).path();
        plugin_ =
            tree_.file("Library/Internet Plug-Ins/Old.plugin/Contents/Info.plist").size(100).path();
        // Two steps up turn the file's path into the bundle's: from Old.plugin/Contents/Info.plist
        // to Old.plugin/Contents, then to Old.plugin.
        plugin_ = fs::path(plugin_).parent_path().parent_path().string();
        // Built by hand because scanExtensions returns this list instead of searching the disk.
        // Its path must match the real folder, since the tests expect that folder in the Trash.
        ExtensionItem item;
        item.id = platform::FileURL(plugin_);
        item.url = item.id;
        item.displayName = "Old.plugin";
        item.kind = ExtensionKind::internetPlugin;
        item.size = 100;
        extensions_ = {item};
    }

    // Returns the first visible widget of the type, or null. Hidden matches are passed over, so a
    // page that exists but is not on show is never clicked by mistake.
    template <class T>
    T* shown(app::MainWindow& window, const char* name = nullptr) {
        // Not every class here has its own meta-object: match by type, not by qobject_cast.
        for (QWidget* widget : name == nullptr
                                   ? window.findChildren<QWidget*>()
                                   : window.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (auto* match = dynamic_cast<T*>(widget); match != nullptr && widget->isVisible())
                return match;
        return nullptr;
    }

    // Takes a possibly null alert so that callers can pass a pane's alert directly; the failure
    // message then names the button that was wanted. The work it starts may go on after it
    // returns, so callers wait for that themselves.
    void clickAlert(QMessageBox* alert, const char* text) {
        ASSERT_NE(alert, nullptr) << text;
        QAbstractButton* button = alertButton(alert, QString::fromLatin1(text));
        ASSERT_NE(button, nullptr) << text;
        QTest::mouseClick(button, Qt::LeftButton);
        settleWindow();
    }

    // The whole walk through the manager, shared by the live and the dry run. It checks the view
    // model and the widgets along the way and leaves the disk and the final report to the tests.
    void run(app::MainWindow& window) {
        scanFromTheLanding(window);
        QTest::mouseClick(
            window.findChild<QAbstractButton*>(QStringLiteral("applicationsManageApps")),
            Qt::LeftButton);
        settleWindow();
        ASSERT_EQ(viewModel_->managerCategory(),
                  std::optional(ApplicationsManagerCategory::uninstall));
        auto* pane = shown<UninstallListPane>(window);
        ASSERT_NE(pane, nullptr);
        UninstallListView* list = pane->list();
        // Gives the first matching row, or -1, which the callers rule out with ASSERT_GE before
        // clicking.
        const auto rowOf = [&](const std::function<bool(const UninstallListEntry&)>& match) {
            for (int row = 0; row < list->items().rowCount(); ++row)
                if (match(list->items().entry(row)))
                    return row;
            return -1;
        };
        // A function and not a stored number: the row is looked up anew for each click, because
        // ticking or expanding may change the list.
        const auto fooRow = [&] {
            return rowOf([&](const UninstallListEntry& e) {
                return e.kind == UninstallListEntry::Kind::app &&
                       list->items().app(e.app).bundleID == "com.example.foo";
            });
        };
        ASSERT_GE(fooRow(), 0);
        // The x value counts from the left edge of the row. In a row 600 wide, 30 hits the tick
        // and 600 - 30 = 570 hits the control that expands it.
        const auto click = [&](int row, int x) {
            const QRect rect = list->lineRect(row);
            // The event goes to the viewport, which is the part of a scroll area that receives the
            // mouse.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              QPoint(rect.left() + x, rect.center().y()));
            QApplication::processEvents();
        };
        click(fooRow(), 30);                                     // tick
        click(fooRow(), list->lineRect(fooRow()).width() - 30);  // expand
        // Expanding resolves the app's files asynchronously, and the search for the preferences
        // row below needs them in the list.
        ASSERT_TRUE(turnUntil([&] { return viewModel_->resolvedResourcesFor().count(foo_) != 0; }));
        settleWindow();
        const std::string kept = home_.path() + "/Library/Preferences/com.example.foo.plist";
        // An entry holds indices into the app's sections and their resources. The kind is tested
        // first so that those indices are read only for resource rows.
        const int keptRow = rowOf([&](const UninstallListEntry& e) {
            if (e.kind != UninstallListEntry::Kind::resource)
                return false;
            const auto& section =
                list->items().sections(e.app)[static_cast<std::size_t>(e.section)];
            return section.resources[static_cast<std::size_t>(e.resource)].url.path() == kept;
        });
        ASSERT_GE(keptRow, 0);
        click(keptRow, 100);
        // Confirms the untick before the removal starts, so a click that missed the row fails
        // here.
        EXPECT_FALSE(viewModel_->isResourceSelected(kept, foo_));
        kit::testing::saveArtifact(
            window.centralWidget()->grab().toImage(),
            std::string("applications_window_manager") + (isDryRun() ? "_dry" : ""));
        QTest::mouseClick(pane->uninstallButton(), Qt::LeftButton);
        settleWindow();
        clickAlert(pane->batchAlert(), confirmButton("Uninstall"));
        ASSERT_TRUE(turnUntil([&] { return viewModel_->uninstallResult().has_value(); }));
        settleWindow();
        // Looked up among visible widgets, since the button belongs to the result page that has
        // just appeared.
        auto* manageMore = shown<QAbstractButton>(window, "applicationsManageMore");
        ASSERT_NE(manageMore, nullptr);
        QTest::mouseClick(manageMore, Qt::LeftButton);
        settleWindow();
        auto* manager = shown<ApplicationsManagerView>(window);
        ASSERT_NE(manager, nullptr);

        // Index 2 on the rail opens the leftovers and index 3, further down, the extensions; the
        // pane lookup after each click confirms it.
        QTest::mouseClick(manager->railRows()[2], Qt::LeftButton);
        settleWindow();
        auto* leftovers = shown<LeftoversListPane>(window);
        ASSERT_NE(leftovers, nullptr);
        auto* sidebar = shown<LeftoversSidebarFilters>(window);
        ASSERT_NE(sidebar, nullptr);
        QTest::mouseClick(sidebar->rows()[0], Qt::LeftButton);
        settleWindow();
        // Rows are found by key, which for a disk image is its path, so the order of the list does
        // not matter.
        int dmgRow = -1;
        for (int row = 0; row < viewModel_->leftoversList().size(); ++row)
            if (viewModel_->leftoversList().keyAt(row) == dmg_)
                dmgRow = row;
        ASSERT_GE(dmgRow, 0) << "the scan found the disk image";
        QTest::mouseClick(leftovers->list()->viewport(), Qt::LeftButton, {},
                          leftovers->list()->rowRect(dmgRow).center());
        settleWindow();
        // Exactly one ticked item means that the removal below can concern only the disk image.
        EXPECT_EQ(viewModel_->selectedLeftoversCount(), 1);
        QTest::mouseClick(leftovers->removeButton(), Qt::LeftButton);
        settleWindow();
        clickAlert(leftovers->alert(), confirmButton("Move to Trash"));
        ASSERT_TRUE(turnUntil([&] { return !viewModel_->leftoversRemoveInProgress(); }));
        settleWindow();

        QTest::mouseClick(manager->railRows()[3], Qt::LeftButton);
        settleWindow();
        auto* extensions = shown<ExtensionsListPane>(window);
        ASSERT_NE(extensions, nullptr);
        // With a single extension in the list, row 0 in the click below must be Old.plugin.
        ASSERT_EQ(viewModel_->extensionList().size(), 1);
        QTest::mouseClick(extensions->list()->viewport(), Qt::LeftButton, {},
                          extensions->list()->rowRect(0).center());
        QApplication::processEvents();
        QMenu* menu = nullptr;
        // An open menu is a window of its own, so it is searched for among the top-level widgets
        // and not under the main window.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("extensionRowMenu") && top->isVisible())
                menu = static_cast<QMenu*>(top);
        ASSERT_NE(menu, nullptr) << "a click on the row opens its menu";
        QAction* trash = menu->actions().back();
        ASSERT_EQ(trash->text(), QStringLiteral("Move to Trash"));
        // An open popup grabs the mouse, so it is closed before the alert has to be clicked. The
        // action stays usable and is triggered directly.
        menu->close();
        trash->trigger();
        settleWindow();
        clickAlert(extensions->alert(), confirmButton("Move to Trash"));
        ASSERT_TRUE(turnUntil([&] { return viewModel_->extensionsInFlight().empty(); }));
        settleWindow();
        kit::testing::saveArtifact(
            window.centralWidget()->grab().toImage(),
            std::string("applications_window_extensions") + (isDryRun() ? "_dry" : ""));
    }

    // Paths on disk, kept for the final checks; dmg_ is also the key of the leftovers row.
    std::string dmg_;
    std::string plugin_;
};

TEST_F(ManagerClickThrough, AppDiskImageAndExtensionGoToTheTrash) {
    auto window = open();
    run(*window);
    EXPECT_TRUE(fs::exists(trashed("Foo.app")) && fs::exists(trashInfo("Foo.app")));
    EXPECT_TRUE(fs::exists(trashed("com.example.foo"))) << "its ticked cache folder";
    EXPECT_TRUE(fs::exists(home_.path() + "/Library/Preferences/com.example.foo.plist"))
        << "the unticked file stays";
    // Both halves of a Trash entry are checked, the item and its record, and then that the
    // original place is empty.
    EXPECT_TRUE(fs::exists(trashed("Tool.dmg")) && fs::exists(trashInfo("Tool.dmg")));
    EXPECT_FALSE(fs::exists(dmg_));
    EXPECT_TRUE(fs::exists(trashed("Old.plugin")) && fs::exists(trashInfo("Old.plugin")));
    EXPECT_FALSE(fs::exists(plugin_));
    EXPECT_TRUE(viewModel_->report().installers.empty());
    EXPECT_TRUE(viewModel_->report().extensions.empty());
    // Bar was scanned and listed but never ticked, so it shows that the batch took only the
    // selection.
    EXPECT_TRUE(fs::exists(home_.path() + "/Applications/Bar.app")) << "the other app stays";
}

TEST_F(ManagerClickThrough, InDryRunNothingMovesAndNothingLeavesTheLists) {
    ScopedExecutionMode dry(ExecutionMode::dryRun);
    auto window = open();
    run(*window);
    EXPECT_TRUE(fs::exists(foo_));
    EXPECT_TRUE(fs::exists(dmg_));
    EXPECT_TRUE(fs::exists(plugin_));
    // The folder itself must be absent, which is stricter than finding no Foo.app in it: a
    // rehearsal does not even create the Trash.
    EXPECT_FALSE(fs::exists(home_.path() + "/.local/share/Trash/files"));
    // The same walk leaves one disk image and one extension in the report, where the live run
    // leaves none.
    EXPECT_EQ(viewModel_->report().installers.size(), 1u);
    EXPECT_EQ(viewModel_->report().extensions.size(), 1u);
    bool listed = false;
    for (const auto& app : viewModel_->report().applications)
        listed |= app.bundleID == "com.example.foo";
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace brivane::apps_ui
