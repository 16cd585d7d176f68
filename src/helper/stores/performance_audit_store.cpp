/*
 * Builds audit records in memory, saves them as JSON files and searches those files for the latest
 * matching time. makeRecord and makeRollbackRecord only fill a record; nothing reaches the disk
 * until the caller passes it to write. The queries keep no index: each call parses the folder's
 * files again and compares their text members with the same caseName and rawValue spellings that
 * makeRecord stores. Changing one of those spellings would therefore make records already on disk
 * invisible to the queries.
 */
#include "helper/stores/performance_audit_store.h"

#include <algorithm>

#include "helper/model/performance_store_json.h"
#include "helper/stores/store_files.h"
#include "platform/core/bundle.h"
#include "platform/fs/atomic_file.h"
#include "platform/plist/plist.h"
#include "platform/text/iso8601.h"
#include "platform/text/json.h"

namespace brivane {

namespace {

// Stamped to the millisecond the record file holds, so a built record equals what a
// reader of its file sees.
platform::WallTime now() {
    // Rounds down, never up: 9.0427 seconds becomes 9.042, so a stamp is not later than the clock
    // reading it came from.
    return std::chrono::floor<std::chrono::milliseconds>(platform::wallNow());
}

}  // namespace

// Falls through to "dev" in three cases: no Info.plist in the bundle, a plist without the version
// key, or a read that throws.
std::string PerformanceAuditStore::applicationVersion() {
    try {
        if (const auto info = platform::Bundle::main().resourcePath("Info", "plist")) {
            const platform::PlistValue plist = platform::readPropertyListFile(*info);
            if (auto version = plist.stringForKey("CFBundleShortVersionString"))
                return *version;
        }
    } catch (const std::exception&) {
        // An unreadable information dictionary reads as a development build.
    }
    return "dev";
}

PerformanceAuditRecord PerformanceAuditStore::makeRecord(
    const PerformanceDryRunResult& result, PerformanceExecutionMode mode,
    const std::optional<platform::Uuid>& backupID) const {
    // Task, action, target and command come from the plan inside the result; outcome, message and
    // metadata come from the result itself.
    const PerformanceActionPlan& plan = result.plan();
    return PerformanceAuditRecord{
        .id = platform::Uuid::random(),
        .timestamp = now(),
        .appVersion = applicationVersion(),
        .mode = std::string(rawValue(mode)),
        .taskID = plan.taskID(),
        .taskTitle = plan.taskTitle(),
        .action = std::string(caseName(plan.action())),
        .targetPath = plan.targetPath(),
        .commandPath = plan.commandPath(),
        .arguments = plan.arguments(),
        .outcome = std::string(caseName(result.outcome())),
        .message = result.message(),
        .metadata = result.auditMetadata(),
        .backupID = backupID,
        .helperMetadata = result.helperMetadata(),
    };
}

// Without a request there is no task to refer to, so the record gets a fresh random task id, no
// command path and no arguments. The target path and backup id come from the manifest in either
// case, which ties the record to its bundle.
PerformanceAuditRecord PerformanceAuditStore::makeRollbackRecord(
    const DisabledLaunchItemBackupManifest& manifest,
    const std::optional<PerformanceCommandRequest>& request, PerformanceRollbackOutcome outcome,
    std::string message) const {
    return PerformanceAuditRecord{
        .id = platform::Uuid::random(),
        .timestamp = now(),
        .appVersion = applicationVersion(),
        .mode = std::string(rawValue(PerformanceExecutionMode::rollback)),
        .taskID = request ? request->requestID : platform::Uuid::random(),
        .taskTitle = "Restore Launch Item",
        .action = request ? request->operation.description() : std::string("rollback"),
        .targetPath = manifest.originalPath,
        .commandPath = request ? std::optional<std::string>(request->commandPath) : std::nullopt,
        .arguments = request ? request->arguments : std::vector<std::string>{},
        .outcome = std::string(caseName(outcome)),
        .message = std::move(message),
        .metadata = {},
        .backupID = manifest.id,
        .helperMetadata = std::nullopt,
    };
}

std::string PerformanceAuditStore::fileName(const PerformanceAuditRecord& record) {
    // The id keeps two records stamped in the same millisecond from sharing a file.
    return platform::formatISO8601ForFileName(record.timestamp) + "-" + record.id.string() +
           ".json";
}

platform::FileURL PerformanceAuditStore::write(const PerformanceAuditRecord& record) const {
    // The atomic write needs an existing folder, so it is made on demand; a failure here throws
    // before any record file is touched.
    store_files::createFolder(rootURL_.path());
    const platform::FileURL target = rootURL_.appendingPathComponent(fileName(record));
    // Serialized before anything touches the target, so a failure leaves it as it was.
    const std::string bytes = PerformanceStoreJSON::data(record);
    platform::writeFileAtomically(target.path(), bytes);
    return target;
}

std::optional<platform::WallTime> PerformanceAuditStore::latestRecordTimestamp(
    std::string_view action, std::optional<PerformanceExecutionMode> mode,
    std::optional<PerformanceExecutionOutcome> outcome) const noexcept {
    // The function is noexcept, so an exception that got out would terminate the program. One
    // caught by the outer handler also gives up any time already found.
    try {
        std::optional<platform::WallTime> latest;
        // Unlike the login item listing, this walk includes hidden names.
        store_files::forEachJSONFile(rootURL_, true, [&](const std::string& bytes) {
            platform::Json object;
            try {
                object = platform::parseJson(bytes);
            } catch (const platform::JsonError&) {
                return;
            }
            if (!object.is_object())
                return;
            // An absent member compares unequal to any text, so a record without an action is
            // skipped, not matched.
            if (platform::optionalString(object, "action") != action)
                return;
            // An empty filter accepts every value, even a record that lacks the member.
            if (mode && platform::optionalString(object, "mode") != rawValue(*mode))
                return;
            if (outcome && platform::optionalString(object, "outcome") != caseName(*outcome))
                return;
            const auto stamp = platform::optionalString(object, "timestamp");
            const auto time = stamp ? PerformanceStoreJSON::date(*stamp) : std::nullopt;
            if (!time)
                return;
            // Compares the stamps inside the files, not their names or order: 10:00, 12:00, 11:00
            // gives 12:00.
            if (!latest || *time > *latest)
                latest = time;
        });
        return latest;
    } catch (...) {
        // A query that cannot finish (out of memory) answers like an empty folder.
        return std::nullopt;
    }
}

std::optional<platform::WallTime> PerformanceAuditStore::latestSuccessfulRAMReleaseTimestamp()
    const noexcept {
    // Asking for live mode and the executed outcome keeps dry runs and unsuccessful attempts from
    // counting as a release.
    return latestRecordTimestamp(caseName(PerformanceActionKind::releaseMemory),
                                 PerformanceExecutionMode::live,
                                 PerformanceExecutionOutcome::executed);
}

}  // namespace brivane
