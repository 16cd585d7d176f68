/*
 * Drives the junk cleanup view model through its long-running removals: thinning universal
 * binaries, restoring and purging their backups, and deleting simulator runtimes. Each fixture
 * builds the model from quiet services whose callbacks read the fixture's own fields, so a test
 * can change a field between two calls. A test starts an operation, lets the virtual scheduler run
 * it, then reads the state the model publishes. Holding the scheduler's background work stops an
 * operation halfway, which is how the busy, refused and reset cases are reached. The backup tests
 * work on real files below a temporary home folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk_test_support.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using RestoreCase = UniversalBinaryRestoreState::Case;
using ProgressCase = UniversalBinaryRemovalState::Case;

// Looks at the entry itself and does not follow a link, so a link whose target is gone still
// counts as existing. The error code overload keeps a missing path from throwing.
bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Fixture for the backup tests. The model gets its thinner, dry-run switch and wall clock through
// callbacks that capture this fixture, so the fixture must outlive any work still queued on the
// scheduler.
class JunkBinariesTest : public ::testing::Test {
  protected:
    JunkBinariesTest() {
        auto services = testing::quietServices(scheduler_);
        services.makeThinner = [this] { return thinner(); };
        services.isDryRun = [this] { return dryRun_; };
        services.wallNow = [this] { return now_; };
        model_ = JunkCleanupViewModel::create(std::move(services));
    }
    // Finishes leftover work before the members go away, because queued jobs can still call back
    // into this fixture. The hold is lifted first so that jobs started while draining are not held
    // again. The hour is virtual time and costs no waiting.
    void TearDown() override {
        scheduler_->setBackgroundHeld(false);
        while (scheduler_->runOneHeldBackground()) {
        }
        scheduler_->advance(1h);
    }

    // Makes a new thinner on each call, with the mode taken from dryRun_ at that moment. Changing
    // dryRun_ later affects only thinners made afterwards. The only application root is apps_, so
    // a binary elsewhere, such as target_, is refused.
    std::shared_ptr<UniversalBinaryThinner> thinner() const {
        auto made = std::make_shared<UniversalBinaryThinner>(platform::FileURL(root_, true),
                                                             std::vector<std::string>{apps_});
        made->executionMode = dryRun_ ? ExecutionMode::dryRun : ExecutionMode::live;
        return made;
    }
    // A backup folder below the root with its receipt, as a finished thinning leaves it.
    UniversalBinaryThinningReceipt writeBackup(
        std::optional<std::chrono::system_clock::time_point> expiresAt,
        const std::string& binaryName = "Tool") {
        UniversalBinaryThinningReceipt receipt;
        receipt.id = platform::Uuid::random();
        // The counter puts each receipt one second after the one before: 1'700'000'000, then
        // 1'700'000'001. No two receipts of a test share a creation time.
        receipt.createdAt = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(1'700'000'000 + counter_++)));
        receipt.appPath = apps_ + "/Tool.app";
        receipt.binaryPath = apps_ + "/Tool.app/Contents/MacOS/" + binaryName;
        // The folder is named after the receipt's id. Tests rebuild this path from the id to check
        // that the whole folder went, not just the binary in it.
        const std::string folder = root_ + "/" + receipt.id.string();
        receipt.backupPath = folder + "/" + binaryName + ".original";
        receipt.backupRetention = UniversalBinaryBackupRetention::keepSevenDays;
        // The expiry comes from the caller and is not worked out from the retention above. With
        // nullopt the receipt says keepSevenDays but carries no date, so an expiry purge has
        // nothing to compare.
        receipt.backupExpiresAt = expiresAt;
        receipt.keptArchitecture = "x86_64";
        receipt.removedArchitecture = "arm64";
        receipt.originalSize = 100;
        receipt.thinnedSize = 60;
        receipt.originalSHA256 = "00";
        receipt.thinnedSHA256 = "11";
        // This has to come before the receipt is written: an ofstream does not create missing
        // directories and would fail silently. The 100 bytes match originalSize.
        testing::FixtureTree(folder).file(binaryName + ".original").size(100);
        std::ofstream(folder + "/receipt.json") << encodeReceipt(receipt);
        return receipt;
    }
    // Waits for the busy flag to fall, for at most one virtual minute, then runs what is still
    // queued so that the final state and the refreshed list are in place. It needs the background
    // hold to be lifted, as held work would keep the model busy.
    void settle() {
        scheduler_->advanceUntil([this] { return !model_->isUniversalBinaryTaskBusy(); }, 1min);
        scheduler_->runUntilIdle();
    }
    // Waits for the completion callback and not for the busy flag, so it also returns while
    // another operation holds the backups. The callback refers to a local variable and therefore
    // has to run before this method returns.
    void load() {
        bool done = false;
        model_->loadUniversalBinaryRecoveryReceipts([&] { done = true; });
        scheduler_->advanceUntil([&] { return done; }, 1min);
    }

    // The order of these members matters. The home folder must exist before root_ and apps_ are
    // built from its path, and it is destroyed after everything that uses it. The scheduler
    // likewise comes before the model.
    testing::ScopedHome home_;
    const std::string root_ =
        home_.path() + "/Library/Application Support/Brivane/BinaryThinningBackups";
    const std::string apps_ = home_.path() + "/Applications";
    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    bool dryRun_ = false;
    int counter_ = 0;
    // The model's wall clock. It lies 100 million seconds after the first receipt's creation time,
    // and tests place expiry dates around it, such as now_ - 1h for an expired backup.
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(1'800'000'000)));
    std::shared_ptr<JunkCleanupViewModel> model_;
    // Lies outside apps_, so thinning it ends in a reported failure and touches none of the
    // fixture's files. That makes it enough for tests that only care about the guard and the
    // states.
    const UniversalBinaryRemovalTarget target_{platform::Uuid::random(),
                                               "/nowhere/Tool.app",
                                               "/nowhere/Tool.app/Contents/MacOS/Tool",
                                               "Tool",
                                               "Tool",
                                               40};
};

TEST_F(JunkBinariesTest, OneGuardCoversThinRestoreAndPurgeAcrossViewModelsOnTheRoot) {
    const auto receipt = writeBackup(std::nullopt);
    // With background work held, the thinning below has taken the guard but cannot finish, so the
    // requests that follow meet a busy model.
    scheduler_->setBackgroundHeld(true);
    model_->removeUniversalBinaries({target_}, UniversalBinaryBackupRetention::keepSevenDays);
    // Published during the call itself, before any background work: one target, none done, and the
    // name of the first.
    EXPECT_EQ(model_->universalBinaryRemovalState(),
              UniversalBinaryRemovalState::running(1, 0, "Tool"));
    model_->restoreUniversalBinary(receipt);
    model_->purgeUniversalBinaryBackup(receipt);
    model_->purgeAllUniversalBinaryBackups({receipt});
    EXPECT_EQ(model_->universalBinaryRestoreState().kind, RestoreCase::idle);

    // The Smart Care detail's own view model on the same backups is refused too.
    auto services = testing::quietServices(scheduler_);
    services.makeThinner = [this] { return thinner(); };
    auto other = JunkCleanupViewModel::create(std::move(services));
    // Both models hold the same lock object although each was created with its own services and
    // thinner. Without that, two views could change the same backups at once.
    EXPECT_EQ(other->backupLock(), model_->backupLock());
    other->purgeUniversalBinaryBackup(receipt);
    other->removeUniversalBinaries({target_}, UniversalBinaryBackupRetention::keepSevenDays);
    EXPECT_EQ(other->universalBinaryRestoreState().kind, RestoreCase::idle);
    EXPECT_EQ(other->universalBinaryRemovalState().kind, ProgressCase::idle);
    // The single held job is the thinning. The five refused requests, three on this model and two
    // on the other, queued nothing that could run later.
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 1u);

    // The hold ends before the held job runs, so that whatever the job posts next can run normally
    // inside settle().
    scheduler_->setBackgroundHeld(false);
    ASSERT_TRUE(scheduler_->runOneHeldBackground());
    settle();
    const auto& state = model_->universalBinaryRemovalState();
    ASSERT_EQ(state.kind, ProgressCase::finished);
    // A refused binary does not abort the run: the state is still finished, and the refusal is
    // listed in the report.
    ASSERT_EQ(state.report->failures.size(), 1u) << "a binary outside the application roots";
    EXPECT_TRUE(state.report->successes.empty());
    EXPECT_TRUE(exists(receipt.backupPath));

    // Free again: a purge now goes through.
    model_->purgeUniversalBinaryBackup(receipt);
    // The purging state names the receipt and is visible at once. The message replaces it only
    // after the background work has returned.
    EXPECT_EQ(model_->universalBinaryRestoreState(),
              UniversalBinaryRestoreState::purging(receipt.id));
    settle();
    EXPECT_EQ(model_->universalBinaryRestoreState().kind, RestoreCase::message);
    EXPECT_EQ(model_->universalBinaryRestoreState().messageKind,
              UniversalBinaryRestoreMessageKind::purged);
    // The receipt goes together with the binary, since both lie in this folder. The model's list
    // is refreshed by the purge, without a call to load().
    EXPECT_FALSE(exists(root_ + "/" + receipt.id.string()));
    EXPECT_TRUE(model_->universalBinaryRecoveryReceipts().empty());
}

TEST_F(JunkBinariesTest, AReceiptThatPointsOutsideTheRootNeverDeletesAnything) {
    // These files must survive each way of deleting tried below: the expiry purge in load(), the
    // single purge and the purge of all.
    testing::FixtureTree victims(home_.path() + "/Documents");
    victims.file("victim/Tool.original").size(10);
    victims.file("linked/keep").size(10);
    // Expired a day ago, so merely loading the list already makes this backup a candidate for
    // deletion.
    auto receipt = writeBackup(now_ - 24h);
    // A tampered receipt: its backup path names a folder of the user's documents.
    receipt.backupPath = home_.path() + "/Documents/victim/Tool.original";
    receipt.binaryPath = home_.path() + "/Documents/victim/Tool";
    // Overwrites the receipt in its proper folder. The id still matches the folder name, and only
    // the paths inside lead elsewhere.
    std::ofstream(root_ + "/" + receipt.id.string() + "/receipt.json") << encodeReceipt(receipt);
    // A backup folder that is a link to another folder.
    UniversalBinaryThinningReceipt linked = receipt;
    // This receipt exists only in memory, while its id names a link below the root. Deleting
    // through the link would empty Documents/linked, which the check on the keep file would show.
    linked.id = platform::Uuid::random();
    fs::create_directory_symlink(home_.path() + "/Documents/linked",
                                 root_ + "/" + linked.id.string());

    load();
    model_->purgeUniversalBinaryBackup(receipt);
    settle();
    model_->restoreUniversalBinary(receipt);
    settle();
    // The receipt's binaryPath lies in Documents while its appPath is still the application
    // bundle. The restore has to fail on that mismatch instead of creating the file.
    EXPECT_EQ(model_->universalBinaryRestoreState().messageKind,
              UniversalBinaryRestoreMessageKind::failed);
    model_->purgeAllUniversalBinaryBackups({receipt, linked});
    settle();
    EXPECT_TRUE(exists(home_.path() + "/Documents/victim/Tool.original"));
    EXPECT_TRUE(exists(home_.path() + "/Documents/linked/keep"));
    EXPECT_FALSE(exists(home_.path() + "/Documents/victim/Tool"))
        << "a restore writes only inside the receipt's application bundle";
    const auto& state = model_->universalBinaryRestoreState();
    EXPECT_EQ(state.messageKind, UniversalBinaryRestoreMessageKind::failed);
    // Two receipts went in and one is counted as failed, so a single bad receipt turns the whole
    // message into a failure without hiding the count.
    EXPECT_NE(state.text.find("Failed: 1"), std::string::npos) << state.text;
}

TEST_F(JunkBinariesTest, OpeningTheListPurgesExpiredBackupsButNotInDryRunNorWhileBusy) {
    // One backup on each side of the clock: an hour past its date and a day before it.
    const auto expired = writeBackup(now_ - 1h);
    const auto kept = writeBackup(now_ + 24h);

    dryRun_ = true;
    load();
    EXPECT_TRUE(exists(expired.backupPath)) << "a dry run deletes no backup";
    // The expired backup is counted instead of deleted, and it stays in the list, which is why
    // both receipts are expected below.
    EXPECT_EQ(model_->expiredBackupsKeptInDryRun(), 1);
    EXPECT_EQ(model_->universalBinaryRecoveryReceipts().size(), 2u);
    // The rows follow the list, and read the view model's clock: the kept one has passed.
    auto& rows = model_->recoveryReceiptsModel();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(model_->now(), now_);
    int expiredRows = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const std::string detail = rows.cell(rows.idAt(i), JunkRecoveryReceiptsModel::detail).text;
        // Counts matching rows instead of looking at a fixed position, so the check does not
        // depend on the order of the list.
        expiredRows += detail.find("Final removal: expired") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(expiredRows, 1);

    dryRun_ = false;
    // The restore is started under the hold so that it keeps the backups locked.
    scheduler_->setBackgroundHeld(true);
    model_->restoreUniversalBinary(kept);  // holds the backups
    // Lifting the hold lets the work of load() run while the restore's job stays held until it is
    // released by hand. The load therefore completes during the restore and skips only the purge.
    scheduler_->setBackgroundHeld(false);
    load();
    EXPECT_TRUE(exists(expired.backupPath)) << "no expiry purge while a restore runs";
    ASSERT_TRUE(scheduler_->runOneHeldBackground());
    settle();

    // The same load deletes the expired backup now that the lock is free and the dry run is off.
    // The count left over from the dry run falls back to zero.
    load();
    EXPECT_FALSE(exists(root_ + "/" + expired.id.string()));
    EXPECT_EQ(model_->expiredBackupsKeptInDryRun(), 0);
}

TEST_F(JunkBinariesTest, DryRunRestoreAndPurgesChangeNothingAndSaySo) {
    dryRun_ = true;
    // Two backups without an expiry date, so nothing but the calls below could remove them.
    const auto a = writeBackup(std::nullopt, "A");
    const auto b = writeBackup(std::nullopt, "B");
    model_->restoreUniversalBinary(a);
    settle();
    EXPECT_NE(model_->universalBinaryRestoreState().text.find("Dry run"), std::string::npos);
    model_->purgeUniversalBinaryBackup(a);
    settle();
    EXPECT_NE(model_->universalBinaryRestoreState().text.find("Dry run"), std::string::npos);
    model_->purgeAllUniversalBinaryBackups({a});
    settle();
    // The text is compared in full for one and for two backups, because the noun changes with the
    // count.
    EXPECT_EQ(model_->universalBinaryRestoreState().text,
              "Dry run: 1 backup would be permanently deleted. Nothing was changed.");
    model_->purgeAllUniversalBinaryBackups({a, b});
    settle();
    EXPECT_EQ(model_->universalBinaryRestoreState().text,
              "Dry run: 2 backups would be permanently deleted. Nothing was changed.");
    EXPECT_TRUE(exists(a.backupPath));
    EXPECT_TRUE(exists(b.backupPath));
    // load() is not called in this test. The two receipts come from the refresh that the
    // operations do themselves, even when they change nothing.
    EXPECT_EQ(model_->universalBinaryRecoveryReceipts().size(), 2u);
}

TEST_F(JunkBinariesTest, PurgeAllSaysHowManyBackupsWentInOneOrOtherForm) {
    // Real deletions this time, with dryRun_ left off. The wording differs for one and for
    // several, in the noun and in the sentence after it.
    model_->purgeAllUniversalBinaryBackups({writeBackup(std::nullopt, "A")});
    settle();
    EXPECT_EQ(model_->universalBinaryRestoreState().text,
              "Permanently deleted 1 backup. This item can no longer be restored from Brivane.");
    // The count covers this call only: the backup purged before is not added, so the text says 2
    // and not 3.
    model_->purgeAllUniversalBinaryBackups(
        {writeBackup(std::nullopt, "B"), writeBackup(std::nullopt, "C")});
    settle();
    EXPECT_EQ(model_->universalBinaryRestoreState().text,
              "Permanently deleted 2 backups. These items can no longer be restored from "
              "Brivane.");
}

TEST_F(JunkBinariesTest, PurgeAllCountsGoneFoldersAndNamesOnlyTwoFailures) {
    // An empty list starts nothing. The state is still idle right after the call, with no settle()
    // needed.
    model_->purgeAllUniversalBinaryBackups({});
    EXPECT_EQ(model_->universalBinaryRestoreState().kind, RestoreCase::idle);

    const auto gone = writeBackup(std::nullopt, "Gone");
    // The folder disappears before the purge. The backup is then already gone as wanted, so it
    // counts as a success.
    fs::remove_all(root_ + "/" + gone.id.string());
    std::vector<UniversalBinaryThinningReceipt> receipts = {gone};
    for (const char* name : {"One", "Two", "Three"}) {
        // Each copy gets a new id that names a plain file directly below the root, which the purge
        // refuses because it expects a folder. Only binaryPath carries the names One, Two and
        // Three, so the message must take them from there.
        UniversalBinaryThinningReceipt odd = gone;
        odd.id = platform::Uuid::random();
        odd.binaryPath = apps_ + "/Tool.app/Contents/MacOS/" + name;
        testing::FixtureTree(root_).file(odd.id.string()).size(1);  // a file, not a folder
        receipts.push_back(odd);
    }
    model_->purgeAllUniversalBinaryBackups(receipts);
    settle();
    const auto& state = model_->universalBinaryRestoreState();
    EXPECT_EQ(state.messageKind, UniversalBinaryRestoreMessageKind::failed);
    // Four receipts went in: the missing folder succeeds and the three plain files fail.
    EXPECT_NE(state.text.find("Succeeded: 1. Failed: 3."), std::string::npos) << state.text;
    EXPECT_NE(state.text.find("One"), std::string::npos);
    EXPECT_NE(state.text.find("Two"), std::string::npos);
    // The message names the first two failures in the order given and leaves out the third, while
    // the count still includes it. This keeps the text short for long lists.
    EXPECT_EQ(state.text.find("Three"), std::string::npos);
}

TEST_F(JunkBinariesTest, AResetThinningStaysBusyAndPublishesNothing) {
    scheduler_->setBackgroundHeld(true);
    // Two targets give the run more than one step to report, and none of it may appear after the
    // reset.
    model_->removeUniversalBinaries({target_, target_},
                                    UniversalBinaryBackupRetention::keepSevenDays);
    // Starting a scan puts the visible state back to idle but cannot stop the job already queued.
    // The busy flag therefore stays set until that job returns, and a new thinning is refused
    // meanwhile.
    model_->startScan();
    EXPECT_EQ(model_->universalBinaryRemovalState().kind, ProgressCase::idle);
    EXPECT_TRUE(model_->isUniversalBinaryTaskBusy());
    model_->removeUniversalBinaries({target_}, UniversalBinaryBackupRetention::keepSevenDays);
    EXPECT_EQ(model_->universalBinaryRemovalState().kind, ProgressCase::idle);
    scheduler_->setBackgroundHeld(false);
    while (scheduler_->runOneHeldBackground()) {
    }
    // Virtual time for the follow-up work after the job: it frees the lock and drops the late
    // report, so the state stays idle.
    scheduler_->advance(5s);
    EXPECT_FALSE(model_->isUniversalBinaryTaskBusy());
    EXPECT_FALSE(model_->backupLock()->isHeld());
    EXPECT_EQ(model_->universalBinaryRemovalState().kind, ProgressCase::idle);
}

TEST_F(JunkBinariesTest, AnApplicationLeafIsThinnedThroughItsBundleExecutable) {
    testing::FixtureTree apps(apps_);
    apps.file("Tool.app/Contents/Info.plist")
        .contents(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleExecutable</key><string>ToolMain</string></dict></plist>\n");
    apps.file("Tool.app/Contents/MacOS/ToolMain").size(10);
    // From Contents/MacOS this name climbs two levels to Bad.app/evil. An executable name that
    // leaves its folder must not become a thinning target.
    apps.file("Bad.app/Contents/Info.plist")
        .contents(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleExecutable</key><string>../../evil</string></dict></plist>\n");
    const auto leaf = [](const std::string& path) {
        return testing::junkLeaf(fs::path(path).filename(), 10, true, path, "Universal Binaries");
    };
    // Three leaves go in and two targets come out: Tool.app through its Info.plist, the helper by
    // its own path, and Bad.app not at all.
    const ScanNodeList nodes = {testing::junkGroup(
        "Universal Binaries",
        {leaf(apps_ + "/Tool.app"), leaf(apps_ + "/Bad.app"),
         leaf(apps_ + "/Tool.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper")})};
    const auto targets = selectedUniversalBinaryTargets(nodes);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].appPath, apps_ + "/Tool.app");
    EXPECT_EQ(targets[0].binaryPath, apps_ + "/Tool.app/Contents/MacOS/ToolMain");
    // The helper sits in an application nested inside Tool.app. The target names the outermost
    // bundle, not Helper.app.
    EXPECT_EQ(targets[1].appPath, apps_ + "/Tool.app");
    // These leaves are for thinning only. If they also counted as files to remove, the whole
    // application would be deleted.
    EXPECT_TRUE(selectedFileRemovalTargets(nodes).empty());
}

// ---- simulator runtimes ----

class JunkRuntimesTest : public ::testing::Test {
  protected:
    // Replaces the runtime deleter with one that notes its arguments, reports progress and returns
    // a report at once. Nothing is deleted on the machine running the test.
    JunkRuntimesTest() {
        auto services = testing::quietServices(scheduler_);
        services.isDryRun = [this] { return dryRun_; };
        services.deleteRuntimes = [this](const std::vector<std::string>& ids, bool dryRun,
                                         const SimulatorRemovalProgress& progress) {
            calls_.push_back({ids, dryRun});
            SimulatorRuntimeRemovalReport report;
            // For three ids this reports (1, 2, rt1) and then (2, 2, rt2). The total is one less
            // than the number asked for, so a test can tell the deleter's progress from the
            // model's own first state.
            for (std::size_t i = 1; i < ids.size(); ++i)  // the first is booted
                progress(static_cast<int>(i), static_cast<int>(ids.size()) - 1, ids[i]);
            // The outcomes cover each id, including the first, which had no progress step.
            for (const auto& id : ids)
                report.outcomes.push_back({id, id, SimulatorRuntimeRemovalKind::deleted, 5, ""});
            return report;
        };
        model_ = JunkCleanupViewModel::create(std::move(services));
        watch_ = model_->objectWillChange().connect(
            [this] { seen_.push_back(model_->simulatorRuntimeRemovalState()); });
    }
    // Item i has the identifier "rt" plus i and the display name "Runtime " plus i. The two forms
    // show whether a name in the state came from the model or from the deleter, which is handed
    // the identifiers.
    std::vector<SimulatorRuntimeRemovalTarget> targets(int count) const {
        std::vector<SimulatorRuntimeRemovalTarget> out;
        for (int i = 0; i < count; ++i)
            out.push_back({platform::Uuid::random(), "rt" + std::to_string(i),
                           "Runtime " + std::to_string(i), 10});
        return out;
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler_ =
        std::make_shared<platform::VirtualScheduler>();
    bool dryRun_ = false;
    // One entry for each call of the deleter: the ids it was given and the dry-run flag.
    std::vector<std::pair<std::vector<std::string>, bool>> calls_;
    std::shared_ptr<JunkCleanupViewModel> model_;
    std::vector<SimulatorRuntimeRemovalUIState> seen_;
    // Declared last so that it disconnects first. Its callback uses model_ and seen_, which must
    // still exist while it can fire.
    platform::ScopedConnection watch_;
};

TEST_F(JunkRuntimesTest, ProgressThenTheReportUnchanged) {
    // An empty selection returns without reaching the deleter. The later check for exactly one
    // call covers this as well.
    model_->removeSimulatorRuntimes({});
    EXPECT_TRUE(calls_.empty());
    dryRun_ = true;
    model_->removeSimulatorRuntimes(targets(3));
    // The model's own first state, set during the call: all three targets, none done, and the
    // display name of the first.
    EXPECT_EQ(model_->simulatorRuntimeRemovalState(),
              SimulatorRuntimeRemovalUIState::running(3, 0, "Runtime 0"));
    model_->removeSimulatorRuntimes(targets(1));  // ignored while one runs
    scheduler_->runUntilIdle();
    // A single call shows that the second request was dropped and not queued behind the first.
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(calls_[0].second) << "the dry-run switch is handed to the deleter";
    const auto& state = model_->simulatorRuntimeRemovalState();
    ASSERT_EQ(state.kind, SimulatorRuntimeRemovalUIState::Case::finished);
    EXPECT_EQ(state.report->outcomes.size(), 3u);
    EXPECT_FALSE(model_->isSimulatorRuntimeRemovalBusy());
    // Each change is announced before it is stored, so seen_ holds the values replaced:
    // the deleter's progress came in its order, ahead of the report.
    ASSERT_EQ(seen_.size(), 4u);
    // The four replaced values are idle, running(3, 0), running(2, 1) and running(2, 2). The
    // finished state has not been replaced yet, so it is read from the model instead.
    EXPECT_EQ(seen_[2], SimulatorRuntimeRemovalUIState::running(2, 1, "rt1"));
    EXPECT_EQ(seen_[3], SimulatorRuntimeRemovalUIState::running(2, 2, "rt2"));
}

TEST_F(JunkRuntimesTest, AResetRunStaysBusyAndItsReportIsDropped) {
    scheduler_->setBackgroundHeld(true);
    model_->removeSimulatorRuntimes(targets(2));
    // The reset hides the run but cannot take back the deletion already queued, so the model stays
    // busy behind an idle state.
    model_->resetScan();
    EXPECT_EQ(model_->simulatorRuntimeRemovalState().kind,
              SimulatorRuntimeRemovalUIState::Case::idle);
    model_->removeSimulatorRuntimes(targets(1));
    EXPECT_EQ(scheduler_->heldBackgroundCount(), 1u) << "refused until the old run returns";
    scheduler_->setBackgroundHeld(false);
    ASSERT_TRUE(scheduler_->runOneHeldBackground());
    scheduler_->runUntilIdle();
    EXPECT_EQ(model_->simulatorRuntimeRemovalState().kind,
              SimulatorRuntimeRemovalUIState::Case::idle);
    // Accepted now that the old run has returned. Dropping its report must still clear the busy
    // flag, or no runtime could be removed again.
    model_->removeSimulatorRuntimes(targets(1));
    scheduler_->runUntilIdle();
    EXPECT_EQ(model_->simulatorRuntimeRemovalState().kind,
              SimulatorRuntimeRemovalUIState::Case::finished);
}

}  // namespace
}  // namespace brivane
