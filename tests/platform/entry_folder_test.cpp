#include "platform/fs/entry_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/file_url.h"
#include "platform/fs/file_access.h"
#include "support/fixture_tree.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using testing::FixtureTree;
using testing::TempDir;

std::optional<std::string> resolvedTheLongWay(const std::string& path) {
    const std::optional<FileURL> resolved = FileURL(path).resolvingSymlinksInPathStrictly();
    return resolved ? std::optional(resolved->path()) : std::nullopt;
}

// Whatever lies in the folder and however the folder is reached, an entry looked up in
// the open folder is what a lookup and a resolution of its whole path give.
TEST(EntryFolder, EachEntryIsAsItsWholePathSays) {
    TempDir dir;
    FixtureTree tree(dir);
    tree.file("real/file").contents("abc");
    tree.file("real/sub/inner");
    tree.file("real/x (deleted)");
    tree.file("real/.hidden").contents("h");
    tree.symlink("real/to-file", "file");
    tree.symlink("real/to-sub", "sub");
    tree.symlink("real/to-other", dir / "other");
    tree.symlink("real/dangling", "nowhere");
    tree.symlink("real/loop", "loop");
    tree.file("other/kept");
    ASSERT_EQ(::mkfifo((dir / "real/pipe").c_str(), 0644), 0);
    tree.symlink("link", "real");
    tree.symlink("link-to-sub", "real/to-sub");
    const std::vector<std::string> folders = {dir / "real", dir / "link", dir / "link/sub",
                                              dir / "link-to-sub", dir / "real/to-other"};
    const std::vector<std::string> names = {
        "file",     "sub",  "x (deleted)", ".hidden", "to-file", "to-sub", "to-other",
        "dangling", "loop", "pipe",        "inner",   "kept",    "missing"};
    for (const std::string& path : folders) {
        const std::optional<EntryFolder> folder = EntryFolder::open(path);
        ASSERT_TRUE(folder) << path;
        EXPECT_EQ(folder->path(), path);
        for (const std::string& name : names) {
            const std::string whole = path + "/" + name;
            const std::optional<struct stat> status = folder->entryStatus(name);
            struct stat expected {};
            const bool exists = ::lstat(whole.c_str(), &expected) == 0;
            ASSERT_EQ(status.has_value(), exists) << whole;
            if (exists) {
                EXPECT_EQ(status->st_ino, expected.st_ino) << whole;
                EXPECT_EQ(status->st_mode, expected.st_mode) << whole;
            }
            EXPECT_EQ(folder->resolvedEntry(name, status), resolvedTheLongWay(whole)) << whole;
        }
    }
    // Only one component is an entry of the folder.
    const std::optional<EntryFolder> real = EntryFolder::open(dir / "real");
    for (const char* notOne : {"", ".", "..", "sub/inner"})
        EXPECT_FALSE(real->entryStatus(notOne)) << notOne;
    EXPECT_EQ(real->resolvedEntry("..", real->entryStatus("..")),
              resolvedTheLongWay(dir / "real/.."));
    // What is no folder, or not there, or not absolute, cannot be opened.
    for (const std::string& path : {dir / "real/file", dir / "missing", dir / "real/dangling",
                                    std::string("relative"), std::string()}) {
        EXPECT_FALSE(EntryFolder::open(path)) << path;
    }
}

// A folder deep enough that its own path fits PATH_MAX while its entries' whole paths do
// not: those are looked up and resolved as their whole paths would be, which fails.
TEST(EntryFolder, AnEntryWhoseWholePathIsTooLongIsNotThere) {
    TempDir dir;
    std::string deep = dir.path();
    const std::string segment(200, 's');
    while (deep.size() + 1 + segment.size() < PATH_MAX - 20) {
        deep += "/" + segment;
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    const std::string shortName = "x";
    const std::string longName(PATH_MAX - deep.size(), 'n');
    // Made and removed relative to the folder, since no whole path can name the long one.
    struct Entries {
        int at;
        std::vector<std::string> names;
        ~Entries() {
            for (const std::string& name : names)
                ::unlinkat(at, name.c_str(), 0);
            ::close(at);
        }
    } made{::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), {shortName, longName}};
    ASSERT_GE(made.at, 0);
    for (const std::string& name : made.names)
        ::close(::openat(made.at, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    const std::optional<EntryFolder> folder = EntryFolder::open(deep);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->entryStatus(shortName));
    EXPECT_EQ(folder->resolvedEntry(shortName, folder->entryStatus(shortName)),
              resolvedTheLongWay(deep + "/" + shortName));
    EXPECT_FALSE(folder->entryStatus(longName));
    EXPECT_FALSE(folder->resolvedEntry(longName, folder->entryStatus(longName)));
    EXPECT_FALSE(resolvedTheLongWay(deep + "/" + longName));
}

// The folder's answers on removal and reading are isDeletableFile's and access()'s, as an
// ordinary user: a folder it cannot write in, a sticky one where only the entry's or the
// folder's owner may remove, a file only its owner may read, and a folder it may not
// search, whose entries it cannot see.
TEST(EntryFolder, MayRemoveAndMayReadAsTheWholePathSays) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    FixtureTree tree(dir);
    const uid_t nobody = testing::kNobody;
    tree.file("open/mine").owner(nobody, nobody);
    tree.file("open/roots");
    tree.file("shut/mine").owner(nobody, nobody);
    tree.file("sticky/mine").owner(nobody, nobody);
    tree.file("sticky/roots");
    tree.file("sticky-owned/roots").mode(0600);
    tree.file("unsearchable/mine").owner(nobody, nobody);
    tree.folder("open").mode(0777);
    tree.folder("shut").mode(0755);
    tree.folder("sticky").mode(01777);
    tree.folder("sticky-owned").mode(01777).owner(nobody, nobody);
    tree.folder("unsearchable").mode(0700);
    const std::vector<std::string> entries = {
        "open/mine",    "open/roots",         "shut/mine",        "sticky/mine",
        "sticky/roots", "sticky-owned/roots", "unsearchable/mine"};
    const testing::ForkedChildResult child =
        testing::runInForkedChild({nobody, std::nullopt, std::nullopt}, [&] {
            std::string answers;
            for (const std::string& entry : entries) {
                const std::string path = dir / entry;
                const std::size_t slash = path.rfind('/');
                const std::optional<EntryFolder> folder = EntryFolder::open(path.substr(0, slash));
                const auto status = folder ? folder->entryStatus(path.substr(slash + 1))
                                           : std::optional<struct stat>();
                const bool mayRemove = status && folder->mayRemove(*status);
                answers += entry + "=" + (mayRemove ? "yes" : "no") +
                           (mayRemove == isDeletableFile(path) ? "" : "(differs)") + " ";
                const bool mayRead = folder && folder->mayRead(path.substr(slash + 1));
                if (mayRead != (::access(path.c_str(), R_OK) == 0))
                    answers += "(reading differs for " + entry + ") ";
            }
            return answers;
        });
    EXPECT_TRUE(child.exitedNormally) << child.output;
    EXPECT_EQ(child.output,
              "open/mine=yes open/roots=yes shut/mine=no sticky/mine=yes sticky/roots=no "
              "sticky-owned/roots=yes unsearchable/mine=no ");
}

// Every path is judged once, with its folder where it shares one with another path of
// the batch, by name; alone in its folder, or where the folder cannot be opened, without.
// Past the folders held open at once, the rest are judged in later turns.
TEST(EntryFolder, ABatchIsJudgedFolderByFolder) {
    TempDir dir;
    FixtureTree tree(dir);
    std::vector<std::string> written;
    for (int i = 0; i < 300; ++i) {
        for (const char* name : {"a", "b"})
            written.push_back(tree.file("many/f" + std::to_string(i) + "/" + name).path());
    }
    written.push_back(tree.file("alone/only").path());
    written.push_back(dir / "missing/x");
    written.push_back(dir / "missing/y");
    written.push_back(dir / "many/f0/a");  // the same path twice is judged twice
    std::vector<std::string_view> paths(written.begin(), written.end());
    std::vector<int> calls(paths.size(), 0);
    std::vector<std::string> folders(paths.size());
    std::vector<std::string> names(paths.size());
    for (const std::size_t serialLimit : {std::size_t{0}, std::size_t{100000}}) {
        std::fill(calls.begin(), calls.end(), 0);
        judgeInFolders(paths, serialLimit, [&](std::size_t index, const PathInFolder& place) {
            ++calls[index];
            folders[index] = place.folder != nullptr ? place.folder->path() : "none";
            names[index] = std::string(place.name);
        });
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(calls[i], 1) << paths[i];
            const std::string_view path = paths[i];
            const std::size_t slash = path.rfind('/');
            EXPECT_EQ(names[i], path.substr(slash + 1)) << path;
            const bool shared =
                !path.starts_with(dir / "alone") && !path.starts_with(dir / "missing");
            EXPECT_EQ(folders[i], shared ? std::string(path.substr(0, slash)) : "none") << path;
        }
    }
}

}  // namespace
}  // namespace brivane::platform
