// The wire format of the performance service and the client's two guards: requests and
// replies survive one encode and decode unchanged, the health check passes a matching
// reply and refuses one for another capability, and the transport refuses the main
// thread before it connects.
#include <unistd.h>

#include "helper/model/performance_privileged_operation_xpc.h"
#include "helper/model/performance_storage_defaults.h"
#include "performance/client/performance_privileged_client_error.h"
#include "performance/client/performance_privileged_operation_client.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"
#include "platform/core/locations.h"

namespace brivane::performance_selftest {

namespace {

using XPC = PerformancePrivilegedOperationXPC;
using ClientError = PerformancePrivilegedClientError;

// Sets only three fields and leaves the rest at their defaults, so the codec is tried on a request
// with little in it.
PerformanceCommandRequest healthCheckRequest() {
    return {platform::Uuid::random(), PerformancePrivilegedOperation::helperHealthCheck(),
            "/usr/bin/true"};
}

// Fills all seven fields, both optional ids included, as the counterpart to the sparse health
// check request. The paths are only text to be carried; no file is created for them.
PerformanceCommandRequest restoreRequest() {
    const std::string backup =
        PerformanceStorageDefaults::applicationSupportRootURL()
            .appendingPathComponent("Disabled Launch Items", true)
            .path() +
        "/fixture/com.example.fixture.plist";
    const std::string original =
        platform::homeDirectory() + "/Library/LaunchAgents/com.example.fixture.plist";
    // Appears in the operation and in the arguments, so both name the same launchd domain.
    const std::string domain = "gui/" + std::to_string(::getuid());
    return {platform::Uuid::random(),
            PerformancePrivilegedOperation::restoreLaunchdItem(backup, original, domain),
            "/bin/launchctl",
            {"bootstrap", domain, original},
            false,
            platform::Uuid::random(),
            platform::Uuid::random()};
}

// Makes a transport that answers at once with the given capability and text, with no service
// behind it. Both values are captured by copy, because the transport is called after this function
// has returned.
PerformancePrivilegedTransport answering(PerformancePrivilegedCapability capability,
                                         std::string output) {
    return [capability, output](const PerformanceCommandRequest& request) {
        PerformancePrivilegedResponse response;
        // The id is always the right one, so a client that objects to the reply can only be
        // objecting to something else, such as the capability.
        response.requestID = request.requestID;
        response.capability = capability;
        response.standardOutput = output;
        return response;
    };
}

}  // namespace

// Must be called on the main thread, since its last check expects a refusal there; on another
// thread the transport would have no such reason to refuse. The health check, the restore round
// trip and the thread check follow one another, and the last two share one restore request.
Failures validateXPCCodecFixtures() {
    Failures failures;

    // The health check.
    try {
        const PerformanceCommandRequest request = healthCheckRequest();
        // Encoded and decoded at once in this process, so a difference can only come from the
        // codec.
        const PerformanceCommandRequest decoded = XPC::decodeRequest(XPC::encode(request));
        // The first test compares the requests as wholes. The second asks the decoded operation
        // for its capability, so it would also notice an operation that compares equal but maps to
        // the wrong one.
        if (decoded != request ||
            decoded.operation.capability() != PerformancePrivilegedCapability::helperHealthCheck)
            failures.push_back(failure("execution.xpc.codec.healthCheck",
                                       "health-check request codec should round-trip"));

        // Goes through the client and not the codec alone: the reply has to pass the client's own
        // check and come back with its text intact.
        const PerformancePrivilegedResponse echoed =
            PerformancePrivilegedOperationClient{
                answering(PerformancePrivilegedCapability::helperHealthCheck, "helper-health-ok")}
                .runHealthCheck();
        if (echoed.capability != PerformancePrivilegedCapability::helperHealthCheck ||
            echoed.standardOutput.find("helper-health-ok") == std::string::npos)
            failures.push_back(failure("execution.xpc.healthCheck.client",
                                       "health-check client should surface helper response"));

        try {
            (void)PerformancePrivilegedOperationClient{
                answering(PerformancePrivilegedCapability::flushDNS, "wrong capability")}
                .runHealthCheck();
        } catch (const ClientError& error) {
            if (error.errorCase() != ClientError::Case::responseMismatch)
                failures.push_back(failure("execution.xpc.healthCheck.mismatch.error",
                                           "unexpected error " + errorText(error)));
        } catch (const std::exception& error) {
            failures.push_back(failure("execution.xpc.healthCheck.mismatch.error",
                                       "unexpected error " + errorText(error)));
        }
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.xpc.healthCheck.error", errorText(error)));
    }

    // The restore request and its reply.
    const PerformanceCommandRequest restore = restoreRequest();
    // The request is built before this try because the thread check further down sends the same
    // one.
    try {
        if (XPC::decodeRequest(XPC::encode(restore)) != restore)
            failures.push_back(
                failure("execution.xpc.codec.request", "request codec should round-trip"));
        PerformancePrivilegedResponse response;
        // The id is taken from the restore request, as in a real reply. Fields not set here keep
        // their defaults and must survive the round trip too, since whole responses are compared.
        response.requestID = restore.requestID;
        response.capability = PerformancePrivilegedCapability::restoreLaunchdItem;
        response.standardOutput = "ok";
        if (XPC::decodeResponse(XPC::encode(response)) != response)
            failures.push_back(
                failure("execution.xpc.codec.response", "response codec should round-trip"));
    } catch (const std::exception& error) {
        failures.push_back(failure("execution.xpc.codec.error", errorText(error)));
        // A codec that throws ends the fixture here, with the failures so far; the thread check is
        // then not run.
        return failures;
    }

    // Called on the self-test's thread, the main thread.
    try {
        (void)PerformancePrivilegedOperationClient::sendOverXPC(restore, kFixtureServiceName, 1.0);
        // Reached only if the call returned. The refusal has to arrive as an exception, so a
        // normal return is itself the failure.
        failures.push_back(failure("execution.xpc.mainThread",
                                   "xpc transport should reject main-thread calls"));
    } catch (const ClientError& error) {
        // The exact case matters. An error from an attempt to connect would land here as a
        // failure, because the thread has to be checked before that.
        if (error.errorCase() != ClientError::Case::invalidExecutionContext)
            failures.push_back(
                failure("execution.xpc.mainThread.error", "unexpected error " + errorText(error)));
    } catch (const std::exception& error) {
        failures.push_back(
            failure("execution.xpc.mainThread.error", "unexpected error " + errorText(error)));
    }
    return failures;
}

}  // namespace brivane::performance_selftest
