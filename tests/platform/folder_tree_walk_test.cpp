#include "platform/fs/folder_tree_walk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/deep_tree.h"
#include "support/fixture_tree.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using testing::FixtureTree;
using testing::TempDir;

std::string figures(const FolderTreeMeasurement& measured) {
    return "bytes=" + std::to_string(measured.bytes) + " files=" + std::to_string(measured.files) +
           " unreadable=" + std::to_string(measured.unreadableFolders) +
           " end=" + folderTreeWalkEndName(measured.end);
}

FolderTreeMeasureOptions logicalSizes() {
    FolderTreeMeasureOptions options;
    options.allocatedSize = false;
    return options;
}

// A tree far deeper than the limit of open files is measured whole: the folders above
// are read whole and let go, as an fts walk does, down to two descriptors free (the root
// and the folder it reads). With one, the root's own entries are still counted and the
// folder it could not enter is; with none, the root is the folder it could not read. A
// part is marked as one for want of descriptors, never passed off as a smaller whole.
TEST(FolderTreeWalk, ATreeDeeperThanTheOpenFileLimitIsMeasuredWholeOrMarkedAPart) {
    TempDir dir;
    // 1,500 folders with the root, a path of about 3,000 characters: 15 files of 4 KiB.
    const testing::ScopedDeepTree deep(1499, 100, 4096);
    const testing::DeepTree& tree = deep.tree();
    ASSERT_EQ(tree.files, 15);
    const std::string whole =
        "bytes=" + std::to_string(tree.bytes) + " files=15 unreadable=0 end=complete";
    struct Case {
        const char* name;
        testing::ForkedChildSetup setup;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"1024 open files", {std::nullopt, 1024, std::nullopt}, whole},
        {"16 open files", {std::nullopt, 16, std::nullopt}, whole},
        {"ten to spare", {std::nullopt, std::nullopt, 10}, whole},
        {"three to spare", {std::nullopt, std::nullopt, 3}, whole},
        {"two to spare", {std::nullopt, std::nullopt, 2}, whole},
        // The root's own file comes after its folder, and is still counted.
        {"one to spare",
         {std::nullopt, std::nullopt, 1},
         "bytes=4096 files=1 unreadable=1 end=outOfDescriptors"},
        {"none to spare",
         {std::nullopt, std::nullopt, 0},
         "bytes=0 files=0 unreadable=1 end=outOfDescriptors"},
    };
    FolderTreeMeasureOptions options = logicalSizes();
    options.walk.sortedByName = true;
    for (const Case& c : cases) {
        const testing::ForkedChildResult child = testing::runInForkedChild(
            c.setup, [&] { return figures(measureFolderTree(deep.root(), options)); });
        EXPECT_TRUE(child.exitedNormally) << c.name << ": " << child.output;
        EXPECT_EQ(child.output, c.expected) << c.name;
    }
}

// Once its descriptor was let go, a folder is opened again by name from above; a folder
// put in the place of one the walk read is not taken for it.
TEST(FolderTreeWalk, AFolderSwappedWhileLetGoIsNotEnteredInItsPlace) {
    struct Case {
        const char* name;
        std::optional<unsigned long> limit;
        std::string expected;
    };
    // Held open, the folder read first is still the one walked; let go, its stand-in is
    // found out and passed over.
    for (const Case& c : std::vector<Case>{
             {"descriptors to spare", 1024, "bytes=1000 files=1 unreadable=0 end=complete"},
             {"descriptors short", 16, "bytes=0 files=0 unreadable=1 end=complete"},
         }) {
        TempDir dir;
        FixtureTree fixture(dir);
        // root/a/d/d/.../d (40 deep) and root/a/z/kept.bin, read after the chain.
        testing::makeDeepTree(fixture.path("root/a"), 40, 0, 0);
        fixture.file("root/a/z/kept.bin").size(1000);
        fixture.file("elsewhere/z/planted.bin").size(7000);
        std::string swapAt = fixture.path("root/a");
        for (int i = 0; i < 20; ++i)
            swapAt += "/d";
        const testing::ForkedChildResult child =
            testing::runInForkedChild({std::nullopt, c.limit, std::nullopt}, [&] {
                FolderTreeMeasureOptions options = logicalSizes();
                options.walk.sortedByName = true;
                bool swapped = false;
                options.visited = [&](const FolderTreeEntry& entry, const FolderTreeMeasurement&) {
                    if (swapped || entry.path != swapAt)
                        return;
                    swapped = true;
                    // Deep in the chain: the folder holding z is moved away and another
                    // takes its name.
                    std::filesystem::rename(fixture.path("root/a"), fixture.path("moved"));
                    std::filesystem::rename(fixture.path("elsewhere"), fixture.path("root/a"));
                };
                return figures(measureFolderTree(fixture.path("root"), options));
            });
        EXPECT_EQ(child.output, c.expected) << c.name;
    }
}

TEST(FolderTreeWalk, UnreadableFoldersArePassedOverAndCounted) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    FixtureTree fixture(dir);
    fixture.file("root/a.bin").size(100);
    fixture.file("root/open/b.bin").size(200);
    fixture.file("root/shut/c.bin").size(300);
    fixture.file("root/open/shut/d.bin").size(400);
    fixture.folder("root/shut").mode(0);
    fixture.folder("root/open/shut").mode(0);
    fixture.folder("root/none").mode(0);
    fixture.folder("shutRoot").mode(0);
    const testing::ForkedChildResult child =
        testing::runInForkedChild({testing::kNobody, std::nullopt, std::nullopt}, [&] {
            std::string told;
            FolderTreeMeasureOptions options = logicalSizes();
            options.walk.sortedByName = true;
            options.walk.unreadable = [&](std::string_view path) {
                told += " " + std::string(path.substr(fixture.root().size()));
            };
            std::string out = figures(measureFolderTree(fixture.path("root"), options));
            out += "; " + figures(measureFolderTree(fixture.path("shutRoot"), options));
            return out + ";" + told;
        });
    // The root that could not be read is the one folder it could not read.
    EXPECT_EQ(child.output,
              "bytes=300 files=2 unreadable=3 end=complete; "
              "bytes=0 files=0 unreadable=1 end=rootUnreadable; "
              "/root/none /root/open/shut /root/shut /shutRoot");
}

TEST(FolderTreeWalk, OrderHiddenNamesAndOtherDevices) {
    TempDir dir;
    FixtureTree fixture(dir);
    for (const char* name : {"root/c", "root/a/z", "root/a/y", "root/.h/x", "root/b", "root/.f"})
        fixture.file(name).size(1);
    fixture.symlink("root/link", "a");
    const auto walked = [&](const FolderTreeWalkOptions& options) {
        std::vector<std::string> seen;
        walkFolderTree(fixture.path("root"), options, [&](const FolderTreeEntry& entry) {
            seen.push_back(std::string(entry.path.substr(fixture.path("root").size() + 1)) + "@" +
                           std::to_string(entry.depth));
            return FolderTreeAction::proceed;
        });
        return seen;
    };
    FolderTreeWalkOptions sorted;
    sorted.sortedByName = true;
    EXPECT_EQ(walked(sorted), (std::vector<std::string>{".f@1", ".h@1", ".h/x@2", "a@1", "a/y@2",
                                                        "a/z@2", "b@1", "c@1", "link@1"}));
    sorted.skipHidden = true;
    EXPECT_EQ(walked(sorted),
              (std::vector<std::string>{"a@1", "a/y@2", "a/z@2", "b@1", "c@1", "link@1"}));
    // Looking only for folders: files and links are passed over unread.
    FolderTreeWalkOptions folders = sorted;
    folders.foldersOnly = true;
    EXPECT_EQ(walked(folders), (std::vector<std::string>{"a@1"}));
    folders.skipHidden = false;
    EXPECT_EQ(walked(folders), (std::vector<std::string>{".h@1", "a@1"}));

    fixture.folder("root/mnt");
    if (::mount("brivane-test", fixture.path("root/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    fixture.file("root/mnt/m").size(1);
    sorted.sameDevice = true;
    const std::vector<std::string> oneDevice = walked(sorted);
    sorted.sameDevice = false;
    const std::vector<std::string> crossing = walked(sorted);
    ::umount2(fixture.path("root/mnt").c_str(), MNT_DETACH);
    EXPECT_EQ(oneDevice,
              (std::vector<std::string>{"a@1", "a/y@2", "a/z@2", "b@1", "c@1", "link@1", "mnt@1"}));
    EXPECT_EQ(crossing, (std::vector<std::string>{"a@1", "a/y@2", "a/z@2", "b@1", "c@1", "link@1",
                                                  "mnt@1", "mnt/m@2"}));
}

// A bind mount of a folder on the same file system has the root's own device: only its
// mount tells it apart, and a walk kept to the root's mount does not enter it.
TEST(FolderTreeWalk, KeptToItsMountAWalkEntersNoBindMountOfTheSameDisk) {
    TempDir dir;
    FixtureTree fixture(dir);
    fixture.file("root/own").size(1);
    fixture.file("elsewhere/secret").size(1);
    fixture.folder("root/bound");
    if (::mount(fixture.path("elsewhere").c_str(), fixture.path("root/bound").c_str(), nullptr,
                MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    std::vector<std::string> seen[3];
    const FolderTreeWalkOptions choices[3] = {{}, {.sameDevice = true}, {.sameMount = true}};
    for (int i = 0; i < 3; ++i) {
        FolderTreeWalkOptions options = choices[i];
        options.sortedByName = true;
        walkFolderTree(fixture.path("root"), options, [&](const FolderTreeEntry& entry) {
            seen[i].push_back(std::string(entry.name));
            return FolderTreeAction::proceed;
        });
    }
    ::umount2(fixture.path("root/bound").c_str(), MNT_DETACH);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"bound", "secret", "own"}));
    EXPECT_EQ(seen[1], seen[0]);  // the same device
    EXPECT_EQ(seen[2], (std::vector<std::string>{"bound", "own"}));
}

// The stop check runs before the first entry too, so a walk told to stop before it
// starts counts nothing, even in an empty folder.
TEST(FolderTreeWalk, TheStopCheckRunsBeforeTheFirstEntryAndThenEveryInterval) {
    TempDir dir;
    FixtureTree fixture(dir);
    fixture.folder("empty");
    for (int i = 0; i < 10; ++i)
        fixture.file("ten/f" + std::to_string(i)).size(10);
    struct Case {
        const char* folder;
        std::int64_t interval;
        int answerYesAt;  // the call that says stop; 0 for never
        std::string expected;
        int calls;
    };
    for (const Case& c : std::vector<Case>{
             {"empty", 256, 1, "bytes=0 files=0 unreadable=0 end=stopped", 1},
             {"empty", 256, 0, "bytes=0 files=0 unreadable=0 end=complete", 1},
             {"ten", 256, 1, "bytes=0 files=0 unreadable=0 end=stopped", 1},
             {"ten", 4, 0, "bytes=100 files=10 unreadable=0 end=complete", 3},
             {"ten", 4, 3, "bytes=80 files=8 unreadable=0 end=stopped", 3},
             {"ten", 1, 5, "bytes=40 files=4 unreadable=0 end=stopped", 5},
         }) {
        int calls = 0;
        FolderTreeMeasureOptions options = logicalSizes();
        options.checkInterval = c.interval;
        options.shouldStop = [&] { return ++calls == c.answerYesAt; };
        EXPECT_EQ(figures(measureFolderTree(fixture.path(c.folder), options)), c.expected)
            << c.folder << " every " << c.interval;
        EXPECT_EQ(calls, c.calls) << c.folder << " every " << c.interval;
    }
}

}  // namespace
}  // namespace brivane::platform
