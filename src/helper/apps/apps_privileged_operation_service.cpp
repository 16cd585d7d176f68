/*
 * Answers requests to trash one entry or measure one folder, both in the same order: decode,
 * compare the protocol version, ask whether the peer is an administrator, let the path policy
 * judge the target, act on the entry it holds, write the audit line and reply. Decoding, encoding
 * and administrator failures go back as an error, while version and policy refusals travel as an
 * outcome inside an encoded response. The methods are const and share only the dependencies given
 * at construction, through which they reach the audit record, the mover, the measurer and the
 * authority settings.
 */
#include "helper/apps/apps_privileged_operation_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "helper/apps/apps_privileged_path_policy.h"
#include "helper/model/apps_directory_inspection.h"
#include "helper/model/apps_file_removal.h"
#include "platform/core/clock.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using Case = AppsPrivilegedPathPolicy::ValidationOutcome::Case;
using RemovalOutcome = AppsFileRemovalResponse::Outcome;
using InspectionOutcome = AppsDirectoryInspectionResponse::Outcome;

using Service = AppsPrivilegedOperationService;

// Fractions are cut off, not rounded: 1.9 ms is reported as 1.
std::int64_t elapsedMillis(platform::MonotonicTime start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::monotonicNow() - start)
        .count();
}

// The description made UTF-8 (a decoder's message quotes the bytes it stopped at), so
// the error goes out as it is, under this service's domain.
platform::IpcRemoteError serviceError(std::int64_t code, std::string_view description) {
    return platform::IpcRemoteError{std::string(AppsPrivilegedOperationXPC::serviceName), code,
                                    platform::escapingInvalidUtf8(description)};
}

// The audit line's resolved text: the path acted on, or, for a refusal, the path as it
// was received (nothing found on the way is told).
std::string resolvedText(const AppsPrivilegedPathPolicy::ValidationOutcome& verdict,
                         const std::string& target) {
    return Service::escapeAuditText(verdict.kind == Case::allowed ? verdict.resolvedPath : target);
}

// `outcome` and `resolvedText` are inserted as given, so callers must escape any foreign text in
// them first; `reason` and `target` are escaped here. Escaping twice would change the text, as the
// `\x20` made from a space would become `\\x20`.
std::string auditLine(std::string_view head, const platform::Uuid& id, const std::string& reason,
                      const std::string& outcome, const std::string& target,
                      const std::string& resolvedText) {
    return std::string(head) + id.string() + " reason=" + Service::escapeAuditText(reason) +
           " outcome=" + outcome + " target=" + Service::escapeAuditText(target) +
           " resolved=" + resolvedText + "\n";
}

}  // namespace

AppsPrivilegedOperationService::AppsPrivilegedOperationService()
    : AppsPrivilegedOperationService(Dependencies{}) {}

// `audit` and `moveToTrash` must hold something callable: an empty std::function throws
// std::bad_function_call once a request gets as far as using it.
AppsPrivilegedOperationService::AppsPrivilegedOperationService(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

// Nothing is moved until the version, the administrator check, the policy and the examined
// identity have all passed.
void AppsPrivilegedOperationService::trashFile(const AppsWireBytes& bytes, std::uint32_t peerUID,
                                               const DataReply& reply) const {
    const auto start = platform::monotonicNow();
    AppsFileRemovalRequest request;
    try {
        request = AppsFileRemovalRequest::decode(bytes);
    } catch (const AppsCodingError& error) {
        // Without a decoded request there is no request ID to answer or to record, so this path
        // sends only an error and writes no audit line.
        reply(std::nullopt,
              serviceError(Service::trashDecodeFailure, "Decode failure: " + error.description()));
        return;
    }
    // `encode` runs as an argument, before `reply` is entered. When it throws, nothing has been
    // sent yet, and the error below is the first and only reply.
    const auto send = [&](const AppsFileRemovalResponse& response) {
        try {
            reply(response.encode(), std::nullopt);
        } catch (const AppsCodingError& error) {
            reply(std::nullopt, serviceError(Service::trashEncodeFailure,
                                             "Encode failure: " + error.description()));
        }
    };

    AppsFileRemovalResponse response;
    response.requestID = request.requestID;
    // The match must be exact, so older and newer versions are both turned away. This return comes
    // before any audit call.
    if (request.protocolVersion != AppsPrivilegedOperationXPC::protocolVersion) {
        response.outcome = RemovalOutcome::rejectedUnsupportedVersion;
        response.elapsedMillis = elapsedMillis(start);
        send(response);
        return;
    }

    if (const auto refusal =
            administratorRefusal(peerUID, "move " + request.targetPath + " to the Trash")) {
        // Nothing has been resolved at this point, so the received path fills both the target and
        // the resolved field.
        dependencies_.audit(auditLine("[apps-helper] req=", request.requestID, request.reason,
                                      "rejectedNotAdministrator", request.targetPath,
                                      escapeAuditText(request.targetPath)));
        reply(std::nullopt, serviceError(trashNotPermitted, *refusal));
        return;
    }

    // `verdict` has to live to the end of the method: `judged` refers into it, and its held entry
    // is the one compared and moved.
    const auto verdict = AppsPrivilegedPathPolicy::locate(request.targetPath);
    const auto& judged = verdict.outcome;
    // Stays empty where the outcome's own name says enough; a branch fills it only to add detail
    // or to record a success.
    std::string auditOutcome;
    switch (judged.kind) {
        case Case::allowed: {
            const auto& examined = request.expectedIdentity;
            // Device and inode alone cannot tell the examined file from one made in its
            // place after it was deleted: a request without a mark (from a client older
            // than them) moves nothing.
            if (!examined || !examined->isMarked()) {
                // `response.resolvedPath` is still unset on this path, yet the audit line shows
                // the resolved path, because the verdict itself was `allowed`.
                response.outcome = RemovalOutcome::rejectedUnsupportedVersion;
                auditOutcome = "rejectedUnsupportedVersion:" +
                               escapeAuditText(
                                   "the request names no examined entry with a "
                                   "generation or birth time");
                break;
            }
            response.resolvedPath = judged.resolvedPath;
            // A mismatch is written into the same kind of result the mover returns, so both ways
            // of failing share the handling below.
            AppsTrashResult moved;
            // The identity compared is that of the held entry, not of a new lookup by path. Any
            // answer other than `same` stops the move.
            if (platform::matchEntry(*examined, verdict.entry->held.identity()) !=
                platform::EntryMatch::same) {
                moved.errorDescription = judged.resolvedPath +
                                         " changed after it was checked (another file now has "
                                         "its name); it was not moved.";
                moved.changedAfterCheck = true;
            } else {
                // The entry judged here, held since, is the one that moves, from the folder
                // it was found in.
                moved = dependencies_.moveToTrash(*verdict.entry, judged.resolvedPath);
            }
            if (moved.succeeded()) {
                response.outcome = RemovalOutcome::ok;
                response.trashedURL = moved.trashedPath;
                auditOutcome = "ok";
            } else {
                response.outcome = RemovalOutcome::failedIOError;
                // Also carries a change noticed by the mover itself, so the client can tell a
                // replaced file from other I/O failures. The error text goes to the audit line
                // only.
                response.changedSinceExamined = moved.changedAfterCheck;
                auditOutcome = "failedIOError:" + escapeAuditText(moved.errorDescription);
            }
            break;
        }
        case Case::rejectedNotInAllowlist:
            response.outcome = RemovalOutcome::rejectedNotInAllowlist;
            response.resolvedPath = judged.resolvedPath;
            break;
        case Case::rejectedInDenylist:
            response.outcome = RemovalOutcome::rejectedInDenylist;
            response.resolvedPath = judged.resolvedPath;
            break;
        // No resolved path is sent for a missing file, unlike for the refusals around it.
        case Case::rejectedFileMissing:
            response.outcome = RemovalOutcome::rejectedFileMissing;
            break;
        case Case::rejectedSymlinkEscape:
            response.outcome = RemovalOutcome::rejectedSymlinkEscape;
            response.resolvedPath = judged.resolvedPath;
            break;
        case Case::rejectedUnresolvable:
            // Not "missing": the client would take the item for gone.
            response.outcome = RemovalOutcome::failedIOError;
            auditOutcome = "failedIOError:" + escapeAuditText(judged.reason);
            break;
    }
    if (auditOutcome.empty())
        auditOutcome = std::string(toString(response.outcome));
    response.elapsedMillis = elapsedMillis(start);
    // Written before the response is sent, so the action is recorded even if encoding the response
    // then fails.
    dependencies_.audit(auditLine("[apps-helper] req=", request.requestID, request.reason,
                                  auditOutcome, request.targetPath,
                                  resolvedText(judged, request.targetPath)));
    send(response);
}

// Runs through the same stages as `trashFile`, but the request needs no examined identity; the
// folder the policy holds is measured as it is.
void AppsPrivilegedOperationService::inspectDirectory(const AppsWireBytes& bytes,
                                                      std::uint32_t peerUID,
                                                      const DataReply& reply) const {
    const auto start = platform::monotonicNow();
    AppsDirectoryInspectionRequest request;
    try {
        request = AppsDirectoryInspectionRequest::decode(bytes);
    } catch (const AppsCodingError& error) {
        reply(std::nullopt, serviceError(Service::inspectDecodeFailure,
                                         "inspect decode failure: " + error.description()));
        return;
    }
    const auto send = [&](const AppsDirectoryInspectionResponse& response) {
        try {
            reply(response.encode(), std::nullopt);
        } catch (const AppsCodingError& error) {
            reply(std::nullopt, serviceError(Service::inspectEncodeFailure,
                                             "inspect encode failure: " + error.description()));
        }
    };

    AppsDirectoryInspectionResponse response;
    response.requestID = request.requestID;
    if (request.protocolVersion != AppsPrivilegedOperationXPC::protocolVersion) {
        response.outcome = InspectionOutcome::rejectedUnsupportedVersion;
        response.elapsedMillis = elapsedMillis(start);
        send(response);
        return;
    }

    if (const auto refusal = administratorRefusal(peerUID, "measure " + request.targetPath)) {
        dependencies_.audit(auditLine("[apps-helper] inspect req=", request.requestID,
                                      request.reason, "rejectedNotAdministrator",
                                      request.targetPath, escapeAuditText(request.targetPath)));
        reply(std::nullopt, serviceError(inspectNotPermitted, *refusal));
        return;
    }

    // Judged by `locateForRead`, not by the `locate` that removals use. `located` must outlive the
    // switch, since it owns the entry that is measured.
    const AppsPrivilegedPathPolicy::Verdict located =
        AppsPrivilegedPathPolicy::locateForRead(request.targetPath);
    const auto& verdict = located.outcome;
    std::string auditOutcome;
    switch (verdict.kind) {
        case Case::allowed: {
            // Set before measuring, so the response names the folder even when the walk fails.
            response.resolvedPath = verdict.resolvedPath;
            // The folder judged, held since: never what its path leads to by now.
            const auto measured =
                dependencies_.measurer.measure(located.entry->held, verdict.resolvedPath);
            if (measured.measurement) {
                response.outcome = InspectionOutcome::ok;
                response.totalSize = measured.measurement->totalSize;
                response.itemCount = measured.measurement->itemCount;
                // Three files of 4096 bytes in all give `ok(size=4096,n=3)`, which has no space
                // and so stays one field of the line.
                auditOutcome = "ok(size=" + std::to_string(response.totalSize) +
                               ",n=" + std::to_string(response.itemCount) + ")";
            } else {
                // A walk that could not start or finish is no measurement of 0 bytes.
                response.outcome = InspectionOutcome::failedIOError;
                auditOutcome = "failedIOError:" + escapeAuditText(measured.errorDescription);
            }
            break;
        }
        case Case::rejectedNotInAllowlist:
            response.outcome = InspectionOutcome::rejectedNotInAllowlist;
            response.resolvedPath = verdict.resolvedPath;
            break;
        case Case::rejectedInDenylist:
            response.outcome = InspectionOutcome::rejectedInDenylist;
            response.resolvedPath = verdict.resolvedPath;
            break;
        case Case::rejectedFileMissing:
            response.outcome = InspectionOutcome::rejectedPathMissing;
            break;
        case Case::rejectedSymlinkEscape:
            response.outcome = InspectionOutcome::rejectedSymlinkEscape;
            response.resolvedPath = verdict.resolvedPath;
            break;
        case Case::rejectedUnresolvable:
            // As in `trashFile`, reported as an I/O failure and not as missing; the reason reaches
            // only the audit line.
            response.outcome = InspectionOutcome::failedIOError;
            auditOutcome = "failedIOError:" + escapeAuditText(verdict.reason);
            break;
    }
    if (auditOutcome.empty())
        auditOutcome = std::string(toString(response.outcome));
    dependencies_.audit(auditLine("[apps-helper] inspect req=", request.requestID, request.reason,
                                  auditOutcome, request.targetPath,
                                  resolvedText(verdict, request.targetPath)));
    // Taken after the audit call, so the figure includes the time that call took; `trashFile`
    // takes its own before it.
    response.elapsedMillis = elapsedMillis(start);
    send(response);
}

// An empty optional means the peer may go on. Every std::exception counts as a refusal, so a check
// that fails for another reason also denies the request instead of letting it through.
std::optional<std::string> AppsPrivilegedOperationService::administratorRefusal(
    std::uint32_t peerUID, const std::string& action) const {
    try {
        PeerAuthority::of(peerUID, dependencies_.authority).requireAdministrator(action);
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// Needs no administrator and leaves no audit line.
void AppsPrivilegedOperationService::reportVersion(const VersionReply& reply) const {
    reply(AppsPrivilegedOperationXPC::protocolVersion);
}

// The loop handles a partial write: if 60 of 100 bytes were taken, the next pass sends the other
// 40.
void AppsPrivilegedOperationService::writeAuditLineToStandardError(std::string_view line) {
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        // An interrupted call wrote nothing, so the same bytes are tried again. Any other error
        // ends the attempt without telling the caller, and the request carries on.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Goes through the text once, and the result is not meant to be passed in again, since its
// backslashes would be doubled.
std::string AppsPrivilegedOperationService::escapeAuditText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [&out](unsigned char byte) {
        // Room for the backslash, the x, two hex digits and the closing null: byte 0x07 becomes
        // `\x07`.
        char buffer[5];
        std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
        out += buffer;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and miss
        // the test below.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // A well-formed character is kept as it stands; a stray byte is spelled out.
            if (const std::size_t length = platform::utf8CharacterLength(text, i); length > 0) {
                // "é" (0xC3 0xA9) is copied whole, while a lone 0xC3 comes out as `\xC3`.
                out.append(text.substr(i, length));
                i += length;
            } else {
                hex(byte);
                ++i;
            }
            // `i` has already moved past the character, so the increment at the end of the loop
            // must be skipped.
            continue;
        }
        switch (byte) {
            // Doubling keeps a typed backslash followed by n (`\\n`) distinct from a real line
            // feed (`\n`).
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            // Spaces separate the fields, so a reason of "x outcome=ok" is written as
            // `x\x20outcome=ok` and adds no second outcome.
            case ' ':
                out += "\\x20";
                break;
            default:
                // Catches the control characters without a short form, and DEL: escape (0x1B)
                // becomes `\x1B`.
                if (byte < 0x20 || byte == 0x7F)
                    hex(byte);
                else
                    out += static_cast<char>(byte);
        }
        ++i;
    }
    return out;
}

}  // namespace brivane
