// The measure call of the apps service: the request naming one folder, and the verdict
// with the bytes allocated by the regular files below it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/apps_privileged_operation_xpc.h"
#include "platform/core/uuid.h"

namespace brivane {

struct AppsDirectoryInspectionRequest {
    platform::Uuid requestID = platform::Uuid::random();
    std::int64_t protocolVersion = AppsPrivilegedOperationXPC::protocolVersion;
    std::string targetPath;
    std::string reason;

    bool operator==(const AppsDirectoryInspectionRequest&) const = default;

    AppsWireBytes encode() const;
    // Throws AppsCodingError.
    static AppsDirectoryInspectionRequest decode(const AppsWireBytes& bytes);
};

struct AppsDirectoryInspectionResponse {
    enum class Outcome {
        ok,
        rejectedNotInAllowlist,
        rejectedInDenylist,
        rejectedSymlinkEscape,
        rejectedPathMissing,
        rejectedUnsupportedVersion,
        failedIOError,
    };

    platform::Uuid requestID;
    Outcome outcome = Outcome::failedIOError;
    std::optional<std::string> resolvedPath;
    std::int64_t totalSize = 0;  // 0 unless ok
    std::int64_t itemCount = 0;  // 0 unless ok
    std::int64_t elapsedMillis = 0;

    bool operator==(const AppsDirectoryInspectionResponse&) const = default;

    // Throws AppsCodingError for text that is not UTF-8.
    AppsWireBytes encode() const;
    static AppsDirectoryInspectionResponse decode(const AppsWireBytes& bytes);
};

std::string_view toString(AppsDirectoryInspectionResponse::Outcome outcome);
std::optional<AppsDirectoryInspectionResponse::Outcome> appsDirectoryInspectionOutcome(
    std::string_view text);

}  // namespace brivane
