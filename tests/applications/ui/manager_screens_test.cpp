// The applications manager on the headless view model: pictures of every state, and the
// clicks that reach the view model.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include "app/core/app_router.h"
#include "app/kit/hover_state.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/paragraph_label.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/ui/applications_view.h"
#include "applications/ui/uninstall_list_view.h"
#include "apps_ui_support.h"
#include "platform/core/bundle.h"
#include "support/temp_dir.h"

namespace brivane::apps_ui {
namespace {

using testing::makeApp;
using testing::ScreenHarness;
using testing::shoot;
using Category = ApplicationsManagerCategory;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;
using SourceKind = AvailableUpdate::Source::Kind;

// Most pictures and layouts in these tests use this size; the tests that check narrower panes pass
// a width of their own with a height of 800.
const QSize kManagerSize(1280, 800);

// The report that nearly every test loads. Tests address its entries by position and expect exact
// texts from it, so reordering a list or changing a size here breaks expectations further down.
// Updates 0 to 4 belong to applications 0 to 4, because each update takes the path and the name of
// the application with its index.
ApplicationsReport managerReport() {
    ApplicationsReport report;
    // Read by index together with the loop below. The null at index 6 leaves that application
    // without a vendor, and the repeated names give two vendors more than one application.
    const char* vendors[] = {"Acme",   "Acme",  "Blue Sky", "Corvid",
                             "Corvid", "Delta", nullptr,    "Echo"};
    for (int i = 0; i < 8; ++i) {
        // For i = 0 this makes "App A" at /Applications/App0.app with 10,000,000 bytes and two
        // related files, a cache and a preference file; for i = 7 it makes "App H" with
        // 80,000,000. The different sizes and names keep the rows apart.
        ApplicationModel app =
            makeApp("App " + std::string(1, static_cast<char>('A' + i)),
                    "/Applications/App" + std::to_string(i) + ".app", 10'000'000 * (i + 1),
                    {{"/home/u/Library/Caches/app" + std::to_string(i), 2'000'000},
                     {"/home/u/Library/Preferences/app" + std::to_string(i) + ".plist", 4'000}});
        if (vendors[i] != nullptr)
            app.vendor = vendors[i];
        // One application, index 3, is not code signed and one, index 2, comes from the Mac App
        // Store, so the list holds an exception of each sort beside the ordinary ones.
        app.isCodesigned = i != 3;
        app.store =
            i == 2 ? ApplicationModel::Store::macAppStore : ApplicationModel::Store::developerID;
        report.applications.push_back(app);
    }
    report.unusedApps = {report.applications[5]};
    // Kinds and URLs are parallel arrays: entry i of both describes the update of application i. A
    // new update needs an entry in each array, a higher loop bound and an application at that
    // index.
    const SourceKind kinds[] = {SourceKind::sparkle, SourceKind::vendorManifest,
                                SourceKind::vendorManifest, SourceKind::macAppStore,
                                SourceKind::unknown};
    const char* urls[] = {"https://acme.example/appcast.xml",
                          "https://api.github.com/repos/a/b/releases/latest",
                          "https://updates.corvid.example/latest.json", "", ""};
    for (int i = 0; i < 5; ++i) {
        // The update is built from the path of its application, which ties the two together. The
        // updates pane shows a vendor, and that is a field of the application and not of the
        // update.
        AvailableUpdate update = brivane::testing::makeUpdate(
            report.applications[static_cast<std::size_t>(i)].url.path());
        update.displayName = report.applications[static_cast<std::size_t>(i)].displayName;
        update.currentVersion = "1." + std::to_string(i);
        update.availableVersion = "2." + std::to_string(i);
        update.source = {kinds[i], urls[i]};
        // Only the first update carries a date, a size and notes. The completion bar test relies
        // on this: selecting update 0 gives a size of 48 MB, while selecting update 1 alone leaves
        // no size to show. The bare detail picture relies on update 3 having none of the three.
        if (i == 0) {
            update.releasedAt = platform::WallTime(std::chrono::seconds(1'760'000'000));
            update.updateSizeBytes = 48'000'000;
            update.releaseNotesText = "Faster start.\n<b>Not bold</b>: notes are plain text.";
        }
        report.updates.push_back(update);
    }
    for (int i = 0; i < 3; ++i) {
        OrphanLeftoverGroup group;
        group.id = "Gone" + std::to_string(i);
        group.displayName = "Gone App " + std::to_string(i);
        group.resourceURLs = {platform::FileURL("/home/u/Library/Caches/gone" + std::to_string(i))};
        // The sizes are 3, 6 and 9 million bytes, so no two groups tie.
        group.totalSize = 3'000'000 * (i + 1);
        report.orphanLeftovers.push_back(group);
    }
    for (int i = 0; i < 4; ++i) {
        InstallerArtifact installer;
        installer.url =
            platform::FileURL("/home/u/Downloads/Installer" + std::to_string(i) + ".dmg");
        installer.id = installer.url;
        // The sizes run from 50,000,000 to 50,000,003, so no two are equal, yet whichever
        // installer stands in the first row the footer is expected to read 50 MB.
        installer.size = 50'000'000 + i;
        report.installers.push_back(installer);
    }
    const std::pair<const char*, ExtensionKind> extensions[] = {
        {"/home/u/Library/PreferencePanes/Tuner.prefPane", ExtensionKind::prefPane},
        {"/Library/Audio/Plug-Ins/Components/Verb.component", ExtensionKind::audioUnit},
        {"/home/u/Library/Spotlight/Notes.mdimporter", ExtensionKind::spotlightImporter},
        {"/Library/Internet Plug-Ins/Old.plugin", ExtensionKind::internetPlugin},
    };
    // The identifier of an extension is its file URL, and its display name is the last part of the
    // path, so the audio unit appears as "Verb.component" in the confirmation checked later.
    for (const auto& [path, kind] : extensions) {
        ExtensionItem item;
        item.id = platform::FileURL(path);
        item.url = item.id;
        item.displayName = item.url.lastPathComponent();
        item.kind = kind;
        item.size = 1'200'000;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        // "/Library/Audio/..." counts as a system location, while "/home/u/Library/Spotlight/..."
        // does not, although it contains "/Library/" further in. Two of the four items therefore
        // count as system ones.
        item.isSystemLocation = std::string(path).rfind("/Library/", 0) == 0;
        report.extensions.push_back(item);
    }
    return report;
}

// Searches all descendants, not only direct children, and matches on both the object name and the
// type. The result is null when either differs, so a test that goes on to use the widget should
// assert on the pointer first.
template <class T>
T* find(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

// A missing label gives an empty string, so a comparison with the expected text fails as an
// ordinary expectation and the test does not crash on a null pointer.
QString labelText(QWidget& root, const char* name) {
    auto* label = find<QLabel>(root, name);
    return label == nullptr ? QString() : label->text();
}

// Laid out at the manager's size, without a picture.
void layOut(QWidget& widget) {
    widget.resize(kManagerSize);
    widget.show();
    // Showing a widget only queues part of the layout work. The events must run before a test asks
    // for row rectangles or visibility, or it would read geometry from before the layout.
    QApplication::processEvents();
}

// ASSERT_NE returns from the function it stands in, so this helper has to return void, and a null
// alert ends the helper and not the test that called it.
void pictureAlert(QMessageBox* alert, const std::string& name) {
    ASSERT_NE(alert, nullptr) << name;
    alert->show();
    // The alert needs its show and layout events before it is grabbed, otherwise the picture could
    // miss its final size.
    QApplication::processEvents();
    kit::testing::saveArtifact(alert->grab().toImage(), name);
}

TEST(ApplicationsManager, EveryCategoryWithAndWithoutTheRail) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    for (Category category : kAllManagerCategories) {
        for (bool rail : {true, false}) {
            ApplicationsManagerOptions options;
            options.showsCategoryRail = rail;
            ApplicationsManagerView view(s.vm(), category, options);
            // The number of the category and the rail suffix make the name unique for each pass of
            // the two loops, so no picture overwrites another. The same name serves as the message
            // of the failures below.
            const std::string name = "applications_manager_" +
                                     std::to_string(static_cast<int>(category)) +
                                     (rail ? "_rail" : "_no_rail");
            shoot(view, kManagerSize, name);
            EXPECT_EQ(view.rail() != nullptr, rail);
            // Updates is the one category without a middle pane: its list and detail share the
            // work pane. Every other category must have one.
            EXPECT_EQ(view.middlePane() == nullptr, category == Category::updates) << name;
            EXPECT_EQ(view.completionBar(), nullptr);
            if (rail) {
                // The rail lists its rows in the order of kAllManagerCategories, so row i can be
                // compared with entry i. Exactly one row, the one of the shown category, may be
                // selected.
                for (std::size_t i = 0; i < view.railRows().size(); ++i)
                    EXPECT_EQ(view.railRows()[i]->isSelected(),
                              kAllManagerCategories[i] == category);
            } else {
                // The first pane starts at the leading edge.
                QWidget* first = view.middlePane() != nullptr ? view.middlePane() : view.workPane();
                // Without a rail the leftmost pane is the middle one, or the work pane for
                // updates. mapTo turns its corner into the coordinates of the view, so a gap left
                // behind by the absent rail would give an x above 0.
                EXPECT_EQ(first->mapTo(&view, QPoint(0, 0)).x(), 0) << name;
            }
        }
    }
}

TEST(ApplicationsManager, CompletionBarShowsTheUpdateLinesOnlyForUpdates) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    // Counts the calls of the host's close action. The completion button and the back button both
    // lead to it, so two clicks must give 2.
    int closed = 0;
    ApplicationsManagerOptions options;
    options.showsCategoryRail = false;
    options.completionTitle = "Done";
    options.onClose = [&closed] { ++closed; };
    // Sets the category in the view model as well as in the view, so that the check after the
    // clicks can tell whether closing through the host also touched the view model.
    s.vm().openManager(Category::updates);
    ApplicationsManagerView view(s.vm(), Category::updates, options);
    // Update 0 is the one with 48,000,000 bytes, which the size label words as 48 MB in decimal
    // units.
    s.vm().setSelectedUpdateIDs({s.vm().report().updates[0].id()});
    shoot(view, kManagerSize, "applications_manager_completion_with_size");
    EXPECT_EQ(view.completionCountLabel()->text(), QStringLiteral("1 update selected"));
    EXPECT_TRUE(view.completionSizeLabel()->isVisible());
    EXPECT_EQ(view.completionSizeLabel()->text(), QStringLiteral("48 MB"));
    s.vm().setSelectedUpdateIDs({s.vm().report().updates[1].id()});
    shoot(view, kManagerSize, "applications_manager_completion_without_size");
    EXPECT_FALSE(view.completionSizeLabel()->isVisible()) << "no selected update carries a size";
    // With nothing selected the count line stays and uses the plural. The same view follows each
    // change of the selection without being rebuilt.
    s.vm().setSelectedUpdateIDs({});
    EXPECT_EQ(view.completionCountLabel()->text(), QStringLiteral("0 updates selected"));

    // The host's close action runs and nothing else.
    QTest::mouseClick(view.completionButton(), Qt::LeftButton);
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 2);
    // When the host supplies onClose, closing is the host's business and the open category must
    // survive both clicks. The next test covers the opposite case, where the back button clears
    // it.
    EXPECT_EQ(s.vm().managerCategory(), std::optional<Category>(Category::updates));

    // Changes the category of the living view: the lines about selected updates must go once
    // another category is shown.
    view.setCategory(Category::leftovers);
    EXPECT_FALSE(view.completionCountLabel()->isVisible());
    EXPECT_FALSE(view.completionSizeLabel()->isVisible());
}

TEST(ApplicationsManager, BackWithoutAHostActionClosesTheManager) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    s.vm().openManager(Category::leftovers);
    // No options are passed, so there is a rail and no close action from a host. This is what
    // makes the back button act on the view model itself at the end of the test.
    ApplicationsManagerView view(s.vm(), Category::leftovers);
    // A click on the selected rail row opens it again.
    QTest::mouseClick(view.railRows()[2], Qt::LeftButton);
    EXPECT_EQ(s.vm().managerCategory(), std::optional<Category>(Category::leftovers));
    // Rail rows follow the category order, so row 2 is leftovers and row 3 is extensions. The
    // click has to change the category in the view model, not only the look of the row.
    QTest::mouseClick(view.railRows()[3], Qt::LeftButton);
    EXPECT_EQ(s.vm().managerCategory(), std::optional<Category>(Category::extensions));
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_FALSE(s.vm().managerCategory().has_value());
}

TEST(ApplicationsManager, UninstallPaneStates) {
    ScreenHarness s;
    // The view is built before there is a report and is kept for the whole test, so each later
    // step also proves that an open pane follows the view model.
    ApplicationsManagerView view(s.vm(), Category::uninstall);
    shoot(view, kManagerSize, "applications_manager_uninstall_empty");
    auto* pane = find<UninstallListPane>(view, "uninstallListPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->emptyLabel()->text(), QStringLiteral("No manageable apps."));
    EXPECT_FALSE(pane->uninstallButton()->isEnabled());

    s.vm().setReport(managerReport());
    // A search without a match has its own message that quotes the text, different from the one
    // for a report without applications. The search is cleared afterwards, because the following
    // steps need the full list.
    s.vm().setUninstallSearchText("zzz");
    shoot(view, kManagerSize, "applications_manager_uninstall_no_results");
    EXPECT_EQ(pane->emptyLabel()->text(), QStringLiteral("No results for \"zzz\"."));
    s.vm().setUninstallSearchText("");

    // A copy, not a reference into the report, so it stays valid for both calls below whatever
    // they do to the view model.
    const ApplicationModel app = s.vm().report().applications[0];
    s.vm().toggleAppSelection(app);
    s.vm().toggleRowExpansion(app.url.path());
    s.h.drain();
    shoot(view, kManagerSize, "applications_manager_uninstall_expanded");
    // isHidden() is true only for a widget that was itself hidden, whereas isVisible() is also
    // false when a parent is not shown. The check therefore says that the pane put the label away.
    EXPECT_TRUE(pane->emptyLabel()->isHidden());
    EXPECT_TRUE(pane->uninstallButton()->isEnabled());
    EXPECT_EQ(pane->selectMenu()->spec().value, QStringLiteral("1 item"));
    // Only the count before the bar is checked; the figure after it is left open so that this test
    // does not depend on how sizes are summed.
    EXPECT_TRUE(pane->summaryLabel()->text().startsWith(QStringLiteral("1 app selected  |  ")));

    QTest::mouseClick(pane->uninstallButton(), Qt::LeftButton);
    pictureAlert(pane->batchAlert(), "applications_manager_uninstall_batch_confirmation");
    EXPECT_EQ(pane->batchAlert()->text(), QStringLiteral("Uninstall 1 app?"));
    // Escape takes the cancel path of a message box. Both flags are then read: the question must
    // be withdrawn, and no uninstall may have begun.
    QTest::keyClick(pane->batchAlert(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(s.vm().uninstallConfirmPresented());
    EXPECT_FALSE(s.vm().uninstallInProgress()) << "Escape cancels";

    // The row's menu: Uninstall asks through the single confirmation.
    QMenu* menu = pane->makeRowMenu(0);
    // actions() also counts separators, so three entries need not mean three commands. The indexes
    // used below depend on this count, which is why it is asserted first.
    ASSERT_EQ(menu->actions().size(), 3);
    // The name comes from the rows of the list and not from the report, because the list has an
    // order of its own and row 0 need not be application 0.
    EXPECT_EQ(menu->actions()[0]->text(),
              QString::fromStdString("Uninstall " + pane->list()->items().app(0).displayName));
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Show in Finder"));
    menu->actions()[0]->trigger();
    // The single confirmation has its own flag, apart from the one behind the batch alert. This
    // test has no surrounding page to show that alert, so the request is withdrawn through the
    // view model.
    EXPECT_TRUE(s.vm().singleUninstallConfirmPresented());
    s.vm().cancelSingleUninstall();
}

TEST(ApplicationsManager, TheSingleConfirmationOverTheManager) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    // The manager is opened before the page is built, so the page comes up with the manager and
    // its uninstall pane inside, and the pane can be found among the descendants of the page.
    s.vm().openManager(Category::uninstall);
    AppRouter router;
    ApplicationsView page(s.vm(), router, nullptr);
    layOut(page);
    auto* pane = find<UninstallListPane>(page, "uninstallListPane");
    ASSERT_NE(pane, nullptr);
    // The menu belongs to the pane but the alert belongs to the page. The request travels from the
    // menu action through the view model to the page, and events have to run before the alert is
    // looked at.
    pane->makeRowMenu(0)->actions()[0]->trigger();
    QApplication::processEvents();
    pictureAlert(page.singleUninstallAlert(), "applications_manager_uninstall_single_confirmation");
    EXPECT_EQ(
        page.singleUninstallAlert()->text(),
        QString::fromStdString("Uninstall " + pane->list()->items().app(0).displayName + "?"));
    QTest::keyClick(page.singleUninstallAlert(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(s.vm().singleUninstallConfirmPresented());
}

TEST(ApplicationsManager, UpdatesPaneStates) {
    ScreenHarness s;
    ApplicationsManagerView empty(s.vm(), Category::updates);
    shoot(empty, kManagerSize, "applications_manager_updates_empty");
    auto* pane = find<UpdatesDetailPane>(empty, "updatesPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->emptyView()->isVisible());
    EXPECT_FALSE(pane->list()->isVisible());

    ApplicationsReport report = managerReport();
    // Takes the vendor away from application 4, the one that update 4 belongs to. The last picture
    // of this test needs an update whose application has no vendor, and the shared report gives
    // "Corvid" there.
    report.applications[4].vendor.reset();
    s.vm().setReport(report);
    shoot(empty, kManagerSize, "applications_manager_updates_full_detail");
    EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("5 updates available"));
    EXPECT_EQ(labelText(empty, "updateVendor"), QStringLiteral("Acme"));
    EXPECT_TRUE(find<QLabel>(empty, "updateNotes") == nullptr ||
                find<QWidget>(empty, "updateNotes")->isVisible());
    // A click on the row shows it; a click on its box checks it and keeps the detail.
    const QRect second = pane->list()->rowRect(1);
    // The point lies 60 pixels right of the middle of the row, well away from the check box near
    // the left edge, so this click can only select the row.
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {},
                      second.center() + QPoint(60, 0));
    EXPECT_EQ(s.vm().selectedUpdate()->id(), s.vm().report().updates[1].id());
    // Keeps a copy of the checked identifiers, so the comparison after the click detects a change
    // whichever updates were checked at the start.
    const auto checks = s.vm().selectedUpdateIDs();
    // 24 pixels from the left edge of the row falls on the check box. The set of checked updates
    // has to change while the update shown in the detail remains the second one.
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {},
                      QPoint(second.left() + 24, second.center().y()));
    EXPECT_NE(s.vm().selectedUpdateIDs(), checks);
    EXPECT_EQ(s.vm().selectedUpdate()->id(), s.vm().report().updates[1].id());
    s.vm().setSelectedUpdateID(s.vm().report().updates[3].id());  // App Store, no date, size, notes
    shoot(empty, kManagerSize, "applications_manager_updates_bare_detail");
    EXPECT_TRUE(pane->openButton()->isVisible());
    EXPECT_FALSE(find<QLabel>(empty, "updateOpenStatus")->isVisible());
    EXPECT_FALSE(find<QWidget>(empty, "updateNotes")->isVisible());
    // Update 4 belongs to the application whose vendor was removed above; the label has to
    // disappear and must not keep the vendor of the update shown before.
    s.vm().setSelectedUpdateID(s.vm().report().updates[4].id());  // no vendor
    shoot(empty, kManagerSize, "applications_manager_updates_no_vendor");
    EXPECT_FALSE(find<QLabel>(empty, "updateVendor")->isVisible());
}

// The updater never says "No updates available." while an application could not be
// checked: without updates its empty view warns and says which and why; with updates the
// list says it above them.
TEST(ApplicationsManager, UpdatesPaneSaysWhatCouldNotBeChecked) {
    ScreenHarness s;
    const UncheckedUpdate editor{"Editor", "com.example.editor",
                                 platform::FileURL("/Applications/Editor.app", true),
                                 "The update feed could not be read: Could not resolve host: "
                                 "feeds.example"};
    const UncheckedUpdate pad{"Pad", "com.example.pad",
                              platform::FileURL("/Applications/Pad.app", true),
                              "Its update feed did not answer in time."};
    ApplicationsReport report;
    // There are no updates in this report, only two failed checks, so the pane has to choose
    // between its plain empty message and the warning.
    report.uncheckedUpdates = {editor, pad};
    s.vm().setReport(report);
    ApplicationsManagerView view(s.vm(), Category::updates);
    shoot(view, kManagerSize, "applications_manager_updates_unchecked");
    auto* pane = find<UpdatesDetailPane>(view, "updatesPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->emptyView()->isVisible());
    EXPECT_TRUE(pane->emptyView()->warns());
    // The message has a count on its first line and then one line for each application, its name
    // followed by the reason, in the order of the report.
    EXPECT_EQ(pane->emptyView()->message(),
              QStringLiteral("2 apps could not be checked\nEditor: The update feed could not be "
                             "read: Could not resolve host: feeds.example\nPad: Its update feed "
                             "did not answer in time."));

    // Now there are five updates and one failed check. The warning moves from the empty view to
    // the label above the list, and the count switches to the singular, "1 app".
    report = managerReport();
    report.uncheckedUpdates = {editor};
    s.vm().setReport(report);
    shoot(view, kManagerSize, "applications_manager_updates_unchecked_with_list");
    EXPECT_TRUE(pane->list()->isVisible());
    EXPECT_TRUE(pane->uncheckedLabel()->isVisible());
    EXPECT_EQ(pane->uncheckedLabel()->text(),
              QStringLiteral("1 app could not be checked\nEditor: The update feed could not be "
                             "read: Could not resolve host: feeds.example"));

    // The view must drop the warning when the failures go away. First the label hides while the
    // updates remain, then an empty report brings back the plain message, so no earlier warning
    // may linger in either place.
    report.uncheckedUpdates.clear();
    s.vm().setReport(report);
    EXPECT_FALSE(pane->uncheckedLabel()->isVisible());
    s.vm().setReport(ApplicationsReport{});
    EXPECT_FALSE(pane->emptyView()->warns());
    EXPECT_EQ(pane->emptyView()->message(), QStringLiteral("No updates available."));
}

TEST(ApplicationsManager, AFailedUpdateOpenShowsWhyUnderTheHeader) {
    ScreenHarness s;
    // The replacement reports failure together with a reason, and the pane is expected to show
    // that reason word for word.
    s.h.services.openUpdate = [](const AvailableUpdate&) {
        return std::make_pair(false, std::string("Unable to open the App Store updates page"));
    };
    // The order matters: the service is replaced first, then make() runs, and only after that do
    // the report, the selection and the view use the view model.
    s.h.make();
    s.vm().setReport(managerReport());
    s.vm().setSelectedUpdateID(s.vm().report().updates[3].id());
    ApplicationsManagerView view(s.vm(), Category::updates);
    layOut(view);
    auto* pane = find<UpdatesDetailPane>(view, "updatesPane");
    QTest::mouseClick(pane->openButton(), Qt::LeftButton);
    shoot(view, kManagerSize, "applications_manager_updates_open_failed");
    EXPECT_TRUE(pane->statusLabel()->isVisible());
    EXPECT_EQ(pane->statusLabel()->text(),
              QStringLiteral("Unable to open the App Store updates page"));
}

// In a dry run the leftovers and uninstall questions say that nothing will move, and their
// buttons start the rehearsal.
TEST(ApplicationsManager, DryRunQuestionsSayNothingMoves) {
    ScreenHarness s;
    // Replaced before make(), as with the update service above, so that the view model works in
    // dry run mode for both halves of the test.
    s.h.services.isDryRun = [] { return true; };
    s.h.make();
    s.vm().setReport(managerReport());
    {
        // The inner block ends the life of this view and its alert before the uninstall view is
        // built on the same view model, so only one of them reacts to each step.
        ApplicationsManagerView view(s.vm(), Category::leftovers);
        auto* pane = find<LeftoversListPane>(view, "leftoversPane");
        ASSERT_NE(pane, nullptr);
        shoot(view, kManagerSize, "applications_manager_leftovers_installers_dry_run");
        // Ticks the first installer. Without a selection the remove button is disabled and the
        // next click would open no question.
        QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {},
                          pane->list()->rowRect(0).center());
        QTest::mouseClick(pane->removeButton(), Qt::LeftButton);
        pictureAlert(pane->alert(), "applications_manager_leftovers_confirmation_dry_run");
        // Only a fragment common to the leftovers and the uninstall question is searched for, so
        // the rest of either wording may change without touching this test.
        EXPECT_TRUE(pane->alert()->informativeText().contains(QStringLiteral("nothing will be")))
            << pane->alert()->informativeText().toStdString();
        bool starts = false;
        for (QAbstractButton* button : pane->alert()->buttons())
            starts |= button->text() == QStringLiteral("Start Dry Run");
        EXPECT_TRUE(starts);
        QTest::keyClick(pane->alert(), Qt::Key_Escape);
        QApplication::processEvents();
    }
    ApplicationsManagerView view(s.vm(), Category::uninstall);
    auto* pane = find<UninstallListPane>(view, "uninstallListPane");
    ASSERT_NE(pane, nullptr);
    // Selects an application in the view model directly, which enables the uninstall button; the
    // view was built beforehand and follows the change.
    s.vm().toggleAppSelection(s.vm().report().applications[0]);
    s.h.drain();
    shoot(view, kManagerSize, "applications_manager_uninstall_dry_run");
    QTest::mouseClick(pane->uninstallButton(), Qt::LeftButton);
    pictureAlert(pane->batchAlert(), "applications_manager_uninstall_batch_confirmation_dry_run");
    EXPECT_TRUE(pane->batchAlert()->informativeText().contains(QStringLiteral("nothing will be")))
        << pane->batchAlert()->informativeText().toStdString();
    QTest::keyClick(pane->batchAlert(), Qt::Key_Escape);
    QApplication::processEvents();
}

TEST(ApplicationsManager, LeftoversPaneStates) {
    ScreenHarness s;
    ApplicationsManagerView view(s.vm(), Category::leftovers);
    auto* pane = find<LeftoversListPane>(view, "leftoversPane");
    ASSERT_NE(pane, nullptr);
    shoot(view, kManagerSize, "applications_manager_leftovers_empty");
    EXPECT_EQ(pane->emptyLabel()->text(), QStringLiteral("No removable installer files found."));
    // Without a report the menu reads "None" and its first entry is disabled, as is the remove
    // button: there is nothing to select and nothing to remove.
    EXPECT_EQ(pane->selectMenu()->spec().value, QStringLiteral("None"));
    EXPECT_FALSE(pane->selectMenuItems()->actions()[0]->isEnabled());
    EXPECT_FALSE(pane->removeButton()->isEnabled());

    s.vm().setReport(managerReport());
    shoot(view, kManagerSize, "applications_manager_leftovers_installers");
    // A click anywhere on the row ticks it once.
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {},
                      pane->list()->rowRect(0).center());
    EXPECT_EQ(s.vm().selectedLeftoversCount(), 1);
    // One installer of about 50,000,000 bytes is ticked, so the footer holds the count 1 and the
    // size 50 MB with a middle dot between them.
    EXPECT_EQ(pane->footerLabel()->text(), QStringLiteral("Selected 1 \u00B7 50 MB"));
    QTest::mouseClick(pane->removeButton(), Qt::LeftButton);
    pictureAlert(pane->alert(), "applications_manager_leftovers_confirmation");
    EXPECT_EQ(pane->alert()->text(), QStringLiteral("Remove 1 item?"));
    QTest::keyClick(pane->alert(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(s.vm().leftoversRemoveConfirmPresented());

    // Escape withdrew the question but left the tick in place. The question is raised again
    // through the view model and the removal started directly, without going through the buttons
    // of the alert.
    s.vm().setLeftoversRemoveConfirmPresented(true);
    s.vm().removeSelectedLeftovers();
    shoot(view, kManagerSize, "applications_manager_leftovers_removing");
    // The removal has been started but stays pending until drain() runs, which is what lets the
    // test see and picture the state in between, with the button disabled against a second start.
    EXPECT_EQ(pane->removeButton()->text(), QStringLiteral("Removing..."));
    EXPECT_FALSE(pane->removeButton()->isEnabled());
    s.h.drain();
    shoot(view, kManagerSize, "applications_manager_leftovers_summary");
    EXPECT_TRUE(pane->summaryLabel()->isVisible());
    // A short outcome keeps its place between the selection and Remove.
    EXPECT_EQ(pane->summaryLabel()->objectName(), QStringLiteral("leftoversRemoveSummary"));
    EXPECT_FALSE(pane->summaryLabel()->isCut());
    // Four installers were loaded and one was removed, so the report itself must now hold three;
    // checking the summary alone would not show that.
    EXPECT_EQ(s.vm().report().installers.size(), 3u);

    s.vm().setLeftoversSidebar(Sidebar::orphans);
    shoot(view, kManagerSize, "applications_manager_leftovers_orphans");
    EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("App Leftovers"));
}

TEST(ApplicationsManager, ExtensionsPaneStates) {
    ScreenHarness s;
    ApplicationsManagerView view(s.vm(), Category::extensions);
    auto* pane = find<ExtensionsListPane>(view, "extensionsPane");
    ASSERT_NE(pane, nullptr);
    shoot(view, kManagerSize, "applications_manager_extensions_empty");
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("Items: 0 \u00B7 0 B"));
    EXPECT_TRUE(pane->emptyLabel()->isVisible());

    s.vm().setReport(managerReport());
    shoot(view, kManagerSize, "applications_manager_extensions_all");
    EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("All Extensions"));
    // Of the four extensions only Verb.component is an audio unit, and it lies under /Library. The
    // filter thus leaves a single row that is also a system item.
    s.vm().setExtensionsKindFilter(ExtensionKind::audioUnit);
    shoot(view, kManagerSize, "applications_manager_extensions_system_item");
    EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("Audio Components"));
    // An assertion and not an expectation, because the next line and the row menu read row 0,
    // which has to exist.
    ASSERT_EQ(s.vm().extensionList().size(), 1);
    EXPECT_TRUE(s.vm().extensionList().at(0).isSystemLocation);

    QMenu* menu = pane->makeRowMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Show in Finder"));
    // The menu holds two commands with a separator between them, so the command that moves the
    // item to the Trash is at index 2.
    menu->actions()[2]->trigger();
    pictureAlert(pane->alert(), "applications_manager_extensions_confirmation");
    EXPECT_EQ(pane->alert()->text(), QStringLiteral("Move \"Verb.component\" to Trash?"));
    QTest::keyClick(pane->alert(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(s.vm().extensionRemovalConfirmPresented());
    // Nothing may be waiting in the background queue after the cancel. This is stronger than the
    // flag alone, since a removal could have been queued although the question is gone.
    EXPECT_TRUE(s.h.background.empty());
}

TEST(ApplicationsManager, SidebarsWithAHoveredButton) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    for (Category category : {Category::uninstall, Category::leftovers, Category::extensions}) {
        // A new stage for each category. The view is a child of the stage and is deleted with it
        // at the end of the pass, so the bare new below needs no delete.
        kit::testing::Stage stage(kManagerSize, ThemeColor::applications);
        auto* layout = new QVBoxLayout(&stage);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new ApplicationsManagerView(s.vm(), category, {}, &stage);
        layout->addWidget(view);
        stage.show();
        QApplication::processEvents();
        auto* sidebar = view->middlePane()->findChild<QWidget*>(QStringLiteral("managerSidebar"));
        ASSERT_NE(sidebar, nullptr);
        // The uninstall filters light up under the pointer; the leftovers rows and the
        // extension kinds do not, so there the rail's row is the one under it.
        auto* filters = dynamic_cast<FilterSidebar*>(sidebar);
        const bool sidebarHovers = category == Category::uninstall;
        // The cast gives null for a sidebar that is not a FilterSidebar, so the filters are used
        // here only for uninstall, which must have them. The other two categories hover the second
        // row of the rail.
        ManagerPillButton* hovered = sidebarHovers ? filters->buttons()[1] : view->railRows()[1];
        // The pointer is imitated by handing an enter event straight to the widget, so the hover
        // does not depend on where a real pointer stands. sendEvent delivers it before it returns.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(hovered, &enter);
        // Where the sidebar has filter buttons that should not light up, one of them gets the same
        // event. Without it the check for zero opacity below would pass even if the buttons did
        // react.
        if (filters != nullptr && !sidebarHovers)
            QApplication::sendEvent(filters->buttons()[1], &enter);
        // The hover fades in on the shared frame clock. Moving the clock by hand brings the fade
        // to its end, so the opacity is read at its final value without waiting in real time.
        kit::FrameClock::shared().advance(1);
        EXPECT_NEAR(hovered->fillOpacity(), 0.06, 1e-9);
        if (filters != nullptr && !sidebarHovers) {
            EXPECT_EQ(filters->buttons()[1]->fillOpacity(), 0) << "kind buttons have no hover";
        }
        kit::testing::saveArtifact(
            kit::testing::picture(stage),
            "applications_manager_sidebar_hover_" + std::to_string(static_cast<int>(category)));
    }
}

TEST(ApplicationsManager, AnUpdateCheckBoxSaysWhatAClickOnItDoes) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    s.vm().setSelectedUpdateIDs({s.vm().report().updates[0].id()});
    ApplicationsManagerView view(s.vm(), Category::updates);
    layOut(view);
    auto* pane = find<UpdatesDetailPane>(view, "updatesPane");
    ASSERT_NE(pane, nullptr);
    // toolTipAt() and clickRow() take a row and a point measured from the corner of that row,
    // unlike the mouse clicks elsewhere, which use viewport coordinates. One point therefore
    // serves rows 0 and 1.
    const QPoint box(24, pane->list()->rowRect(0).height() / 2);
    EXPECT_EQ(pane->list()->toolTipAt(0, box), QStringLiteral("Deselect this update"));
    EXPECT_EQ(pane->list()->toolTipAt(1, box), QStringLiteral("Select this update"));
    // The rest of the row is the row's, not the box's.
    const QString rest = pane->list()->toolTipAt(1, box + QPoint(120, 0));
    // The point is moved 120 pixels to the right, to x = 144, which is outside the box but still
    // in the same row.
    EXPECT_NE(rest, QStringLiteral("Select this update"));
    // A click where the tooltip is shown toggles the box, and the tooltip follows.
    pane->list()->clickRow(1, box);
    EXPECT_EQ(pane->list()->toolTipAt(1, box), QStringLiteral("Deselect this update"));
}

TEST(ApplicationsManager, TheUpdatesAndLeftoversCountItemsInTheirOwnWords) {
    // A table that words the two counts apart shows which key each menu reads.
    brivane::testing::TempDir resources;
    resources.write("Localizable.json",
                    R"({"applications.selection.item_count": {"one": "%lld chosen",)"
                    R"( "other": "%lld chosen"},)"
                    R"( "applications.manager.selection.item_count": "%lld apps"})");
    // Has to be in force before the harness and the views are built, so that their texts come from
    // this table. Being declared after the directory, it is also destroyed first, while the files
    // of the table still exist.
    platform::ScopedMainBundle bundle{platform::Bundle(resources.path())};
    ScreenHarness s;
    s.vm().setReport(managerReport());
    // The three selections have different sizes on purpose: two updates, one application and one
    // installer. The updates and leftovers menus must both say "chosen", and the numbers 2 and 1
    // show that each counts its own selection.
    s.vm().setSelectedUpdateIDs({s.vm().report().updates[0].id(), s.vm().report().updates[1].id()});
    s.vm().toggleAppSelection(s.vm().report().applications[0]);
    s.vm().setLeftoversSidebar(Sidebar::installers);
    s.vm().toggleInstallerSelection(s.vm().report().installers[0].url);
    struct Case {
        Category category;
        const char* menu;
        const char* value;
    };
    // The uninstall menu reads the other key, whose text has no plural forms, hence "1 apps". If
    // all three menus shared one key, at least one of these cases would fail.
    for (const Case& c : {Case{Category::updates, "updatesSelectMenu", "2 chosen"},
                          Case{Category::leftovers, "leftoversSelectMenu", "1 chosen"},
                          Case{Category::uninstall, "uninstallSelectMenu", "1 apps"}}) {
        ApplicationsManagerView view(s.vm(), c.category);
        auto* menu = find<kit::ManagerMenuButton>(view, c.menu);
        ASSERT_NE(menu, nullptr) << c.menu;
        EXPECT_EQ(menu->spec().value.toStdString(), c.value) << c.menu;
    }
}

// The pane's rows with the keyboard's ring on the current one: the stage of `shoot` takes
// the focus away, so the list is given it back and drawn on its own.
void pictureRowRing(QWidget& view, ManagerRowList& list, const std::string& name) {
    // A widget can hold the keyboard focus only in the active window, so the window is activated
    // before the list is given the focus.
    QApplication::setActiveWindow(&view);
    // The reason matters: the ring is meant for the keyboard, so the focus is given as if the Tab
    // key had brought it.
    list.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(list.showsFocusRing(list.currentIndex().row())) << name;
    kit::testing::saveArtifact(list.grab().toImage(), name);
}

TEST(ApplicationsManager, ExtensionRowsOfferTheirActionsToTheMouseAndTheKeyboard) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    ApplicationsManagerView view(s.vm(), Category::extensions);
    layOut(view);
    QApplication::setActiveWindow(&view);
    auto* pane = find<ExtensionsListPane>(view, "extensionsPane");
    ASSERT_NE(pane, nullptr);
    ManagerRowList* list = pane->list();
    // Collects the texts of the commands and leaves out separators, so the comparison depends on
    // the commands and their order and not on how the menu is divided.
    const auto actionTexts = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    };
    const QStringList both{QStringLiteral("Show in Finder"), QStringLiteral("Move to Trash")};

    // A click anywhere on the row, its size and its chevron included.
    for (int x : {40, 300, list->rowRect(1).width() - 40}) {
        // The three points lie near the left edge, on the body of the row and 40 pixels from its
        // right edge. Each has to open the same menu, so no part of the row may be dead.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(x, list->rowRect(1).center().y()));
        QApplication::processEvents();
        ASSERT_NE(pane->shownRowMenu(), nullptr) << x;
        EXPECT_TRUE(pane->shownRowMenu()->isVisible());
        EXPECT_EQ(actionTexts(pane->shownRowMenu()), both);
        // The menu is closed after each click; otherwise the next pass could find this one still
        // open and pass without the click having opened anything.
        pane->shownRowMenu()->close();
        QApplication::processEvents();
    }

    // The keyboard: Tab brings the focus and its ring to the first row; Down, then Return
    // opens the menu on its first action; Down and Return ask to move the item.
    list->clearFocus();
    // Makes the first row current while the list lacks the focus. This separates the two
    // conditions of the ring: being the current row is not enough.
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_FALSE(list->showsFocusRing(0)) << "no ring without the focus";
    list->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(list->showsFocusRing(0));
    // One press moves the ring from row 0 to row 1. Both rows are checked, because the old row
    // must also give the ring up.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(list->showsFocusRing(1));
    EXPECT_FALSE(list->showsFocusRing(0));
    // The pointer goes to row 2 while the keyboard stays on row 1, so the picture shows the hover
    // and the focus on different rows.
    kit::testing::movePointer(*list->viewport(), list->rowRect(2).center());
    QApplication::processEvents();
    shoot(view, kManagerSize, "applications_manager_extensions_focus_and_hover");
    pictureRowRing(view, *list, "applications_manager_extensions_row_ring");
    // Taking the pictures disturbs the focus, so the list gets it back and row 1 is made current
    // again before the keys are pressed. The later check of the removal target depends on that
    // row.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    QMenu* menu = pane->shownRowMenu();
    ASSERT_NE(menu, nullptr);
    // A menu opened from the keyboard starts with its first command active, so Return works at
    // once. value(0) gives null for an empty list where an index would be out of range.
    EXPECT_EQ(menu->activeAction(), menu->actions().value(0));
    kit::testing::saveArtifact(menu->grab().toImage(), "applications_manager_extensions_row_menu");
    // One press of Down is enough, because a menu skips its separator when it is moved through
    // with the keys.
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("Move to Trash"));
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(s.vm().extensionRemovalConfirmPresented());
    // The request must carry the item of the focused row, row 1, and not the one under the
    // pointer, row 2.
    EXPECT_EQ(s.vm().extensionRemovalTarget()->id, s.vm().extensionList().at(1).id);
    // Withdraws the question left by the keys above, so the last part starts from a list without a
    // pending request.
    s.vm().cancelExtensionRemoval();
    // Space opens it too.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_NE(pane->shownRowMenu(), nullptr);
    EXPECT_EQ(actionTexts(pane->shownRowMenu()), both);
    pane->shownRowMenu()->close();
}

TEST(ApplicationsManager, LeftoverRowsShowWhereThePointerAndTheKeyboardAre) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    s.vm().setLeftoversSidebar(Sidebar::orphans);
    ApplicationsManagerView view(s.vm(), Category::leftovers);
    layOut(view);
    QApplication::setActiveWindow(&view);
    auto* pane = find<LeftoversListPane>(view, "leftoversPane");
    ASSERT_NE(pane, nullptr);
    ManagerRowList* list = pane->list();
    // Taken before the list has the focus or the pointer, as the reference for the two comparisons
    // below.
    const QImage before = list->viewport()->grab().toImage();
    list->setFocus(Qt::TabFocusReason);
    kit::testing::movePointer(*list->viewport(), list->rowRect(2).center());
    QApplication::processEvents();
    // The pointer is on row 2 and the ring on row 0, which is current without having been set.
    // Hover and focus are thus kept apart, and each can be checked on a row of its own.
    EXPECT_EQ(list->hoveredRow(), 2);
    EXPECT_TRUE(list->showsFocusRing(0));
    const QImage after = list->viewport()->grab().toImage();
    // Reads one pixel at the given x, halfway down a row. Both pictures use the same rectangles,
    // so any difference comes from the drawing and not from a moved row.
    const auto rowPixel = [&](const QImage& image, int row, int x) {
        return kit::testing::colorAt(image, QPoint(x, list->rowRect(row).center().y()));
    };
    // The lit row is brighter in its empty middle; the ring marks the focused row's edge.
    const int middle = list->rowRect(2).width() / 2 + 100;
    EXPECT_GT(kit::testing::brightness(rowPixel(after, 2, middle)),
              kit::testing::brightness(rowPixel(before, 2, middle)));
    // 4 pixels from the left lies at the edge of the focused row, where the ring runs. Only a
    // difference is required, not a particular colour.
    EXPECT_NE(rowPixel(after, 0, 4), rowPixel(before, 0, 4));
    shoot(view, kManagerSize, "applications_manager_leftovers_focus_and_hover");
    pictureRowRing(view, *list, "applications_manager_leftovers_row_ring");
    // The row is one toggle: Space on the focused row ticks it, a click on its name too.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(s.vm().selectedLeftoversCount(), 1);
    // The point lies in the row after the ticked one, over its name and not its box. The count
    // rises from 1 to 2, so the click adds a tick and keeps the one that Space made.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(130, list->rowRect(1).top() + 18));
    EXPECT_EQ(s.vm().selectedLeftoversCount(), 2);
}

TEST(ApplicationsManager, ADisabledPrimaryButtonReadsAsDisabled) {
    ScreenHarness s;
    s.vm().setReport(managerReport());
    ApplicationsManagerView view(s.vm(), Category::leftovers);
    layOut(view);
    auto* pane = find<LeftoversListPane>(view, "leftoversPane");
    ApplicationsPrimaryButton* remove = pane->removeButton();
    // The button has to start disabled, or the first picture would not be of the state this test
    // compares.
    ASSERT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->cursor().shape(), Qt::ArrowCursor);
    const QImage disabled = remove->grab().toImage();
    // Ticking the first installer is what enables the button. The same button is grabbed before
    // and after, so its size is the same in both pictures and the means can be compared.
    pane->list()->clickRow(0, {40, 20});
    ASSERT_TRUE(remove->isEnabled());
    EXPECT_EQ(remove->cursor().shape(), Qt::PointingHandCursor);
    const QImage enabled = remove->grab().toImage();
    // The white face shows at half strength over the dark pane.
    const auto meanBrightness = [](const QImage& image) {
        // A wide integer, because the sum runs over every pixel. Dividing by the number of pixels
        // gives a mean that does not depend on the size of the picture.
        long long sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += kit::testing::brightness(QColor(image.pixel(x, y)));
        return static_cast<double>(sum) / (image.width() * image.height());
    };
    // The margin asks for a clear difference: with a mean of 200 when enabled, the disabled button
    // has to stay below 160.
    EXPECT_LT(meanBrightness(disabled), 0.8 * meanBrightness(enabled));
}

// Leftovers that fail to move, each named with why; `count` of them.
struct FailingLeftovers {
    // Declared before the harness and therefore destroyed after it, so the files exist as long as
    // the view model that refers to them.
    brivane::testing::TempDir dir;
    ScreenHarness s;

    // Runs the whole removal inside the constructor, so a test receives a view model that already
    // holds the failed outcome. A given name replaces the standard one, and the index keeps
    // several files distinct.
    FailingLeftovers(int count, const std::string& longName = {}) {
        // Ignores the path it is asked to move and fails with the same error each time, so every
        // selected item ends up as a failure.
        s.h.services.moveToTrash = [](const std::string&,
                                      const std::optional<platform::ExpectedEntry>&) {
            platform::TrashResult result;
            result.error = "denied";
            result.errorNumber = EACCES;
            return result;
        };
        s.helperWantsAnAdministrator();
        ApplicationsReport report = managerReport();
        // Drops the four installers of the shared report, whose paths are invented, so that the
        // number of failures equals the count asked for.
        report.installers.clear();
        for (int i = 0; i < count; ++i) {
            InstallerArtifact installer;
            const std::string name =
                (longName.empty() ? "Installer " + std::to_string(i) + " of the suite"
                                  : longName + std::to_string(i)) +
                ".dmg";
            // Each installer is a real file in the temporary directory, and the report takes the
            // path that the write returns.
            installer.url = platform::FileURL(dir.write(name, "x"));
            installer.id = installer.url;
            installer.size = 1'000'000;
            report.installers.push_back(installer);
        }
        // The steps build on one another: the report supplies the items, the sidebar decides which
        // leftovers are meant, selecting all ticks them, and the removal works on the ticks. Only
        // after drain() is there an outcome to show.
        s.vm().setReport(report);
        s.vm().setLeftoversSidebar(Sidebar::installers);
        s.vm().selectAllLeftovers();
        s.vm().removeSelectedLeftovers();
        s.h.drain();
    }
};

TEST(ApplicationsManager, ARemovalsOutcomeStaysInsideThePane) {
    struct Case {
        int failures;
        int width;
        std::string name;
    };
    // One failure and eight failures at two widths cover a short and an overlong outcome. The last
    // case puts a right-to-left override and a line break into the file name, characters that
    // could otherwise reorder or split the shown text.
    for (const Case& c : {Case{1, 1280, ""}, Case{1, 960, ""}, Case{8, 1280, ""}, Case{8, 960, ""},
                          Case{1, 960, "evil\u202Egpj.exe\nsecond line "}}) {
        FailingLeftovers run(c.failures, c.name);
        ASSERT_TRUE(run.s.vm().leftoversRemoveSummary().has_value());
        ApplicationsManagerView view(run.s.vm(), Category::leftovers);
        const std::string picture = "applications_manager_leftovers_failed_" +
                                    std::to_string(c.failures) + "_" + std::to_string(c.width) +
                                    (c.name.empty() ? "" : "_bidi_name");
        const QImage image = shoot(view, {c.width, 800}, picture);
        // Widths are compared in device-independent pixels, so the check also holds on a display
        // with a higher pixel ratio. Text that refused to shrink would force the view, and with it
        // the picture, beyond the requested width.
        EXPECT_EQ(image.deviceIndependentSize().width(), c.width)
            << picture << ": the pane pushed the stage wider";
        auto* pane = find<LeftoversListPane>(view, "leftoversPane");
        StatusLines* summary = pane->summaryLabel();
        EXPECT_TRUE(summary->isVisible());
        // The summary and the button may sit in different parents, so both rectangles are brought
        // into the coordinates of the pane before they are compared.
        const QRect inPane(summary->mapTo(pane, QPoint(0, 0)), summary->size());
        EXPECT_LE(inPane.right(), pane->width()) << picture;
        // A failed item is a line of its own: the outcome goes under the row, clear of Remove.
        const QRect remove(pane->removeButton()->mapTo(pane, QPoint(0, 0)),
                           pane->removeButton()->size());
        // The object name tells which of the two places the outcome took. The short outcome of the
        // earlier test used the name without "Lines", beside the button.
        EXPECT_EQ(summary->objectName(), QStringLiteral("leftoversRemoveSummaryLines")) << picture;
        EXPECT_GE(inPane.top(), remove.bottom()) << picture;
        EXPECT_GE(inPane.left(), 28) << picture;
        // Asks for the lines as they are broken at the actual width. However many items failed,
        // there may be at most three.
        const QStringList lines = summary->lines(summary->width());
        EXPECT_LE(lines.size(), 3) << picture;
        const QFontMetricsF metrics(summary->font());
        for (const QString& line : lines) {
            // Font metrics are fractional while widget widths are whole pixels, hence the half
            // pixel of tolerance.
            EXPECT_LE(metrics.horizontalAdvance(line), summary->width() + 0.5) << picture;
            EXPECT_FALSE(line.contains(QChar(0x202E))) << picture;
        }
        // The tooltip exists exactly when the text was cut: a cut text must offer the rest there,
        // and a complete one must not repeat itself.
        EXPECT_EQ(summary->toolTip().isEmpty(), !summary->isCut()) << picture;
        if (c.failures == 8) {
            EXPECT_TRUE(summary->isCut()) << picture;
            // Eight failures do not fit into three lines, so the last line ends in an ellipsis.
            // The tooltip has a limit too: it names five items and sums up the other three as "and
            // 3 more".
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << picture;
            EXPECT_TRUE(summary->toolTip().contains(QStringLiteral("and 3 more"))) << picture;
        }
        // Only the wide pane promises to show a single failure in full; in the narrow one it may
        // be cut, and the tooltip rule above covers that.
        if (c.failures == 1 && c.width == 1280) {
            EXPECT_FALSE(summary->isCut()) << "one failure shows whole: " << picture;
        }
        // The height is limited to three lines with 2 pixels added to each, rounded up. With a
        // line spacing of 15 that is 3 * 17 = 51 pixels.
        EXPECT_LE(summary->heightForWidth(summary->width()),
                  std::ceil(3 * (metrics.lineSpacing() + 2)))
            << picture;
    }
}

TEST(ApplicationsManager, AnExtensionThatNeedsAnAdministratorSaysSo) {
    ScreenHarness s;
    s.helperWantsAnAdministrator();
    ApplicationsReport report = managerReport();
    // Puts a right-to-left override into the name before the report is set, and the same changed
    // item is passed to the request, so the failure text is built from a name containing it.
    report.extensions[1].displayName = "Verb \u202Etnenopmoc.exe";
    s.vm().setReport(report);
    // Asks and confirms through the view model, without an alert. The outcome is stored there once
    // drain() has run, so both views built afterwards can show the same one.
    s.vm().requestExtensionRemoval(report.extensions[1]);
    s.vm().trashExtension();
    s.h.drain();
    for (int width : {1280, 960}) {
        ApplicationsManagerView view(s.vm(), Category::extensions);
        const QImage image =
            shoot(view, {width, 800},
                  "applications_manager_extensions_administrator_needed_" + std::to_string(width));
        EXPECT_EQ(image.deviceIndependentSize().width(), width);
        auto* pane = find<ExtensionsListPane>(view, "extensionsPane");
        StatusLines* status = pane->statusLabel();
        EXPECT_TRUE(status->isVisible());
        // The reason has to be at the end of the text, so a long name in front of it must not push
        // it out.
        EXPECT_TRUE(status->text().endsWith(QStringLiteral("an administrator is needed")));
        EXPECT_FALSE(status->text().contains(QChar(0x202E)));
        // Maps the right edge of the status into the pane. It has to keep 28 pixels of margin at
        // both widths, the same distance the leftovers outcome keeps on the left.
        EXPECT_LE(status->mapTo(pane, QPoint(status->width(), 0)).x(), pane->width() - 28);
    }
}

}  // namespace
}  // namespace brivane::apps_ui
