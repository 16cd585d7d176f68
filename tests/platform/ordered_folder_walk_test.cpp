#include "platform/fs/ordered_folder_walk.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The plain walk the ordered one must match: names in byte order, a folder before its
// contents, hidden names left out, links never followed.
void plainWalk(const std::string& folder, const std::string& relative,
               std::vector<std::string>& out) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        out.push_back(relative + name);
        if (fs::is_directory(fs::symlink_status(path)))
            plainWalk(path, relative + name + "/", out);
    }
}

// Folders of uneven sizes and depths, hidden entries, a link to a folder.
void makeTree(const TempDir& dir) {
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < a * 3; ++b) {
            const std::string folder = "d" + std::to_string(a) + "/s" + std::to_string(b);
            for (int f = 0; f < (b % 4) * 5; ++f)
                dir.write(folder + "/f" + std::to_string(f), "x");
            if (b % 3 == 0)
                dir.write(folder + "/deep/er/still/file", "x");
        }
    }
    dir.mkdir("empty");
    dir.write(".hidden/inside", "x");
    dir.write("d1/.dot", "x");
    dir.write("Z", "x");
    dir.write("\xc3\xa9t\xc3\xa9", "x");  // above ASCII: sorts after every ASCII name
    fs::create_directory_symlink(dir / "d2", dir / "link");
}

std::vector<std::string> orderedWalk(const TempDir& dir, const OrderedWalkOptions& options,
                                     const std::function<bool(std::size_t)>& goOn = {}) {
    std::vector<std::string> out;
    const std::size_t prefix = dir.path().size() + 1;
    walkFoldersInOrder(
        dir.path(), options,
        [](const OrderedWalkEntry& entry) {
            OrderedWalkJudgement judgement;
            judgement.enter = entry.status && S_ISDIR(entry.status->st_mode);
            judgement.mark = entry.status && S_ISDIR(entry.status->st_mode) ? 1 : 0;
            return judgement;
        },
        [&](const OrderedWalkEntry& entry) {
            std::string folder(entry.folderPath);
            folder = folder.size() > prefix ? folder.substr(prefix) + "/" : "";
            out.push_back(folder + std::string(entry.name));
            EXPECT_TRUE(entry.status);
            EXPECT_EQ(entry.mark, S_ISDIR(entry.status->st_mode) ? 1 : 0);
            return !goOn || goOn(out.size());
        });
    return out;
}

TEST(OrderedFolderWalk, VisitsInThePlainWalksOrderWhateverTheListersAndLookahead) {
    TempDir dir;
    makeTree(dir);
    std::vector<std::string> expected;
    plainWalk(dir.path(), "", expected);
    ASSERT_GT(expected.size(), 200u);
    struct Case {
        std::size_t listers;
        std::size_t lookahead;
    };
    // No lister; listers held one entry ahead, so the walk lists most folders itself;
    // listers free to run far ahead.
    for (const Case c : {Case{0, 16'384}, Case{1, 1}, Case{3, 2}, Case{3, 16'384}, Case{8, 64}}) {
        SCOPED_TRACE(std::to_string(c.listers) + " listers, " + std::to_string(c.lookahead));
        OrderedWalkOptions options;
        options.listers = c.listers;
        options.lookahead = c.lookahead;
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(orderedWalk(dir, options), expected);
    }
}

TEST(OrderedFolderWalk, DirectEntriesOnlyAndAnUnlistableRoot) {
    TempDir dir;
    makeTree(dir);
    OrderedWalkOptions options;
    options.recursive = false;
    options.listers = 2;
    EXPECT_EQ(orderedWalk(dir, options),
              (std::vector<std::string>{"Z", "d1", "d2", "d3", "d4", "d5", "empty", "link",
                                        "\xc3\xa9t\xc3\xa9"}));
    int visits = 0;
    const auto count = [&](const OrderedWalkEntry&) {
        ++visits;
        return true;
    };
    const auto enter = [](const OrderedWalkEntry&) { return OrderedWalkJudgement{true, 0}; };
    const FolderTreeWalkResult unlisted{FolderTreeWalkEnd::rootUnreadable, 1};
    EXPECT_EQ(walkFoldersInOrder(dir / "missing", {}, enter, count), unlisted);
    EXPECT_EQ(walkFoldersInOrder(dir / "Z", {}, enter, count), unlisted);
    EXPECT_EQ(visits, 0);
    // Told to enter files and links too: they cannot be opened as folders and are
    // passed over, no loss, and the link is never followed.
    EXPECT_EQ(walkFoldersInOrder(dir.path(), {}, enter, count), FolderTreeWalkResult{});
    std::vector<std::string> expected;
    plainWalk(dir.path(), "", expected);
    EXPECT_EQ(visits, static_cast<int>(expected.size()));
}

// Short of descriptors, the folders still queued let go of their open parents and the
// walk opens folders from the root: with two free (the root and the folder it lists) it
// lists every folder; with one, the root's entries come and each folder it could not
// open is counted; with none, the root is. Never a smaller whole.
TEST(OrderedFolderWalk, ShortOfDescriptorsEveryFolderIsListedOrCounted) {
    TempDir dir;
    makeTree(dir);
    std::vector<std::string> everything;
    plainWalk(dir.path(), "", everything);
    std::vector<std::string> rootEntries;
    for (const std::string& path : everything) {
        if (path.find('/') == std::string::npos)
            rootEntries.push_back(path);
    }
    // d1 to d5 and empty (link is no folder to open).
    const std::int64_t rootFolders = 6;
    struct Case {
        unsigned long spare;
        std::vector<std::string> visited;
        FolderTreeWalkResult result;
    };
    for (const Case& c : std::vector<Case>{
             {10, everything, {}},
             {2, everything, {}},
             {1, rootEntries, {FolderTreeWalkEnd::outOfDescriptors, rootFolders}},
             {0, {}, {FolderTreeWalkEnd::outOfDescriptors, 1}},
         }) {
        SCOPED_TRACE(c.spare);
        const testing::ForkedChildResult child =
            testing::runInForkedChild({std::nullopt, std::nullopt, c.spare}, [&] {
                std::vector<std::string> out;
                const std::size_t prefix = dir.path().size() + 1;
                OrderedWalkOptions options;
                options.listers = 0;  // no other thread in the child
                const FolderTreeWalkResult result = walkFoldersInOrder(
                    dir.path(), options,
                    [](const OrderedWalkEntry& entry) {
                        return OrderedWalkJudgement{entry.status && S_ISDIR(entry.status->st_mode),
                                                    0};
                    },
                    [&](const OrderedWalkEntry& entry) {
                        std::string folder(entry.folderPath);
                        folder = folder.size() > prefix ? folder.substr(prefix) + "/" : "";
                        out.push_back(folder + std::string(entry.name));
                        return true;
                    });
                std::string text = std::string(folderTreeWalkEndName(result.end)) + " " +
                                   std::to_string(result.unreadableFolders);
                for (const std::string& path : out)
                    text += "\n" + path;
                return text;
            });
        std::string expected = std::string(folderTreeWalkEndName(c.result.end)) + " " +
                               std::to_string(c.result.unreadableFolders);
        for (const std::string& path : c.visited)
            expected += "\n" + path;
        EXPECT_TRUE(child.exitedNormally) << child.output;
        EXPECT_EQ(child.output, expected);
    }
}

TEST(OrderedFolderWalk, StopsWhereTheVisitorSaysAndPassesWhatEitherSideThrows) {
    TempDir dir;
    makeTree(dir);
    std::vector<std::string> expected;
    plainWalk(dir.path(), "", expected);
    OrderedWalkOptions options;
    options.listers = 3;
    options.lookahead = 8;
    for (const std::size_t stopAt : {std::size_t{1}, std::size_t{37}, expected.size() - 1}) {
        const auto walked = orderedWalk(dir, options, [&](std::size_t n) { return n < stopAt; });
        EXPECT_EQ(walked,
                  std::vector<std::string>(expected.begin(),
                                           expected.begin() + static_cast<std::ptrdiff_t>(stopAt)));
    }

    std::size_t visits = 0;
    EXPECT_THROW(
        walkFoldersInOrder(
            dir.path(), options,
            [](const OrderedWalkEntry& entry) {
                return OrderedWalkJudgement{entry.status && S_ISDIR(entry.status->st_mode), 0};
            },
            [&](const OrderedWalkEntry&) -> bool {
                if (++visits == 50)
                    throw std::runtime_error("visitor");
                return true;
            }),
        std::runtime_error);
    EXPECT_EQ(visits, 50u);

    // A judge that fails on one folder's entries: the walk visits everything before that
    // folder's contents, then the failure passes on.
    visits = 0;
    std::atomic<int> judged{0};
    try {
        walkFoldersInOrder(
            dir.path(), options,
            [&](const OrderedWalkEntry& entry) {
                ++judged;
                if (entry.folderPath.ends_with("/d3/s3"))
                    throw std::runtime_error("judge");
                return OrderedWalkJudgement{entry.status && S_ISDIR(entry.status->st_mode), 0};
            },
            [&](const OrderedWalkEntry&) {
                ++visits;
                return true;
            });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "judge");
    }
    const auto before = std::find(expected.begin(), expected.end(), "d3/s3");
    ASSERT_NE(before, expected.end());
    EXPECT_EQ(visits, static_cast<std::size_t>(before - expected.begin()) + 1);
    EXPECT_GT(judged.load(), 0);
}

TEST(OrderedFolderWalk, UsableProcessorsFollowTheThreadsAffinity) {
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(usableProcessorCount(), static_cast<std::size_t>(CPU_COUNT(&set)));
    EXPECT_GE(usableProcessorCount(), 1u);
}

}  // namespace
}  // namespace brivane::platform
