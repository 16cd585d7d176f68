/*
 * Checks the texts, counts and row orders that the applications manager screens take from the view
 * model, and the flows that remove an extension or open an update. Most tests fill an
 * ApplicationsReport by hand, hand it over with setReport, change a selection, filter or sort, and
 * compare what the model then derives; the plain text functions are called directly with numbers.
 * Replaced services are set on h.services before h.make() builds the model. Removal work stays
 * queued until h.drain() runs it, so a test can look at the state before, during and after a
 * removal.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "applications/viewmodel/applications_manager_values.h"
#include "platform/core/locations.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::makeApp;
using testing::makeUpdate;
using testing::ViewModelHarness;
using Outcome = AppsFileRemovalResponse::Outcome;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;
using Filter = UninstallSidebarFilter;

// The bundle path is built from the name, so apps need distinct names to be distinct bundles. The
// app is marked as signed, which keeps it out of the Suspicious count; a test that wants a
// suspicious app clears the flag again.
ApplicationModel vendorApp(const std::string& name, std::optional<std::string> vendor,
                           ApplicationModel::Store store = ApplicationModel::Store::developerID) {
    ApplicationModel app = makeApp(name, "/Applications/" + name + ".app");
    app.vendor = std::move(vendor);
    app.store = store;
    app.isCodesigned = true;
    return app;
}

// Id and url are the same file URL, so a test can look an installer up in the selected set by its
// path alone.
InstallerArtifact mvInstaller(const std::string& path, std::int64_t size) {
    InstallerArtifact artifact;
    artifact.id = platform::FileURL(path);
    artifact.url = artifact.id;
    artifact.size = size;
    return artifact;
}

// The display name is the last path component, which is the name the confirmation and status texts
// quote: "/L/x.plugin" is spoken of as "x.plugin". With system set, the removal goes to the
// privileged helper without first trying a move as the user.
ExtensionItem mvExtension(const std::string& path, ExtensionKind kind, std::int64_t size,
                          bool system = false) {
    ExtensionItem item;
    item.id = platform::FileURL(path);
    item.url = item.id;
    item.displayName = item.url.lastPathComponent();
    item.kind = kind;
    item.size = size;
    item.isSystemLocation = system;
    return item;
}

// Titles and counts of the buttons, headers as "[title]".
std::vector<std::string> sidebarLines(const std::vector<SidebarButton>& entries) {
    // A selected button ends in " *", so one comparison covers titles, counts, order and which
    // filter is lit. Headers show their title only.
    std::vector<std::string> lines;
    for (const SidebarButton& entry : entries)
        lines.push_back(entry.kind == SidebarButton::Kind::header
                            ? "[" + entry.title + "]"
                            : entry.title + " " + std::to_string(entry.count) +
                                  (entry.selected ? " *" : ""));
    return lines;
}

TEST(ManagerSidebarTest, EmptyReportShowsTheFixedButtonsAndHeadersOnly) {
    ViewModelHarness h;
    auto& vm = h.make();
    // Unused and Selected stay at zero, but Suspicious has no button while its count is zero. The
    // two headers remain even with no store or vendor below them, and the star shows that All is
    // the filter a new model starts with.
    EXPECT_EQ(sidebarLines(uninstallSidebar(vm).entries),
              (std::vector<std::string>{"All Applications 0 *", "Unused 0", "Selected 0", "[Store]",
                                        "[Provider]"}));
}

// Selection and list are counted separately: three apps are selected, yet only "Shown" can be
// managed, because one of the others is a system app and the other lies inside the bundle of
// "Shown".
TEST(ManagerSidebarTest, SelectedCountsEverySelectedAppTheListShowsOrNot) {
    ViewModelHarness h;
    auto& vm = h.make();
    ApplicationsReport report;
    report.applications = {vendorApp("Shown", "V"), vendorApp("System", "V"),
                           vendorApp("Helper", "V")};
    report.applications[1].isSystemApp = true;
    report.applications[2].url = platform::FileURL("/Applications/Shown.app/Contents/Helper.app");
    vm.setReport(report);
    for (const ApplicationModel& app : report.applications)
        vm.toggleAppSelection(app);
    ASSERT_EQ(vm.selectedForUninstall().size(), 3u);
    // Index 2 is the Selected button only because no app here is suspicious. A Suspicious button
    // would come before it and move it to index 3, as in the next test.
    EXPECT_EQ(sidebarLines(uninstallSidebar(vm).entries)[2], "Selected 3");
    // The list it opens shows what can be managed.
    vm.setUninstallSidebarFilter(Filter::selectedOnly());
    EXPECT_EQ(vm.filteredUninstallApps().size(), 1u);
    EXPECT_EQ(sidebarLines(uninstallSidebar(vm).entries)[2], "Selected 3 *");
}

// Vendors are ordered by count, largest first, then by name, and cut after six. Alpha and Beta
// have two apps each; Other, Wolf, Xeno, Yak and Zed have one each, so Zed is the seventh and gets
// no button. The store group counts A3 as App Store and the remaining eight apps as Other.
TEST(ManagerSidebarTest, EightAppsGiveCountsStoresAndTheSixLargestVendors) {
    ViewModelHarness h;
    auto& vm = h.make();
    ApplicationsReport report;
    // Seven vendors: "Beta" and "Alpha" tie at two (by name), no vendor makes "Other".
    report.applications = {
        vendorApp("A1", "Beta"),
        vendorApp("A2", "Beta"),
        vendorApp("A3", "Alpha", ApplicationModel::Store::macAppStore),
        vendorApp("A4", "Alpha"),
        vendorApp("A5", "Zed"),
        vendorApp("A6", "Yak"),
        vendorApp("A7", std::nullopt),
        vendorApp("A8", "Xeno"),
    };
    report.applications.push_back(vendorApp("A9", "Wolf"));
    report.applications.back().isCodesigned = false;  // suspicious: unsigned, never used
    // Index 4 is A5, which gives the Unused button its count of one.
    report.unusedApps = {report.applications[4]};
    vm.setReport(report);
    vm.toggleAppSelection(report.applications[0]);
    // Only A7, the app without a vendor, falls under this filter. The star must therefore stand on
    // "Other 1" below the Provider header and not on "Other 8" below the Store header.
    vm.setUninstallSidebarFilter(Filter::byVendor("Other"));
    EXPECT_EQ(
        sidebarLines(uninstallSidebar(vm).entries),
        (std::vector<std::string>{"All Applications 9", "Unused 1", "Suspicious 1", "Selected 1",
                                  "[Store]", "App Store 1", "Other 8", "[Provider]", "Alpha 2",
                                  "Beta 2", "Other 1 *", "Wolf 1", "Xeno 1", "Yak 1"}));
    // Every count is the length of the list its click shows.
    const UninstallSidebar sidebar = uninstallSidebar(vm);
    // Entries and filters run in parallel, and a header has no filter, so it is skipped. The
    // sidebar is taken once before the loop: the filter changes inside it move the star but must
    // not change a count.
    for (std::size_t i = 0; i < sidebar.entries.size(); ++i) {
        if (!sidebar.filters[i])
            continue;
        vm.setUninstallSidebarFilter(*sidebar.filters[i]);
        EXPECT_EQ(static_cast<int>(vm.filteredUninstallApps().size()), sidebar.entries[i].count)
            << sidebar.entries[i].title;
    }
    // The store "Other" and the vendor "Other" never light up together.
    vm.setUninstallSidebarFilter(Filter::byStore(ApplicationModel::Store::developerID));
    // Counting from "All Applications" at 0, with both headers included, index 6 is the store
    // button Other and index 10 the vendor button Other.
    EXPECT_EQ(sidebarLines(uninstallSidebar(vm).entries)[6], "Other 8 *");
    EXPECT_EQ(sidebarLines(uninstallSidebar(vm).entries)[10], "Other 1");
}

// Row 0 of the leftovers sidebar stands for the installers and row 1 for the orphans. The
// installers row is the selected one until the test switches the sidebar.
TEST(ManagerSidebarTest, LeftoversAndExtensionsSidebars) {
    ViewModelHarness h;
    auto& vm = h.make();
    auto rows = leftoversSidebarRows(vm);
    EXPECT_EQ(rows[0].summary, "0 items \u00B7 0 B");
    EXPECT_TRUE(rows[0].selected);
    ApplicationsReport report;
    report.installers = {mvInstaller("/d/a.dmg", 1500), mvInstaller("/d/b.pkg", 500)};
    report.extensions = {mvExtension("/L/a.prefPane", ExtensionKind::prefPane, 1),
                         mvExtension("/L/b.component", ExtensionKind::audioUnit, 1),
                         mvExtension("/L/c.component", ExtensionKind::audioUnit, 1)};
    vm.setReport(report);
    vm.setLeftoversSidebar(Sidebar::orphans);
    rows = leftoversSidebarRows(vm);
    // Sizes use decimal units: 1500 and 500 bytes add up to 2000, shown as 2 KB. The summary of a
    // row is kept up to date even when the other row is selected.
    EXPECT_EQ(rows[0].summary, "2 items \u00B7 2 KB");
    EXPECT_FALSE(rows[0].selected);
    EXPECT_TRUE(rows[1].selected);
    // Only kinds that have items get a button, and each shows its own count: one preference pane
    // and two audio units out of three extensions.
    EXPECT_EQ(sidebarLines(extensionsSidebar(vm).buttons),
              (std::vector<std::string>{"All Extensions 3 *", "Preference Panes 1",
                                        "Audio Components 2"}));
    // A kind without items lights nothing up, not even "All".
    vm.setExtensionsKindFilter(ExtensionKind::internetPlugin);
    for (const SidebarButton& b : extensionsSidebar(vm).buttons)
        EXPECT_FALSE(b.selected) << b.title;
}

// The first half checks the bare rule on pairs of numbers, the second half checks which numbers
// the uninstall list feeds into it.
TEST(ManagerSelectValueTest, NoneAllOrTheCount) {
    struct Case {
        int selected, listed;
        const char* text;
    };
    // "All" needs a list that is not empty and a selection of exactly its length. Nothing listed
    // gives "None" even with three selected, and six selected out of five listed gives the plain
    // count.
    for (const Case& c : {Case{0, 0, "None"}, Case{0, 5, "None"}, Case{3, 0, "None"},
                          Case{5, 5, "All"}, Case{3, 5, "3 items"}, Case{6, 5, "6 items"}})
        EXPECT_EQ(selectValueText(c.selected, c.listed), c.text) << c.selected << "/" << c.listed;

    ViewModelHarness h;
    auto& vm = h.make();
    ApplicationsReport report;
    // The remainder of i by two alternates the vendors: App0, App2 and App4 belong to V0, App1 and
    // App3 to V1.
    for (int i = 0; i < 5; ++i)
        report.applications.push_back(
            vendorApp("App" + std::to_string(i), "V" + std::to_string(i % 2)));
    vm.setReport(report);
    vm.toggleAppSelection(report.applications[0]);  // vendor V0
    vm.setUninstallSidebarFilter(Filter::byVendor("V1"));
    EXPECT_EQ(uninstallSelectValue(vm), "None") << "only hidden apps are selected";
    // The list shows App1 and App3, so both shown apps are now selected and the text is "All".
    // App0 stays selected while hidden. Once the filter is lifted, three of five apps are
    // selected, which gives "3 items".
    vm.selectAllFilteredApps();
    EXPECT_EQ(uninstallSelectValue(vm), "All");
    vm.setUninstallSidebarFilter(Filter::all());
    EXPECT_EQ(uninstallSelectValue(vm), "3 items");
}

// The source kind picks the badge, and a vendor manifest is split further by its URL.
TEST(UpdateSourceBadgeTest, TextAndTintBySource) {
    using Kind = AvailableUpdate::Source::Kind;
    struct Case {
        Kind kind;
        const char* url;
        const char* text;
        std::string_view tint;
        double opacity;
    };
    // Among the vendorManifest rows the host decides: api.github.com gives GitHub, while another
    // host, or a file URL that has none, gives Vendor. An unknown source has no tint of its own
    // and is drawn at opacity 0.4.
    const Case cases[] = {
        {Kind::sparkle, "https://example.com/appcast.xml", "Sparkle", "FFB347", 1},
        {Kind::vendorManifest, "https://api.github.com/repos/a/b/releases", "GitHub", "8E8E93", 1},
        {Kind::vendorManifest, "https://updates.example.com/latest.json", "Vendor", "B9A3FF", 1},
        {Kind::vendorManifest, "file:///no/host", "Vendor", "B9A3FF", 1},
        {Kind::macAppStore, "", "App Store", "5AC8FA", 1},
        {Kind::unknown, "", "Unknown", "", 0.4},
    };
    for (const Case& c : cases) {
        const UpdateSourceBadge badge = updateSourceBadge({c.kind, c.url});
        EXPECT_EQ(badge.text, c.text) << c.url;
        EXPECT_EQ(badge.tint, (ScreenTint{c.tint, c.opacity})) << c.url;
    }
}

// The key of an installer row is its path, so the result tells apart two files of the same name in
// different folders.
std::vector<std::string> rowKeys(const LeftoversListModel& rows) {
    std::vector<std::string> keys;
    for (int i = 0; i < rows.size(); ++i)
        keys.push_back(rows.keyAt(i));
    return keys;
}

// Sorting must be stable in both directions: reversing the order may not simply reverse the rows,
// since the two files named Same.dmg have to stay in report order, /a before /c, each time.
TEST(LeftoversListTest, StableSortBothWaysAndTheDirectionLock) {
    ViewModelHarness h;
    auto& vm = h.make();
    // Switched on before the first report, so every row change of this model happens with auditing
    // on. The empty string from checkConsistency further down means it found nothing to complain
    // of.
    vm.leftoversList().enableAudit();
    ApplicationsReport report;
    // Equal sizes and (in different folders) equal names keep report order both ways.
    report.installers = {mvInstaller("/a/Same.dmg", 10), mvInstaller("/b/big.dmg", 30),
                         mvInstaller("/c/Same.dmg", 10), mvInstaller("/d/alpha.pkg", 20)};
    vm.setReport(report);
    EXPECT_EQ(rowKeys(vm.leftoversList()), (std::vector<std::string>{"/b/big.dmg", "/d/alpha.pkg",
                                                                     "/a/Same.dmg", "/c/Same.dmg"}))
        << "size descends by default";
    vm.setLeftoversSortAscending(true);
    EXPECT_EQ(
        rowKeys(vm.leftoversList()),
        (std::vector<std::string>{"/a/Same.dmg", "/c/Same.dmg", "/d/alpha.pkg", "/b/big.dmg"}));
    // Setting a direction explicitly, even back to the default, locks it. Changing the key to name
    // afterwards must then keep descending, although an unlocked name sort would ascend.
    vm.setLeftoversSortAscending(false);
    vm.setLeftoversSortKey(LeftoverSortKey::name);
    EXPECT_FALSE(vm.leftoversSortAscending()) << "a chosen direction stays";
    // Names compare without regard to case: descending gives Same, big, alpha. A plain byte
    // comparison would put "big" first, because capital letters sort below small ones.
    EXPECT_EQ(
        rowKeys(vm.leftoversList()),
        (std::vector<std::string>{"/a/Same.dmg", "/c/Same.dmg", "/b/big.dmg", "/d/alpha.pkg"}));
    EXPECT_EQ(vm.leftoversList().checkConsistency(), "");
    EXPECT_EQ(vm.report().installers[0].url.path(), "/a/Same.dmg") << "the report keeps its order";

    // The first model already has a locked direction, so the unlocked behaviour needs a new one.
    // Here the direction follows the key each time the key changes.
    ViewModelHarness fresh;
    auto& other = fresh.make();
    other.setReport(report);
    other.setLeftoversSortKey(LeftoverSortKey::name);
    EXPECT_TRUE(other.leftoversSortAscending()) << "unlocked, name ascends";
    other.setLeftoversSortKey(LeftoverSortKey::size);
    EXPECT_FALSE(other.leftoversSortAscending()) << "unlocked, size descends";
}

// Installers and orphans each have their own selected set, and the one list object shows the rows
// and check marks of whichever sidebar is current.
TEST(LeftoversListTest, ChecksFollowTheCurrentSidebarsSelection) {
    ViewModelHarness h;
    auto& vm = h.make();
    ApplicationsReport report;
    report.installers = {mvInstaller("/d/a.dmg", 1), mvInstaller("/d/b.dmg", 2)};
    OrphanLeftoverGroup group;
    group.id = "Gone";
    group.displayName = "Gone";
    // Built from the real home directory so that the subtitle can show the path shortened to
    // "~/Library/Caches/Gone".
    group.resourceURLs = {platform::FileURL(platform::homeDirectory() + "/Library/Caches/Gone")};
    report.orphanLeftovers = {group};
    vm.setReport(report);
    auto& rows = vm.leftoversList();
    ASSERT_EQ(rows.size(), 2);
    // The default order is by size, largest first, so row 0 is b.dmg with 2 bytes and row 1 is
    // a.dmg with 1 byte. Checking row 1 must therefore select a.dmg, the first installer of the
    // report.
    EXPECT_TRUE(rows.setCheck(rows.idAt(1), 0, platform::RowCheckState::checked));
    EXPECT_EQ(vm.selectedInstallers().count(platform::FileURL("/d/a.dmg")), 1u);
    EXPECT_TRUE(rows.at(1).checked);
    EXPECT_FALSE(rows.at(0).checked);
    // The reference taken above stays in use: the same list now holds the single orphan row. It is
    // unchecked because the orphan set is still empty.
    vm.setLeftoversSidebar(Sidebar::orphans);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows.at(0).checked);
    EXPECT_EQ(rows.subtitleAt(0), "1 leftover  \u00B7  ~/Library/Caches/Gone");
    EXPECT_EQ(vm.selectedInstallers().size(), 1u) << "the other set is untouched";
}

// Counts are grouped by thousands, and sizes are rounded to whole units: 1500 bytes read as 2 KB.
TEST(ManagerTextsTest, FooterSummaryAndGrouping) {
    EXPECT_EQ(leftoversFooterText(0, 0), "Selected 0 \u00B7 0 B");
    EXPECT_EQ(leftoversFooterText(1000, 1500), "Selected 1,000 \u00B7 2 KB");
    // One item copied a thousand times, each of 1 byte, gives both a count that needs a separator
    // and a total of exactly 1 KB.
    std::vector<ExtensionItem> items(1000, mvExtension("/L/x.plugin", ExtensionKind::other, 1));
    EXPECT_EQ(extensionsSummary(items), "Items: 1,000 \u00B7 1 KB");
    EXPECT_EQ(extensionsSummary({}), "Items: 0 \u00B7 0 B");
    OrphanLeftoverGroup empty;
    // Without any resource there is no path to name, so the subtitle ends after the count.
    EXPECT_EQ(orphanSubtitle(empty), "0 leftovers");
    EXPECT_EQ(extensionsTitle(std::nullopt), "All Extensions");
    EXPECT_EQ(extensionsTitle(ExtensionKind::spotlightImporter), "Spotlight Importers");
    EXPECT_EQ(leftoversRemoveButtonText(true), "Removing...");
    // A removal that is already running blocks the button whatever is selected; otherwise at least
    // one selected item is enough.
    EXPECT_FALSE(leftoversRemoveEnabled(3, true));
    EXPECT_FALSE(leftoversRemoveEnabled(0, false));
    EXPECT_TRUE(leftoversRemoveEnabled(1, false));
}

// Facts are built as a list whose length depends on the update, so the indexes below hold only for
// the fields set so far.
TEST(ManagerTextsTest, UpdateFactsShowOnlyWhatTheUpdateCarries) {
    AvailableUpdate update = makeUpdate("/Applications/Tool.app");
    update.currentVersion = "1.0";
    update.availableVersion = "2.0";
    update.source.kind = AvailableUpdate::Source::Kind::macAppStore;
    // With neither a size nor a release date there are two facts, and the version change is the
    // second.
    ASSERT_EQ(updateFacts(update).size(), 2u);
    EXPECT_EQ(updateFacts(update)[1].value, "1.0 \u203A 2.0");
    update.updateSizeBytes = 2'000'000;
    update.releasedAt = platform::WallTime(std::chrono::seconds(1'700'000'000));
    const auto facts = updateFacts(update);
    // The date and the size are added behind the first two, in that order: index 2 is the release
    // date and index 3 the size, where 2,000,000 bytes read as 2 MB.
    ASSERT_EQ(facts.size(), 4u);
    EXPECT_EQ(facts[2].label, "Release Date:");
    EXPECT_EQ(facts[3].value, "2 MB");
    EXPECT_FALSE(showsReleaseNotes(update));
    // Empty notes count as no notes, just like a missing text.
    update.releaseNotesText = "";
    EXPECT_FALSE(showsReleaseNotes(update));
    update.releaseNotesText = "Fixes";
    EXPECT_TRUE(showsReleaseNotes(update));
}

// The message has a general form while everything belonging to the chosen apps is selected, and a
// detailed form once something is left out or needs the helper.
TEST(ManagerConfirmationTest, BatchMessageTellsWhatStaysAndWhatTheHelperMoves) {
    ViewModelHarness h;
    auto& vm = h.make();
    ApplicationsReport report;
    ApplicationModel one =
        makeApp("One", "/Applications/One.app", 1000, {{"/u/Library/Caches/One", 500}});
    ApplicationModel two =
        makeApp("Two", "/Applications/Two.app", 2000,
                {{"/u/Library/Prefs/two.plist", 10}, {"/u/Library/Logs/Two", 20}});
    // This marks the Logs folder of Two, which stays selected below, so it is the one item the
    // message counts as needing administrator rights.
    two.resources[1].requiresPrivilege = true;
    report.applications = {one, two};
    vm.setReport(report);
    vm.toggleAppSelection(one);
    // The bundle of 1000 bytes and its cache of 500 bytes make 1500, rounded to 2 KB.
    EXPECT_EQ(batchUninstallConfirmation(vm),
              (ConfirmationTexts{"Uninstall 1 app?",
                                 "App bundles and all associated files (caches, preferences, "
                                 "containers, and login items) will be moved to Trash. Estimated "
                                 "space to free: 2 KB.",
                                 "Uninstall"}));
    // Selecting an app also selects its bundle and resources, so the two resource toggles that
    // follow take things out. What remains is One's cache (500), Two's bundle (2000) and Two's
    // logs (20): 2520 bytes, shown as 3 KB. The preference file is counted as a kept file, while
    // the kept bundle of One is counted as an app that stays installed.
    vm.toggleAppSelection(two);
    vm.toggleResourceSelection("/u/Library/Prefs/two.plist", two);
    vm.toggleResourceSelection(one.url.path(), one);  // keep One's bundle
    const ConfirmationTexts texts = batchUninstallConfirmation(vm);
    EXPECT_EQ(texts.title, "Uninstall 2 apps?");
    EXPECT_EQ(
        texts.message,
        "The selected app bundles and files will be moved to Trash. Estimated space to free: "
        "3 KB. 1 kept file stays where it is. 1 app whose bundle is kept stays installed. "
        "1 item needs administrator rights and goes to the administrator's Trash, out of your "
        "reach.");
}

TEST(ManagerConfirmationTest, LeftoversAndExtensionTexts) {
    EXPECT_EQ(leftoversRemoveConfirmation(3, 1500, 0, false),
              (ConfirmationTexts{"Remove 3 items?",
                                 "Total: 2 KB. Selected items will be moved to Trash and can be "
                                 "restored from Trash.",
                                 "Move to Trash"}));
    // Two of the items go through the helper, so the promise that they can be restored from Trash
    // is dropped and the sentence about the administrator's Trash takes its place.
    EXPECT_EQ(leftoversRemoveConfirmation(3, 1500, 2, false).message,
              "Total: 2 KB. Selected items will be moved to Trash. 2 items need administrator "
              "rights and go to the administrator's Trash, out of your reach.");
    testing::TempDir dir;
    // A real file in a temporary folder that this process can write to stands for what the user
    // can move without help; the path under /Library stands for what the helper has to move.
    const std::string mine = dir.write("Mine.dmg", "x");
    EXPECT_FALSE(movedByHelper(mine));
    EXPECT_TRUE(movedByHelper("/Library/Audio/Plug-Ins/Components/x.component"));
    const ExtensionItem system =
        mvExtension("/Library/PreferencePanes/X.prefPane", ExtensionKind::prefPane, 1, true);
    EXPECT_EQ(extensionRemovalConfirmation(system, false).title, "Move \"X.prefPane\" to Trash?");
    EXPECT_NE(extensionRemovalConfirmation(system, false).message.find("administrator's Trash"),
              std::string::npos);
    EXPECT_NE(
        extensionRemovalConfirmation(mvExtension("/u/X.plugin", ExtensionKind::other, 1), false)
            .message.find("can be restored from Trash"),
        std::string::npos);
}

// Runs every question in both modes and checks that the texts differ in the right way: only a dry
// run says that nothing will be moved, and only a live run speaks of the administrator's Trash.
TEST(ManagerConfirmationTest, EveryRemovalQuestionSaysADryRunMovesNothing) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "live");
        ViewModelHarness h;
        h.services.isDryRun = [dryRun] { return dryRun; };
        auto& vm = h.make();
        ApplicationModel one =
            makeApp("One", "/Applications/One.app", 1000, {{"/u/Library/Caches/One", 500}});
        // Gives the uninstall questions something the helper must move, so that their live
        // messages have a reason to mention the administrator's Trash.
        one.resources[0].requiresPrivilege = true;
        ApplicationsReport report;
        report.applications = {one};
        vm.setReport(report);
        vm.toggleAppSelection(one);
        const ExtensionItem extension =
            mvExtension("/Library/PreferencePanes/X.prefPane", ExtensionKind::prefPane, 1, true);
        // An empty live text means that the question has no confirm button text to compare, as
        // with the single uninstall messages. helperWhenLive is false only for the question
        // without a target, which has no item the helper could move.
        const struct {
            const char* what;
            std::string message;
            std::string confirm;
            std::string live;
            bool helperWhenLive = true;
        } questions[] = {
            {"batch uninstall", batchUninstallConfirmation(vm).message,
             batchUninstallConfirmation(vm).confirmText, "Uninstall"},
            {"single uninstall", singleUninstallMessage(one, {}, dryRun), "", ""},
            {"single uninstall, no target", singleUninstallMessage(std::nullopt, {}, dryRun), "",
             "", false},
            {"leftovers", leftoversRemoveConfirmation(3, 1500, 2, dryRun).message,
             leftoversRemoveConfirmation(3, 1500, 2, dryRun).confirmText, "Move to Trash"},
            {"extension", extensionRemovalConfirmation(extension, dryRun).message,
             extensionRemovalConfirmation(extension, dryRun).confirmText, "Move to Trash"},
        };
        for (const auto& q : questions) {
            SCOPED_TRACE(q.what);
            const bool saysNothing =
                q.message.find("nothing will be moved to Trash") != std::string::npos;
            // Compared with dryRun itself, so the sentence must be present in a dry run and absent
            // in a live one.
            EXPECT_EQ(saysNothing, dryRun) << q.message;
            EXPECT_NE(q.message.find("Trash"), std::string::npos) << q.message;
            // A dry run asks nothing of the helper, so it does not say where the helper puts
            // things.
            EXPECT_EQ(q.message.find("administrator's Trash") != std::string::npos,
                      q.helperWhenLive && !dryRun)
                << q.message;
            if (!q.live.empty()) {
                EXPECT_EQ(q.confirm, dryRun ? "Start Dry Run" : q.live);
            }
        }
        EXPECT_EQ(vm.isDryRun(), dryRun);
    }
}

// Drives a whole removal for each case: request, question, answer, work on the queue, result. The
// item is first moved as the user; only a refusal for lack of rights (EACCES or EPERM) passes it
// on to the helper, and any other error ends the attempt. A system item skips the first step.
TEST(ExtensionRemovalTest, AsksMovesOnceAndTheItemLeavesTheList) {
    struct Case {
        const char* what;
        bool system;
        int userErrno;  // -1: not asked
        Outcome helper;
        bool helperAsked;
        bool leaves;
        const char* status;
    };
    // In the two rows where the helper must not be asked, its answer is the opposite of the
    // expected end, so using it by mistake would also change the result. A helper that finds the
    // file missing counts as success, because the item is gone either way.
    const Case cases[] = {
        {"user move", false, 0, Outcome::failedIOError, false, true, "Moved \"x.plugin\" to Trash"},
        {"EACCES falls back", false, EACCES, Outcome::ok, true, true,
         "Moved \"x.plugin\" to Trash"},
        {"EPERM, helper refuses", false, EPERM, Outcome::rejectedInDenylist, true, false,
         "Could not move \"x.plugin\" to Trash: helper refused: rejectedInDenylist"},
        {"EACCES, helper finds it gone", false, EACCES, Outcome::rejectedFileMissing, true, true,
         "Moved \"x.plugin\" to Trash"},
        {"other error ends it", false, EIO, Outcome::ok, false, false,
         "Could not move \"x.plugin\" to Trash: io"},
        {"system goes to the helper", true, -1, Outcome::ok, true, true,
         "Moved \"x.plugin\" to Trash"},
    };
    for (const Case& c : cases) {
        ViewModelHarness h;
        int userMoves = 0;
        std::vector<std::pair<std::string, std::string>> helperCalls;
        h.services.moveToTrash = [&](const std::string&,
                                     const std::optional<platform::ExpectedEntry>&) {
            ++userMoves;
            platform::TrashResult result;
            // Zero leaves the default result, which stands for a move that worked. The text "io"
            // reappears at the end of the status only in the row where the user's error is final.
            if (c.userErrno > 0) {
                result.error = "io";
                result.errorNumber = c.userErrno;
            }
            return result;
        };
        h.services.privilegedTrash = [&](const std::string& path, const std::string& reason,
                                         const std::optional<platform::EntryIdentity>&) {
            helperCalls.emplace_back(path, reason);
            return testing::helperAnswer(c.helper);
        };
        auto& vm = h.make();
        ApplicationsReport report;
        const ExtensionItem item =
            mvExtension("/L/x.plugin", ExtensionKind::internetPlugin, 5, c.system);
        // The second extension is never touched. It shows that a success takes out one item,
        // leaving one of two, and does not empty the list.
        report.extensions = {item, mvExtension("/L/y.plugin", ExtensionKind::internetPlugin, 5)};
        vm.setReport(report);
        vm.requestExtensionRemoval(item);
        EXPECT_TRUE(vm.extensionRemovalConfirmPresented()) << c.what;
        EXPECT_TRUE(h.background.empty()) << "nothing starts before the answer: " << c.what;
        vm.trashExtension();
        EXPECT_FALSE(vm.extensionRemovalConfirmPresented());
        // The item is marked as in flight before any queued work has run, and that mark is what
        // makes the second request for it open no question.
        EXPECT_EQ(vm.extensionsInFlight().count(item.id), 1u);
        vm.requestExtensionRemoval(item);
        EXPECT_FALSE(vm.extensionRemovalConfirmPresented()) << "a second request is ignored";
        h.drain();
        EXPECT_TRUE(vm.extensionsInFlight().empty());
        // A system item must not be tried as the user at all, and in the other cases a single
        // attempt is made, even when the helper takes over afterwards.
        EXPECT_EQ(userMoves, c.userErrno < 0 ? 0 : 1) << c.what;
        EXPECT_EQ(!helperCalls.empty(), c.helperAsked) << c.what;
        if (!helperCalls.empty()) {
            EXPECT_EQ(helperCalls[0],
                      std::make_pair(std::string("/L/x.plugin"), std::string("extension")));
        }
        EXPECT_EQ(vm.report().extensions.size(), c.leaves ? 1u : 2u) << c.what;
        // The report and the list shown on screen are checked separately, since both have to lose
        // the item.
        EXPECT_EQ(vm.extensionList().size(), c.leaves ? 1 : 2) << c.what;
        EXPECT_EQ(vm.extensionRemovalStatus(), std::optional<std::string>(c.status)) << c.what;
    }
}

// The helper can also answer without any file outcome, by saying that an administrator is needed.
// That answer gets its own wording in the status and leaves the item in the report.
TEST(ExtensionRemovalTest, AnAdministratorNeededIsSaidAsSuch) {
    ViewModelHarness h;
    h.services.privilegedTrash = [](const std::string&, const std::string&,
                                    const std::optional<platform::EntryIdentity>&) {
        PrivilegedTrashAnswer answer;
        answer.kind = PrivilegedTrashAnswer::Case::administratorNeeded;
        return answer;
    };
    auto& vm = h.make();
    ApplicationsReport report;
    report.extensions = {mvExtension("/L/x.plugin", ExtensionKind::internetPlugin, 5, true)};
    vm.setReport(report);
    vm.requestExtensionRemoval(report.extensions[0]);
    vm.trashExtension();
    h.drain();
    EXPECT_EQ(vm.extensionRemovalStatus(),
              std::optional<std::string>(
                  "Could not move \"x.plugin\" to Trash: an administrator is needed"));
    EXPECT_EQ(vm.report().extensions.size(), 1u);
}

// Uses a real file, so the test can see on disk that nothing was moved.
TEST(ExtensionRemovalTest, DryRunMovesNothingAndKeepsTheItem) {
    testing::TempDir dir;
    const std::string path = dir.write("x.plugin", "x");
    ViewModelHarness h;
    h.services.isDryRun = [] { return true; };
    int moves = 0;
    h.services.moveToTrash = [&](const std::string&,
                                 const std::optional<platform::ExpectedEntry>&) {
        ++moves;
        return platform::TrashResult{};
    };
    auto& vm = h.make();
    ApplicationsReport report;
    report.extensions = {mvExtension(path, ExtensionKind::other, 1, true)};
    vm.setReport(report);
    vm.requestExtensionRemoval(report.extensions[0]);
    // Cancelling closes the question without marking the item as in flight, so the same item can
    // be requested again right after it.
    vm.cancelExtensionRemoval();
    EXPECT_FALSE(vm.extensionRemovalConfirmPresented());
    EXPECT_TRUE(h.background.empty()) << "Cancel starts nothing";
    vm.requestExtensionRemoval(report.extensions[0]);
    vm.trashExtension();
    h.drain();
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(vm.report().extensions.size(), 1u);
    // The dry run still goes through the queue and ends with a status, worded as what would
    // happen.
    EXPECT_EQ(vm.extensionRemovalStatus(),
              std::optional<std::string>("Dry run: would move \"x.plugin\" to Trash"));
}

// The status belongs to the update that is currently shown, so choosing another one has to clear
// it.
TEST(UpdateOpenTest, AFailedOpenShowsItsStatusUntilAnotherUpdateIsShown) {
    ViewModelHarness h;
    std::vector<std::string> opened;
    h.services.openUpdate = [&](const AvailableUpdate& update) {
        opened.push_back(update.id());
        // The first value says whether the open worked. The message is returned in both cases,
        // which lets the test show that it is ignored after a success.
        return std::make_pair(update.id() != "/Applications/B.app", std::string("Unable to open"));
    };
    auto& vm = h.make();
    ApplicationsReport report;
    report.updates = {makeUpdate("/Applications/A.app"), makeUpdate("/Applications/B.app")};
    vm.setReport(report);
    // No update has been chosen yet: setReport shows the first one, A, and that is the one opened
    // here.
    vm.openSelectedUpdate();
    EXPECT_FALSE(vm.updateOpenStatus().has_value()) << "an open that worked says nothing";
    vm.setSelectedUpdateID("/Applications/B.app");
    vm.openSelectedUpdate();
    EXPECT_EQ(vm.updateOpenStatus(), std::optional<std::string>("Unable to open"));
    EXPECT_TRUE(vm.updateList().at(1).shown);
    vm.setSelectedUpdateID("/Applications/A.app");
    EXPECT_FALSE(vm.updateOpenStatus().has_value());
    // Each open call reached the service once and in order; changing the shown update opens
    // nothing by itself.
    EXPECT_EQ(opened, (std::vector<std::string>{"/Applications/A.app", "/Applications/B.app"}));
}

}  // namespace
}  // namespace brivane
