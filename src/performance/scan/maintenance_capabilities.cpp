/*
 * Builds the maintenance tasks offered to the user: disk permission repair, DNS flush, font cache
 * reset, Spotlight reindex and the periodic scripts. Nothing is executed here. Each scan asks the
 * context whether the needed tools are executable and hands the answers to a builder, which fills
 * in a capability_task::Shape and has capability_task::make turn it into a task. A missing tool
 * still yields a task, marked unavailable with a reason, so the list doesn't shrink. Where an
 * entry point with progress is defined here, it reports what it looks at and then runs the same
 * scan as the one without progress.
 */
#include "performance/scan/maintenance_capabilities.h"

#include <utility>

#include "helper/model/performance_tool_paths.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

using capability_task::evidence;
using capability_task::report;
using capability_task::text;

// The probe, the progress report and the evidence of a task take the tool path from the same
// constant, so they can't name different files.
constexpr std::string_view kDscacheutil = PerformanceToolPaths::dscacheutil;
constexpr std::string_view kKillall = PerformanceToolPaths::killall;
constexpr std::string_view kAtsutil = PerformanceToolPaths::atsutil;
constexpr std::string_view kMdutil = PerformanceToolPaths::mdutil;
constexpr std::string_view kPeriodic = PerformanceToolPaths::periodic;
// The slash at the end is needed, because script names are appended directly: "daily" gives
// "/etc/periodic/daily".
constexpr std::string_view kPeriodicScriptsFolder = "/etc/periodic/";

// The context is asked about the system location as named; it resolves it on this machine.
bool isExecutable(const PerformanceScanContext& context, std::string_view path) {
    // A context with no check set counts as "not executable" and not as an error: every tool then
    // reads as missing, and the tasks that depend on one come out unavailable.
    return context.isExecutableFile && context.isExecutableFile(std::string(path));
}

// Takes no probe results because the outcome is fixed: the task is blocked whatever tools the
// machine has. It exists so that the capability still shows up with an explanation.
PerformanceTask repairDiskPermissionsTask(PerformanceCapabilityID id) {
    const std::string reason =
        platform::L("performance.capability.repair_disk_permissions.blocked_unsupported",
                    "Modern macOS no longer supports traditional disk permission repair. Brivane "
                    "will not use it as a default maintenance action.");
    // No available subtitle, decision or execution command is set in this shape, unlike in the
    // other builders; a blocked task is given nothing to run.
    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::repairDiskPermissions;
    shape.title = platform::L("performance.capability.repair_disk_permissions.title",
                              "Repair Disk Permissions");
    // A plain tag and not a path, since there is no file or tool behind this task.
    shape.targetPath = "disk-permissions";
    shape.availability = PerformanceTaskAvailability::blocked(reason);
    shape.evidence = {
        evidence("platform.supported", "false", 0.9),
        evidence("qvx.static",
                 "QVX disk permission repair task runner + repair request + repair script "
                 "function",
                 0.78),
        evidence("brivane.policy", "blocked_on_modern_macos", 1.0),
    };
    shape.selectionSummary =
        platform::L("performance.capability.repair_disk_permissions.selection_reason",
                    "QVX static evidence confirms this historical capability exists. Brivane "
                    "explicitly blocks it on modern macOS.");
    // Repeats the key of one of the evidence entries above, here the policy entry and not the one
    // about the capability itself. Renaming that entry means changing this too; the other builders
    // pair the two in the same way.
    shape.selectionEvidenceKey = "brivane.policy";
    return capability_task::make(std::move(shape));
}

// The flush takes two tools, one to clear the cache and one to signal the responder, so one of
// them alone isn't enough. With dscacheutil present and killall missing the task is unavailable,
// while its evidence still shows which of the two was found.
PerformanceTask dnsFlushTask(PerformanceCapabilityID id, bool dscacheutilExecutable,
                             bool killallExecutable) {
    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::flushDNS;
    shape.title = platform::L("performance.capability.flush_dns.title", "Flush DNS Cache");
    shape.availableSubtitle =
        platform::L("performance.capability.flush_dns.subtitle.available",
                    "Clears the system DNS resolver cache. It doesn't delete user files or "
                    "reclaim disk space.");
    shape.targetPath = std::string(kDscacheutil);
    // Only this branch sets a decision, and it lets the task run without asking. The other branch
    // leaves the decision at the shape's default and explains the refusal instead.
    if (dscacheutilExecutable && killallExecutable) {
        shape.decisionWhenAvailable = PerformanceSafetyDecision::allowAuto();
    } else {
        // The reason covers both tools without saying which is missing; the two "executable"
        // entries in the evidence tell them apart.
        shape.availability = PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.flush_dns.unavailable.commands_missing",
                        "Executable DNS flush commands were not found, so this system can't "
                        "fully flush the DNS cache."));
        shape.blockedText =
            platform::L("performance.capability.flush_dns.blocked.commands_missing",
                        "Executable DNS flush commands were not found. Brivane won't try to run "
                        "them.");
    }
    // Recorded in both cases, so that an unavailable task also shows what was checked and with
    // what result.
    shape.evidence = {
        evidence("command.path", std::string(kDscacheutil), 1.0),
        evidence("command.executable", text(dscacheutilExecutable), 1.0),
        evidence("responder.command.path", std::string(kKillall), 1.0),
        evidence("responder.command.executable", text(killallExecutable), 1.0),
        evidence("qvx.dynamic",
                 "QVX DNS flush script spawns dscacheutil -flushcache then killall -HUP "
                 "mDNSResponder",
                 0.96),
        evidence("qvx.static",
                 "QVX DNS flush task runner + DNS flush request + flush script function", 1.0),
    };
    shape.selectionSummary =
        platform::L("performance.capability.flush_dns.selection_reason",
                    "QVX dynamic validation confirms DNS flush is a fixed dscacheutil plus "
                    "mDNSResponder HUP sequence.");
    shape.selectionEvidenceKey = "qvx.dynamic";
    // Attached even when a tool is missing. A command being present therefore doesn't mean that
    // the task can run; the availability set above decides that.
    shape.executionCommand = capability_task::command(PerformancePrivilegedOperation::flushDNS());
    return capability_task::make(std::move(shape));
}

// Depends on atsutil alone. When it is found, neither availability nor decision is touched, so
// both keep the defaults of the shape; only the missing case is written out.
PerformanceTask fontCacheTask(PerformanceCapabilityID id, bool atsutilExecutable) {
    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::clearFontCaches;
    shape.title = platform::L("performance.capability.font_caches.title", "Clear Font Caches");
    shape.availableSubtitle =
        platform::L("performance.capability.font_caches.subtitle.available",
                    "Rebuilds font lookup databases. Fonts may appear a little slower the first "
                    "time, then return to normal. No font files are deleted.");
    shape.targetPath = std::string(kAtsutil);
    if (!atsutilExecutable) {
        shape.availability = PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.font_caches.unavailable.atsutil_missing",
                        "atsutil was not found, so this system can't clear font caches."));
        shape.blockedText =
            platform::L("performance.capability.font_caches.blocked.atsutil_missing",
                        "Executable atsutil was not found. Brivane won't try to run it.");
    }
    // The first two entries come from this machine: the path asked about and the answer. The other
    // two are fixed text and stay the same whatever the probe found.
    shape.evidence = {
        evidence("command.path", std::string(kAtsutil), 1.0),
        evidence("command.executable", text(atsutilExecutable), 1.0),
        evidence("competitor.sorvix",
                 platform::L("performance.capability.font_caches.evidence.sorvix",
                             "Sorvix resets font caches with a single atsutil databases -remove "
                             "call, outside its startup-items service."),
                 0.9),
        evidence("rebuild.semantics",
                 platform::L("performance.capability.font_caches.evidence.rebuild_semantics",
                             "atsutil rebuilds the DB lazily, triggered by the next font query."),
                 0.95),
    };
    shape.selectionSummary =
        platform::L("performance.capability.font_caches.selection_reason",
                    "Sorvix uses atsutil databases -remove in production. The command is "
                    "idempotent, has no side effects and needs no backup.");
    shape.selectionEvidenceKey = "competitor.sorvix";
    // The operation takes no arguments here; the tool path above serves display and evidence and
    // isn't passed along.
    shape.executionCommand =
        capability_task::command(PerformancePrivilegedOperation::clearFontCaches());
    return capability_task::make(std::move(shape));
}

// Needs mdutil and, unlike the DNS flush, the user's consent: search is unavailable while the
// index is rebuilt, which can take long.
PerformanceTask spotlightTask(PerformanceCapabilityID id, bool mdutilExecutable) {
    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::reindexSpotlight;
    shape.title = platform::L("performance.capability.spotlight.title", "Reindex Spotlight");
    shape.availableSubtitle =
        platform::L("performance.capability.spotlight.subtitle.available",
                    "Rebuilds the Spotlight index for the root volume. Search may be briefly "
                    "unavailable; duration depends on disk contents.");
    // The target is the volume being reindexed and not the tool, so the path of mdutil appears
    // only in the evidence.
    shape.targetPath = "/";
    if (mdutilExecutable) {
        // The confirmation text belongs to the available case only. Without mdutil there is
        // nothing to confirm, and the blocked text below takes its place.
        shape.decisionWhenAvailable = PerformanceSafetyDecision::requiresConfirmation(
            platform::L("performance.safety.maintenance.spotlight.requires_confirmation",
                        "Reindexing makes Spotlight search unavailable for a short time and may "
                        "take a while."));
    } else {
        shape.availability = PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.spotlight.unavailable.mdutil_missing",
                        "Executable mdutil was not found, so this system can't reindex "
                        "Spotlight."));
        shape.blockedText =
            platform::L("performance.capability.spotlight.blocked.mdutil_missing",
                        "Executable mdutil was not found. Brivane won't try to run it.");
    }
    // The arguments are shown as "-E /", with the plain root, even where the command below gets a
    // different path from systemPath.
    shape.evidence = {
        evidence("command.path", std::string(kMdutil), 1.0),
        evidence("command.arguments", "-E /", 1.0),
        evidence("command.executable", text(mdutilExecutable), 1.0),
        evidence("qvx.static",
                 "QVX Spotlight reindex task runner + reindex request + reindex script function",
                 1.0),
        evidence("qvx.dynamic", "root helper spawns /usr/bin/mdutil -E /", 0.96),
    };
    shape.selectionSummary =
        platform::L("performance.capability.spotlight.selection_reason",
                    "QVX dynamic validation confirms this capability launches mdutil -E / "
                    "through the root helper. Brivane still requires user confirmation because "
                    "Spotlight continues indexing in the background.");
    shape.selectionEvidenceKey = "qvx.dynamic";
    // The root volume as the policy names it on this machine.
    shape.executionCommand = capability_task::command(
        PerformancePrivilegedOperation::reindexSpotlight(platform::systemPath("/")));
    return capability_task::make(std::move(shape));
}

// Builds the task for one script name, which goes unchanged into the path, the evidence and the
// command. For "weekly" the path is "/etc/periodic/weekly" and the command argument is "weekly",
// without the folder.
PerformanceTask periodicTask(PerformanceCapabilityID id, const std::string& script,
                             bool periodicExecutable, bool scriptExecutable) {
    // Has to be put together in the same way as in the scan that probes it; otherwise
    // scriptExecutable would describe another path than the one shown to the user.
    const std::string scriptPath = std::string(kPeriodicScriptsFolder) + script;
    capability_task::Shape shape;
    shape.capabilityID = id;
    shape.kind = PerformanceTaskKind::maintenance;
    shape.title = periodicMaintenanceTitle(script);
    shape.availableSubtitle = periodicMaintenanceSubtitle(script);
    shape.targetPath = scriptPath;
    // The choice between available and the two unavailable reasons is left to the helper, so no
    // branch is needed here. The blocked text and the decision aren't set and stay at the shape's
    // defaults.
    shape.availability =
        periodicMaintenanceAvailability(periodicExecutable, scriptPath, scriptExecutable);
    // The tool and the script get an entry each, because the availability reason names only one of
    // them even when both are missing.
    shape.evidence = {
        evidence("command.path", std::string(kPeriodic), 1.0),
        evidence("command.arguments", script, 1.0),
        evidence("command.executable", text(periodicExecutable), 1.0),
        evidence("periodic.script.path", scriptPath, 1.0),
        evidence("periodic.script.executable", text(scriptExecutable), 1.0),
        evidence("qvx.static",
                 "QVX periodic scripts task runner + periodic request + periodic script "
                 "function",
                 1.0),
    };
    shape.selectionSummary =
        platform::L("performance.capability.maintenance.selection_reason",
                    "QVX static evidence confirms maintenance-script support. Brivane helper "
                    "policy restricts script arguments to daily, weekly, or monthly.");
    shape.selectionEvidenceKey = "qvx.static";
    shape.executionCommand =
        capability_task::command(PerformancePrivilegedOperation::runPeriodicScript(script));
    return capability_task::make(std::move(shape));
}

}  // namespace

std::vector<PerformanceTask> RepairDiskPermissionsPerformanceCapability::scanReportingToViewModel(
    const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
    std::uint64_t generation) const {
    // Wraps the view model and the generation in a progress callback and goes on with the ordinary
    // scan. The view model comes as a weak pointer, so passing it on doesn't keep it alive. The
    // other capabilities below do the same.
    return scan(context, reportingProgress(std::move(viewModel), generation));
}

std::vector<PerformanceTask> RepairDiskPermissionsPerformanceCapability::scan(
    const PerformanceScanContext& context, const PerformanceCapabilityProgress& progress) const {
    // Reports a tag where the other scans report paths, as no file is looked at.
    report(progress, "repair-permissions-unsupported");
    return scanWithoutProgress(context);
}

std::vector<PerformanceTask> RepairDiskPermissionsPerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext&) const {
    // The context is ignored, so this returns exactly one blocked task on every machine.
    std::vector<PerformanceTask> tasks;
    tasks.push_back(repairDiskPermissionsTask(id()));
    return tasks;
}

std::vector<PerformanceTask> DNSFlushPerformanceCapability::scanReportingToViewModel(
    const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
    std::uint64_t generation) const {
    return scan(context, reportingProgress(std::move(viewModel), generation));
}

std::vector<PerformanceTask> DNSFlushPerformanceCapability::scan(
    const PerformanceScanContext& context, const PerformanceCapabilityProgress& progress) const {
    // Both paths are reported before either is probed, so progress names them even when the tools
    // turn out to be missing.
    report(progress, kDscacheutil);
    report(progress, kKillall);
    return scanWithoutProgress(context);
}

std::vector<PerformanceTask> DNSFlushPerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext& context) const {
    // Both tools are probed every time, with no short cut after a first miss, because the evidence
    // needs an answer for each.
    const bool dscacheutil = isExecutable(context, kDscacheutil);
    const bool killall = isExecutable(context, kKillall);
    std::vector<PerformanceTask> tasks;
    tasks.push_back(dnsFlushTask(id(), dscacheutil, killall));
    return tasks;
}

std::vector<PerformanceTask> FontCacheClearPerformanceCapability::scanReportingToViewModel(
    const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
    std::uint64_t generation) const {
    return scan(context, reportingProgress(std::move(viewModel), generation));
}

std::vector<PerformanceTask> FontCacheClearPerformanceCapability::scan(
    const PerformanceScanContext& context, const PerformanceCapabilityProgress& progress) const {
    report(progress, kAtsutil);
    return scanWithoutProgress(context);
}

std::vector<PerformanceTask> FontCacheClearPerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext& context) const {
    std::vector<PerformanceTask> tasks;
    // One probe decides the whole task; the result is one entry whether or not atsutil is there.
    tasks.push_back(fontCacheTask(id(), isExecutable(context, kAtsutil)));
    return tasks;
}

std::vector<PerformanceTask> SpotlightReindexPerformanceCapability::scanReportingToViewModel(
    const PerformanceScanContext& context, std::weak_ptr<PerformanceScanReporting> viewModel,
    std::uint64_t generation) const {
    return scan(context, reportingProgress(std::move(viewModel), generation));
}

std::vector<PerformanceTask> SpotlightReindexPerformanceCapability::scan(
    const PerformanceScanContext& context, const PerformanceCapabilityProgress& progress) const {
    // Reports the tool first and then the volume it would work on. Only the tool is probed
    // afterwards.
    report(progress, kMdutil);
    report(progress, "/");
    return scanWithoutProgress(context);
}

std::vector<PerformanceTask> SpotlightReindexPerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext& context) const {
    std::vector<PerformanceTask> tasks;
    tasks.push_back(spotlightTask(id(), isExecutable(context, kMdutil)));
    return tasks;
}

std::vector<PerformanceTask> PeriodicMaintenancePerformanceCapability::scanWithoutProgress(
    const PerformanceScanContext& context) const {
    // Asked once before the loop, as the answer is the same for each script. Only the script's own
    // path is probed per round.
    const bool periodic = isExecutable(context, kPeriodic);
    std::vector<PerformanceTask> tasks;
    tasks.reserve(scripts_.size());
    // Gives one task per configured name, in the order of scripts_: an empty list gives no tasks,
    // and a name listed twice gives two. A missing script doesn't stop the loop; its task is just
    // marked unavailable.
    for (const std::string& script : scripts_) {
        const bool scriptExecutable =
            isExecutable(context, std::string(kPeriodicScriptsFolder) + script);
        tasks.push_back(periodicTask(id(), script, periodic, scriptExecutable));
    }
    return tasks;
}

PerformanceTaskAvailability periodicMaintenanceAvailability(bool periodicIsExecutable,
                                                            std::string_view scriptPath,
                                                            bool scriptIsExecutable) {
    // Both must be executable. The order of the checks below matters when neither is: the missing
    // periodic tool is reported first, since no script could run without it. With periodic present
    // and "/etc/periodic/monthly" not executable, the reason names that script path instead.
    if (periodicIsExecutable && scriptIsExecutable)
        return PerformanceTaskAvailability::available();
    if (!periodicIsExecutable)
        return PerformanceTaskAvailability::unavailable(
            platform::L("performance.capability.maintenance.unavailable.periodic_missing",
                        "Executable periodic was not found, so this system can't run "
                        "maintenance scripts."));
    // Reached only when periodic was found and the script was not, so the path in the message is
    // always the script's.
    return PerformanceTaskAvailability::unavailable(
        platform::Lf("performance.capability.maintenance.unavailable.script_missing",
                     "Executable %@ was not found. Brivane won't try to run it.", scriptPath));
}

std::string periodicMaintenanceTitle(std::string_view script) {
    // The match is exact and case-sensitive: "daily" gets its own title, while "Daily" or an empty
    // name falls through to the general one at the end.
    if (script == "daily")
        return platform::L("performance.capability.maintenance.title.daily",
                           "Run Daily Maintenance Script");
    if (script == "weekly")
        return platform::L("performance.capability.maintenance.title.weekly",
                           "Run Weekly Maintenance Script");
    if (script == "monthly")
        return platform::L("performance.capability.maintenance.title.monthly",
                           "Run Monthly Maintenance Script");
    return platform::L("performance.capability.maintenance.title",
                       "Run System Maintenance Scripts");
}

std::string periodicMaintenanceSubtitle(std::string_view script) {
    // Knows the same three names as the title above. A new script name needs a case in both, or
    // one of the two texts stays general.
    if (script == "daily")
        return platform::L("performance.capability.maintenance.subtitle.daily",
                           "Runs macOS daily periodic maintenance tasks. This may take a little "
                           "time.");
    if (script == "weekly")
        return platform::L("performance.capability.maintenance.subtitle.weekly",
                           "Runs macOS weekly periodic maintenance tasks. Best run while the Mac "
                           "is idle.");
    if (script == "monthly")
        return platform::L("performance.capability.maintenance.subtitle.monthly",
                           "Runs macOS monthly periodic maintenance tasks. Best run while the Mac "
                           "is idle.");
    // An unknown name isn't an error: the task still gets a usable subtitle, just without saying
    // how often the script is meant to run.
    return platform::L("performance.capability.maintenance.subtitle.default",
                       "Runs macOS periodic maintenance tasks.");
}

}  // namespace brivane
