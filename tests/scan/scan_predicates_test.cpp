/*
 * Checks the predicates that accept or reject scan items, along with the pattern lists and trash
 * detection that go with them. Much of it is tables of paths with the verdict expected for each.
 * Home folder, system root, volume tops and running applications are replaced by scoped objects,
 * which must exist before the code that reads them runs and stay alive until it is done. Size and
 * readability are tested on real files in a temporary folder, and the last test compares the bulk
 * filter with judging the same items one by one.
 */
#include "scan/scan_predicates.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/system_log.h"
#include "platform/fs/trash.h"
#include "platform/process/running_applications.h"
#include "scan/protected_item_filter.h"
#include "scan/scan_exclusions.h"
#include "scan/user_content_landmines.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;

// Sets the path and nothing else, so a verdict on size or readability has to come from the disk
// and not from the item's fields.
ScanItem itemAt(const std::string& path) {
    ScanItem item;
    item.url = FileURL(path);
    return item;
}

TEST(UserContentLandmines, EveryPatternCompilesAndNoFaultIsLogged) {
    // The capture has to start before compile runs, or a fault logged there would be missed.
    platform::ScopedSystemLogCapture log;
    // compile drops a pattern that fails, so the full count shows that none was lost. Adding or
    // removing a pattern means changing both counts in this test.
    EXPECT_EQ(UserContentLandmines::compile(UserContentLandmines::patternTexts()).size(), 16u);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(UserContentLandmines::patterns().size(), 16u);
}

TEST(UserContentLandmines, PatternThatFailsIsLeftOutAndReportedAsAFault) {
    platform::ScopedSystemLogCapture log;
    // The broken pattern stands in the middle to show that compiling goes on after a failure and
    // that the rest keep their order: the third text ends up at index 1.
    const auto compiled = UserContentLandmines::compile({"/a(/|$)", "(unclosed", "/b(/|$)"});
    ASSERT_EQ(compiled.size(), 2u);
    EXPECT_EQ(compiled[1].pattern(), "/b(/|$)");
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, "com.brivane");
    EXPECT_EQ(entries[0].category, "Safety");
    EXPECT_EQ(entries[0].level, platform::LogLevel::fault);
    // The fixed part ends with the text of the failed pattern. What follows comes from the regex
    // library and may differ between platforms, so it is just required not to be empty.
    const std::string prefix =
        "UserContentLandmines regex compilation failed; safety net rule is inactive: (unclosed -- ";
    EXPECT_EQ(entries[0].message.substr(0, prefix.size()), prefix);
    EXPECT_GT(entries[0].message.size(), prefix.size());  // the error's description follows
}

TEST(UserContentLandmines, MatchesAnywhereAndCaseSensitively) {
    struct Case {
        const char* path;
        bool landmine;
    };
    // The rows come in contrasts. A folder name must end at a slash or at the end of the path, so
    // the same name with "Helper" appended does not match, while a path deeper inside the folder
    // does. The all-lowercase row fails on letter case alone.
    const Case cases[] = {
        {"/Users/a/Library/Caches/com.tencent.xinWeChat", true},
        {"/Users/a/Library/Caches/com.tencent.xinWeChat/x/y", true},
        {"/Users/a/Library/Caches/com.tencent.xinWeChatHelper", false},
        {"/Users/a/Library/Application Support/Spotify/PersistentCache/Storage/ab", true},
        {"/users/a/library/application support/spotify/persistentcache/storage", false},
        {"/Users/a/Library/Containers/com.tencent.xinWeChat/Data/x/Message/MessageTemp", true},
        // A line feed between the two named folders does not hide the media.
        {"/Users/a/Library/Containers/com.tencent.xinWeChat/Da\nta/Message/MessageTemp", true},
        {"/Users/a/Library/Containers/com.tencent.qq/Data/u/nt_data/Video/1.mp4", true},
        {"/Users/a/Library/Application Support/Telegram Desktop/tdata/user_data", true},
        {"/Users/a/Library/Caches/com.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserContentLandmines::isLandmine(c.path), c.landmine) << c.path;
}

TEST(KnowledgeBasePredicate, ProtectedRegexesAreTheEntriesThenThePathPatterns) {
    const auto regexes = compileProtectedRegexes();
    // 15 regexes from the entries come first and 11 path patterns follow, so index 15 is the first
    // path pattern and index 25 the last. A change to either list shifts these numbers.
    ASSERT_EQ(regexes.size(), 26u);
    EXPECT_EQ(regexes[0].pattern(), R"(^.*\.vdi$)");
    EXPECT_EQ(regexes[15].pattern(), protectedPathRegexTexts()[0]);
    EXPECT_EQ(regexes[25].pattern(), protectedPathRegexTexts()[10]);
}

TEST(KnowledgeBasePredicate, DefaultInstanceVerdicts) {
    // The home folder and system root are replaced before the default instance is fetched, and the
    // paths below are built from the replacements.
    testing::ScopedHome home;
    testing::ScopedSystemRoot root;
    const auto& predicate = *KnowledgeBasePredicate::defaultInstance();
    EXPECT_EQ(predicate.protectedSubstrings.size(), 11u);
    EXPECT_EQ(predicate.regexPatterns.size(), 26u);
    EXPECT_EQ(predicate.protectedBundleIDs.size(), 6u);
    const std::string h = home.path();
    const std::string r = root.path();
    // Makes the backup folder count as the top of a volume, which is what lets the .Trashes row
    // below be accepted.
    const platform::ScopedVolumeTops volumes({r + "/Volumes/Backup"});
    struct Case {
        std::string path;
        PredicateResult expected;
    };
    // Being in a recognised trash outweighs protection: the same library name is accepted under
    // .local/share/Trash but rejected under .Trash and Pictures. The disk.VDI row shows that the
    // "vdi" pattern ignores letter case.
    const Case cases[] = {
        {h + "/.local/share/Trash/files/Old.photoslibrary/x", PredicateResult::accept},
        {h + "/.Trash/Old.photoslibrary/x", PredicateResult::reject},
        {h + "/Pictures/Old.photoslibrary/x", PredicateResult::reject},
        {h + "/Library/Caches/.DS_Store", PredicateResult::reject},
        {h + "/Library/Caches/com.brivane.mac", PredicateResult::reject},
        {h + "/Library/Caches/Parallels", PredicateResult::reject},
        {h + "/VMs/disk.VDI", PredicateResult::reject},
        {h + "/Documents/Quicken", PredicateResult::reject},
        // A line feed in a name does not end what a pattern sees.
        {h + "/Library/Caches/a\nb/Quicken/data", PredicateResult::reject},
        {h + "/Library/Caches/Quicken\n", PredicateResult::reject},
        {r + "/var/folders/ab/xyz/T/com.apple.sharingd", PredicateResult::reject},
        {r + "/var/folders/a\nb/xyz/T/com.apple.sharingd/x\ny", PredicateResult::reject},
        {r + "/Volumes/Backup/.Trashes/501/a.vmdk", PredicateResult::accept},
        {h + "/Library/Caches/com.example", PredicateResult::accept},
        {h + "/Library/Caches/com.apple.Safari", PredicateResult::accept},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(predicate.evaluate(itemAt(c.path)), c.expected) << c.path;
        // The overload that takes a URL must agree with the one that takes an item.
        EXPECT_EQ(predicate.evaluate(FileURL(c.path)), c.expected) << c.path;
    }
}

TEST(TrashPaths, UserAndVolumeTrashes) {
    testing::ScopedHome home;
    testing::ScopedSystemRoot root;
    const std::string h = home.path();
    const std::string r = root.path();
    // The root itself is listed as a volume top too, so .Trashes/501 directly below it counts as
    // trash.
    const platform::ScopedVolumeTops volumes({r, r + "/Volumes/Backup"});
    const std::string trash = h + "/.local/share/Trash";
    // The per-user trash folder on a volume carries the user's number in its name, so the expected
    // path depends on who runs the test.
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        std::string path;
        bool trash;
    };
    // A shared prefix is not enough: "TrashOld" is a different folder, and the row with three ".."
    // steps leads back to the home folder and so to Documents. A volume's trash must lie directly
    // at a listed top, and .Trashes counts from the user folder below it, not by itself.
    const Case cases[] = {
        {trash, true},
        {trash + "/files/a/b", true},
        {trash + "Old/a", false},
        {trash + "/../../../Documents/a", false},
        {h + "/.Trash/a", false},
        {r + "/Volumes/Backup/.Trash-" + uid + "/files/a", true},
        {r + "/Volumes/Backup/x/.Trash-" + uid + "/files/a", false},
        {r + "/.Trashes/501", true},
        {r + "/.Trashes", false},
        {r + "/Volumes/Backup/.Trashes/501", true},
        {r + "/Volumes/Backup/Trash", false},
        {r + "/Volumes/Backup/.Trashes", false},
        {"/elsewhere/Volumes/B/.Trashes/501", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTrashPath(c.path), c.trash) << c.path;
}

TEST(FileSizePredicate, RejectsRegularFilesNotAboveTheMinimum) {
    testing::TempDir dir;
    const std::string empty = dir.write("empty", "");
    const std::string small = dir.write("small", "x");
    const std::string folder = dir.mkdir("folder");
    struct stat status {};
    ASSERT_EQ(::lstat(small.c_str(), &status), 0);
    // st_blocks counts units of 512 bytes whatever the file system's own block size. A one-byte
    // file that occupies 8 of them has 4096 bytes allocated.
    const std::int64_t allocated = static_cast<std::int64_t>(status.st_blocks) * 512;

    const FileSizePredicate zero(0);
    // The file must be larger than the minimum, so an empty file fails even a minimum of zero.
    EXPECT_EQ(zero.evaluate(itemAt(empty)), PredicateResult::reject);
    EXPECT_EQ(zero.evaluate(itemAt(folder)), PredicateResult::accept);
    // A missing file is let through here; FileReachablePredicate is the one that rejects it.
    EXPECT_EQ(zero.evaluate(itemAt(dir / "missing")), PredicateResult::accept);
    // With 4096 bytes allocated, a minimum of 4096 rejects and 4095 accepts. That puts the
    // boundary at the allocated size: judged by its length of one byte, the file would fail both.
    EXPECT_EQ(FileSizePredicate(allocated).evaluate(itemAt(small)), PredicateResult::reject);
    EXPECT_EQ(FileSizePredicate(allocated - 1).evaluate(itemAt(small)), PredicateResult::accept);
    // Even a minimum of 1 GiB does not touch a folder, because the rule applies to regular files.
    EXPECT_EQ(FileSizePredicate(1 << 30).evaluate(itemAt(folder)), PredicateResult::accept);
}

TEST(FileReachablePredicate, RejectsWhatIsMissingOrUnreadable) {
    testing::TempDir dir;
    const std::string file = dir.write("file", "x");
    const std::string dangling = dir / "dangling";
    // The link itself exists and its target does not, so the existence check has to follow links
    // to reject it.
    std::filesystem::create_symlink(dir / "nowhere", dangling);

    const FileReachablePredicate reachable;
    EXPECT_EQ(reachable.evaluate(itemAt(file)), PredicateResult::accept);
    EXPECT_EQ(reachable.evaluate(itemAt(dir.path())), PredicateResult::accept);
    EXPECT_EQ(reachable.evaluate(itemAt(dir / "missing")), PredicateResult::reject);
    EXPECT_EQ(reachable.evaluate(itemAt(dangling)), PredicateResult::reject);

    // The constructor accepts a replacement for the readability check, which lets a refusal be
    // tested even as root, whom file modes do not stop.
    const FileReachablePredicate unreadable([](const std::string&) { return false; });
    EXPECT_EQ(unreadable.evaluate(itemAt(file)), PredicateResult::reject);
    // A replaced check is asked only about what is there.
    const FileReachablePredicate readable([](const std::string&) { return true; });
    EXPECT_EQ(readable.evaluate(itemAt(file)), PredicateResult::accept);
    // A check that says yes cannot rescue a path that is not there.
    EXPECT_EQ(readable.evaluate(itemAt(dir / "missing")), PredicateResult::reject);
    EXPECT_EQ(readable.evaluate(itemAt(dangling)), PredicateResult::reject);
}

// As an ordinary user, the kernel's own judgement: a file it may not read, and one in a
// folder it may not search, are refused.
TEST(FileReachablePredicate, RefusesWhatAnOrdinaryUserCannotRead) {
    testing::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The files are written and their modes set before the fork, while this process still owns
    // them; the child just reads. The temporary folder is opened to others so that a refusal comes
    // from the file or folder under test.
    const std::string open = dir.write("open/file", "x");
    const std::string locked = dir.write("open/locked", "x");
    const std::string hidden = dir.write("shut/file", "x");
    ::chmod(locked.c_str(), 0600);
    ::chmod((dir / "shut").c_str(), 0700);
    // The identity is changed in a child process, so the rest of the test run keeps its own.
    const testing::ForkedChildResult child =
        testing::runInForkedChild({testing::kNobody, std::nullopt, std::nullopt}, [&] {
            const FileReachablePredicate reachable;
            std::string verdicts;
            for (const std::string& path : {open, locked, hidden})
                verdicts += reachable.evaluate(itemAt(path)) == PredicateResult::accept ? "a" : "r";
            // One letter per path in the order open, locked, hidden, since the child's findings
            // come back as text.
            return verdicts;
        });
    EXPECT_TRUE(child.exitedNormally) << child.output;
    // Root can become the other user, who reads the open file and is refused the other two. An
    // ordinary user cannot switch and stays the owner of the files, so all three are readable.
    EXPECT_EQ(child.output, ::geteuid() == 0 ? "arr" : "aaa");
}

TEST(ProcessIgnorePredicate, RejectsFixedIdentifiersCaseSensitively) {
    // With false no snapshot of running applications is taken, so both sets stay empty.
    const ProcessIgnorePredicate predicate(false);
    EXPECT_EQ(processIgnoreBundleIDs().size(), 11u);
    EXPECT_EQ(predicate.evaluate(itemAt("/Users/a/Library/Caches/com.apple.finder")),
              PredicateResult::reject);
    // The identifier is found inside a longer name and with more path after it, so the match is on
    // a substring and not on a whole component.
    EXPECT_EQ(predicate.evaluate(itemAt("/Users/a/Library/Caches/x.com.brivane.mac.y/z")),
              PredicateResult::reject);
    // Differs from the first row by one capital letter, which is enough to escape the rule.
    EXPECT_EQ(predicate.evaluate(itemAt("/Users/a/Library/Caches/com.apple.Finder")),
              PredicateResult::accept);
    EXPECT_TRUE(predicate.runningBundleIDs.empty());
    EXPECT_TRUE(predicate.runningAppNames.empty());
}

TEST(ProcessIgnorePredicate, SnapshotCollectsIdentifiersAndLowercasedNames) {
    platform::RunningApplication named;
    named.pid = 10;
    named.localizedName = "Firefox";
    platform::RunningApplication identified;
    identified.pid = 11;
    identified.bundleIdentifier = "com.example.Tool";
    // Must stand before the predicate is built, because the snapshot is taken in its constructor.
    platform::ScopedRunningApplications running({named, identified});

    const ProcessIgnorePredicate predicate(true);
    // The application without an identifier adds nothing here, not even an empty string, and the
    // one without a name adds nothing to the names. Identifiers keep their case, whereas names are
    // lowercased.
    EXPECT_EQ(predicate.runningBundleIDs, (std::set<std::string>{"com.example.Tool"}));
    EXPECT_EQ(predicate.runningAppNames, (std::set<std::string>{"firefox"}));
    // The snapshot does not change the verdict.
    EXPECT_EQ(predicate.evaluate(itemAt("/Users/a/Library/Caches/Firefox")),
              PredicateResult::accept);
}

TEST(FilterProtectedScanItems, ParallelResultEqualsOneByOne) {
    testing::ScopedHome home;
    const auto& predicate = *KnowledgeBasePredicate::defaultInstance();
    // The counts lie just below 256, at it and well above it, so the outcome may not depend on how
    // many items are passed.
    for (const std::size_t count : {std::size_t{255}, std::size_t{256}, std::size_t{1000}}) {
        std::vector<ScanItem> items;
        for (std::size_t i = 0; i < count; ++i) {
            // The names repeat every five items: those at 1, 2 and 4 are rejected and those at 0
            // and 3 are kept.
            const char* names[] = {"cache", ".DS_Store", "a.vmdk", "ok.bin", "Parallels"};
            ScanItem item =
                itemAt(home.path() + "/Library/Caches/" + std::to_string(i) + "/" + names[i % 5]);
            item.size = static_cast<std::int64_t>(i);
            // Every seventh item arrives with a soft reject, to show that the filter neither drops
            // items for an earlier verdict nor overwrites it.
            item.predicateResult =
                i % 7 == 0 ? PredicateResult::softReject : PredicateResult::accept;
            items.push_back(item);
        }
        std::vector<ScanItem> expected;
        for (const ScanItem& item : items) {
            if (predicate.evaluate(item) != PredicateResult::reject)
                expected.push_back(item);
        }
        const auto filtered = filterProtectedScanItems(items);
        // An ASSERT, because the loop below indexes both lists by the same position.
        ASSERT_EQ(filtered.size(), expected.size()) << count;
        // A second count that does not ask the predicate: three of every five go, less what falls
        // in the last partial group. 255 leaves 102, 256 leaves 103 because its extra item is a
        // kept "cache", and 1000 leaves 400.
        ASSERT_EQ(filtered.size(), count - 3 * (count / 5) - (count % 5 > 1 ? 1 : 0) -
                                       (count % 5 > 2 ? 1 : 0) - (count % 5 > 4 ? 1 : 0));
        // Comparing by position also requires the filter to keep the input order, however the work
        // was divided.
        for (std::size_t i = 0; i < filtered.size(); ++i) {
            EXPECT_EQ(filtered[i].url, expected[i].url);
            EXPECT_EQ(filtered[i].size, expected[i].size);
            EXPECT_EQ(filtered[i].predicateResult, expected[i].predicateResult);
        }
    }
}

}  // namespace
}  // namespace brivane
