/*
 * Tests finding binaries that carry code for more than one processor, and measuring what could be
 * removed from them. The analyzer tests write fat headers by hand and read the slice table back;
 * the scan tests lay out application bundles under a replaced system root and home, run the whole
 * task and check the items it offers. The architecture to remove follows from the machine's, so
 * the tests set that explicitly. Slice sizes are small round numbers that sit around the minimum
 * size passed to the task.
 */
#include "junk/binaries/universal_binary_scan_task.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "junk/binaries/universal_binary_macho_analyzer.h"
#include "platform/core/locations.h"
#include "scan/cancellation_error.h"
#include "scan/path_size_cache.h"
#include "scan/scan_cancellation_token.h"
#include "support/app_bundle_fixture.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "universal_fixture.h"

namespace brivane {
namespace {

using namespace testing;
namespace Analyzer = UniversalBinaryMachOAnalyzer;
using Arch = UniversalBinaryArchitecture;

TEST(FatHeaderParser, ReadsEveryByteOrderAndWidthAndRejectsBadTables) {
    TempDir dir;
    const std::vector<FatEntry> good = {{kCpuX86_64, 4096, 1000}, {kCpuArm64, 8192, 2000}};
    // Slices come back in table order, with the offset and size as declared.
    const std::vector<Analyzer::Slice> expected = {{Arch::x86_64, 4096, 1000},
                                                   {Arch::arm64, 8192, 2000}};
    // The layout holds the 64-bit flag, the little-endian flag and an optional count that replaces
    // the true number of entries. A file of 10192 bytes ends exactly with the second slice, 8192 +
    // 2000, so 10191 is one byte short. Three declared 32-bit entries need 8 + 3 * 20 = 68 bytes,
    // more than the 48 in that file.
    const struct {
        const char* name;
        std::vector<FatEntry> entries;
        FatLayout layout;
        std::uint64_t fileSize;
        bool valid;
    } cases[] = {
        {"big-endian 32", good, {}, 10192, true},
        {"big-endian 64", good, FatLayout{true, false, std::nullopt}, 10192, true},
        {"little-endian 32", good, FatLayout{false, true, std::nullopt}, 10192, true},
        {"little-endian 64", good, FatLayout{true, true, std::nullopt}, 10192, true},
        {"one entry", {good[0]}, {}, 10192, false},
        {"65 entries declared", good, FatLayout{false, false, 65}, 10192, false},
        {"offset 0", {{kCpuX86_64, 0, 1000}, good[1]}, {}, 10192, false},
        {"size 0", {good[0], {kCpuArm64, 8192, 0}}, {}, 10192, false},
        {"slice past the end", good, {}, 10191, false},
        {"offset past the end", {good[0], {kCpuArm64, 20000, 1}}, {}, 10192, false},
        {"table past the end", good, FatLayout{false, false, 3}, 48, false},
    };
    for (const auto& testCase : cases) {
        const std::string path = dir / testCase.name;
        writeFatFile(path, testCase.entries, testCase.fileSize, testCase.layout);
        const auto slices = Analyzer::readFatSlices(platform::FileURL(path));
        if (testCase.valid) {
            // Stops here on failure, because the next line dereferences the result.
            ASSERT_TRUE(slices) << testCase.name;
            EXPECT_EQ(*slices, expected) << testCase.name;
        } else {
            EXPECT_FALSE(slices) << testCase.name;
        }
    }
    // 64 entries is the most a table may hold.
    std::vector<FatEntry> many;
    // The entries are all the same slice of an architecture the scan neither keeps nor removes:
    // neither overlap nor an unfamiliar processor makes a table invalid. One byte at 4096 needs a
    // file of 4097.
    for (int i = 0; i < 64; ++i)
        many.push_back({kCpuPowerPC, 4096, 1});
    writeFatFile(dir / "64", many, 4097);
    EXPECT_EQ(Analyzer::readFatSlices(platform::FileURL(dir / "64"))->size(), 64u);
}

TEST(FatHeaderParser, ThinEmptyAndMissingFilesAreNotUniversal) {
    TempDir dir;
    dir.write("thin", std::string("\xCF\xFA\xED\xFE", 4) + std::string(100, '\0'));
    dir.write("empty", "");
    // Four bytes of fat magic with no entry count after them.
    dir.write("short", "\xCA\xFE\xBA\xBE");
    for (const char* name : {"thin", "empty", "short", "missing"})
        EXPECT_FALSE(Analyzer::readFatSlices(platform::FileURL(dir / name))) << name;
    // A folder gives no result, just like an unreadable file.
    EXPECT_FALSE(Analyzer::readFatSlices(platform::FileURL(dir.path(), true)));
}

TEST(RemovableBytes, CountsOnlyTheNamedArchitecture) {
    TempDir dir;
    // Two slices of one architecture are added up: 300 + 50 = 350.
    writeUniversalFile(dir / "fat", {{kCpuX86_64, 100}, {kCpuArm64, 300}, {kCpuArm64, 50}});
    writeUniversalFile(dir / "ppc", {{kCpuX86_64, 100}, {kCpuPowerPC, 300}});
    EXPECT_EQ(Analyzer::removableBytes(platform::FileURL(dir / "fat"), Arch::arm64), 350u);
    EXPECT_EQ(Analyzer::removableBytes(platform::FileURL(dir / "fat"), Arch::x86_64), 100u);
    // No slice of that architecture gives an empty result, not zero bytes.
    EXPECT_FALSE(Analyzer::removableBytes(platform::FileURL(dir / "ppc"), Arch::arm64));
}

TEST(MachineArchitecture, RemovedIsTheOtherOne) {
    {
        // The block ends this setting before the Intel one is made, so the two do not overlap.
        ScopedMachineArchitecture arm(Arch::arm64);
        EXPECT_EQ(removedUniversalBinaryArchitecture(), Arch::x86_64);
    }
    ScopedMachineArchitecture intel(Arch::x86_64);
    EXPECT_EQ(removedUniversalBinaryArchitecture(), Arch::arm64);
}

// Gives every scan test an empty system root and home of its own on an Intel machine, where arm64
// is the part to remove. The tests create the Applications folder themselves, so a scan without
// one can be tested too.
class UniversalBinaryScanTest : public ::testing::Test {
  protected:
    std::string app(const std::string& folder, const std::string& name,
                    const std::string& bundleID) {
        return writeAppBundle(folder, name + ".app", infoWithIdentifier(bundleID, name));
    }
    // Builds a new task for each scan; the cache and adapter are shared within one test.
    std::vector<ScanItem> scan(std::uint64_t minimum = 1000) {
        UniversalBinaryScanTask task(true, minimum, {}, adapter);
        return task.scan({});
    }

    ScopedSystemRoot root;
    ScopedHome home;
    ScopedMachineArchitecture machine{Arch::x86_64};
    // Must stay above adapter: members are constructed in the order of declaration, and adapter is
    // built from the cache.
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter{cache};
};

// Puts one eligible bundle among several that must be passed over. The others carry slices of the
// same sizes, so it is not size that excludes them.
TEST_F(UniversalBinaryScanTest, OffersOnlyTheUniversalBundle) {
    const std::string applications = root.dir().mkdir("Applications");
    const std::string universal = app(applications, "Universal", "com.example.universal");
    FixtureTree tree(universal);
    tree.folder("Contents/MacOS");
    writeUniversalFile(universal + "/Contents/MacOS/Universal",
                       {{kCpuX86_64, 5000}, {kCpuArm64, 3000}});
    tree.folder("Contents/Frameworks/K.framework/Versions/A");
    // 999 bytes of arm64 is one below the minimum; Big beside it has exactly 1000 and is offered.
    writeUniversalFile(universal + "/Contents/Frameworks/K.framework/Versions/A/K",
                       {{kCpuX86_64, 5000}, {kCpuArm64, 999}});
    writeUniversalFile(universal + "/Contents/Frameworks/K.framework/Versions/A/Big",
                       {{kCpuX86_64, 5000}, {kCpuArm64, 1000}});

    const std::string linked = app(applications, "HardLinked", "com.example.linked");
    FixtureTree(linked).folder("Contents/MacOS");
    writeUniversalFile(linked + "/Contents/MacOS/HardLinked",
                       {{kCpuX86_64, 5000}, {kCpuArm64, 3000}});
    // A second name for the same file. A binary with more than one hard link is left out of the
    // results.
    FixtureTree(linked).hardLink("Contents/MacOS/Again", "Contents/MacOS/HardLinked");

    // The system's own applications and, below, this program's own bundle are not offered even
    // though their binaries are universal.
    const std::string apple = app(applications, "Safari", "com.apple.Safari");
    FixtureTree(apple).folder("Contents/MacOS");
    writeUniversalFile(apple + "/Contents/MacOS/Safari", {{kCpuX86_64, 5000}, {kCpuArm64, 3000}});

    const std::string own = app(applications, "Brivane", "com.brivane.mac");
    FixtureTree(own).folder("Contents/MacOS");
    writeUniversalFile(own + "/Contents/MacOS/Brivane", {{kCpuX86_64, 5000}, {kCpuArm64, 3000}});

    // The link to the bundle and the linked Applications folder in the home lead to files already
    // found; they must not yield second items. Plain.app is a file, not a bundle.
    FixtureTree(applications).symlink("Linked.app", universal);
    FixtureTree(applications).file("Plain.app").size(10);
    FixtureTree(home.path()).symlink("Applications", applications);

    const std::vector<ScanItem> items = scan();
    // The items are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].url.path(),
              platform::standardizePath(universal + "/Contents/MacOS/Universal"));
    // The size is that of the arm64 slice, what removal would free, not the 8000 bytes of both.
    EXPECT_EQ(items[0].size, 3000);
    EXPECT_EQ(items[0].displayName, "Universal \u00B7 arm64");
    EXPECT_EQ(items[0].subCategory, "Universal");
    EXPECT_EQ(items[0].category, "Universal Binaries");
    EXPECT_EQ(items[0].group, "System Junk");
    EXPECT_EQ(items[0].containerURL, platform::FileURL(universal, true));
    EXPECT_FALSE(items[0].isDefaultSelected);
    EXPECT_EQ(items[1].displayName, "A/Big \u00B7 arm64");  // exactly the minimum
}

TEST_F(UniversalBinaryScanTest, BundleWithoutIdentifierAndUpperCaseExtensionAreExamined) {
    const std::string applications = root.dir().mkdir("Applications");
    // With an empty Info.plist dictionary, the name has to come from the folder: Loud.APP gives
    // "Loud".
    const std::string bundle = writeAppBundle(applications, "Loud.APP", {});
    FixtureTree(bundle).folder("Contents/MacOS");
    // Only the removable slice is held against the minimum: 2000 passes, however small the other
    // one is.
    writeUniversalFile(bundle + "/Contents/MacOS/Loud", {{kCpuX86_64, 10}, {kCpuArm64, 2000}});
    const auto items = scan();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subCategory, "Loud");
}

TEST_F(UniversalBinaryScanTest, AppleSiliconRemovesIntelSlices) {
    // Replaces the fixture's Intel setting for this test, so the x86_64 slice and its 4000 bytes
    // are reported.
    ScopedMachineArchitecture arm(Arch::arm64);
    const std::string applications = root.dir().mkdir("Applications");
    const std::string bundle = app(applications, "Foo", "com.example.foo");
    FixtureTree(bundle).folder("Contents/MacOS");
    writeUniversalFile(bundle + "/Contents/MacOS/Foo", {{kCpuX86_64, 4000}, {kCpuArm64, 2000}});
    const auto items = scan();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].displayName, "Foo \u00B7 x86_64");
    EXPECT_EQ(items[0].size, 4000);
}

TEST_F(UniversalBinaryScanTest, CancellationThrowsAndMissingRootsAreNoError) {
    // Nothing has created an Applications folder here, and that is an empty result, not an error.
    EXPECT_TRUE(scan().empty());
    auto token = ScanCancellationToken::make();
    token->cancel();
    // The token is already cancelled when the scan begins, so it throws although there is nothing
    // to find.
    ScopedScanCancellationToken installed(token);
    EXPECT_THROW(scan(), CancellationError);
}

// Directly in Contents/MacOS the file name is enough; elsewhere the parent folder goes in front,
// since frameworks often share names.
TEST(BinaryLabel, NamesTheFileWithItsFolderOutsideMacOS) {
    const platform::FileURL app("/A/Foo.app", true);
    EXPECT_EQ(UniversalBinaryScanTask::binaryLabel(
                  platform::FileURL("/A/Foo.app/Contents/MacOS/Foo"), "Contents/MacOS/Foo"),
              "Foo");
    EXPECT_EQ(UniversalBinaryScanTask::binaryLabel(
                  platform::FileURL("/A/Foo.app/Contents/Frameworks/K.framework/Versions/A/K"),
                  "Contents/Frameworks/K.framework/Versions/A/K"),
              "A/K");
}

}  // namespace
}  // namespace brivane
