/*
 * Runs the whole validation against scripted tools and checks the list of failure messages it
 * returns, where an empty list means a pass. SetUp writes the scripts into a scoped root and
 * stores their paths in the tools struct that each test hands to the validation. Tests then change
 * one condition: a tool path, a flag file read by the codesign script, or the execution mode.
 * TMPDIR points at a private folder, so some tests can also check that nothing stays behind.
 */
#include "junk/binaries/universal_binary_validation.h"

#include <gtest/gtest.h>

#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "scan/execution_mode.h"
#include "support/temp_dir.h"
#include "universal_fixture.h"

namespace brivane {
namespace {

using namespace testing;

// Stand-ins for the developer tools this platform lacks: an xcrun whose clang builds the
// two-architecture program as object files joined by llvm-lipo (linking needs the macOS
// SDK), and a codesign that signs and verifies whatever it is given.
class ValidationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!llvmLipo() || !clangForMachO())
            GTEST_SKIP()
                << "clang and llvm-lipo are not installed (scripts/bootstrap installs them)";
        const std::string clang = *clangForMachO();
        const std::string lipo = *llvmLipo();
        // The script depends on argument positions: the eighth must be a path in a writable work
        // folder and the tenth the output file. The braces in ${10} matter, since a shell reads
        // $10 as $1 followed by 0.
        tools.xcrunPath = root.dir().writeExecutable(
            "usr/bin/xcrun",
            "#!/bin/sh\n"
            "out=\"${10}\"; dir=$(dirname \"$8\")\n"
            "echo 'int fixture_main(void) { return 0; }' > \"$dir/stub.c\"\n" +
                clang +
                " -target x86_64-apple-macos11 -c \"$dir/stub.c\" -o \"$dir/x.o\" || exit 1\n" +
                clang +
                " -target arm64-apple-macos11 -c \"$dir/stub.c\" -o \"$dir/a.o\" || exit 1\n" +
                lipo + " -create \"$dir/x.o\" \"$dir/a.o\" -output \"$out\"\n");
        tools.thinning.lipoPath = lipo;
        // The flag file is looked up at each call, so a test can make --verify fail after SetUp
        // has run. Signing calls still exit 0.
        tools.thinning.codesignPath = root.dir().writeExecutable(
            "usr/bin/codesign", "#!/bin/sh\n[ \"$1\" = --verify ] && [ -e '" + flags.path() +
                                    "/fail' ] && exit 1\nexit 0\n");
    }
    std::vector<std::string> leftovers() const {
        return platform::directoryEntryNames(temporary.path()).value_or(std::vector<std::string>{});
    }

    ScopedSystemRoot root;
    ScopedHome home;
    TempDir temporary;
    TempDir flags;
    // Must stay below temporary: members are initialized in declaration order, and this one reads
    // its path.
    ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.path()};
    ScopedMachineArchitecture machine{UniversalBinaryArchitecture::x86_64};
    ScopedExecutionMode live{ExecutionMode::live};
    UniversalBinaryValidationTools tools;
};

TEST_F(ValidationTest, PassesWithWorkingToolsAndCleansUp) {
    EXPECT_EQ(universalBinaryValidationFailures(tools), std::vector<std::string>{});
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ValidationTest, MissingDeveloperToolsGiveOneFixtureMessage) {
    tools.xcrunPath = root.path() + "/usr/bin/not-xcrun";
    const auto failures = universalBinaryValidationFailures(tools);
    ASSERT_EQ(failures.size(), 1u);
    // The expected text names /usr/bin/xcrun, not the not-xcrun path set above.
    EXPECT_TRUE(failures[0].starts_with("fixture: /usr/bin/xcrun: ")) << failures[0];
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ValidationTest, FailingSignatureEndsWithTheCommandLine) {
    flags.write("fail", "");
    const auto failures = universalBinaryValidationFailures(tools);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("fixture: /usr/bin/codesign --verify --deep --strict "))
        << failures[0];
}

TEST_F(ValidationTest, DryRunNeverPasses) {
    ScopedExecutionMode dry(ExecutionMode::dryRun);
    const auto failures = universalBinaryValidationFailures(tools);
    // Two or more, because the first and last messages are checked separately below.
    ASSERT_GE(failures.size(), 2u);
    EXPECT_TRUE(failures.back().starts_with("fixture: Backup file not found: ")) << failures.back();
    EXPECT_EQ(failures[0].rfind("receipt.originalSHA256: expected ", 0), 0u) << failures[0];
}

}  // namespace
}  // namespace brivane
