/*
 * Checks how one diagnostic run turns a helper's state and its reply into an outcome and a
 * message, and how the default client factory and the request timeouts behave. A run first
 * prepares the helper through the installer, and only a ready helper gets a client built and a
 * health check sent. The fake installer decides how preparation ends, and the answering() factory
 * decides the reply, so no real helper is contacted. Delivery failures come back as outcomes,
 * while a registration error leaves run() as an exception.
 */
#include "performance/client/performance_privileged_helper_diagnostics.h"

#include <gtest/gtest.h>

#include <future>

#include "client_test_support.h"
#include "performance/client/performance_privileged_helper_gate.h"

namespace brivane {
namespace {

using client_test::FakeInstaller;
using client_test::helperState;
using ClientError = PerformancePrivilegedClientError;
using Outcome = PerformancePrivilegedHelperDiagnosticOutcome;
using Status = PerformancePrivilegedHelperStatus;

// Just a label here: the fake installer does not look at the path, so nothing has to be installed
// there.
const std::string kBundle = "/Applications/Brivane.app";
const std::string kMissingHelper =
    "Missing executable helper at "
    "Contents/Library/LaunchServices/com.brivane.performance.privileged-helper.";

// Protocol 2 and this identifier are what the health check accepts; the failing cases below start
// from this value and spoil one part of it.
PerformancePrivilegedHelperMetadata goodMetadata() {
    return {2, "com.brivane.performance.privileged-helper", "0.2.6", "8", "/helper", 0, 42};
}

// A factory whose client answers the health check with what `shape` makes of a good reply.
PerformancePrivilegedHelperDiagnostics::ClientFactory answering(
    std::function<void(PerformancePrivilegedResponse&)> shape, int* built = nullptr) {
    // The count goes through a pointer because the factory is copied into a std::function. The
    // pointed-to int must outlive the factory, and null means nobody is counting.
    return [shape, built](auto, const std::string&, double) {
        if (built != nullptr)
            ++*built;
        return PerformancePrivilegedOperationClient{[shape](const PerformanceCommandRequest& r) {
            // Echoes the request's own ID and capability with termination status 0 and empty
            // output, so an untouched reply is a healthy one. The shape function runs last and can
            // override any of it.
            PerformancePrivilegedResponse response{
                r.requestID, r.operation.capability(), 0, "", "", goodMetadata()};
            shape(response);
            return response;
        }};
    };
}

// Each case changes a good reply in one respect, and the expected message shows which check caught
// it.
TEST(DiagnosticsTest, EveryOutcomeOfAHelperThatAnswers) {
    struct Case {
        const char* name;
        std::function<void(PerformancePrivilegedResponse&)> shape;
        Outcome outcome;
        std::string message;
    };
    // Helper output becomes the message when there is some; otherwise a fixed sentence is used.
    // The quiet and failedQuietly cases cover that fallback for success and for failure.
    const Case cases[] = {
        {"healthy", [](auto& r) { r.standardOutput = "helper-health-ok protocol=2 identifier=x"; },
         Outcome::healthy, "helper-health-ok protocol=2 identifier=x"},
        {"quiet", [](auto&) {}, Outcome::healthy, "Privileged helper is healthy."},
        {"noMetadata", [](auto& r) { r.helperMetadata.reset(); }, Outcome::incompatibleVersion,
         "Privileged helper did not return version metadata."},
        {"oldProtocol",
         [](auto& r) {
             // Both the protocol and the identifier are wrong here, yet the expected message names
             // the protocol. This pins the order: protocol first, then identifier.
             r.helperMetadata->protocolVersion = 1;
             r.helperMetadata->helperIdentifier = "other";
         },
         Outcome::incompatibleVersion, "Privileged helper protocol mismatch. app=2 helper=1"},
        {"foreign", [](auto& r) { r.helperMetadata->helperIdentifier = "com.example.helper"; },
         Outcome::incompatibleVersion,
         "Privileged helper identifier mismatch. expected=com.brivane.performance.privileged-"
         "helper actual=com.example.helper"},
        {"failed",
         [](auto& r) {
             // A nonzero status with good metadata is the helper's own failure, not a version
             // problem, and its standard error is passed on as the message.
             r.terminationStatus = 1;
             r.standardError = "no health";
         },
         Outcome::helperFailed, "no health"},
        {"failedQuietly", [](auto& r) { r.terminationStatus = 1; }, Outcome::helperFailed,
         "Privileged helper health check failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PerformancePrivilegedHelperDiagnostics diagnostics{
            std::make_shared<FakeInstaller>(client_test::enabledState()), answering(c.shape)};
        const auto result = diagnostics.run(kBundle, 10);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.message, c.message);
        // The reply is kept even when it is judged bad, so a caller can still look at what the
        // helper sent.
        EXPECT_TRUE(result.response.has_value());
        EXPECT_EQ(result.preparation.outcome, PerformancePrivilegedHelperPreparationOutcome::ready);
    }
}

// Covers the ways preparation can end short of ready. Each has its own outcome, and none may lead
// to a client being built.
TEST(DiagnosticsTest, AHelperThatIsNotReadyIsNeverAsked) {
    const auto approval = helperState(Status::requiresApproval, "requires approval");
    struct Case {
        const char* name;
        std::shared_ptr<FakeInstaller> installer;
        Outcome outcome;
        std::string message;
    };
    // In the first case the helper starts as notRegistered and registering moves it to
    // requiresApproval, so its message has two sentences: the request that was made, then what is
    // still needed. The second case starts at requiresApproval and gets the second sentence alone.
    const Case cases[] = {
        {"registered",
         std::make_shared<FakeInstaller>(helperState(Status::notRegistered, "not registered"),
                                         approval),
         Outcome::registered,
         "Privileged helper registration was requested. Privileged helper requires approval in "
         "System Settings."},
        {"approval", std::make_shared<FakeInstaller>(approval), Outcome::requiresApproval,
         "Privileged helper requires approval in System Settings."},
        {"invalidBundle",
         std::make_shared<FakeInstaller>(client_test::enabledState(), std::nullopt, std::nullopt,
                                         std::vector<std::string>{kMissingHelper}),
         Outcome::invalidBundle,
         "Privileged helper is enabled. Bundle validation failed: " + kMissingHelper},
        {"unavailable",
         std::make_shared<FakeInstaller>(
             helperState(Status::unavailable, "Privileged helper status is unavailable.")),
         Outcome::unavailable, "Privileged helper status is unavailable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so each case counts from zero, and before the diagnostics,
        // whose factory keeps a pointer to it.
        int built = 0;
        const PerformancePrivilegedHelperDiagnostics diagnostics{c.installer,
                                                                 answering([](auto&) {}, &built)};
        const auto result = diagnostics.run(kBundle, 10);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.message, c.message);
        EXPECT_FALSE(result.response.has_value());
        // Stronger than a missing response: the factory was not even called.
        EXPECT_EQ(built, 0);
    }
}

TEST(DiagnosticsTest, ADeliveryFailureIsAnOutcomeAndARegistrationErrorIsThrown) {
    const PerformancePrivilegedHelperDiagnostics diagnostics{
        std::make_shared<FakeInstaller>(client_test::enabledState()),
        [](auto, const std::string&, double timeout) {
            // Throws from the transport with the timeout the factory was given. The 10 passed to
            // run() must arrive unchanged for the message to read 10.0 seconds.
            return PerformancePrivilegedOperationClient{
                [timeout](const auto&) -> PerformancePrivilegedResponse {
                    throw ClientError::timeout(
                        PerformancePrivilegedOperationClient::timeoutMessage(timeout));
                }};
        }};
    const auto result = diagnostics.run(kBundle, 10);
    EXPECT_EQ(result.outcome, Outcome::xpcFailed);
    EXPECT_EQ(result.message, "Privileged helper timed out after 10.0 seconds.");
    EXPECT_FALSE(result.response);

    // No factory is passed, so the default one is in place. Registration fails during preparation,
    // and run() lets that error through instead of making it an outcome.
    const PerformancePrivilegedHelperDiagnostics refused{std::make_shared<FakeInstaller>(
        helperState(Status::notRegistered, "not registered"), std::nullopt, "denied")};
    EXPECT_THROW(refused.run(kBundle, 10), Error);
}

// Uses the real default factory, whose transport asks the installer about readiness before it
// connects.
TEST(ReadinessGateTest, ANotReadyHelperIsRefusedBeforeAnyConnection) {
    // A complete request, so a refusal comes from the helper's state. Its operation supplies the
    // capability named at the end of the expected error.
    const PerformanceCommandRequest flush{platform::Uuid::random(),
                                          PerformancePrivilegedOperation::flushDNS(),
                                          "/usr/bin/dscacheutil",
                                          {"-flushcache"},
                                          false};
    struct Case {
        std::shared_ptr<FakeInstaller> installer;
        std::string message;
    };
    const Case cases[] = {
        {std::make_shared<FakeInstaller>(
             helperState(Status::requiresApproval,
                         "Privileged helper requires user approval in System Settings.")),
         "Privileged helper requires user approval in System Settings."},
        {std::make_shared<FakeInstaller>(client_test::enabledState(), std::nullopt, std::nullopt,
                                         std::vector<std::string>{kMissingHelper}),
         "Privileged helper is enabled. Bundle validation failed: " + kMissingHelper},
    };
    for (const auto& c : cases) {
        // No server anywhere: had it tried to connect, the error would say so instead.
        const auto transport =
            PerformancePrivilegedHelperDiagnostics::defaultClientFactory(c.installer, kBundle, 1.0)
                .transport;
        try {
            // Runs the transport on another thread; get() rethrows its exception here, where the
            // catch below can check it.
            std::async(std::launch::async, [&] { return transport(flush); }).get();
            FAIL() << "the gate let the request through";
        } catch (const ClientError& error) {
            EXPECT_EQ(error.errorCase(), ClientError::Case::helperUnavailable);
            // The readiness message comes first, followed by the service, plist and capability, so
            // the error says which request was refused.
            EXPECT_EQ(error.description(),
                      c.message +
                          " service=com.brivane.performance.privileged-helper "
                          "plist=com.brivane.performance.privileged-helper.plist "
                          "capability=flushDNS");
        }
    }
}

TEST(ReadinessGateTest, CommandsGetADeadlineLongerThanTheHelpersOwnLimit) {
    const PerformancePrivilegedHelperGateOptions options;
    EXPECT_GT(options.commandTimeout, 120 + 5);
    const auto request = [](PerformancePrivilegedOperation operation) {
        // Only the ID and the operation are filled in; the timeouts expected below differ by
        // operation and by the caller's value.
        return PerformanceCommandRequest{platform::Uuid::random(), std::move(operation)};
    };
    using Op = PerformancePrivilegedOperation;
    // The health check and dumpBTM keep the caller's 30, but flushDNS is raised from 30 to 270. A
    // purge asked for with 600 keeps 600, so a longer wait is not cut down.
    EXPECT_EQ(performancePrivilegedRequestTimeout(request(Op::helperHealthCheck()), 30, options),
              30);
    EXPECT_EQ(performancePrivilegedRequestTimeout(request(Op::dumpBTM()), 30, options), 30);
    EXPECT_EQ(performancePrivilegedRequestTimeout(request(Op::flushDNS()), 30, options), 270);
    EXPECT_EQ(performancePrivilegedRequestTimeout(request(Op::purgeMemoryCache()), 600, options),
              600);
    // Still refused later, not lengthened into something valid.
    EXPECT_EQ(performancePrivilegedRequestTimeout(request(Op::flushDNS()), 0, options), 0);
}

}  // namespace
}  // namespace brivane
