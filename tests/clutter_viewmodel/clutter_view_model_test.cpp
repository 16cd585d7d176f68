/*
 * Drives the view model through scans and removals on a manual scheduler, so delays, background
 * jobs and deliveries happen when a test asks for them. ScanFixture puts a fake engine behind
 * runScan and checks states, late results and failures. CleanupFixture works on real files in a
 * home of its own: a report and a selection are set, removeSelected starts a run, a question may
 * have to be confirmed, a three-second countdown passes, and files are then moved one by one.
 * Afterwards the tests compare the presentation, the report, the selection and the disk.
 */
#include "clutter/viewmodel/clutter_view_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "clutter/duplicates/exact_duplicates_scan_task.h"
#include "clutter/model/cancellation_error.h"
#include "clutter/viewmodel/clutter_manager.h"
#include "clutter/viewmodel/clutter_manager_texts.h"
#include "clutter_viewmodel/clutter_test_items.h"
#include "scan/execution_mode.h"
#include "scan/file_size.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace brivane {
namespace {

using testing::clutterItem;
using testing::ManualScheduler;
using Phase = ClutterCleanupPresentation::Phase;

// The engine closure reads these fields when a scan runs, not when the view model is made, so a
// test can change them between scans. It also holds a pointer to the fixture, which therefore has
// to outlive any scan.
struct ScanFixture : ::testing::Test {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    int engineRuns = 0;
    bool honourToken = true;
    bool tickDuringRun = false;
    std::function<ClutterScanOutput()> output = [] { return ClutterScanOutput{}; };

    std::shared_ptr<ClutterViewModel> makeViewModel() {
        ClutterViewModel::Dependencies deps;
        deps.scheduler = scheduler;
        deps.runScan = [this](ClutterScanProfile profile, const ClutterScanScope&,
                              const ClutterCancellationTokenPtr& token,
                              const ScanProgress& progress) {
            EXPECT_EQ(profile, ClutterScanProfile::standalone);
            // Counted before output runs, so output can tell the first run, which sees 1, from a
            // later one.
            ++engineRuns;
            progress("/scanned/path");
            // Moves the clock while the engine is still working, so the path timer fires between
            // the push above and the result.
            if (tickDuringRun)
                scheduler->advance(ClutterViewModel::kPathRefreshInterval);
            if (honourToken)
                token->throwIfCancelled();
            return output();
        };
        return ClutterViewModel::make(std::move(deps));
    }
};

// The start is delayed, and a cancel within the delay has to withdraw it. The clock then goes on
// for another second and the queue is emptied, so a start that was still waiting would show up in
// engineRuns.
TEST_F(ScanFixture, CancelBeforeTheStartDelayNeverRunsTheEngine) {
    auto vm = makeViewModel();
    vm->startScan();
    EXPECT_EQ(vm->state(), ClutterState::preparing());
    EXPECT_EQ(vm->screen(), ClutterScreen::scanning);
    scheduler->advance(std::chrono::milliseconds(200));
    vm->cancelScan();
    scheduler->advanceSeconds(1);
    scheduler->drain();
    EXPECT_EQ(engineRuns, 0);
    EXPECT_EQ(vm->state(), ClutterState::idle());
    EXPECT_EQ(vm->screen(), ClutterScreen::idle);
}

TEST_F(ScanFixture, AResultSelectsTheDefaultsOfAllItemsOnce) {
    output = [] {
        ClutterScanOutput out;
        // The same path appears in both lists with opposite defaults. The duplicate's entry wins,
        // as in allItems, so /d/a.zip is selected; a set of URLs holds it once.
        auto dup = clutterItem("/d/a.zip");
        dup.isDefaultSelected = true;
        auto download = clutterItem("/d/a.zip", 1000, ClutterFileKind::download);
        download.isDefaultSelected = false;
        auto other = clutterItem("/d/b.zip", 1000, ClutterFileKind::download);
        other.isDefaultSelected = true;
        out.duplicates = {dup};
        out.downloads = {download, other};
        return out;
    };
    auto vm = makeViewModel();
    vm->startScan();
    scheduler->advance(ClutterViewModel::kScanStartDelay);
    scheduler->drain();
    EXPECT_EQ(engineRuns, 1);
    EXPECT_EQ(vm->state(), ClutterState::review());
    EXPECT_EQ(vm->selectedItemURLs(), (std::set<platform::FileURL>{platform::FileURL("/d/a.zip"),
                                                                   platform::FileURL("/d/b.zip")}));
    EXPECT_FALSE(vm->isOutsideReviewAndManager());
    vm->openManager(ClutterManagerCategory::downloads);
    EXPECT_EQ(vm->screen(), ClutterScreen::detail);
}

// Two engine jobs are made to wait together, and the first is let go after the second scan has
// begun. Its result must neither fill the report nor end the new scan's preparing state.
TEST_F(ScanFixture, AStaleGenerationIsDropped) {
    // An engine that finishes without noticing its token: the generation still fences it.
    honourToken = false;
    output = [this] {
        ClutterScanOutput out;
        out.downloads = {
            clutterItem(engineRuns == 1 ? "/old" : "/new", 1, ClutterFileKind::download)};
        return out;
    };
    auto vm = makeViewModel();
    vm->startScan();
    scheduler->advance(ClutterViewModel::kScanStartDelay);
    ASSERT_EQ(scheduler->pendingBackground(), 1u);  // the first engine job waits
    vm->startScan();
    scheduler->advance(ClutterViewModel::kScanStartDelay);
    ASSERT_EQ(scheduler->pendingBackground(), 2u);
    scheduler->runOneBackground();  // the old job: its token was cancelled
    // Delivers what the old job posted; without this the checks below would pass merely because
    // nothing had arrived yet.
    scheduler->runDue();
    EXPECT_EQ(vm->state(), ClutterState::preparing());
    EXPECT_TRUE(vm->report().downloads.empty());
    scheduler->drain();
    EXPECT_EQ(vm->state(), ClutterState::review());
    ASSERT_EQ(vm->report().downloads.size(), 1u);
    EXPECT_EQ(vm->report().downloads[0].url.path(), "/new");
}

// The state goes from preparing to scanning to failed. The scanning step comes from the refresh
// timer during the run, which is why tickDuringRun has to be on.
TEST_F(ScanFixture, FailuresAndTheLivePath) {
    output = []() -> ClutterScanOutput { throw Error("disk on fire"); };
    tickDuringRun = true;
    auto vm = makeViewModel();
    std::vector<ClutterState> states;
    auto connection = vm->changed.connect([&](ClutterViewModel::Property p) {
        if (p == ClutterViewModel::Property::state)
            states.push_back(vm->state());
    });
    vm->startScan();
    // Ticks before the engine has pushed a path change nothing.
    scheduler->advance(std::chrono::milliseconds(200));
    EXPECT_EQ(vm->currentDisplayPath(), "");
    scheduler->advance(std::chrono::milliseconds(20));
    scheduler->drain();
    // The timer showed the newest path the engine pushed while it ran.
    EXPECT_EQ(states, (std::vector<ClutterState>{ClutterState::preparing(),
                                                 ClutterState::scanning("/scanned/path"),
                                                 ClutterState::failed("disk on fire")}));
    connection.disconnect();
    tickDuringRun = false;
    EXPECT_EQ(vm->state(), ClutterState::failed("disk on fire"));
    // A failure is shown on the review screen, yet the state is not review;
    // isOutsideReviewAndManager tells the two apart.
    EXPECT_EQ(vm->screen(), ClutterScreen::review);
    EXPECT_TRUE(vm->isOutsideReviewAndManager());
    // The timer is gone.
    const auto pending = scheduler->pendingMain();
    scheduler->advanceSeconds(1);
    EXPECT_LE(scheduler->pendingMain(), pending);

    // A cancellation thrown by the engine is not a failure: the scan ends in review, with no
    // message, even though the test did not call cancelScan.
    output = []() -> ClutterScanOutput { throw CancellationError(); };
    vm->startScan();
    scheduler->advance(ClutterViewModel::kScanStartDelay);
    scheduler->drain();
    EXPECT_EQ(vm->state(), ClutterState::review());
}

TEST_F(ScanFixture, AnEmptyReportStillOpensTheReview) {
    auto vm = makeViewModel();
    vm->startScan();
    scheduler->advance(ClutterViewModel::kScanStartDelay);
    scheduler->drain();
    EXPECT_EQ(vm->state(), ClutterState::review());
    EXPECT_TRUE(vm->selectedItemURLs().empty());
    EXPECT_TRUE(vm->report().allItems().empty());
    EXPECT_EQ(vm->screen(), ClutterScreen::review);
}

TEST_F(ScanFixture, ResetKeepsTheScope) {
    auto vm = makeViewModel();
    const ClutterScanScope scope{platform::FileURL("/somewhere"), true};
    vm->setSelectedScope(scope);
    vm->startScan();
    vm->resetScan();
    EXPECT_EQ(vm->selectedScope(), scope);
    EXPECT_EQ(vm->state(), ClutterState::idle());
}

// ---- The removal run, on files in a home of its own.

struct CleanupFixture : ::testing::Test {
    // Declared first and so destroyed last: the folder is still there while the view model and the
    // scheduler go away.
    testing::ScopedHome home;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::vector<std::string> moved;
    std::shared_ptr<ClutterViewModel> vm;

    void SetUp() override {
        ClutterViewModel::Dependencies deps;
        deps.scheduler = scheduler;
        // Notes the path before trying the real move, so moved counts attempts that got this far,
        // failed ones included. A file refused by an earlier check is not in it.
        deps.moveToTrash = [this](const std::string& path, const platform::ExpectedEntry& checked) {
            moved.push_back(path);
            return platform::moveToTrash(path, checked);
        };
        vm = ClutterViewModel::make(std::move(deps));
    }

    // A run holds the view model until it ends; let every run end.
    void TearDown() override {
        // The cancel has to come first. Five seconds would otherwise carry a waiting countdown
        // past its three seconds and start moving files during teardown.
        vm->cancelCleanup();
        scheduler->advanceSeconds(5);
        scheduler->drain();
    }

    // Writes a real file under Downloads and describes it as a scan would. The name may contain
    // folders, as in "Dry1/a.zip".
    ClutterFileItem file(const std::string& name, std::string_view contents = "contents") {
        const std::string path = home.dir().write("Downloads/" + name, contents);
        ClutterFileItem item = clutterItem(path, 0, ClutterFileKind::download);
        // The removal compares this size with the file on disk, so it is measured after the write
        // and replaces the 0 passed above.
        item.size = allocatedFileSize(item.url);
        item.isDefaultSelected = true;
        return item;
    }

    void load(std::vector<ClutterFileItem> items) {
        ClutterReport report;
        report.downloads = items;
        vm->setReport(report);
        std::set<platform::FileURL> selection;
        for (const auto& item : items)
            selection.insert(item.url);
        vm->setSelectedItemURLs(selection);
    }

    // Valid only while a run is shown; with no presentation this would dereference an empty
    // optional, so tests of a run that was called off ask cleanupPresentation instead.
    const ClutterCleanupPresentation& presentation() { return *vm->cleanupPresentation(); }
};

// Three one-second steps show 3, 2 and 1, and the third second ends in running. Nothing has moved
// while 1 is shown; the files go when the queue is drained.
TEST_F(CleanupFixture, CountsDownThenMovesEachFile) {
    const auto a = file("a.zip"), b = file("b.zip");
    load({a, b});
    vm->removeSelected(ClutterManagerCategory::downloads);
    ASSERT_TRUE(vm->cleanupPresentation());
    EXPECT_EQ(vm->screen(), ClutterScreen::execution);
    EXPECT_EQ(presentation().phase, Phase::preparing(3));
    EXPECT_EQ(presentation().currentItemName, "a.zip");
    scheduler->advanceSeconds(1);
    EXPECT_EQ(presentation().phase, Phase::preparing(2));
    scheduler->advanceSeconds(1);
    EXPECT_EQ(presentation().phase, Phase::preparing(1));
    EXPECT_TRUE(moved.empty());
    scheduler->advanceSeconds(1);
    EXPECT_EQ(presentation().phase, Phase::running());
    scheduler->drain();
    EXPECT_EQ(presentation().phase, Phase::completed());
    EXPECT_EQ(presentation().removedCount(), 2);
    EXPECT_EQ(presentation().processedBytes, a.size + b.size);
    EXPECT_FALSE(presentation().isDryRun);
    EXPECT_FALSE(std::filesystem::exists(a.url.path()));
    EXPECT_TRUE(vm->report().downloads.empty());
    EXPECT_TRUE(vm->selectedItemURLs().empty());
    vm->cancelCleanup();
    EXPECT_FALSE(vm->cleanupCancellation());
}

// The removal is asked for through duplicates, but the file also stands under downloads. Lists are
// pruned by URL, so it leaves both and b.zip stays.
TEST_F(CleanupFixture, AFileListedTwiceLeavesBothLists) {
    const auto a = file("a.zip");
    ClutterFileItem asDuplicate = a;
    asDuplicate.kind = ClutterFileKind::duplicate;
    ClutterReport report;
    report.duplicates = {asDuplicate};
    report.downloads = {a, file("b.zip")};
    vm->setReport(report);
    vm->setSelectedItemURLs({a.url});
    vm->removeSelected(ClutterManagerCategory::duplicates);
    // Listed alone, the duplicate is its group's last copy: the run asks first.
    EXPECT_EQ(presentation().phase, Phase::confirming());
    vm->confirmCleanup();
    scheduler->advanceSeconds(3);
    scheduler->drain();
    EXPECT_TRUE(vm->report().duplicates.empty());
    ASSERT_EQ(vm->report().downloads.size(), 1u);
    EXPECT_EQ(vm->report().downloads[0].url.lastPathComponent(), "b.zip");
}

TEST_F(CleanupFixture, CancelDuringTheCountdownLeavesEverything) {
    const auto a = file("a.zip");
    load({a});
    vm->removeSelected(ClutterManagerCategory::downloads);
    // Half way through the second step, so a tick is still due when the cancel comes; the extra
    // second shows that it has no effect.
    scheduler->advanceSeconds(1.5);
    vm->cancelCleanup();
    scheduler->advanceSeconds(1);
    scheduler->drain();
    // A cancel before the first move drops the presentation altogether; one during the moves ends
    // in completed, as the next test shows.
    EXPECT_FALSE(vm->cleanupPresentation());
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(std::filesystem::exists(a.url.path()));
    EXPECT_EQ(vm->report().downloads.size(), 1u);
    EXPECT_EQ(vm->selectedItemURLs().size(), 1u);
}

// One background job moves one file, and the next job is queued when its result is delivered. The
// cancel comes with the second job already queued: that file still goes, the third is left, so 2
// of 3 are processed and the run ends as completed, without errors.
TEST_F(CleanupFixture, CancelWhileTheSecondOfThreeIsInFlight) {
    const auto a = file("a.zip"), b = file("b.zip"), c = file("c.zip");
    load({a, b, c});
    vm->removeSelected(ClutterManagerCategory::downloads);
    scheduler->advanceSeconds(3);
    ASSERT_TRUE(scheduler->runOneBackground());  // item 1
    scheduler->runDue();
    ASSERT_EQ(scheduler->pendingBackground(), 1u);  // item 2 in flight
    vm->cancelCleanup();
    scheduler->drain();
    EXPECT_EQ(presentation().phase, Phase::completed());
    EXPECT_EQ(presentation().processedItems, 2);
    EXPECT_EQ(presentation().totalItems, 3);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(c.url.path()));
    ASSERT_EQ(vm->report().downloads.size(), 1u);
    EXPECT_EQ(vm->report().downloads[0].url, c.url);
}

// Four separate figures must agree: the manager's selected bytes, the report's removable bytes,
// the total announced at the start and the bytes processed at the end. They are held against what
// the disk would really give back, worked out here from the names that remain.
TEST_F(CleanupFixture, TheFigureShownBeforeARemovalIsWhatItFrees) {
    namespace fs = std::filesystem;
    // One group: two copies with one name each, one with a second name inside the
    // scanned folder, one with a second name outside it. All dated alike.
    const std::string bytes(48'000, 'd');
    const std::string scope = home.dir().write("Downloads/dups/.keep", "");
    const fs::path root = fs::path(scope).parent_path();
    std::map<std::string, std::vector<std::string>> names;  // first name -> every name
    const auto write = [&](const std::string& name, std::vector<std::string> others) {
        const std::string path = home.dir().write("Downloads/dups/" + name, bytes);
        names[path].push_back(path);
        for (const std::string& other : others) {
            const std::string link = home.path() + "/" + other;
            fs::create_directories(fs::path(link).parent_path());
            // Another name for the same file, not a copy, so it takes no blocks for contents of
            // its own. It is recorded because the blocks are freed when the last name goes.
            fs::create_hard_link(path, link);
            names[path].push_back(link);
        }
        return path;
    };
    const std::string one = write("one.bin", {});
    write("three.bin", {});
    write("two-names.bin", {"Downloads/dups/z/second name.bin"});
    write("outside-name.bin", {"Elsewhere/kept.bin"});
    // Equal dates keep the choice of the kept copy from resting on the order in which the files
    // were written.
    const auto when = fs::last_write_time(one);
    for (const auto& [path, all] : names)
        fs::last_write_time(path, when);

    const ExactDuplicatesResult found =
        ExactDuplicatesScanTask({platform::FileURL(root.string(), true), true},
                                ClutterCancellationToken::make())
            .scanGroups({});
    ASSERT_EQ(found.groups.size(), 1u);
    ClutterReport report;
    // The folder has five names with these contents but four files: two-names.bin and z/second
    // name.bin are one.
    report.duplicates = makeClutterFileItems(ClutterFileKind::duplicate,
                                             ExactDuplicatesScanTask::makeScanItems(found.groups));
    ASSERT_EQ(report.duplicates.size(), 4u);  // never a second name of one file
    vm->setReport(report);
    std::set<platform::FileURL> selection;
    for (const auto& item : report.duplicates) {
        if (item.isDefaultSelected)
            selection.insert(item.url);
        EXPECT_EQ(otherNamesNote(item).empty(), item.linkCount == 1) << item.url.path();
    }
    vm->setSelectedItemURLs(selection);
    ClutterManager manager(vm, ClutterManagerCategory::duplicates);
    const std::int64_t selectedBytes = manager.selectedBytes();
    const std::int64_t reclaimable = vm->report().removableDuplicateBytes();

    // What emptying the Trash would give back: the blocks of each file none of whose
    // names is left.
    std::map<std::string, std::int64_t> blocks;
    for (const auto& [path, all] : names)
        blocks[path] = allocatedFileSize(platform::FileURL(path));
    vm->removeSelected(ClutterManagerCategory::duplicates);
    const std::int64_t announced = presentation().totalBytes;
    scheduler->advanceSeconds(3);
    scheduler->drain();
    ASSERT_EQ(presentation().phase, Phase::completed());
    EXPECT_EQ(presentation().removedCount(), 3);
    std::int64_t freed = 0;
    for (const auto& [path, all] : names) {
        if (std::none_of(all.begin(), all.end(), [](const auto& n) { return fs::exists(n); }))
            freed += blocks[path];
    }
    // Three files go but two files' worth of blocks comes back, since one of the three still has a
    // name left. Counting 3 * blocks would promise too much.
    EXPECT_EQ(freed, 2 * blocks[one]);
    EXPECT_EQ(selectedBytes, freed);
    EXPECT_EQ(reclaimable, freed);
    EXPECT_EQ(announced, freed);
    EXPECT_EQ(presentation().processedBytes, freed);
}

// A dry run moves nothing, so every list keeps every file and the selection stays: after
// "Nothing was moved" a group still shows each of its copies.
TEST_F(CleanupFixture, ADryRunKeepsTheReportAndTheSelection) {
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    const struct {
        const char* name;
        ClutterManagerCategory category;
        ClutterFileKind kind;
    } cases[] = {
        {"downloads", ClutterManagerCategory::downloads, ClutterFileKind::download},
        {"duplicates", ClutterManagerCategory::duplicates, ClutterFileKind::duplicate},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each round, Dry1 and Dry2, keeps the files of one case from
        // being overwritten by the next.
        const std::string folder = "Dry" + std::to_string(++round) + "/";
        std::vector<ClutterFileItem> items;
        for (const char* name : {"a.zip", "a (1).zip", "a copy.zip"}) {
            ClutterFileItem item = file(folder + name, "same bytes");
            item.kind = c.kind;
            item.subCategory = "a";
            items.push_back(item);
        }
        ClutterReport report;
        (c.kind == ClutterFileKind::duplicate ? report.duplicates : report.downloads) = items;
        vm->setReport(report);
        // Two of the three copies, as the automatic selection leaves them.
        const std::set<platform::FileURL> selection{items[1].url, items[2].url};
        vm->setSelectedItemURLs(selection);
        moved.clear();
        vm->removeSelected(c.category);
        EXPECT_TRUE(presentation().isDryRun);
        scheduler->advanceSeconds(3);
        scheduler->drain();
        // A dry run goes through the same countdown and phases and reports two items removed, so
        // removedCount by itself does not tell that files have gone.
        EXPECT_EQ(presentation().phase, Phase::completed());
        EXPECT_EQ(presentation().removedCount(), 2);
        EXPECT_TRUE(moved.empty());
        for (const ClutterFileItem& item : items)
            EXPECT_TRUE(std::filesystem::exists(item.url.path()));
        const auto& listed =
            c.kind == ClutterFileKind::duplicate ? vm->report().duplicates : vm->report().downloads;
        EXPECT_EQ(listed.size(), 3u);
        EXPECT_EQ(vm->selectedItemURLs(), selection);
        // A run that is still shown makes removeSelected do nothing, so the finished one is
        // cleared before the next case.
        vm->setCleanupPresentation(std::nullopt);
    }
}

// Five files in one run, to show that a refusal does not stop it. machine.vmdk is skipped as
// protected, the swapped and linked files are refused because the entry on disk is no longer the
// one the run began with, and safe.zip and later.zip are moved. The outcomes keep the order of the
// list.
TEST_F(CleanupFixture, ProtectedSwappedAndLinkedFilesStay) {
    const auto safe = file("safe.zip");
    const auto disk = file("machine.vmdk");
    const auto swapped = file("swapped.zip", "the original");
    const auto linked = file("linked.zip");
    const auto later = file("later.zip");
    load({safe, disk, swapped, linked, later});
    vm->removeSelected(ClutterManagerCategory::downloads);
    vm->cleanupOutcomeRows().enableAudit();

    // After the confirmation, three files are changed under the run.
    // Same name and size, another file: made before the old one goes, so a new inode.
    std::filesystem::rename(home.dir().write("Downloads/new.tmp", "the original"),
                            swapped.url.path());
    std::filesystem::remove(linked.url.path());
    std::filesystem::create_symlink(safe.url.path(), linked.url.path());
    scheduler->advanceSeconds(3);
    scheduler->drain();

    EXPECT_EQ(presentation().phase, Phase::completedWithErrors());
    ASSERT_EQ(presentation().outcomes.size(), 5u);
    EXPECT_TRUE(presentation().outcomes[0].success);
    EXPECT_EQ(presentation().outcomes[1].error, std::string(kClutterProtectedSkipText));
    EXPECT_FALSE(presentation().outcomes[2].success);
    EXPECT_FALSE(presentation().outcomes[3].success);
    EXPECT_TRUE(presentation().outcomes[4].success);
    // The two moves are safe.zip and later.zip. The three others were stopped before the mover was
    // called.
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(swapped.url.path()));
    // is_symlink looks at the link itself. exists would follow it to safe.zip, which has been
    // moved by now, and report false.
    EXPECT_TRUE(std::filesystem::is_symlink(linked.url.path()));
    EXPECT_EQ(vm->report().downloads.size(), 3u);
    EXPECT_EQ(presentation().processedBytes, safe.size + later.size);
    // The card's log shows the same outcomes as rows, announced one by one.
    ClutterCleanupOutcomeList& rows = vm->cleanupOutcomeRows();
    EXPECT_EQ(rows.checkConsistency(), "");
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.cell(rows.idAt(1), ClutterCleanupOutcomeList::resultColumn).text,
              std::string(kClutterProtectedSkipText));
    EXPECT_EQ(rows.cell(rows.idAt(0), ClutterCleanupOutcomeList::nameColumn).text, "safe.zip");
    vm->setCleanupPresentation(std::nullopt);
    EXPECT_EQ(rows.size(), 0);
}

// A scan may have recorded either the length or the space taken on disk, so either one is
// accepted. One byte more than the space on disk matches neither, and the file stays.
TEST_F(CleanupFixture, AFileOfAnotherSizeThanScannedIsRefused) {
    auto grown = file("grown.zip", "now longer than it was");
    const auto identity = readClutterFileIdentity(grown.url);
    ASSERT_TRUE(identity);
    // Moves nothing and returns a default result, which counts as success, so the outcome shows
    // the checks alone.
    const auto mover = [](const std::string&, const platform::ExpectedEntry&) {
        return platform::TrashResult{};
    };
    const platform::FileURL scope(home.path());
    grown.size = identity->byteSize;  // a scan that measured the length
    EXPECT_TRUE(trashClutterItem(grown, identity, scope, mover).success);
    grown.size = identity->allocatedSize + 1;  // neither measure agrees any more
    const auto outcome = trashClutterItem(grown, identity, scope, mover);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.error, "The file changed since the scan and was left in place.");
}

// trashClutterItem checks the path, but the file can change between that check and the move. The
// expected entry is handed on to the move, which compares again and refuses, so the new file stays
// in place.
TEST_F(CleanupFixture, AFileReplacedAfterTheRecheckIsNotMoved) {
    const auto checked = file("report.zip", "the scanned one");
    const auto identity = readClutterFileIdentity(checked.url);
    // Replaced once every check of the clean has passed, as the move begins.
    const platform::ScopedTrashMoveHook hook(
        [&](platform::TrashMoveStage stage, const std::string&) {
            // The new file is written aside and renamed over the checked name, so the path is
            // never missing and an existence check alone would not notice.
            if (stage == platform::TrashMoveStage::beforeOpeningFolder) {
                home.dir().write("Downloads/.other", "the user's new one");
                std::filesystem::rename(home.path() + "/Downloads/.other", checked.url.path());
            }
        });
    const auto outcome =
        trashClutterItem(checked, identity, platform::FileURL(home.path()),
                         [](const std::string& path, const platform::ExpectedEntry& expected) {
                             return platform::moveToTrash(path, expected);
                         });
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(testing::readFile(checked.url.path()), "the user's new one");
}

// The file is unchanged and its identity matches; what matters between the two calls is the scope.
// Documents does not contain Downloads/inside.zip, so the first is refused before its mover runs;
// the home folder does, so the second passes.
TEST_F(CleanupFixture, AFileOutsideTheScannedFolderIsRefused) {
    const auto inside = file("inside.zip");
    load({inside});
    const std::optional<ClutterFileIdentity> identity = readClutterFileIdentity(inside.url);
    const auto outcome = trashClutterItem(
        inside, identity, platform::FileURL(home.path() + "/Documents"),
        [](const std::string&, const platform::ExpectedEntry&) -> platform::TrashResult {
            ADD_FAILURE() << "must not move";
            return {};
        });
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(std::filesystem::exists(inside.url.path()));
    const auto inScope = trashClutterItem(
        inside, identity, platform::FileURL(home.path()),
        [](const std::string&, const platform::ExpectedEntry&) { return platform::TrashResult{}; });
    EXPECT_TRUE(inScope.success);
}

TEST_F(CleanupFixture, NothingSelectedOrARunShownChangesNothing) {
    load({});
    vm->removeSelected(ClutterManagerCategory::downloads);
    EXPECT_FALSE(vm->cleanupPresentation());
    const auto a = file("a.zip");
    load({a});
    vm->removeSelected(ClutterManagerCategory::downloads);
    // A copy, not a reference, since it is compared with the presentation after the second call.
    const auto first = *vm->cleanupPresentation();
    vm->removeSelected(ClutterManagerCategory::downloads);
    EXPECT_EQ(*vm->cleanupPresentation(), first);
}

// ---- Never the last copy without asking

struct LastCopyCase {
    const char* name;
    std::vector<int> picked;  // of the three copies of a.bin
    bool dryRun;
    // Depends on picked alone: taking all three copies asks, live or dry, and leaving one does
    // not.
    bool asks;
};

// Each case removes b (1).bin plus the picked copies of a.bin, and the question is expected only
// when the whole first group would go. A run that asks waits in confirming; after confirmCleanup
// it goes through the same countdown as one that does not ask.
TEST_F(CleanupFixture, ARemovalThatKeepsNoCopyOfAGroupAsksFirst) {
    const std::vector<LastCopyCase> cases = {
        {"all, live", {0, 1, 2}, false, true},
        {"all, dry run", {0, 1, 2}, true, true},
        {"all but one, live", {1, 2}, false, false},
        {"all but one, dry run", {1, 2}, true, false},
        {"none, live", {}, false, false},
        {"none, dry run", {}, true, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "Run" + std::to_string(++round) + "/";
        std::vector<ClutterFileItem> copies;
        for (const char* name : {"a.bin", "a (1).bin", "a copy.bin"}) {
            ClutterFileItem copy = file(folder + name, "same bytes");
            copy.kind = ClutterFileKind::duplicate;
            copy.subCategory = "a";
            copies.push_back(copy);
        }
        // Another group, one of whose two copies is always selected, so every case removes.
        ClutterFileItem keptB = file(folder + "b.bin", "other bytes");
        ClutterFileItem goneB = file(folder + "b (1).bin", "other bytes");
        for (ClutterFileItem* b : {&keptB, &goneB}) {
            b->kind = ClutterFileKind::duplicate;
            b->subCategory = "b";
        }
        ClutterReport report;
        report.duplicates = copies;
        report.duplicates.push_back(keptB);
        report.duplicates.push_back(goneB);
        vm->setReport(report);
        std::set<platform::FileURL> selection{goneB.url};
        for (int index : c.picked)
            selection.insert(copies[static_cast<std::size_t>(index)].url);
        vm->setSelectedItemURLs(selection);
        // Filled only in dry cases and destroyed at the end of the loop body, so the mode does not
        // carry over to the next case.
        std::optional<ScopedExecutionMode> dryRun;
        if (c.dryRun)
            dryRun.emplace(ExecutionMode::dryRun);
        moved.clear();
        const testing::TreeSnapshot before = testing::TreeSnapshot::of(home.path());

        vm->removeSelected(ClutterManagerCategory::duplicates);
        ASSERT_TRUE(vm->cleanupPresentation());
        if (c.asks) {
            EXPECT_EQ(presentation().phase, Phase::confirming());
            std::int64_t bytes = 0;
            std::vector<std::string> paths;
            for (const ClutterFileItem& copy : copies) {
                bytes += copy.size;
                paths.push_back(copy.url.path());
            }
            // Group b is not listed because b.bin stays. The group takes the name of its first
            // copy, a.bin, and lists paths in report order.
            EXPECT_EQ(presentation().lastCopyGroups,
                      (std::vector<ClutterLastCopyGroup>{{"a.bin", 3, bytes, paths}}));
            // Unanswered, nothing counts down and nothing moves.
            scheduler->advanceSeconds(10);
            scheduler->drain();
            EXPECT_EQ(presentation().phase, Phase::confirming());
            EXPECT_EQ(testing::TreeSnapshot::of(home.path()).differencesFrom(before),
                      std::vector<std::string>{});
            vm->confirmCleanup();
        } else {
            EXPECT_TRUE(presentation().lastCopyGroups.empty());
        }
        // The ten seconds spent at the question do not count: the countdown starts at 3 when the
        // answer is given.
        EXPECT_EQ(presentation().phase, Phase::preparing(3));
        scheduler->advanceSeconds(3);
        scheduler->drain();
        EXPECT_EQ(presentation().phase, Phase::completed());
        EXPECT_EQ(presentation().isDryRun, c.dryRun);
        if (c.dryRun) {
            EXPECT_TRUE(moved.empty());
            EXPECT_EQ(testing::TreeSnapshot::of(home.path()).differencesFrom(before),
                      std::vector<std::string>{});
        } else {
            // The extra one is b (1).bin: picking 3, 2 or 0 copies gives 4, 3 or 1 moves and
            // leaves 0, 1 or 3 copies of a.bin.
            EXPECT_EQ(moved.size(), c.picked.size() + 1);
            int left = 0;
            for (const ClutterFileItem& copy : copies)
                left += std::filesystem::exists(copy.url.path()) ? 1 : 0;
            EXPECT_EQ(left, 3 - static_cast<int>(c.picked.size()));
            EXPECT_TRUE(std::filesystem::exists(keptB.url.path()));
            EXPECT_FALSE(std::filesystem::exists(goneB.url.path()));
        }
        vm->setCleanupPresentation(std::nullopt);
    }
}

TEST_F(CleanupFixture, CancelAtTheQuestionKeepsEveryCopy) {
    ClutterFileItem x = file("x.pdf", "same"), y = file("Copies/x.pdf", "same");
    ClutterReport report;
    // Copied here while the kind is still download; the loop below changes x and y for the
    // duplicates list.
    report.downloads = {x, y};
    for (ClutterFileItem* copy : {&x, &y}) {
        copy->kind = ClutterFileKind::duplicate;
        copy->subCategory = "x";
    }
    report.duplicates = {x, y};
    vm->setReport(report);
    vm->setSelectedItemURLs({x.url, y.url});
    const testing::TreeSnapshot before = testing::TreeSnapshot::of(home.path());

    // Taking both copies through the downloads list asks as well.
    vm->removeSelected(ClutterManagerCategory::downloads);
    ASSERT_TRUE(vm->cleanupPresentation());
    // The groups are looked up in the whole report, not just in the category being removed.
    EXPECT_EQ(presentation().phase, Phase::confirming());
    ASSERT_EQ(presentation().lastCopyGroups.size(), 1u);
    EXPECT_EQ(presentation().lastCopyGroups[0].name, "x.pdf");
    // A cancel at the question leaves no presentation and returns to the idle screen, as no scan
    // was run here.
    vm->cancelCleanup();
    EXPECT_FALSE(vm->cleanupPresentation());
    EXPECT_EQ(vm->screen(), ClutterScreen::idle);
    vm->confirmCleanup();  // too late: there is nothing to confirm
    scheduler->advanceSeconds(10);
    scheduler->drain();
    EXPECT_FALSE(vm->cleanupPresentation());
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(testing::TreeSnapshot::of(home.path()).differencesFrom(before),
              std::vector<std::string>{});
    EXPECT_EQ(vm->report(), report);
    EXPECT_EQ(vm->selectedItemURLs(), (std::set<platform::FileURL>{x.url, y.url}));
}

}  // namespace
}  // namespace brivane
