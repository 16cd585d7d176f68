/*
 * Checks that a dry run is requested by an argument equal to the whole flag, and by none of the
 * near spellings tried here.
 */
#include "scan/dry_run.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

TEST(DryRun, OnlyTheWholeArgumentSwitchesItOn) {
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
        // Each row holds at least the program name, so back() has an element to print.
        EXPECT_EQ(argumentsRequestDryRun(c.arguments), c.expected) << c.arguments.back();
    }
}

}  // namespace
}  // namespace brivane
