/*
 * Checks the path rules that keep a scan away from certain places: excluded folders, places
 * outside the junk scope, container roots, and content protected by extension, bundle or pattern.
 * Most tests are tables of paths with the expected answer, where near misses matter as much as
 * hits. Cases that depend on the home folder or system root run under test folders, with place()
 * turning the short form into a full path. The rest work on path text alone, some under the real
 * root.
 */
#include "scan/scan_exclusions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/system_log.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;

// HOME set to a fixed text for the life of the object (no folder behind it).
class ScopedHomeText {
  public:
    // The old value is copied before setenv, because the text getenv returns may change or go away
    // once the variable is set again.
    explicit ScopedHomeText(const std::string& home) {
        if (const char* previous = std::getenv("HOME")) {
            previous_ = previous;
            had_ = true;
        }
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHomeText() {
        // An unset HOME and an empty one are different states, so had_ decides whether to put the
        // old text back or remove the variable.
        if (had_) {
            setenv("HOME", previous_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

  private:
    // Has a meaning only while had_ is true.
    std::string previous_;
    bool had_ = false;
};

// "~" at the front of a case stands for the home folder, "/" for the system root.
std::string place(const std::string& text, const std::string& home, const std::string& root) {
    // With home /h and root /r, "~/Library" becomes /h/Library and "/Library" becomes /r/Library.
    // Any other text is returned unchanged.
    if (text.starts_with("~"))
        return home + text.substr(1);
    if (text.starts_with("/"))
        return root + text;
    return text;
}

TEST(ProtectedContentRules, TablesHaveTheirFixedShape) {
    // This has to be an ASSERT: calling front() or back() on an empty table would be undefined
    // behaviour, so the test must stop here if the size is wrong.
    ASSERT_EQ(protectedEntries().size(), 15u);
    EXPECT_EQ(protectedEntries().front().pattern, R"(^.*\.vdi$)");
    EXPECT_EQ(protectedEntries().back().kind, ProtectedKind::timeMachine);
    EXPECT_EQ(protectedFileExtensions().size(), 15u);
    EXPECT_EQ(protectedBundleExtensions(),
              (std::set<std::string>{"vmwarevm", "pvm", "photolibrary", "migratedphotolibrary",
                                     "aplibrary", "approject", "photoslibrary", "backupdb"}));
    for (const ProtectedKind kind : allProtectedKinds())
        EXPECT_EQ(protectedKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(ProtectedKind::iCloudPlaceholder), "iCloudPlaceholder");
    EXPECT_FALSE(protectedKindFromRawValue("VMDiskImage"));
}

// compileProtectedPatterns drops a broken pattern without a message, so a typing mistake in a
// built-in one would quietly end its protection. This test names the pattern and the error.
TEST(ProtectedContentRules, EveryBuiltInPatternCompiles) {
    for (const ProtectedEntry& entry : protectedEntries()) {
        const auto regex =
            platform::Regex::compile(entry.pattern, platform::RegexOptions::caseInsensitive);
        EXPECT_TRUE(regex.isValid()) << entry.pattern << ": " << regex.errorDescription();
    }
    // Equal counts of texts and compiled patterns show that none was dropped on the way.
    EXPECT_EQ(protectedPathRegexTexts().size(), 11u);
    EXPECT_EQ(protectedPathRegexes().size(), 11u);
}

TEST(ProtectedContentRules, PatternThatFailsIsLeftOutWithoutAMessage) {
    platform::ScopedSystemLogCapture log;
    // The broken pattern sits in the middle, so the result also shows that the ones around it
    // survive in their order.
    const auto compiled = compileProtectedPatterns({"^/a$", "([", "^/B$"});
    ASSERT_EQ(compiled.size(), 2u);
    EXPECT_EQ(compiled[0].pattern(), "^/a$");
    EXPECT_TRUE(compiled[1].matches("/b"));  // case-insensitive
    EXPECT_TRUE(log.entries().empty());
}

TEST(ScanExclusions, AbbreviatesOnlyTheHomeFolderAndWhatIsBelowIt) {
    ScopedHomeText home("/Users/a");
    EXPECT_EQ(abbreviateHomePath("/Users/a"), "~");
    EXPECT_EQ(abbreviateHomePath("/Users/a/x"), "~/x");
    // The home text is a prefix of this path but ends in the middle of a folder name, so nothing
    // is shortened.
    EXPECT_EQ(abbreviateHomePath("/Users/ab/x"), "/Users/ab/x");
    EXPECT_EQ(abbreviateHomePath("/Library/Caches"), "/Library/Caches");
}

TEST(ScanExclusions, ExcludedPathsUnderATestHomeAndRoot) {
    testing::ScopedHome home;
    testing::ScopedSystemRoot root;
    struct Case {
        const char* path;
        bool excluded;
    };
    // A rule covers the folder itself and everything below it, but not a sibling whose name merely
    // starts the same, such as ArchivesOld beside Archives. Some rules are tied to one place:
    // SystemMigration/History is excluded under the system root but not under home.
    const Case cases[] = {
        {"~/Library/Developer/Xcode/Archives", true},
        {"~/Library/Developer/Xcode/Archives/2024-01-01/App.xcarchive", true},
        {"~/Library/Developer/Xcode/ArchivesOld", false},
        {"~/Library/Developer/Xcode/iOS DeviceSupport/17.0", true},
        {"~/Library/Developer/Xcode/DerivedData/ModuleCache.noindex/x", true},
        {"~/Library/Developer/Xcode/DerivedData/App-abc", false},
        {"/Library/Developer/CoreSimulator/Profiles", true},
        {"~/Library/Developer/CoreSimulator/Caches/dyld", true},
        {"~/Library/Developer/CoreSimulator/Devices", false},
        {"~/Library/Mobile Documents/com~apple~CloudDocs/a.txt", true},
        {"~/Library/Mobile Documents", true},
        {"~/Library/Mobile DocumentsOld/a", false},
        {"~/Library/Containers/com.a/Data/Library/HTTPStorages", true},
        {"~/Library/Containers/com.a/Data/Library/HTTPStorages/com.a", true},
        {"~/Library/Containers/com.a/Data/Library/HTTPStoragesX", false},
        {"~/Library/Application Scripts", true},
        {"~/Library/Application Scripts/com.a", true},
        {"~/Library/Application Support/Adobe/Common/Media Cache Files/x", true},
        {"~/Downloads/Tool.app", true},
        {"~/Downloads/Tool.app/Contents/Info.plist", true},
        {"~/Downloads/list.apps", false},
        {"~/Downloads/notes.txt", false},
        {"/Library/SystemMigration/History", true},
        {"/Library/SystemMigration/History/Migration-1", true},
        {"~/Library/SystemMigration/History", false},
        {"~/Library/Caches/com.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isExcludedFromScan(place(c.path, home.path(), root.path())), c.excluded)
            << c.path;
    }
    // Case-sensitive throughout.
    EXPECT_FALSE(isExcludedFromScan(home.path() + "/library/developer/xcode/archives"));
}

TEST(ScanExclusions, JunkScopeAndContainerRoots) {
    testing::ScopedHome home;
    testing::ScopedSystemRoot root;
    struct Case {
        const char* path;
        bool outOfScope;
    };
    // A container root is exactly one name below Containers or Group Containers. So com.example is
    // out of scope, com.example/Data is not, and a trailing slash with no name after it does not
    // count. The CloudKit cache is covered under both home and the system root.
    const Case cases[] = {
        {"~/Library/Caches/CloudKit", true},
        {"~/Library/Caches/CloudKit/x", true},
        {"~/Library/Caches/CloudKitX", false},
        {"/Library/Caches/CloudKit/y", true},
        {"~/Library/Logs/Brivane/junk-removal-audit.jsonl", true},
        {"~/Library/Containers/com.brivane.mac/Data/Library/Application Support/Diagnostics", true},
        {"~/Library/Containers/com.example", true},
        {"~/Library/Group Containers/group.example", true},
        {"~/Library/Containers/com.example/Data", false},
        {"~/Library/Containers/", false},
        {"~/Library/Caches/com.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isOutOfJunkScope(place(c.path, home.path(), root.path())), c.outOfScope)
            << c.path;
    }
    // The same depth rule, asked directly: one name below the folder is a root, two are not.
    EXPECT_TRUE(isContainerRoot(home.path() + "/Library/Group Containers/g"));
    EXPECT_FALSE(isContainerRoot(home.path() + "/Library/Group Containers/g/Library"));
}

TEST(ScanExclusions, ProtectedContentByExtensionOrBundleComponent) {
    struct Case {
        const char* path;
        bool isProtected;
    };
    // Extensions are compared without regard to case, so .VMDK counts. A bundle extension on any
    // component protects everything inside it, while a folder simply named photoslibrary has no
    // extension and protects nothing. For a file only the last extension counts, which is why
    // report.icloud.pdf is not protected.
    const Case cases[] = {
        {"/Users/a/VMs/Disk.VMDK", true},
        {"/Users/a/VMs/disk.vdi", true},
        {"/Users/a/Pictures/Photos Library.photoslibrary/database/Photos.sqlite", true},
        {"/Users/a/Pictures/Photos Library.PhotosLibrary", true},
        {"/Users/a/Pictures/photoslibrary/x.jpg", false},
        {"/Users/a/VMs/Windows.vmwarevm/Windows.nvram", true},
        {"/Volumes/B/Backups.backupdb/Mac/Latest", true},
        {"/Users/a/Documents/report.pdf.icloud", true},
        {"/Users/a/Documents/report.icloud.pdf", false},
        {"/Users/a/Library/Caches/com.example/data", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isProtectedContent(FileURL(c.path)), c.isProtected) << c.path;
}

TEST(ScanExclusions, PrivateFormAndProtectedPathPatternsUnderTheRealRoot) {
    // On macOS /var, /tmp and /etc are links into /private, so one file can be written two ways.
    // Rewriting to the private form lets a single pattern cover both.
    EXPECT_EQ(canonicalPrivatePath("/var/folders/x"), "/private/var/folders/x");
    EXPECT_EQ(canonicalPrivatePath("/tmp/x"), "/private/tmp/x");
    EXPECT_EQ(canonicalPrivatePath("/etc/hosts"), "/private/etc/hosts");
    // The folder alone is left as it is; only paths below it are rewritten. A path already in
    // private form gets no second prefix, and a var further down a path is ignored.
    EXPECT_EQ(canonicalPrivatePath("/var"), "/var");
    EXPECT_EQ(canonicalPrivatePath("/private/var/x"), "/private/var/x");
    EXPECT_EQ(canonicalPrivatePath("/Users/a/var/x"), "/Users/a/var/x");

    EXPECT_TRUE(matchesProtectedPathRegex("/var/folders/ab/xyz/C/com.apple.sharingd"));
    // Upper case and a further component below the matched name both still match.
    EXPECT_TRUE(matchesProtectedPathRegex("/private/var/folders/ab/xyz/T/COM.APPLE.SHARINGD/x"));
    EXPECT_TRUE(matchesProtectedPathRegex("/var/folders/ab/x/C/com.softraid.softraidd.plist"));
    // The name has to end where the pattern ends, so one extra letter is enough to miss. The next
    // case has the right name but lies outside the system temporary folders.
    EXPECT_FALSE(matchesProtectedPathRegex("/var/folders/ab/x/C/com.apple.sharingdX"));
    EXPECT_FALSE(matchesProtectedPathRegex("/Users/a/Library/Caches/com.apple.sharingd"));
    EXPECT_TRUE(matchesProtectedPathRegex("/Users/a/Documents/Quicken/data.qdfm"));
    // This pattern allows text on both sides of the identifier: a leading "ab12." and a trailing
    // 3.
    EXPECT_TRUE(matchesProtectedPathRegex("/Users/a/Library/Caches/ab12.com.omnigroup.OmniFocus3"));
    EXPECT_TRUE(matchesProtectedPathRegex("/Users/a/Library/com.delicious-monster.library3/x"));
    EXPECT_FALSE(matchesProtectedPathRegex("/Users/a/Library/Caches/QuickenHelper"));
    // A line feed in a name is no way around a pattern.
    EXPECT_TRUE(matchesProtectedPathRegex("/Users/a/Library/Caches/x\ny/Quicken/data"));
    // In many regex dialects a dot does not match a line feed. The three cases put one before the
    // matched folder, below it, and inside the temporary folder part, and each must still match.
    EXPECT_TRUE(matchesProtectedPathRegex("/Users/a/Library/Caches/Quicken/da\nta"));
    EXPECT_TRUE(matchesProtectedPathRegex("/var/folders/a\nb/xyz/C/com.apple.sharingd"));
}

TEST(ScanExclusions, PrivateFormAndPatternsHoldUnderATestRoot) {
    testing::ScopedSystemRoot root;
    const std::string r = root.path();
    // The private part goes in after the test root, not in front of the whole path.
    EXPECT_EQ(canonicalPrivatePath(r + "/var/folders/x"), r + "/private/var/folders/x");
    EXPECT_EQ(canonicalPrivatePath(r + "/etc/hosts"), r + "/private/etc/hosts");
    EXPECT_EQ(systemRootRelativePath(r + "/private/var"), "/private/var");
    // The root itself becomes "/" and not empty text. A path that only shares the root's leading
    // characters gives no value, as the next line shows.
    EXPECT_EQ(systemRootRelativePath(r), "/");
    EXPECT_FALSE(systemRootRelativePath(r + "x/var"));
    EXPECT_TRUE(matchesProtectedPathRegex(r + "/var/folders/ab/xyz/C/com.apple.sharingd/x"));
    EXPECT_TRUE(matchesProtectedPathRegex(r + "/private/var/folders/a/b/T/com.avid.mediacomposer"));
    // Outside the test root a system temporary folder does not exist.
    EXPECT_FALSE(matchesProtectedPathRegex("/elsewhere/var/folders/ab/C/com.apple.sharingd"));
    // This pattern is not tied to the system root, so it applies outside the test root as well.
    EXPECT_TRUE(matchesProtectedPathRegex("/elsewhere/Quicken"));
}

}  // namespace
}  // namespace brivane
