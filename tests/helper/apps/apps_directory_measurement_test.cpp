#include "helper/apps/apps_directory_measurement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deep_tree.h"
#include "support/forked_child.h"

namespace brivane {
namespace {

std::string outcome(const AppsDirectoryMeasurementResult& result) {
    if (!result.measurement)
        return "failed: " + result.errorDescription;
    return "bytes=" + std::to_string(result.measurement->totalSize) +
           " files=" + std::to_string(result.measurement->itemCount);
}

// Running short of descriptors part-way never passes a smaller size off as the folder's:
// the folders above are let go and the walk goes on, or the measurement fails.
TEST(AppsDirectoryMeasurer, ATreeDeeperThanTheOpenFileLimitIsMeasuredWholeOrNotAtAll) {
    // 100 nested folders, within the depth limit, a file of 4 KiB in every tenth.
    const testing::ScopedDeepTree deep(100, 10, 4096);
    const std::int64_t allocated = 11 * 4096;  // whole blocks of 4 KiB files
    const std::string whole = "bytes=" + std::to_string(allocated) + " files=11";
    struct Case {
        const char* name;
        testing::ForkedChildSetup setup;
        std::string expected;
    };
    // A failed open, here first, so the sanitizer's first look at its error type (which
    // takes a descriptor) is not made in a child that has none to give.
    EXPECT_NE(outcome(AppsDirectoryMeasurer{}.measure(deep.root() + "/missing")), whole);
    for (const Case& c : std::vector<Case>{
             {"1024 open files", {std::nullopt, 1024, std::nullopt}, whole},
             {"16 open files", {std::nullopt, 16, std::nullopt}, whole},
             // The root and the folder it reads, each next one opened from the root.
             {"two to spare", {std::nullopt, std::nullopt, 2}, whole},
             // Opening the root from "/" holds two at each step: it fails, and says so.
             {"one to spare",
              {std::nullopt, std::nullopt, 1},
              "failed: Cannot open the folder " + deep.root() + ": Too many open files"},
         }) {
        const testing::ForkedChildResult child = testing::runInForkedChild(
            c.setup, [&] { return outcome(AppsDirectoryMeasurer{}.measure(deep.root())); });
        EXPECT_TRUE(child.exitedNormally) << c.name << ": " << child.output;
        EXPECT_EQ(child.output, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace brivane
