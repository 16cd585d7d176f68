// The apps service object the helper exports: moves one allowed system-domain path to
// root's Trash, measures one allowed folder, and reports the protocol version. Every
// request is checked against the apps path policy here, whatever the client checked;
// only an administrator peer may trash, since every allowed root is a system folder.
// Every decodable request of the current version leaves one audit line, and every
// call gets a reply: an error always carries this service's domain.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "helper/apps/apps_directory_measurement.h"
#include "helper/apps/apps_root_trash.h"
#include "helper/authority/peer_authority.h"
#include "helper/model/apps_privileged_operation_xpc.h"
#include "platform/ipc/ipc_types.h"

namespace brivane {

class AppsPrivilegedOperationService {
  public:
    // Receives one encoded response and no error, or no data and an error; never both.
    using DataReply = std::function<void(std::optional<AppsWireBytes> data,
                                         std::optional<platform::IpcRemoteError> error)>;
    using VersionReply = std::function<void(std::int64_t version)>;
    // Writes one whole line (with its line feed) to the audit record.
    using AuditSink = std::function<void(std::string_view line)>;
    using TrashMover = std::function<AppsTrashResult(const std::string& resolvedPath)>;

    struct Dependencies {
        AuditSink audit = writeAuditLineToStandardError;
        TrashMover moveToTrash = [](const std::string& path) {
            return AppsRootTrash().moveToTrash(path);
        };
        AppsDirectoryMeasurer measurer;
        // Who a peer is: whether it is an administrator.
        PeerAuthoritySettings authority;
    };

    // The error codes of the replies without data.
    static constexpr std::int64_t trashDecodeFailure = -1;
    static constexpr std::int64_t trashEncodeFailure = -2;
    static constexpr std::int64_t inspectDecodeFailure = -4;
    static constexpr std::int64_t inspectEncodeFailure = -5;
    // The peer may not have this path trashed (-3 and -6 are the client's own).
    static constexpr std::int64_t trashNotPermitted = -7;

    AppsPrivilegedOperationService();
    explicit AppsPrivilegedOperationService(Dependencies dependencies);

    // Each calls its reply exactly once, before returning, on the calling thread.
    // `peerUID` is the admitted client's user id, from the connection, never the request.
    void trashFile(const AppsWireBytes& request, std::uint32_t peerUID,
                   const DataReply& reply) const;
    void inspectDirectory(const AppsWireBytes& request, const DataReply& reply) const;
    void reportVersion(const VersionReply& reply) const;

    // One write(2) of the whole line, so lines of concurrent requests never mix.
    static void writeAuditLineToStandardError(std::string_view line);

    // A received or found text made safe for one audit line: backslash, space, control
    // characters and bytes that are not UTF-8 become escapes ("\\", "\x20", "\n", ...),
    // so no text can end the line or pose as another field.
    static std::string escapeAuditText(std::string_view text);

  private:
    Dependencies dependencies_;
};

}  // namespace brivane
