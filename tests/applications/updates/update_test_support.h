// Test helpers for the update checkers: a transport that answers from a script (or never,
// until cancelled) on a callback queue of its own, and application models made in one line.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "applications/model/application_model.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_transport.h"

namespace brivane::testing {

struct ScriptedReply {
    int status = 200;
    platform::HttpHeaders headers;
    std::optional<std::string> body = std::string();
    std::optional<platform::HttpError> error;
    // No answer until the request is cancelled.
    bool hang = false;
    // The answering address when it differs from the request's.
    std::optional<platform::WebURL> finalURL;
};

ScriptedReply jsonReply(std::string body, int status = 200);
ScriptedReply hangingReply();

class ScriptedTransport final : public platform::HttpTransport {
  public:
    using Script = std::function<ScriptedReply(const platform::HttpRequest&)>;
    explicit ScriptedTransport(Script script);

    std::shared_ptr<platform::HttpTask> start(platform::HttpRequest request,
                                              platform::HttpCompletion completion) override;
    std::vector<platform::HttpRequest> requests() const;
    std::vector<std::string> requestedURLs() const;

  private:
    Script script_;
    platform::DispatchQueue callbacks_;
    mutable std::mutex lock_;
    std::vector<platform::HttpRequest> requests_;
};

// Installed at /Applications/<bundleID>.app, named after its identifier.
ApplicationModel makeApp(const std::string& bundleID,
                         std::optional<std::string> shortVersion = std::nullopt,
                         std::optional<std::string> buildVersion = std::nullopt);

platform::WebURL webURL(const std::string& text);

}  // namespace brivane::testing
