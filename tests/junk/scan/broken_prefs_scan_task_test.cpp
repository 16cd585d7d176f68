/*
 * Checks how BrokenPrefsScanTask sorts preference files into valid, corrupt, unreadable and not
 * judged, first from bytes alone and then from files in the fixture's home. The timing tests pin
 * the clock relative to the files' real change times and replace the pause hook, so a requested
 * wait is recorded instead of slept through. That fixes the order of steps: write the files, read
 * their change times, pin the clock, then scan.
 */
#include "junk/scan/broken_prefs_scan_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "junk/scan/junk_scan_fixture.h"
#include "platform/core/clock.h"
#include "platform/plist/plist.h"
#include "scan/scan_read_record.h"
#include "support/forked_child.h"

namespace brivane {
namespace {

using testing::itemPaths;
using ::testing::UnorderedElementsAre;

using Verdict = BrokenPrefsScanTask::Verdict;

// Parsing alone is not enough for a valid verdict: the root must be a dictionary or an array. A
// well-formed XML string or binary number is therefore corrupt, while no bytes at all count as
// unreadable.
TEST(BrokenPrefsVerdictTest, OnlyWhatNoReaderCanParseIsBroken) {
    platform::PlistDictionary dictionary;
    dictionary["Key"] = platform::PlistValue("value");
    const platform::PlistArray array = {platform::PlistValue(1)};
    struct Case {
        const char* title;
        std::string bytes;
        Verdict verdict;
    };
    // Twenty bytes are too few to hold the 32-byte trailer that ends a binary property list, so
    // the cut-off case cannot be read as one.
    const Case cases[] = {
        {"XML dictionary", platform::writeXmlPropertyList(dictionary), Verdict::valid},
        {"binary array", platform::writeBinaryPropertyList(array), Verdict::valid},
        {"old text dictionary", "{ Key = value; List = (1, 2); }", Verdict::valid},
        {"strings-file form", "\"Key\" = \"value\";", Verdict::valid},
        {"XML string root", platform::writeXmlPropertyList(platform::PlistValue("text")),
         Verdict::corrupt},
        {"binary number root", platform::writeBinaryPropertyList(platform::PlistValue(7)),
         Verdict::corrupt},
        {"cut-off binary", platform::writeBinaryPropertyList(array).substr(0, 20),
         Verdict::corrupt},
        {"garbage", std::string("\x01\x02{{((", 6), Verdict::corrupt},
        {"empty", "", Verdict::unreadable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrokenPrefsScanTask::judgeContents(c.bytes), c.verdict) << c.title;
}

class BrokenPrefsScanTaskTest : public testing::JunkScanTest {
  protected:
    // The zero delay lets files written a moment ago be judged without a wait. The excluded name
    // is given without its extension, yet it has to keep the matching .plist file out of the
    // findings.
    BrokenPrefsScanTask task() {
        return BrokenPrefsScanTask({"~/Library/Preferences"},
                                   {"com.apple.LaunchServices.QuarantineEventsV2"},
                                   std::chrono::milliseconds(0));
    }
    std::string prefs(std::string_view name) { return "Library/Preferences/" + std::string(name); }
    // Reads the inode change time, which moves on any write. Seconds and nanoseconds are added
    // before the cast so that the fraction survives as far as WallTime can hold it. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    static platform::WallTime changeTime(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(
            std::chrono::seconds(status.st_ctim.tv_sec) +
            std::chrono::nanoseconds(status.st_ctim.tv_nsec)));
    }
};

TEST_F(BrokenPrefsScanTaskTest, ReportsCorruptAndUnreadableFilesDifferently) {
    homeTree.file(prefs("good.plist"))
        .contents(platform::writeXmlPropertyList(platform::PlistValue()));
    // The XML is well formed, but its root is a string, which makes it corrupt.
    homeTree.file(prefs("corrupt.plist"))
        .contents(platform::writeXmlPropertyList(platform::PlistValue("x")));
    // An empty file may be one that was never filled, so it is reported as unreadable, unselected
    // and with low confidence.
    homeTree.file(prefs("empty.plist"));
    // A folder carries the right extension but has no contents to read; it is still reported, with
    // size 0.
    homeTree.folder(prefs("folder.plist"));
    // From here on the files hold text that would be judged corrupt, so only name or place can
    // keep them out: an upper-case extension, a leading dot, a subfolder, the excluded name and
    // the com.brivane prefix.
    homeTree.file(prefs("upper.PLIST")).contents("garbage(");
    homeTree.file(prefs(".hidden.plist")).contents("garbage(");
    homeTree.file(prefs("sub/nested.plist")).contents("garbage(");
    homeTree.file(prefs("com.apple.LaunchServices.QuarantineEventsV2.plist")).contents("garbage(");
    homeTree.file(prefs("com.brivane.mac.plist")).contents("garbage(");

    const auto items = task().scan({});

    EXPECT_THAT(itemPaths(items), UnorderedElementsAre(homePath(prefs("corrupt.plist")),
                                                       homePath(prefs("empty.plist")),
                                                       homePath(prefs("folder.plist"))));
    const ScanItem* corrupt = find(items, homePath(prefs("corrupt.plist")));
    // Corrupt files are selected for removal by default; unreadable ones, checked below, are left
    // for the user to choose.
    EXPECT_TRUE(corrupt->isDefaultSelected);
    EXPECT_EQ(corrupt->classification->reason, RemovalReason::brokenPreferencesCorrupt);
    EXPECT_EQ(corrupt->category, "Broken Preferences");
    const ScanItem* empty = find(items, homePath(prefs("empty.plist")));
    EXPECT_FALSE(empty->isDefaultSelected);
    EXPECT_EQ(empty->size, 0);
    EXPECT_EQ(empty->classification->reason, RemovalReason::brokenPreferencesUnreadable);
    EXPECT_EQ(empty->classification->confidence, ClassificationConfidence::low);
    EXPECT_EQ(find(items, homePath(prefs("folder.plist")))->size, 0);
}

// A file the process could not open for want of a descriptor is not judged: it is no
// finding, neither broken nor unreadable, and the scan's record says the scan ran short,
// so the task runs again; given a descriptor, the same file reads as broken.
TEST_F(BrokenPrefsScanTaskTest, AFileNotOpenedForWantOfADescriptorIsNotJudgedAndTheScanSaysSo) {
    const std::string path = homePath(prefs("corrupt.plist"));
    homeTree.file(prefs("corrupt.plist")).contents("garbage(");
    struct Case {
        // Number of descriptors the child process may still open.
        unsigned long spare;
        const char* expected;
    };
    for (const Case& c : {Case{0, "notJudged outOfDescriptors"}, Case{4, "corrupt complete"}}) {
        // The shortage is set up in a forked child so that the test runner keeps its own
        // descriptors. The child's memory is not shared with the parent, so verdict and scan
        // record come back as one line of text.
        const testing::ForkedChildResult child =
            testing::runInForkedChild({std::nullopt, std::nullopt, c.spare}, [&] {
                const auto read = std::make_shared<ScanReadRecord>();
                // Has to be installed before judgeFile runs, because the shortfall is noted in the
                // current record and the verdict alone does not say why the file was not judged.
                const ScopedScanReadRecord recording(read);
                const Verdict verdict = task().judgeFile(path);
                return std::string(verdict == Verdict::notJudged ? "notJudged"
                                   : verdict == Verdict::corrupt ? "corrupt"
                                                                 : "other") +
                       " " + platform::folderTreeWalkEndName(read->result().end);
            });
        EXPECT_TRUE(child.exitedNormally) << child.output;
        EXPECT_EQ(child.output, c.expected) << c.spare << " to spare";
    }
}

TEST_F(BrokenPrefsScanTaskTest, AFileBeingRewrittenIsLeftAlone) {
    const std::string path = homePath(prefs("busy.plist"));
    // The tags are left open, as in a file caught halfway through a write; judged now, it would
    // not parse.
    homeTree.file(prefs("busy.plist")).contents("<?xml version=\"1.0\"?><plist><dict>");
    // The clock reads the moment the file was written: it has not stood still at all.
    const platform::WallTime written = changeTime(path);
    // With the clock at the change time the file's age is 0 ms, so the whole 300 ms delay is still
    // to be waited.
    const platform::ClockOverride clock([written] { return written; }, {});
    BrokenPrefsScanTask slow({"~/Library/Preferences"}, {}, std::chrono::milliseconds(300));
    // The application finishes its rewrite while the task waits to read again.
    std::chrono::milliseconds waited{0};
    // Runs in place of the real pause, so the rewrite lands between the first reading and the
    // second.
    slow.pauseBeforeReread = [&](std::chrono::milliseconds delay) {
        waited = delay;
        homeTree.file(prefs("busy.plist"))
            .contents(platform::writeXmlPropertyList(platform::PlistValue()));
    };
    const auto items = slow.scan({});
    EXPECT_EQ(waited, std::chrono::milliseconds(300));
    EXPECT_EQ(find(items, path), nullptr);
    // Judging the file directly shows that it is absent from the findings because its new contents
    // are valid, not because it was skipped.
    EXPECT_EQ(slow.judgeFile(path), Verdict::valid);
}

// The wait is the delay less the age of the newest suspect, taken once for the whole scan and not
// once per file.
TEST_F(BrokenPrefsScanTaskTest, SuspectsShareOneWaitAsLongAsTheNewestStillNeeds) {
    homeTree.file(prefs("good.plist"))
        .contents(platform::writeXmlPropertyList(platform::PlistValue()));
    std::vector<std::string> broken;
    platform::WallTime newest{};
    for (const char* name : {"a.plist", "b.plist", "c.plist"}) {
        homeTree.file(prefs(name)).contents("garbage(");
        broken.push_back(homePath(prefs(name)));
        // The files change at slightly different instants, so the cases are measured from the
        // latest of them.
        newest = std::max(newest, changeTime(broken.back()));
    }
    using std::chrono::milliseconds;
    struct Case {
        const char* title;
        std::chrono::nanoseconds clockAfterNewest;
        std::optional<milliseconds> pause;
    };
    // With a delay of 250 ms, an age of 100 ms leaves 150 ms to wait, and an age of an hour leaves
    // none. A change time an hour ahead of the clock gives a negative age; the wait then stays at
    // the full 250 ms instead of growing by that hour.
    const Case cases[] = {
        {"just written", milliseconds(0), milliseconds(250)},
        {"written 100 ms ago", milliseconds(100), milliseconds(150)},
        {"untouched for longer than the delay", std::chrono::hours(1), std::nullopt},
        {"changed ahead of the clock", -std::chrono::hours(1), milliseconds(250)},
    };
    for (const Case& c : cases) {
        const platform::WallTime now = newest + c.clockAfterNewest;
        const platform::ClockOverride clock([now] { return now; }, {});
        BrokenPrefsScanTask task({"~/Library/Preferences"}, {}, milliseconds(250));
        std::vector<milliseconds> pauses;
        // Keeps each pause in a list, so that a second wait in the same scan would fail the test.
        // Nothing rewrites the files here, so all three are still broken when read again.
        task.pauseBeforeReread = [&](milliseconds pause) { pauses.push_back(pause); };
        const auto items = task.scan({});
        EXPECT_THAT(itemPaths(items), UnorderedElementsAre(broken[0], broken[1], broken[2]))
            << c.title;
        if (c.pause) {
            EXPECT_THAT(pauses, ::testing::ElementsAre(*c.pause)) << c.title;
        } else {
            EXPECT_THAT(pauses, ::testing::IsEmpty()) << c.title;
        }
    }
}

TEST_F(BrokenPrefsScanTaskTest, AMissingFolderGivesNothing) {
    EXPECT_TRUE(task().scan({}).empty());
}

}  // namespace
}  // namespace brivane
