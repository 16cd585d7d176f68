// The coordinator's live runs against fake helpers: without a helper and with the memory
// gate closed everything executable is denied and still audited; a plain live run never
// runs what needs confirmation; confirmed tasks go through the typed policy; an open
// memory gate releases, purges and records its metrics; and inside the cool-down it
// refuses with the preflight's reason.
#include <charconv>
#include <filesystem>

#include "helper/model/performance_privileged_operation.h"
#include "performance/memory/performance_ram_release_preflight.h"
#include "performance/memory/performance_ram_release_product_gate.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/fs/file_contents.h"
#include "platform/text/json.h"
#include "platform/text/localization.h"

namespace brivane::performance_selftest {

namespace {

using Op = PerformancePrivilegedOperation;
using ExecutionOutcome = PerformanceExecutionOutcome;

// Leaves the fourth field of the result empty, so the fake runners differ only in status and text.
// Status 0 stands for success here; 65, 66 and 70 mark a call that the fixture did not expect.
PerformanceCommandResult answer(std::int32_t status, std::string output, std::string error = {}) {
    return {status, std::move(output), std::move(error), std::nullopt};
}

// Matches on the typed operation, not on an executable path or argument list. The descriptors
// passed in by the confirmed run must therefore already have been turned into typed fields. For
// example, the arguments "thinlocalsnapshots", "/", "1048576", "4" have to arrive as volumePath
// "/", bytesToPurge "1048576" and urgency "4". A known operation with other values gets 65, and
// any other operation gets 66.
PerformanceCommandResult confirmedTaskCommandRunner(const PerformanceCommandRequest& request) {
    if (const auto* spotlight = request.operation.get<Op::ReindexSpotlight>())
        return spotlight->volumePath == "/" ? answer(0, "Indexing enabled.")
                                            : answer(65, "", "unexpected volume");
    if (const auto* thin = request.operation.get<Op::ThinLocalSnapshots>())
        return thin->volumePath == "/" && thin->bytesToPurge == "1048576" && thin->urgency == "4"
                   ? answer(0, "Thinned local snapshots.")
                   : answer(65, "", "unexpected tmutil args");
    return answer(66, "", "unexpected operation");
}

// Accepts the purge operation alone, so any other helper command sent during a memory release
// shows up as status 70. metricsPass later looks for a purge status of "0", the value answered
// here.
PerformanceCommandResult mockPurgeCommandRunner(const PerformanceCommandRequest& request) {
    if (request.operation.get<Op::PurgeMemoryCache>())
        return answer(0, "purged");
    return answer(70, "", "unexpected RAM helper operation");
}

// Ignores the request and always fails. It is used for the cool-down run, where the release has to
// be stopped before any helper command is needed.
PerformanceCommandResult refusingRAMCommandRunner(const PerformanceCommandRequest&) {
    return answer(70, "", "privileged runner should not execute RAM");
}

// The maximum equals the chunk size, so 65536 bytes fit in exactly one chunk and the release stays
// small. The remaining limits are set explicitly, so the fixtures do not depend on the plan's own
// defaults for them.
PerformanceRAMReleasePlan enabledPlan() {
    PerformanceRAMReleasePlan plan;
    plan.maximumBytes = 65536;
    plan.chunkBytes = 65536;
    plan.minimumReclaimableBytes = 65536;
    plan.maximumPressureScore = 0.95;
    plan.timeout = 4.0;
    // Must stay larger than the gap used by the cool-down run, which is 100 - 90 = 10. A value of
    // 10 or less would no longer place that run clearly inside the cool-down.
    plan.cooldown = 60.0;
    return plan;
}

// Takes its arguments by value and moves them into the parameters, so one decision such as confirm
// can be passed to several tasks. An empty command or risk stays empty in the task.
PerformanceTask liveTask(PerformanceCapabilityID capability, PerformanceTaskKind kind,
                         std::string title, std::string target, PerformanceSafetyDecision decision,
                         std::optional<PerformanceCommandDescriptor> command,
                         std::optional<PerformanceRiskLevel> risk) {
    PerformanceTask::Parameters parameters;
    parameters.capabilityID = capability;
    parameters.kind = kind;
    parameters.title = std::move(title);
    parameters.targetPath = std::move(target);
    parameters.safetyDecision = std::move(decision);
    parameters.executionCommand = std::move(command);
    parameters.risk = risk;
    // The tasks are handed straight to the coordinator, and the checks expect outcomes for them
    // although none is selected.
    parameters.isSelected = false;
    return PerformanceTask(std::move(parameters));
}

std::string ramTitle() {
    return platform::L("performance.capability.release_ram.title", "Release RAM");
}
std::string spotlightTitle() {
    return platform::L("performance.capability.spotlight.title", "Reindex Spotlight");
}

// Sets only the kind, title, target and decision. Unlike the tasks from liveTask, the capability,
// command and risk keep whatever Parameters gives them by default.
PerformanceTask enabledRAMTask() {
    PerformanceTask::Parameters parameters;
    parameters.kind = PerformanceTaskKind::releaseRAM;
    parameters.title = ramTitle();
    // This is the name of a Mach call that reports memory statistics, not a path on disk.
    parameters.targetPath = "host_statistics64";
    parameters.safetyDecision = PerformanceSafetyDecision::allowManual();
    return PerformanceTask(std::move(parameters));
}

// Takes the audit and backup names relative to the fixture folder. Each scenario passes its own
// names, so records from one run cannot influence another. An empty ramRunner selects the
// coordinator's default memory runner, which the first run needs in order to see the closed gate.
PerformanceExecutionCoordinator coordinator(const std::string& folder, const char* audit,
                                            const char* backups, PerformanceCommandRunner runner,
                                            PerformanceRAMReleaseRunner ramRunner = {}) {
    const platform::FileURL root(folder, true);
    PerformanceExecutionCoordinator made{
        PerformanceAuditStore(root.appendingPathComponent(audit, true)),
        DisabledItemBackupStore(root.appendingPathComponent(backups, true)), std::move(runner),
        ramRunner ? std::move(ramRunner)
                  : PerformanceExecutionCoordinator::defaultRAMReleaseRunner()};
    // The mode is read through a callable, so it is replaced after construction and before the
    // coordinator is handed out. Every coordinator made here reports live mode.
    made.environment.executionMode = [] { return ExecutionMode::live; };
    return made;
}

// Opens the gate with enabledPlan and replaces its surroundings: a fixture allocator, a fixed
// pressure snapshot and a clock that returns the same instant on every call. The audit store must
// cover the folder that holds the earlier releases, because the cool-down is judged from those
// records.
PerformanceRAMReleaseRunner enabledGate(const PerformanceAuditStore& audit, int clockSeconds) {
    const PerformanceRAMReleaseProductGatePolicy gate{
        PerformanceRAMReleaseProductGateState::enabled(enabledPlan())};
    return gate.makeRunner(
        audit, std::make_shared<FixtureRAMAllocator>(),
        [] { return std::optional(fixtureMemoryPressureSnapshot()); },
        [clockSeconds] { return platform::WallTime(std::chrono::seconds(clockSeconds)); });
}

// Returns a pointer into the report, or null when no result has that action. The report must
// outlive the pointer, so callers keep it in a named variable, and they test the pointer before
// using it.
const PerformanceDryRunResult* firstWithAction(const PerformanceExecutionReport& report,
                                               PerformanceActionKind action) {
    for (const PerformanceDryRunResult& result : report.results) {
        if (result.plan().action() == action)
            return &result;
    }
    return nullptr;
}

// An optional sign, then digits only, fitting the type.
template <typename Number>
std::optional<Number> parsedNumber(std::string_view text) {
    // std::from_chars accepts no leading plus, so it is dropped first: "+65536" parses as 65536.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the end pointer to reach the end of the text rejects trailing characters: "12x"
    // stops at the x and gives no value. A number too large for the type is reported through the
    // error code. Empty text, or a lone plus, is rejected as well.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Serves both the record in memory and the JSON read back from disk, so the two are held to the
// same rules. With "65536" for the bytes and "1" for the chunks both number tests pass; the
// primitive and the purge status must then match as exact text.
bool metricsPass(const std::map<std::string, std::optional<std::string>>& metrics) {
    // A missing key and a key with a null value give the same empty result, so the tests below
    // need not tell them apart.
    const auto value = [&](const char* key) -> std::optional<std::string> {
        const auto entry = metrics.find(key);
        return entry == metrics.end() ? std::nullopt : entry->second;
    };
    // The "0" default lets an absent metric parse and then fail the test for a non-zero amount,
    // instead of needing a branch of its own.
    const auto bytes = parsedNumber<std::uint64_t>(value("ram.allocatedBytes").value_or("0"));
    const auto chunks = parsedNumber<std::int64_t>(value("ram.chunkCount").value_or("0"));
    return bytes && *bytes > 0 && chunks && *chunks != 0 &&
           value("ram.primitive") == "vm_allocate+madvise+vm_deallocate+purge" &&
           value("ram.purge.commandStatus") == "0";
}

}  // namespace

// Collects failures and carries on, so one broken expectation does not hide the later ones. For
// that reason each check tests its pointers again rather than relying on an earlier check. An
// empty list means that everything passed.
Failures validateLiveExecutionFixtures() {
    Failures failures;
    const std::string folder = fixtureFolderPath("brivane-performance-live-validation-");
    const auto expect = [&](bool passed, const char* name, const char* reason) {
        if (!passed)
            failures.push_back(failure(name, reason));
    };
    const PerformanceSafetyDecision confirm =
        PerformanceSafetyDecision::requiresConfirmation("confirmation required");

    // Default runners: no helper, memory gate closed.
    const PerformanceExecutionReport live =
        coordinator(folder, "audit", "backups",
                    PerformanceExecutionCoordinator::disabledCommandRunner())
            .executeLive({
                liveTask(PerformanceCapabilityID::flushDNS, PerformanceTaskKind::flushDNS,
                         flushDNSTitle(), "/usr/bin/dscacheutil -flushcache",
                         PerformanceSafetyDecision::allowAuto(), std::nullopt,
                         PerformanceRiskLevel::safe),
                liveTask(PerformanceCapabilityID::reindexSpotlight,
                         PerformanceTaskKind::reindexSpotlight, spotlightTitle(), "/", confirm,
                         std::nullopt, PerformanceRiskLevel::medium),
                liveTask(PerformanceCapabilityID::releaseRAM, PerformanceTaskKind::releaseRAM,
                         ramTitle(), "host_statistics64", PerformanceSafetyDecision::allowManual(),
                         std::nullopt, PerformanceRiskLevel::low),
            });
    // Taken to be the flush DNS result, since that task is passed in first. The other results are
    // looked up by action instead of position.
    const PerformanceDryRunResult* first = live.results.empty() ? nullptr : &live.results.front();
    const PerformanceDryRunResult* spotlight =
        firstWithAction(live, PerformanceActionKind::reindexSpotlight);
    expect(live.mode == PerformanceExecutionMode::live, "execution.live.mode",
           "expected live report mode");
    // Of the three tasks, flush DNS and the memory release count as denied. The Spotlight task
    // ends as requiresConfirmation and is left out, which gives two.
    expect(live.deniedCount() == 2, "execution.live.deniedCount",
           "expected default runners to deny two executable tasks");
    expect(first && first->auditRecordURL(), "execution.live.auditURL",
           "denied live task should still write audit record");
    // The record keeps the mode as text, so it is compared with a string here, while the report
    // above is compared with the enum.
    expect(first && first->auditRecord() && first->auditRecord()->mode == "live",
           "execution.live.auditMode", "audit record should be live mode");
    expect(first && first->outcome() == ExecutionOutcome::denied, "execution.live.defaultGuard",
           "default live runner should deny execution");
    expect(spotlight && spotlight->auditRecordURL(), "execution.live.confirmation.auditURL",
           "confirmation-gated task should be audited");
    expect(spotlight && spotlight->outcome() == ExecutionOutcome::requiresConfirmation,
           "execution.live.confirmation", "confirmation-gated task should not execute");

    // Confirmed tasks with risk, through the typed policy.
    const PerformanceExecutionReport confirmed =
        coordinator(folder, "confirmed-audit", "confirmed-backups", confirmedTaskCommandRunner)
            .executeLiveConfirmed({
                liveTask(PerformanceCapabilityID::reindexSpotlight,
                         PerformanceTaskKind::reindexSpotlight, spotlightTitle(), "/", confirm,
                         PerformanceCommandDescriptor{"/usr/bin/mdutil", {"-E", "/"}},
                         PerformanceRiskLevel::medium),
                liveTask(PerformanceCapabilityID::releasePurgeableSpace,
                         PerformanceTaskKind::releasePurgeableSpace,
                         platform::L("performance.capability.purgeable_space.title",
                                     "Release Purgeable Space"),
                         "/", confirm,
                         PerformanceCommandDescriptor{"/usr/bin/tmutil",
                                                      {"thinlocalsnapshots", "/", "1048576", "4"}},
                         PerformanceRiskLevel::medium),
            });
    // Both tasks carry the same confirm decision as the Spotlight task in the first run. What
    // changes the outcome is the call to executeLiveConfirmed and a runner that answers 0.
    expect(confirmed.executedCount() == 2, "execution.live.confirmed.executed",
           "confirmed risk tasks should execute through typed helper policy");
    expect(confirmed.requiresConfirmationCount() == 0, "execution.live.confirmed.confirmCount",
           "confirmed risk tasks should not remain in requiresConfirmation outcome");
    // std::all_of is true for an empty range, so this check means something only together with the
    // executed count of two above.
    expect(std::all_of(confirmed.results.begin(), confirmed.results.end(),
                       [](const auto& result) { return result.auditRecordURL().has_value(); }),
           "execution.live.confirmed.auditURL", "confirmed execution should write audit records");

    // The closed memory gate, on the first report.
    const PerformanceDryRunResult* gated =
        firstWithAction(live, PerformanceActionKind::releaseMemory);
    // Points into the first report, which is still alive here, so the closed gate needs no run of
    // its own.
    expect(gated && gated->outcome() == ExecutionOutcome::denied, "execution.live.ram.defaultGate",
           "default RAM live gate should deny execution");
    // The outcome alone does not say who refused. The text ties the denial to the memory gate
    // rather than to the disabled command runner.
    expect(gated && gated->message().find("product gating") != std::string::npos,
           "execution.live.ram.defaultGate.message", "RAM denial should explain product gating");

    // An open memory gate.
    {
        // The same folder name is passed to the coordinator below, so the gate looks for past
        // releases where the coordinator writes its records. Nothing earlier in this function
        // writes there, so no cool-down is running.
        const platform::FileURL audit =
            platform::FileURL(folder, true).appendingPathComponent("ram-audit", true);
        const PerformanceExecutionReport released =
            coordinator(folder, "ram-audit", "ram-backups", mockPurgeCommandRunner,
                        enabledGate(PerformanceAuditStore(audit), 1))
                .executeLive({enabledRAMTask()});
        const PerformanceDryRunResult* result =
            released.results.empty() ? nullptr : &released.results.front();
        // Uses the same map type as the JSON check further down, so that metricsPass can take
        // either one. Without a result or a record it stays empty and the metrics check fails.
        std::map<std::string, std::optional<std::string>> metrics;
        if (result && result->auditRecord()) {
            for (const auto& [key, value] : result->auditRecord()->metadata)
                metrics[key] = value;
        }
        expect(released.executedCount() == 1, "execution.live.ram.enabledGate",
               "enabled RAM policy should execute allocation plus helper purge");
        expect(result && !result->message().empty(), "execution.live.ram.message",
               "RAM operation report message should be surfaced");
        expect(metricsPass(metrics), "execution.live.ram.auditMetadata",
               "RAM audit record should include operation metrics");
        if (!result || !result->auditRecordURL()) {
            failures.push_back(failure("execution.live.ram.auditMetadata.url",
                                       "executed RAM task should write an audit JSON file"));
        } else {
            // A file that cannot be read or parsed becomes a failure under its own name, and the
            // cool-down scenario still runs.
            try {
                const platform::Json file = platform::parseJson(
                    platform::readFileContents(*result->auditRecordURL(), 16 * 1024 * 1024));
                std::map<std::string, std::optional<std::string>> written;
                // The find result is used only once the root is known to be an object. If the
                // metadata is absent or is not an object, the map stays empty and metricsPass
                // reports it.
                const auto member = file.is_object() ? file.find("metadata") : file.end();
                if (file.is_object() && member != file.end() && member->is_object()) {
                    // Only JSON strings count as values. A bare number such as 65536 is stored as
                    // empty and fails just like a missing metric.
                    for (const auto& [key, value] : member->items())
                        written[key] = value.is_string() ? std::optional(value.get<std::string>())
                                                         : std::nullopt;
                }
                expect(metricsPass(written), "execution.live.ram.auditMetadata.write",
                       "written RAM audit JSON should include operation metrics");
            } catch (const std::exception& error) {
                failures.push_back(
                    failure("execution.live.ram.auditMetadata.read", errorText(error)));
            }
        }
    }

    // Inside the cool-down: a live release 10 s ago by the gate's clock.
    {
        // This store writes the earlier release and is then given to the gate, while the
        // coordinator opens the same folder by name. If the names differed, the coordinator would
        // log elsewhere.
        const PerformanceAuditStore audit(
            platform::FileURL(folder, true)
                .appendingPathComponent("ram-cooldown-executor-audit", true));
        PerformanceAuditRecord recent;
        recent.id = platform::Uuid::random();
        // The gate's clock is fixed at 100 for this run, so the release is 10 seconds old, well
        // within the plan's cool-down of 60.
        recent.timestamp = platform::WallTime(std::chrono::seconds(90));
        recent.appVersion = "fixture";
        recent.mode = "live";
        recent.taskID = platform::Uuid::random();
        recent.taskTitle = "RAM";
        recent.action = "releaseMemory";
        recent.targetPath = "host_statistics64";
        recent.outcome = "executed";
        recent.message = "recent RAM release";
        // The record has to be on disk before the gate runs. A failed write is reported
        // separately, which explains the cool-down failures that would be likely to follow.
        try {
            (void)audit.write(recent);
        } catch (const std::exception& error) {
            failures.push_back(failure("execution.live.ram.cooldown.auditWrite", errorText(error)));
        }
        const PerformanceExecutionReport cooled =
            coordinator(folder, "ram-cooldown-executor-audit", "ram-cooldown-backups",
                        refusingRAMCommandRunner, enabledGate(audit, 100))
                .executeLive({enabledRAMTask()});
        // The cool-down is expected to count as blocked, an outcome distinct from the denial given
        // by a closed gate.
        expect(cooled.blockedCount() == 1, "execution.live.ram.cooldown",
               "audit-backed RAM runner should block inside cooldown");
        // The expected text comes from the preflight itself, so a change of wording or language
        // does not break the check. Testing for empty results first keeps front() from being
        // called on an empty list.
        expect(!cooled.results.empty() &&
                   cooled.results.front().message().find(
                       PerformanceRAMReleasePreflight::cooldownText()) != std::string::npos,
               "execution.live.ram.cooldown.message",
               "cooldown block should surface the RAM preflight message");
    }

    // Has to come last, because the audit JSON is read back from this folder and the cool-down run
    // depends on a record stored there.
    removeFixtureDirectory(folder);
    return failures;
}

}  // namespace brivane::performance_selftest
