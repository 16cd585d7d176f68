/*
 * Covers the list of applications offered for uninstalling: which are shown, in what order, and
 * how the row model behind the table keeps up. Most tests share one report of nine applications,
 * built so that each filter, tie and missing date has an example. The view model filters by
 * sidebar choice and search text, sorts, and feeds the row model, whose rows point into the
 * current report. Checking a row goes the other way and changes the view model's selection. The
 * direction of a sort follows the chosen order until it is set explicitly, and then stays locked,
 * so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::makeApp;
using testing::ViewModelHarness;
using Store = ApplicationModel::Store;

// Eight manageable applications and one that is not (nested), in report order.
ApplicationsReport eightApps() {
    // Taken once so that all the dates below are measured from the same instant.
    const auto now = platform::wallNow();
    const auto daysAgo = [now](int days) { return now - std::chrono::hours(24 * days); };
    ApplicationsReport report;
    auto atlas = makeApp("Atlas", "/Applications/Atlas.app", 500);
    atlas.vendor = "Acme";
    // The sole App Store application. The apple store filter is expected to list all the
    // manageable others, whether their store is developerID or was never set.
    atlas.store = Store::macAppStore;
    atlas.isCodesigned = true;
    atlas.lastUsedDate = daysAgo(1);
    auto beacon = makeApp("Beacon", "/Applications/Beacon.app", 100, {{"/c/beacon", 50}});
    // "lighthouse" occurs in this identifier and not in the name, so a search that finds Beacon
    // proves identifiers are searched too.
    beacon.bundleID = "org.lighthouse.keeper";
    beacon.isCodesigned = true;
    beacon.lastUsedDate = daysAgo(200);
    auto comet = makeApp("Comet", "/Applications/Comet.app", 300);
    comet.vendor = "Acme";
    comet.store = Store::developerID;
    comet.lastUsedDate = daysAgo(10);
    auto delta = makeApp("delta", "/Applications/delta.app", 150);
    delta.isCodesigned = true;
    // Signed and recently used, so being 32-bit is the one thing that makes delta suspect.
    delta.is32BitsOnly = true;
    delta.lastUsedDate = daysAgo(3);
    // The accented name checks both sorting and search, and the missing date places Écho among the
    // undated. It is signed, so the missing date does not make it suspect.
    auto echo = makeApp("Écho", "/Applications/Echo.app", 150);
    echo.vendor = "Sonic";
    echo.isCodesigned = true;
    // Unsigned and never dated, which is enough for the suspect filter. Its vendor is literally
    // "Other", the label that applications without a vendor also fall under.
    auto fable = makeApp("Fable", "/Applications/Fable.app", 900);
    fable.vendor = "Other";
    auto garnet = makeApp("Garnet", "/Applications/Garnet.app", 20);
    garnet.isCodesigned = true;
    garnet.lastUsedDate = daysAgo(181);
    auto helix = makeApp("Helix", "/Volumes/Ext/Atlas.app", 10);
    // Anything keyed by bundle identifier would mix this row up with Atlas; the path is what tells
    // them apart.
    helix.bundleID = atlas.bundleID;  // a second copy of Atlas, renamed
    helix.isCodesigned = true;
    helix.lastUsedDate = daysAgo(2);
    // Lies inside Atlas.app, which makes it unmanageable: the report holds nine applications but
    // the list shows eight.
    auto nested = makeApp("Nested", "/Applications/Atlas.app/Contents/Helpers/Nested.app", 1);
    report.applications = {atlas, beacon, comet, delta, echo, fable, garnet, helix, nested};
    // The unused filter goes by this list, not by the dates above.
    report.unusedApps = {beacon, garnet};
    return report;
}

// Reduces a list to its names in the order given, so one comparison checks both content and order.
std::vector<std::string> names(const std::vector<ApplicationModel>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps)
        out.push_back(app.displayName);
    return out;
}

class UninstallListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.make();
        h.vm->setReport(eightApps());
        // A new view model starts with names running Z to A, so the fixture asks for A to Z.
        // Setting the direction also locks it, which means later changes of order in these tests
        // do not alter it.
        h.vm->setUninstallSortOrder(UninstallSortOrder::name);
        h.vm->setUninstallSortAscending(true);
    }
    ApplicationsViewModel& vm() { return *h.vm; }
    ViewModelHarness h;
};

TEST_F(UninstallListTest, FiltersTimesSearch) {
    using V = std::vector<std::string>;
    struct Case {
        UninstallSidebarFilter filter;
        std::string search;
        V expected;
    };
    // Blanks and tabs around the search text are trimmed but a newline is not, so "\nAtlas" finds
    // nothing. Case is ignored and accents are not: an e followed by a combining accent matches É,
    // a plain "echo" does not. Filter and search apply together, as "lighthouse" within the unused
    // pair leaves Beacon alone.
    const Case cases[] = {
        {UninstallSidebarFilter::all(), "",
         {"Atlas", "Beacon", "Comet", "delta", "Écho", "Fable", "Garnet", "Helix"}},
        // By path: the used second copy of Atlas is not listed.
        {UninstallSidebarFilter::unused(), "", {"Beacon", "Garnet"}},
        {UninstallSidebarFilter::unused(), "lighthouse", {"Beacon"}},
        // Unsigned or 32-bit only, used within 180 days or never recorded.
        {UninstallSidebarFilter::suspect(), "", {"Comet", "delta", "Fable"}},
        {UninstallSidebarFilter::selectedOnly(), "", {}},
        {UninstallSidebarFilter::byStore(Store::macAppStore), "", {"Atlas"}},
        {UninstallSidebarFilter::byStore(Store::apple), "",
         {"Beacon", "Comet", "delta", "Écho", "Fable", "Garnet", "Helix"}},
        {UninstallSidebarFilter::byVendor("Acme"), "", {"Atlas", "Comet"}},
        // No vendor counts as "Other", and so does a vendor of that name.
        {UninstallSidebarFilter::byVendor("Other"), "", {"Beacon", "delta", "Fable", "Garnet", "Helix"}},
        {UninstallSidebarFilter::all(), " \t ", {"Atlas", "Beacon", "Comet", "delta", "Écho", "Fable", "Garnet", "Helix"}},
        {UninstallSidebarFilter::all(), "\nAtlas", {}},
        {UninstallSidebarFilter::all(), "LIGHTHOUSE", {"Beacon"}},
        {UninstallSidebarFilter::all(), "acme", {"Atlas", "Comet"}},
        {UninstallSidebarFilter::all(), "e\u0301cho", {"Écho"}},
        {UninstallSidebarFilter::all(), "echo", {}},
        {UninstallSidebarFilter::byVendor("Acme"), "com", {"Atlas", "Comet"}},
    };
    for (const Case& c : cases) {
        // The cases share one view model, so filter and search are both set each time and nothing
        // carries over from the case before.
        vm().setUninstallSidebarFilter(c.filter);
        vm().setUninstallSearchText(c.search);
        EXPECT_EQ(names(vm().filteredUninstallApps()), c.expected)
            << "filter " << static_cast<int>(c.filter.kind) << " search '" << c.search << "'";
        // The row model has to match the filtered list after every change, not just after the
        // first fill.
        EXPECT_EQ(vm().uninstallList().size(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(vm().uninstallList().checkConsistency(), "");
    }
}

TEST_F(UninstallListTest, SortOrdersInBothDirections) {
    using V = std::vector<std::string>;
    struct Case {
        UninstallSortOrder order;
        bool ascending;
        V expected;
    };
    // Names sort by language rules: by bytes, delta and Écho would both land after Helix.
    // Descending is not the ascending list turned round, since ties keep report order and undated
    // applications stay last; reversing the result would break both.
    const Case cases[] = {
        {UninstallSortOrder::name, true, {"Atlas", "Beacon", "Comet", "delta", "Écho", "Fable", "Garnet", "Helix"}},
        {UninstallSortOrder::name, false, {"Helix", "Garnet", "Fable", "Écho", "delta", "Comet", "Beacon", "Atlas"}},
        // Equal footprints (delta and Écho, Beacon's 100 + 50) keep report order both ways.
        {UninstallSortOrder::size, true, {"Helix", "Garnet", "Beacon", "delta", "Écho", "Comet", "Atlas", "Fable"}},
        {UninstallSortOrder::size, false, {"Fable", "Atlas", "Comet", "Beacon", "delta", "Écho", "Garnet", "Helix"}},
        // Undated last, A to Z, in both directions.
        {UninstallSortOrder::lastUsed, true, {"Beacon", "Garnet", "Comet", "delta", "Helix", "Atlas", "Écho", "Fable"}},
        {UninstallSortOrder::lastUsed, false, {"Atlas", "Helix", "delta", "Comet", "Garnet", "Beacon", "Écho", "Fable"}},
    };
    for (const Case& c : cases) {
        vm().setUninstallSortOrder(c.order);
        // Direction is set after the order because choosing an order can change the direction
        // while it is not locked.
        vm().setUninstallSortAscending(c.ascending);
        EXPECT_EQ(names(vm().filteredUninstallApps()), c.expected)
            << rawValue(c.order) << (c.ascending ? " ascending" : " descending");
    }
}

TEST(UninstallSortDirectionTest, TheOrdersOwnDirectionUntilTheUserSetsOne) {
    ViewModelHarness h;
    auto& vm = h.make();
    vm.setReport(eightApps());
    EXPECT_EQ(vm.uninstallSortOrder(), UninstallSortOrder::name);
    EXPECT_FALSE(vm.uninstallSortAscending()) << "the first list runs Z to A";
    EXPECT_EQ(names(vm.filteredUninstallApps()).front(), "Helix");
    // Size runs largest first by its own default and name runs A to Z, so moving to size and back
    // turns the direction to ascending, unlike the initial state.
    vm.setUninstallSortOrder(UninstallSortOrder::size);
    EXPECT_FALSE(vm.uninstallSortAscending());
    vm.setUninstallSortOrder(UninstallSortOrder::name);
    EXPECT_TRUE(vm.uninstallSortAscending());
    // Choosing orders has changed the direction but must not count as the user choosing one.
    EXPECT_FALSE(vm.uninstallSortDirectionLocked());
    // From here the direction belongs to the user: going to size and back to name leaves it
    // descending, where an unlocked list would have returned to A to Z.
    vm.setUninstallSortAscending(false);
    EXPECT_TRUE(vm.uninstallSortDirectionLocked());
    vm.setUninstallSortOrder(UninstallSortOrder::size);
    EXPECT_FALSE(vm.uninstallSortAscending());
    vm.setUninstallSortOrder(UninstallSortOrder::name);
    EXPECT_FALSE(vm.uninstallSortAscending()) << "the user's direction stays";
    // A new scan leaves the lock.
    vm.startScan();
    vm.setUninstallSortOrder(UninstallSortOrder::lastUsed);
    EXPECT_FALSE(vm.uninstallSortAscending());
    EXPECT_TRUE(vm.uninstallSortDirectionLocked());

    EXPECT_EQ(vm.leftoversSortKey(), LeftoverSortKey::size);
    vm.setLeftoversSortKey(LeftoverSortKey::name);
    // Leftovers keep a lock of their own. The uninstall list is locked to descending by now, yet
    // the first switch to name here still picks ascending.
    EXPECT_TRUE(vm.leftoversSortAscending());
    vm.setLeftoversSortAscending(false);
    vm.setLeftoversSortKey(LeftoverSortKey::size);
    // Leaving name and returning would restore ascending if the direction set above had not been
    // locked.
    vm.setLeftoversSortKey(LeftoverSortKey::name);
    EXPECT_FALSE(vm.leftoversSortAscending());
}

TEST(UninstallSortDirectionTest, InstallersByNameAndExtensionsByKind) {
    ViewModelHarness h;
    auto& vm = h.make();
    InstallerArtifact a;
    a.url = platform::FileURL("/d/Alpha.dmg");
    InstallerArtifact b;
    b.url = platform::FileURL("/e/beta.pkg");
    // Switching to name also makes the direction ascending, which the comparisons below rely on.
    vm.setLeftoversSortKey(LeftoverSortKey::name);
    EXPECT_TRUE(vm.installerPrecedesByName(a, b));
    EXPECT_FALSE(vm.installerPrecedesByName(b, a));
    // An item must not precede itself, in line with the strict ordering that std::sort requires of
    // a comparison.
    EXPECT_FALSE(vm.installerPrecedesByName(a, a));
    vm.setLeftoversSortAscending(false);
    EXPECT_TRUE(vm.installerPrecedesByName(b, a));

    ApplicationsReport report;
    for (ExtensionKind kind : {ExtensionKind::audioUnit, ExtensionKind::prefPane, ExtensionKind::audioUnit}) {
        ExtensionItem item;
        item.kind = kind;
        // The number is the count of items added so far, giving /x/0, /x/1 and /x/2 in report
        // order.
        item.url = platform::FileURL("/x/" + std::to_string(report.extensions.size()));
        report.extensions.push_back(item);
    }
    vm.setReport(report);
    EXPECT_EQ(vm.filteredExtensions(), report.extensions);
    vm.setExtensionsKindFilter(ExtensionKind::audioUnit);
    ASSERT_EQ(vm.filteredExtensions().size(), 2u);
    // Filtering keeps report order: the preference pane /x/1 drops out, so the second audio unit
    // moves up to index 1.
    EXPECT_EQ(vm.filteredExtensions()[1].url.path(), "/x/2");
}

TEST_F(UninstallListTest, StartScanResetsSearchAndFilterOnly) {
    vm().setUninstallSidebarFilter(UninstallSidebarFilter::unused());
    vm().setUninstallSearchText("x");
    vm().setExtensionsKindFilter(ExtensionKind::prefPane);
    // Search text and sidebar filter go back to their defaults, while the extension filter and the
    // sort direction set by the fixture survive.
    vm().startScan();
    EXPECT_EQ(vm().uninstallSidebarFilter(), UninstallSidebarFilter::all());
    EXPECT_EQ(vm().uninstallSearchText(), "");
    EXPECT_EQ(vm().extensionsKindFilter(), std::optional<ExtensionKind>(ExtensionKind::prefPane));
    EXPECT_TRUE(vm().uninstallSortAscending());
}

TEST_F(UninstallListTest, TheRowModelFollowsSelectionAndOrder) {
    auto& rows = vm().uninstallList();
    rows.enableAudit();
    ASSERT_EQ(rows.size(), 8);
    // Rows are addressed by id rather than position, and the id is looked up from the position at
    // the time of use.
    const auto first = rows.idAt(0);
    EXPECT_EQ(rows.cell(first, UninstallListModel::nameColumn).text, "Atlas");
    EXPECT_EQ(rows.cell(first, UninstallListModel::nameColumn).check, platform::RowCheckState::unchecked);
    int changedRows = 0;
    auto connection = rows.rowsChanged.connect([&](const platform::RowRange&) { ++changedRows; });
    EXPECT_TRUE(rows.setCheck(first, UninstallListModel::nameColumn, platform::RowCheckState::checked));
    // One announcement, although Helix shares the bundle identifier of Atlas: the selection is
    // held by path, so the other copy stays unchecked.
    EXPECT_EQ(changedRows, 1);
    EXPECT_EQ(rows.cell(first, UninstallListModel::nameColumn).check, platform::RowCheckState::checked);
    EXPECT_EQ(vm().selectedForUninstall(), (std::set<std::string>{"/Applications/Atlas.app"}));
    vm().setUninstallSortAscending(false);
    // The id is asked for again because position 0 now belongs to another application.
    EXPECT_EQ(rows.cell(rows.idAt(0), UninstallListModel::nameColumn).text, "Helix");
    EXPECT_EQ(rows.checkConsistency(), "");
    // The handler refers to a local variable, while the row model lives in the fixture and
    // outlasts this body.
    connection.disconnect();
}

// The rows point into the report: a new report of the same applications announces
// nothing, yet the rows then show the new report's applications, the old one gone (the
// sanitized build reports a row left pointing into it); a new size announces its row.
TEST_F(UninstallListTest, ANewReportOfTheSameApplicationsKeepsTheRowsOnTheNewOne) {
    auto& rows = vm().uninstallList();
    int changedRows = 0;
    int resets = 0;
    auto changed = rows.rowsChanged.connect([&](const platform::RowRange&) { ++changedRows; });
    auto reset = rows.didReset.connect([&] { ++resets; });
    // A copy, because setReport replaces the report that vm().report() refers to.
    const ApplicationsReport same = vm().report();
    vm().setReport(same);
    EXPECT_EQ(changedRows, 0);
    EXPECT_EQ(resets, 0);
    // Fetched after the swap, so the addresses compared below are those of the new report.
    const auto& report = vm().report().applications;
    for (int i = 0; i < rows.size(); ++i) {
        const ApplicationModel& shown = rows.app(i);
        // Compares addresses, not values: the two reports hold equal applications, so comparing by
        // value would also accept a row still pointing at the old one.
        EXPECT_TRUE(std::any_of(report.begin(), report.end(),
                                [&](const ApplicationModel& app) { return &app == &shown; }))
            << i;
        EXPECT_FALSE(rows.cell(rows.idAt(i), UninstallListModel::sizeColumn).text.empty());
    }
    ApplicationsReport bigger = same;
    // Atlas grows from 500 to 5,000,000, but the list is sorted by name, so no row moves. One
    // changed row and no reset is all that may be announced.
    bigger.applications[0].bundleSize = 5'000'000;
    vm().setReport(std::move(bigger));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, 1);
    EXPECT_EQ(rows.checkConsistency(), "");
    changed.disconnect();
    reset.disconnect();
}

}  // namespace
}  // namespace brivane
