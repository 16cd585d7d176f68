/*
 * Checks that settings kept in a property-list file are never lost without a word: what is set
 * comes back, and a file that cannot be used is either moved aside or left alone. The tests mostly
 * change a UserDefaults and then look at the disk by another way, through a second instance, the
 * plist reader or the raw bytes. Two kinds of trouble are kept apart. Bytes that arrive but make
 * no settings dictionary are set aside under a dated name before the first write, while a file the
 * system would not hand over blocks writing until it can be read. The clock is fixed wherever a
 * dated name is expected, and forked children carry the user and descriptor limits that would
 * otherwise spoil the test process.
 */
#include "platform/plist/user_defaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/fs/set_aside.h"
#include "platform/plist/plist.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

// The writer lives in its own block, so it is destroyed before the second instance opens the path
// and the values can only have come from the file. Nothing here creates Library/Preferences, so
// the first set has to.
TEST(UserDefaults, ValuesSurviveIntoANewInstanceAndTheFileIsABinaryPlist) {
    testing::TempDir dir;
    const std::string path = dir / "Library/Preferences/com.brivane.mac.plist";
    // A zero byte would end a C string, and 0x9f and 0xff are not valid UTF-8 here, so these bytes
    // survive only if they are stored as data and not as text.
    const PlistData salt = {0x00, 0x9f, 0xff};
    {
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.setBool("flag", true));
        EXPECT_TRUE(defaults.setString("junk.audit.pathSalt", "abcdefgh"));
        EXPECT_TRUE(defaults.setInteger("count", -42));
        EXPECT_TRUE(defaults.setDouble("ratio", 0.25));
        EXPECT_TRUE(defaults.setData("blob", salt));
        // Set and then removed, so that the removal has to reach the file as well as the memory.
        EXPECT_TRUE(defaults.setString("gone", "soon"));
        EXPECT_TRUE(defaults.removeObjectForKey("gone"));
    }
    UserDefaults reread(path);
    EXPECT_TRUE(reread.boolForKey("flag"));
    EXPECT_EQ(reread.stringForKey("junk.audit.pathSalt"), "abcdefgh");
    EXPECT_EQ(reread.integerForKey("count"), -42);
    EXPECT_EQ(reread.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(reread.dataForKey("blob"), salt);
    EXPECT_FALSE(reread.hasValueForKey("gone"));

    PlistFormat format{};
    // Comparing the whole dictionary also shows that no extra key was written, which the getters
    // above could not tell.
    const PlistValue onDisk = readPropertyListFile(path, &format);
    EXPECT_EQ(format, PlistFormat::binary);
    EXPECT_EQ(onDisk, (PlistValue(PlistDictionary{{"flag", true},
                                                  {"junk.audit.pathSalt", "abcdefgh"},
                                                  {"count", -42},
                                                  {"ratio", 0.25},
                                                  {"blob", salt}})));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-user, set-group and sticky bits, so the check
    // covers these too: only the owner may read or write the settings.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(UserDefaults, GettersReadOtherTypesLeniently) {
    testing::TempDir dir;
    UserDefaults defaults(dir / "prefs.plist");
    // One row for each stored value, with what every scalar getter must make of it. An empty
    // asString means the type has no text form.
    struct Case {
        const char* name;
        PlistValue stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    // Reals are cut toward zero for integers, so 2.75 reads as 2. Text is true for YES, true or a
    // number other than zero, but only digits give a number: "YES" is true and still reads as 0.
    // Leading spaces, a sign and zeros are skipped, so "  +007" is 7. The largest unsigned value
    // does not wrap to -1 but stops at the largest signed one.
    const std::vector<Case> cases = {
        {"integer 1", 1, true, 1, 1.0, "1"},
        {"integer 0", 0, false, 0, 0.0, "0"},
        {"real", 2.75, true, 2, 2.75, "2.75"},
        {"real zero", 0.0, false, 0, 0.0, "0"},
        {"false", false, false, 0, 0.0, "0"},
        {"string YES", "YES", true, 0, 0.0, "YES"},
        {"string true", "true", true, 0, 0.0, "true"},
        {"string 1", "1", true, 1, 1.0, "1"},
        {"string no", "no", false, 0, 0.0, "no"},
        {"string with sign and zeros", "  +007", true, 7, 7.0, "  +007"},
        {"string 0", "0", false, 0, 0.0, "0"},
        {"unsigned beyond 64-bit signed", PlistValue(~std::uint64_t{0}), true,
         std::numeric_limits<std::int64_t>::max(), 18446744073709551615.0, "18446744073709551615"},
        {"data", PlistData{1}, false, 0, 0.0, std::nullopt},
        {"array", PlistArray{1}, false, 0, 0.0, std::nullopt},
    };
    // All rows use the same key, so each set also replaces a value of another type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults.setObject("key", c.stored));
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey("key"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("key"), c.asString);
        // The conversions happen in the getters only; the stored value keeps its own type.
        EXPECT_EQ(defaults.objectForKey("key"), c.stored);
    }
    // The key still holds the last row, an array, and a getter for data does not convert other
    // types.
    EXPECT_EQ(defaults.dataForKey("key"), std::nullopt);
    // A missing key reads as the default of each getter.
    EXPECT_FALSE(defaults.boolForKey("absent"));
    EXPECT_EQ(defaults.integerForKey("absent"), 0);
    EXPECT_EQ(defaults.doubleForKey("absent"), 0.0);
    EXPECT_EQ(defaults.stringForKey("absent"), std::nullopt);
    EXPECT_EQ(defaults.objectForKey("absent"), std::nullopt);
}

// Callers can tell a stored false from no value only through hasValueForKey, since boolForKey
// answers false for both.
TEST(UserDefaults, AFalseValueStillCountsAsHoldingAValue) {
    testing::TempDir dir;
    UserDefaults defaults(dir / "prefs.plist");
    EXPECT_FALSE(defaults.hasValueForKey("PerformanceBTMEnrichmentFallbackEnabled"));
    defaults.setBool("PerformanceBTMEnrichmentFallbackEnabled", false);
    EXPECT_TRUE(defaults.hasValueForKey("PerformanceBTMEnrichmentFallbackEnabled"));
    EXPECT_FALSE(defaults.boolForKey("PerformanceBTMEnrichmentFallbackEnabled"));
    defaults.removeObjectForKey("PerformanceBTMEnrichmentFallbackEnabled");
    EXPECT_FALSE(defaults.hasValueForKey("PerformanceBTMEnrichmentFallbackEnabled"));
}

TEST(UserDefaults, ACorruptOrMissingFileReadsEmptyAndIsReplacedOnlyWhenAValueIsSet) {
    testing::TempDir dir;
    const std::string path = dir.write("prefs.plist", "bplist00 this is not a property list");
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.hasValueForKey("anything"));
        // The unreadable file counts as empty, so there is nothing to remove: the call succeeds
        // without a write, and the next line finds the old bytes untouched.
        EXPECT_TRUE(defaults.removeObjectForKey("anything"));
        EXPECT_EQ(testing::readFile(path), "bplist00 this is not a property list");
        EXPECT_TRUE(defaults.setString("key", "value"));
    }
    // Only the new pair is in the file, as nothing was taken over from the damaged one.
    EXPECT_EQ(readPropertyListFile(path), PlistValue(PlistDictionary{{"key", "value"}}));

    // A missing file stays missing through reads and removals.
    const std::string absent = dir / "absent/prefs.plist";
    // Even the folder is missing here, so a needless write would show up as a new folder and file.
    UserDefaults empty(absent);
    EXPECT_EQ(empty.stringForKey("key"), std::nullopt);
    empty.removeObjectForKey("key");
    EXPECT_FALSE(std::filesystem::exists(absent));

    // Text that the file cannot hold is refused and does not block later writes.
    EXPECT_FALSE(empty.setString("bad", "\xff"));
    // A refused value is dropped from memory too, unlike one whose write fails later for the
    // file's sake. Were it kept, every later write would carry it and fail as well.
    EXPECT_FALSE(empty.hasValueForKey("bad"));
    EXPECT_TRUE(empty.setInteger("good", 1));
    // The temporary instance reads the file afresh, so this shows that the write reached the disk
    // and created the missing folder.
    EXPECT_EQ(UserDefaults(absent).integerForKey("good"), 1);
}

// 17 December 2026, 09:30:00 UTC.
const WallTime kNow = std::chrono::system_clock::from_time_t(1797499800);

// Returns bare names in sorted order, because a directory iterator gives them in no set order and
// the tests compare whole lists. Comparing the full list also catches leftover temporary files.
std::vector<std::string> entriesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each row is a file whose bytes can be read but do not give a dictionary. Reading must leave it
// alone, and the first write must move it aside before the new file takes its place.
TEST(UserDefaults, AFileThatCannotBeReadIsKeptBeforeTheFirstWrite) {
    // A well-formed file whose first half serves as the cut-short case: it begins correctly, so a
    // look at the header alone would not find the damage.
    const std::string good = writeBinaryPropertyList(
        PlistValue(PlistDictionary{{"junk.pathSalt", "abcdefgh"}, {"other", "x"}}));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", "bplist00 this is not a property list"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"not a dictionary", "<plist><array><string>a</string></array></plist>"},
    };
    // The time goes into the kept file's name, so it is held still to make that name predictable.
    ClockOverride clock([] { return kNow; }, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string path = dir.write("com.brivane.mac.plist", c.bytes);
        // The reason and the time in UTC go between the stem and the extension, so the kept copy
        // still ends in .plist.
        const std::string kept = dir / "com.brivane.mac.unreadable-20261217-093000.plist";
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.hasValueForKey("junk.pathSalt"));
        EXPECT_EQ(testing::readFile(path), c.bytes);  // reading keeps it where it is
        // The next write (a new journal salt) keeps the old file first.
        EXPECT_TRUE(defaults.setString("junk.pathSalt", "newsalt1"));
        EXPECT_EQ(testing::readFile(kept), c.bytes);
        // The old salt and the other key are gone from the new file, even for the cut-short case:
        // no values are salvaged, which is why the old bytes have to be kept.
        EXPECT_EQ(readPropertyListFile(path),
                  PlistValue(PlistDictionary{{"junk.pathSalt", "newsalt1"}}));
        // This getter reports the copy that the write made. The call after it, which would move an
        // unreadable file itself, finds the work done and returns the same path; the folder
        // listing shows that no second copy appears.
        EXPECT_EQ(defaults.keptUnreadableFile(), kept);
        EXPECT_EQ(defaults.keepUnreadableFile(), kept);  // the start-up's question, later
        EXPECT_EQ(entriesIn(dir.path()),
                  (std::vector<std::string>{"com.brivane.mac.plist",
                                            "com.brivane.mac.unreadable-20261217-093000.plist"}));
    }
}

// Covers a kept name that is already taken, files that need no keeping, and a file that cannot be
// moved.
TEST(UserDefaults, AKeptCopyIsNeverReplacedAndAFileInTheWayIsNotWrittenOver) {
    ClockOverride clock([] { return kNow; }, {});
    testing::TempDir dir;
    const std::string path = dir.write("com.brivane.mac.plist", "damaged twice");
    // Takes the name the next kept copy would get at this fixed time, so the copy has to move on
    // to the one ending in -2.
    dir.write("com.brivane.mac.unreadable-20261217-093000.plist", "kept the first time");
    {
        UserDefaults defaults(path);
        // Start-up keeps it at once.
        EXPECT_EQ(defaults.keepUnreadableFile(),
                  dir / "com.brivane.mac.unreadable-20261217-093000-2.plist");
    }
    EXPECT_EQ(testing::readFile(dir / "com.brivane.mac.unreadable-20261217-093000.plist"),
              "kept the first time");
    EXPECT_EQ(testing::readFile(dir / "com.brivane.mac.unreadable-20261217-093000-2.plist"),
              "damaged twice");
    // Keeping is a move and not a copy, and without a set no new file is written in its place.
    EXPECT_FALSE(std::filesystem::exists(path));

    // A file that reads well, or none at all, is not moved.
    UserDefaults fresh(path);
    // The path is empty after the move above, so there is nothing to keep.
    EXPECT_EQ(fresh.keepUnreadableFile(), std::nullopt);
    EXPECT_TRUE(fresh.setBool("a", true));
    // The file now holds what the line before wrote, which reads well and stays where it is.
    EXPECT_EQ(UserDefaults(path).keepUnreadableFile(), std::nullopt);

    // When the unreadable file cannot be moved (here: its kept name would be too long for
    // the file system), nothing is written over it: the write fails and the value holds
    // for this process only.
    const std::string stuck = dir.write(std::string(240, 'p') + ".plist", "unreadable");
    // The name has 240 + 6 = 246 bytes, which fits the usual limit of 255. The kept name would add
    // ".unreadable-20261217-093000", 27 more, and at 273 it does not fit.
    UserDefaults defaults(stuck);
    EXPECT_FALSE(defaults.setBool("a", true));
    // The failed write does not undo the change in memory, so the running program goes on with the
    // user's choice.
    EXPECT_TRUE(defaults.boolForKey("a"));
    EXPECT_EQ(testing::readFile(stuck), "unreadable");
    // No value means here that the move failed, not that the file is well; the failed write is
    // what tells the two apart.
    EXPECT_EQ(defaults.keepUnreadableFile(), std::nullopt);
}

// What a file at the path is and holds, to tell it was left as it was.
std::string describe(const std::string& path) {
    struct stat info {};
    // Uses lstat so that a link is described as a link, with its target text, and not as the file
    // it leads to. Replacing the link by a plain file would therefore change the answer.
    if (::lstat(path.c_str(), &info) != 0)
        return "nothing";
    if (S_ISLNK(info.st_mode))
        return "link to " + std::filesystem::read_symlink(path).string();
    if (S_ISDIR(info.st_mode))
        return "folder";
    // Answered from the type alone, since opening a FIFO to read would wait for a writer.
    if (S_ISFIFO(info.st_mode))
        return "fifo";
    return "file " + testing::readFile(path);
}

// Holds a value the children can ask for: "theme=none" in their output shows that a good file
// could not be read, not that it had nothing to say.
const std::string kGoodSettings =
    writeBinaryPropertyList(PlistValue(PlistDictionary{{"theme", "dark"}}));

// A child's open-file limit that leaves this many descriptors free.
constexpr unsigned long kFewFreeDescriptors = 4;

// Takes every descriptor the limit leaves free, as a busy scan might; closing them gives
// them back. The undefined-behaviour checks of the test build look at an exception's type
// through a pipe the first time they meet it, so a read that fails is met once before.
std::vector<int> takeEveryDescriptor() {
    (void)UserDefaults("/").readFailure();
    std::vector<int> taken;
    // Runs until an open fails, so the limit has to be lowered first, or it would take as many
    // descriptors as the whole process may have.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    return taken;
}

// How the defaults fared, as a child prints it.
std::string fared(UserDefaults& defaults) {
    // The order counts: the get meets the file first, the set then tries to write, and only after
    // both do the failure texts describe them. Missing values are printed as "none", because a
    // child can hand back only text.
    const auto theme = defaults.stringForKey("theme");
    const bool saved = defaults.setString("junk.pathSalt", "newsalt1");
    const auto kept = defaults.keepUnreadableFile();
    return "theme=" + theme.value_or("none") + " saved=" + (saved ? "yes" : "no") +
           " kept=" + kept.value_or("none") + " why=" + defaults.writeFailure().value_or("none") +
           " read=" + defaults.readFailure().value_or("none");
}

// Here the system refuses the bytes, so nobody knows whether the settings are good. Such a file
// must be neither replaced nor set aside, and every failed write has to give the reason. User and
// descriptor limits belong to a whole process, so each case runs in a forked child.
TEST(UserDefaults, AFileTheSystemDidNotHandOverIsLeftAsItIsAndEveryWriteSaysWhy) {
    // Permission bits do not stop root, so under root the child for that case becomes an
    // unprivileged user.
    const bool root = ::geteuid() == 0;
    // The I/O error comes from a link to /proc/self/mem: a read there begins at address zero,
    // which is not mapped, and fails with EIO although the open succeeds.
    const struct {
        const char* name;
        // Puts something at the path; the folder is the test's.
        std::function<void(const testing::TempDir&, const std::string&)> place;
        // The user the child becomes; without a value it stays the one running the tests.
        std::optional<uid_t> user;
        bool noFreeDescriptor;
        // Part of the system's or the reader's own error text, looked for in the child's output.
        const char* reason;
    } cases[] = {
        {"no free descriptor",
         [](const testing::TempDir& dir, const std::string&) {
             dir.write("com.brivane.mac.plist", kGoodSettings);
         },
         std::nullopt, true, "Too many open files"},
        {"no permission",
         [](const testing::TempDir& dir, const std::string& path) {
             dir.write("com.brivane.mac.plist", kGoodSettings);
             ::chmod(path.c_str(), 0);
         },
         root ? std::optional<uid_t>(testing::kNobody) : std::nullopt, false, "Permission denied"},
        {"an I/O error",
         [](const testing::TempDir&, const std::string& path) {
             ::symlink("/proc/self/mem", path.c_str());
         },
         std::nullopt, false, "Input/output error"},
        {"a folder in its place",
         [](const testing::TempDir& dir, const std::string&) {
             dir.write("com.brivane.mac.plist/inside", "x");
         },
         std::nullopt, false, "not a regular file"},
        {"a FIFO in its place",
         [](const testing::TempDir&, const std::string& path) { ::mkfifo(path.c_str(), 0600); },
         std::nullopt, false, "not a regular file"},
        {"links that loop",
         [](const testing::TempDir& dir, const std::string& path) {
             ::symlink("loop.plist", path.c_str());
             ::symlink("com.brivane.mac.plist", (dir / "loop.plist").c_str());
         },
         std::nullopt, false, "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        // Open to the unprivileged user, who could rename the file if it tried.
        ::chmod(dir.path().c_str(), 0777);
        const std::string path = dir / "com.brivane.mac.plist";
        c.place(dir, path);
        // Taken before the child runs, along with the folder's names, to be compared afterwards.
        // The names would give away a kept copy or a temporary file.
        const std::string before = describe(path);
        const auto entries = entriesIn(dir.path());

        const testing::ForkedChildResult result = testing::runInForkedChild(
            {c.user, std::nullopt,
             c.noFreeDescriptor ? std::optional(kFewFreeDescriptors) : std::nullopt},
            [&] {
                // Made before the descriptors are taken, so the case works only while the
                // constructor leaves the file unread and the first getter opens it. A constructor
                // that loaded the file would give theme=dark.
                UserDefaults defaults(path);
                // The returned list is dropped on purpose: the descriptors stay open until the
                // child ends.
                if (c.noFreeDescriptor)
                    takeEveryDescriptor();
                return fared(defaults);
            });
        EXPECT_TRUE(result.exitedNormally) << result.output;
        EXPECT_TRUE(result.output.starts_with(
            "theme=none saved=no kept=none why=The settings were not saved, and their file was "
            "left as it is: Could not "))
            << result.output;
        // Searched for on its own because the text around it differs from case to case. It may be
        // found in the write failure or in the read failure, which are both printed.
        EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
        EXPECT_EQ(describe(path), before);
        EXPECT_EQ(entriesIn(dir.path()), entries);
    }
}

// Follows changes made while the file is out of reach. The set of "a" and the removal of "gone"
// fail to save but are remembered; once the file reads, {theme, gone} becomes {theme, a, b}.
TEST(UserDefaults, ChangesMadeWhileTheFileCouldNotBeReadGoOverItOnceItReads) {
    testing::TempDir dir;
    const std::string path = dir.write(
        "com.brivane.mac.plist",
        writeBinaryPropertyList(PlistValue(PlistDictionary{{"theme", "dark"}, {"gone", 1}})));
    const testing::ForkedChildResult result =
        testing::runInForkedChild({std::nullopt, std::nullopt, kFewFreeDescriptors}, [&] {
            UserDefaults defaults(path);
            // Kept this time, so that the same instance can meet the file again after the
            // descriptors are closed.
            const std::vector<int> taken = takeEveryDescriptor();
            std::string out = defaults.setString("a", "1") ? "a saved" : "a not saved";
            out += defaults.removeObjectForKey("gone") ? ", gone removed" : ", gone not removed";
            // Served from memory, as neither the file's values nor the failed write are available.
            out += ", a=" + defaults.stringForKey("a").value_or("none");
            // Gives back the few descriptors the limit allows, which must be enough both to read
            // the file and to write it.
            for (const int fd : taken)
                ::close(fd);
            // Read at last: the file's values, with both changes over them, are written.
            out += defaults.setString("b", "2") ? ", b saved" : ", b not saved";
            out += ", theme=" + defaults.stringForKey("theme").value_or("none");
            return out;
        });
    EXPECT_EQ(result.output, "a not saved, gone not removed, a=1, b saved, theme=dark");
    // "gone" is missing although it was in the file, so removals are replayed as well as sets;
    // "theme" shows that the file's other values were not overwritten by a nearly empty
    // dictionary.
    EXPECT_EQ(readPropertyListFile(path),
              PlistValue(PlistDictionary{{"theme", "dark"}, {"a", "1"}, {"b", "2"}}));
    // No copy was kept, since the file was never damaged, only out of reach.
    EXPECT_EQ(entriesIn(dir.path()), std::vector<std::string>{"com.brivane.mac.plist"});
}

// Users may keep their settings elsewhere and link to them. Reading, writing and keeping must all
// act on the final target, and the link itself must not be replaced by a file.
TEST(UserDefaults, ALinkedFileIsReadAndWrittenWhereTheLinkLeads) {
    ClockOverride clock([] { return kNow; }, {});
    const struct {
        const char* name;
        std::optional<std::string> target;  // what the file the links lead to holds
        // A target starting with @ stands for a path in the test's folder, whose name is not known
        // when the table is built.
        std::vector<std::pair<std::string, std::string>> links;  // from, to
        PlistValue read;                                         // what the file held
        std::vector<std::string> kept;                           // beside the target
    } cases[] = {
        {"relative link",
         kGoodSettings,
         {{"prefs/com.brivane.mac.plist", "../dotfiles/brivane.plist"}},
         PlistDictionary{{"theme", "dark"}},
         {}},
        {"absolute link to a link",
         kGoodSettings,
         {{"prefs/com.brivane.mac.plist", "@/middle.plist"},
          {"middle.plist", "dotfiles/brivane.plist"}},
         PlistDictionary{{"theme", "dark"}},
         {}},
        {"link to nothing yet",
         std::nullopt,
         {{"prefs/com.brivane.mac.plist", "../dotfiles/brivane.plist"}},
         PlistDictionary{},
         {}},
        {"link to a damaged file",
         "bplist00 damaged",
         {{"prefs/com.brivane.mac.plist", "../dotfiles/brivane.plist"}},
         PlistDictionary{},
         {"brivane.unreadable-20261217-093000.plist"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        dir.mkdir("prefs");
        dir.mkdir("dotfiles");
        const std::string target = dir / "dotfiles/brivane.plist";
        // Without a target the link leads to nothing yet, and the first write has to create the
        // file it names.
        if (c.target)
            dir.write("dotfiles/brivane.plist", *c.target);
        for (const auto& [from, to] : c.links) {
            // "@/middle.plist" becomes the folder's path followed by "/middle.plist". Other
            // targets stay relative and count from the folder the link is in, so "../dotfiles"
            // from prefs leads to its sibling.
            const std::string destination = to.starts_with('@') ? dir.path() + to.substr(1) : to;
            ASSERT_EQ(::symlink(destination.c_str(), (dir / from).c_str()), 0);
        }
        const std::string path = dir / "prefs/com.brivane.mac.plist";
        const std::string link = describe(path);
        {
            UserDefaults defaults(path);
            // Both sides are empty for the rows that read as an empty dictionary, so one line
            // serves all rows.
            EXPECT_EQ(defaults.stringForKey("theme"), c.read.stringForKey("theme"));
            EXPECT_TRUE(defaults.setString("a", "b")) << defaults.writeFailure().value_or("");
            std::vector<std::string> kept;
            for (const std::string& copy : defaults.keptUnreadableCopies())
                kept.push_back(std::filesystem::path(copy).filename().string());
            EXPECT_EQ(kept, c.kept);
            // The kept copy takes the target's name and lies in the target's folder, not beside
            // the link.
            if (!c.kept.empty()) {
                EXPECT_EQ(defaults.keptUnreadableFile(), dir / ("dotfiles/" + c.kept.front()));
            }
        }
        // The link stays a link, and the file it leads to holds the change.
        EXPECT_EQ(describe(path), link);
        // What could be read plus the one change; for the damaged file that is the change alone.
        PlistDictionary expected = c.read.dictionary();
        expected["a"] = "b";
        EXPECT_EQ(readPropertyListFile(target), PlistValue(expected));
        EXPECT_EQ(UserDefaults(path).stringForKey("a"), "b");
        // The folder of the link gained nothing, neither a temporary file nor a kept copy.
        EXPECT_EQ(entriesIn(dir / "prefs"), std::vector<std::string>{"com.brivane.mac.plist"});
    }
}

// One change rewrites the whole file, so every value passes through memory and back. A 64-bit
// count of nanoseconds reaches about 9.2 billion seconds, far short of the 63 billion of the
// distant future, so dates must not go through such a clock.
TEST(UserDefaults, ARewriteKeepsEveryOtherValueAsItWasRead) {
    testing::TempDir dir;
    // Values a time point or an XML-minded reading would change: the platform's distant
    // future and past, a UID, text with CR and control characters, the largest integer.
    const PlistValue stored = PlistDictionary{
        {"distantFuture", PlistDate::fromAbsoluteTime(63113904000.0)},
        {"distantPast", PlistDate::fromAbsoluteTime(-63114076800.0)},
        {"precise", PlistDate::fromAbsoluteTime(736672089.123456789)},
        {"archive", PlistArray{PlistUid(7), PlistUid(~std::uint64_t{0})}},
        {"text", std::string("a\rb\r\nc\x01")},
        {"largest", ~std::uint64_t{0}},
    };
    const std::string path = dir.write("com.brivane.mac.plist", writeBinaryPropertyList(stored));
    EXPECT_TRUE(UserDefaults(path).setBool("added", true));
    PlistDictionary expected = stored.dictionary();
    expected["added"] = true;
    // Compares bytes and not parsed values, so a loss that both reads would share cannot hide. It
    // relies on the writer giving equal dictionaries the same bytes.
    EXPECT_EQ(testing::readFile(path), writeBinaryPropertyList(PlistValue(expected)));
}

TEST(SetAside, KeptCopiesAreFoundBesideTheFileOldestFirst) {
    testing::TempDir dir;
    // Written out of order and mixed with near misses, each wrong in one respect: the time stamp,
    // the extension or the stem.
    for (const char* name : {
             "com.brivane.mac.plist", "com.brivane.mac.unreadable-20261217-093000-2.plist",
             "com.brivane.mac.unreadable-20261217-093000.plist",
             "com.brivane.mac.unreadable-20250101-000000.plist",
             "com.brivane.mac.unreadable-2025-bad.plist",       // not a time stamp
             "com.brivane.mac.unreadable-20250101-000000.txt",  // another extension
             "com.brivane.other.unreadable-20250101-000000.plist",
             "default.unreadable-20261217-093000.store",
             "default.unreadable-20261217-093000.store-journal",  // its journal
         })
        dir.write(name, "x");
    const auto names = [](const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (const std::string& path : paths)
            out.push_back(std::filesystem::path(path).filename().string());
        return out;
    };
    // Plain sorting by name would put "-2.plist" before ".plist", as a hyphen sorts before a dot.
    // The copy without a number was made first and has to come first.
    EXPECT_EQ(names(keptCopiesOf(dir / "com.brivane.mac.plist", "unreadable")),
              (std::vector<std::string>{"com.brivane.mac.unreadable-20250101-000000.plist",
                                        "com.brivane.mac.unreadable-20261217-093000.plist",
                                        "com.brivane.mac.unreadable-20261217-093000-2.plist"}));
    // The extension has to match to the end of the name, so the journal beside the store is not
    // taken for a copy of it.
    EXPECT_EQ(names(keptCopiesOf(dir / "default.store", "unreadable")),
              std::vector<std::string>{"default.unreadable-20261217-093000.store"});
    // A missing folder means no copies, not an error.
    EXPECT_EQ(keptCopiesOf(dir / "absent/default.store", "unreadable"), std::vector<std::string>{});
}

// The first attempt carries no number; later ones put it after the time, so attempt 3 gives "-3"
// before the extension. A dot at the very start does not begin an extension, so ".hidden" stays
// whole.
TEST(SetAside, NamesSayWhyAndWhen) {
    const struct {
        const char* file;
        int attempt;
        const char* name;
    } cases[] = {
        {"com.brivane.mac.plist", 1, "com.brivane.mac.unreadable-20261217-093000.plist"},
        {"default.store", 3, "default.unreadable-20261217-093000-3.store"},
        {"noextension", 1, "noextension.unreadable-20261217-093000"},
        {".hidden", 1, ".hidden.unreadable-20261217-093000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(setAsideName(c.file, "unreadable", kNow, c.attempt), c.name);
    }
}

// Four threads share one instance and write ten keys each. A set that saved an outdated dictionary
// would drop another thread's key, and the final reading of all 40 would miss it.
TEST(UserDefaults, ConcurrentChangesAreAllKept) {
    testing::TempDir dir;
    const std::string path = dir / "prefs.plist";
    UserDefaults defaults(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the
        // defaults are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string key = "k" + std::to_string(t) + "." + std::to_string(i);
                // Keys never clash between threads, and each value tells where it came from:
                // thread 3 at step 7 stores 307 under "k3.7".
                defaults.setInteger(key, t * 100 + i);
                EXPECT_EQ(defaults.integerForKey(key), t * 100 + i);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // A new instance, so the values are checked as they lie on the disk and not in the shared
    // memory.
    UserDefaults reread(path);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(reread.integerForKey("k" + std::to_string(t) + "." + std::to_string(i)),
                      t * 100 + i);
        }
    }
}

TEST(UserDefaults, TheStandardDefaultsLiveInTheHomePreferencesFolder) {
    testing::ScopedHome home;
    EXPECT_EQ(UserDefaults::standardFilePath(),
              home.path() + "/Library/Preferences/com.brivane.mac.plist");
    // Two calls must give the same object, so that all parts of the program share one set of
    // values in memory.
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::standard());
}

}  // namespace
}  // namespace brivane::platform
