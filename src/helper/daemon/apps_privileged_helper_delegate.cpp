/*
 * Connects the apps listener's calls to one shared operation service. The delegate trims and keeps
 * the client requirement, then wraps the service in an adapter that states which methods it
 * accepts and passes each call on with its payload, the peer's uid and a reply callback.
 */
#include "helper/daemon/apps_privileged_helper_delegate.h"

#include <stdexcept>

#include "helper/daemon/performance_privileged_helper_delegate.h"

namespace brivane {

namespace {

class AppsConnectionService final : public platform::IpcService {
  public:
    explicit AppsConnectionService(std::shared_ptr<AppsPrivilegedOperationService> service)
        : service_(std::move(service)) {}

    // Keep this list in step with the switch in handle: a method accepted here needs a case there
    // that replies.
    bool exportsMethod(platform::IpcMethod method) const override {
        return method == platform::IpcMethod::trashFile ||
               method == platform::IpcMethod::inspectDirectory ||
               method == platform::IpcMethod::reportVersion;
    }

    void handle(platform::IpcMethod method, platform::IpcBytes payload,
                const platform::IpcPeer& peer, platform::IpcReplySender reply) override {
        switch (method) {
            case platform::IpcMethod::trashFile:
                // The uid is taken from the connection's peer, not from the payload, so a request
                // cannot choose whose rights it is handled with.
                service_->trashFile(payload, peer.uid, dataOrErrorReply(reply));
                return;
            case platform::IpcMethod::inspectDirectory:
                service_->inspectDirectory(payload, peer.uid, dataOrErrorReply(reply));
                return;
            case platform::IpcMethod::reportVersion:
                // The callback borrows the reply by reference, so it may only be used until handle
                // returns.
                service_->reportVersion([&reply](std::int64_t version) { reply.send(version); });
                return;
            case platform::IpcMethod::executePrivilegedOperation:
                return;  // not exported here; the listener never delivers it
        }
    }

  private:
    std::shared_ptr<AppsPrivilegedOperationService> service_;
};

}  // namespace

AppsPrivilegedHelperDelegate::AppsPrivilegedHelperDelegate(
    std::optional<std::string> codeSigningRequirement)
    : AppsPrivilegedHelperDelegate(std::move(codeSigningRequirement),
                                   std::make_shared<AppsPrivilegedOperationService>()) {}

AppsPrivilegedHelperDelegate::AppsPrivilegedHelperDelegate(
    std::optional<std::string> codeSigningRequirement,
    std::shared_ptr<AppsPrivilegedOperationService> exportedObject)
    : requirement_(trimmedRequirement(std::move(codeSigningRequirement))),
      exportedObject_(std::move(exportedObject)) {
    // The member is tested because the parameter has already been moved from. The test comes
    // before the adapter is built, since the adapter calls the service without a null check.
    if (!exportedObject_)
        throw std::invalid_argument("The apps delegate needs an exported object.");
    connectionService_ = std::make_shared<AppsConnectionService>(exportedObject_);
}

}  // namespace brivane
