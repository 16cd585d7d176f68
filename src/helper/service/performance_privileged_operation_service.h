// The object the helper exports on every performance connection. It takes each
// request off the connection's thread at once, hands it to a worker of the global
// utility queue (requests are not serialized) and answers exactly once from there. The
// workers are shared fairly between users: a few of one user's commands run at once,
// the rest wait their turn in that user's own queue, and the users take turns, so one
// user's long commands never delay another's. A health check, which starts no process,
// is answered at once on the calling thread instead.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "helper/service/performance_privileged_operation_service_core.h"
#include "helper/service/performance_request_scheduler.h"

namespace brivane {

class PerformancePrivilegedOperationService {
  public:
    // The encoded reply; empty only when the reply could not be encoded.
    using Reply = std::function<void(std::vector<std::uint8_t> replyBytes)>;

    explicit PerformancePrivilegedOperationService(PerformancePrivilegedOperationServiceCore core,
                                                   PerformanceRequestScheduler::Limits limits = {})
        : core_(std::move(core)), scheduler_(limits) {}
    // The helper always says which core it serves with.
    PerformancePrivilegedOperationService() = delete;

    const PerformancePrivilegedOperationServiceCore& core() const { return core_; }
    const PerformanceRequestScheduler::Limits& limits() const { return scheduler_.limits(); }

    // Returns at once (a health check has been answered by then). `peerUID` is the admitted
    // client's user id, from the connection's credentials, never from the request. Each work item
    // carries its own copy of the core.
    void executePrivilegedOperation(std::vector<std::uint8_t> request, std::uint32_t peerUID,
                                    Reply reply) const;

    // The same on the calling thread: request bytes in, reply bytes out.
    std::vector<std::uint8_t> handle(const std::vector<std::uint8_t>& request,
                                     std::uint32_t peerUID) const;

  private:
    PerformancePrivilegedOperationServiceCore core_;
    PerformanceRequestScheduler scheduler_;
};

}  // namespace brivane
