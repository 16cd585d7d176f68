/*
 * Exercises the curl-based HTTP session against an HTTPS server on the loopback interface, which
 * also offers a plain address for the refusal cases. Each test builds a session from a
 * configuration that names the server's certificate file, sends a request to a path that route
 * knows, and checks either the result or the error code. Simple cases block in fetch; those about
 * cancelling, queueing and teardown start tasks themselves and wait on semaphores. The server's
 * list of received requests shows what really went over the wire.
 */
#include "platform/net/curl_http_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

#include "platform/dispatch/dispatch_semaphore.h"
#include "support_net/loopback_https_server.h"

namespace brivane::platform {
namespace {

using testing::LoopbackHttpsServer;
using testing::LoopbackRequest;
using testing::LoopbackResponse;

WebURL url(const std::string& text) {
    auto parsed = WebURL::parse(text);
    EXPECT_TRUE(parsed) << text;
    // A failed parse is recorded but does not stop the test, so a well-formed address that leads
    // nowhere is returned to keep the caller going.
    return parsed.value_or(*WebURL::parse("https://invalid.invalid/"));
}

// Both time-outs are short so that a fault ends in an error and not in a stuck run; the idle one
// is half the one for the whole transfer.
CurlHttpSessionConfiguration trusting(const LoopbackHttpsServer& server) {
    CurlHttpSessionConfiguration configuration;
    configuration.caFile = server.caFile();
    configuration.requestTimeout = Seconds(5);
    configuration.resourceTimeout = Seconds(10);
    return configuration;
}

HttpResult fetch(HttpTransport& session, HttpRequest request) {
    // An empty optional means that the wait ran out before any completion, which differs from a
    // completion carrying an error. The first is reported here; the second is left for the caller
    // to check.
    auto result = performWaiting(session, std::move(request), Seconds(10));
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(HttpResult{});
}

// The path alone picks the behaviour. The last two flags of an answer ask for a body sent in
// chunks, without a length, and for a request that is left hanging.
LoopbackResponse route(const LoopbackRequest& request, const std::string& base,
                       const std::string& plainBase) {
    if (request.target == "/hello")
        return {200, {{"X-Answer", "42"}}, "hello " + request.header("User-Agent"), false, false};
    if (request.target == "/to-https")
        return {302, {{"Location", base + "/hello"}}, {}, false, false};
    if (request.target == "/to-http")
        return {302, {{"Location", plainBase + "/hello"}}, {}, false, false};
    if (request.target == "/big")
        return {200, {}, std::string(2048, 'x'), false, false};
    if (request.target == "/big-chunked")
        return {200, {}, std::string(300 * 1024, 'x'), true, false};
    if (request.target == "/hang")
        return {200, {}, {}, false, true};
    return {404, {}, "missing", false, false};
}

class CurlHttpSessionTest : public ::testing::Test {
  protected:
    // The handler asks for the addresses at each request and does not capture them, since they are
    // unknown until the server it is passed to has been built.
    CurlHttpSessionTest()
        : server([this](const LoopbackRequest& request) {
              return route(request, baseURL(), plainURL());
          }) {}

    std::string baseURL() {
        std::lock_guard guard(lock);
        return base;
    }
    std::string plainURL() {
        std::lock_guard guard(lock);
        return plain;
    }
    // Filled in once the server exists and before the test body sends its first request. The lock
    // covers a handler that runs on another thread.
    void SetUp() override {
        std::lock_guard guard(lock);
        base = server.baseURL();
        plain = server.plainBaseURL();
    }

    std::mutex lock;
    std::string base;
    std::string plain;
    // Declared last so that it is built after the lock and strings its handler uses, and destroyed
    // before them. Moving it up would let a late request touch members that are already gone.
    LoopbackHttpsServer server;
};

TEST_F(CurlHttpSessionTest, GetsStatusHeadersAndBodyAndSendsTheRequestHeaders) {
    CurlHttpSession session(trusting(server));
    HttpRequest request;
    request.url = url(server.baseURL() + "/hello");
    request.headers = {{"User-Agent", "Brivane/1.0"}};
    const HttpResult result = fetch(session, request);
    ASSERT_FALSE(result.error) << result.error->description;
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, 200);
    // The server sends X-Answer, so this lookup also shows that header names match whatever their
    // case.
    EXPECT_EQ(result.response->header("x-answer"), "42");
    // The server echoes the User-Agent it received, so the body proves that the request header
    // arrived.
    EXPECT_EQ(result.body, "hello Brivane/1.0");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Cookie"), "");
}

TEST_F(CurlHttpSessionTest, RefusesAPlainAddressWithoutConnecting) {
    CurlHttpSession session(trusting(server));
    HttpRequest request;
    request.url = url(server.plainBaseURL() + "/hello");
    const HttpResult result = fetch(session, request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, HttpErrorCode::unsupportedURL);
    // The error alone would not show that the plain address was left untouched; the empty request
    // list does.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlHttpSessionTest, FollowsRedirectsToHttpsOnly) {
    CurlHttpSession session(trusting(server));
    HttpRequest request;
    request.url = url(server.baseURL() + "/to-https");
    HttpResult result = fetch(session, request);
    ASSERT_FALSE(result.error) << result.error->description;
    EXPECT_EQ(result.response->statusCode, 200);
    // The response carries the address finally reached, not the one asked for.
    EXPECT_EQ(result.response->url, url(server.baseURL() + "/hello"));

    // The first hop is HTTPS and is answered; it is the redirect to the plain address that fails,
    // and the 302 is not handed over as a response.
    request.url = url(server.baseURL() + "/to-http");
    result = fetch(session, request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, HttpErrorCode::unsupportedURL);
    EXPECT_FALSE(result.response);
}

TEST_F(CurlHttpSessionTest, WithoutFollowingTheRedirectItselfIsTheAnswer) {
    auto configuration = trusting(server);
    // With following off, a plain target is no error, because nothing is going to be fetched from
    // it. The caller gets the 302 and its Location as they came.
    configuration.followsRedirects = false;
    CurlHttpSession session(configuration);
    HttpRequest request;
    request.method = "HEAD";
    request.url = url(server.baseURL() + "/to-http");
    const HttpResult result = fetch(session, request);
    ASSERT_FALSE(result.error) << result.error->description;
    EXPECT_EQ(result.response->statusCode, 302);
    EXPECT_EQ(result.response->header("Location"), server.plainBaseURL() + "/hello");
    EXPECT_EQ(server.requests().at(0).method, "HEAD");
}

TEST_F(CurlHttpSessionTest, BodiesPastTheCapFailWithOrWithoutALength) {
    auto configuration = trusting(server);
    configuration.maxBodyBytes = 1024;
    CurlHttpSession session(configuration);
    // The first body is 2048 bytes with a length, so it can be refused from its headers. The
    // second is 307,200 bytes in chunks, so the excess shows only while the bytes are counted
    // against the cap of 1024.
    for (const char* path : {"/big", "/big-chunked"}) {
        SCOPED_TRACE(path);
        HttpRequest request;
        request.url = url(server.baseURL() + path);
        const HttpResult result = fetch(session, request);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, HttpErrorCode::dataLengthExceedsMaximum);
    }
}

TEST_F(CurlHttpSessionTest, AServerOutsideTheTrustedCertificatesIsRefused) {
    CurlHttpSessionConfiguration configuration;
    // No file exists by this name, so the session has no certificate to accept the server with.
    // The exact code is left open, but it has to be a specific one.
    configuration.caFile = server.caFile() + ".missing";
    CurlHttpSession session(configuration);
    HttpRequest request;
    request.url = url(server.baseURL() + "/hello");
    const HttpResult result = fetch(session, request);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->code, HttpErrorCode::unknown);
}

TEST_F(CurlHttpSessionTest, AHangingServerGivesNoResultByTheWaitAndACancelledCompletion) {
    CurlHttpSession session(trusting(server));
    HttpRequest request;
    request.url = url(server.baseURL() + "/hang");
    // The request's own idle time-out is far beyond the wait, so only the wait can end it.
    request.timeout = Seconds(60);
    const auto start = std::chrono::steady_clock::now();
    const auto result = performWaiting(session, request, Seconds(0.8));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result);
    // The bound is loose for slow machines, yet well under the 60 seconds of the request's own
    // time-out, so passing means that the 0.8 second wait ended it.
    EXPECT_LT(elapsed, std::chrono::seconds(30));

    DispatchSemaphore done(0);
    std::optional<HttpErrorCode> code;
    // The callback writes to locals by reference, so the wait below has to succeed before code is
    // read. A completion without an error would leave code empty and fail the comparison.
    auto task = session.start(request, [&](HttpResult r) {
        code = r.error ? std::optional(r.error->code) : std::nullopt;
        done.signal();
    });
    task->cancel();
    ASSERT_TRUE(done.wait(std::chrono::seconds(5)));
    EXPECT_EQ(code, HttpErrorCode::cancelled);
}

TEST_F(CurlHttpSessionTest, ConnectionsPerHostAreCapped) {
    auto configuration = trusting(server);
    configuration.maxConnectionsPerHost = 1;
    CurlHttpSession session(configuration);
    HttpRequest hanging;
    hanging.url = url(server.baseURL() + "/hang");
    DispatchSemaphore first(0);
    // Takes the single connection allowed to this host and keeps it, as the server does not finish
    // the answer.
    auto hangingTask = session.start(hanging, [&](HttpResult) { first.signal(); });
    HttpRequest next;
    next.url = url(server.baseURL() + "/hello");
    DispatchSemaphore second(0);
    auto nextTask = session.start(next, [&](HttpResult) { second.signal(); });
    // Half a second without a completion shows that the second request is queued behind the first,
    // since /hello is otherwise answered at once.
    EXPECT_FALSE(second.wait(std::chrono::milliseconds(500)));
    // Letting the hanging request end frees the connection, and the queued one then goes through
    // without being started again.
    server.releaseHungRequests();
    EXPECT_TRUE(second.wait(std::chrono::seconds(10)));
    EXPECT_TRUE(first.wait(std::chrono::seconds(10)));
}

TEST_F(CurlHttpSessionTest, DestroyingTheSessionCompletesWhatIsStillRunning) {
    // Both locals stand outside the inner block because the completion comes from the session's
    // teardown and must find them alive.
    DispatchSemaphore done(0);
    std::optional<HttpErrorCode> code;
    {
        CurlHttpSession session(trusting(server));
        HttpRequest request;
        request.url = url(server.baseURL() + "/hang");
        // The returned task is not kept, so the completion does not depend on the caller holding
        // it.
        session.start(request, [&](HttpResult r) {
            code = r.error ? std::optional(r.error->code) : std::nullopt;
            done.signal();
        });
    }
    ASSERT_TRUE(done.wait(std::chrono::seconds(5)));
    EXPECT_EQ(code, HttpErrorCode::cancelled);
}

}  // namespace
}  // namespace brivane::platform
