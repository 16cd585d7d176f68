// What the performance listener calls for each request: the object exported on every
// performance connection. The service core's PerformancePrivilegedOperationService
// stands behind it; until it is linked in, a stand-in refuses every request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ipc_types.h"

namespace brivane {

// The performance service's name; the same text as the wire format's service name.
inline constexpr std::string_view kPerformancePrivilegedServiceName =
    "com.brivane.performance.privileged-helper";

class PerformancePrivilegedServiceEndpoint {
  public:
    // One encoded response and no error, or no data and an error.
    using Reply = std::function<void(std::optional<std::vector<std::uint8_t>> data,
                                     std::optional<platform::IpcRemoteError> error)>;

    virtual ~PerformancePrivilegedServiceEndpoint() = default;

    // Returns at once: the request is handed to a worker of the global utility queue,
    // requests are not serialized, and `reply` is called exactly once from that worker.
    // Called on the connection's thread; several connections call it at the same time.
    virtual void executePrivilegedOperation(std::vector<std::uint8_t> request, Reply reply) = 0;
};

// The object the helper exports on the performance service.
std::shared_ptr<PerformancePrivilegedServiceEndpoint> makeDefaultPerformancePrivilegedService();

// Refuses every request with an error in the performance service's domain.
class UnavailablePerformancePrivilegedService final : public PerformancePrivilegedServiceEndpoint {
  public:
    static constexpr std::int64_t kUnavailableCode = -1;
    void executePrivilegedOperation(std::vector<std::uint8_t> request, Reply reply) override;
};

}  // namespace brivane
