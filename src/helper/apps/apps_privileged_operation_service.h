// The apps service object the helper exports: moves one allowed system-domain entry to
// root's Trash, measures one allowed folder, and reports the protocol version. Only an
// administrator peer may trash or measure, since every allowed root is a system folder,
// and that is asked before the path is looked at, so a refusal tells nothing about what
// lies on disk. Every request is then checked against the apps path policy here,
// whatever the client checked, and acted on as named: no link is followed, and the entry
// must still be the file the client examined (by device, inode and generation or birth
// time; a removal that names no such file moves nothing), and a folder is measured as
// the entry judged, never entering another mount. Every decodable request of the current
// version leaves one audit line, and every call gets a reply: an error always carries
// this service's domain.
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
    // Moves the entry the policy located and holds (at the allowed `path`), only that file.
    using TrashMover = std::function<AppsTrashResult(const AppsPrivilegedPathPolicy::Entry& entry,
                                                     const std::string& path)>;

    struct Dependencies {
        AuditSink audit = writeAuditLineToStandardError;
        TrashMover moveToTrash = [](const AppsPrivilegedPathPolicy::Entry& entry,
                                    const std::string& path) {
            return AppsRootTrash().moveToTrash(entry, path);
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
    // The peer may not have anything trashed, or measured (-3 and -6 are the client's own).
    static constexpr std::int64_t trashNotPermitted = -7;
    static constexpr std::int64_t inspectNotPermitted = -8;

    AppsPrivilegedOperationService();
    explicit AppsPrivilegedOperationService(Dependencies dependencies);

    // Each calls its reply exactly once, before returning, on the calling thread.
    // `peerUID` is the admitted client's user id, from the connection, never the request.
    void trashFile(const AppsWireBytes& request, std::uint32_t peerUID,
                   const DataReply& reply) const;
    void inspectDirectory(const AppsWireBytes& request, std::uint32_t peerUID,
                          const DataReply& reply) const;
    void reportVersion(const VersionReply& reply) const;

    // One write(2) of the whole line, so lines of concurrent requests never mix.
    static void writeAuditLineToStandardError(std::string_view line);

    // A received or found text made safe for one audit line: backslash, space, control
    // characters and bytes that are not UTF-8 become escapes ("\\", "\x20", "\n", ...),
    // so no text can end the line or pose as another field.
    static std::string escapeAuditText(std::string_view text);

  private:
    // The refusal's text when the peer is no administrator.
    std::optional<std::string> administratorRefusal(std::uint32_t peerUID,
                                                    const std::string& action) const;

    Dependencies dependencies_;
};

}  // namespace brivane
