// The capability groups: each builds one capability's tasks over a scan context with
// fixed probes (the tools are the run's stubs, so the verdicts are the same on every
// machine) and checks them against the feature's safety rules.
#include <chrono>
#include <set>
#include <thread>

#include "performance/scan/maintenance_capabilities.h"
#include "performance/scan/probe_capabilities.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"

namespace brivane::performance_selftest {

namespace {

using Tasks = std::vector<PerformanceTask>;
using Case = PerformanceSafetyDecision::Case;

// Without a value, the key alone is enough. With one, a single item must hold both, so a repeated
// key passes if one of its items has the wanted value.
bool hasEvidence(const PerformanceTask& task, std::string_view key,
                 std::optional<std::string_view> value = std::nullopt) {
    for (const PerformanceTaskEvidence& item : task.evidence()) {
        if (item.key == key && (!value || item.value == *value))
            return true;
    }
    return false;
}

// The arguments must agree in number, order and spelling, so an extra flag fails the check just as
// a missing one does. A task with no command gives false.
bool hasCommand(const PerformanceTask& task, std::string_view path,
                const std::vector<std::string>& arguments) {
    const auto& command = task.executionCommand();
    return command && command->path == path && command->arguments == arguments;
}

// `passed` is worked out while the list is being built, before apply sees it. Every expression in
// a list therefore runs even if an earlier one is false, and a group must make sure its task
// exists before it builds the list.
struct Check {
    const char* name;
    bool passed;
    const char* reason;
};

// Records each failed check in list order and does not stop at the first, so one run shows
// everything wrong with a task.
void apply(Failures& failures, std::initializer_list<Check> checks) {
    for (const Check& check : checks) {
        if (!check.passed)
            failures.push_back(failure(check.name, check.reason));
    }
}

// The context of the groups that probe "the machine": the run's stub tools, and every
// other probe at its default.
PerformanceScanContext liveContext(const FixtureEnvironment& environment) {
    // The callback set below keeps a reference to `environment`, so that object must outlive this
    // context and every copy of it, including those the purgeable and mail helpers return.
    PerformanceScanContext context = PerformanceScanContext::live();
    context.isExecutableFile = [&environment](const std::string& path) {
        return environment.isExecutableTool(path);
    };
    // The slow forms of the purgeable and mail contexts overwrite one of these two limits with
    // 0.001.
    context.volumeProbeTimeout = 1.5;
    context.mailProbeTimeout = 1.5;
    return context;
}

// The amounts differ so that a mix-up shows. Important minus available is 600000000 - 100000000 =
// 500000000, the figure validatePurgeableCapability expects in the tmutil arguments; using the
// opportunistic amount instead would give 350000000.
PerformanceVolumeCapacitySnapshot fixedVolume(const std::string& path) {
    PerformanceVolumeCapacitySnapshot snapshot;
    snapshot.volumePath = path;
    snapshot.availableBytes = 100000000;
    snapshot.importantUsageAvailableBytes = 600000000;
    snapshot.opportunisticUsageAvailableBytes = 450000000;
    return snapshot;
}

// Builds on liveContext but replaces two probes: the capacity, and the executable check, which
// accepts tmutil alone whatever the stub tools are.
PerformanceScanContext purgeableContext(const FixtureEnvironment& environment, bool slow) {
    PerformanceScanContext context = liveContext(environment);
    context.isExecutableFile = [](const std::string& path) { return path == "/usr/bin/tmutil"; };
    if (slow) {
        context.volumeCapacity = [](const std::string& path) {
            // The answer after the delay is the same valid snapshot as in the quick form, so
            // lateness is the only thing that can change the resulting task.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return std::optional(fixedVolume(path));
        };
        // Kept far below the 50 ms sleep so that the probe overruns on a fast machine too.
        context.volumeProbeTimeout = 0.001;
    } else {
        context.volumeCapacity = [](const std::string& path) {
            return std::optional(fixedVolume(path));
        };
    }
    return context;
}

// The running, write-ahead log and shared-memory flags keep their defaults here, and the groups
// that test a block set them on their own copy. The paths only name places under the home folder;
// nothing is created there.
PerformanceMailPreflightSnapshot baseMail() {
    PerformanceMailPreflightSnapshot snapshot;
    snapshot.mailRootPath = platform::homePath("Library/Mail");
    snapshot.envelopeIndexPath = platform::homePath("Library/Mail/V10/MailData/Envelope Index");
    snapshot.databaseBytes = 12345;
    return snapshot;
}

// The snapshot is captured by value, so the callback stays usable after this function has returned
// and its parameter is gone.
PerformanceScanContext mailContext(const FixtureEnvironment& environment,
                                   PerformanceMailPreflightSnapshot snapshot, bool slow = false) {
    PerformanceScanContext context = liveContext(environment);
    if (slow) {
        // Same method as the slow capacity probe: a good answer that arrives after the limit set
        // below.
        context.mailSnapshot = [snapshot] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return std::optional(snapshot);
        };
        context.mailProbeTimeout = 0.001;
    } else {
        context.mailSnapshot = [snapshot] { return std::optional(snapshot); };
    }
    return context;
}

// Callers return this verdict at once, which keeps them from calling front() on an empty list,
// where it has no defined result.
GroupVerdict noTask(Failures& failures, const char* name, const char* reason) {
    failures.push_back(failure(name, reason));
    return GroupVerdict::stop;
}

}  // namespace

// `stop` is returned only when there is no task to examine. Failed checks still end in `proceed`,
// so the outcome has to be read from `failures`, not from the verdict.
GroupVerdict validateDNSCapability(const FixtureEnvironment& environment, Failures& failures) {
    const Tasks tasks = DNSFlushPerformanceCapability().scanWithoutProgress(liveContext(environment));
    if (tasks.empty())
        return noTask(failures, "capability.dns.scan", "DNS capability should emit one task");
    const PerformanceTask& task = tasks.front();
    // The executable is expected as the target path and again as the command's path, with the flag
    // as a separate argument. A single joined string such as "/usr/bin/dscacheutil -flushcache"
    // would fail both checks.
    apply(failures,
          {{"capability.dns.id", task.capabilityID() == PerformanceCapabilityID::flushDNS,
            "DNS task should carry flushDNS capability id"},
           {"capability.dns.evidence", hasEvidence(task, "qvx.static"),
            "DNS task should include QVX static evidence"},
           {"capability.dns.targetPath", task.targetPath() == "/usr/bin/dscacheutil",
            "DNS target should be command path, not a shell command string"},
           {"capability.dns.commandDescriptor",
            hasCommand(task, "/usr/bin/dscacheutil", {"-flushcache"}),
            "DNS task should carry a fixed execution descriptor"}});
    return GroupVerdict::proceed;
}

// A refused operation must still show up as a task, so an empty scan is a failure here as well,
// not a form of blocking.
GroupVerdict validateRepairDiskCapability(const FixtureEnvironment& environment,
                                          Failures& failures) {
    const Tasks tasks =
        RepairDiskPermissionsPerformanceCapability().scanWithoutProgress(liveContext(environment));
    if (tasks.empty())
        return noTask(failures, "capability.repairDisk.scan",
                      "Repair disk permissions capability should emit one task");
    const PerformanceTask& task = tasks.front();
    // The block is checked in three places: availability, safety decision and the absence of a
    // command. A task that looked blocked but still carried a command would fail.
    apply(failures,
          {{"capability.repairDisk.id",
            task.capabilityID() == PerformanceCapabilityID::repairDiskPermissions,
            "Repair disk task should carry repairDiskPermissions capability id"},
           {"capability.repairDisk.blocked",
            !task.availability().isAvailable() && task.safetyDecision().kind() == Case::blocked,
            "Repair disk permissions should remain blocked on modern macOS"},
           {"capability.repairDisk.command", !task.executionCommand().has_value(),
            "Repair disk permissions must not carry an execution command"},
           {"capability.repairDisk.evidence", hasEvidence(task, "qvx.static"),
            "Repair disk permissions should include QVX static evidence"}});
    return GroupVerdict::proceed;
}

// There is no early stop because nothing here needs a first task. An empty scan leaves both flags
// true, yet it still fails the count and the script set.
GroupVerdict validatePeriodicCapability(const FixtureEnvironment& environment,
                                        Failures& failures) {
    const Tasks tasks = PeriodicMaintenancePerformanceCapability(
                            PerformanceCapabilityID::runMaintenance, {"daily", "weekly", "monthly"})
                            .scanWithoutProgress(liveContext(environment));
    // A set makes the order of the tasks irrelevant, but it also hides repeats. The separate count
    // covers that: daily, weekly, monthly and a second daily give the right set but four tasks.
    std::set<std::string> scripts;
    bool everyCommandIsPeriodic = true;
    bool everyTaskHasEvidence = true;
    for (const PerformanceTask& task : tasks) {
        const auto& command = task.executionCommand();
        // Only the first argument is collected. A task without a command adds nothing here and is
        // caught by the path test that follows.
        if (command && !command->arguments.empty())
            scripts.insert(command->arguments.front());
        if (!command || command->path != "/usr/sbin/periodic")
            everyCommandIsPeriodic = false;
        if (!hasEvidence(task, "qvx.static"))
            everyTaskHasEvidence = false;
    }
    apply(failures,
          {{"capability.periodic.scan", tasks.size() == 3,
            "Periodic capability should emit daily, weekly, and monthly tasks"},
           {"capability.periodic.arguments",
            scripts == std::set<std::string>{"daily", "weekly", "monthly"},
            "Periodic tasks should be constrained to daily/weekly/monthly"},
           {"capability.periodic.command", everyCommandIsPeriodic,
            "Periodic tasks should use /usr/sbin/periodic"},
           {"capability.periodic.evidence", everyTaskHasEvidence,
            "Periodic tasks should include QVX static evidence"}});
    return GroupVerdict::proceed;
}

// Unlike the DNS task, whose target is the tool itself, this one targets the volume "/" and names
// the tool only in its command.
GroupVerdict validateSpotlightCapability(const FixtureEnvironment& environment,
                                         Failures& failures) {
    const Tasks tasks =
        SpotlightReindexPerformanceCapability().scanWithoutProgress(liveContext(environment));
    if (tasks.empty())
        return noTask(failures, "capability.spotlight.scan",
                      "Spotlight capability should emit one task");
    const PerformanceTask& task = tasks.front();
    // The volume appears twice, as the target and as the last mdutil argument, and both are
    // checked so that the path shown and the path acted on cannot drift apart.
    apply(failures,
          {{"capability.spotlight.id",
            task.capabilityID() == PerformanceCapabilityID::reindexSpotlight,
            "Spotlight task should carry reindexSpotlight capability id"},
           {"capability.spotlight.targetPath", task.targetPath() == "/",
            "Spotlight target should be the volume path, not a shell command string"},
           {"capability.spotlight.commandDescriptor",
            hasCommand(task, "/usr/bin/mdutil", {"-E", "/"}),
            "Spotlight task should carry fixed mdutil descriptor"},
           {"capability.spotlight.confirmation",
            task.safetyDecision().kind() == Case::requiresConfirmation,
            "Spotlight should remain confirmation-gated"}});
    return GroupVerdict::proceed;
}

GroupVerdict validatePurgeableCapability(const FixtureEnvironment& environment,
                                         Failures& failures) {
    // Uses the quick probe, so the amounts of fixedVolume reach the capability within its limit.
    const Tasks tasks = PurgeableSpacePerformanceCapability().scanWithoutProgress(
        purgeableContext(environment, false));
    if (tasks.empty())
        return noTask(failures, "capability.purgeable.scan",
                      "Purgeable capability should emit one task");
    const PerformanceTask& task = tasks.front();
    // The byte count is compared as exact text, so a change to fixedVolume or to the estimate
    // needs a matching change in the expected arguments. The subtitle check only rules out one
    // literal figure; it does not say what the size should read.
    apply(failures,
          {{"capability.purgeable.id",
            task.capabilityID() == PerformanceCapabilityID::releasePurgeableSpace,
            "Purgeable task should carry releasePurgeableSpace capability id"},
           {"capability.purgeable.fakeSize", task.subtitle().find("31.9") == std::string::npos,
            "Purgeable task must not use hard-coded fake size"},
           {"capability.purgeable.commandDescriptor",
            hasCommand(task, "/usr/bin/tmutil", {"thinlocalsnapshots", "/", "500000000", "4"}),
            "Purgeable task should use estimated positive bytes"},
           {"capability.purgeable.confirmation",
            task.safetyDecision().kind() == Case::requiresConfirmation,
            "Purgeable space should remain confirmation-gated"}});
    return GroupVerdict::proceed;
}

// A probe that overruns must leave a visible task that cannot run. An empty scan is therefore a
// failure, and the task found must be unavailable, carry no command and record the time-out.
GroupVerdict validatePurgeableTimeout(const FixtureEnvironment& environment, Failures& failures) {
    const Tasks tasks = PurgeableSpacePerformanceCapability().scanWithoutProgress(
        purgeableContext(environment, true));
    if (tasks.empty())
        return noTask(failures, "capability.purgeable.timeout.scan",
                      "Timed-out purgeable capability should still emit a partial task");
    const PerformanceTask& task = tasks.front();
    apply(failures,
          {{"capability.purgeable.timeout.blocked",
            !task.availability().isAvailable() && !task.executionCommand(),
            "Timed-out purgeable probe must not be executable"},
           {"capability.purgeable.timeout.evidence", hasEvidence(task, "probe.timeout", "true"),
            "Timed-out purgeable task should keep timeout evidence"}});
    return GroupVerdict::proceed;
}

// The expected 389120000 bytes are 95000 pages of 4096. Inactive and purgeable pages make 85000,
// and either the free or the speculative pages supply the other 10000, as both counts are equal.
// Adding both would give 105000 pages, or 430080000 bytes. The active, wired and compressed counts
// are small, but including one of them would still break the exact match.
GroupVerdict validateRAMCapability(const FixtureEnvironment& environment, Failures& failures) {
    PerformanceScanContext context = liveContext(environment);
    context.memoryPressure = [] {
        PerformanceMemoryPressureSnapshot snapshot;
        snapshot.pageSize = 4096;
        snapshot.freePages = 10000;
        snapshot.activePages = 100;
        snapshot.inactivePages = 80000;
        snapshot.speculativePages = 10000;
        snapshot.wiredPages = 40;
        snapshot.compressedPages = 50;
        snapshot.purgeablePages = 5000;
        return std::optional(snapshot);
    };
    const Tasks tasks = RAMPressurePerformanceCapability().scanWithoutProgress(context);
    if (tasks.empty())
        return noTask(failures, "capability.ram.scan", "RAM capability should emit one task");
    const PerformanceTask& task = tasks.front();
    // Manual choice and default selection are separate properties: the task must be allowed for
    // the user to pick, yet start unselected. It must also carry no command, so its policy
    // evidence is what names the gate.
    apply(failures,
          {{"capability.ram.id", task.capabilityID() == PerformanceCapabilityID::releaseRAM,
            "RAM task should carry releaseRAM capability id"},
           {"capability.ram.reclaimable",
            hasEvidence(task, "memory.reclaimableBytes", "389120000"),
            "RAM task should report computed reclaimable bytes"},
           {"capability.ram.command", !task.executionCommand(),
            "RAM task must not carry a shell command; live execution must use Brivane's RAM gate"},
           {"capability.ram.manual", task.safetyDecision().kind() == Case::allowManual,
            "RAM task should be manually selectable once Brivane's RAM safety gate is active"},
           {"capability.ram.notDefaultSelected", !task.isSelected(),
            "RAM task should not be selected by default"},
           {"capability.ram.policyEvidence",
            hasEvidence(task, "brivane.policy", "ram_safe_operation_gate"),
            "RAM task should expose Brivane's safe operation gate evidence"}});
    return GroupVerdict::proceed;
}

// The snapshot reports no running Mail and no log files, so this shows that the task is blocked
// even when neither of those reasons applies.
GroupVerdict validateMailCapability(const FixtureEnvironment& environment, Failures& failures) {
    const Tasks tasks =
        MailSpeedUpPerformanceCapability().scanWithoutProgress(mailContext(environment, baseMail()));
    if (tasks.empty())
        return noTask(failures, "capability.mail.scan", "Mail capability should emit one task");
    const PerformanceTask& task = tasks.front();
    // The size set in baseMail comes back as the decimal text "12345", which shows that the
    // preflight data reaches the evidence of a blocked task.
    apply(failures,
          {{"capability.mail.id", task.capabilityID() == PerformanceCapabilityID::speedUpMail,
            "Mail task should carry speedUpMail capability id"},
           {"capability.mail.command", !task.executionCommand(),
            "Mail task must not carry a VACUUM command before dynamic validation and integrity "
            "fixtures"},
           {"capability.mail.blocked", task.safetyDecision().kind() == Case::blocked,
            "Mail task should remain blocked until SQLite safety is proven"},
           {"capability.mail.databaseBytes", hasEvidence(task, "mail.database.bytes", "12345"),
            "Mail task should expose database preflight size"}});
    return GroupVerdict::proceed;
}

// An empty scan is not a stop here. The null pointer skips the first check and fails the second,
// so it is reported once, as missing time-out evidence.
GroupVerdict validateMailTimeout(const FixtureEnvironment& environment, Failures& failures) {
    const Tasks tasks = MailSpeedUpPerformanceCapability().scanWithoutProgress(
        mailContext(environment, baseMail(), true));
    const PerformanceTask* task = tasks.empty() ? nullptr : &tasks.front();
    // Either sign of being runnable is enough to fail: an available task, or a command on a task
    // marked unavailable.
    if (task && (task->availability().isAvailable() || task->executionCommand()))
        failures.push_back(failure("capability.mail.timeout.blocked",
                                   "Timed-out Mail preflight must not be executable"));
    if (!task || !hasEvidence(*task, "probe.timeout", "true"))
        failures.push_back(failure("capability.mail.timeout.evidence",
                                   "Timed-out Mail preflight should keep timeout evidence"));
    return GroupVerdict::proceed;
}

namespace {

// Whether the first task is held back with a reason that contains `text`.
bool blockedWith(const Tasks& tasks, const std::string& text) {
    // No task, an available task and a block without a message all give false, so callers report
    // each of them as a missing block.
    if (tasks.empty() || tasks.front().availability().isAvailable())
        return false;
    const std::optional<std::string> message = tasks.front().availability().message();
    return message && message->find(text) != std::string::npos;
}

}  // namespace

GroupVerdict validateMailRunning(const FixtureEnvironment& environment, Failures& failures) {
    PerformanceMailPreflightSnapshot snapshot = baseMail();
    // The only change from baseMail, so a block with this reason can be traced to the flag.
    snapshot.isMailRunning = true;
    const Tasks tasks =
        MailSpeedUpPerformanceCapability().scanWithoutProgress(mailContext(environment, snapshot));
    // The expected sentence is looked up at run time, so the comparison uses whatever text
    // platform::L returns, not a fixed English copy.
    const std::string reason =
        platform::L("performance.capability.speed_up_mail.blocked.mail_running",
                    "Mail or related services are running. To avoid database corruption, Brivane "
                    "won't optimize while Mail is running.");
    if (!blockedWith(tasks, reason))
        failures.push_back(
            failure("capability.mail.runningBlock", "Mail running state should block optimization"));
    return GroupVerdict::proceed;
}

GroupVerdict validateMailWriteAheadLog(const FixtureEnvironment& environment,
                                       Failures& failures) {
    PerformanceMailPreflightSnapshot snapshot = baseMail();
    // Both flags are set together, so this group covers the pair and does not tell which of them
    // caused the block.
    snapshot.hasWriteAheadLog = true;
    snapshot.hasSharedMemory = true;
    const Tasks tasks =
        MailSpeedUpPerformanceCapability().scanWithoutProgress(mailContext(environment, snapshot));
    // Looks for three letters instead of a whole localised sentence, so the message may be
    // reworded as long as it still contains "WAL".
    if (!blockedWith(tasks, "WAL"))
        failures.push_back(
            failure("capability.mail.walBlock", "Mail WAL/SHM state should block optimization"));
    return GroupVerdict::proceed;
}

}  // namespace brivane::performance_selftest
