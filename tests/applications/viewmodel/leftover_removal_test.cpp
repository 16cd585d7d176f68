#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "view_model_harness.h"

namespace brivane {
namespace {

using testing::ViewModelHarness;
using Outcome = AppsFileRemovalResponse::Outcome;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;
namespace fs = std::filesystem;

InstallerArtifact installer(const std::string& path, std::int64_t size) {
    InstallerArtifact artifact;
    artifact.id = platform::FileURL(path);
    artifact.url = artifact.id;
    artifact.size = size;
    artifact.kind = "dmg";
    return artifact;
}

OrphanLeftoverGroup group(const std::string& id, std::vector<std::string> paths, std::int64_t total) {
    OrphanLeftoverGroup g;
    g.id = id;
    g.displayName = id;
    for (const auto& path : paths)
        g.resourceURLs.push_back(platform::FileURL(path));
    g.totalSize = total;
    return g;
}

TEST(LeftoverRemovalTest, OrphanGroupsMoveToTheRealTrashAndLeaveTheReport) {
    testing::ScopedHome home;
    testing::FixtureTree tree(home.path() + "/Library");
    std::vector<std::string> first, second;
    for (int i = 0; i < 3; ++i) {
        first.push_back(tree.file("Application Support/One/f" + std::to_string(i)).size(10).path());
        second.push_back(tree.file("Caches/Two/f" + std::to_string(i)).size(10).path());
    }
    ViewModelHarness h;
    h.services.moveToTrash = [](const std::string& path) { return platform::moveToTrash(path); };
    auto& vm = h.make();
    ApplicationsReport report;
    report.orphanLeftovers = {group("One", first, 3'000'000), group("Two", second, 2'000'000)};
    ExtensionItem extension;
    report.extensions = {extension};
    vm.setReport(report);
    vm.setLeftoversSidebar(Sidebar::orphans);
    vm.selectAllLeftovers();

    vm.removeSelectedLeftovers();
    EXPECT_TRUE(vm.leftoversRemoveInProgress());
    h.drain();
    EXPECT_FALSE(vm.leftoversRemoveInProgress());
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

TEST(LeftoverRemovalTest, DryRunMovesNothingAndKeepsTheReport) {
    testing::ScopedHome home;
    testing::FixtureTree tree(home.path());
    const std::string kept = tree.file("Downloads/Tool.dmg").size(100).path();
    ViewModelHarness h;
    h.services.isDryRun = [] { return true; };
    int moves = 0;
    h.services.moveToTrash = [&moves](const std::string& path) {
        ++moves;
        return platform::moveToTrash(path);
    };
    auto& vm = h.make();
    ApplicationsReport report;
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
              std::optional<std::string>("Dry run: would move 1 item to Trash · 2 KB"));
}

TEST(LeftoverRemovalTest, ErrnoAndHelperOutcomeGiveTheSummary) {
    struct Case {
        const char* what;
        int userErrno;  // 0: the user's move succeeds
        Outcome helper;
        bool helperAsked;
        const char* summary;
        bool pruned;
    };
    const Case cases[] = {
        {"moved", 0, Outcome::failedIOError, false, "Moved 1 item to Trash · 50 B", true},
        {"EACCES, helper moves", EACCES, Outcome::ok, true, "Moved 1 item to Trash · 50 B", true},
        {"EPERM, helper finds it gone", EPERM, Outcome::rejectedFileMissing, true,
         "Moved 1 item to Trash · 50 B", true},
        {"EACCES, helper silent", EACCES, Outcome::failedIOError, true,
         "Moved 0 items; admin authorization needed: 1 item (authorization helper pending)", false},
        {"EPERM, helper refuses", EPERM, Outcome::rejectedNotInAllowlist, true,
         "Moved 0 items; admin authorization needed: 1 item (authorization helper pending)", false},
        {"EACCES, symlink escape", EACCES, Outcome::rejectedSymlinkEscape, true,
         "Moved 0 items; admin authorization needed: 1 item (authorization helper pending)", false},
        {"EXDEV", EXDEV, Outcome::ok, false, "Moved 0 items; failed: 1 item", false},
        {"EBUSY", EBUSY, Outcome::ok, false, "Moved 0 items; failed: 1 item", false},
    };
    testing::TempDir dir;
    const std::string path = dir.write("Installer.dmg", "x");
    for (const Case& c : cases) {
        ViewModelHarness h;
        std::vector<std::pair<std::string, std::string>> helperCalls;
        h.services.moveToTrash = [&c](const std::string&) {
            platform::TrashResult result;
            if (c.userErrno != 0) {
                result.error = "refused";
                result.errorNumber = c.userErrno;
            }
            return result;
        };
        h.services.privilegedTrash = [&](const std::string& p, const std::string& reason) {
            helperCalls.emplace_back(p, reason);
            return c.helper;
        };
        auto& vm = h.make();
        ApplicationsReport report;
        report.installers = {installer(path, 50)};
        // The installer is also a file of a leftover group, which keeps its total.
        report.orphanLeftovers = {group("G", {path, dir / "other"}, 70)};
        vm.setReport(report);
        vm.toggleInstallerSelection(platform::FileURL(path));
        vm.toggleOrphanSelection("G");
        vm.removeSelectedLeftovers();
        h.drain();
        EXPECT_EQ(vm.leftoversRemoveSummary(), std::optional<std::string>(c.summary)) << c.what;
        EXPECT_EQ(!helperCalls.empty(), c.helperAsked) << c.what;
        if (!helperCalls.empty()) {
            EXPECT_EQ(helperCalls[0], std::make_pair(path, std::string("leftover:installers")))
                << c.what;
        }
        // Only what moved leaves the report and the selection.
        EXPECT_EQ(vm.report().installers.empty(), c.pruned) << c.what;
        EXPECT_EQ(vm.selectedInstallers().empty(), c.pruned) << c.what;
        ASSERT_EQ(vm.report().orphanLeftovers.size(), 1u) << c.what;
        EXPECT_EQ(vm.report().orphanLeftovers[0].resourceURLs.size(), c.pruned ? 1u : 2u) << c.what;
        EXPECT_EQ(vm.report().orphanLeftovers[0].totalSize, 70) << c.what;
        EXPECT_EQ(vm.selectedOrphans().size(), 1u) << "an installer run leaves the orphans: " << c.what;
    }
}

TEST(LeftoverRemovalTest, MixedFailuresAndAMissingFileLeavesOnlyWhatIsGone) {
    testing::TempDir dir;
    const std::string locked = dir.write("Locked.pkg", "x");
    const std::string busy = dir.write("Busy.dmg", "x");
    const std::string missing = dir / "Missing.dmg";
    ViewModelHarness h;
    h.services.moveToTrash = [&](const std::string& path) {
        platform::TrashResult result;
        result.error = "no";
        result.errorNumber = path == locked ? EACCES : (path == missing ? ENOENT : EIO);
        return result;
    };
    h.services.privilegedTrash = [](const std::string&, const std::string&) {
        return Outcome::rejectedInDenylist;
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
                  "Moved 0 items; admin authorization needed: 1 item · failed: 2 items"));
    // The missing file is gone all the same; the two that failed stay, still selected.
    ASSERT_EQ(vm.report().installers.size(), 2u);
    EXPECT_EQ(vm.selectedInstallers().size(), 2u);
    EXPECT_EQ(vm.selectedLeftoversCount(), 2);
}

TEST(LeftoverRemovalTest, AnEmptyOrStaleSelectionDoesNothing) {
    ViewModelHarness h;
    auto& vm = h.make();
    vm.removeSelectedLeftovers();
    EXPECT_FALSE(vm.leftoversRemoveInProgress());
    vm.setLeftoversSidebar(Sidebar::orphans);
    vm.toggleOrphanSelection("not in the report");
    vm.removeSelectedLeftovers();
    EXPECT_FALSE(vm.leftoversRemoveInProgress());
    EXPECT_TRUE(h.background.empty());
    EXPECT_FALSE(vm.leftoversRemoveSummary().has_value());
}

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
    vm.selectAllLeftovers();
    vm.setLeftoversSidebar(Sidebar::orphans);
    vm.toggleOrphanSelection("A");
    vm.removeSelectedLeftovers();
    vm.setLeftoversSidebar(Sidebar::installers);
    h.drain();
    EXPECT_TRUE(vm.selectedOrphans().empty());
    EXPECT_EQ(vm.selectedInstallers().size(), 1u);
    ASSERT_EQ(vm.report().orphanLeftovers.size(), 1u);
    EXPECT_EQ(vm.report().orphanLeftovers[0].id, "B");
}

}  // namespace
}  // namespace brivane
