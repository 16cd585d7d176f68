/*
 * Turns the arguments into at most one self-test, and that test's result into lines and an exit
 * status. firstLaunchSwitch picks the switch, runLaunchSwitch calls the matching function in
 * LaunchSelfTests, and the outcome builders format the failures it returns. The finished outcome
 * goes back to the caller, which has the lines and the status to act on.
 */
#include "app/core/launch_switches.h"

#include <cstdio>
#include <cstdlib>

#include "app/core/launch_options.h"

namespace brivane {

namespace {

// The names as printed, without the leading dashes of the options.
constexpr const char* kPerformanceSafetyName = "brivane-performance-safety-validation";
constexpr const char* kUniversalBinaryName = "brivane-universal-binary-validation";
constexpr const char* kCrashSimulationName = "brivane-junk-wal-crashsim";

std::string resultLine(const char* name, bool passed) {
    return std::string(name) + (passed ? ": PASS" : ": FAIL");
}

}  // namespace

// The order of these checks decides, not the order of the arguments: with the crash simulation
// given first and the universal-binary switch second, the universal-binary one is returned.
std::optional<LaunchSwitch> firstLaunchSwitch(const std::vector<std::string>& arguments) {
    if (hasLaunchOption(arguments, kPerformanceSafetyValidationOption)) {
        return LaunchSwitch::performanceSafetyValidation;
    }
    if (hasLaunchOption(arguments, kUniversalBinaryValidationOption)) {
        return LaunchSwitch::universalBinaryValidation;
    }
    if (hasLaunchOption(arguments, kJunkWalCrashSimulationOption)) {
        return LaunchSwitch::junkWalCrashSimulation;
    }
    return std::nullopt;
}

LaunchSwitchOutcome performanceSafetyValidationOutcome(
    const PerformanceSafetyValidationFailures& failures) {
    LaunchSwitchOutcome outcome;
    // One entry in either list is enough for FAIL and status 1.
    const bool passed = failures.policy.empty() && failures.execution.empty();
    outcome.lines.push_back(resultLine(kPerformanceSafetyName, passed));
    for (const auto& failure : failures.policy) {
        outcome.lines.push_back("policy." + failure.name + ": expected=" + failure.expected +
                                " actual=" + failure.actual);
    }
    for (const auto& failure : failures.execution) {
        outcome.lines.push_back("execution." + failure.name + ": " + failure.reason);
    }
    outcome.exitStatus = passed ? 0 : 1;
    return outcome;
}

LaunchSwitchOutcome universalBinaryValidationOutcome(const std::vector<std::string>& failures) {
    LaunchSwitchOutcome outcome;
    outcome.lines.push_back(resultLine(kUniversalBinaryName, failures.empty()));
    // These messages follow the result line as they are, with no prefix added.
    outcome.lines.insert(outcome.lines.end(), failures.begin(), failures.end());
    outcome.exitStatus = failures.empty() ? 0 : 1;
    return outcome;
}

LaunchSwitchOutcome runLaunchSwitch(LaunchSwitch launchSwitch, const LaunchSelfTests& tests) {
    switch (launchSwitch) {
        case LaunchSwitch::performanceSafetyValidation:
            // Calling an empty std::function throws, so each case tests its function first. Here
            // the missing test becomes a single execution failure, which prints as a FAIL line and
            // an "execution.selftest: " line with status 1.
            if (!tests.performanceSafetyValidation) {
                return performanceSafetyValidationOutcome(
                    {{},
                     {{"selftest", "the performance safety self-test is not part of this build"}}});
            }
            return performanceSafetyValidationOutcome(tests.performanceSafetyValidation());
        case LaunchSwitch::universalBinaryValidation:
            if (!tests.universalBinaryValidation) {
                return universalBinaryValidationOutcome(
                    {"selftest: the universal-binary self-test is not part of this build"});
            }
            return universalBinaryValidationOutcome(tests.universalBinaryValidation());
        case LaunchSwitch::junkWalCrashSimulation:
            // The simulation has no failure list to format, so its two lines and status 1 are
            // built directly.
            if (!tests.simulateJunkWalCrash) {
                return {{resultLine(kCrashSimulationName, false),
                         "journal: the junk removal journal is not part of this build"},
                        1};
            }
            tests.simulateJunkWalCrash();
            // The simulation kills the process; coming back would leave a journal that
            // claims a crash that never happened.
            std::fputs("unreachable after SIGKILL\n", stderr);
            std::abort();
    }
    // Reached only by a value outside the enum; status 1 keeps it from passing as a success.
    return {{}, 1};
}

}  // namespace brivane
