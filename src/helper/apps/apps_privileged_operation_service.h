// The apps service object the helper exports: moves one allowed system-domain path to
// root's Trash, measures one allowed folder, and reports the protocol version. Every
// request is checked against the apps path policy here, whatever the client checked,
// and every decodable request of the current version leaves one audit line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "helper/apps/apps_directory_measurement.h"
#include "helper/apps/apps_root_trash.h"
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
    };

    AppsPrivilegedOperationService();
    explicit AppsPrivilegedOperationService(Dependencies dependencies);

    // Each calls its reply exactly once, before returning, on the calling thread.
    void trashFile(const AppsWireBytes& request, const DataReply& reply) const;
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
