// What the update sources share: the request headers, the skip rule for protected
// applications, one blocking request with its wait, and the bounded fan-out that runs
// one work item per application until a phase's deadline.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "applications/model/application_model.h"
#include "platform/core/clock.h"
#include "platform/dispatch/dispatch_group.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/net/curl_http_session.h"
#include "platform/net/http_transport.h"

namespace brivane {

inline constexpr std::string_view kUpdateUserAgent = "Brivane/1.0";
inline constexpr std::string_view kAppcastUserAgent = "Brivane/1.0 Sparkle/2.0";

// Progress from several threads at once.
using UpdateProgress = std::function<void(const std::string&)>;

// Seconds with two decimals and a unit, "6.00s", for trace lines.
std::string formatSeconds(double seconds);

// Identifiers of Apple, of this application and of its maker, and the knowledge base's
// protected identifiers, are never checked.
bool isProtectedFromUpdateChecks(const std::string& bundleID);

// The session of one source: ephemeral, https only, capped bodies (4 MiB).
// `caFile`: certificates trusted in place of the system's (UpdateEndpoints::caFile).
std::shared_ptr<platform::HttpTransport> makeUpdateSession(const std::optional<std::string>& caFile,
                                                           double requestTimeout,
                                                           double resourceTimeout,
                                                           long maxConnectionsPerHost = 6,
                                                           bool followsRedirects = true);

// GET (or `method`) with the given headers, idle time-out `perRequestTimeout`, waited for
// until that time-out plus 0.5 s; none when the wait ran out (the request is cancelled).
std::optional<platform::HttpResult> requestWaiting(platform::HttpTransport& transport,
                                                   const platform::WebURL& url,
                                                   platform::HttpHeaders headers,
                                                   double perRequestTimeout,
                                                   std::string method = "GET");

// One phase's work items on a pool of at most `maxConcurrent` threads. Items that have
// not started when the phase stops waiting never run; items still running are
// abandoned, keeping alive what they captured.
class DeadlineFanOut {
  public:
    DeadlineFanOut(std::string label, int maxConcurrent, double timeoutSeconds);
    ~DeadlineFanOut();

    bool deadlinePassed() const;
    platform::MonotonicTime deadline() const { return deadline_; }
    void submit(std::function<void()> work);
    // Waits for every item or the deadline. False when the deadline came first.
    bool wait();

    // Forwards to `progress` until the phase stops waiting, then to nothing: an abandoned
    // item never calls into a caller that has moved on.
    UpdateProgress guarded(const UpdateProgress& progress) const;

  private:
    struct ProgressGate {
        std::mutex lock;
        bool open = true;
    };

    std::shared_ptr<platform::OperationQueue> queue_;
    std::shared_ptr<ProgressGate> gate_ = std::make_shared<ProgressGate>();
    platform::DispatchGroup group_;
    platform::MonotonicTime deadline_;
};

}  // namespace brivane
