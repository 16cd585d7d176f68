// The one place where the helper chooses its performance service object.
#include "helper/daemon/helper_info_dictionary.h"
#include "helper/daemon/performance_privileged_service_endpoint.h"
#include "helper/service/performance_privileged_operation_service.h"

namespace brivane {

namespace {

// Adapts the operation service, whose callback yields only bytes, to the endpoint interface, whose
// reply takes data and an error.
class ServiceCoreEndpoint final : public PerformancePrivilegedServiceEndpoint {
  public:
    explicit ServiceCoreEndpoint(PerformancePrivilegedOperationServiceCore core)
        : service_(std::move(core)) {}

    void executePrivilegedOperation(std::vector<std::uint8_t> request, std::uint32_t peerUID,
                                    Reply reply) override {
        service_.executePrivilegedOperation(
            std::move(request), peerUID,
            [reply = std::move(reply)](std::vector<std::uint8_t> bytes) {
                // The error is always absent on this path. Whatever the service reports, a refusal
                // included, has to be encoded in the bytes, and the delegate's reply closure
                // therefore takes its data branch.
                reply(std::move(bytes), std::nullopt);
            });
    }

  private:
    PerformancePrivilegedOperationService service_;
};

}  // namespace

std::shared_ptr<PerformancePrivilegedServiceEndpoint> makeDefaultPerformancePrivilegedService(
    const PeerAuthoritySettings& authority) {
    PerformancePrivilegedOperationServiceCore::Configuration configuration;
    // Set before the configuration is moved into the core below; a later change to this local
    // would not reach the core.
    configuration.authority = authority;
    const auto& info = helperInfoDictionary();
    // The map is const, so operator[] is not available. Were the key ever removed, the bundle
    // identifier would simply keep its default.
    if (const auto it = info.find("CFBundleIdentifier"); it != info.end()) {
        configuration.bundle.bundleIdentifier = it->second;
    }
    // Copies the map, since `info` refers to the dictionary shared by the whole process.
    configuration.bundle.infoDictionary = info;
    return makePerformancePrivilegedService(
        PerformancePrivilegedOperationServiceCore(std::move(configuration)));
}

std::shared_ptr<PerformancePrivilegedServiceEndpoint> makePerformancePrivilegedService(
    PerformancePrivilegedOperationServiceCore core) {
    return std::make_shared<ServiceCoreEndpoint>(std::move(core));
}

}  // namespace brivane
