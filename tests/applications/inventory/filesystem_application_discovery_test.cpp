/*
 * Lays out folders under a temporary root and home, runs the discovery with a switch for nested
 * folders and a limit on records, and compares the paths found. The fixture sets up root and home
 * afresh for each test. The tests cover which folders are walked, the early stop at the limit, and
 * the merging of a bundle reached from two roots.
 */
#include "applications/inventory/filesystem_application_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Record = FilesystemApplicationDiscovery::Record;

// A set, because the order of records is not part of these checks. It also hides duplicates, which
// the last test covers by counting records.
std::set<std::string> paths(const std::vector<Record>& records) {
    std::set<std::string> found;
    for (const Record& record : records)
        found.insert(record.url.path());
    return found;
}

class FilesystemApplicationDiscoveryTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so root_ and home_ must stay above the trees that
    // read their paths.
    testing::ScopedSystemRoot root_;
    testing::ScopedHome home_;
    testing::FixtureTree system_{root_.path()};
    testing::FixtureTree user_{home_.path()};
};

TEST_F(FilesystemApplicationDiscoveryTest, WalksTheRootsAndTheirUtilitiesAndDemosOnly) {
    system_.folder("Applications/Top.app/Contents/Helpers/Inner.app");
    system_.folder("Applications/Utilities/Tool.app");
    system_.folder("Applications/Utilities/Utilities/Deeper.app");
    system_.folder("Applications/Demos/Utilities/Demo.app");
    // The lower-case folder here and the upper-case .APP below are not found, so both names are
    // matched by case. An ordinary subfolder such as Vendor is not entered, while a plain file
    // named Plain.app is accepted.
    system_.folder("Applications/utilities/Lower.app");
    system_.folder("Applications/Vendor/Nested.app");
    system_.folder("Applications/Shout.APP");
    system_.file("Applications/Plain.app");
    system_.folder("System/Applications/Utilities/Terminal.app");
    system_.folder("Library/Input Methods/Input.app");
    user_.folder("Library/Input Methods/Mine.app");

    const std::string r = root_.path();
    const std::vector<Record> records = FilesystemApplicationDiscovery{true, 5000}.run();
    EXPECT_EQ(paths(records),
              (std::set<std::string>{r + "/Applications/Top.app", r + "/Applications/Plain.app",
                                     r + "/Applications/Utilities/Tool.app",
                                     r + "/Applications/Utilities/Utilities/Deeper.app",
                                     r + "/Applications/Demos/Utilities/Demo.app",
                                     r + "/System/Applications/Utilities/Terminal.app",
                                     r + "/Library/Input Methods/Input.app",
                                     home_.path() + "/Library/Input Methods/Mine.app"}));
    // Being below the system root is not enough for the flag: /Applications and /Library/Input
    // Methods are not system locations, and paths under /System/ are.
    for (const Record& record : records) {
        EXPECT_EQ(record.isSystemLocation, record.url.path().starts_with(r + "/System/"))
            << record.url.path();
    }

    // With false, bundles directly in a root remain. Tool, Deeper, Demo and Terminal, each below a
    // Utilities or Demos folder, drop out.
    EXPECT_EQ(paths(FilesystemApplicationDiscovery{false, 5000}.run()),
              (std::set<std::string>{r + "/Applications/Top.app", r + "/Applications/Plain.app",
                                     r + "/Library/Input Methods/Input.app",
                                     home_.path() + "/Library/Input Methods/Mine.app"}));
}

TEST_F(FilesystemApplicationDiscoveryTest, StopsAtTheLimitBeforeLaterRoots) {
    for (const char* name : {"A.app", "B.app", "C.app", "D.app", "E.app"})
        system_.folder(std::string("Applications/") + name);
    // A sixth bundle under a later root. The five in /Applications use up the limit of 3 before
    // that root can add anything.
    user_.folder("Applications/Mine.app");
    const auto records = FilesystemApplicationDiscovery{true, 3}.run();
    ASSERT_EQ(records.size(), 3u);
    for (const Record& record : records)
        EXPECT_TRUE(record.url.path().starts_with(root_.path() + "/Applications/"));
}

TEST_F(FilesystemApplicationDiscoveryTest, ABundleReachedTwiceKeepsTheFirstRootsFlag) {
    // Home is the root's Applications parent here, so ~/Applications is /Applications.
    testing::ScopedEnvironmentVariable home("HOME", root_.path());
    system_.folder("Applications/Shared.app");
    const auto records = FilesystemApplicationDiscovery{true, 5000}.run();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].isSystemLocation);
    EXPECT_EQ(canonicalApplicationRoots().size(), 5u);
}

}  // namespace
}  // namespace brivane
