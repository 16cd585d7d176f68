// What the performance feature writes to disk and later relies on, with real files in a
// private temporary folder: the backup manifest and copy of a launch-agent plist, the
// dry-run audit record, the newest successful memory release among other records, and a
// rollback through the coordinator against a mock helper.
#include <unistd.h>

#include <filesystem>

#include "helper/model/performance_store_json.h"
#include "performance/client/performance_privileged_operation_client.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/core/locations.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/file_contents.h"
#include "platform/text/json.h"

namespace brivane::performance_selftest {

namespace {

namespace fs = std::filesystem;

// The label has to stay equal to the one expected from the prepared manifest and from the manifest
// file further down.
constexpr const char* kFixturePlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "    <key>Label</key>\n"
    "    <string>com.example.fixture</string>\n"
    "</dict>\n"
    "</plist>";

// The top level of a JSON file as an object (another kind gives an empty one); throws
// when the file cannot be read or parsed.
platform::Json readJSONObject(const std::string& path) {
    platform::Json parsed = platform::parseJson(platform::readFileContents(path, 16 * 1024 * 1024));
    // With an empty object in place of another kind, the member lookups find nothing and are
    // reported as named mismatches instead of throwing.
    return parsed.is_object() ? parsed : platform::Json::object();
}

// A missing member and one of another type both give none, which never equals an expected text, so
// callers need no separate test for presence.
std::optional<std::string> textMember(const platform::Json& object, const char* key) {
    const auto entry = object.find(key);
    if (entry == object.end() || !entry->is_string())
        return std::nullopt;
    return entry->get<std::string>();
}

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// Apart from the random IDs, the records differ only in time, mode, outcome and message, so a
// search among them can be checked against those values. The time counts seconds from the clock's
// epoch.
PerformanceAuditRecord cooldownRecord(int seconds, const char* mode, const char* outcome,
                                      const char* message) {
    PerformanceAuditRecord record;
    record.id = platform::Uuid::random();
    record.timestamp = platform::WallTime(std::chrono::seconds(seconds));
    record.appVersion = "fixture";
    record.mode = mode;
    record.taskID = platform::Uuid::random();
    record.taskTitle = "RAM";
    record.action = "releaseMemory";
    record.targetPath = "host_statistics64";
    record.outcome = outcome;
    record.message = message;
    return record;
}

// Stands in for the helper and answers from the request alone. The two refusals use different
// codes, 64 for the wrong capability and 65 for a missing "bootstrap", so a failed rollback tells
// which expectation was broken. The text of the last branch is what validateRollbackFixture looks
// for in the result.
PerformancePrivilegedResponse mockRollbackResponse(const PerformanceCommandRequest& request) {
    PerformancePrivilegedResponse response;
    response.requestID = request.requestID;
    response.capability = request.operation.capability();
    if (response.capability != PerformancePrivilegedCapability::restoreLaunchdItem) {
        response.terminationStatus = 64;
        response.standardError = "unexpected rollback capability";
    } else if (request.arguments.empty() || request.arguments.front() != "bootstrap") {
        response.terminationStatus = 65;
        response.standardError = "missing bootstrap";
    } else {
        response.standardOutput = "mock rollback complete";
    }
    return response;
}

}  // namespace

// The steps build on each other: plist, plan, manifest, payload, manifest file, then the audit
// record that refers to the backup. A missing manifest or an exception ends the run early without
// the rollback part, and each return removes the folder first. Other mismatches are collected and
// the run goes on.
Failures validateExecutionIOFixtures() {
    Failures failures;
    const std::string folder = fixtureFolderPath("brivane-performance-validation-");
    const platform::FileURL root(folder, true);
    try {
        fs::create_directories(folder);
        const std::string plistPath = folder + "/com.example.fixture.plist";
        platform::writeFileAtomically(plistPath, kFixturePlist);

        // Kept in its own variable because the parameters are moved into the plan, while the ID is
        // needed again to check the audit file.
        const platform::Uuid taskID = platform::Uuid::random();
        PerformanceActionPlan::Parameters parameters{
            .safetyDecision = PerformanceSafetyDecision::requiresAdminAuthorization("fixture")};
        parameters.taskID = taskID;
        parameters.taskTitle = "Fixture Launch Agent";
        parameters.action = PerformanceActionKind::disableLaunchdItem;
        parameters.targetPath = plistPath;
        parameters.commandPath = "/bin/launchctl";
        parameters.arguments = {"bootout", "system", plistPath};
        parameters.requiresAdminAuthorization = true;
        parameters.wouldExecute = false;
        parameters.backupPlan = "fixture backup";
        parameters.rollbackPlan = "fixture rollback";
        const PerformanceActionPlan plan(std::move(parameters));

        const DisabledItemBackupStore backups(root.appendingPathComponent("backups", true));
        const std::optional<DisabledLaunchItemBackupManifest> manifest =
            backups.prepareManifest(plan);
        // The steps below dereference the manifest without testing it again, so its absence has to
        // end the run here.
        if (!manifest) {
            failures.push_back(
                failure("execution.io.manifest", "missing manifest for fixture plist"));
            removeFixtureDirectory(folder);
            return failures;
        }
        // Each store gets its own subfolder of the fixture root, so one part's files cannot affect
        // another's results, and removing the root clears them all.
        const PerformanceAuditStore audit(root.appendingPathComponent("audit", true));
        const PerformanceDryRunResult result({plan, PerformanceExecutionOutcome::requiresAdminAuthorization,
                                              "fixture", {}, std::nullopt, manifest});
        const PerformanceAuditRecord record =
            audit.makeRecord(result, PerformanceExecutionMode::dryRun, manifest->id);

        // Compared as an optional, so a label that was not captured counts as a mismatch too.
        if (manifest->label != std::optional<std::string>("com.example.fixture"))
            failures.push_back(
                failure("execution.io.manifest.label", "expected plist label to be captured"));
        if (!manifest->sha256 || manifest->sha256->empty())
            failures.push_back(failure("execution.io.manifest.sha256", "expected non-empty sha256"));

        (void)backups.writeBackup(*manifest);
        const std::string manifestPath = folderOf(manifest->backupPath) + "/manifest.json";
        // Creating a folder that already exists is not an error, so this line works whether or not
        // writeBackup has made it.
        fs::create_directories(folderOf(manifest->backupPath));
        platform::writeFileAtomically(manifestPath, PerformanceStoreJSON::data(*manifest));
        // Comes before the file is read back, so the checks below also show that the manifest with
        // this ID was kept. If it had been removed, the read would throw and be reported as
        // execution.io.error.
        backups.discardOlderManifests(manifest->originalPath, manifest->id);

        const platform::Json written = readJSONObject(manifestPath);
        if (textMember(written, "originalPath") != plistPath)
            failures.push_back(
                failure("execution.io.manifest.write", "written manifest original path mismatch"));
        if (textMember(written, "label") != std::optional<std::string>("com.example.fixture"))
            failures.push_back(
                failure("execution.io.manifest.write.label", "written manifest label mismatch"));

        // Goes on with the manifest parsed from disk, not the one in memory. The payload check
        // then relies on values that went through writing and reading, as they would in a later
        // run.
        const DisabledLaunchItemBackupManifest reread =
            PerformanceStoreJSON::manifest(readJSONObject(manifestPath));
        if (reread.id != manifest->id)
            failures.push_back(failure("execution.io.manifest.read", "read manifest id mismatch"));
        if (!backups.verifyBackupPayload(reread))
            failures.push_back(failure("execution.io.backup.verify",
                                       "backup payload should match manifest sha256"));

        // Reads the path that write returns, so the check needs no knowledge of how audit files
        // are named.
        const platform::Json auditJSON = readJSONObject(audit.write(record).path());
        if (textMember(auditJSON, "backupID") != manifest->id.string())
            failures.push_back(
                failure("execution.io.audit.backupID", "written audit backup id mismatch"));
        if (textMember(auditJSON, "taskID") != taskID.string())
            failures.push_back(failure("execution.io.audit.taskID", "written audit task id mismatch"));

        const PerformanceAuditStore cooldown(root.appendingPathComponent("ram-cooldown-audit", true));
        (void)cooldown.write(cooldownRecord(100, "live", "executed", "older"));
        (void)cooldown.write(cooldownRecord(200, "live", "executed", "newer"));
        (void)cooldown.write(cooldownRecord(300, "dryRun", "executed", "dry run should be ignored"));
        (void)cooldown.write(cooldownRecord(400, "live", "failed", "failed should be ignored"));
        // The expected time is 200. The record at 400 is newer but failed, the one at 300 was a
        // dry run, and the one at 100 is older, so ignoring either the mode or the outcome would
        // give a different answer.
        if (cooldown.latestSuccessfulRAMReleaseTimestamp() !=
            platform::WallTime(std::chrono::seconds(200)))
            failures.push_back(failure("execution.io.audit.ramLatest",
                                       "RAM cooldown should use latest successful live audit "
                                       "timestamp"));
    } catch (const std::exception& error) {
        // Failures found before the exception stay in the list, and this one is added after them.
        failures.push_back(failure("execution.io.error", errorText(error)));
        removeFixtureDirectory(folder);
        return failures;
    }
    // Has to run before the folder is removed, as it keeps its own audit and backup subfolders in
    // there.
    Failures rollback = validateRollbackFixture(folder);
    failures.insert(failures.end(), rollback.begin(), rollback.end());
    removeFixtureDirectory(folder);
    return failures;
}

// Writes a backup by hand and lets the coordinator restore it, with the mock as the receiver of
// command requests. Setup errors are caught and returned as a failure; the folder is left for the
// caller to remove.
Failures validateRollbackFixture(const std::string& folder) {
    Failures failures;
    const platform::FileURL root(folder, true);
    const PerformancePrivilegedOperationClient client{mockRollbackResponse};
    // The lambda holds its own copy of the client, so the coordinator does not depend on the local
    // variable.
    PerformanceExecutionCoordinator coordinator{
        PerformanceAuditStore(root.appendingPathComponent("rollback-audit", true)),
        DisabledItemBackupStore(root.appendingPathComponent("rollback-backups", true)),
        [client](const PerformanceCommandRequest& request) { return client.execute(request); },
        PerformanceExecutionCoordinator::defaultRAMReleaseRunner()};
    // Fixes the mode to live for this coordinator, whatever mode the process runs in.
    coordinator.environment.executionMode = [] { return ExecutionMode::live; };

    DisabledLaunchItemBackupManifest manifest;
    manifest.id = platform::Uuid::random();
    manifest.createdAt = platform::wallNow();
    // Names a place in the user's LaunchAgents folder, but no file is written there by this
    // function; only the backup and its manifest are created, inside the fixture folder.
    manifest.originalPath =
        platform::homeDirectory() + "/Library/LaunchAgents/com.example.rollback.fixture.plist";
    // Lies under the same "rollback-backups" folder that the coordinator's backup store was given,
    // in a subfolder named after the manifest ID.
    manifest.backupPath = folder + "/rollback-backups/" + manifest.id.string() +
                          "/com.example.rollback.fixture.plist";
    manifest.label = "com.example.rollback.fixture";
    // The per-user launchd domain, for example "gui/501" for user ID 501.
    manifest.launchdDomain = "gui/" + std::to_string(::getuid());
    const std::string manifestPath = folderOf(manifest.backupPath) + "/manifest.json";
    try {
        fs::create_directories(folderOf(manifest.backupPath));
        // The payload and the manifest must both be on disk before rollback is called, because it
        // is given nothing but the manifest's path.
        platform::writeFileAtomically(manifest.backupPath, "<plist/>");
        fs::create_directories(folderOf(manifest.backupPath));
        platform::writeFileAtomically(manifestPath, PerformanceStoreJSON::data(manifest));
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.rollback.error", errorText(error)));
        return failures;
    }

    const PerformanceRollbackResult result = coordinator.rollback(manifestPath);
    if (result.outcome != PerformanceRollbackOutcome::restored)
        failures.push_back(failure("execution.rollback.restored", "mock rollback should restore"));
    // Matches the mock's standard output word for word, which shows that the helper's answer
    // reaches the caller.
    if (result.message != "mock rollback complete")
        failures.push_back(
            failure("execution.rollback.message", "mock rollback stdout should be surfaced"));
    // The presence test comes first so that a missing record is reported as a failure and not
    // dereferenced.
    if (!result.auditRecord || result.auditRecord->mode != "rollback")
        failures.push_back(
            failure("execution.rollback.auditMode", "rollback should write rollback audit mode"));
    if (!result.auditRecordURL)
        failures.push_back(failure("execution.rollback.auditURL", "rollback audit should be written"));
    return failures;
}

}  // namespace brivane::performance_selftest
