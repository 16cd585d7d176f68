/*
 * Drives the connection planning and preparation of the privileged helper with a fake installer,
 * so nothing is registered with the system. The fake is built from the state it reports first, the
 * state after registering, a registration error and the bundle errors. A plan turns state and
 * bundle errors into one action and message. Preparation makes such a plan, registers if the plan
 * says so, then plans again, and its outcome follows from where that leaves the helper. The fake
 * counts registrations, so the cases check attempts as well as results.
 */
#include "performance/client/performance_privileged_helper_preparation.h"

#include <gtest/gtest.h>

#include "client_test_support.h"

namespace brivane {
namespace {

using client_test::FakeInstaller;
using client_test::helperState;
using Action = PerformancePrivilegedHelperConnectionAction;
using PreparationOutcome = PerformancePrivilegedHelperPreparationOutcome;
using Plan = PerformancePrivilegedHelperConnectionPlan;
using Status = PerformancePrivilegedHelperStatus;

// Used both as the error the fake reports and as the tail of the expected message, so the cases
// also check that the error text is passed on unchanged.
const std::string kPreparationMissingHelper =
    "Missing executable helper at "
    "Contents/Library/LaunchServices/com.brivane.performance.privileged-helper.";

// Bundle errors are looked at before the status: an enabled helper in an unsound bundle gives
// repairBundle, not connect. With a sound bundle notRegistered and notFound lead to the same
// action and text.
TEST(ConnectionPlanTest, TheBundleOutranksEveryStatusThenTheStatusDecides) {
    struct Case {
        Status status;
        bool bundleSound;
        Action action;
        // The state's own "status text" shows up for the unavailable status and in front of bundle
        // errors; the other rows expect a fixed sentence in its place.
        std::string message;
    };
    const Case cases[] = {
        {Status::enabled, true, Action::connect, "Privileged helper is ready for XPC."},
        {Status::notRegistered, true, Action::registerHelper,
         "Privileged helper is bundled and can be registered."},
        {Status::notFound, true, Action::registerHelper,
         "Privileged helper is bundled and can be registered."},
        {Status::requiresApproval, true, Action::approveInSystemSettings,
         "Privileged helper requires approval in System Settings."},
        {Status::unavailable, true, Action::unavailable, "status text"},
        {Status::enabled, false, Action::repairBundle,
         "status text Bundle validation failed: " + kPreparationMissingHelper},
        {Status::requiresApproval, false, Action::repairBundle,
         "status text Bundle validation failed: " + kPreparationMissingHelper},
    };
    for (const auto& c : cases) {
        // The second and third arguments, the state after registering and the registration error,
        // stay empty because this test asks for no registration.
        const FakeInstaller installer(
            helperState(c.status, "status text"), std::nullopt, std::nullopt,
            c.bundleSound ? std::vector<std::string>{} : std::vector<std::string>{kPreparationMissingHelper});
        const Plan plan = Plan::make(installer, "/Applications/Brivane.app");
        // The trace names the status alone, so the two rows for enabled, and the two for
        // requiresApproval, are told apart by the expected action in the failure text.
        SCOPED_TRACE(std::string(rawValue(c.status)));
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.message(), c.message);
    }
    // The raw value is "register" although the enumerator is registerHelper, and parsing it has to
    // lead back to the same enumerator.
    EXPECT_EQ(rawValue(Action::registerHelper), "register");
    EXPECT_EQ(performancePrivilegedHelperConnectionActionFromRawValue("register"),
              Action::registerHelper);

    // Bundle errors are joined by a single space. The "and" in the expected text belongs to the
    // second error, "and more", and is not added by the join.
    const PerformancePrivilegedHelperReadiness readiness{client_test::enabledState(),
                                                         {"missing helper", "and more"}};
    EXPECT_EQ(readiness.message(),
              "Privileged helper is enabled. Bundle validation failed: missing helper and more");
}

TEST(PreparationTest, RegistersOnlyWhenDueExactlyOnceAndPlansAgain) {
    const auto approval = helperState(Status::requiresApproval, "requires approval");
    const auto notRegistered = helperState(Status::notRegistered, "not registered");
    struct Case {
        const char* name;
        FakeInstaller installer;
        PreparationOutcome outcome;
        Action initialAction;
        Action finalAction;
        int registerCalls;
    };
    // The outcome follows the state after registering, not the call itself. One registration ends
    // as ready when the helper is then enabled, and as registered when it still waits for
    // approval. In "deniedPending" the call fails, but the helper has moved on to
    // requiresApproval, so the error is not passed on.
    Case cases[] = {
        {"ready", FakeInstaller(client_test::enabledState()), PreparationOutcome::ready, Action::connect,
         Action::connect, 0},
        {"register", FakeInstaller(notRegistered, approval), PreparationOutcome::registered,
         Action::registerHelper, Action::approveInSystemSettings, 1},
        {"notFound", FakeInstaller(helperState(Status::notFound, "not found"), approval),
         PreparationOutcome::registered, Action::registerHelper, Action::approveInSystemSettings, 1},
        {"registersEnabled", FakeInstaller(notRegistered, client_test::enabledState()),
         PreparationOutcome::ready, Action::registerHelper, Action::connect, 1},
        {"deniedPending", FakeInstaller(notRegistered, approval, "Operation not permitted"),
         PreparationOutcome::registered, Action::registerHelper, Action::approveInSystemSettings, 1},
        {"approval", FakeInstaller(approval), PreparationOutcome::requiresApproval,
         Action::approveInSystemSettings, Action::approveInSystemSettings, 0},
        {"invalidBundle",
         FakeInstaller(client_test::enabledState(), std::nullopt, std::nullopt, {kPreparationMissingHelper}),
         PreparationOutcome::invalidBundle, Action::repairBundle, Action::repairBundle, 0},
        {"unavailable", FakeInstaller(helperState(Status::unavailable, "unavailable")),
         PreparationOutcome::unavailable, Action::unavailable, Action::unavailable, 0},
    };
    // The loop variable is not const, because preparation changes the installer it is given and
    // the counter checked below sits in that same object.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = preparePrivilegedHelper(c.installer, "/Applications/Brivane.app");
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.initialPlan.action, c.initialAction);
        EXPECT_EQ(result.finalPlan.action, c.finalAction);
        EXPECT_EQ(c.installer.registerCalls, c.registerCalls);
        // With no registration nothing can have changed in between, so the two plans must match as
        // a whole and not just in their action.
        if (c.registerCalls == 0) {
            EXPECT_EQ(result.finalPlan, result.initialPlan);
        }
    }
}

// With no second state the fake still reports notRegistered after the failed call, which is what
// sets this apart from "deniedPending" above. The count of one also shows that the failed attempt
// is not repeated.
TEST(PreparationTest, ARegistrationErrorThatLeavesTheHelperUnregisteredIsRethrown) {
    FakeInstaller installer(helperState(Status::notRegistered, "not registered"), std::nullopt,
                            "Privileged helper registration failed: denied");
    try {
        preparePrivilegedHelper(installer, "/Applications/Brivane.app");
        FAIL() << "the error was dropped";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "Privileged helper registration failed: denied");
    }
    EXPECT_EQ(installer.registerCalls, 1);
}

}  // namespace
}  // namespace brivane
