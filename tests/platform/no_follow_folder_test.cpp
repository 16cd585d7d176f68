/*
 * Tests a folder handle reached by walking a path one component at a time without following
 * symbolic links, and the file operations done through it. Opening either yields a handle or
 * throws an error with an errno value and a description; openError turns the throw into a value
 * that can be compared. The tests lay out real links, pipes and modes in a temporary root, then
 * check both the error and that the files outside were left as they were. Entries are named
 * relative to the open folder, so a name with a slash in it is refused.
 */
#include "platform/fs/no_follow_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

namespace fs = std::filesystem;

// The error a walk ends with, or no value when it succeeds.
std::optional<NoFollowError> openError(const std::string& path,
                                       const NoFollowFolder::Options& options = {}) {
    try {
        // The handle is dropped at once; callers of this helper want just the error, though
        // folders asked for in the options are still made.
        NoFollowFolder::open(path, options);
    } catch (const NoFollowError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(NoFollowFolderTest, EveryLinkOnTheWayAndEveryLeavingComponentIsRefused) {
    testing::ScopedSystemRoot root;
    root.dir().write("outside/secret", "keep");
    root.dir().mkdir("Library/Caches/real");
    root.dir().write("Library/Caches/file", "x");
    fs::create_directory_symlink(root.path() + "/outside", root.path() + "/Library/Caches/app");
    fs::create_directory_symlink(root.path() + "/Library", root.path() + "/LinkedLibrary");

    // The error number tells the causes apart: ELOOP for a link, ENOTDIR for a file in a folder's
    // place, ENOENT for nothing there and EINVAL for a path refused by its form. That last group
    // holds "..", a relative path and an embedded zero byte; the explicit length of 7 keeps the
    // part after the zero, which a C string would cut off at "/tmp".
    const struct {
        std::string path;
        int errorNumber;
    } cases[] = {
        {root.path() + "/Library/Caches/app", ELOOP},         // the last component
        {root.path() + "/LinkedLibrary/Caches/real", ELOOP},  // one on the way
        {root.path() + "/Library/Caches/file", ENOTDIR},
        {root.path() + "/Library/Caches/missing", ENOENT},
        {root.path() + "/Library/Caches/real/../app", EINVAL},
        {root.path() + "/Library/../outside", EINVAL},
        {"Library/Caches/real", EINVAL},
        {std::string("/tmp\0/x", 7), EINVAL},
    };
    for (const auto& c : cases) {
        const auto error = openError(c.path);
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->errorNumber(), c.errorNumber) << c.path << ": " << error->description();
    }
    // "." is no step at all; the folder reached is named as walked.
    const NoFollowFolder real = NoFollowFolder::open(root.path() + "/./Library//Caches/real/");
    EXPECT_EQ(real.path(), root.path() + "/Library/Caches/real");
    EXPECT_EQ(testing::readFile(root.path() + "/outside/secret"), "keep");
}

TEST(NoFollowFolderTest, MissingFoldersAreMadeWithTheirModeOnlyOnAWalkThatStaysInside) {
    testing::ScopedSystemRoot root;
    NoFollowFolder::Options options;
    // The effective user and group are used because giving a folder to someone else would need
    // more rights than a test run may have.
    options.create = NoFollowFolder::Creation{0750, ::geteuid(), ::getegid()};

    // Refused before anything is made.
    ASSERT_TRUE(openError(root.path() + "/a/b/../c", options));
    // The check on "a" matters: a walk that made folders as it went would have left "a" and "b"
    // behind before meeting the "..".
    EXPECT_FALSE(fs::exists(root.path() + "/a"));

    const NoFollowFolder made = NoFollowFolder::open(root.path() + "/a/b", options);
    // Both new folders get the mode and owner, not just the last one.
    for (const char* folder : {"/a", "/a/b"}) {
        struct stat info {};
        ASSERT_EQ(::stat((root.path() + folder).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0750u) << folder;
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    EXPECT_TRUE(made.chainTrusted());
    made.setMode(0700);
    // The status is asked for again after the change, so this reads the mode now on the folder.
    EXPECT_EQ(made.status().st_mode & 0777, 0700u);
    EXPECT_EQ(openError(root.path() + "/x/y")->errorNumber(), ENOENT);  // not without create
}

TEST(NoFollowFolderTest, FoldersOthersCanChangeMakeTheChainUntrusted) {
    testing::ScopedSystemRoot root;
    root.dir().mkdir("shared/inner");
    ::chmod((root.path() + "/shared").c_str(), 0777);
    // The inner folder is not the one opened up; a writable parent is enough, since others could
    // swap what lies in it. Without the strict option the walk still succeeds and just reports
    // this.
    EXPECT_FALSE(NoFollowFolder::open(root.path() + "/shared/inner").chainTrusted());
    NoFollowFolder::Options strict;
    strict.requireTrustedChain = true;
    const auto refused = openError(root.path() + "/shared/inner", strict);
    ASSERT_TRUE(refused);
    // The message names the folder at fault, not the one asked for.
    EXPECT_EQ(refused->description(), root.path() + "/shared can be changed by other users.");
    ::chmod((root.path() + "/shared").c_str(), 0755);
    EXPECT_TRUE(NoFollowFolder::open(root.path() + "/shared/inner", strict).chainTrusted());
}

// The base the process chose is taken as it stands, a link in it included; below it,
// nothing is followed.
TEST(NoFollowFolderTest, OnlyTheTrustedBaseIsTakenAsItStands) {
    testing::TempDir dir;
    dir.mkdir("real/home/inner");
    fs::create_directory_symlink(dir / "real/home", dir / "home");
    fs::create_directory_symlink(dir / "real/home/inner", dir / "real/home/linked");
    NoFollowFolder::Options options;
    // The trailing slash on the base must not keep it from matching the start of the path.
    options.trustedBase = dir / "home/";
    // The path keeps the link's name as the caller wrote it and is not rewritten to the real
    // folder.
    EXPECT_EQ(NoFollowFolder::open(dir / "home/inner", options).path(), dir / "home/inner");
    // The base excuses its own link but not one further down, even though this one points back
    // inside the base.
    EXPECT_EQ(openError(dir / "home/linked", options)->errorNumber(), ELOOP);
    EXPECT_EQ(openError(dir / "home/inner")->errorNumber(), ELOOP);  // without the base
}

TEST(NoFollowFolderTest, EntriesAreReadWrittenAndRemovedOnlyAsChecked) {
    testing::ScopedSystemRoot root;
    root.dir().write("f/plain", "contents");
    root.dir().write("outside", "keep");
    fs::create_symlink(root.path() + "/outside", root.path() + "/f/link");
    // Opening a pipe for reading normally blocks until a writer comes, so the read below has to
    // turn it down without getting stuck.
    ASSERT_EQ(::mkfifo((root.path() + "/f/pipe").c_str(), 0600), 0);
    const NoFollowFolder folder = NoFollowFolder::open(root.path() + "/f");

    struct stat status {};
    // The limit is inclusive: "contents" is 8 bytes, so 8 passes and 7 is refused below. The
    // status is filled in by the same call.
    EXPECT_EQ(folder.readRegularFile("plain", 8, &status), "contents");
    EXPECT_EQ(status.st_size, 8);
    const auto readError = [&](const std::string& name, std::size_t limit) -> std::string {
        try {
            folder.readRegularFile(name, limit);
        } catch (const NoFollowError& error) {
            return error.description();
        }
        return "read";
    };
    EXPECT_EQ(readError("plain", 7), root.path() + "/f/plain is larger than 7 bytes.");
    EXPECT_EQ(readError("link", 100), root.path() + "/f/link is a symbolic link.");
    EXPECT_EQ(readError("pipe", 100), root.path() + "/f/pipe is not a regular file.");
    EXPECT_EQ(readError("../outside", 100), root.path() + "/f/../outside is not a file name.");
    // The status describes the link itself, and a missing entry gives no value where reading would
    // throw.
    EXPECT_TRUE(S_ISLNK(folder.entryStatus("link")->st_mode));
    EXPECT_FALSE(folder.entryStatus("missing"));

    folder.createFile("new", "one", 0640, ::geteuid(), ::getegid());
    EXPECT_THROW(folder.createFile("new", "two", 0640, ::geteuid(), ::getegid()), NoFollowError);
    // An existing link counts as a taken name. Writing through it would have changed the file
    // outside, which the check below rules out.
    EXPECT_THROW(folder.createFile("link", "two", 0640, ::geteuid(), ::getegid()), NoFollowError);
    EXPECT_EQ(testing::readFile(root.path() + "/f/new"), "one");
    EXPECT_EQ(testing::readFile(root.path() + "/outside"), "keep");
    // Unlike creating, replacing accepts an existing name, and the mode goes from 0640 to the 0600
    // given here.
    folder.replaceFile("new", "three", 0600);
    EXPECT_EQ(testing::readFile(root.path() + "/f/new"), "three");
    EXPECT_EQ(folder.entryStatus("new")->st_mode & 0777, 0600u);

    // Removed only while it is the file that was checked.
    const struct stat checked = *folder.entryStatus("plain");
    fs::rename(root.path() + "/f/plain", root.path() + "/f/checked");  // its inode stays taken
    root.dir().write("f/plain", "swapped");
    // The name is the same, but the file under it is now another one, so the earlier status no
    // longer matches and the file stays. A status taken afresh lets the removal through.
    EXPECT_THROW(folder.removeFile("plain", checked), NoFollowError);
    EXPECT_TRUE(fs::exists(root.path() + "/f/plain"));
    folder.removeFile("plain", *folder.entryStatus("plain"));
    EXPECT_FALSE(fs::exists(root.path() + "/f/plain"));
}

TEST(NoFollowFolderTest, AMoveNeverReplacesAnEntryAndMovesALinkAsALink) {
    testing::ScopedSystemRoot root;
    root.dir().write("from/item", "item");
    root.dir().write("to/taken", "taken");
    fs::create_symlink(root.path() + "/from/item", root.path() + "/from/link");
    const NoFollowFolder from = NoFollowFolder::open(root.path() + "/from");
    const NoFollowFolder to = NoFollowFolder::open(root.path() + "/to");

    // A taken name is an ordinary outcome and gives false, with both files left in place; a
    // missing source throws instead.
    EXPECT_FALSE(from.moveEntryWithoutReplacing("item", to, "taken"));
    EXPECT_EQ(testing::readFile(root.path() + "/to/taken"), "taken");
    EXPECT_TRUE(from.moveEntryWithoutReplacing("item", to, "moved"));
    EXPECT_EQ(testing::readFile(root.path() + "/to/moved"), "item");
    // The link's target was moved away just above, so the link now dangles. It still moves,
    // because it is not resolved on the way.
    EXPECT_TRUE(from.moveEntryWithoutReplacing("link", to, "link"));
    EXPECT_TRUE(fs::is_symlink(root.path() + "/to/link"));
    EXPECT_THROW(from.moveEntryWithoutReplacing("gone", to, "x"), NoFollowError);
    EXPECT_THROW(from.moveEntryWithoutReplacing("link", to, "../x"), NoFollowError);
}

TEST(NoFollowFolderTest, SplittingAPathIntoFolderAndName) {
    // One trailing slash is dropped before the split, and an entry directly under the root has "/"
    // as its parent. The root itself has no name to give, and "." or ".." at the end is no entry
    // name, so these yield no value.
    const struct {
        std::string_view path;
        std::optional<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"/a/b/c", std::pair<std::string, std::string>{"/a/b", "c"}},
        {"/a/b/c/", std::pair<std::string, std::string>{"/a/b", "c"}},
        {"/c", std::pair<std::string, std::string>{"/", "c"}},
        {"/", std::nullopt},
        {"//", std::nullopt},
        {"", std::nullopt},
        {"a/b", std::nullopt},
        {"/a/..", std::nullopt},
        {"/a/.", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto split = splitParentPath(c.path);
        // This has to stop the test on a mismatch, since the lines below read the expected pair
        // whenever a split was returned.
        ASSERT_EQ(split.has_value(), c.expected.has_value()) << c.path;
        if (split) {
            EXPECT_EQ(split->parent, c.expected->first) << c.path;
            EXPECT_EQ(split->name, c.expected->second) << c.path;
        }
    }
}

}  // namespace
}  // namespace brivane::platform
