// What the performance listener calls for each request: the object exported on every
// performance connection; the service core's PerformancePrivilegedOperationService
// stands behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "helper/authority/peer_authority.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "platform/ipc/ipc_types.h"

namespace brivane {

inline constexpr std::string_view kPerformancePrivilegedServiceName =
    PerformancePrivilegedOperationXPC::serviceName;

class PerformancePrivilegedServiceEndpoint {
  public:
    // One encoded response and no error, or no data and an error.
    using Reply = std::function<void(std::optional<std::vector<std::uint8_t>> data,
                                     std::optional<platform::IpcRemoteError> error)>;

    virtual ~PerformancePrivilegedServiceEndpoint() = default;

    // Returns at once: the request is handed to a worker of the global utility queue,
    // requests are not serialized (beyond a fair share of workers per user), and `reply`
    // is called exactly once from that worker; a health check may be answered before
    // this returns, on the calling thread.
    // Called on the connection's thread; several connections call it at the same time.
    // `peerUID` is the admitted client's user id, as the kernel named it.
    virtual void executePrivilegedOperation(std::vector<std::uint8_t> request,
                                            std::uint32_t peerUID, Reply reply) = 0;
};

class PerformancePrivilegedOperationServiceCore;

// The object the helper exports on the performance service: the service core with
// the process executor, answering with the helper's own information dictionary and
// judging peers with `authority`.
std::shared_ptr<PerformancePrivilegedServiceEndpoint> makeDefaultPerformancePrivilegedService(
    const PeerAuthoritySettings& authority = {});

// The same over a given core, scheduled as the helper schedules its requests.
std::shared_ptr<PerformancePrivilegedServiceEndpoint> makePerformancePrivilegedService(
    PerformancePrivilegedOperationServiceCore core);

}  // namespace brivane
