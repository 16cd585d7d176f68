// The trash call of the apps service: the request naming one path, and the verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/apps_privileged_operation_xpc.h"
#include "platform/core/uuid.h"
#include "platform/fs/file_identity.h"

namespace brivane {

struct AppsFileRemovalRequest {
    platform::Uuid requestID = platform::Uuid::random();
    std::int64_t protocolVersion = AppsPrivilegedOperationXPC::protocolVersion;
    std::string targetPath;
    std::string reason;
    // The entry as the client examined it when it was found (links not followed): the
    // helper moves only that file. Sent as "expectedDevice" and "expectedInode", decimal
    // texts, both or neither, with the entry's marks where it has them:
    // "expectedGeneration" (the inode's generation) and "expectedBirthTime" (nanoseconds
    // since 1970), decimal texts as well. A request that names no entry, or one without
    // a mark, as a client before them sent, still decodes; the helper moves nothing for it.
    std::optional<platform::EntryIdentity> expectedIdentity = std::nullopt;

    bool operator==(const AppsFileRemovalRequest&) const = default;

    AppsWireBytes encode() const;
    // Throws AppsCodingError.
    static AppsFileRemovalRequest decode(const AppsWireBytes& bytes);
};

struct AppsFileRemovalResponse {
    enum class Outcome {
        ok,
        rejectedNotInAllowlist,
        rejectedInDenylist,
        rejectedSymlinkEscape,
        rejectedFileMissing,
        rejectedUnsupportedVersion,
        failedIOError,
    };

    platform::Uuid requestID;
    Outcome outcome = Outcome::failedIOError;
    std::optional<std::string> resolvedPath;
    std::optional<std::string> trashedURL;  // a plain path in the Trash, with ok only
    std::int64_t elapsedMillis = 0;
    // With failedIOError: the entry was not the one the client examined (another file
    // took its name or its place, and was put back), so nothing moved. Sent as
    // "changedSinceExamined": true only when set, so a peer that knows only the outcome
    // still reads a failure.
    bool changedSinceExamined = false;

    bool operator==(const AppsFileRemovalResponse&) const = default;

    // Throws AppsCodingError for text that is not UTF-8.
    AppsWireBytes encode() const;
    static AppsFileRemovalResponse decode(const AppsWireBytes& bytes);
};

std::string_view toString(AppsFileRemovalResponse::Outcome outcome);
std::optional<AppsFileRemovalResponse::Outcome> appsFileRemovalOutcome(std::string_view text);

}  // namespace brivane
