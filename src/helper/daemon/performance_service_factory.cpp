// The one place where the helper chooses its performance service object.
#include "helper/daemon/performance_privileged_service_endpoint.h"

namespace brivane {

std::shared_ptr<PerformancePrivilegedServiceEndpoint> makeDefaultPerformancePrivilegedService() {
    return std::make_shared<UnavailablePerformancePrivilegedService>();
}

}  // namespace brivane
