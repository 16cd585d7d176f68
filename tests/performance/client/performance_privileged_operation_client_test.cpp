/*
 * Checks the client side of privileged helper calls at two levels. The first tests give the client
 * a plain function as its transport and check how it compares the id and capability of a reply
 * with the request. The rest call sendOverXPC against a ScriptedServer, a real listener in a
 * temporary folder whose reply each test chooses. These calls go through offMain, apart from the
 * one that proves the main thread is refused, and clientFailure reduces a thrown client error to a
 * pair that can be compared.
 */
#include "performance/client/performance_privileged_operation_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "helper/model/performance_decoding_error.h"
#include "helper/model/performance_privileged_operation_xpc.h"
#include "platform/ipc_test_support.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;
using ClientError = PerformancePrivilegedClientError;
using platform::IpcBytes;
using platform::IpcReply;

// The scripted listener and the client calls share this name; with different names the client
// would not find the server's socket.
constexpr std::string_view kService = "com.brivane.performance.privileged-helper";

// Each call draws a new random id, so a test that compares an answer with its question has to keep
// hold of one request object.
PerformanceCommandRequest flushRequest() {
    return {platform::Uuid::random(),
            PerformancePrivilegedOperation::flushDNS(),
            "/usr/bin/dscacheutil",
            {"-flushcache"},
            false};
}

// A correct answer by default, with id and capability taken from the request. Tests then spoil a
// single field, so a failure can be traced to that field.
PerformancePrivilegedResponse answerTo(const PerformanceCommandRequest& request,
                                       std::int32_t status = 0) {
    return {request.requestID, request.operation.capability(), status, "out", "err", {}};
}

// What a call throws, as the case and the text.
template <typename Call>
std::pair<ClientError::Case, std::string> clientFailure(Call&& call) {
    // Other exception types pass through, so an unexpected kind of error fails the test instead of
    // being mistaken for a client error.
    try {
        call();
    } catch (const ClientError& error) {
        return {error.errorCase(), error.description()};
    }
    ADD_FAILURE() << "no client error";
    // Just a value to return; the test has already been marked as failed by the line above,
    // whatever the caller compares this with.
    return {ClientError::Case::helperUnavailable, ""};
}

// Runs off the main thread, as every privileged call must.
template <typename Call>
auto offMain(Call&& call) {
    // get() waits for the call to end, so references captured by the callable stay valid, and it
    // rethrows what the call threw, so EXPECT_THROW and clientFailure work around it.
    return std::async(std::launch::async, std::forward<Call>(call)).get();
}

TEST(OperationClientTest, AnswersMustBelongToTheirQuestion) {
    const auto request = flushRequest();
    struct Case {
        // Stands in for the connection. It runs in the calling thread, and execute works here on
        // the main thread, so the thread rule belongs to sendOverXPC and not to the client object.
        std::function<PerformancePrivilegedResponse(const PerformanceCommandRequest&)> transport;
        std::string message;
    };
    const Case cases[] = {
        {[](const auto& r) {
             // The capability is left correct, so the id alone must be enough to reject the
             // answer.
             auto response = answerTo(r);
             response.requestID = platform::Uuid::random();
             return response;
         },
         "Mismatched request id."},
        // A helper that did not recognise the request: its status and text stay hidden.
        {[](const auto& r) {
             auto response = answerTo(r, 78);
             response.capability = PerformancePrivilegedCapability::invalid;
             return response;
         },
         "Mismatched privileged capability."},
    };
    for (const auto& c : cases) {
        const PerformancePrivilegedOperationClient client{c.transport};
        EXPECT_EQ(clientFailure([&] { client.execute(request); }),
                  std::make_pair(ClientError::Case::responseMismatch, c.message));
    }

    // A failing command is a result for the caller to judge.
    const PerformancePrivilegedOperationClient failing{
        [](const auto& r) { return answerTo(r, 1); }};
    // Status 1 arrives together with both output texts and is not turned into an exception, unlike
    // the mismatches above.
    EXPECT_EQ(failing.execute(request), (PerformanceCommandResult{1, "out", "err", {}}));
}

TEST(OperationClientTest, TheHealthCheckIsTheRequestThePolicyAcceptsAndItsReplyIsChecked) {
    std::optional<PerformanceCommandRequest> asked;
    const PerformancePrivilegedOperationClient client{[&](const PerformanceCommandRequest& r) {
        // Keeps a copy, so the request can be examined after the call has returned.
        asked = r;
        return answerTo(r);
    }};
    const auto reply = client.runHealthCheck();
    // Fatal, because the next line reads the optional.
    ASSERT_TRUE(asked);
    const PerformanceCommandRequest& sent = *asked;
    EXPECT_EQ(reply.requestID, sent.requestID);
    EXPECT_EQ(sent.operation, PerformancePrivilegedOperation::helperHealthCheck());
    EXPECT_EQ(sent.commandPath, "/usr/bin/true");
    EXPECT_TRUE(sent.arguments.empty());
    EXPECT_FALSE(sent.requiresAdminAuthorization);
    EXPECT_FALSE(sent.auditID || sent.backupID);

    // The health check reports mismatches in its own words, so its texts differ from those that
    // execute gives for the same faults.
    const PerformancePrivilegedOperationClient otherId{[](const auto& r) {
        auto response = answerTo(r);
        response.requestID = platform::Uuid::random();
        return response;
    }};
    EXPECT_EQ(clientFailure([&] { otherId.runHealthCheck(); }).second,
              "Mismatched health-check request id.");
    const PerformancePrivilegedOperationClient otherCapability{[](const auto& r) {
        auto response = answerTo(r);
        // A valid capability, just not the one that was asked for, whereas the case for execute
        // above uses the invalid one.
        response.capability = PerformancePrivilegedCapability::flushDNS;
        return response;
    }};
    EXPECT_EQ(clientFailure([&] { otherCapability.runHealthCheck(); }).second,
              "Mismatched health-check capability.");
}

// A performance service in a test's folder, run by this user, answering as told.
class ScriptedServer {
  public:
    using Answer = std::function<void(IpcBytes payload, platform::IpcReplySender reply)>;

    explicit ScriptedServer(Answer answer)
        : service_(std::make_shared<Service>(std::move(answer))) {
        ::chmod(folder_.path().c_str(), 0755);
        // The requirement describes this very process, so the client side of the test is admitted.
        auto configuration = platform::ipc_test::configurationFor(
            folder_.path(), platform::ipc_test::selfRequirement());
        configuration.serviceName = std::string(kService);
        // The name has to be set before the listener is built from the configuration, and resume
        // comes last, once the service that will answer is in place.
        listener_ = std::make_unique<platform::IpcListener>(configuration, service_);
        listener_->resume();
    }

    // Names the current user as the expected owner of the server; without an endpoint the client
    // would expect root.
    PerformancePrivilegedXPCEndpoint endpoint() const { return {folder_.path(), ::geteuid()}; }

  private:
    // Accepts every method and ignores the peer, so the outcome of a request depends on the Answer
    // alone.
    struct Service final : platform::IpcService {
        explicit Service(Answer a) : answer(std::move(a)) {}
        bool exportsMethod(platform::IpcMethod) const override { return true; }
        void handle(platform::IpcMethod, IpcBytes payload, const platform::IpcPeer&,
                    platform::IpcReplySender reply) override {
            // Ownership of the reply sender passes to the test's function, which may send through
            // it or let it go unused.
            answer(std::move(payload), std::move(reply));
        }
        Answer answer;
    };

    testing::TempDir folder_;
    std::shared_ptr<Service> service_;
    // Declared last and so destroyed first, which takes the listener down while the service and
    // the folder still exist.
    std::unique_ptr<platform::IpcListener> listener_;
};

// Fixes the order of the checks with a request that is wrong in itself: first the thread, then the
// timeout, and the encoding last. Each step puts one more thing right and expects the next
// complaint.
TEST(SendOverXPCTest, TheMainThreadAndABadTimeoutAreRefusedFirst) {
    PerformanceCommandRequest unencodable = flushRequest();
    // The byte 0xff cannot occur in UTF-8 text, which makes the request impossible to encode.
    unencodable.commandPath = "\xff";
    // On the main thread nothing else is looked at, not even whether it can be encoded.
    EXPECT_EQ(clientFailure([&] {
                  PerformancePrivilegedOperationClient::sendOverXPC(unencodable, kService, 30);
              }),
              std::make_pair(ClientError::Case::invalidExecutionContext,
                             std::string("Privileged XPC calls must run off the main thread.")));
    // NaN is in the list because every ordered comparison with it is false: a check written as
    // "timeout <= 0" would let it through, while "not greater than zero" catches it.
    for (const double timeout : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(offMain([&] {
                      return clientFailure([&] {
                          PerformancePrivilegedOperationClient::sendOverXPC(unencodable, kService,
                                                                            timeout);
                      });
                  }),
                  std::make_pair(ClientError::Case::invalidConfiguration,
                                 std::string("Privileged XPC timeout must be positive.")));
    }
    // With the thread and the timeout in order the encoding is reached and fails. This proves that
    // the request really was unusable in the refusals above.
    EXPECT_THROW(offMain([&] {
                     PerformancePrivilegedOperationClient::sendOverXPC(unencodable, kService, 1);
                 }),
                 Error);
}

TEST(SendOverXPCTest, ASilentServerRunsIntoTheDeadlineAndSaysHowLongItWaited) {
    // The reply sender is destroyed unused when the function returns. The client has to run into
    // its own deadline all the same and report a timeout, not a lost connection.
    const ScriptedServer silent([](IpcBytes, platform::IpcReplySender) {});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(offMain([&] {
                  return clientFailure([&] {
                      PerformancePrivilegedOperationClient::sendOverXPC(flushRequest(), kService,
                                                                        0.2, silent.endpoint());
                  });
              }),
              std::make_pair(ClientError::Case::timeout,
                             std::string("Privileged helper timed out after 0.2 seconds.")));
    // A loose bound on a wait of 0.2 seconds: it leaves room for a slow machine and still catches
    // a call that ignores its deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Whole seconds keep one decimal, so 30 reads as "30.0", while 2.5 is shown as it is.
    EXPECT_EQ(PerformancePrivilegedOperationClient::timeoutMessage(30),
              "Privileged helper timed out after 30.0 seconds.");
    EXPECT_EQ(PerformancePrivilegedOperationClient::timeoutMessage(2.5),
              "Privileged helper timed out after 2.5 seconds.");
}

TEST(SendOverXPCTest, EachKindOfReplyBecomesAResponseOrItsError) {
    const ScriptedServer echo([](IpcBytes payload, platform::IpcReplySender reply) {
        // Reads the payload in place without a copy, which holds because the bytes live until this
        // function returns. Decoding and encoding here use the shared format, so the round trip
        // covers both directions of it.
        const auto request = PerformancePrivilegedOperationXPC::decodeRequest(
            std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
        const std::string answer = PerformancePrivilegedOperationXPC::encode(answerTo(request));
        reply.send(IpcBytes(answer.begin(), answer.end()));
    });
    const auto request = flushRequest();
    EXPECT_EQ(offMain([&] {
                  return PerformancePrivilegedOperationClient::sendOverXPC(request, kService, 5,
                                                                           echo.endpoint());
              }),
              answerTo(request));

    struct Case {
        IpcReply reply;
        ClientError::Case errorCase;
        std::string message;
    };
    // A remote error hands its text on unchanged, without its domain or code. A reply that carries
    // no data at all is a mismatch, with a text supplied by the client.
    const Case cases[] = {
        {platform::IpcRemoteError{"NSCocoaErrorDomain", 4097, "The connection was interrupted."},
         ClientError::Case::helperUnavailable, "The connection was interrupted."},
        {std::monostate{}, ClientError::Case::responseMismatch,
         "Privileged helper returned an empty response."},
    };
    for (const auto& c : cases) {
        // Capturing the case by reference is fine, as the server is destroyed at the end of each
        // pass, before the table it reads from.
        const ScriptedServer server(
            [&](IpcBytes, platform::IpcReplySender reply) { reply.send(c.reply); });
        EXPECT_EQ(offMain([&] {
                      return clientFailure([&] {
                          PerformancePrivilegedOperationClient::sendOverXPC(request, kService, 5,
                                                                            server.endpoint());
                      });
                  }),
                  std::make_pair(c.errorCase, c.message));
    }

    // Zero bytes are data, and fail as data that does not decode.
    const ScriptedServer empty(
        [](IpcBytes, platform::IpcReplySender reply) { reply.send(IpcBytes{}); });
    // A decoding error is not a client error, so clientFailure would let it pass; the type is
    // checked directly instead.
    EXPECT_THROW(offMain([&] {
                     PerformancePrivilegedOperationClient::sendOverXPC(request, kService, 5,
                                                                       empty.endpoint());
                 }),
                 PerformanceDecodingError);
}

TEST(SendOverXPCTest, NoServerOrAServerOfTheWrongUserIsUnavailable) {
    // If a request did get through, the failure is recorded and a reply is still sent, so the
    // client would not sit out its five seconds.
    const ScriptedServer server([](IpcBytes, platform::IpcReplySender reply) {
        ADD_FAILURE() << "a request reached a server that is not trusted";
        reply.send(std::monostate{});
    });
    // The product expects root; this server runs as this test's user, and is refused
    // before the request is sent, whatever it would say of itself.
    auto wrongUser = server.endpoint();
    // Changes what the client expects, not the server, which still runs as the current user.
    wrongUser.serverUid = ::geteuid() + 1;
    const auto [errorCase, message] = offMain([&] {
        return clientFailure([&] {
            PerformancePrivilegedOperationClient::sendOverXPC(flushRequest(), kService, 5,
                                                              wrongUser);
        });
    });
    EXPECT_EQ(errorCase, ClientError::Case::helperUnavailable);
    EXPECT_NE(message.find("does not run as user"), std::string::npos) << message;

    // An empty folder has no socket to connect to. Only the case is compared here, not the wording
    // of the message.
    testing::TempDir nothing;
    EXPECT_EQ(offMain([&] {
                  return clientFailure([&] {
                             PerformancePrivilegedOperationClient::sendOverXPC(
                                 flushRequest(), kService, 5, {nothing.path(), ::geteuid()});
                         })
                      .first;
              }),
              ClientError::Case::helperUnavailable);
}

}  // namespace
}  // namespace brivane
