/*
 * Drives the residual radar's view model through drop, scan, review and removal inside a temporary
 * home, with stub stages and a scheduler that the tests step by hand. The removal tests plant
 * files and declare resources, build the view model, drop the bundle, drain the scheduler to reach
 * review, and then select or trash. The stubs read the fixture's fields when they are called, so a
 * test can flip the running flag or make a path fail between steps. Moves use the real Trash code
 * within that home, so the checks cover the disk as well as the graph and its counters. One test
 * leaves the stubs out and lets the view model's own stages scan a bundle.
 */
#include "radar/residual_radar_view_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/trash.h"
#include "radar/radar_panel_text.h"
#include "scan/execution_mode.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace brivane {
namespace {

using Kind = AppResource::Kind;
using testing::ManualScheduler;
using Property = ResidualRadarViewModel::Property;

// The leading :: picks googletest's namespace, while a bare testing:: in this file reaches the
// support helpers. googletest builds a new fixture for each test, so the lists, flags and
// temporary home below do not carry over.
struct RadarFixture : ::testing::Test {
    testing::ScopedHome home;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::string bundle;
    std::vector<AppResource> resources;
    bool running = false;
    std::vector<std::string> moved;
    std::set<std::string> failMoves;
    // Counts calls of the fetch stage, so a test can show that an abandoned scan stopped before
    // reaching it.
    int fetches = 0;

    void SetUp() override {
        // Needed for the file it creates, since a bundle without Info.plist is refused at the
        // drop. The returned path is replaced on the next line by the path of the bundle itself.
        bundle = home.dir().write("Applications/Tool.app/Contents/Info.plist", "<plist/>");
        bundle = home.path() + "/Applications/Tool.app";
    }

    std::shared_ptr<ResidualRadarViewModel> make(std::optional<ApplicationModel> model = {}) {
        ResidualRadarViewModel::Dependencies deps;
        deps.scheduler = scheduler;
        // Just the emptiness of the given model's bundle identifier counts; its other fields are
        // not read. Calling make() with no model gives the stub application below, while a model
        // with an empty identifier makes the reader return nullopt.
        const bool identified = !model || !model->bundleID.empty();
        // Like the other stubs, this one captures the fixture by pointer, so the view model and
        // its queued work must not run after the fixture is gone.
        deps.readApplication =
            [this, identified](const platform::FileURL& url) -> std::optional<ApplicationModel> {
            if (!identified)
                return std::nullopt;
            ApplicationModel app;
            app.bundleID = "com.example.tool";
            app.displayName = "Tool";
            app.url = url;
            return app;
        };
        // Fills a copy of the application with whatever add() has collected by the time the stage
        // runs. Resources can therefore be declared after make(), but not after the scan has been
        // drained.
        deps.fetchResources = [this](const ApplicationModel& app) {
            ++fetches;
            ApplicationModel filled = app;
            filled.resources = resources;
            return filled;
        };
        deps.isApplicationRunning = [this](const ApplicationModel&) { return running; };
        deps.moveToTrash = [this](const std::string& path,
                                  const std::optional<platform::ExpectedEntry>& expected) {
            // Recorded before the outcome is known, so moved lists attempts and also holds the
            // paths that failMoves turns down. The dry run tests expect it to stay empty, which
            // means the view model must not even call this stub.
            moved.push_back(path);
            if (failMoves.contains(path))
                return platform::TrashResult{{}, {}, "Permission denied", 13};
            // Passes the expected entry on untouched, so that the swapped-link tests meet the real
            // move's own refusal and not one made up here.
            return platform::moveToTrash(path, expected);
        };
        // A fixed seed keeps the input to the layout the same from run to run.
        deps.layoutSeed = 1234;
        return ResidualRadarViewModel::make(std::move(deps));
    }

    // Declares a resource for the next fetch without touching the disk. Tests that really move
    // something must also create the file, and the size given here is what the counters add up,
    // whatever the file's length is.
    AppResource add(const std::string& path, Kind kind, std::int64_t size,
                    bool privileged = false) {
        AppResource r =
            AppResource::make(platform::FileURL(path), kind, ApplicationGroupType::other, size,
                              AppResource::Source::fts(), std::nullopt);
        // Must be set before the push, because the vector stores a copy and the fetch stage hands
        // out that copy.
        r.requiresPrivilege = privileged;
        resources.push_back(r);
        return r;
    }

    void scanToReview(const std::shared_ptr<ResidualRadarViewModel>& vm) {
        vm->handleDrop({platform::FileURL(bundle)});
        scheduler->drain();
        // A failed ASSERT returns from this helper alone, not from the test that called it, so the
        // caller's later checks still run and may fail as well.
        ASSERT_EQ(vm->state(), RadarState::review());
    }
};

// Checks the state right after the drop, with nothing drained, so both refusals and the first
// scanning message have to be set synchronously. The last row mixes three paths: a.txt is passed
// over, the bundle is taken, and the bundle without Info.plist behind it does not turn the drop
// into a failure.
TEST_F(RadarFixture, DropTable) {
    home.dir().write("Applications/NoInfo.app/readme", "x");
    struct Case {
        std::vector<std::string> urls;
        RadarState state;
    };
    const RadarState noApp = RadarState::failed("Drop a .app application bundle.");
    const RadarState noInfo =
        RadarState::failed("This .app cannot be identified because Info.plist is missing.");
    const RadarState scanning = RadarState::scanning("Reading application information...");
    for (const Case& c :
         {Case{{home.path() + "/notes.txt"}, noApp}, Case{{}, noApp},
          Case{{home.path() + "/Applications/NoInfo.app"}, noInfo}, Case{{bundle}, scanning},
          Case{{home.path() + "/a.txt", bundle, home.path() + "/Applications/NoInfo.app"},
               scanning}}) {
        // A fresh view model for each row keeps a scan started by one row from colouring the state
        // of the next.
        auto vm = make();
        std::vector<platform::FileURL> urls;
        for (const auto& u : c.urls)
            urls.emplace_back(u);
        vm->handleDrop(urls);
        EXPECT_EQ(vm->state(), c.state) << (c.urls.empty() ? "(none)" : c.urls.front());
        // The name is expected before the application reader has run, so it has to come from the
        // dropped path: Tool.app gives "Tool".
        if (c.state == scanning) {
            EXPECT_EQ(vm->droppedAppName(), "Tool");
        }
    }
}

// Stops a scan at its narrowest point: the background half of the first stage is finished, but its
// result has not been delivered. The late result must then be discarded and not revive the scan.
TEST_F(RadarFixture, AResetMidStagePublishesNothing) {
    add(home.dir().write("Library/Caches/com.example.tool/a", "aaaa"), Kind::cache, 4);
    auto vm = make();
    vm->handleDrop({platform::FileURL(bundle)});
    // Runs the work that is due without draining the rest. A full drain here would carry the scan
    // to review and leave nothing to interrupt.
    scheduler->runDue();
    ASSERT_TRUE(scheduler->runOneBackground());  // stage 1 done, its result waits for main
    vm->resetToIdle();
    std::vector<Property> after;
    // Connected after the reset, so the reset's own notices are not counted and anything recorded
    // must come from the stale result.
    auto connection = vm->changed.connect([&](Property p) { after.push_back(p); });
    scheduler->drain();
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(vm->state(), RadarState::idle());
    // Zero fetches shows that the second stage did not start, not just that its outcome was
    // hidden.
    EXPECT_EQ(fetches, 0);
    EXPECT_TRUE(vm->system().particles.empty());
    connection.disconnect();
}

TEST_F(RadarFixture, AnUnidentifiableBundleFails) {
    ApplicationModel unknown;  // no bundle identifier: the reader gives nothing
    auto vm = make(unknown);
    vm->handleDrop({platform::FileURL(bundle)});
    scheduler->drain();
    EXPECT_EQ(vm->state(),
              RadarState::failed("Could not read this app's Info.plist or signing information."));
}

// Follows one scan from the first message to review and checks the counters against four declared
// resources. The application's own binary is among them but is left out of the counts, which is
// why three resources and three categories are expected.
TEST_F(RadarFixture, AScanPublishesTheGraphTheLayoutAndTheCounters) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Caches/com.example.tool/one").size(3000);
    tree.file("Library/Caches/com.example.tool/two").size(1000);
    add(home.path() + "/Library/Caches/com.example.tool", Kind::cache, 4000);
    // This plist is declared but not created on disk, and it still has to show up in the counts.
    add(home.path() + "/Library/Preferences/com.example.tool.plist", Kind::preference, 100);
    add("/Library/LaunchDaemons/com.example.tool.plist", Kind::launchDaemon, 50, true);
    add(bundle, Kind::binary, 9000);
    auto vm = make();
    std::vector<RadarState> states;
    // States are collected from the notices as they arrive, so a skipped, repeated or reordered
    // stage breaks the comparison below even if the scan ends in review.
    auto connection = vm->changed.connect([&](Property p) {
        if (p == Property::state)
            states.push_back(vm->state());
        if (p == Property::system && vm->state().is<RadarState::Scanning>()) {
            EXPECT_TRUE(vm->prebakedMotion());  // the layout is ready before the graph shows
        }
    });
    scanToReview(vm);
    EXPECT_EQ(states,
              (std::vector<RadarState>{
                  RadarState::scanning("Reading application information..."),
                  RadarState::scanning("Scanning related files with 22 fetchers..."),
                  RadarState::scanning("Expanding directory structure..."), RadarState::review()}));
    EXPECT_EQ(vm->categoryCount(), 3);
    EXPECT_EQ(vm->resourceCount(), 3);
    // The files are the two leaves found by expanding the cache folder. The other resources add
    // none.
    EXPECT_EQ(vm->fileCount(), 2);
    // The cache and the launch daemon are clean, and the preference is the one for review.
    EXPECT_EQ(vm->cleanCount(), 2);
    EXPECT_EQ(vm->reviewCount(), 1);
    EXPECT_EQ(vm->keepCount(), 0);
    // 4000 + 100 + 50 = 4150; the binary's 9000 bytes are not included.
    EXPECT_EQ(vm->totalBytes(), 4150);
    // Just the cache's 4000 bytes: the daemon counts as clean, but it needs privilege, so its 50
    // bytes are not offered as cleanable.
    EXPECT_EQ(vm->cleanableBytes(), 4000);
    // The graph is a tree: each particle but the application at the root has one link to its
    // parent, so there is one link fewer than there are particles.
    EXPECT_EQ(vm->system().links.size(), vm->system().particles.size() - 1);
    EXPECT_EQ(vm->prebakedMotion()->positions.size(), vm->system().particles.size());
    EXPECT_EQ(vm->iconCache().size(), 1u);

    // Set just before the reset to show that a reset clears the scan's results but keeps this
    // display choice.
    vm->setShowEdgeLabels(true);
    vm->resetToIdle();
    EXPECT_EQ(vm->state(), RadarState::idle());
    EXPECT_TRUE(vm->showEdgeLabels());
    EXPECT_EQ(vm->resourceCount(), 0);
    EXPECT_FALSE(vm->prebakedMotion());
    connection.disconnect();
}

// Mixes two movable leftovers with six resources that a bulk clean must leave: protected data,
// system registration, the bundle itself, something inside it, a preference meant for review, and
// a path outside the home. It then follows the confirmation, the background move and the pruning
// of the graph.
TEST_F(RadarFixture, BulkTrashMovesOnlyTrueLeftoversAfterAsking) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Caches/com.example.tool/one").size(3000);
    tree.file("Library/Caches/com.example.tool/two").size(1000);
    tree.file("Library/Logs/Tool/run.log").size(500);
    tree.file("Library/Caches/com.example.tool.vmdk").size(700);
    tree.file("Library/Preferences/com.apple.dock.plist").size(80);
    tree.file("Library/Preferences/com.example.tool.plist").size(90);
    tree.file("Applications/Tool.app/Contents/Library/Caches/inner").size(60);
    const std::string cache = home.path() + "/Library/Caches/com.example.tool";
    const std::string log = home.path() + "/Library/Logs/Tool/run.log";
    add(cache, Kind::cache, 4000);
    add(log, Kind::log, 500);
    add(home.path() + "/Library/Caches/com.example.tool.vmdk", Kind::cache, 700);  // protected
    add(home.path() + "/Library/Preferences/com.apple.dock.plist", Kind::dockEntry, 80);
    add(bundle, Kind::loginItem, 1);
    add(bundle + "/Contents/Library/Caches", Kind::cache, 60);
    add(home.path() + "/Library/Preferences/com.example.tool.plist", Kind::preference, 90);
    add("/usr/share/com.example.tool", Kind::cache, 30);  // the knowledge base protects it
    auto vm = make();
    scanToReview(vm);
    const std::size_t before = vm->system().particles.size();

    // The pointer rests on a leaf of the cache folder, which is also selected.
    std::optional<platform::Uuid> leaf;
    // Looks at file particles and not resource particles, because the .vmdk resource shares the
    // cache folder's path as a prefix. With no break, the last matching leaf is the one used.
    for (const Particle& p : vm->system().particles) {
        if (p.file() && p.file()->url.path().starts_with(cache))
            leaf = p.id;
    }
    ASSERT_TRUE(leaf);
    vm->setSelectedID(leaf);
    vm->setHoveredID(leaf);
    std::vector<std::int64_t> keptIndices;
    // A canvas remaps its running layout before it hears that the graph changed.
    std::vector<std::string> notices;
    auto pruned = vm->graphPruned.connect([&](const std::vector<std::int64_t>& kept) {
        keptIndices = kept;
        // Checked inside the handler: by the time the notice goes out, the view model must already
        // hold the smaller graph, or a listener would remap its layout against the old one.
        EXPECT_EQ(vm->system().particles.size(), kept.size());
        notices.push_back("pruned");
    });
    auto systemNotices = vm->changed.connect([&](Property p) {
        if (p == Property::system)
            notices.push_back("system");
    });

    vm->moveRecommendedToTrash();
    ASSERT_TRUE(vm->trashConfirmation());
    // Two items, the cache folder and the log: 4000 + 500 = 4500 bytes. The six others are left
    // out before the question is asked.
    EXPECT_EQ(*vm->trashConfirmation(), (RadarTrashConfirmation{2, 4500}));
    EXPECT_EQ(vm->trashConfirmation()->question(), "Move 2 items (4 KB) to the Trash?");
    EXPECT_TRUE(moved.empty());  // nothing moves on the first press
    vm->confirmMoveToTrash();
    ASSERT_TRUE(vm->trashProgress());
    EXPECT_EQ(vm->trashProgress()->total, 2);
    EXPECT_EQ(scheduler->pendingBackground(), 1u);  // the moves run off the main thread
    scheduler->drain();
    // The progress is set as soon as the user confirms and has to be gone once the moves are done,
    // so a lingering value would mean a clean that did not finish.
    EXPECT_FALSE(vm->trashProgress());

    EXPECT_EQ(moved, (std::vector<std::string>{cache, log}));
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_TRUE(std::filesystem::exists(platform::homeTrash().files + "/com.example.tool"));
    for (const char* stays :
         {"Library/Caches/com.example.tool.vmdk", "Library/Preferences/com.apple.dock.plist",
          "Applications/Tool.app/Contents/Info.plist",
          "Applications/Tool.app/Contents/Library/Caches/inner"}) {
        EXPECT_TRUE(std::filesystem::exists(home.path() + "/" + stays)) << stays;
    }
    EXPECT_EQ(vm->lastCleanedCount(), 2);
    EXPECT_TRUE(vm->lastTrashFailures().empty());
    // The selection is dropped together with the particle it named, while the hovered id keeps its
    // value although that leaf has left the graph. Code that looks up the hovered id must cope
    // with finding no particle.
    EXPECT_FALSE(vm->selectedID());
    EXPECT_EQ(vm->hoveredID(), leaf);
    EXPECT_EQ(keptIndices.size(), vm->system().particles.size());
    EXPECT_EQ(notices, (std::vector<std::string>{"pruned", "system"}));
    pruned.disconnect();
    systemNotices.disconnect();
    // The cache folder took its two leaves with it.
    EXPECT_EQ(vm->system().particles.size(), before - 4);
    EXPECT_EQ(vm->system().links.size(), vm->system().particles.size() - 1);
    // Pruning shifts particle indices, so links and parents must be renumbered together. A link
    // left with an old index would point at the wrong particle or past the end.
    for (std::size_t i = 0; i < vm->system().links.size(); ++i) {
        const auto& link = vm->system().links[i];
        EXPECT_EQ(vm->system().particles[static_cast<std::size_t>(link.target)].parentIndex,
                  std::optional<std::int64_t>(link.source));
    }
    // The layout follows the smaller graph.
    ASSERT_TRUE(vm->prebakedMotion());
    EXPECT_EQ(vm->prebakedMotion()->positions.size(), vm->system().particles.size());
    EXPECT_EQ(vm->prebakedMotion()->links.size(), vm->system().links.size());
    // Eight resources were declared and two moved, leaving six. Five of those still count as clean
    // although they are not movable; the sixth is the preference.
    EXPECT_EQ(vm->resourceCount(), 6);
    EXPECT_EQ(vm->cleanCount(), 5);
    // What remains is 700 + 80 + 1 + 60 + 90 + 30 = 961 bytes.
    EXPECT_EQ(vm->totalBytes(), 4500 + 700 + 80 + 1 + 60 + 90 + 30 - 4500);
}

// Covers two ways a clean can be held back: wholly, while the application runs, and for one item,
// when its move fails and the others go through.
TEST_F(RadarFixture, ARunningApplicationIsLeftAloneAndFailuresAreKept) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Logs/Tool/a.log").size(500);
    tree.file("Library/Logs/Tool/b.log").size(500);
    tree.file("Library/Logs/Tool/c.log").size(500);
    const std::string a = home.path() + "/Library/Logs/Tool/a.log";
    const std::string b = home.path() + "/Library/Logs/Tool/b.log";
    add(a, Kind::log, 500);
    // The sizes declared for b.log and c.log differ from the 500 bytes on disk. c.log is still
    // expected to move, so such a difference must not read as a changed file.
    add(b, Kind::log, 400);
    add(home.path() + "/Library/Logs/Tool/c.log", Kind::log, 300);
    auto vm = make();
    scanToReview(vm);
    running = true;
    vm->moveRecommendedToTrash();
    // The running check comes before the question, so the user sees a notice and there is nothing
    // to confirm.
    EXPECT_FALSE(vm->trashConfirmation());
    EXPECT_EQ(vm->trashNotice(), "Quit Tool before moving its files to the Trash.");

    running = false;
    failMoves.insert(b);
    vm->moveRecommendedToTrash();
    ASSERT_TRUE(vm->trashConfirmation());
    vm->confirmMoveToTrash();
    scheduler->drain();
    // a.log and c.log moved. The failure of b.log, the middle one of the three, must not stop the
    // batch.
    EXPECT_EQ(vm->lastCleanedCount(), 2);
    ASSERT_EQ(vm->lastTrashFailures().size(), 1u);
    EXPECT_EQ(vm->lastTrashFailures()[0].url.path(), b);
    EXPECT_EQ(vm->lastTrashFailures()[0].reason, "Permission denied");
    // The table's rows are built from the same failures, so they are checked next to the raw list:
    // the name column shows the last path component and not the whole path.
    RadarTrashFailureList& rows = vm->trashFailureRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.cell(rows.idAt(0), RadarTrashFailureList::nameColumn).text, "b.log");
    EXPECT_EQ(rows.cell(rows.idAt(0), RadarTrashFailureList::reasonColumn).text,
              "Permission denied");
    EXPECT_EQ(rows.checkConsistency(), "");
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_EQ(vm->trashCandidateIDs().size(), 1u);  // the failed one is offered again
}

TEST_F(RadarFixture, DryRunPrunesTheGraphWithoutMoving) {
    // Lasts for the whole test, so the scan runs in dry run mode too. The scan must still fill the
    // graph, or there would be nothing to prune.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Logs/Tool/a.log").size(500);
    add(home.path() + "/Library/Logs/Tool/a.log", Kind::log, 500);
    auto vm = make();
    scanToReview(vm);
    vm->moveRecommendedToTrash();
    vm->confirmMoveToTrash();
    scheduler->drain();
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/Library/Logs/Tool/a.log"));
    EXPECT_EQ(vm->lastCleanedCount(), 1);
    EXPECT_EQ(vm->resourceCount(), 0);
    EXPECT_EQ(vm->system().particles.size(), 2u);  // the application and the category stay
}

// Sets only the scheduler and the seed, so the view model has to supply its own reader, fetchers
// and Trash move. This catches faults in the real stages that the stubs would hide.
TEST_F(RadarFixture, TheProductStagesScanARealBundle) {
    const std::string app =
        testing::writeAppBundle(home.path() + "/Applications", "Real.app",
                                testing::infoWithIdentifier("com.example.real", "Real"));
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Caches/com.example.real/blob").size(2048);
    ResidualRadarViewModel::Dependencies deps;
    deps.scheduler = scheduler;
    deps.layoutSeed = 1;
    auto vm = ResidualRadarViewModel::make(std::move(deps));
    vm->handleDrop({platform::FileURL(app)});
    scheduler->drain();
    ASSERT_EQ(vm->state(), RadarState::review());
    EXPECT_EQ(vm->droppedAppName(), "Real");
    // A lower bound, because the real fetchers decide what counts as related. The planted cache
    // file accounts for at least one.
    EXPECT_GE(vm->resourceCount(), 1);
    EXPECT_EQ(vm->system().links.size(), vm->system().particles.size() - 1);
}

TEST_F(RadarFixture, NothingFoundStillOpensTheReview) {
    auto vm = make();
    scanToReview(vm);
    // The one particle is the application itself, the root that is present even with no resources,
    // so the link count is zero and not negative.
    ASSERT_EQ(vm->system().particles.size(), 1u);
    EXPECT_TRUE(vm->system().links.empty());
    EXPECT_EQ(vm->resourceCount(), 0);
    EXPECT_EQ(vm->categoryCount(), 0);
    EXPECT_EQ(vm->fileCount(), 0);
    EXPECT_EQ(vm->totalBytes(), 0);
}

// A preference is recommended for review and not for cleaning, so the press finds no candidate and
// must not open an empty question.
TEST_F(RadarFixture, NothingToCleanChangesNothing) {
    add(home.path() + "/Library/Preferences/com.example.tool.plist", Kind::preference, 90);
    auto vm = make();
    scanToReview(vm);
    vm->moveRecommendedToTrash();
    EXPECT_FALSE(vm->trashConfirmation());
    EXPECT_EQ(vm->lastCleanedCount(), 0);
}

// Finds the first resource or leaf at a path, passing over particles that carry neither. The
// reference points into the view model's graph, which a move or a new scan replaces, so callers
// copy the id before they trash anything.
const Particle& particleAt(const std::shared_ptr<ResidualRadarViewModel>& vm,
                           const std::string& path) {
    for (const Particle& p : vm->system().particles) {
        if ((p.resource() && p.resource()->url.path() == path) ||
            (p.file() && p.file()->url.path() == path))
            return p;
    }
    // A function that returns a value cannot use ASSERT, so the failure is recorded and the first
    // particle returned to let the test go on. This relies on a graph that is not empty, which
    // holds after a scan because the application is in it.
    ADD_FAILURE() << "no particle for " << path;
    return vm->system().particles.front();
}

TEST_F(RadarFixture, TheCandidatesAreCountedWithTheCounters) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Logs/Tool/run.log").size(500);
    tree.file("Library/Caches/com.example.tool.vmdk").size(700);
    add(home.path() + "/Library/Logs/Tool/run.log", Kind::log, 500);
    add(home.path() + "/Library/Caches/com.example.tool.vmdk", Kind::cache, 700);  // protected
    add(home.path() + "/Library/LaunchAgents/com.example.tool.plist", Kind::launchAgent, 30, true);
    add(bundle, Kind::loginItem, 1);
    auto vm = make();
    scanToReview(vm);
    // The log, the .vmdk, the launch agent and the login item. Just the log is a candidate: the
    // others are protected, need privilege, or are the application bundle.
    EXPECT_EQ(vm->cleanCount(), 4);  // the recommendation rows count every clean resource
    EXPECT_EQ(vm->cleanCandidateCount(), 1);
    EXPECT_EQ(vm->cleanCandidateBytes(), 500);
    vm->resetToIdle();
    EXPECT_EQ(vm->cleanCandidateCount(), 0);
    EXPECT_EQ(vm->cleanCandidateBytes(), 0);
}

TEST_F(RadarFixture, EveryCleanResourcePrivilegedLeavesNothingToMove) {
    add(home.path() + "/Library/LaunchAgents/a.plist", Kind::launchAgent, 30, true);
    add(home.path() + "/Library/LaunchAgents/b.plist", Kind::launchAgent, 40, true);
    auto vm = make();
    scanToReview(vm);
    EXPECT_EQ(vm->cleanCount(), 2);
    // Zero and not 30 + 40, since bytes that need privilege are not promised as cleanable.
    EXPECT_EQ(vm->cleanableBytes(), 0);
    EXPECT_EQ(vm->cleanCandidateCount(), 0);
}

TEST_F(RadarFixture, TheLastCleanRemembersADryRun) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Logs/Tool/a.log").size(500);
    tree.file("Library/Logs/Tool/b.log").size(500);
    add(home.path() + "/Library/Logs/Tool/a.log", Kind::log, 500);
    add(home.path() + "/Library/Logs/Tool/b.log", Kind::log, 500);
    auto vm = make();
    scanToReview(vm);
    {
        // The mode ends with this block, so the second clean further down is a real one on the
        // same view model.
        ScopedExecutionMode dryRun(ExecutionMode::dryRun);
        vm->moveRecommendedToTrash();
        vm->confirmMoveToTrash();
        scheduler->drain();
    }
    EXPECT_EQ(vm->lastCleanedCount(), 2);
    EXPECT_TRUE(vm->lastCleanWasDryRun());
    EXPECT_EQ(vm->cleanCandidateCount(), 0);
    // The files are still on disk after the dry run, so a new scan finds them again. The dry run
    // mark must be cleared when the scan starts, before anything is drained.
    vm->startScan(platform::FileURL(bundle));
    EXPECT_FALSE(vm->lastCleanWasDryRun());
    scheduler->drain();
    vm->moveRecommendedToTrash();
    vm->confirmMoveToTrash();
    scheduler->drain();
    // The count is 2 again, this time for real moves; the mark tells the two results apart.
    EXPECT_EQ(vm->lastCleanedCount(), 2);
    EXPECT_FALSE(vm->lastCleanWasDryRun());
}

// Trashes a leaf and then a folder, one at a time, and checks that the counters of the parent and
// of the whole scan follow.
TEST_F(RadarFixture, OneItemMovesOffTheMainThreadAndLeavesTheGraph) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Caches/com.example.tool/one").size(3000);
    tree.file("Library/Caches/com.example.tool/two").size(1000);
    tree.file("Library/Application Support/Tool/data").size(800);
    const std::string cache = home.path() + "/Library/Caches/com.example.tool";
    const std::string support = home.path() + "/Library/Application Support/Tool";
    add(cache, Kind::cache, 4000);
    add(support, Kind::applicationSupport, 800);  // review, not a clean candidate
    auto vm = make();
    scanToReview(vm);
    const std::int64_t files = vm->fileCount();
    const std::int64_t reviews = vm->reviewCount();
    std::size_t prunedTo = 0;
    auto pruned = vm->graphPruned.connect(
        [&](const std::vector<std::int64_t>& kept) { prunedTo = kept.size(); });

    // A leaf: its folder shrinks by its size.
    const platform::Uuid leaf = particleAt(vm, cache + "/one").id;
    vm->setSelectedID(leaf);
    vm->trashSingleItem(leaf);
    // Set before the background move runs, which lets the second press below be recognised as a
    // repeat and dropped.
    EXPECT_EQ(vm->singleTrashInFlight(), leaf);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(scheduler->pendingBackground(), 1u);
    vm->trashSingleItem(leaf);  // a second press while it moves does nothing
    EXPECT_EQ(scheduler->pendingBackground(), 1u);
    scheduler->drain();
    EXPECT_EQ(moved, (std::vector<std::string>{cache + "/one"}));
    EXPECT_FALSE(std::filesystem::exists(cache + "/one"));
    EXPECT_TRUE(std::filesystem::exists(platform::homeTrash().files + "/one"));
    EXPECT_FALSE(vm->singleTrashInFlight());
    EXPECT_FALSE(vm->selectedID());
    EXPECT_EQ(prunedTo, vm->system().particles.size());
    EXPECT_EQ(vm->fileCount(), files - 1);
    // The folder stays, reduced by its leaf: 4000 - 3000 = 1000. The totals must be worked out
    // from the new size, which makes 1000 + 800 overall and 1000 cleanable.
    EXPECT_EQ(particleAt(vm, cache).resource()->size, 1000);
    EXPECT_EQ(vm->totalBytes(), 1000 + 800);
    EXPECT_EQ(vm->cleanableBytes(), 1000);
    EXPECT_EQ(vm->cleanCandidateBytes(), 1000);
    EXPECT_EQ(vm->lastCleanedCount(), 0);  // the bulk clean's line is its own

    // A folder recommended for review goes with its leaf.
    const platform::Uuid folder = particleAt(vm, support).id;
    vm->trashSingleItem(folder);
    scheduler->drain();
    EXPECT_FALSE(std::filesystem::exists(support));
    EXPECT_EQ(vm->reviewCount(), reviews - 1);
    EXPECT_EQ(vm->resourceCount(), 1);
    EXPECT_EQ(vm->system().links.size(), vm->system().particles.size() - 1);
    // The folder's leaf was not trashed by itself, so this makes sure that it is not left behind
    // without a parent.
    for (const Particle& p : vm->system().particles)
        EXPECT_FALSE(p.file() && p.file()->url.path().starts_with(support));
}

TEST_F(RadarFixture, OneItemRefusedOrFailedIsToldUntilTheFocusMoves) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Caches/com.example.tool.vmdk").size(700);
    tree.file("Library/Logs/Tool/a.log").size(500);
    tree.file("Library/Logs/Tool/b.log").size(500);
    tree.file("Library/Preferences/com.apple.dock.plist").size(80);
    const std::string vmdk = home.path() + "/Library/Caches/com.example.tool.vmdk";
    const std::string a = home.path() + "/Library/Logs/Tool/a.log";
    const std::string dock = home.path() + "/Library/Preferences/com.apple.dock.plist";
    add(vmdk, Kind::cache, 700);
    add(a, Kind::log, 500);
    add(home.path() + "/Library/Logs/Tool/b.log", Kind::log, 500);
    add(dock, Kind::dockEntry, 80);
    add(bundle, Kind::loginItem, 1);
    add(bundle + "/Contents/Library/Caches", Kind::cache, 60);
    add(home.path() + "/Library/LaunchDaemons/d.plist", Kind::launchDaemon, 10, true);
    auto vm = make();
    scanToReview(vm);
    using Block = ResidualRadarViewModel::SingleTrashBlock;
    // The block is worked out from the particle alone, without trying a move. Being the bundle,
    // lying inside it or being the dock's entry gives the same answer, and needing privilege gives
    // another.
    EXPECT_EQ(vm->singleTrashBlock(particleAt(vm, dock)), Block::applicationItem);
    EXPECT_EQ(vm->singleTrashBlock(particleAt(vm, bundle)), Block::applicationItem);
    EXPECT_EQ(vm->singleTrashBlock(particleAt(vm, bundle + "/Contents/Library/Caches")),
              Block::applicationItem);
    EXPECT_EQ(vm->singleTrashBlock(particleAt(vm, home.path() + "/Library/LaunchDaemons/d.plist")),
              Block::requiresAuthorization);
    EXPECT_EQ(vm->singleTrashBlock(particleAt(vm, a)), Block::none);

    const std::size_t before = vm->system().particles.size();
    const platform::Uuid protectedID = particleAt(vm, vmdk).id;
    vm->setSelectedID(protectedID);
    vm->trashSingleItem(protectedID);
    scheduler->drain();
    // The protected file is refused before the Trash stub is reached, so the notice comes from the
    // view model's own check and not from a failed move.
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(vm->singleTrashNotice(), "Protected data; left in place.");
    EXPECT_EQ(vm->selectedID(), protectedID);  // the selection stays
    vm->setHoveredID(particleAt(vm, a).id);    // hovering under a selection keeps the focus
    EXPECT_FALSE(vm->singleTrashNotice().empty());
    vm->setSelectedID(particleAt(vm, a).id);
    EXPECT_EQ(vm->singleTrashNotice(), "");

    vm->trashSingleItem(particleAt(vm, dock).id);
    EXPECT_EQ(vm->singleTrashNotice(),
              "Part of the app or its registration - it is not moved from here.");
    // This refusal is immediate, with no background work queued. That is why the notice can be
    // read above without a drain.
    EXPECT_EQ(scheduler->pendingBackground(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dock));

    failMoves.insert(a);
    vm->setSelectedID(particleAt(vm, a).id);
    vm->trashSingleItem(particleAt(vm, a).id);
    scheduler->drain();
    EXPECT_EQ(vm->singleTrashNotice(), "Could not move it to the Trash: Permission denied");
    EXPECT_TRUE(std::filesystem::exists(a));
    // A failed move must not prune the graph; the item has to remain so that it can be tried
    // again.
    EXPECT_EQ(vm->system().particles.size(), before);

    running = true;
    // Cleared so that the planted failure cannot explain the notice below. The running check has
    // to answer first, and without a drain.
    failMoves.clear();
    vm->trashSingleItem(particleAt(vm, a).id);
    EXPECT_EQ(vm->singleTrashNotice(), "Quit Tool before moving its files to the Trash.");
}

TEST_F(RadarFixture, OneItemInDryRunStaysOnDiskButLeavesTheGraph) {
    testing::FixtureTree tree(home.dir());
    tree.file("Library/Logs/Tool/a.log").size(500);
    const std::string a = home.path() + "/Library/Logs/Tool/a.log";
    add(a, Kind::log, 500);
    auto vm = make();
    scanToReview(vm);
    // Switched on after the scan, so the mode is judged when the item is trashed and not when it
    // was found.
    ScopedExecutionMode dryRun(ExecutionMode::dryRun);
    const platform::Uuid id = particleAt(vm, a).id;
    vm->setSelectedID(id);
    vm->trashSingleItem(id);
    scheduler->drain();
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_FALSE(vm->selectedID());
    EXPECT_EQ(vm->resourceCount(), 0);
    EXPECT_EQ(vm->cleanCount(), 0);
}

// Reads raw bytes without translating line ends. A file that cannot be opened gives an empty
// string, so a lost document fails the comparison with its known text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The radar's ways of removing something, each run on one item of the scan.
enum class Action { clean, oneResource, oneFile };

// There is no default case: an Action added without its own case would be reported as "one file".
const char* nameOf(Action action) {
    switch (action) {
        case Action::clean:
            return "the clean";
        case Action::oneResource:
            return "one resource";
        case Action::oneFile:
            break;
    }
    return "one file";
}

// A log folder with one file and a lone log, each a clean candidate (the file as a leaf).
struct RadarActionFixture : RadarFixture {
    std::string folder, leaf, lone;
    std::shared_ptr<ResidualRadarViewModel> vm;

    // A fresh scan over the fixture as it was made, whatever the last round left.
    void scan() {
        folder = home.path() + "/Library/Logs/Tool";
        leaf = folder + "/run.log";
        lone = home.path() + "/Library/Logs/tool-helper.log";
        for (const std::string& path :
             {folder, lone, platform::homeTrash().folder, home.path() + "/kept-aside"})
            std::filesystem::remove_all(path);  // a link goes, not what it points to
        resources.clear();
        moved.clear();
        testing::FixtureTree tree(home.dir());
        tree.file("Library/Logs/Tool/run.log").size(500);
        tree.file("Library/Logs/tool-helper.log").size(300);
        tree.file("Documents/secret.txt").contents("the user's own words");
        add(folder, Kind::log, 500);
        add(lone, Kind::log, 300);
        vm = make();
        scanToReview(vm);
    }
    // The item the action takes.
    std::string target(Action action) const {
        return action == Action::oneFile ? leaf : action == Action::oneResource ? folder : lone;
    }
    // Drives each action to its end. The single-item ways select the item first, as a user would,
    // so that a test can check what becomes of the selection.
    void run(Action action) {
        if (action == Action::clean) {
            vm->moveRecommendedToTrash();
            vm->confirmMoveToTrash();
        } else {
            const platform::Uuid id = particleAt(vm, target(action)).id;
            vm->setSelectedID(id);
            vm->trashSingleItem(id);
        }
        scheduler->drain();
    }
    // How the screen names the item it refused, and why.
    std::string refusal(Action action) const {
        if (action != Action::clean)
            return vm->singleTrashNotice();
        for (const RadarTrashFailure& failure : vm->lastTrashFailures()) {
            if (failure.url.path() == target(action))
                return failure.url.lastPathComponent() + ": " + failure.reason;
        }
        return "(not named)";
    }
    bool inGraph(const std::string& path) const {
        return std::any_of(vm->system().particles.begin(), vm->system().particles.end(),
                           [&](const Particle& p) {
                               const auto url = inspectorItemURL(p);
                               return url && url->path() == path;
                           });
    }
};

// An item swapped for a link to the user's documents after the scan, or just as it is
// moved, is refused and named; the link stays and what it points to is untouched.
TEST_F(RadarActionFixture, AnItemSwappedForALinkIsRefusedAndNamed) {
    const std::string secret = home.path() + "/Documents/secret.txt";
    const auto swap = [&](const std::string& path) {
        std::filesystem::remove_all(path);
        std::filesystem::create_symlink(secret, path);
    };
    // The old entry kept aside, so that the link cannot take over its inode number.
    const auto swapKeepingTheOld = [&](const std::string& path) {
        std::filesystem::rename(path, home.path() + "/kept-aside");
        std::filesystem::create_symlink(secret, path);
    };
    for (const Action action : {Action::clean, Action::oneResource, Action::oneFile}) {
        for (const bool asItMoves : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(action)) + (asItMoves ? ", as it moves" : ", after"));
            scan();
            const std::string item = target(action);
            // Lives until the end of the round, so it is still in place when run() drains the
            // scheduler and is gone before the next round scans.
            std::optional<platform::ScopedTrashMoveHook> hook;
            if (asItMoves) {
                // Past the screen's own look, before the move opens the item's folder.
                hook.emplace([&](platform::TrashMoveStage stage, const std::string& path) {
                    // The path is compared because a clean moves the log folder as well, and the
                    // hook fires for that item too. Swapping at the wrong one would put the link
                    // in place too early.
                    if (stage == platform::TrashMoveStage::beforeOpeningFolder && path == item)
                        swapKeepingTheOld(item);
                });
            } else {
                swap(item);
            }
            run(action);
            const std::string name = platform::FileURL(item).lastPathComponent();
            // For example, "tool-helper.log: Changed since the scan; left in place." for the
            // clean, and "run.log changed since the scan; left in place." for the file.
            EXPECT_EQ(refusal(action), action == Action::clean
                                           ? name + ": Changed since the scan; left in place."
                                           : name + " changed since the scan; left in place.");
            EXPECT_TRUE(std::filesystem::is_symlink(item));
            // The status is taken without following links, so a link that had slipped into the
            // Trash is found even if its target were gone.
            EXPECT_FALSE(std::filesystem::exists(
                std::filesystem::symlink_status(platform::homeTrash().files + "/" + name)));
            EXPECT_EQ(readFile(secret), "the user's own words");
            EXPECT_TRUE(inGraph(item));
            if (action != Action::clean) {
                EXPECT_TRUE(vm->selectedID());  // a refusal leaves the card as it was
            }
        }
    }
}

// A leftover that was a link when scanned is judged where it lies and goes as the link;
// what it points to stays.
TEST_F(RadarFixture, ALinkThatWasScannedGoesAsTheLink) {
    testing::FixtureTree tree(home.dir());
    tree.file("Documents/secret.txt").contents("the user's own words");
    const std::string link = home.path() + "/Library/Caches/com.example.tool";
    // The fixture tree has made just the Documents folder so far, and creating a link does not
    // create the folders above it.
    std::filesystem::create_directories(home.path() + "/Library/Caches");
    std::filesystem::create_symlink(home.path() + "/Documents", link);
    add(link, Kind::cache, 100);
    auto vm = make();
    scanToReview(vm);
    vm->moveRecommendedToTrash();
    vm->confirmMoveToTrash();
    scheduler->drain();
    EXPECT_TRUE(vm->lastTrashFailures().empty());
    // Asks about the link itself. Following it would look at Documents, which is still there, and
    // so could not tell whether the link was moved.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(std::filesystem::is_symlink(platform::homeTrash().files + "/com.example.tool"));
    EXPECT_EQ(readFile(home.path() + "/Documents/secret.txt"), "the user's own words");
}

// Every way the radar removes something, in dry run: the home, its Trash and all, is
// byte for byte as it was, and the panel's line says it was a dry run.
TEST_F(RadarActionFixture, InDryRunNothingChangesAndTheLineSaysSo) {
    for (const Action action : {Action::clean, Action::oneResource, Action::oneFile}) {
        SCOPED_TRACE(nameOf(action));
        scan();
        const ScopedExecutionMode dryRun(ExecutionMode::dryRun);
        // Taken after the scan, because scan() itself rebuilds files and empties the Trash. The
        // snapshot has to start from the state the action sees.
        const testing::TreeSnapshot before = testing::TreeSnapshot::of(home.path());
        run(action);
        EXPECT_EQ(testing::TreeSnapshot::of(home.path()).differencesFrom(before),
                  std::vector<std::string>{});
        EXPECT_TRUE(moved.empty());
        EXPECT_TRUE(vm->lastCleanWasDryRun());
        const auto line = lastCleanedStatusText(vm->lastCleanedCount(), vm->lastCleanWasDryRun());
        // The clean covers the folder and the lone log, hence 2. A single item also sets the count
        // in a dry run, a leaf included, whereas a real single move leaves it at 0.
        EXPECT_EQ(line, action == Action::clean ? "Dry run: 2 resources would move to the Trash"
                                                : "Dry run: 1 resource would move to the Trash");
        EXPECT_FALSE(inGraph(target(action)));  // as a move would leave it
    }
}

// File names and system messages can hold characters that change how a row looks. U+202E reverses
// the text after it, so this name would display as evilexe.jpg; spelled out, its true ending stays
// visible.
TEST_F(RadarFixture, FailureRowsShowNamesFromDiskInOneLine) {
    RadarTrashFailureList rows;
    rows.assign({{platform::FileURL(home.path() + "/evil\u202Egpj.exe"), "Line one\nline two"}});
    const auto id = rows.idAt(0);
    EXPECT_EQ(rows.cell(id, RadarTrashFailureList::nameColumn).text, "evil<U+202E>gpj.exe");
    // The tooltip holds the full path, and it needs the same treatment as the name.
    EXPECT_EQ(rows.cell(id, RadarTrashFailureList::nameColumn).toolTip,
              home.path() + "/evil<U+202E>gpj.exe");
    // The line break becomes a visible symbol, which keeps the reason in one row without hiding
    // that there was a break.
    EXPECT_EQ(rows.cell(id, RadarTrashFailureList::reasonColumn).text, "Line one\u240Aline two");
}

}  // namespace
}  // namespace brivane
