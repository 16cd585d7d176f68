/*
 * Sends privileged requests through a replaceable transport and accepts a reply only if its
 * request id and capability match. The real transport checks the thread and the timeout, encodes
 * the request, makes one IPC call and decodes the bytes that come back. IPC failures are turned
 * into client errors on the way, so callers can tell a timeout from a helper that cannot be
 * reached.
 */
#include "performance/client/performance_privileged_operation_client.h"

#include <chrono>
#include <variant>

#include "helper/model/debug_text.h"
#include "helper/model/performance_privileged_operation_policy.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "performance/scan/probe_capabilities.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ipc/ipc_client.h"

namespace brivane {

namespace {

using ClientError = PerformancePrivilegedClientError;

// Far beyond any deadline a caller means, and safe to convert.
constexpr double kLongestTimeoutSeconds = 10.0 * 365 * 24 * 3600;

// Converts seconds to whole milliseconds: 0.0004 becomes 1 ms, 1.5 becomes 1500 ms, and infinity
// is cut to the cap, which would otherwise not fit the integer type.
std::chrono::milliseconds deadlineFor(double timeout) {
    const double seconds = timeout < kLongestTimeoutSeconds ? timeout : kLongestTimeoutSeconds;
    // Rounded up, so a positive timeout never becomes no time at all.
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

// The error's case value is the index into names, so the list must keep the order of those cases
// and grow with them.
std::string PerformancePrivilegedClientError::debugDescription() const {
    constexpr std::string_view names[] = {"helperUnavailable", "invalidConfiguration",
                                          "invalidExecutionContext", "responseMismatch", "timeout"};
    return std::string(names[static_cast<std::size_t>(case_)]) + "(" + debugQuoted(what()) + ")";
}

PerformanceCommandResult PerformancePrivilegedOperationClient::execute(
    const PerformanceCommandRequest& request) const {
    const PerformancePrivilegedResponse response = transport(request);
    // The id ties the reply to this very request; the capability check below also catches a reply
    // with the right id for a different kind of operation.
    if (response.requestID != request.requestID)
        throw ClientError::responseMismatch("Mismatched request id.");
    if (response.capability != request.operation.capability())
        throw ClientError::responseMismatch("Mismatched privileged capability.");
    return {response.terminationStatus, response.standardOutput, response.standardError,
            response.helperMetadata};
}

PerformancePrivilegedResponse PerformancePrivilegedOperationClient::runHealthCheck() const {
    // The exact request the helper's policy accepts for a health check.
    const PerformanceCommandRequest request =
        PerformancePrivilegedOperationPolicy::canonicalRequest(
            PerformancePrivilegedOperation::helperHealthCheck());
    // Goes through the same transport as execute, but keeps the full response instead of reducing
    // it to a command result.
    PerformancePrivilegedResponse response = transport(request);
    if (response.requestID != request.requestID)
        throw ClientError::responseMismatch("Mismatched health-check request id.");
    if (response.capability != PerformancePrivilegedCapability::helperHealthCheck)
        throw ClientError::responseMismatch("Mismatched health-check capability.");
    return response;
}

std::string PerformancePrivilegedOperationClient::timeoutMessage(double timeout) {
    return "Privileged helper timed out after " + probeTimeoutSecondsText(timeout) + " seconds.";
}

PerformancePrivilegedResponse PerformancePrivilegedOperationClient::sendOverXPC(
    const PerformanceCommandRequest& request, std::string_view machServiceName, double timeout,
    const PerformancePrivilegedXPCEndpoint& endpoint) {
    if (platform::isMainThread())
        throw ClientError::invalidExecutionContext(
            "Privileged XPC calls must run off the main thread.");
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(timeout > 0))
        throw ClientError::invalidConfiguration("Privileged XPC timeout must be positive.");
    // Encoded outside the try block, so an encoding error reaches the caller as it is and no
    // connection is attempted.
    const std::string encoded = PerformancePrivilegedOperationXPC::encode(request);

    platform::IpcReply reply;
    try {
        platform::IpcClientOptions options;
        // The user id is set before the client is made, as the client receives the options at
        // construction.
        options.expectedServerUid = endpoint.serverUid;
        const platform::IpcClient client(endpoint.runDirectory, std::string(machServiceName),
                                         options);
        reply =
            client.call(platform::IpcMethod::executePrivilegedOperation,
                        platform::IpcBytes(encoded.begin(), encoded.end()), deadlineFor(timeout));
    } catch (const platform::IpcError& error) {
        // The text names the timeout the caller asked for, not the rounded or capped deadline.
        // Every other IPC error becomes helperUnavailable.
        if (error.kind() == platform::IpcError::Kind::timedOut)
            throw ClientError::timeout(timeoutMessage(timeout));
        throw ClientError::helperUnavailable(error.description());
    }

    if (const auto* bytes = std::get_if<platform::IpcBytes>(&reply)) {
        // The reply is not compared with the request here; execute and runHealthCheck do that.
        // Decoding errors pass through unchanged.
        return PerformancePrivilegedOperationXPC::decodeResponse(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    // The call itself went through, but the other side answered with an error; callers see the
    // same helperUnavailable as for a failed connection.
    if (const auto* error = std::get_if<platform::IpcRemoteError>(&reply))
        throw ClientError::helperUnavailable(error->description);
    // Neither bytes nor an error (or a reply the performance service never sends).
    throw ClientError::responseMismatch("Privileged helper returned an empty response.");
}

}  // namespace brivane
