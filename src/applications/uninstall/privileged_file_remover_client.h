// The application's side of the helper's apps service: moves one root-owned entry to
// root's Trash, measures a folder only root can read, and asks the helper's protocol
// version. Each call opens its own connection, waits with a fixed deadline and closes
// it. The helper's path policy runs here first, so a refused path never reaches the
// helper; the entry is looked at here (links not followed) and the helper moves only
// that very file. A reply is taken only from a root server and only when it answers
// this very request. In dry run nothing is handed over: an allowed path is reported as
// it would be. Nothing throws.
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
#include "platform/fs/no_follow_folder.h"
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

// A trash request through the helper as a screen tells it.
struct PrivilegedTrashAnswer {
    enum class Case {
        moved,
        alreadyGone,          // the entry itself was not there
        administratorNeeded,  // the helper acts only for an administrator
        changed,              // the entry is no longer the file that was checked
        refused,              // the path policy refused it: `outcome` says how
        failed,               // the helper could not be asked, or failed: `message`
    };
    Case kind = Case::failed;
    // What trashPath answers for the same exchange.
    AppsFileRemovalResponse::Outcome outcome = AppsFileRemovalResponse::Outcome::failedIOError;
    std::string message;

    bool isMoved() const { return kind == Case::moved || kind == Case::alreadyGone; }
};

class PrivilegedFileRemoverClient {
  public:
    using Waits = AppsHelperWaits;

    // The result of one trash exchange.
    struct SendResult {
        enum class Case {
            response,
            helperUnavailable,
            timeout,
            invalidProxy,
            unresolvable,
            // The helper refused the peer: only an administrator may have it act.
            notPermitted,
            // The entry is not the one the caller checked: found here (nothing was sent),
            // or by the helper (nothing moved; `response` holds its answer).
            changed,
        };
        Case kind = Case::helperUnavailable;
        AppsFileRemovalResponse response;  // response
        std::string message;               // every case but response, timeout, invalidProxy
    };

    // "Already gone.": what the helper's (or the pre-check's) missing answer becomes.
    static constexpr const char* kAlreadyGoneDetail = "Already gone.";
    static constexpr const char* kAdministratorNeededDetail =
        "An administrator is needed to move this item to the Trash.";

    explicit PrivilegedFileRemoverClient(
        double timeout = 10, AppsHelperTransport transport = appsHelperSocketTransport(),
        Waits waits = {});

    double timeout() const { return timeout_; }

    // For a resource the user could not remove: reason "uninstall:<owner>" ("?" without one).
    // With `expected` (the entry as the scan found it) only that file is moved.
    UninstallationOutcome trashResource(
        const AppResource& resource,
        const std::optional<platform::EntryIdentity>& expected = std::nullopt) const;
    // For the other removal screens; every failed exchange is failedIOError.
    AppsFileRemovalResponse::Outcome trashPath(const std::string& path,
                                               const std::string& reason) const;
    // The same, told as a screen needs it. With `expected` (the entry as the caller found
    // it, links not followed) only that file is moved.
    PrivilegedTrashAnswer trashEntry(
        const std::string& path, const std::string& reason,
        const std::optional<platform::EntryIdentity>& expected = std::nullopt) const;
    // Bytes and item count of an allowed folder, or none.
    std::optional<std::pair<std::int64_t, std::int64_t>> inspectDirectory(
        const std::string& path, const std::string& reason) const;
    // The helper's protocol version, or none within 3 s.
    std::optional<std::int64_t> queryHelperVersion() const;

    // A request without an expected identity gets the one the pre-check finds (this
    // user's look at it: the generation where the user may open the entry, else its
    // birth time).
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
