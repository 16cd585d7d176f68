/*
 * Turns a removal, a folder measurement or a version query into one exchange with the helper, and
 * its answer into a result the caller can show. Removals all pass through `send`, which checks the
 * path, stops there in dry run, encodes, calls `exchange`, then decodes and matches the reply.
 * `exchange` folds transport failures into a `SendResult`, so a caller must look at `kind` before
 * it reads `response`. Measuring and the version query call `exchange` directly and reduce each
 * failure to none. The exchanges block and are refused on the main thread.
 */
#include "applications/uninstall/privileged_file_remover_client.h"

#include <sys/stat.h>

#include <cstdio>

#include "helper/apps/apps_privileged_operation_service.h"
#include "helper/apps/apps_privileged_path_policy.h"
#include "helper/model/apps_directory_inspection.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ipc/ipc_client.h"
#include "scan/execution_mode.h"

namespace brivane {

namespace {

using Outcome = AppsFileRemovalResponse::Outcome;
using Verdict = AppsPrivilegedPathPolicy::ValidationOutcome;
using Result = UninstallationOutcome::ResourceResult;

// Travels in `SendResult::message` with an ok response, where `makeOutcome` prefers it to the
// Trash location.
constexpr const char* kDryRunDetail = "DRY-RUN: validated, not actually trashed.";

// One decimal is kept, so a wait of 10,000 ms, passed as 10.0, reads "Helper timed out after
// 10.0s."
std::string timeoutDetail(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "Helper timed out after %.1fs.", seconds);
    return text;
}

// The answer the helper would give for a path the policy refuses, or none when the
// request may go. The entry is looked at here as the user sees it; the request then
// names the file found (unless the caller named one, which must still be there).
std::optional<PrivilegedFileRemoverClient::SendResult> precheck(AppsFileRemovalRequest& request) {
    using Case = PrivilegedFileRemoverClient::SendResult::Case;
    // The verdict also carries the entry it found, which is read below only when the path is
    // allowed.
    const AppsPrivilegedPathPolicy::Verdict judged =
        AppsPrivilegedPathPolicy::locate(request.targetPath);
    const Verdict& verdict = judged.outcome;
    PrivilegedFileRemoverClient::SendResult result;
    // A refusal is shaped like a helper's reply, with the request's own ID, so `makeOutcome` and
    // `trashEntry` need no separate branch for it. The cases that are no policy answer replace
    // this kind.
    result.kind = Case::response;
    result.response.requestID = request.requestID;
    result.response.elapsedMillis = 0;
    switch (verdict.kind) {
        case Verdict::Case::allowed: {
            const platform::EntryIdentity found = judged.entry->held.identity();
            // What the caller examined goes to the helper, which compares it as root;
            // here only what this user can already tell apart is refused.
            if (request.expectedIdentity &&
                platform::matchEntry(*request.expectedIdentity, found) ==
                    platform::EntryMatch::different) {
                // Only a definite `different` stops here. A match that this user cannot settle
                // goes on to the helper with the expected identity still in the request.
                result.kind = Case::changed;
                result.message = request.targetPath + " changed after it was checked.";
                return result;
            }
            // Written into the request itself, so what is encoded later names the file seen now.
            // An identity given by the caller is kept, as it may be older than this look.
            if (!request.expectedIdentity)
                request.expectedIdentity = found;
            // None means "not refused", so `send` goes on.
            return std::nullopt;
        }
        case Verdict::Case::rejectedNotInAllowlist:
            result.response.outcome = Outcome::rejectedNotInAllowlist;
            result.response.resolvedPath = verdict.resolvedPath;
            break;
        case Verdict::Case::rejectedInDenylist:
            result.response.outcome = Outcome::rejectedInDenylist;
            result.response.resolvedPath = verdict.resolvedPath;
            break;
        // `makeOutcome` counts this answer as removed, so it must stand only for an entry that is
        // truly absent.
        case Verdict::Case::rejectedFileMissing:
            result.response.outcome = Outcome::rejectedFileMissing;
            break;
        case Verdict::Case::rejectedSymlinkEscape:
            result.response.outcome = Outcome::rejectedSymlinkEscape;
            result.response.resolvedPath = verdict.resolvedPath;
            break;
        case Verdict::Case::rejectedUnresolvable:
            // The path may well exist: never "already gone".
            result.kind = Case::unresolvable;
            result.message = verdict.reason;
            break;
    }
    return result;
}

// The exchange's reply bytes, or the failure as a send result.
struct Exchange {
    // Set only for a reply with at least one byte. Callers that need bytes test this and otherwise
    // return `failure`.
    std::optional<platform::IpcBytes> bytes;
    // Set together with an `invalidProxy` failure: a number is the wrong kind of answer to a trash
    // request but the right one to a version query, which reads this field and ignores `failure`.
    std::optional<std::int64_t> integer;
    PrivilegedFileRemoverClient::SendResult failure;
};

// Makes one call through the transport and sorts what comes back: bytes, a number, an error told
// by the helper, or nothing usable. A thrown `IpcError` becomes a failure too, so callers have one
// place to look.
Exchange exchange(const AppsHelperTransport& transport, platform::IpcMethod method,
                  const platform::IpcBytes& payload, std::chrono::milliseconds wait) {
    using Case = PrivilegedFileRemoverClient::SendResult::Case;
    Exchange result;
    // The call may block for as long as `wait`, which would freeze the interface, so it is refused
    // before the transport is touched.
    if (platform::isMainThread()) {
        result.failure = {Case::helperUnavailable, {}, "called on the main thread"};
        return result;
    }
    // An empty `std::function` would throw `std::bad_function_call` when called, which the handler
    // below does not catch.
    if (!transport) {
        result.failure = {Case::helperUnavailable, {}, "no connection to the helper"};
        return result;
    }
    try {
        const platform::IpcReply reply = transport(method, payload, wait);
        if (const auto* bytes = std::get_if<platform::IpcBytes>(&reply)) {
            // An empty payload is refused here, so the decoders are not handed one.
            if (bytes->empty())
                result.failure = {Case::helperUnavailable, {}, "empty response"};
            else
                result.bytes = *bytes;
        } else if (const auto* error = std::get_if<platform::IpcRemoteError>(&reply)) {
            // The domain must match as well as the code, since the same number in another domain
            // may mean something else. Only such a refusal asks for an administrator; other remote
            // errors count as the helper being unavailable.
            const bool refusedPeer =
                error->domain == AppsPrivilegedOperationXPC::serviceName &&
                (error->code == AppsPrivilegedOperationService::trashNotPermitted ||
                 error->code == AppsPrivilegedOperationService::inspectNotPermitted);
            result.failure = {
                refusedPeer ? Case::notPermitted : Case::helperUnavailable, {}, error->description};
        } else if (const auto* integer = std::get_if<std::int64_t>(&reply)) {
            result.integer = *integer;
            result.failure = {Case::invalidProxy, {}, {}};
        } else {
            result.failure = {Case::helperUnavailable, {}, "empty response"};
        }
    } catch (const platform::IpcError& error) {
        // Kept apart from other failures because `makeOutcome` words it with the length of the
        // wait and not with a message.
        if (error.kind() == platform::IpcError::Kind::timedOut)
            result.failure = {Case::timeout, {}, {}};
        else
            result.failure = {Case::helperUnavailable, {}, error.what()};
    }
    return result;
}

}  // namespace

AppsHelperTransport appsHelperSocketTransport(AppsHelperEndpoint endpoint) {
    // The endpoint is captured by value, so the returned function may outlive the argument. The
    // client is local to each call, so no connection is shared between calls.
    return [endpoint](platform::IpcMethod method, const platform::IpcBytes& payload,
                      std::chrono::milliseconds wait) {
        platform::IpcClientOptions options;
        options.expectedServerUid = endpoint.serverUid;
        const platform::IpcClient client(
            endpoint.runDirectory, std::string(AppsPrivilegedOperationXPC::serviceName), options);
        return client.call(method, payload, wait);
    };
}

PrivilegedFileRemoverClient::PrivilegedFileRemoverClient(double timeout,
                                                         AppsHelperTransport transport, Waits waits)
    : timeout_(timeout), transport_(std::move(transport)), waits_(waits) {}

// The order matters: the path check comes before the dry-run test, so a dry run reports refusals
// as a real run would, and the reply's ID is compared before its outcome is used.
PrivilegedFileRemoverClient::SendResult PrivilegedFileRemoverClient::send(
    const AppsFileRemovalRequest& sent) const {
    // A copy, because `precheck` may fill in the expected identity and the caller's request must
    // stay as it was.
    AppsFileRemovalRequest request = sent;
    if (auto refused = precheck(request))
        return *refused;
    // From here on an allowed path would reach the helper, so a dry run answers ok itself. It
    // leaves `trashedURL` alone and explains itself through the message.
    if (isDryRun()) {
        SendResult result;
        result.kind = SendResult::Case::response;
        result.response.requestID = request.requestID;
        result.response.outcome = Outcome::ok;
        result.message = kDryRunDetail;
        return result;
    }
    platform::IpcBytes payload;
    try {
        payload = request.encode();
    } catch (const std::exception& error) {
        return {
            SendResult::Case::helperUnavailable, {}, std::string("encode failed: ") + error.what()};
    }
    Exchange reply = exchange(transport_, platform::IpcMethod::trashFile, payload, waits_.trash);
    // A numeric reply also ends here, as `invalidProxy`.
    if (!reply.bytes)
        return reply.failure;
    SendResult result;
    // Bytes that do not decode say nothing reliable about the file, so they are reported as no
    // usable helper and not as a failed move.
    try {
        result.response = AppsFileRemovalResponse::decode(*reply.bytes);
    } catch (const std::exception& error) {
        return {
            SendResult::Case::helperUnavailable, {}, std::string("decode failed: ") + error.what()};
    }
    // A reply to some other request says nothing about this one.
    if (result.response.requestID != request.requestID)
        return {SendResult::Case::helperUnavailable, {}, "response does not match the request"};
    // The helper found another file than the one examined here, as the pre-check would have.
    if (result.response.outcome == Outcome::failedIOError && result.response.changedSinceExamined) {
        // `response` keeps its `failedIOError`, but the kind now sends `makeOutcome` and
        // `trashEntry` to their `changed` branch before they look at it.
        result.kind = SendResult::Case::changed;
        result.message = request.targetPath + " changed since it was examined.";
        return result;
    }
    result.kind = SendResult::Case::response;
    return result;
}

// Starts from `requiresPrivilege`, and each case changes that only when it knows more. No helper,
// a time-out, a numeric reply and a refused peer therefore leave the resource still waiting for
// privilege, while an unresolvable path or a changed entry is a failure.
UninstallationOutcome PrivilegedFileRemoverClient::makeOutcome(
    const AppResource& resource, const SendResult& result, std::chrono::milliseconds trashWait) {
    UninstallationOutcome outcome{resource, Result::requiresPrivilege(), std::nullopt};
    switch (result.kind) {
        case SendResult::Case::helperUnavailable:
            outcome.detail = "Helper unavailable: " + result.message;
            return outcome;
        case SendResult::Case::timeout:
            outcome.detail = timeoutDetail(static_cast<double>(trashWait.count()) / 1000.0);
            return outcome;
        case SendResult::Case::invalidProxy:
            outcome.detail = "Helper proxy unavailable.";
            return outcome;
        case SendResult::Case::unresolvable:
            outcome.result = Result::failed("unresolvable path");
            outcome.detail = "The path could not be resolved: " + result.message;
            return outcome;
        case SendResult::Case::notPermitted:
            outcome.detail = kAdministratorNeededDetail;
            return outcome;
        case SendResult::Case::changed:
            outcome.result = Result::failed("changed since it was checked");
            // Both messages for this case end with a full stop, so this reads on as a second
            // sentence.
            outcome.detail = result.message + " It was not moved.";
            return outcome;
        case SendResult::Case::response:
            break;
    }
    const AppsFileRemovalResponse& response = result.response;
    switch (response.outcome) {
        // With neither a message nor a Trash location the detail stays empty.
        case Outcome::ok:
            outcome.result = Result::removed();
            if (!result.message.empty())
                outcome.detail = result.message;
            else if (response.trashedURL)
                outcome.detail = "Trashed at " + *response.trashedURL;
            break;
        // An absent entry meets the goal of the uninstall, so it counts as removed; `alreadyGone`
        // keeps it distinct from a file moved now.
        case Outcome::rejectedFileMissing:
            outcome.result = Result::removed();
            outcome.detail = kAlreadyGoneDetail;
            outcome.alreadyGone = true;
            break;
        case Outcome::rejectedUnsupportedVersion:
            outcome.result = Result::failed("helper version mismatch");
            outcome.detail =
                "Privileged helper protocol version is incompatible. Reinstall the app to "
                "update the helper.";
            break;
        case Outcome::failedIOError:
            outcome.result = Result::failed("helper IO error");
            break;
        case Outcome::rejectedNotInAllowlist:
        case Outcome::rejectedInDenylist:
        case Outcome::rejectedSymlinkEscape:
            // The result names the exact refusal, while the detail is the same for these three.
            outcome.result = Result::failed("policy: " + std::string(toString(response.outcome)));
            outcome.detail = "Helper refused this path on safety grounds.";
            break;
    }
    return outcome;
}

// A resource owned by "com.example.app" is sent with the reason "uninstall:com.example.app". The
// wait passed on is the one `send` used, so a time-out detail shows the real figure.
UninstallationOutcome PrivilegedFileRemoverClient::trashResource(
    const AppResource& resource, const std::optional<platform::EntryIdentity>& expected) const {
    AppsFileRemovalRequest request;
    request.targetPath = resource.url.path();
    request.reason = "uninstall:" + resource.ownerBundleID.value_or("?");
    request.expectedIdentity = expected;
    return makeOutcome(resource, send(request), waits_.trash);
}

AppsFileRemovalResponse::Outcome PrivilegedFileRemoverClient::trashPath(
    const std::string& path, const std::string& reason) const {
    return trashEntry(path, reason).outcome;
}

// `outcome` is overwritten only when there is a response. For the other kinds it keeps its default
// `failedIOError`, which is what `trashPath` then returns, even for an entry that changed or a
// refused peer.
PrivilegedTrashAnswer PrivilegedFileRemoverClient::trashEntry(
    const std::string& path, const std::string& reason,
    const std::optional<platform::EntryIdentity>& expected) const {
    using Answer = PrivilegedTrashAnswer;
    AppsFileRemovalRequest request;
    request.targetPath = path;
    request.reason = reason;
    request.expectedIdentity = expected;
    const SendResult result = send(request);
    Answer answer;
    answer.message = result.message;
    switch (result.kind) {
        case SendResult::Case::response:
            answer.outcome = result.response.outcome;
            switch (result.response.outcome) {
                case Outcome::ok:
                    answer.kind = Answer::Case::moved;
                    break;
                case Outcome::rejectedFileMissing:
                    answer.kind = Answer::Case::alreadyGone;
                    break;
                case Outcome::failedIOError:
                    answer.kind = Answer::Case::failed;
                    break;
                // Takes the remaining rejections, an unsupported protocol version among them;
                // `outcome` tells them apart.
                default:
                    answer.kind = Answer::Case::refused;
                    break;
            }
            break;
        case SendResult::Case::notPermitted:
            answer.kind = Answer::Case::administratorNeeded;
            break;
        case SendResult::Case::changed:
            answer.kind = Answer::Case::changed;
            break;
        // Covers an unavailable helper, a time-out, a numeric reply and an unresolvable path. The
        // message is empty for the time-out and the numeric reply, so a screen needs wording of
        // its own for those.
        default:
            answer.kind = Answer::Case::failed;
            break;
    }
    return answer;
}

// Checks the path against the read policy, not the one for removal, before anything is sent. It
// only reads, so it runs in dry run too. A refusal, a failed exchange and a malformed reply all
// give none, so the caller cannot tell them apart.
std::optional<std::pair<std::int64_t, std::int64_t>> PrivilegedFileRemoverClient::inspectDirectory(
    const std::string& path, const std::string& reason) const {
    AppsDirectoryInspectionRequest request;
    request.targetPath = path;
    request.reason = reason;
    if (!AppsPrivilegedPathPolicy::validateForRead(path).isAllowed())
        return std::nullopt;
    platform::IpcBytes payload;
    try {
        payload = request.encode();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Exchange reply =
        exchange(transport_, platform::IpcMethod::inspectDirectory, payload, waits_.inspect);
    if (!reply.bytes)
        return std::nullopt;
    try {
        const auto response = AppsDirectoryInspectionResponse::decode(*reply.bytes);
        // An answer to another request, or one that is not ok, must not pass as a measurement: its
        // totals could be taken for an empty folder.
        if (response.requestID != request.requestID ||
            response.outcome != AppsDirectoryInspectionResponse::Outcome::ok)
            return std::nullopt;
        // Bytes first, then the item count; both are the same type, so a swap would still compile.
        return std::make_pair(response.totalSize, response.itemCount);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Sends no payload and takes only a numeric reply. Bytes, a remote error or a time-out leave
// `integer` unset and give none.
std::optional<std::int64_t> PrivilegedFileRemoverClient::queryHelperVersion() const {
    const Exchange reply =
        exchange(transport_, platform::IpcMethod::reportVersion, {}, waits_.version);
    return reply.integer;
}

}  // namespace brivane
