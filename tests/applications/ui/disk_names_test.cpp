// Names from disk on the applications screens: every place that draws one shows its bidi
// controls and line breaks visibly, and every place that makes one a menu item or a button
// keeps its "&" and registers no shortcut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

#include "app/core/app_router.h"
#include "app/kit/disk_text.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/ui/applications_scanning_view.h"
#include "applications/ui/applications_view.h"
#include "applications/ui/uninstall_list_view.h"
#include "applications/ui/uninstall_progress_view.h"
#include "apps_ui_support.h"
#include "support_qt/painted_text.h"

namespace brivane::apps_ui {
namespace {

using brivane::testing::paintedTexts;
using testing::makeApp;
using testing::ScreenHarness;
using testing::shoot;
using Category = ApplicationsManagerCategory;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;

// A right-to-left override that would turn "evil" around, a line break, and an "&".
const std::string kName = "AT&T\u202Eevil\nline";
// The raw name is part of the path as well, so views that show a path are tested along with views
// that show a name. The same string is the key for toggleRowExpansion and for the uninstaller's
// outcome table, so it has to match the application's URL path exactly.
const std::string kPath = "/Applications/" + kName + ".app";

// Expected texts are built with the kit's own nameText, so they follow its format. The first test
// also compares the start with a literal, so a nameText that changed nothing would not pass
// unnoticed.
QString shown() {
    return kit::nameText(kName);
}

// Holds one item of each kind, all carrying kName, so row 0 of any pane is the item under test.
ApplicationsReport diskNamesReport() {
    ApplicationsReport report;
    // The single cache resource gives the application something to expand; its path carries the
    // name too.
    ApplicationModel app =
        makeApp(kName, kPath, 10'000'000, {{"/home/u/Library/Caches/" + kName, 2'000'000}});
    // The vendor repeats the name so that the vendor filter's button has to show it.
    app.vendor = kName;
    report.applications = {app};
    AvailableUpdate update = brivane::testing::makeUpdate(kPath);
    update.displayName = kName;
    update.currentVersion = "1.0";
    update.availableVersion = "2.0";
    report.updates = {update};
    OrphanLeftoverGroup group;
    group.id = "gone";
    group.displayName = kName;
    group.resourceURLs = {platform::FileURL("/home/u/Library/Caches/" + kName)};
    group.totalSize = 1'000;
    report.orphanLeftovers = {group};
    InstallerArtifact installer;
    installer.url = platform::FileURL("/home/u/Downloads/" + kName + ".dmg");
    installer.id = installer.url;
    installer.size = 1'000;
    report.installers = {installer};
    ExtensionItem extension;
    extension.url = platform::FileURL("/home/u/Library/PreferencePanes/" + kName + ".prefPane");
    extension.id = extension.url;
    extension.displayName = kName;
    extension.kind = ExtensionKind::prefPane;
    extension.size = 1'000;
    report.extensions = {extension};
    return report;
}

// Gives the widget its size and lets pending layout and show events run, so that texts read
// afterwards are the settled ones. Unlike shoot, it uses no stage and saves no picture.
void shownAt(QWidget& widget, QSize size) {
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
}

// The name is drawn as its visible form, and never raw: no override, no line break.
void expectDrawnVisibly(const QStringList& texts, const QString& part, const std::string& where) {
    // One text holding the part is enough, but each text is checked for raw characters. With
    // "AT&T<U+202E>evil" and "1.0" the first sets found, the second leaves it set, and both pass
    // the two raw checks.
    bool found = false;
    for (const QString& text : texts) {
        found = found || text.contains(part);
        EXPECT_FALSE(text.contains(QChar(0x202E))) << where << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << where << ": " << text.toStdString();
    }
    // An empty list passes the loop without a single check, so this line is what fails when
    // nothing was drawn.
    EXPECT_TRUE(found) << where << " does not draw " << part.toStdString();
}

TEST(DiskNames, EveryPlaceThatDrawsANameShowsItVisibly) {
    // Painted rows cut a long text; the name's start and its visible override are enough.
    const QString part = shown().left(QStringLiteral("AT&T<U+202E>evil").size());
    // The literal is 16 characters long: 4 for the start, 8 for the visible override and 4 for
    // "evil". It stops before the line break, whose visible form is left to the comparisons with
    // the whole name.
    ASSERT_EQ(part, QStringLiteral("AT&T<U+202E>evil"));

    // One screen to check: the words for failure messages, the steps that bring the view model
    // into the wanted state, and the category to open.
    struct Place {
        const char* where;
        std::function<void(ScreenHarness&)> setUp;
        Category category;
    };
    int shot = 0;
    const Place places[] = {
        {"the uninstall rows, their vendor, an expanded resource and the vendor filter",
         [](ScreenHarness& s) {
             s.vm().toggleAppSelection(s.vm().report().applications[0]);
             s.vm().toggleRowExpansion(kPath);
             s.h.drain();
         },
         Category::uninstall},
        {"the update rows and the update's detail", [](ScreenHarness&) {}, Category::updates},
        {"the installer rows", [](ScreenHarness&) {}, Category::leftovers},
        {"the orphan rows", [](ScreenHarness& s) { s.vm().setLeftoversSidebar(Sidebar::orphans); },
         Category::leftovers},
        {"the extension rows", [](ScreenHarness&) {}, Category::extensions},
    };
    for (const Place& place : places) {
        // A new harness for each place keeps a selection, an expanded row or a sidebar choice from
        // leaking into the next one.
        ScreenHarness s;
        // The report has to come first because a setUp may read applications[0] from it. The view
        // is built last, so it starts from the finished state.
        s.vm().setReport(diskNamesReport());
        s.vm().openManager(place.category);
        place.setUp(s);
        ApplicationsManagerView view(s.vm(), place.category);
        // shoot lends the view to a stage and takes it back before the stage is destroyed, so the
        // stage does not delete this local object. The view is left shown at the same size for the
        // checks below.
        shoot(view, {1280, 800}, "applications_disk_names_" + std::to_string(shot++));
        expectDrawnVisibly(paintedTexts(view), part, place.where);
        // Labels are also checked by their stored text, which covers those that are hidden and so
        // were never painted.
        for (QLabel* label : view.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QChar(0x202E))) << place.where;
        // These two are compared whole, which also covers the line break's visible form and the
        // tail after it.
        if (place.category == Category::updates) {
            auto* name = view.findChild<QLabel*>(QStringLiteral("updateName"));
            auto* vendor = view.findChild<QLabel*>(QStringLiteral("updateVendor"));
            EXPECT_EQ(name->text(), shown());
            EXPECT_EQ(vendor->text(), shown());
        }
    }

    // The uninstall list's tooltips: the application's and a resource's path.
    ScreenHarness s;
    s.vm().setReport(diskNamesReport());
    s.vm().toggleAppSelection(s.vm().report().applications[0]);
    s.vm().toggleRowExpansion(kPath);
    s.h.drain();
    UninstallListView list(s.vm());
    shownAt(list, {900, 400});
    // The cast is unchecked and relies on the list having an UninstallListRowDelegate as its
    // delegate.
    auto* delegate = static_cast<UninstallListRowDelegate*>(list.itemDelegate());
    bool resourceSeen = false;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const QString tip = delegate->toolTip(list.model()->index(row, 0));
        EXPECT_FALSE(tip.contains(QChar(0x202E))) << row;
        // Tooltips are plain text escaped into a tooltip's markup.
        resourceSeen =
            resourceSeen ||
            tip.contains(kit::nameText("/home/u/Library/Caches/" + kName).toHtmlEscaped());
    }
    EXPECT_TRUE(resourceSeen);
    // Row 0 is the application itself; the model's display text must already be the visible form,
    // whatever the delegate paints.
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), shown());

    // The scanning screen's path.
    ScreenHarness scan;
    scan.scanPath = kPath;
    // scanPath has to be set before this, since the scan reports it while it runs. The scan's
    // result is left waiting, so the path is still on the screen.
    scan.scanUntilPath();
    ApplicationsScanningView scanning(scan.vm(), nullptr);
    shownAt(scanning, {1200, 740});
    expectDrawnVisibly({scanning.pathLabel()->text(), scanning.pathLabel()->toolTip()}, part,
                       "the scanning path");
}

TEST(DiskNames, TheUninstallRunShowsTheNameItRemovesAndTheLinesThatFailed) {
    ScreenHarness s;
    // This entry replaces the default of removing everything: the cache file fails and the bundle
    // goes, so the finished run has a failed line to list.
    s.uninstaller.outcomes[kPath] = {
        {"/home/u/Library/Caches/" + kName, testing::Result::failed("busy")},
        {kPath, testing::Result::removed()}};
    s.install({diskNamesReport().applications[0]});
    s.selectAll();
    s.vm().uninstallSelected();
    // Built before the queued work runs, so it shows the run in progress and the name being
    // removed.
    ApplicationsUninstallProgressView running(s.vm());
    shownAt(running, {1200, 740});
    auto* current = running.findChild<QLabel*>(QStringLiteral("applicationsUninstallCurrent"));
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->text().contains(QChar(0x202E)));
    EXPECT_TRUE(current->text().startsWith(QStringLiteral("AT&T<U+202E>")))
        << current->text().toStdString();

    // Ends the run; the second view is then built straight into the finished state.
    s.finish();
    ApplicationsUninstallProgressView done(s.vm());
    shownAt(done, {1200, 740});
    auto* details = done.findChild<QWidget*>(QStringLiteral("applicationsUninstallDetails"));
    ASSERT_NE(details, nullptr);
    // No line may hold raw characters, and at least one must show the name, or an empty details
    // list would pass.
    bool named = false;
    for (QLabel* line : details->findChildren<QLabel*>()) {
        EXPECT_FALSE(line->text().contains(QChar(0x202E))) << line->text().toStdString();
        EXPECT_FALSE(line->text().contains(QLatin1Char('\n'))) << line->text().toStdString();
        named = named || line->text().contains(QStringLiteral("AT&T<U+202E>evil"));
    }
    EXPECT_TRUE(named);
}

TEST(DiskNames, MenusButtonsAndAlertsKeepTheAmpersandAndTakeNoShortcut) {
    const QString doubled = kit::actionText(shown());
    // Guards the comparisons below: if actionText left "AT&T" as it is, they could match while Qt
    // took the "T" as a mnemonic.
    ASSERT_TRUE(doubled.contains(QStringLiteral("AT&&T")));

    ScreenHarness s;
    s.vm().setReport(diskNamesReport());
    s.vm().openManager(Category::uninstall);
    AppRouter router;
    ApplicationsView page(s.vm(), router, nullptr);
    shownAt(page, {1280, 800});
    auto* pane = page.findChild<UninstallListPane*>(QStringLiteral("uninstallListPane"));
    ASSERT_NE(pane, nullptr);

    // The row's menu item.
    QMenu* menu = pane->makeRowMenu(0);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Uninstall ") + doubled);
    EXPECT_TRUE(menu->actions()[0]->shortcut().isEmpty());
    // Qt shows "&&" as one "&" and takes no mnemonic from it.
    EXPECT_EQ(menu->actions()[0]->iconText(), QStringLiteral("Uninstall ") + shown());

    // The vendor filter: a button whose label is the vendor.
    ManagerPillButton* vendor = nullptr;
    // The button is found by its label. The cast gives null for other kinds of button, and those
    // are skipped.
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>())
        if (auto* pill = dynamic_cast<ManagerPillButton*>(button); pill && pill->label() == shown())
            vendor = pill;
    ASSERT_NE(vendor, nullptr) << "no filter button for the vendor";
    // Only the button's text needs the doubled "&", because Qt reads mnemonics from it; the
    // accessible name keeps the single one.
    EXPECT_EQ(vendor->text(), doubled);
    EXPECT_TRUE(vendor->shortcut().isEmpty());
    EXPECT_EQ(vendor->accessibleName(), shown());
    // The pieces are joined before the search, so a name painted in several calls is still found.
    const QStringList painted = paintedTexts(*vendor);
    EXPECT_TRUE(painted.join(QString()).contains(QStringLiteral("AT&T<U+202E>")))
        << painted.join(QStringLiteral("|")).toStdString();

    // The single confirmation's title, and the extension confirmation's.
    menu->actions()[0]->trigger();
    QApplication::processEvents();
    ASSERT_NE(page.singleUninstallAlert(), nullptr);
    EXPECT_EQ(page.singleUninstallAlert()->text(),
              QStringLiteral("Uninstall ") + shown() + QStringLiteral("?"));
    // The pending confirmation is withdrawn before the page moves on to the extensions.
    s.vm().cancelSingleUninstall();
    QApplication::processEvents();

    s.vm().openManager(Category::extensions);
    QApplication::processEvents();
    auto* extensions = page.findChild<ExtensionsListPane*>(QStringLiteral("extensionsPane"));
    ASSERT_NE(extensions, nullptr);
    QMenu* rowMenu = extensions->makeRowMenu(0);
    // The index counts every action of the menu, separators included, so adding an entry above
    // this one shifts it.
    rowMenu->actions()[2]->trigger();
    QApplication::processEvents();
    ASSERT_NE(extensions->alert(), nullptr);
    EXPECT_EQ(extensions->alert()->text(),
              QStringLiteral("Move \"") + shown() + QStringLiteral("\" to Trash?"));
    extensions->alert()->close();
    QApplication::processEvents();
}

TEST(DiskNames, TheExtensionStatusNamesTheItemVisibly) {
    ScreenHarness s;
    // This ends by calling h.make() again, as the harness's constructor does, so it has to come
    // before the report is set on the view model.
    s.helperWantsAnAdministrator();
    ApplicationsReport report = diskNamesReport();
    report.extensions[0].isSystemLocation = true;
    s.vm().setReport(report);
    // Removal takes two steps, the request and then the confirmed move. Draining runs the queued
    // work, so the refusal has arrived before the pane is built.
    s.vm().requestExtensionRemoval(report.extensions[0]);
    s.vm().trashExtension();
    s.h.drain();
    ExtensionsListPane pane(s.vm());
    shownAt(pane, {900, 600});
    EXPECT_EQ(pane.statusLabel()->text(),
              QStringLiteral("Could not move \"") + shown() +
                  QStringLiteral("\" to Trash: an administrator is needed"));
}

}  // namespace
}  // namespace brivane::apps_ui
