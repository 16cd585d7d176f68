// A live run whose command goes through the privileged client over a mock helper, and
// the command policy's refusals of unsafe or tampered plans and requests.
#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_privileged_policy_error.h"
#include "performance/client/performance_privileged_operation_client.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"

namespace brivane::performance_selftest {

namespace {

using Policy = PerformancePrivilegedOperationPolicy;
using PolicyError = PerformancePrivilegedPolicyError;

// Builds a plan that is already allowed and marked to execute. A refusal then has to come from
// what the policy finds in the action, path, command or arguments, not from a plan that was never
// meant to run.
PerformanceActionPlan policyPlan(std::string title, PerformanceActionKind action,
                                 std::string target, std::string command,
                                 std::vector<std::string> arguments) {
    PerformanceActionPlan::Parameters parameters{
        .safetyDecision = PerformanceSafetyDecision::allowAuto()};
    parameters.taskID = platform::Uuid::random();
    parameters.taskTitle = std::move(title);
    parameters.action = action;
    parameters.targetPath = std::move(target);
    parameters.commandPath = std::move(command);
    parameters.arguments = std::move(arguments);
    parameters.wouldExecute = true;
    return PerformanceActionPlan(std::move(parameters));
}

// Runs `attempt`, which must throw the policy error of `expected`.
void expectRefusal(Failures& failures, const std::function<void()>& attempt,
                   PolicyError::Kind expected, const char* name, const char* reason) {
    // There are three endings. The expected kind adds nothing, a normal return adds a failure
    // under the plain name, and another kind or another exception adds one under the name with
    // .error appended. A policy that refuses for the wrong reason therefore fails as well.
    try {
        attempt();
        failures.push_back(failure(name, reason));
    } catch (const PolicyError& error) {
        if (error.kind() != expected)
            failures.push_back(
                failure(std::string(name) + ".error", "unexpected error " + errorText(error)));
    } catch (const std::exception& error) {
        failures.push_back(
            failure(std::string(name) + ".error", "unexpected error " + errorText(error)));
    }
}

}  // namespace

// First sends one flush task through a whole live run and follows the reply into the result and
// the audit record. The policy cases after it need neither the coordinator nor the folder; they
// call the policy directly.
Failures validateXPCTransportFixtures() {
    Failures failures;
    const std::string folder = fixtureFolderPath("brivane-performance-xpc-policy-");
    const PerformancePrivilegedOperationClient client{mockFlushTransport()};
    // The audit and backup stores both lie under the fixture folder, so removing that folder at
    // the end clears what the run wrote. The lambda captures the client by copy, so the
    // coordinator does not depend on the local one.
    PerformanceExecutionCoordinator coordinator{
        PerformanceAuditStore(platform::FileURL(folder, true).appendingPathComponent("audit", true)),
        DisabledItemBackupStore(
            platform::FileURL(folder, true).appendingPathComponent("backups", true)),
        [client](const PerformanceCommandRequest& request) { return client.execute(request); },
        PerformanceExecutionCoordinator::defaultRAMReleaseRunner()};
    // Puts this one coordinator into live mode. The command still ends in the mock transport
    // passed in above.
    coordinator.environment.executionMode = [] { return ExecutionMode::live; };

    PerformanceTask::Parameters parameters;
    parameters.capabilityID = PerformanceCapabilityID::flushDNS;
    parameters.kind = PerformanceTaskKind::flushDNS;
    parameters.title = flushDNSTitle();
    parameters.targetPath = "/usr/bin/dscacheutil -flushcache";
    parameters.safetyDecision = PerformanceSafetyDecision::allowAuto();
    parameters.risk = PerformanceRiskLevel::safe;
    // The task is handed to executeLive directly and must run although it is not selected; the
    // count of one below relies on that.
    parameters.isSelected = false;
    const PerformanceExecutionReport report =
        coordinator.executeLive({PerformanceTask(std::move(parameters))});
    // Null when the report has no results. The three checks that use it test for null first, so an
    // empty report is reported as failures and does not lead to reading the front of an empty
    // list.
    const PerformanceDryRunResult* first = report.results.empty() ? nullptr : &report.results.front();
    if (report.executedCount() != 1)
        failures.push_back(failure("execution.xpc.mock.executed",
                                   "mock transport should execute one flushDNS task"));
    if (!first || first->message() != "mock flush complete")
        failures.push_back(
            failure("execution.xpc.mock.message", "mock transport stdout should be surfaced"));
    // The mock reports user id 0. Finding it here shows that the metadata came through the client
    // and the coordinator to the result.
    if (!first || !first->helperMetadata() || first->helperMetadata()->uid != 0)
        failures.push_back(failure("execution.xpc.mock.metadata",
                                   "helper metadata should be preserved on execution result"));
    // The same metadata has to reach the audit record as well. The tests run from the outside in,
    // result, record, metadata, user id, so nothing missing is read.
    if (!first || !first->auditRecord() || !first->auditRecord()->helperMetadata ||
        first->auditRecord()->helperMetadata->uid != 0)
        failures.push_back(failure("execution.xpc.mock.auditMetadata",
                                   "helper metadata should be preserved in audit record"));

    // Here the policy must refuse while turning a plan into a request, so no request for a plist
    // in /tmp comes into being.
    expectRefusal(
        failures,
        [] {
            (void)Policy::request(policyPlan("Unsafe Launchd", PerformanceActionKind::disableLaunchdItem,
                                             "/tmp/com.example.unsafe.plist", "/bin/launchctl",
                                             {"bootout", "system", "/tmp/com.example.unsafe.plist"}));
        },
        PolicyError::Kind::unsafePath, "execution.xpc.policy.unsafePath",
        "unsafe launchd path should be rejected");

    // A valid request that serves twice: it must pass as it is, and it is the base for the altered
    // copy below.
    const PerformanceCommandRequest healthCheck{
        platform::Uuid::random(), PerformancePrivilegedOperation::helperHealthCheck(),
        "/usr/bin/true"};
    try {
        Policy::validate(healthCheck);
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.xpc.policy.healthCheck",
                                   "health-check request should pass policy validation: " +
                                       errorText(error)));
    }
    // The copy keeps the health check operation and changes only the command and its arguments.
    // Validation must therefore compare the command with the operation and not rely on the
    // operation alone.
    PerformanceCommandRequest tampered = healthCheck;
    tampered.commandPath = "/bin/echo";
    tampered.arguments = {"unsafe"};
    expectRefusal(
        failures, [&] { Policy::validate(tampered); }, PolicyError::Kind::invalidCommand,
        "execution.xpc.policy.healthCheck.tamper",
        "tampered health-check command should be rejected");

    // The script name climbs out of its folder with two dots. The expected kind is invalid
    // arguments, not unsafe path, although the target path holds the dots too.
    expectRefusal(
        failures,
        [] {
            (void)Policy::request(policyPlan("Unsafe periodic", PerformanceActionKind::runMaintenance,
                                             "/etc/periodic/../daily", "/usr/sbin/periodic",
                                             {"../daily"}));
        },
        PolicyError::Kind::invalidArguments, "execution.xpc.policy.periodicUnsafe",
        "unsafe periodic script should be rejected");
    // In the arguments of tmutil, 0 is the number of bytes to purge and 4 the urgency. The command
    // and the volume are in order, so the zero is what must be refused.
    expectRefusal(
        failures,
        [] {
            (void)Policy::request(policyPlan("Zero purge", PerformanceActionKind::releasePurgeableSpace,
                                             "/", "/usr/bin/tmutil",
                                             {"thinlocalsnapshots", "/", "0", "4"}));
        },
        PolicyError::Kind::invalidArguments, "execution.xpc.policy.purgeZero",
        "zero-byte purge request should be rejected");

    // Comes after the last check, once the report has been read and the stores are no longer
    // needed.
    removeFixtureDirectory(folder);
    return failures;
}

}  // namespace brivane::performance_selftest
