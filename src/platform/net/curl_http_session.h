// The HTTPS session over libcurl: one multi handle driven by a thread of its own, so any
// number of requests wait without holding a thread each. Ephemeral (no cookies, cache or
// credentials kept), https only, also for every redirect it follows, and every body
// capped. Completions run on one serial queue per session.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/http_transport.h"

namespace brivane::platform {

struct CurlHttpSessionConfiguration {
    // Longest wait to connect, or for the next bytes once connected.
    Seconds requestTimeout{60};
    // Longest time one request may take in all.
    Seconds resourceTimeout{7 * 24 * 3600};
    long maxConnectionsPerHost = 6;
    bool followsRedirects = true;
    std::size_t maxBodyBytes = 4u << 20;
    // PEM certificates trusted in place of the system's (a test's own authority).
    std::optional<std::string> caFile;
    std::string callbackQueueLabel = "com.brivane.net.session";
};

class CurlHttpSession final : public HttpTransport {
  public:
    explicit CurlHttpSession(CurlHttpSessionConfiguration configuration = {});
    // Requests still running complete with `cancelled`.
    ~CurlHttpSession() override;
    CurlHttpSession(const CurlHttpSession&) = delete;
    CurlHttpSession& operator=(const CurlHttpSession&) = delete;

    const CurlHttpSessionConfiguration& configuration() const;

    std::shared_ptr<HttpTask> start(HttpRequest request, HttpCompletion completion) override;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace brivane::platform
