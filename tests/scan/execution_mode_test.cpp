/*
 * Tests how the command line selects a run mode and how a scoped object replaces the process-wide
 * mode for a while.
 */
#include "scan/execution_mode.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

TEST(ExecutionMode, OnlyTheWholeArgumentSwitchesDryRunOn) {
    struct Case {
        std::vector<std::string> arguments;
        bool expected;
    };
    const Case cases[] = {
        {{"brivane"}, false},
        {{"brivane", "--brivane-dry-run"}, true},
        {{"brivane", "--other", "--brivane-dry-run", "x"}, true},
        {{"brivane", "--brivane-dry-run=1"}, false},
        {{"brivane", "--brivane-dry-run "}, false},
        {{"brivane", "-brivane-dry-run"}, false},
    };
    for (const auto& c : cases) {
        // Both functions get the same rows, so the flag test and the mode cannot drift apart:
        // "--brivane-dry-run=1" must give false and live.
        EXPECT_EQ(argumentsRequestDryRun(c.arguments), c.expected) << c.arguments.back();
        EXPECT_EQ(executionModeForArguments(c.arguments),
                  c.expected ? ExecutionMode::dryRun : ExecutionMode::live)
            << c.arguments.back();
    }
}

TEST(ExecutionMode, ATestReplacesTheProcessWideModeForItsScope) {
    const ExecutionMode launched = processExecutionMode();
    {
        const ScopedExecutionMode dryRun(ExecutionMode::dryRun);
        EXPECT_TRUE(isDryRun());
        {
            const ScopedExecutionMode live(ExecutionMode::live);
            EXPECT_EQ(processExecutionMode(), ExecutionMode::live);
        }
        // Leaving the inner scope brings back the mode it replaced, dryRun, and not the one the
        // process was launched with.
        EXPECT_EQ(processExecutionMode(), ExecutionMode::dryRun);
    }
    EXPECT_EQ(processExecutionMode(), launched);
}

}  // namespace
}  // namespace brivane
