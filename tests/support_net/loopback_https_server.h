// An HTTPS server on 127.0.0.1 for network tests: each request goes to a handler that
// scripts the answer (status, headers, body, a body without a length, or no answer at
// all until the server is released). Its certificate is self-signed and made at start;
// clients trust it through caFile(). Nothing leaves the machine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_transport.h"

namespace brivane::testing {

struct LoopbackRequest {
    std::string method;
    std::string target;  // path and query, as sent
    platform::HttpHeaders headers;

    std::string header(const std::string& name) const;
};

struct LoopbackResponse {
    int status = 200;
    platform::HttpHeaders headers;
    std::string body;
    // Sent in chunks without a Content-Length, so only the client's own cap stops it.
    bool chunked = false;
    // Accept the request and never answer, until the server is released or destroyed.
    bool hang = false;
};

using LoopbackHandler = std::function<LoopbackResponse(const LoopbackRequest&)>;

class LoopbackHttpsServer {
  public:
    explicit LoopbackHttpsServer(LoopbackHandler handler);
    // Releases hung requests and waits for every connection to end.
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    int port() const;
    // "https://127.0.0.1:<port>"
    std::string baseURL() const;
    // "http://127.0.0.1:<port>": the same server's address with the plain scheme.
    std::string plainBaseURL() const;
    // The PEM certificate to trust.
    const std::string& caFile() const;
    std::vector<LoopbackRequest> requests() const;
    // Hung requests end (their connections close without an answer).
    void releaseHungRequests();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace brivane::testing
