// The coordinator's dry run and planner on the performance feature's own stores: what a
// dry run counts, the commands it plans and audits, that a purgeable task without a
// measured size gets no command, and the launch-item backup previews. Nothing is run
// and nothing is written: a dry run builds its records in memory.
#include <unistd.h>

#include "performance/client/performance_privileged_helper_command_runner.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"

namespace brivane::performance_selftest {

namespace {

// The pointer points into report.results, so the report must outlive it and stay unchanged while
// it is in use. With several matches the earliest result wins, and null means that no plan
// matched, which callers must test before reading.
const PerformanceDryRunResult* firstResult(
    const PerformanceExecutionReport& report,
    const std::function<bool(const PerformanceActionPlan&)>& matches) {
    for (const PerformanceDryRunResult& result : report.results) {
        if (matches(result.plan()))
            return &result;
    }
    return nullptr;
}

// Gathers the fields that the fixtures vary into one parameter object; what is not set here keeps
// the default of Parameters. The strings and the decision come by value and are moved on, so they
// must not be read again after the moves.
PerformanceTask dryRunTask(std::optional<PerformanceCapabilityID> capability,
                           PerformanceTaskKind kind, std::string title, std::string target,
                           std::optional<std::string> appName, PerformanceSafetyDecision decision,
                           std::optional<PerformanceRiskLevel> risk) {
    PerformanceTask::Parameters parameters;
    parameters.capabilityID = capability;
    parameters.kind = kind;
    parameters.title = std::move(title);
    parameters.targetPath = std::move(target);
    parameters.appName = std::move(appName);
    parameters.safetyDecision = std::move(decision);
    parameters.risk = risk;
    // The fixtures leave their tasks unselected, yet the dry run below is expected to return a
    // result for all four.
    parameters.isSelected = false;
    return PerformanceTask(std::move(parameters));
}

}  // namespace

// Both stores sit in separate subfolders of the application support root, which is asked for again
// on each call. The caller owns the returned coordinator and can pass it to the fixtures below as
// a const reference.
PerformanceExecutionCoordinator makeSelfTestCoordinator() {
    PerformanceExecutionCoordinator coordinator{
        PerformanceAuditStore(PerformanceStorageDefaults::applicationSupportRootURL()
                                  .appendingPathComponent("Performance Audit", true)),
        DisabledItemBackupStore(PerformanceStorageDefaults::applicationSupportRootURL()
                                    .appendingPathComponent("Disabled Launch Items", true)),
        makePrivilegedHelperCommandRunner(),
        PerformanceExecutionCoordinator::defaultRAMReleaseRunner()};
    // Set before the coordinator is handed out, so it applies from the first dry run. The fixtures
    // read audit records and backup manifests from the returned report.
    coordinator.keepsDryRunRecords = false;
    return coordinator;
}

// Defined outside the unnamed namespace, so code in other source files can compare against the
// same localized title instead of repeating the key.
std::string flushDNSTitle() {
    return platform::L("performance.capability.flush_dns.title", "Flush DNS Cache");
}

// Adds to the failures and carries on, so one run can report several mismatches. The returned
// report is meant for validateLaunchItemBackupFixtures, which needs the two launch items planned
// here.
PerformanceExecutionReport validateDryRunFixtures(const PerformanceExecutionCoordinator& coordinator,
                                                  Failures& failures) {
    // The decisions give the counts checked below: two allowAuto tasks, one that needs an
    // administrator and one blocked, so 2 + 1 + 1 = 4 results. The DNS task has to stay first
    // because a later check reads the front result. A new task here means new expected counts.
    const PerformanceExecutionReport report = coordinator.dryRun({
        dryRunTask(PerformanceCapabilityID::flushDNS, PerformanceTaskKind::flushDNS,
                   flushDNSTitle(), "/usr/bin/dscacheutil -flushcache", std::nullopt,
                   PerformanceSafetyDecision::allowAuto(), PerformanceRiskLevel::safe),
        dryRunTask(PerformanceCapabilityID::disableBackgroundItem,
                   PerformanceTaskKind::backgroundItem, "Removed",
                   platform::homeDirectory() + "/Library/LaunchAgents/com.example.removed.plist",
                   "Removed", PerformanceSafetyDecision::allowAuto(), PerformanceRiskLevel::safe),
        dryRunTask(std::nullopt, PerformanceTaskKind::backgroundItem, "Removed Daemon",
                   "/Library/LaunchDaemons/com.example.removed.daemon.plist", "Removed",
                   PerformanceSafetyDecision::requiresAdminAuthorization("admin required"),
                   std::nullopt),
        dryRunTask(std::nullopt, PerformanceTaskKind::repairDiskPermissions,
                   "Repair Disk Permissions", "disk-permissions", std::nullopt,
                   PerformanceSafetyDecision::blocked("unsupported"), std::nullopt),
    });
    // The expected number stands twice, as a value and as text in the prefix, and both must change
    // together. With three results the first call reports "expected 4 results, got 3".
    const auto count = [&](const char* name, std::size_t actual, std::size_t expected,
                           const char* prefix) {
        if (actual != expected)
            failures.push_back(failure(name, prefix + std::to_string(actual)));
    };
    count("execution.count", report.results.size(), 4, "expected 4 results, got ");
    count("execution.wouldExecuteCount", report.wouldExecuteCount(), 2, "expected 2, got ");
    count("execution.requiresAdminCount", report.requiresAdminCount(), 1, "expected 1, got ");
    count("execution.blockedCount", report.blockedCount(), 1, "expected 1, got ");

    // The empty test comes first because front() on an empty vector is undefined. A plan without a
    // command also fails, since an empty optional never equals one that holds a path.
    if (report.results.empty() || report.results.front().plan().commandPath() !=
                                      std::optional<std::string>("/usr/bin/dscacheutil"))
        failures.push_back(failure("execution.flushDNS.command", "missing dscacheutil command"));
    // Looked up by action instead of position, so the audit checks do not depend on the order of
    // results.
    const PerformanceDryRunResult* flush = firstResult(report, [](const auto& plan) {
        return plan.action() == PerformanceActionKind::flushDNS;
    });
    if (!flush || !flush->auditRecord() ||
        flush->auditRecord()->commandPath != std::optional<std::string>("/usr/bin/dscacheutil"))
        failures.push_back(failure("execution.audit.flushDNS", "missing audit command path"));
    // A missing record was already reported by the check before, so this one speaks up only when a
    // record exists and carries a backup id.
    if (flush && flush->auditRecord() && flush->auditRecord()->backupID)
        failures.push_back(failure("execution.audit.flushDNS.backup",
                                   "non-launchd action should not include backup id"));
    return report;
}

// Asks for the plan directly, without a dry run. The task is built with no byte count, and both
// the command path and the argument list must then be empty; arguments left behind without a path
// would fail too.
void validatePurgeablePlanFixture(const PerformanceExecutionCoordinator& coordinator,
                                  Failures& failures) {
    const PerformanceActionPlan plan = coordinator.makePlan(dryRunTask(
        std::nullopt, PerformanceTaskKind::releasePurgeableSpace,
        platform::L("performance.capability.purgeable_space.title", "Release Purgeable Space"),
        "/", std::nullopt, PerformanceSafetyDecision::requiresConfirmation("confirmation required"),
        std::nullopt));
    if (plan.commandPath() || !plan.arguments().empty())
        failures.push_back(failure("execution.purgeable.noFallbackCommand",
                                   "Purgeable task without measured positive bytes must not fall "
                                   "back to tmutil thinlocalsnapshots / 0 4"));
}

// Expects the report of validateDryRunFixtures. The pointers found below refer into that report,
// and a missing result becomes a failure instead of a null access.
void validateLaunchItemBackupFixtures(const PerformanceExecutionReport& report,
                                      Failures& failures) {
    // Both launch items share one action, so the administrator flag tells them apart: false finds
    // the agent in the home folder, true the daemon under /Library.
    const auto launchItem = [&](bool admin) {
        return firstResult(report, [admin](const PerformanceActionPlan& plan) {
            return plan.action() == PerformanceActionKind::disableLaunchdItem &&
                   plan.requiresAdminAuthorization() == admin;
        });
    };
    const PerformanceDryRunResult* user = launchItem(false);
    const PerformanceDryRunResult* admin = launchItem(true);
    // Null if either the result or its manifest is absent, so the checks below need a single test.
    const auto* manifest = user && user->backupManifest() ? &*user->backupManifest() : nullptr;

    if (!user || !user->plan().backupPlan() || !user->plan().rollbackPlan())
        failures.push_back(
            failure("execution.launchd.backupRollback", "missing backup or rollback plan"));
    if (!manifest)
        failures.push_back(
            failure("execution.launchd.backupManifest", "missing launchd backup manifest"));
    // Both sides become optionals so that absence can be compared as well. With no user result
    // both are empty and equal, and no second failure is added; with a result but no manifest, the
    // path differs from empty and this check fails too.
    const std::optional<std::string> originalPath =
        manifest ? std::optional(manifest->originalPath) : std::nullopt;
    const std::optional<std::string> targetPath =
        user ? std::optional(user->plan().targetPath()) : std::nullopt;
    if (originalPath != targetPath)
        failures.push_back(failure("execution.launchd.backupManifest.originalPath",
                                   "manifest original path does not match plan"));
    // The audit record must name the very manifest made in the same dry run. If both ids are
    // absent they compare equal, and the missing manifest has been reported above.
    const std::optional<platform::Uuid> auditBackup =
        user && user->auditRecord() ? user->auditRecord()->backupID : std::nullopt;
    const std::optional<platform::Uuid> manifestID =
        manifest ? std::optional(manifest->id) : std::nullopt;
    if (auditBackup != manifestID)
        failures.push_back(failure("execution.launchd.audit.backupID",
                                   "audit record does not reference backup manifest"));
    // For user id 501 the expected domain is "gui/501". A missing manifest fails here as well.
    if (!manifest || manifest->launchdDomain != "gui/" + std::to_string(::getuid()))
        failures.push_back(failure("execution.launchd.backupManifest.domain",
                                   "user launchd domain should use current gui uid"));
    // One failure name covers three cases: no administrator result, no manifest, or a domain other
    // than "system".
    if (!admin || !admin->backupManifest() || admin->backupManifest()->launchdDomain != "system")
        failures.push_back(
            failure("execution.launchd.admin.domain", "system launchd domain should be system"));
}

}  // namespace brivane::performance_selftest
