/*
 * Checks how audit records are built, written and queried. The make functions turn a dry-run
 * result or a rollback manifest into a record without touching the disk; write then stores a
 * record as its own JSON file, creating missing folders. The timestamp queries go through those
 * files, filter by action and optionally by mode and outcome, and return the latest match or
 * nothing. Temporary folders keep the tests apart, and the version test swaps the main bundle for
 * the length of a scope.
 */
#include "helper/stores/performance_audit_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/core/bundle.h"
#include "platform/fs/atomic_file.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono;
using platform::Uuid;

const platform::WallTime kAuditBase = sys_days(year(2026) / 3 / 5) + hours(14);

// Mode, action and outcome are raw strings here, as they are in the stored record, so a test can
// combine them freely. Both ids are random, which gives two otherwise equal records different
// files.
PerformanceAuditRecord record(std::string action, std::string mode, std::string outcome,
                              platform::WallTime at) {
    return PerformanceAuditRecord{.id = Uuid::random(),
                                  .timestamp = at,
                                  .appVersion = "dev",
                                  .mode = std::move(mode),
                                  .taskID = Uuid::random(),
                                  .action = std::move(action),
                                  .outcome = std::move(outcome)};
}

PerformanceDryRunResult releaseResult() {
    PerformanceActionPlan plan({
        .taskID = Uuid::random(),
        .taskTitle = "Release RAM",
        .action = PerformanceActionKind::releaseMemory,
        .targetPath = "memory",
        .safetyDecision = PerformanceSafetyDecision::allowManual(),
        .wouldExecute = true,
    });
    return PerformanceDryRunResult({.plan = plan,
                                    .outcome = PerformanceExecutionOutcome::executed,
                                    .message = "Released.",
                                    .auditMetadata = {{"freedBytes", "1024"}}});
}

TEST(PerformanceAuditStore, RecordsAreBuiltFromResultsAndRestores) {
    // This folder must not come into being: the last check of the test shows that building records
    // writes nothing.
    const PerformanceAuditStore store(platform::FileURL("/nonexistent/audit", true));
    const PerformanceDryRunResult result = releaseResult();
    const Uuid backup = Uuid::random();
    const auto made = store.makeRecord(result, PerformanceExecutionMode::live, backup);
    EXPECT_EQ(made.mode, "live");
    EXPECT_EQ(made.action, "releaseMemory");
    EXPECT_EQ(made.outcome, "executed");
    EXPECT_EQ(made.taskID, result.plan().taskID());
    EXPECT_EQ(made.taskTitle, "Release RAM");
    EXPECT_EQ(made.metadata.at("freedBytes"), "1024");
    EXPECT_EQ(made.backupID, backup);
    EXPECT_FALSE(made.commandPath);
    // Without a mode argument the record counts as a dry run, so a live run has to be stated.
    EXPECT_EQ(store.makeRecord(result).mode, "dryRun");

    const DisabledLaunchItemBackupManifest manifest{
        .id = Uuid::random(),
        .originalPath = "/Library/LaunchDaemons/a.plist",
        .backupPath = "/b/a.plist",
        .launchdDomain = "system"};
    // With no command request there is nothing to describe the operation, so the action falls back
    // to "rollback" and the arguments stay empty, while target and backup id still come from the
    // manifest.
    const auto bare = store.makeRollbackRecord(manifest, std::nullopt,
                                               PerformanceRollbackOutcome::invalidBackup, "bad");
    EXPECT_EQ(bare.mode, "rollback");
    EXPECT_EQ(bare.action, "rollback");
    EXPECT_EQ(bare.taskTitle, "Restore Launch Item");
    EXPECT_EQ(bare.outcome, "invalidBackup");
    EXPECT_EQ(bare.backupID, manifest.id);
    EXPECT_EQ(bare.targetPath, manifest.originalPath);
    EXPECT_TRUE(bare.arguments.empty());

    const PerformanceCommandRequest request{
        .requestID = Uuid::random(),
        .operation = PerformancePrivilegedOperation::restoreLaunchdItem(
            "/b/a.plist", manifest.originalPath, "system"),
        .commandPath = "/bin/launchctl",
        .arguments = {"bootstrap", "system", manifest.originalPath},
        .requiresAdminAuthorization = true,
    };
    const auto restore =
        store.makeRollbackRecord(manifest, request, PerformanceRollbackOutcome::restored, "ok");
    // With a request, its id becomes the task id, which ties the record to the command that was
    // sent, and the action becomes the operation spelled out with its parameters.
    EXPECT_EQ(restore.taskID, request.requestID);
    EXPECT_EQ(restore.action, R"(restoreLaunchdItem(backupPath: "/b/a.plist", originalPath: )"
                              R"("/Library/LaunchDaemons/a.plist", domain: "system"))");
    EXPECT_EQ(restore.commandPath, "/bin/launchctl");
    EXPECT_EQ(restore.arguments, request.arguments);
    EXPECT_FALSE(restore.helperMetadata);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/audit"));
}

TEST(PerformanceAuditStore, LatestTimestampQueriesSkipWhatTheyCannotRead) {
    testing::TempDir dir;
    const PerformanceAuditStore store(platform::FileURL(dir / "audit", true));
    EXPECT_FALSE(store.latestRecordTimestamp("releaseMemory"));  // no folder yet

    // File names sort against the times inside, so name order cannot decide.
    auto newest = record("releaseMemory", "live", "executed", kAuditBase + minutes(3));
    newest.id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    store.write(newest);
    auto older = record("releaseMemory", "live", "executed", kAuditBase + minutes(1));
    older.id = *Uuid::parse("FFFFFFFF-0000-4000-8000-000000000001");
    store.write(older);
    // This record and the next two are later than the expected 14:03 and differ from it in one
    // field each: mode at 14:09, outcome at 14:08, action at 14:07. A query that forgot a filter
    // would return one of those times.
    store.write(record("releaseMemory", "dryRun", "wouldExecute", kAuditBase + minutes(9)));
    store.write(record("releaseMemory", "live", "failed", kAuditBase + minutes(8)));
    store.write(record("flushDNS", "live", "executed", kAuditBase + minutes(7)));

    // Has no mode, so it must fail a query that asks for one and still count, at 14:05, in a query
    // that does not.
    dir.write(
        "audit/no-mode.json",
        R"({"action":"releaseMemory","outcome":"executed","timestamp":"2026-03-05T14:05:00Z"})");
    dir.write(
        "audit/bad-time.json",
        R"({"action":"releaseMemory","mode":"live","outcome":"executed","timestamp":"soon"})");
    // At 15:00 this would be the latest record of all; the 14:09 answer below shows that the
    // extension is matched with its case.
    dir.write(
        "audit/upper.JSON",
        R"({"action":"releaseMemory","mode":"live","outcome":"executed","timestamp":"2026-03-05T15:00:00Z"})");
    dir.write("audit/array.json", R"(["releaseMemory"])");
    dir.write("audit/corrupt.json", R"({"action":"releaseMemory",)");
    // A folder with a matching name must be passed over like an unreadable file.
    dir.mkdir("audit/folder.json");

    // Live and executed leaves 14:03 and 14:01; 14:05 drops out for lack of a mode.
    EXPECT_EQ(store.latestSuccessfulRAMReleaseTimestamp(), kAuditBase + minutes(3));
    EXPECT_EQ(store.latestRecordTimestamp("releaseMemory", std::nullopt,
                                          PerformanceExecutionOutcome::executed),
              kAuditBase + minutes(5));  // the record without mode, read without fraction
    // Filtering by action alone lets the dry run at 14:09 win over 14:08, 14:05, 14:03 and 14:01.
    EXPECT_EQ(store.latestRecordTimestamp("releaseMemory"), kAuditBase + minutes(9));
    EXPECT_EQ(store.latestRecordTimestamp("flushDNS", PerformanceExecutionMode::live),
              kAuditBase + minutes(7));
    // Action names are compared with their case.
    EXPECT_FALSE(store.latestRecordTimestamp("releasememory"));
}

TEST(PerformanceAuditStore, WritesAreUniquePerRecordAndFailuresAreThrown) {
    testing::TempDir dir;
    const PerformanceAuditStore store(platform::FileURL(dir / "a/b/audit", true));
    // The two records agree in time, action, mode and outcome, so the id in the file name is what
    // keeps the second write from replacing the first.
    const auto first = record("flushDNS", "live", "executed", kAuditBase);
    const auto second = record("flushDNS", "live", "executed", kAuditBase);
    EXPECT_NE(store.write(first), store.write(second));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b/audit"),
                            std::filesystem::directory_iterator()),
              2);

    dir.write("blocked", "a file where the folder should be");
    // The folder cannot be created below a plain file, and the caller has to learn that its record
    // was not kept.
    const PerformanceAuditStore blocked(platform::FileURL(dir / "blocked/audit", true));
    EXPECT_THROW(blocked.write(first), platform::FileWriteError);

    // Text that cannot be written as JSON is refused before anything reaches the disk.
    auto invalid = first;
    // A new id gives this record a file name of its own; with the id of first, the file already on
    // disk would make the last check fail.
    invalid.id = Uuid::random();
    // The byte 0xFF never occurs in valid UTF-8, so the message has no JSON form.
    invalid.message = "\xff";
    EXPECT_THROW(store.write(invalid), Error);
    EXPECT_FALSE(
        std::filesystem::exists(dir / ("a/b/audit/" + PerformanceAuditStore::fileName(invalid))));
}

TEST(PerformanceAuditStore, ApplicationVersionComesFromTheBundleOrIsDev) {
    testing::TempDir dir;
    {
        // The folder has no Info.plist, which gives the fallback "dev". The block ends this
        // override before the next bundle is installed.
        platform::ScopedMainBundle bundle(platform::Bundle(dir.mkdir("empty")));
        EXPECT_EQ(PerformanceAuditStore::applicationVersion(), "dev");
    }
    dir.write("res/Info.plist",
              R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>1.4.2</string></dict></plist>)");
    platform::ScopedMainBundle bundle(platform::Bundle(dir / "res"));
    EXPECT_EQ(PerformanceAuditStore::applicationVersion(), "1.4.2");
}

}  // namespace
}  // namespace brivane
