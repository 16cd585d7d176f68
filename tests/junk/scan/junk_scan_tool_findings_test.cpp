// The findings of the universal-binary and simulator-runtime tasks reach the junk
// findings through the engine's own predicates and checks.
#include <gtest/gtest.h>

#include "junk/binaries/universal_binary_scan_task.h"
#include "junk/scan/junk_scan_engine.h"
#include "junk/scan/junk_scan_fixture.h"
#include "junk/simulators/simulator_runtime_scan_task.h"
#include "support/app_bundle_fixture.h"

namespace brivane {
namespace {

class JunkToolFindingsTest : public testing::JunkScanTest {};

// A universal file: a 4096-byte x86_64 slice and an 8192-byte arm64 one.
void writeUniversal(const std::string& path) {
    // The two slices plus another 4096 bytes make 16384 in all. What the header does not overwrite
    // stays zero, so the file has its full length without real code in it.
    std::string bytes(4096 + 4096 + 8192, '\0');
    const unsigned char header[] = {
        0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0,    2, 0x01, 0, 0,    0x07, 0,    0, 0, 3,
        0,    0,    0x10, 0,    0, 0, 0x10, 0, 0,    0, 0,    12,   0x01, 0, 0, 0x0C,
        0,    0,    0,    0,    0, 0, 0x20, 0, 0,    0, 0x20, 0,    0,    0, 0, 12};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    testing::FixtureTree(platform::FileURL(path).deletingLastPathComponent().path())
        .file(platform::FileURL(path).lastPathComponent())
        .contents(bytes);
}

TEST_F(JunkToolFindingsTest, UniversalBinariesAndRuntimesSurviveTheEnginesChecks) {
    // The machine's architecture is pinned, so the result does not depend on the host: with x86_64
    // in use, the arm64 slice is the one to spare, hence the 8192 expected below.
    ScopedMachineArchitecture machine(UniversalBinaryArchitecture::x86_64);
    const std::string app = testing::writeAppBundle(
        systemPath("Applications"), "Tool.app", testing::infoWithIdentifier("com.example.tool"));
    writeUniversal(app + "/Contents/MacOS/Tool");
    root.dir().writeExecutable("usr/bin/xcrun", "#!/bin/sh\nexit 0\n");
    homeTree.folder("Library/Developer/CoreSimulator");
    const SimctlRunner runner = [](const std::vector<std::string>& arguments, double) {
        // A three-argument "runtime list" call is answered with one deletable runtime; other calls
        // succeed with empty output, so no real simulator tool decides the outcome.
        if (arguments.size() == 3 && arguments[0] == "runtime" && arguments[1] == "list")
            return SimctlResult{0, R"([{"identifier": "ios", "deletable": true, "sizeBytes": 99}])",
                                ""};
        return SimctlResult{0, "", ""};
    };
    // The engine takes a function that builds the tasks, and this one captures locals by
    // reference, so the engine must not outlive them.
    JunkScanEngine engine([&] {
        return std::vector<std::shared_ptr<ScanTask>>{
            std::make_shared<UniversalBinaryScanTask>(true, 1000, std::vector<std::string>{},
                                                      adapter),
            std::make_shared<SimulatorRuntimeScanTask>(SimulatorCleanupProvider(runner))};
    });
    const ScanEngineResult result = engine.runFullScan({}, ScanCancellationToken::make(), false);
    const ScanItem* binary = find(result.items, app + "/Contents/MacOS/Tool");
    // A missing item gives a null pointer, so the test has to stop here before reading through it.
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->size, 8192);
    EXPECT_EQ(binary->category, "Universal Binaries");
    const ScanItem* runtime = find(result.items, "/simruntime/ios");
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->semanticValue, "ios");
    // The runtime is listed as deletable, yet the finding must still arrive unselected.
    EXPECT_FALSE(runtime->isDefaultSelected);
}

}  // namespace
}  // namespace brivane
