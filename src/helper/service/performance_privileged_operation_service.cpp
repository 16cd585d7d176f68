#include "helper/service/performance_privileged_operation_service.h"

#include <string_view>

#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

namespace {

std::vector<std::uint8_t> handleBytes(const PerformancePrivilegedOperationServiceCore& core,
                                      const std::vector<std::uint8_t>& request,
                                      std::uint32_t peerUID) {
    const std::string reply = core.handle(
        std::string_view(reinterpret_cast<const char*>(request.data()), request.size()), peerUID);
    return {reply.begin(), reply.end()};
}

}  // namespace

std::vector<std::uint8_t> PerformancePrivilegedOperationService::handle(
    const std::vector<std::uint8_t>& request, std::uint32_t peerUID) const {
    return handleBytes(core_, request, peerUID);
}

void PerformancePrivilegedOperationService::executePrivilegedOperation(
    std::vector<std::uint8_t> request, std::uint32_t peerUID, Reply reply) const {
    platform::globalQueue(platform::QualityOfService::utility)
        .async([core = core_, request = std::move(request), peerUID,
                reply = std::move(reply)]() mutable {
            std::vector<std::uint8_t> bytes = handleBytes(core, request, peerUID);
            try {
                reply(std::move(bytes));
            } catch (...) {
                // The connection may be gone; nothing is left to answer.
            }
        });
}

}  // namespace brivane
