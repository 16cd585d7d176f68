// The transport every privileged request of the application goes through: before each
// request it asks the installer again whether the helper is enabled and its bundle
// sound, and opens no connection when not. It also gives each request a deadline its
// command can meet.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "helper/model/performance_command_request.h"
#include "performance/client/performance_privileged_helper_installing.h"
#include "performance/client/performance_privileged_operation_client.h"

namespace brivane {

struct PerformancePrivilegedHelperGateOptions {
    // The helper gives one command 120 s, then 5 s between SIGTERM and SIGKILL and up
    // to 0.5 s to drain its output; a DNS flush and a restore run two commands, a
    // bootout waits 0.4 s after its command. A request that runs a command is
    // therefore given at least this long, so a command that finished is never reported
    // as timed out by the client.
    static constexpr double kDefaultCommandTimeout = 270;

    PerformancePrivilegedXPCEndpoint endpoint;
    double commandTimeout = kDefaultCommandTimeout;
};

// The deadline of one request: the health check and the background-task dump, which
// change nothing, keep `timeout`; every other request gets at least the command
// timeout. A timeout that is not a positive number stays as it is, to be refused.
double performancePrivilegedRequestTimeout(const PerformanceCommandRequest& request, double timeout,
                                           const PerformancePrivilegedHelperGateOptions& options);

// The readiness message when the installer's status is not enabled or the bundle fails;
// none when a request may go. Asks the installer each time.
std::optional<std::string> privilegedHelperUnavailableReason(
    const PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL);

// Throws helperUnavailable with the readiness message, " service=", " plist=" and
// " capability=" when the installer's status is not enabled or the bundle fails;
// otherwise sendOverXPC to the installer's service name.
PerformancePrivilegedTransport readinessGatedTransport(
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer, std::string appBundleURL,
    double timeout, PerformancePrivilegedHelperGateOptions options = {});

}  // namespace brivane
