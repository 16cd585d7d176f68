/*
 * Drives the uninstall list view over a view model and checks the rows it builds and what clicks
 * on them do. The tests install apps in a ScreenHarness, put any selection and expansion in place
 * on the view model, and only then make the view and read state back from both. A click needs a
 * row number, found in two steps: positionOf gives an app's place in the list, and lineOf turns
 * that place and a kind of entry into a row. Rows shift when detail lines come or go, so they are
 * looked up again after such a change.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/kit/spinner.h"
#include "applications/ui/uninstall_list_view.h"
#include "apps_ui_support.h"

namespace brivane::apps_ui {
namespace {

using testing::makeApp;
using testing::ScreenHarness;
using testing::shoot;
using CertKind = ApplicationModel::CertKind;
using Kind = UninstallListEntry::Kind;

// One app per certificate kind, then Zero. The tests index the result directly, so the order
// matters: apps[0] is appleSystem, apps[4] is other and apps[7] is Zero. The name is part of the
// path, which keeps the URL that positionOf compares unique.
std::vector<ApplicationModel> listApps() {
    const CertKind kinds[] = {CertKind::appleSystem,
                              CertKind::appleDistribution,
                              CertKind::appleDevelopment,
                              CertKind::developerID,
                              CertKind::other,
                              CertKind::unsignedCert,
                              CertKind::unknown};
    std::vector<ApplicationModel> apps;
    int i = 0;
    for (const CertKind kind : kinds) {
        const std::string name =
            std::string(1, static_cast<char>('A' + i)) + "pp " + std::string(rawValue(kind));
        ApplicationModel app =
            makeApp(name, "/home/u/Applications/" + name + ".app", 1'000'000 * (i + 1),
                    {{"/home/u/Library/Caches/com.test." + std::to_string(i), 20'000},
                     {"/home/u/Library/Preferences/com.test." + std::to_string(i) + ".plist", 0}});
        app.resources[1].kind = AppResource::Kind::preference;
        app.certKind = kind;
        // Indexes 0, 2, 4 and 6 get a vendor with markup in it, so a row that took the text as
        // rich text would look different.
        if (i % 2 == 0)
            app.vendor = "Vendor <b>" + std::to_string(i) + "</b>";
        if (i == 3)
            app.lastUsedDate = platform::WallTime(std::chrono::seconds(1'700'000'000));
        apps.push_back(app);
        ++i;
    }
    // Has neither size nor resources, for the detail that has nothing to list.
    apps.push_back(makeApp("Zero", "/home/u/Applications/Zero.app", 0));
    return apps;
}

// The application's position in the list the view model shows.
int positionOf(ApplicationsViewModel& vm, const ApplicationModel& app) {
    for (int i = 0; i < vm.uninstallList().size(); ++i)
        if (vm.uninstallList().app(i).url == app.url)
            return i;
    return -1;
}

// Gives the first row at or after from that has this kind and belongs to the app at this list
// position, or -1 when there is none.
int lineOf(UninstallListView& view, Kind kind, int app, int from = 0) {
    for (int row = from; row < view.items().rowCount(); ++row)
        if (view.items().entry(row).kind == kind && view.items().entry(row).app == app)
            return row;
    return -1;
}

TEST(UninstallList, RowsInEverySelectionAndCertificateState) {
    ScreenHarness s;
    const auto apps = listApps();
    s.install(apps);
    s.vm().toggleAppSelection(apps[0]);
    s.vm().toggleAppSelection(apps[1]);
    // Toggles one of the two resources of an app just selected, which is what makes its state
    // mixed.
    s.vm().toggleResourceSelection(apps[1].resources[0].url.path(), apps[1]);
    UninstallListView view(s.vm());
    shoot(view, {960, 560}, "applications_uninstall_rows");
    // Seven certificate kinds and Zero, none of them expanded, take one row each: 7 + 1 = 8.
    ASSERT_EQ(view.items().rowCount(), 8);
    EXPECT_EQ(s.vm().appSelectionState(apps[1]), UninstallSelectionState::mixed);
    // A tap on a mixed row makes it selected, not unselected.
    const int mixed = lineOf(view, Kind::app, positionOf(s.vm(), apps[1]));
    view.clickLine(mixed, QPoint(100, 20));
    EXPECT_EQ(s.vm().appSelectionState(apps[1]), UninstallSelectionState::selected);
    // The chevron expands; the rest of the row ticks.
    const int row = lineOf(view, Kind::app, positionOf(s.vm(), apps[2]));
    view.clickLine(row, QPoint(view.lineRect(row).width() - 30, 20));
    EXPECT_EQ(s.vm().expandedRows().count(apps[2].url.path()), 1u);
    EXPECT_EQ(s.vm().appSelectionState(apps[2]), UninstallSelectionState::unselected);
}

TEST(UninstallList, DetailSelectedUnselectedMixedCalculatingAndEmpty) {
    ScreenHarness s;
    auto apps = listApps();
    apps[4].resources[0].size = 0;  // nothing sized yet: its sizes are worked out
    s.install(apps);
    s.vm().toggleAppSelection(apps[0]);
    s.vm().toggleRowExpansion(apps[0].url.path());  // selected: no hint
    s.vm().toggleRowExpansion(apps[4].url.path());  // unselected: hint, dimmed
    s.vm().toggleRowExpansion(apps[7].url.path());  // no resources
    UninstallListView view(s.vm());
    shoot(view, {960, 900}, "applications_uninstall_detail_calculating");
    const int first = positionOf(s.vm(), apps[0]);
    const int fifth = positionOf(s.vm(), apps[4]);
    const int zero = positionOf(s.vm(), apps[7]);
    const int calculating = lineOf(view, Kind::resolving, fifth);
    EXPECT_NE(calculating, -1) << "its sizes are not known yet";
    // The calculating line's spinner turns on the frame clock, once a second.
    const auto spinners = view.shownSpinners();
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_TRUE(view.lineRect(calculating).contains(spinners[0]->geometry()));
    EXPECT_EQ(spinners[0]->x(), 76);
    // Each pair is a step of the clock and the phase expected since the start: 0.25, then 0.25 +
    // 0.5 = 0.75, then 1.0, a full turn that wraps to 0.
    const std::pair<double, double> turns[] = {{0.25, 0.25}, {0.5, 0.75}, {0.25, 0.0}};
    const double start = spinners[0]->phase();
    for (const auto& [advance, phase] : turns) {
        kit::FrameClock::shared().advance(advance);
        // Adding 1 keeps the argument of fmod from going negative once the phase has wrapped: from
        // a start of 0.5, a phase of 0.25 gives 0.75 and not -0.25.
        EXPECT_NEAR(std::fmod(spinners[0]->phase() - start + 1, 1.0), phase, 1e-6) << advance;
    }
    EXPECT_NE(lineOf(view, Kind::empty, zero), -1);
    EXPECT_NE(lineOf(view, Kind::hint, fifth), -1);
    EXPECT_EQ(lineOf(view, Kind::hint, first), -1);

    // Keep the cache of the first app: its Other group becomes mixed.
    s.h.drain();
    // The positions first and fifth are still used after the drain, so the order of the apps must
    // not change as sizes arrive; only the rows are looked up afresh.
    EXPECT_EQ(lineOf(view, Kind::resolving, fifth), -1);
    EXPECT_TRUE(view.shownSpinners().empty()) << "no calculating line, no spinner";
    // Starting two below the header skips the line right under it, so the click lands on a later
    // resource.
    const int resource = lineOf(view, Kind::resource, first, lineOf(view, Kind::header, first) + 2);
    ASSERT_NE(resource, -1);
    view.clickLine(resource, QPoint(100, 10));
    EXPECT_EQ(s.vm().appSelectionState(apps[0]), UninstallSelectionState::mixed);
    shoot(view, {960, 900}, "applications_uninstall_detail_mixed");

    // The unselected app's groups take no clicks.
    const int header = lineOf(view, Kind::header, fifth);
    // A copy, since auto drops any reference, so the comparison is with the state before the
    // click.
    const auto before = s.vm().deselectedResources();
    view.clickLine(header, QPoint(100, 10));
    EXPECT_EQ(s.vm().deselectedResources(), before);
    EXPECT_EQ(s.vm().selectedForUninstall().count(apps[4].url.path()), 0u);
}

TEST(UninstallList, ViewsOnlyPaintTheLinesInSight) {
    ScreenHarness s;
    std::vector<ApplicationModel> apps;
    for (int i = 0; i < 2000; ++i)
        apps.push_back(
            makeApp("App" + std::to_string(i), "/A/App" + std::to_string(i) + ".app", i));
    s.install(apps);
    UninstallListView view(s.vm());
    shoot(view, {960, 600}, "applications_uninstall_many");
    EXPECT_EQ(view.items().rowCount(), 2000);
    // The search covers the whole tree under the view, so one widget per row would give at least
    // 2000.
    EXPECT_TRUE(view.findChildren<QWidget*>().size() < 10u) << "no widget per row";
}

}  // namespace
}  // namespace brivane::apps_ui
