/*
 * Answers each request with the same error and no data, without reading the request; the reply is
 * moved into a task on the global utility queue and called there, not by the calling function.
 */
#include "helper/daemon/performance_privileged_service_endpoint.h"

#include "platform/dispatch_queue.h"

namespace brivane {

void UnavailablePerformancePrivilegedService::executePrivilegedOperation(
    std::vector<std::uint8_t> /*request*/, Reply reply) {
    platform::globalQueue(platform::QualityOfService::utility).async([reply = std::move(reply)] {
        reply(std::nullopt, platform::IpcRemoteError{
                                std::string(kPerformancePrivilegedServiceName), kUnavailableCode,
                                "The performance service is not available in this helper."});
    });
}

}  // namespace brivane
