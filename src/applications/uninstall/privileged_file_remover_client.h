// The application's side of the helper's apps service: moves one root-owned path to
// root's Trash, measures a folder only root can read, and asks the helper's protocol
// version. Each call opens its own connection, waits with a fixed deadline and closes
// it. The helper's path policy runs here first, so a refused path never reaches the
// helper; a reply is taken only from a root server and only when it answers this very
// request. In dry run nothing is handed over: an allowed path is reported as it would
// be. Nothing throws.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "applications/model/app_resource.h"
#include "applications/uninstall/uninstallation_outcome.h"
#include "helper/model/apps_file_removal.h"
#include "platform/ipc/ipc_types.h"

namespace brivane {

// One call to the apps service: throws platform::IpcError for a failed exchange.
using AppsHelperTransport = std::function<platform::IpcReply(
    platform::IpcMethod method, const platform::IpcBytes& payload, std::chrono::milliseconds wait)>;

struct AppsHelperEndpoint {
    std::string runDirectory = platform::defaultIpcRunDirectory();
    // Root in the product; only a test names the user of a server it started.
    uid_t serverUid = 0;
};

// The transport over the platform's local socket to the apps service at the endpoint.
AppsHelperTransport appsHelperSocketTransport(AppsHelperEndpoint endpoint = {});

// How long each call of the client waits for its reply.
struct AppsHelperWaits {
    std::chrono::milliseconds trash{10'000};
    std::chrono::milliseconds inspect{4'000};
    std::chrono::milliseconds version{3'000};
};

class PrivilegedFileRemoverClient {
  public:
    using Waits = AppsHelperWaits;

    // The result of one trash exchange.
    struct SendResult {
        enum class Case { response, helperUnavailable, timeout, invalidProxy, unresolvable };
        Case kind = Case::helperUnavailable;
        AppsFileRemovalResponse response;  // response
        std::string message;               // helperUnavailable, unresolvable
    };

    // "Already gone.": what the helper's (or the pre-check's) missing answer becomes.
    static constexpr const char* kAlreadyGoneDetail = "Already gone.";

    explicit PrivilegedFileRemoverClient(
        double timeout = 10, AppsHelperTransport transport = appsHelperSocketTransport(),
        Waits waits = {});

    double timeout() const { return timeout_; }

    // For a resource the user could not remove: reason "uninstall:<owner>" ("?" without one).
    UninstallationOutcome trashResource(const AppResource& resource) const;
    // For the other removal screens; every failed exchange is failedIOError.
    AppsFileRemovalResponse::Outcome trashPath(const std::string& path,
                                               const std::string& reason) const;
    // Bytes and item count of an allowed folder, or none.
    std::optional<std::pair<std::int64_t, std::int64_t>> inspectDirectory(
        const std::string& path, const std::string& reason) const;
    // The helper's protocol version, or none within 3 s.
    std::optional<std::int64_t> queryHelperVersion() const;

    SendResult send(const AppsFileRemovalRequest& request) const;
    // `trashWait` names the wait in the time-out detail ("Helper timed out after 10.0s.").
    static UninstallationOutcome makeOutcome(
        const AppResource& resource, const SendResult& result,
        std::chrono::milliseconds trashWait = AppsHelperWaits{}.trash);

  private:
    double timeout_;
    AppsHelperTransport transport_;
    Waits waits_;
};

}  // namespace brivane
