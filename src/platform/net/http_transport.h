// The HTTPS client the update checkers talk through: start a request, get one completion
// on the session's serial callback queue, cancel at will. The curl session is the real
// one; tests script their own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/web_url.h"

namespace brivane::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using Seconds = std::chrono::duration<double>;

struct HttpRequest {
    std::string method = "GET";
    WebURL url;
    HttpHeaders headers;
    // Longest wait for the connection or for the next bytes; the session's when absent.
    std::optional<Seconds> timeout;
    // Follow redirects (to https addresses only); the session's setting when absent.
    std::optional<bool> followRedirects;
};

struct HttpResponse {
    int statusCode = 0;
    // The last response's headers, as received.
    HttpHeaders headers;
    // The address that answered, after any redirects followed.
    WebURL url;

    // The first header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

// Numbered like the platform client's error codes, which the checkers' trace reasons show.
enum class HttpErrorCode : int {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,  // not https, also after a redirect
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    tooManyRedirects = -1007,
    badServerResponse = -1011,
    dataLengthExceedsMaximum = -1103,  // the body passed the session's cap
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
};

struct HttpError {
    HttpErrorCode code = HttpErrorCode::unknown;
    std::string description;
};

// Either an error, or a response with its body (possibly empty).
struct HttpResult {
    std::optional<HttpError> error;
    std::optional<HttpResponse> response;
    std::optional<std::string> body;
};

using HttpCompletion = std::function<void(HttpResult)>;

class HttpTask {
  public:
    virtual ~HttpTask() = default;
    // The completion then comes with `cancelled`, unless it has already been sent.
    virtual void cancel() = 0;
};

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // The completion is called exactly once, on the transport's callback queue, never on
    // the calling thread before start returns.
    virtual std::shared_ptr<HttpTask> start(HttpRequest request, HttpCompletion completion) = 0;
};

// Starts the request and waits for its result until `wait` has passed; then cancels it
// and gives none. A completion that comes later fills a box nobody reads.
std::optional<HttpResult> performWaiting(HttpTransport& transport, HttpRequest request,
                                         Seconds wait);

}  // namespace brivane::platform
