/*
 * Connects an IPC connection to the endpoint object that carries out privileged operations. The
 * constructor trims the requirement, insists on an endpoint and wraps it in one connection
 * service. A call then goes from that service to the endpoint with the payload and the peer's uid,
 * and the answer comes back through the closure from dataOrErrorReply. Delegate and service share
 * ownership of the endpoint, so it lives as long as either of them.
 */
#include "helper/daemon/performance_privileged_helper_delegate.h"

#include <stdexcept>

#include "platform/text/text.h"

namespace brivane {

namespace {

// The performance protocol on a connection: its one method, answered out of order.
class PerformanceConnectionService final : public platform::IpcService {
  public:
    explicit PerformanceConnectionService(
        std::shared_ptr<PerformancePrivilegedServiceEndpoint> endpoint)
        : endpoint_(std::move(endpoint)) {}

    bool exportsMethod(platform::IpcMethod method) const override {
        return method == platform::IpcMethod::executePrivilegedOperation;
    }

    void handle(platform::IpcMethod, platform::IpcBytes payload, const platform::IpcPeer& peer,
                platform::IpcReplySender reply) override {
        // The uid is taken from the peer the IPC layer reports, not from the payload, so nothing
        // the client writes into its request can change it.
        endpoint_->executePrivilegedOperation(std::move(payload), peer.uid,
                                              dataOrErrorReply(std::move(reply)));
    }

  private:
    std::shared_ptr<PerformancePrivilegedServiceEndpoint> endpoint_;
};

}  // namespace

// An absent requirement stays absent instead of turning into an empty string, so the accessor
// still shows whether one was given.
std::optional<std::string> trimmedRequirement(std::optional<std::string> requirement) {
    if (!requirement)
        return std::nullopt;
    return platform::trimmingWhitespace(*requirement);
}

std::function<void(std::optional<platform::IpcBytes>, std::optional<platform::IpcRemoteError>)>
dataOrErrorReply(platform::IpcReplySender reply) {
    return [reply = std::move(reply)](std::optional<platform::IpcBytes> data,
                                      std::optional<platform::IpcRemoteError> error) {
        // Data wins if both values are present. With neither, std::monostate is sent, so the
        // caller gets an answer in each of the three cases.
        if (data)
            reply.send(std::move(*data));
        else if (error)
            reply.send(std::move(*error));
        else
            reply.send(std::monostate{});
    };
}

PerformancePrivilegedHelperDelegate::PerformancePrivilegedHelperDelegate(
    std::optional<std::string> codeSigningRequirement)
    : PerformancePrivilegedHelperDelegate(std::move(codeSigningRequirement),
                                          makeDefaultPerformancePrivilegedService()) {}

PerformancePrivilegedHelperDelegate::PerformancePrivilegedHelperDelegate(
    std::optional<std::string> codeSigningRequirement,
    std::shared_ptr<PerformancePrivilegedServiceEndpoint> exportedObject)
    : requirement_(trimmedRequirement(std::move(codeSigningRequirement))),
      exportedObject_(std::move(exportedObject)) {
    // The connection service dereferences its endpoint without a check, so a null one has to be
    // stopped here, before the service is built.
    if (!exportedObject_)
        throw std::invalid_argument("The performance delegate needs an exported object.");
    connectionService_ = std::make_shared<PerformanceConnectionService>(exportedObject_);
}

}  // namespace brivane
