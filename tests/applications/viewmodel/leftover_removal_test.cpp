/*
 * Exercises how the view model moves leftovers and extensions to the trash, checking the summary
 * text, what stays in the report and what stays selected. Each test builds a report, or has a
 * stubbed scan deliver one, selects items, starts the removal and then drains the harness, because
 * the work and its results only arrive with the drain. Stubs or the real platform move stand
 * behind the service callbacks, which are replaced before the view model is made. The first tests
 * cover selection, error numbers and the helper's answers; the later ones change an item on disk
 * after a scan and expect it to be refused.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::ViewModelHarness;
using Outcome = AppsFileRemovalResponse::Outcome;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;
namespace fs = std::filesystem;

// The size is whatever the caller claims, independent of the file on disk, so expected totals in
// the summaries can be worked out from the arguments alone.
InstallerArtifact installer(const std::string& path, std::int64_t size) {
    InstallerArtifact artifact;
    artifact.id = platform::FileURL(path);
    artifact.url = artifact.id;
    artifact.size = size;
    artifact.kind = "dmg";
    return artifact;
}

// The id doubles as the display name, and the total is taken as given rather than summed from the
// paths, which lets a test tell the reported total apart from real file sizes.
OrphanLeftoverGroup group(const std::string& id, std::vector<std::string> paths, std::int64_t total) {
    OrphanLeftoverGroup g;
    g.id = id;
    g.displayName = id;
    for (const auto& path : paths)
        g.resourceURLs.push_back(platform::FileURL(path));
    g.totalSize = total;
    return g;
}

// Both groups hold files named f0, f1 and f2, so six entries in the trash also prove that equal
// names from different folders do not overwrite each other.
TEST(LeftoverRemovalTest, OrphanGroupsMoveToTheRealTrashAndLeaveTheReport) {
    testing::ScopedHome home;
    testing::FixtureTree tree(home.path() + "/Library");
    std::vector<std::string> first, second;
    for (int i = 0; i < 3; ++i) {
        first.push_back(tree.file("Application Support/One/f" + std::to_string(i)).size(10).path());
        second.push_back(tree.file("Caches/Two/f" + std::to_string(i)).size(10).path());
    }
    ViewModelHarness h;
    // The real platform move runs here, so the scoped home has to be in place first: the test
    // later counts every entry in the home trash and expects only its own.
    h.services.moveToTrash = [](const std::string& path,
                                const std::optional<platform::ExpectedEntry>& expected) {
        return platform::moveToTrash(path, expected);
    };
    auto& vm = h.make();
    ApplicationsReport report;
    report.orphanLeftovers = {group("One", first, 3'000'000), group("Two", second, 2'000'000)};
    // An extension with default fields is enough, as it is only counted at the end to show that an
    // orphan run leaves other parts of the report alone.
    ExtensionItem extension;
    report.extensions = {extension};
    vm.setReport(report);
    vm.setLeftoversSidebar(Sidebar::orphans);
    vm.selectAllLeftovers();

    vm.removeSelectedLeftovers();
    // The flag is already set when the call returns, before any queued work has run, and it drops
    // once the drain has delivered the result.
    EXPECT_TRUE(vm.leftoversRemoveInProgress());
    h.drain();
    EXPECT_FALSE(vm.leftoversRemoveInProgress());
    // Items are counted per file, 2 groups of 3 giving 6, while the size adds the group totals:
    // 3,000,000 + 2,000,000 is 5 MB in decimal units. The files themselves hold only 60 bytes.
    EXPECT_EQ(vm.leftoversRemoveSummary(), std::optional<std::string>("Moved 6 items to Trash · 5 MB"));
    for (const auto& path : first)
        EXPECT_FALSE(fs::exists(path));
    std::size_t trashed = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(platform::homeTrash().files))
        ++trashed;
    EXPECT_EQ(trashed, 6u);
    EXPECT_TRUE(vm.report().orphanLeftovers.empty());
    EXPECT_TRUE(vm.selectedOrphans().empty());
    EXPECT_EQ(vm.report().extensions.size(), 1u);
}

// A dry run still looks at the disk: the missing file is reported with its reason and left out of
// the count, yet both installers stay in the report and selected.
TEST(LeftoverRemovalTest, DryRunMovesNothingAndKeepsTheReport) {
    testing::ScopedHome home;
    testing::FixtureTree tree(home.path());
    const std::string kept = tree.file("Downloads/Tool.dmg").size(100).path();
    ViewModelHarness h;
    h.services.isDryRun = [] { return true; };
    int moves = 0;
    h.services.moveToTrash = [&moves](const std::string& path,
                                      const std::optional<platform::ExpectedEntry>& expected) {
        // The counter sits in front of a real move, so a dry run that wrongly got this far would
        // show up both here and as a missing file.
        ++moves;
        return platform::moveToTrash(path, expected);
    };
    auto& vm = h.make();
    ApplicationsReport report;
    // Gone.pkg is never created. That makes the dry run count 1 item, not 2, and the 2 KB comes
    // from the claimed 2000 bytes, not from the 100 on disk.
    report.installers = {installer(kept, 2000), installer(home.path() + "/Downloads/Gone.pkg", 1)};
    vm.setReport(report);
    vm.selectAllLeftovers();
    vm.removeSelectedLeftovers();
    h.drain();
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(vm.report().installers.size(), 2u);
    EXPECT_EQ(vm.selectedInstallers().size(), 2u);
    EXPECT_EQ(vm.leftoversRemoveSummary(),
              std::optional<std::string>("Dry run: would move 1 item to Trash · 2 KB\n"
                                         "\"Gone.pkg\": No such file or directory"));
}

// Only a permission error from the user's own move, EACCES or EPERM, hands the item to the helper;
// other errors are final. A helper that finds the file already missing counts as a successful
// move, since the item is gone either way.
TEST(LeftoverRemovalTest, ErrnoAndHelperOutcomeGiveTheSummary) {
    struct Case {
        const char* what;
        int userErrno;  // 0: the user's move succeeds
        Outcome helper;
        bool helperAsked;
        const char* summary;
        bool pruned;
    };
    // Where the helper must not be asked, its outcome is the opposite of what the row expects: the
    // EXDEV and EBUSY rows would report a move if the helper were called. The pending note is
    // expected when nothing besides the authorization cases failed.
    const Case cases[] = {
        {"moved", 0, Outcome::failedIOError, false, "Moved 1 item to Trash · 50 B", true},
        {"EACCES, helper moves", EACCES, Outcome::ok, true, "Moved 1 item to Trash · 50 B", true},
        {"EPERM, helper finds it gone", EPERM, Outcome::rejectedFileMissing, true,
         "Moved 1 item to Trash · 50 B", true},
        {"EACCES, helper silent", EACCES, Outcome::failedIOError, true,
         "Moved 0 items; admin authorization needed: 1 item (authorization helper pending)\n"
         "\"Installer.dmg\": helper IO error",
         false},
        {"EPERM, helper refuses", EPERM, Outcome::rejectedNotInAllowlist, true,
         "Moved 0 items; admin authorization needed: 1 item (authorization helper pending)\n"
         "\"Installer.dmg\": helper refused: rejectedNotInAllowlist",
         false},
        {"EACCES, symlink escape", EACCES, Outcome::rejectedSymlinkEscape, true,
         "Moved 0 items; admin authorization needed: 1 item (authorization helper pending)\n"
         "\"Installer.dmg\": helper refused: rejectedSymlinkEscape",
         false},
        {"EXDEV", EXDEV, Outcome::ok, false,
         "Moved 0 items; failed: 1 item\n\"Installer.dmg\": refused", false},
        {"EBUSY", EBUSY, Outcome::ok, false,
         "Moved 0 items; failed: 1 item\n\"Installer.dmg\": refused", false},
    };
    // One file serves all rows because neither stub touches the disk, so it is still there for the
    // next row even after a reported move.
    testing::TempDir dir;
    const std::string path = dir.write("Installer.dmg", "x");
    for (const Case& c : cases) {
        ViewModelHarness h;
        std::vector<std::pair<std::string, std::string>> helperCalls;
        h.services.moveToTrash = [&c](const std::string&,
                                      const std::optional<platform::ExpectedEntry>&) {
            platform::TrashResult result;
            // With a zero errno the result keeps its default state, which the view model has to
            // read as success.
            if (c.userErrno != 0) {
                result.error = "refused";
                result.errorNumber = c.userErrno;
            }
            return result;
        };
        h.services.privilegedTrash = [&](const std::string& p, const std::string& reason,
                                         const std::optional<platform::EntryIdentity>&) {
            helperCalls.emplace_back(p, reason);
            return testing::helperAnswer(c.helper);
        };
        auto& vm = h.make();
        ApplicationsReport report;
        report.installers = {installer(path, 50)};
        // The installer is also a file of a leftover group, which keeps its total.
        report.orphanLeftovers = {group("G", {path, dir / "other"}, 70)};
        vm.setReport(report);
        // The path is selected as an installer and, through group G, as part of an orphan group.
        // The sidebar is left at its default, so the run covers the installers only.
        vm.toggleInstallerSelection(platform::FileURL(path));
        vm.toggleOrphanSelection("G");
        vm.removeSelectedLeftovers();
        h.drain();
        EXPECT_EQ(vm.leftoversRemoveSummary(), std::optional<std::string>(c.summary)) << c.what;
        EXPECT_EQ(!helperCalls.empty(), c.helperAsked) << c.what;
        if (!helperCalls.empty()) {
            // The reason passed to the helper names the category the run was started for, even
            // though the same path also belongs to a selected orphan group.
            EXPECT_EQ(helperCalls[0], std::make_pair(path, std::string("leftover:installers")))
                << c.what;
        }
        // Only what moved leaves the report and the selection.
        EXPECT_EQ(vm.report().installers.empty(), c.pruned) << c.what;
        EXPECT_EQ(vm.selectedInstallers().empty(), c.pruned) << c.what;
        // A failed ASSERT returns from the whole test, so later rows do not run; it is needed
        // because the next lines index the first group.
        ASSERT_EQ(vm.report().orphanLeftovers.size(), 1u) << c.what;
        // A moved path also leaves any group that lists it: G starts with two paths, so one
        // remains after a move and two after a failure. Its total stays 70 in both cases, as it is
        // not recomputed.
        EXPECT_EQ(vm.report().orphanLeftovers[0].resourceURLs.size(), c.pruned ? 1u : 2u) << c.what;
        EXPECT_EQ(vm.report().orphanLeftovers[0].totalSize, 70) << c.what;
        EXPECT_EQ(vm.selectedOrphans().size(), 1u) << "an installer run leaves the orphans: " << c.what;
    }
}

// Covers the three ways the helper can fail to move something, and the cap on how many items the
// summary names.
TEST(LeftoverRemovalTest, EachItemTheHelperDidNotMoveIsNamedWithWhy) {
    using Answer = PrivilegedTrashAnswer::Case;
    testing::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 1; i <= 7; ++i)
        paths.push_back(dir.write("Installer" + std::to_string(i) + ".dmg", "x"));
    ViewModelHarness h;
    h.services.moveToTrash = [](const std::string&, const std::optional<platform::ExpectedEntry>&) {
        platform::TrashResult result;
        result.error = "denied";
        // EACCES for each path sends all seven to the helper, so its answers alone decide how they
        // are counted.
        result.errorNumber = EACCES;
        return result;
    };
    // The first is no administrator's request, the second changed on its way; the rest
    // the helper could not move.
    h.services.privilegedTrash = [&](const std::string& path, const std::string&,
                                     const std::optional<platform::EntryIdentity>&) {
        PrivilegedTrashAnswer answer;
        // Of the seven paths, one needs an administrator, one changed, and the other five failed
        // in the helper.
        answer.kind = path == paths[0]   ? Answer::administratorNeeded
                      : path == paths[1] ? Answer::changed
                                         : Answer::failed;
        return answer;
    };
    auto& vm = h.make();
    ApplicationsReport report;
    for (const std::string& path : paths)
        report.installers.push_back(installer(path, 1));
    vm.setReport(report);
    vm.selectAllLeftovers();
    vm.removeSelectedLeftovers();
    h.drain();
    // A changed item counts as failed, because authorization would not help; the administrator
    // answer and the five helper failures make up the 6 that need authorization. Five items are
    // named in order, and 7 - 5 gives the closing 2 more.
    EXPECT_EQ(vm.leftoversRemoveSummary(),
              std::optional<std::string>(
                  "Moved 0 items; admin authorization needed: 6 items · failed: 1 item\n"
                  "\"Installer1.dmg\": an administrator is needed\n"
                  "\"Installer2.dmg\": it changed since the scan and was not moved\n"
                  "\"Installer3.dmg\": helper IO error\n\"Installer4.dmg\": helper IO error\n"
                  "\"Installer5.dmg\": helper IO error\nand 2 more"));
    // Nothing was moved, so all seven stay in the report, including the two that the summary does
    // not name.
    EXPECT_EQ(vm.report().installers.size(), 7u);
}

// ENOENT is counted as a failure in the summary but still removes the item from the report, since
// there is nothing left to remove. In a mixed result, failed items and those needing authorization
// are counted separately.
TEST(LeftoverRemovalTest, MixedFailuresAndAMissingFileLeavesOnlyWhatIsGone) {
    testing::TempDir dir;
    const std::string locked = dir.write("Locked.pkg", "x");
    const std::string busy = dir.write("Busy.dmg", "x");
    const std::string missing = dir / "Missing.dmg";
    ViewModelHarness h;
    h.services.moveToTrash = [&](const std::string& path,
                                 const std::optional<platform::ExpectedEntry>&) {
        platform::TrashResult result;
        result.error = "no";
        // Locked.pkg takes the path to the helper, which refuses it; Busy.dmg and Missing.dmg get
        // errors that do not involve the helper and therefore keep the text no from this result.
        result.errorNumber = path == locked ? EACCES : (path == missing ? ENOENT : EIO);
        return result;
    };
    h.services.privilegedTrash = [](const std::string&, const std::string&,
                                    const std::optional<platform::EntryIdentity>&) {
        return testing::helperAnswer(Outcome::rejectedInDenylist);
    };
    auto& vm = h.make();
    ApplicationsReport report;
    report.installers = {installer(locked, 1), installer(busy, 1), installer(missing, 1)};
    vm.setReport(report);
    vm.selectAllLeftovers();
    vm.removeSelectedLeftovers();
    h.drain();
    EXPECT_EQ(vm.leftoversRemoveSummary(),
              std::optional<std::string>(
                  "Moved 0 items; admin authorization needed: 1 item · failed: 2 items\n"
                  "\"Locked.pkg\": helper refused: rejectedInDenylist\n\"Busy.dmg\": no\n"
                  "\"Missing.dmg\": no"));
    // The missing file is gone all the same; the two that failed stay, still selected.
    ASSERT_EQ(vm.report().installers.size(), 2u);
    EXPECT_EQ(vm.selectedInstallers().size(), 2u);
    EXPECT_EQ(vm.selectedLeftoversCount(), 2);
}

// Neither an empty selection nor one that matches nothing in the report may start a run: no
// progress flag, no queued work and no summary.
TEST(LeftoverRemovalTest, AnEmptyOrStaleSelectionDoesNothing) {
    ViewModelHarness h;
    auto& vm = h.make();
    vm.removeSelectedLeftovers();
    EXPECT_FALSE(vm.leftoversRemoveInProgress());
    vm.setLeftoversSidebar(Sidebar::orphans);
    // Toggling accepts an id that no group has, so the removal has to match the selection against
    // the report rather than only test whether it is empty.
    vm.toggleOrphanSelection("not in the report");
    vm.removeSelectedLeftovers();
    EXPECT_FALSE(vm.leftoversRemoveInProgress());
    EXPECT_TRUE(h.background.empty());
    EXPECT_FALSE(vm.leftoversRemoveSummary().has_value());
}

// The category of a run is fixed when it starts. Switching the sidebar before the result arrives
// must neither prune the wrong list nor clear the wrong selection.
TEST(LeftoverRemovalTest, TheSidebarReadAtTheStartDecidesWhatIsCleared) {
    testing::TempDir dir;
    const std::string a = dir.write("a", "x");
    const std::string b = dir.write("b", "x");
    ViewModelHarness h;
    auto& vm = h.make();
    ApplicationsReport report;
    report.orphanLeftovers = {group("A", {a}, 1), group("B", {b}, 1)};
    report.installers = {installer(dir / "i.dmg", 5)};
    vm.setReport(report);
    // The sidebar is still at its default here, so this selects the installer; that selection must
    // survive the orphan run that follows.
    vm.selectAllLeftovers();
    vm.setLeftoversSidebar(Sidebar::orphans);
    vm.toggleOrphanSelection("A");
    vm.removeSelectedLeftovers();
    // The switch has to fall between the start and the drain, while the removal is still pending,
    // or the test would prove nothing about the finishing step.
    vm.setLeftoversSidebar(Sidebar::installers);
    h.drain();
    EXPECT_TRUE(vm.selectedOrphans().empty());
    EXPECT_EQ(vm.selectedInstallers().size(), 1u);
    ASSERT_EQ(vm.report().orphanLeftovers.size(), 1u);
    EXPECT_EQ(vm.report().orphanLeftovers[0].id, "B");
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

// Each scan finds the installer `tool`, the orphan leftover `data` and the preference
// pane `pane`.
void findOnScan(ViewModelHarness& h, const std::string& tool, const std::string& data,
                const std::string& pane) {
    // The paths are captured by value because the callback is kept in the services and runs after
    // this function has returned. The claimed sizes, 2000 and 3000, are what the dry run summaries
    // show as 2 KB and 3 KB.
    h.services.scanApplications = [tool, data](const ScanProgress&) {
        ApplicationsScanOutput output;
        output.installers = {installer(tool, 2000)};
        output.orphanLeftovers = {group("Gone", {data}, 3000)};
        return output;
    };
    ExtensionItem extension;
    extension.id = platform::FileURL(pane, true);
    extension.url = extension.id;
    extension.displayName = "Thing.prefPane";
    extension.kind = ExtensionKind::prefPane;
    h.services.scanExtensions = [extension] { return std::vector<ExtensionItem>{extension}; };
}

// The applications screens' removals, each run on the items a scan found in a fixture
// home: an item swapped for a link to a file in ~/Documents after the scan, or while it
// is being moved, is refused and named, and the link's target is untouched; a dry run
// leaves the home byte for byte as it was and says it was a dry run.
TEST(ScreenRemovalTest, EachRemovalMovesOnlyWhatTheScanSawAndADryRunNothing) {
    enum class Action { installers, orphans, extension };
    // The two swaps test separate checks: one has the link in place before the removal starts, the
    // other puts it there once the platform move is already under way.
    enum class Swap { none, afterScan, whileMoving };
    struct Case {
        const char* what;
        Action action;
        Swap swap;
        bool dryRun;
        const char* told;  // the summary, or the extension's status
    };
    const char* const installerRefused =
        "Moved 0 items; failed: 1 item\n\"Tool.dmg\": it changed since the scan and was not moved";
    // An orphan is named by its file, data.db, and not by its group, Gone, because removal works
    // on the single paths of a group.
    const char* const orphanRefused =
        "Moved 0 items; failed: 1 item\n\"data.db\": it changed since the scan and was not moved";
    const char* const extensionRefused =
        "Could not move \"Thing.prefPane\" to Trash: it changed since the scan and was not moved";
    const Case cases[] = {
        {"installer swapped after the scan", Action::installers, Swap::afterScan, false,
         installerRefused},
        {"orphan swapped after the scan", Action::orphans, Swap::afterScan, false, orphanRefused},
        {"extension swapped after the scan", Action::extension, Swap::afterScan, false,
         extensionRefused},
        {"installer swapped while it moves", Action::installers, Swap::whileMoving, false,
         installerRefused},
        {"orphan swapped while it moves", Action::orphans, Swap::whileMoving, false,
         orphanRefused},
        {"extension swapped while it moves", Action::extension, Swap::whileMoving, false,
         extensionRefused},
        {"installers in dry run", Action::installers, Swap::none, true,
         "Dry run: would move 1 item to Trash · 2 KB"},
        {"orphans in dry run", Action::orphans, Swap::none, true,
         "Dry run: would move 1 item to Trash · 3 KB"},
        {"extension in dry run", Action::extension, Swap::none, true,
         "Dry run: would move \"Thing.prefPane\" to Trash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh home for each case keeps a swap or a trash folder left by one case from
        // affecting the next.
        testing::ScopedHome home;
        testing::FixtureTree tree(home.path());
        const std::string tool = tree.file("Downloads/Tool.dmg").size(2000).path();
        const std::string data =
            tree.file("Library/Application Support/Gone/data.db").size(10).path();
        // The pane is a folder with contents here, so its swap replaces a whole directory with a
        // link to a file.
        tree.file("Library/PreferencePanes/Thing.prefPane/Contents/Info.plist").contents("x");
        const std::string pane = tree.path("Library/PreferencePanes/Thing.prefPane");
        const std::string secret = tree.file("Documents/secret.txt").contents("mine").path();
        const std::string item = c.action == Action::installers ? tool
                                 : c.action == Action::orphans  ? data
                                                                : pane;

        ViewModelHarness h;
        h.services.isDryRun = [&c] { return c.dryRun; };
        findOnScan(h, tool, data, pane);
        // The move has to be the real one: its own checks must catch the swap made halfway, and
        // the hook below is called from inside it.
        h.services.moveToTrash = [](const std::string& path,
                                    const std::optional<platform::ExpectedEntry>& expected) {
            return platform::moveToTrash(path, expected);
        };
        int helperCalls = 0;
        h.services.privilegedTrash = [&](const std::string&, const std::string&,
                                         const std::optional<platform::EntryIdentity>&) {
            ++helperCalls;
            return PrivilegedTrashAnswer{};
        };
        auto& vm = h.make();
        vm.startScan();
        // The scan does not begin until its start delay has passed on the harness's scheduler, so
        // time is advanced first and the drain then runs the scan.
        h.scheduler->advance(ApplicationsViewModel::kScanStartDelay);
        h.drain();
        ASSERT_EQ(vm.report().installers.size(), 1u);

        // The file the scan saw stays aside, so its inode cannot come back as the link's.
        const auto swapForLink = [&] {
            fs::rename(item, item + ".aside");
            fs::create_symlink(secret, item);
        };
        if (c.swap == Swap::afterScan)
            swapForLink();
        // Declared inside the loop and after everything its callback refers to, so the hook is
        // gone before those objects are and does not reach the next case.
        std::optional<platform::ScopedTrashMoveHook> hook;
        if (c.swap == Swap::whileMoving) {
            hook.emplace([&](platform::TrashMoveStage stage, const std::string& path) {
                // The hook may see other paths and stages; the swap is made only for the item
                // under test, just before its folder is opened.
                if (stage == platform::TrashMoveStage::beforeOpeningFolder && path == item)
                    swapForLink();
            });
        }
        // Taken after a swap that follows the scan, so the link and the file set aside count as
        // the starting state and only changes made by the removal would show as differences.
        const testing::TreeSnapshot before = testing::TreeSnapshot::of(home.path());

        std::optional<std::string> told;
        if (c.action == Action::extension) {
            // Removing an extension takes two calls, the request that picks it and the move
            // itself, and the outcome is read from its own status rather than from the leftovers
            // summary.
            vm.requestExtensionRemoval(vm.report().extensions.at(0));
            vm.trashExtension();
            h.drain();
            told = vm.extensionRemovalStatus();
            EXPECT_EQ(vm.report().extensions.size(), 1u);
        } else {
            vm.setLeftoversSidebar(c.action == Action::orphans ? Sidebar::orphans
                                                               : Sidebar::installers);
            vm.selectAllLeftovers();
            vm.removeSelectedLeftovers();
            h.drain();
            told = vm.leftoversRemoveSummary();
            // One installer and one orphan group were found, and a refused item or a dry run must
            // leave both in the report.
            EXPECT_EQ(vm.report().installers.size() + vm.report().orphanLeftovers.size(), 2u);
        }
        EXPECT_EQ(told, std::optional<std::string>(c.told));
        // Nothing moved: the home is as the action found it (a swap while moving aside).
        if (c.swap != Swap::whileMoving) {
            EXPECT_EQ(testing::TreeSnapshot::of(home.path()).differencesFrom(before),
                      std::vector<std::string>{});
        }
        // Reading the target directly also covers the cases that skip the snapshot, where
        // following the link would have moved or changed the document.
        EXPECT_EQ(testing::readFile(secret), "mine");
        EXPECT_EQ(fs::is_symlink(item), c.swap != Swap::none);
        EXPECT_EQ(fs::exists(item + ".aside"), c.swap != Swap::none);
        // Not even an empty trash folder may be left behind by a refusal or a dry run.
        EXPECT_FALSE(fs::exists(platform::homeTrash().files));
        // A changed item must not be passed on to the helper, which could otherwise carry out the
        // move that was just refused.
        EXPECT_EQ(helperCalls, 0);
    }
}

// The item a scan found is deleted and made again before it is removed, by a file, a link
// or a folder, which may well take the old inode: neither the user's move nor the helper
// is asked, and the item is named as changed. The helper, asked about an item that did
// not change, is told it as the scan found it.
TEST(ScreenRemovalTest, AnItemMadeAgainSinceTheScanIsNotMoved) {
    enum class Action { installers, orphans, extension };
    struct Kind {
        const char* name;
        // Called once the old entry is gone; other is a bystander file that serves as the link's
        // target and must keep its contents.
        std::function<void(const std::string& item, const std::string& other)> remake;
    };
    const Kind kinds[] = {
        {"a file",
         [](const std::string& item, const std::string&) { std::ofstream(item) << "new"; }},
        {"a link", [](const std::string& item,
                      const std::string& other) { fs::create_symlink(other, item); }},
        {"a folder",
         [](const std::string& item, const std::string&) { fs::create_directory(item); }},
    };
    for (const Action action : {Action::installers, Action::orphans, Action::extension}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " for action " +
                         std::to_string(static_cast<int>(action)));
            testing::ScopedHome home;
            testing::FixtureTree tree(home.path());
            const std::string tool = tree.file("Downloads/Tool.dmg").size(2000).path();
            const std::string data =
                tree.file("Library/Application Support/Gone/data.db").size(10).path();
            // The pane is a plain file in this test, because the item is deleted with fs::remove,
            // which fails on a folder that is not empty.
            const std::string pane = tree.file("Library/PreferencePanes/Thing.prefPane").path();
            const std::string other = tree.file("Documents/other.txt").contents("mine").path();
            const std::string item = action == Action::installers ? tool
                                     : action == Action::orphans  ? data
                                                                  : pane;
            ViewModelHarness h;
            findOnScan(h, tool, data, pane);
            int moves = 0;
            // The move always fails with EACCES, so any item that gets past the change check goes
            // on to the helper. That makes a call to either one visible.
            h.services.moveToTrash = [&](const std::string&,
                                         const std::optional<platform::ExpectedEntry>&) {
                ++moves;
                platform::TrashResult result;
                result.error = "denied";
                result.errorNumber = EACCES;
                return result;
            };
            // Keeps the identity given to the helper on each call, so the test can check both that
            // it was called and which entry it was told to expect.
            std::vector<std::optional<platform::EntryIdentity>> told;
            h.services.privilegedTrash =
                [&](const std::string&, const std::string&,
                    const std::optional<platform::EntryIdentity>& expected) {
                    told.push_back(expected);
                    return testing::helperAnswer(Outcome::ok);
                };
            auto& vm = h.make();
            vm.startScan();
            h.scheduler->advance(ApplicationsViewModel::kScanStartDelay);
            h.drain();
            ASSERT_EQ(vm.report().installers.size(), 1u);
            const std::optional<platform::EntryIdentity> scanned = platform::entryIdentityAt(item);
            // The case depends on the item having a marked identity at the time of the scan;
            // without one the test stops here instead of giving a misleading result further down.
            ASSERT_TRUE(scanned && scanned->isMarked());

            // Runs the removal that fits the action and returns its message. A missing message
            // becomes an empty string, which then fails the search for the expected text.
            const auto remove = [&] {
                if (action == Action::extension) {
                    vm.requestExtensionRemoval(vm.report().extensions.at(0));
                    vm.trashExtension();
                    h.drain();
                    return vm.extensionRemovalStatus().value_or("");
                }
                vm.setLeftoversSidebar(action == Action::orphans ? Sidebar::orphans
                                                                 : Sidebar::installers);
                vm.selectAllLeftovers();
                vm.removeSelectedLeftovers();
                h.drain();
                return vm.leftoversRemoveSummary().value_or("");
            };
            // The entry is deleted before it is made again, unlike the swaps above that set the
            // old one aside, so the new entry is free to reuse its inode.
            fs::remove(item);
            kind.remake(item, other);
            const int movesBefore = moves;
            const std::string changed = remove();
            EXPECT_NE(changed.find("it changed since the scan and was not moved"),
                      std::string::npos)
                << changed;
            // The refusal has to come before the user's move is tried, since that move would
            // answer EACCES and so lead to the helper.
            EXPECT_EQ(moves, movesBefore);
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(testing::readFile(other), "mine");

            // Found again by a new scan, the entry goes to the helper named as that scan
            // found it.
            vm.startScan();
            h.scheduler->advance(ApplicationsViewModel::kScanStartDelay);
            h.drain();
            // Read after the second scan and before the removal, so it describes the remade entry
            // and not the one the first scan saw.
            const std::optional<platform::EntryIdentity> rescanned =
                platform::entryIdentityAt(item);
            remove();
            // The list was still empty after the first removal, so this single call comes from the
            // second one.
            ASSERT_EQ(told.size(), 1u);
            // The helper must receive the identity from the latest scan; one kept from the first
            // scan would describe the deleted entry.
            EXPECT_EQ(told[0], rescanned);
        }
    }
}

}  // namespace
}  // namespace brivane
