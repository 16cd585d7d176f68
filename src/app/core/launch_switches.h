// The three self-test launch switches: each runs one headless test before any window
// exists and ends the process. The tests belong to their features, which plug them into
// LaunchSelfTests; a switch whose test is not plugged in fails plainly instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivane {

enum class LaunchSwitch {
    performanceSafetyValidation,
    universalBinaryValidation,
    junkWalCrashSimulation,
};

// The first switch present, in the order above.
std::optional<LaunchSwitch> firstLaunchSwitch(const std::vector<std::string>& arguments);

// The failures of the performance safety self-test, with each decision by its case name.
struct PerformanceSafetyValidationFailures {
    struct Policy {
        std::string name;
        std::string expected;
        std::string actual;
    };
    struct Execution {
        std::string name;
        std::string reason;
    };
    std::vector<Policy> policy;
    std::vector<Execution> execution;
};

struct LaunchSelfTests {
    std::function<PerformanceSafetyValidationFailures()> performanceSafetyValidation;
    // The failure messages; none means the test passed.
    std::function<std::vector<std::string>()> universalBinaryValidation;
    // Writes its journal events and kills the process; never returns.
    std::function<void()> simulateJunkWalCrash;
};

// What a switch prints, line by line, and the status the process ends with.
struct LaunchSwitchOutcome {
    std::vector<std::string> lines;
    int exitStatus = 0;
};

LaunchSwitchOutcome performanceSafetyValidationOutcome(
    const PerformanceSafetyValidationFailures& failures);
LaunchSwitchOutcome universalBinaryValidationOutcome(const std::vector<std::string>& failures);

// Runs the switch's test and returns what to print. A crash simulation that works never
// comes back; one that is missing gives its FAIL lines.
LaunchSwitchOutcome runLaunchSwitch(LaunchSwitch launchSwitch, const LaunchSelfTests& tests);

}  // namespace brivane
