/*
 * Checks how the coordinator restores a launch item that was disabled earlier. All tests but one
 * first disable an agent through a live run, which leaves a backup manifest. They then pass that
 * manifest to rollback, or build a request from one, and compare the outcome, the message, the
 * requests that reached the helper double and the audit record. Both halves share the helper
 * double, the backup folder and the audit folder, so the disabling half clears its traces before
 * the rollback is measured.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "performance_execution/execution_fixture.h"
#include "platform/core/locations.h"

namespace brivane {
namespace {

using namespace execution_test;
using Rollback = PerformanceRollbackOutcome;

class RollbackTest : public ExecutionFixture {
  protected:
    // Disables the agent as the helper would (the plist goes), and returns its manifest.
    std::string disable(const std::string& plist) {
        // The hook acts on the bootout operation alone and takes the path from the request, so a
        // request of another kind leaves the plist in place.
        helper.before = [](const PerformanceCommandRequest& request) {
            if (const auto* bootout =
                    request.operation.get<PerformancePrivilegedOperation::LaunchctlBootout>())
                fs::remove(bootout->plistPath);
        };
        const auto report = coordinator().executeLive(
            {task(PerformanceTaskKind::backgroundItem, "Updater", plist)});
        // Hook and request log are reset before the caller's rollback. Otherwise the log would
        // still hold the bootout, and checks for one request or none would fail.
        helper.before = nullptr;
        helper.requests.clear();
        EXPECT_EQ(report.results[0].outcome(), PerformanceExecutionOutcome::executed);
        return report.results[0].backupManifestURL().value_or("");
    }

    // Counts files, not matches: a record that holds the title twice still adds 1. The title sets
    // rollback records apart from those of the disabling run.
    std::size_t rollbackRecords() const {
        std::size_t count = 0;
        std::error_code ec;
        if (!fs::exists(auditRoot.path()))
            return 0;
        // With an error code the iterator does not throw when the folder can't be opened. It
        // equals the end iterator, and the count stays 0.
        for (const auto& entry : fs::directory_iterator(auditRoot.path(), ec)) {
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            count += text.find("Restore Launch Item") != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

TEST_F(RollbackTest, RestoresADisabledItemFromItsBackup) {
    const std::string plist = agentPlist();
    // Read before the item is disabled, because that step removes the file and the last comparison
    // needs its text.
    const std::string original = [&] {
        std::ifstream in(plist);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    const std::string manifest = disable(plist);
    // copy_file without options fails when the target exists, so the plist must be gone before the
    // hook below can put it back.
    ASSERT_FALSE(fs::exists(plist));

    // The helper double puts the backup back, as the helper does.
    helper.before = [](const PerformanceCommandRequest& request) {
        if (const auto* restore =
                request.operation.get<PerformancePrivilegedOperation::RestoreLaunchdItem>())
            fs::copy_file(restore->backupPath, restore->originalPath);
    };
    const auto result = coordinator().rollback(manifest);
    EXPECT_EQ(result.outcome, Rollback::restored);
    EXPECT_EQ(result.message, "Launch item restored.");
    ASSERT_EQ(helper.requests.size(), 1u);
    const auto& request = helper.requests[0];
    // A user agent goes back into the caller's own domain, for example gui/501 for user id 501,
    // which is why no admin authorization is expected.
    EXPECT_EQ(request.arguments,
              (std::vector<std::string>{"bootstrap", "gui/" + std::to_string(::getuid()), plist}));
    EXPECT_FALSE(request.requiresAdminAuthorization);
    EXPECT_EQ(request.backupID, result.manifest->id);
    std::ifstream in(plist);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), original);
    // The bundle stays; the record is written.
    EXPECT_TRUE(fs::exists(manifest));
    ASSERT_TRUE(result.auditRecordURL);
    EXPECT_EQ(result.auditRecord->mode, "rollback");
    EXPECT_EQ(result.auditRecord->taskTitle, "Restore Launch Item");
    EXPECT_EQ(result.auditRecord->outcome, "restored");
}

TEST_F(RollbackTest, ATamperedBackupIsRefusedWithAnAuditRecord) {
    const std::string manifest = disable(agentPlist());
    const auto listed =
        DisabledItemBackupStore(backupRoot).readManifest(platform::FileURL(manifest));
    // Appending keeps the old bytes and adds new ones, so the file still exists but its sha256
    // differs from the manifest's. The temporary stream closes at the end of this statement,
    // before rollback reads the file.
    std::ofstream(listed.backupPath, std::ios::app) << "<!-- changed -->";

    const auto result = coordinator().rollback(manifest);
    EXPECT_EQ(result.outcome, Rollback::invalidBackup);
    EXPECT_EQ(result.message,
              "Backup payload is missing or its sha256 does not match the manifest.");
    // The checksum is compared before anything is sent, so a refused backup never reaches the
    // helper.
    EXPECT_TRUE(helper.requests.empty());
    ASSERT_TRUE(result.auditRecord);
    EXPECT_EQ(result.auditRecord->outcome, "invalidBackup");
    EXPECT_EQ(result.auditRecord->action, "rollback");
    EXPECT_TRUE(result.auditRecordURL);
    EXPECT_EQ(rollbackRecords(), 1u);
}

TEST_F(RollbackTest, UnreadableManifestsGiveInvalidBackupWithoutARecord) {
    const auto missing = coordinator().rollback(home.path() + "/nowhere/manifest.json");
    EXPECT_EQ(missing.outcome, Rollback::invalidBackup);
    EXPECT_FALSE(missing.message.empty());
    EXPECT_FALSE(missing.manifest);
    EXPECT_FALSE(missing.auditRecord);

    // Valid JSON of the wrong shape: the file can be read and parsed, but an array is no manifest.
    // As with the missing file, no record is written.
    const std::string array = home.dir().write("array/manifest.json", "[1, 2]");
    const auto invalid = coordinator().rollback(array);
    EXPECT_EQ(invalid.outcome, Rollback::invalidBackup);
    EXPECT_EQ(invalid.message, "Invalid disabled launch item backup manifest.");
    EXPECT_EQ(rollbackRecords(), 0u);
}

TEST_F(RollbackTest, HelperStatusesBecomeRollbackOutcomes) {
    struct Row {
        std::int32_t status;
        std::string out, err;
        Rollback outcome;
        std::string message;
    };
    // The helper's own text wins over the built-in message: status 80 gives the long sentence when
    // both streams are empty, but "occupied!" when that is on the error stream. Status 5 has no
    // outcome of its own and falls to failed, with the number in the message.
    const Row rows[] = {
        {0, "bootstrapped", "", Rollback::restored, "bootstrapped"},
        {80, "", "", Rollback::originalPathOccupied,
         "A file already exists at the original location, so restore was cancelled to avoid "
         "overwriting it."},
        {80, "", "occupied!", Rollback::originalPathOccupied, "occupied!"},
        {82, "", "", Rollback::invalidPlist,
         "The original plist is an invalid placeholder file (missing Label), so launchd cannot "
         "load it. Discard this backup."},
        {5, "", "", Rollback::failed, "Rollback command failed with status 5."},
    };
    // One manifest serves all the rows, since a rollback leaves the backup bundle where it is.
    const std::string manifest = disable(agentPlist());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        helper.answers["restoreLaunchdItem"] = {row.status, row.out, row.err, std::nullopt};
        const auto result = coordinator().rollback(manifest);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.message, row.message);
        EXPECT_TRUE(result.auditRecordURL);
    }
}

TEST_F(RollbackTest, RefusalsAndTheSystemDomain) {
    const std::string manifest = disable(agentPlist());
    auto c = coordinator();
    c.commandRunner = PerformanceExecutionCoordinator::disabledCommandRunner();
    const auto denied = c.rollback(manifest);
    EXPECT_EQ(denied.outcome, Rollback::denied);
    EXPECT_NE(denied.message.find("capability=restoreLaunchdItem"), std::string::npos);

    // Built by hand, because only the request is examined here; no rollback runs for the system
    // domain.
    DisabledLaunchItemBackupManifest system;
    system.originalPath = platform::systemPath("/Library/LaunchDaemons/com.example.d.plist");
    system.backupPath = backupRoot.path() + "/x/com.example.d.plist";
    system.launchdDomain = "system";
    EXPECT_TRUE(
        PerformancePrivilegedOperationPolicy::rollbackRequest(system).requiresAdminAuthorization);

    // Dry run: checked, nothing sent, nothing written.
    c = coordinator();
    c.environment.executionMode = [] { return ExecutionMode::dryRun; };
    // Earlier steps of this test may have left records, so the count is compared with itself, not
    // with zero.
    const std::size_t before = filesIn(auditRoot);
    const auto rehearsal = c.rollback(manifest);
    // The outcome is the same as for the disabled runner above; the message and the absent record
    // URL tell a dry run apart.
    EXPECT_EQ(rehearsal.outcome, Rollback::denied);
    EXPECT_EQ(rehearsal.message, "Dry run only. No system changes were made.");
    EXPECT_FALSE(rehearsal.auditRecordURL);
    EXPECT_TRUE(helper.requests.empty());
    EXPECT_EQ(filesIn(auditRoot), before);
}

TEST_F(RollbackTest, AFailedAuditWriteIsReportedWithTheRestore) {
    const std::string manifest = disable(agentPlist());
    fs::remove_all(auditRoot.path());
    // A plain file takes the folder's place, so no record can be created inside it. The folder has
    // to be removed first, and the item disabled before that, while the folder is still usable.
    home.dir().write("Library/Application Support/Brivane/Performance Audit", "not a folder");
    const auto result = coordinator().rollback(manifest);
    // A lost record does not turn a finished restore into a failure: the record is still returned
    // in memory, without a URL and with the write error beside it.
    EXPECT_EQ(result.outcome, Rollback::restored);
    EXPECT_TRUE(result.auditRecord);
    EXPECT_FALSE(result.auditRecordURL);
    ASSERT_TRUE(result.auditWriteError);
    EXPECT_FALSE(result.auditWriteError->empty());
}

}  // namespace
}  // namespace brivane
