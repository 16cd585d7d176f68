#include "helper/service/performance_privileged_operation_service.h"

#include <string_view>

#include "helper/model/performance_privileged_operation_xpc.h"

namespace brivane {

namespace {

std::vector<std::uint8_t> handleBytes(const PerformancePrivilegedOperationServiceCore& core,
                                      const std::vector<std::uint8_t>& request,
                                      std::uint32_t peerUID) {
    const std::string reply = core.handle(
        std::string_view(reinterpret_cast<const char*>(request.data()), request.size()), peerUID);
    return {reply.begin(), reply.end()};
}

bool isHealthCheck(const std::vector<std::uint8_t>& request) {
    try {
        return PerformancePrivilegedOperationXPC::decodeRequest(
                   std::string_view(reinterpret_cast<const char*>(request.data()), request.size()))
                   .operation.get<PerformancePrivilegedOperation::HelperHealthCheck>() != nullptr;
    } catch (...) {
        return false;  // the worker answers what does not decode
    }
}

void deliver(const PerformancePrivilegedOperationService::Reply& reply,
             std::vector<std::uint8_t> bytes) {
    try {
        reply(std::move(bytes));
    } catch (...) {
        // The connection may be gone; nothing is left to answer.
    }
}

}  // namespace

std::vector<std::uint8_t> PerformancePrivilegedOperationService::handle(
    const std::vector<std::uint8_t>& request, std::uint32_t peerUID) const {
    return handleBytes(core_, request, peerUID);
}

void PerformancePrivilegedOperationService::executePrivilegedOperation(
    std::vector<std::uint8_t> request, std::uint32_t peerUID, Reply reply) const {
    // A health check starts no process and waits for nothing, so it is answered here: a
    // queue whose workers are all held by long commands must not hold it back.
    if (isHealthCheck(request)) {
        deliver(reply, handleBytes(core_, request, peerUID));
        return;
    }
    scheduler_.submit(
        peerUID, [core = core_, request = std::move(request), peerUID, reply = std::move(reply)] {
            deliver(reply, handleBytes(core, request, peerUID));
        });
}

}  // namespace brivane
