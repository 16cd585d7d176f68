// The application's side of a privileged request: one request to the helper's
// performance service, one reply, checked to belong to its request. The transport is a
// function, so a test or the self-test can stand in for the helper; the real one is
// sendOverXPC over the platform's local socket to a server that must run as root.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "helper/model/performance_command_request.h"
#include "helper/model/performance_command_result.h"
#include "helper/model/performance_privileged_response.h"
#include "performance/client/performance_privileged_client_error.h"
#include "platform/ipc/ipc_types.h"

namespace brivane {

using PerformancePrivilegedTransport =
    std::function<PerformancePrivilegedResponse(const PerformanceCommandRequest& request)>;

// Where the helper's services listen and who must serve them.
struct PerformancePrivilegedXPCEndpoint {
    std::string runDirectory = platform::defaultIpcRunDirectory();
    // Root in the product: a reply is only ever taken from a root server, whatever it
    // says of itself. Only a test passes its own user id, for a server it started.
    uid_t serverUid = 0;
};

struct PerformancePrivilegedOperationClient {
    PerformancePrivilegedTransport transport;

    // Throws the transport's errors, or responseMismatch for a reply to another
    // request or capability. A non-zero status is a result, not an error.
    PerformanceCommandResult execute(const PerformanceCommandRequest& request) const;

    // Sends the health check the helper's policy accepts and returns the whole reply.
    PerformancePrivilegedResponse runHealthCheck() const;

    // Blocks until the reply or the deadline; refuses the main thread before anything
    // else, then a timeout that is not positive. One connection per call, never kept.
    static PerformancePrivilegedResponse sendOverXPC(
        const PerformanceCommandRequest& request, std::string_view machServiceName, double timeout,
        const PerformancePrivilegedXPCEndpoint& endpoint = {});

    // "Privileged helper timed out after <timeout> seconds.", the number in its
    // shortest form with at least one fractional digit (30 -> "30.0").
    static std::string timeoutMessage(double timeout);
};

}  // namespace brivane
