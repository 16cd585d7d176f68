/*
 * Pins down three small value types by tables of input and expected result: file URLs, UUIDs and
 * ISO 8601 times. Most checks work on text alone, but those on links build real folders, links and
 * a FIFO in a temporary folder. Text forms are read back wherever possible, so writer and parser
 * have to agree, and each parser is also given near misses that it must refuse with an empty
 * result instead of a guess.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/file_url.h"
#include "platform/core/uuid.h"
#include "platform/text/iso8601.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using namespace std::chrono;

// Paths are tidied as text, without asking the file system. A trailing slash or the root marks a
// folder; the path drops the slash and the flag keeps it.
TEST(FileURL, StandardisesPathsLexically) {
    struct Case {
        std::string in, path;
        bool directory;
    };
    // A ".." at the root has nowhere to go and is dropped, so "/../../etc" is "/etc". A path
    // ending in ".." is not marked as a folder, but one ending in a slash is.
    const std::vector<Case> cases = {
        {"/Users/me/Library/", "/Users/me/Library", true},
        {"/Users/me/../you/./Documents", "/Users/you/Documents", false},
        {"/a//b///c", "/a/b/c", false},
        {"/", "/", true},
        {"//", "/", true},
        {"/..", "/", true},
        {"/../../etc", "/etc", false},
        {"/a/b/..", "/a", false},
        {"/a/./", "/a", true},
    };
    for (const auto& c : cases) {
        const FileURL url(c.in);
        EXPECT_EQ(url.path(), c.path) << c.in;
        EXPECT_EQ(url.isDirectory(), c.directory) << c.in;
    }
    // A relative path keeps what it cannot cancel: the first ".." removes "a", the second has
    // nothing left to remove and stays in front.
    EXPECT_EQ(standardizePath("a/../../b/./c/"), "../b/c");
    EXPECT_EQ(FileURL("/a/b/"), FileURL("/a/b"));  // equality ignores the folder flag
    EXPECT_NE(FileURL("/a/b"), FileURL("/a/B"));
    // Equal URLs must have equal hashes, or hashed containers would hold the same path twice.
    EXPECT_EQ(std::hash<FileURL>{}(FileURL("/a/b/")), std::hash<FileURL>{}(FileURL("/a//b")));
    EXPECT_LT(FileURL("/a/b"), FileURL("/a/c"));
}

// A shared prefix is not enough: the folder's text must be followed by a slash or by the end, so
// "/a/bc" is not in "/a/b".
TEST(FileURL, AtOrBelowMeansTheFolderItselfOrAPathUnderIt) {
    struct Case {
        std::string path, folder;
        bool atOrBelow;
    };
    const Case cases[] = {
        {"/a/b", "/a/b", true},    {"/a/b/c", "/a/b", true},
        {"/a/b/", "/a/b", true},   {"/a/bc", "/a/b", false},  // a sibling sharing the prefix
        {"/a", "/a/b", false},     {"/A/b", "/a/b", false},   // letter case counts
        {"/a/./b", "/a/b", false},                            // compared as written
        {"~/x", "~", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPathAtOrBelow(c.path, c.folder), c.atOrBelow) << c.path << " in " << c.folder;
}

TEST(FileURL, RelativePathsStartAtTheWorkingFolder) {
    const std::string cwd = std::filesystem::current_path().string();
    // The expected side also goes through FileURL, so both are tidied alike.
    EXPECT_EQ(FileURL("x/../y").path(), FileURL(cwd + "/y").path());
    // An empty path stays empty and does not become the working folder.
    EXPECT_TRUE(FileURL("").isEmpty());
}

TEST(FileURL, ComponentsAndExtensions) {
    struct Case {
        std::string path, last, extension, withoutExtension;
    };
    // The extension is what follows the last dot, unless that dot begins or ends the name.
    // Removing it takes off one part only: "a.tar.gz" leaves "a.tar".
    const std::vector<Case> cases = {
        {"/x/.hidden", ".hidden", "", "/x/.hidden"},
        {"/x/a.tar.gz", "a.tar.gz", "gz", "/x/a.tar"},
        {"/x/Notes.app", "Notes.app", "app", "/x/Notes"},
        {"/x/name.", "name.", "", "/x/name."},
        {"/x/README", "README", "", "/x/README"},
        {"/", "/", "", "/"},
    };
    for (const auto& c : cases) {
        const FileURL url(c.path);
        EXPECT_EQ(url.lastPathComponent(), c.last) << c.path;
        EXPECT_EQ(url.pathExtension(), c.extension) << c.path;
        EXPECT_EQ(url.deletingPathExtension().path(), c.withoutExtension) << c.path;
    }

    const FileURL library("/Users/me/Library");
    EXPECT_EQ(library.appendingPathComponent("Caches").path(), "/Users/me/Library/Caches");
    EXPECT_TRUE(library.appendingPathComponent("Caches", true).isDirectory());
    EXPECT_EQ(library.appendingPathComponent("a/b/").path(), "/Users/me/Library/a/b");
    // The root already ends in a slash, so no second one is added.
    EXPECT_EQ(FileURL("/").appendingPathComponent("tmp").path(), "/tmp");
    EXPECT_EQ(library.deletingLastPathComponent().path(), "/Users/me");
    EXPECT_TRUE(library.deletingLastPathComponent().isDirectory());
    EXPECT_EQ(FileURL("/tmp").deletingLastPathComponent().path(), "/");
    // The root is its own parent, so a loop that climbs must compare paths to know when to stop.
    EXPECT_EQ(FileURL("/").deletingLastPathComponent().path(), "/");
}

TEST(FileURL, TextFormIsPercentEncodedAndReadsBack) {
    struct Case {
        std::string path;
        bool directory;
        std::string text;
    };
    // Bytes outside ASCII are encoded one by one, so the two bytes of an accented letter give
    // "%C3%A9". The percent sign itself becomes "%25", without which the text could not be read
    // back unambiguously.
    const std::vector<Case> cases = {
        {"/Users/me/My File.txt", false, "file:///Users/me/My%20File.txt"},
        {"/Users/me/Library", true, "file:///Users/me/Library/"},
        {"/", true, "file:///"},
        {"/tmp/caf\xC3\xA9 #1?%", false, "file:///tmp/caf%C3%A9%20%231%3F%25"},
        {"/a/b-c_d~e(f)+g,h;i=j@k:l&m!$'*", false, "file:///a/b-c_d~e(f)+g,h;i=j@k:l&m!$'*"},
    };
    for (const auto& c : cases) {
        const FileURL url(c.path, c.directory);
        // A folder's text ends in a slash, and that is how parsing recovers the flag below.
        EXPECT_EQ(url.absoluteString(), c.text) << c.path;
        const auto back = FileURL::parse(c.text);
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(back->path(), url.path());
        EXPECT_EQ(back->isDirectory(), c.directory) << c.text;
    }
    // The scheme may be in either case, localhost counts as this machine, and an encoded slash
    // becomes an ordinary separator.
    EXPECT_EQ(FileURL::parse("FILE://localhost/tmp/x%2fy")->path(), "/tmp/x/y");
    // The query and fragment are dropped, and the path is tidied as usual.
    EXPECT_EQ(FileURL::parse("file:///tmp/a/../b?query#part")->path(), "/tmp/b");
    // Another scheme or host, a missing absolute path, a broken or cut escape, and an encoded zero
    // byte, which no path can hold.
    for (const std::string bad : {"http:///tmp", "file://host/tmp", "file:tmp", "file://",
                                  "file:///tmp/%zz", "file:///tmp/%2", "file:///tmp/%00x", ""}) {
        EXPECT_FALSE(FileURL::parse(bad).has_value()) << bad;
    }
}

// The part that exists is resolved and the missing rest is appended as written. The expected paths
// hold only if the temporary folder's own path has no links in it.
TEST(FileURL, ResolvesLinksInTheLongestExistingPrefix) {
    testing::TempDir dir;
    dir.mkdir("real/inside");
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(FileURL(dir / "link/inside").resolvingSymlinksInPath().path(), dir / "real/inside");
    EXPECT_EQ(FileURL(dir / "link/missing/deeper").resolvingSymlinksInPath().path(),
              dir / "real/missing/deeper");
    EXPECT_EQ(FileURL(dir / "link").path(), dir / "link");  // standardising leaves links alone
}

TEST(FileURL, StrictResolutionSaysWhenALinkCannotBeResolved) {
    testing::TempDir dir;
    dir.write("real/inside/x", "x");
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink((dir / "loop").c_str(), (dir / "loop").c_str()), 0);
    // A target the system cannot look up: a name longer than a file name may be.
    const std::string overlong = dir / ("real/" + std::string(300, 'n'));
    // A link's target is not looked up when the link is made, so this succeeds; only following it
    // meets the 300-character name, beyond the usual limit of 255.
    ASSERT_EQ(symlink(overlong.c_str(), (dir / "long").c_str()), 0);

    const auto strict = [](const std::string& path) {
        return FileURL(path).resolvingSymlinksInPathStrictly();
    };
    EXPECT_EQ(strict(dir / "link/inside/x")->path(), dir / "real/inside/x");
    EXPECT_EQ(strict(dir / "link/missing/deeper")->path(), dir / "real/missing/deeper");
    // A link at the end that leads nowhere is the link itself.
    EXPECT_EQ(strict(dir / "dangling")->path(), dir / "dangling");
    // In turn: a path through a link to nothing, a link to itself, a path through it, a path below
    // a plain file, and the overlong target with and without more after it.
    for (const std::string& unresolvable :
         {dir / "dangling/x", dir / "loop", dir / "loop/x", dir / "real/inside/x/y", dir / "long",
          dir / "long/x"}) {
        EXPECT_FALSE(strict(unresolvable).has_value()) << unresolvable;
    }
    // The lenient form takes such a path for what it says.
    EXPECT_EQ(FileURL(dir / "long/x").resolvingSymlinksInPath().path(), dir / "long/x");
}

// Resolution asks the kernel where an opened entry lies; names it could mistake for its
// own remarks, and entries it cannot open, come out as the long way gives them.
TEST(FileURL, ResolutionAgreesForNamesTheKernelCouldMisread) {
    testing::TempDir dir;
    // Linux adds " (deleted)" to the path it reports for an open file that has been removed. This
    // name really ends that way, so the ending must not be cut off.
    dir.write("real/x (deleted)", "x");
    dir.write("real/sub/y", "y");
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("real/sub", (dir / "relative").c_str()), 0);
    // A plain open of a FIFO for reading waits for a writer, so resolving its path must not hang
    // on it.
    ASSERT_EQ(mkfifo((dir / "real/pipe").c_str(), 0644), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir / "link/x (deleted)", dir / "real/x (deleted)"},
        {dir / "relative/y", dir / "real/sub/y"},
        {dir / "link/sub/../x (deleted)", dir / "real/x (deleted)"},
        {dir / "link/pipe", dir / "real/pipe"},
        {dir / "link", dir / "real"},
        {dir / "link/", dir / "real"},
    };
    // The strict and the lenient form must give the same answer wherever the path can be resolved.
    for (const auto& [written, resolved] : cases) {
        const auto strict = FileURL(written).resolvingSymlinksInPathStrictly();
        ASSERT_TRUE(strict.has_value()) << written;
        EXPECT_EQ(strict->path(), resolved) << written;
        EXPECT_EQ(FileURL(written).resolvingSymlinksInPath().path(), resolved) << written;
    }
}

TEST(Uuid, RandomVersion4RoundTripsAndParsesEitherCase) {
    std::set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid id = Uuid::random();
        const std::string text = id.string();
        ASSERT_EQ(text.size(), 36u);
        // In the 8-4-4-4-12 form, position 14 holds the version. Position 19 holds the variant,
        // whose top two bits are 10, leaving only 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(text), id);
        seen.insert(id);
    }
    // With 122 random bits, a repeat among 64 would point to a broken source and not to chance.
    EXPECT_EQ(seen.size(), 64u);

    const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().string(), "00000000-0000-0000-0000-000000000000");
    // The same id twice leaves one element, so hash and equality agree.
    std::unordered_set<Uuid> hashed{*lower, *lower};
    EXPECT_EQ(hashed.size(), 1u);
}

TEST(Uuid, RejectsEverythingButThe36CharacterForm) {
    // Several of these have exactly 36 characters, so length alone does not decide: each hyphen
    // must be in its place and everything else a hex digit.
    for (const std::string bad : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F",        // no hyphens
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",     // 35
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",   // 37
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",  // braces
             "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",    // hyphen moved
             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",    // not hex
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5 ",
             "E621E1F8-C36C+495A-93FC-0C247A3E6E5F",
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
         }) {
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
    }
}

system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}

TEST(Iso8601, WritesUtcWithMillisecondsCutTowardTheEarlierTime) {
    const auto t = utc(2026, 3, 5, 14, 7, 9);
    EXPECT_EQ(formatISO8601(t + milliseconds(42)), "2026-03-05T14:07:09.042Z");
    EXPECT_EQ(formatISO8601(t + milliseconds(500)), "2026-03-05T14:07:09.500Z");
    // Rounding would carry 999999 microseconds into the next second; cutting gives .999.
    EXPECT_EQ(formatISO8601(t + microseconds(999999)), "2026-03-05T14:07:09.999Z");
    EXPECT_EQ(formatISO8601(t + milliseconds(42), Iso8601Precision::seconds),
              "2026-03-05T14:07:09Z");
    // Colons and the dot become hyphens, so the text can be part of a file name.
    EXPECT_EQ(formatISO8601ForFileName(t + milliseconds(42)), "2026-03-05T14-07-09-042Z");
    // Before 1970 the cut still goes to the earlier time.
    EXPECT_EQ(formatISO8601(system_clock::time_point{} - microseconds(1)),
              "1969-12-31T23:59:59.999Z");
    // Times before 1970 count below zero, yet the milliseconds are still counted forward from the
    // second.
    EXPECT_EQ(formatISO8601(utc(1969, 7, 20, 20, 17, 40) + milliseconds(1)),
              "1969-07-20T20:17:40.001Z");
}

TEST(Iso8601, ReadsWithAndWithoutFractionAndOffsets) {
    const auto t = utc(2026, 3, 5, 14, 7, 9);
    EXPECT_EQ(parseISO8601("2026-03-05T14:07:09.500Z"), t + milliseconds(500));
    EXPECT_EQ(parseISO8601(formatISO8601(t + milliseconds(500))), t + milliseconds(500));
    EXPECT_EQ(parseISO8601("2026-03-05T14:07:09Z"), t);
    EXPECT_EQ(parseISO8601("2026-03-05T14:07:09.5Z"), t + milliseconds(500));
    // Nine digits are kept and the other three are cut, not rounded.
    EXPECT_EQ(parseISO8601("2026-03-05T14:07:09.123456789123Z"), t + nanoseconds(123456789));
    EXPECT_EQ(parseISO8601("2026-03-05T16:07:09+02:00"), t);
    EXPECT_EQ(parseISO8601("2026-03-05T09:37:09.250-0430"), t + milliseconds(250));
    EXPECT_EQ(parseISO8601("1969-12-31T23:59:59.999Z"),
              system_clock::time_point{} - milliseconds(1));
    EXPECT_EQ(parseISO8601("2024-02-29T00:00:00Z"), utc(2024, 2, 29, 0, 0, 0));

    // The whole text must match and name a real time: a zone is required, fields keep their full
    // width, the day must exist in that month and year, and hour 24 and second 60 are refused.
    for (const std::string bad :
         {"", "garbage", "2026-03-05", "2026-03-05T14:07:09", "2026-03-05 14:07:09Z",
          "2026-03-05T14:07:09.Z", "2026-03-05T14:07:09ZZ", "2026-3-05T14:07:09Z",
          "2026-13-05T14:07:09Z", "2026-00-05T14:07:09Z", "2025-02-29T14:07:09Z",
          "2026-04-31T14:07:09Z", "2026-03-05T24:00:00Z", "2026-03-05T14:60:09Z",
          "2026-03-05T14:07:60Z", "2026-03-05T14:07:09+24:00", "2026-03-05T14:07:09+02:60",
          "2026-03-05T14:07:09+2", " 2026-03-05T14:07:09Z"}) {
        EXPECT_FALSE(parseISO8601(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace brivane::platform
