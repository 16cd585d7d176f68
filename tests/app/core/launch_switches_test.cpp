/*
 * Covers the command line switches that run a self-test: choosing the switch from the arguments,
 * turning a test's result into printed lines and an exit status, and running a chosen switch with
 * its plugged-in test. An outcome begins with a line naming the switch and PASS or FAIL, followed
 * by the details of failures; the status is 0 for a pass and 1 for a failure.
 */
#include "app/core/launch_switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivane {
namespace {

// Priority belongs to the switches, not to their place on the command line: with crash, universal
// and performance given in that order, performance still wins. An argument with a suffix or an
// extra dash is no match and does not block a later exact one, so performance with "=1" followed
// by crash selects crash.
TEST(LaunchSwitches, TheFirstWholeSwitchInTheirOrderRuns) {
    const std::string performance = "--brivane-performance-safety-validation";
    const std::string universal = "--brivane-universal-binary-validation";
    const std::string crash = "--brivane-junk-wal-crashsim";
    const struct {
        std::vector<std::string> arguments;
        std::optional<LaunchSwitch> expected;
    } cases[] = {
        {{"brivane"}, std::nullopt},
        {{"brivane", crash, universal, performance}, LaunchSwitch::performanceSafetyValidation},
        {{"brivane", crash, universal}, LaunchSwitch::universalBinaryValidation},
        {{"brivane", crash}, LaunchSwitch::junkWalCrashSimulation},
        {{"brivane", performance + "=1", crash + "=yes", universal + "x"}, std::nullopt},
        {{"brivane", "-" + crash}, std::nullopt},
        {{"brivane", performance + "=1", crash}, LaunchSwitch::junkWalCrashSimulation},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstLaunchSwitch(c.arguments), c.expected);
    }
}

TEST(LaunchSwitches, PerformanceSelfTestPrintsPolicyLinesBeforeExecutionLines) {
    const auto passed = performanceSafetyValidationOutcome({});
    EXPECT_EQ(passed.lines,
              std::vector<std::string>{"brivane-performance-safety-validation: PASS"});
    EXPECT_EQ(passed.exitStatus, 0);

    // The first list holds policy mismatches as name, expected and actual; the second holds
    // execution failures as name and message. Each kind gets its own prefix in the output.
    const auto failed =
        performanceSafetyValidationOutcome({{{"launchd.apple", "blocked", "allowManual"},
                                             {"login.sync", "requiresConfirmation", "allowAuto"}},
                                            {{"xpc.codec", "round trip lost the request"}}});
    EXPECT_EQ(failed.lines, (std::vector<std::string>{
                                "brivane-performance-safety-validation: FAIL",
                                "policy.launchd.apple: expected=blocked actual=allowManual",
                                "policy.login.sync: expected=requiresConfirmation actual=allowAuto",
                                "execution.xpc.codec: round trip lost the request"}));
    EXPECT_EQ(failed.exitStatus, 1);
}

TEST(LaunchSwitches, UniversalBinarySelfTestPrintsEachFailure) {
    EXPECT_EQ(universalBinaryValidationOutcome({}).lines,
              std::vector<std::string>{"brivane-universal-binary-validation: PASS"});
    // Failure texts are printed as given, without a prefix and in their order.
    const auto failed = universalBinaryValidationOutcome({"fixture: lipo is missing", "second"});
    EXPECT_EQ(failed.lines, (std::vector<std::string>{"brivane-universal-binary-validation: FAIL",
                                                      "fixture: lipo is missing", "second"}));
    EXPECT_EQ(failed.exitStatus, 1);
}

TEST(LaunchSwitches, ASwitchWhoseTestIsMissingFailsPlainly) {
    // No test is plugged in, so each switch must report a failure; silence or a zero status could
    // be mistaken for a pass.
    const LaunchSelfTests none;
    const struct {
        LaunchSwitch launchSwitch;
        const char* firstLine;
    } cases[] = {
        {LaunchSwitch::performanceSafetyValidation, "brivane-performance-safety-validation: FAIL"},
        {LaunchSwitch::universalBinaryValidation, "brivane-universal-binary-validation: FAIL"},
        {LaunchSwitch::junkWalCrashSimulation, "brivane-junk-wal-crashsim: FAIL"},
    };
    for (const auto& c : cases) {
        const auto outcome = runLaunchSwitch(c.launchSwitch, none);
        ASSERT_EQ(outcome.lines.size(), 2u);
        EXPECT_EQ(outcome.lines[0], c.firstLine);
        EXPECT_NE(outcome.lines[1].find("not part of this build"), std::string::npos);
        EXPECT_EQ(outcome.exitStatus, 1);
    }

    LaunchSelfTests plugged;
    // An empty list means no failures, so the plugged test yields status 0. The other two stay
    // unset, which shows that a switch needs only its own test.
    plugged.universalBinaryValidation = [] { return std::vector<std::string>{}; };
    EXPECT_EQ(runLaunchSwitch(LaunchSwitch::universalBinaryValidation, plugged).exitStatus, 0);
}

}  // namespace
}  // namespace brivane
