// What the privileged helper does with one performance request: decode it, check it
// against the command policy and against what the peer that sent it may change (its
// own home and gui domain; the system only for an administrator), carry out the
// operation with the extra steps some operations need, and encode the reply. A value type over an
// injected command executor; between requests it keeps nothing in memory, only its
// on-disk record of the launch items it disabled.
//
// Launch-item plists are removed and put back only through folders opened without
// following links, and a restore writes only content from the helper's own record of
// what it disabled.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/authority/peer_authority.h"
#include "helper/model/performance_command_request.h"
#include "helper/model/performance_command_result.h"
#include "helper/model/performance_privileged_helper_metadata.h"
#include "helper/service/performance_command_executor.h"
#include "helper/service/privileged_disabled_item_record_store.h"

namespace brivane {

// Where the helper's identity comes from: its information dictionary.
struct PerformanceHelperBundle {
    std::optional<std::string> bundleIdentifier;
    std::map<std::string, std::string> infoDictionary;
};

class PerformancePrivilegedOperationServiceCore {
  public:
    static constexpr std::int32_t policyExitCode = 78;
    static constexpr std::int32_t partialDisableExitCode = 79;
    static constexpr std::int32_t originalPathOccupiedExitCode = 80;
    static constexpr std::int32_t targetRevertedExitCode = 81;
    static constexpr std::int32_t invalidPlistExitCode = 82;
    static constexpr std::int32_t timeoutExitCode = 124;
    static constexpr std::chrono::milliseconds defaultCommandTimeout{std::chrono::seconds(120)};
    static constexpr std::size_t maxCapturedOutputBytes = 1024 * 1024;
    static constexpr std::chrono::milliseconds postRemoveSettleInterval{400};

    struct Configuration {
        // No value: processExecutor().
        PerformanceCommandExecutor commandExecutor;
        // How long a removed plist must stay away before a bootout counts as done.
        std::chrono::milliseconds postRemoveSettleInterval =
            PerformancePrivilegedOperationServiceCore::postRemoveSettleInterval;
        // Waits on the worker thread; a test may act during the wait instead.
        std::function<void(std::chrono::milliseconds)> sleep;
        PerformanceHelperBundle bundle;
        // No value: PrivilegedDisabledItemRecordStore::defaultFolderPath().
        std::optional<std::string> disabledItemRecordsPath;
        // Where the record folder's chain starts to be checked (no value: the system
        // root); the process's own choice for a record folder of its own, never a peer's.
        std::optional<std::string> disabledItemRecordsTrustedBase;
        // How many records, and how many bytes of them, one user's bootouts may leave.
        PrivilegedDisabledItemRecordLimits disabledItemRecordLimits;
        // Who a peer is: its home and whether it is an administrator.
        PeerAuthoritySettings authority;
    };

    // The real process executor and the helper's default record folder.
    PerformancePrivilegedOperationServiceCore();
    explicit PerformancePrivilegedOperationServiceCore(Configuration configuration);

    // The real executor: PerformanceProcessExecutor with the 120 s time-out and the
    // 1 MiB cap per stream.
    static PerformanceCommandExecutor processExecutor();

    // The reply bytes for the request bytes of a peer; never throws. Every request is
    // answered with a reply that decodes: texts that are not UTF-8 have their stray
    // bytes spelled out. Empty only if even that reply could not be encoded.
    std::string handle(std::string_view requestBytes, std::uint32_t peerUID) const;

    // Throws PerformancePrivilegedServiceError (status 78 for every refusal or failure
    // inside the helper). The request acts only on what `peer` may change.
    PerformanceCommandResult execute(const PerformanceCommandRequest& request,
                                     const PeerAuthority& peer) const;

    // protocolVersion 2, the bundle's identifier, version and build (the service name
    // and "unknown" when absent), the first process argument, real uid and pid.
    static PerformancePrivilegedHelperMetadata currentHelperMetadata(
        const PerformanceHelperBundle& bundle = {});

    // Puts recorded content back at originalPath and returns what it wrote. Throws
    // PerformancePrivilegedServiceError (78) or a file error; see the restore steps.
    std::string restoreLaunchdItem(const std::string& backupPath, const std::string& originalPath,
                                   const std::string& domain, const PeerAuthority& peer) const;

    // The "Label" text of a plist file (read without following a link), or no value.
    static std::optional<std::string> labelInPlist(const std::string& path);
    static std::optional<std::string> labelInPlistContent(std::string_view content);

    // Each text trimmed, empty ones dropped, the rest joined by a line feed.
    static std::string joinCommandOutput(std::string_view first, std::string_view second);

    const Configuration& configuration() const { return configuration_; }
    const PrivilegedDisabledItemRecordStore& records() const { return records_; }

  private:
    PerformanceCommandResult run(const std::string& path,
                                 const std::vector<std::string>& arguments) const;
    PerformanceCommandResult disable(const PerformanceCommandRequest& request,
                                     const PeerAuthority& peer) const;
    std::optional<PerformanceCommandResult> refuseUnrecordable(const std::string& path,
                                                               const std::string& requestedPath,
                                                               const std::string& domain,
                                                               const PeerAuthority& peer) const;
    PerformanceCommandResult restore(const PerformanceCommandRequest& request,
                                     const PeerAuthority& peer) const;
    PerformanceCommandResult bootstrap(const PerformanceCommandRequest& request,
                                       const PeerAuthority& peer) const;

    Configuration configuration_;
    PrivilegedDisabledItemRecordStore records_;
};

}  // namespace brivane
