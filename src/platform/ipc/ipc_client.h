// The client side of the local XPC stand-in: one call per connection to a service in a
// run folder, bounded by a deadline. The server must run as the expected user (root in
// the product) before anything is sent to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/ipc/ipc_types.h"

namespace brivane::platform {

struct IpcClientOptions {
    // Only a test passes anything but root here, for a server it started itself.
    uid_t expectedServerUid = 0;
    std::size_t maxRequestBytes = IpcLimits{}.maxRequestBytes;
    std::size_t maxReplyBytes = IpcLimits{}.maxReplyBytes;
};

class IpcClient {
  public:
    IpcClient(std::string runDirectory, std::string serviceName, IpcClientOptions options = {});

    // Connects, checks the server, sends one request and waits for its reply. Throws
    // IpcError: connectFailed (also while runWhenNoIpcCallIsInFlight holds calls back),
    // serverNotTrusted, requestTooLarge, timedOut, connectionClosed or malformedReply.
    IpcReply call(IpcMethod method, const IpcBytes& payload,
                  std::chrono::milliseconds timeout) const;

    const std::string& runDirectory() const { return runDirectory_; }
    const std::string& serviceName() const { return serviceName_; }

  private:
    std::string runDirectory_;
    std::string serviceName_;
    IpcClientOptions options_;
};

// Runs `work` only while no call of this process waits on any service, and keeps new
// calls out until it returns (they fail at once as connectFailed), so stopping a service
// never cuts a request off halfway. False, without running it, when a call is in flight.
bool runWhenNoIpcCallIsInFlight(const std::function<void()>& work);

}  // namespace brivane::platform
