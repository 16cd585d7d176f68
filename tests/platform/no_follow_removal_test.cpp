#include "platform/fs/no_follow_removal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/scoped_mount.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

namespace fs = std::filesystem;

std::optional<int> removalError(const std::string& path,
                                const std::optional<ExpectedEntry>& expected = std::nullopt) {
    try {
        removeItemWithoutFollowingLinks(path, expected);
    } catch (const NoFollowError& error) {
        return error.errorNumber();
    }
    return std::nullopt;
}

ExpectedEntry entryOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return ExpectedEntry{status.st_dev, status.st_ino};
}

TEST(NoFollowRemoval, RemovesAFolderTreeButNeverWhatItsLinksPointTo) {
    testing::TempDir dir;
    testing::FixtureTree tree(dir);
    tree.file("keep/secret.txt").contents("keep");
    tree.file("keep/hard.txt").contents("shared");
    tree.file("junk/a/b/c/deep.bin").size(4096);
    tree.file("junk/.hidden").contents("h");
    tree.symlink("junk/to-keep", dir / "keep");
    tree.symlink("junk/a/to-secret", dir / "keep/secret.txt");
    tree.symlink("junk/a/loop1", dir / "junk/a/loop2");
    tree.symlink("junk/a/loop2", dir / "junk/a/loop1");
    tree.hardLink("junk/a/hard-copy.txt", "keep/hard.txt");

    EXPECT_FALSE(removalError(dir / "junk"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "junk")));
    EXPECT_EQ(testing::readFile(dir / "keep/secret.txt"), "keep");
    EXPECT_EQ(testing::readFile(dir / "keep/hard.txt"), "shared");
    EXPECT_EQ(fs::hard_link_count(dir / "keep/hard.txt"), 1u);
}

TEST(NoFollowRemoval, ALinkIsRemovedAsTheLink) {
    testing::TempDir dir;
    dir.write("target/file", "stays");
    fs::create_directory_symlink(dir / "target", dir / "link");
    EXPECT_FALSE(removalError(dir / "link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_EQ(testing::readFile(dir / "target/file"), "stays");
}

TEST(NoFollowRemoval, RefusesAReplacedEntryAndALinkOnTheWay) {
    testing::TempDir dir;
    dir.write("folder/old", "x");
    const ExpectedEntry checked = entryOf(dir / "folder/old");
    // Written before the old one goes, so it cannot get the old one's inode back.
    dir.write("folder/.new", "a new file by the same name");
    fs::rename(dir / "folder/.new", dir / "folder/old");
    try {
        removeItemWithoutFollowingLinks(dir / "folder/old", checked);
        FAIL() << "a replaced file was removed";
    } catch (const EntryChangedError&) {
    }
    EXPECT_TRUE(fs::exists(dir / "folder/old"));

    dir.write("real/inside", "x");
    fs::create_directory_symlink(dir / "real", dir / "through");
    EXPECT_EQ(removalError(dir / "through/inside"), ELOOP);
    EXPECT_TRUE(fs::exists(dir / "real/inside"));

    EXPECT_EQ(removalError(dir / "missing"), ENOENT);
    EXPECT_EQ(removalError(dir / "missing-folder/entry"), ENOENT);
    EXPECT_EQ(removalError("relative/path"), EINVAL);
}

// Fewer descriptors than the tree is deep, for the life of the object; root is bound by
// the limit too, so this fails a removal part-way whoever runs it.
class ScopedDescriptorLimit {
  public:
    explicit ScopedDescriptorLimit(rlim_t spare) {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        rlim_t open = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            (void)entry;
            ++open;
        }
        struct rlimit lowered = previous_;
        lowered.rlim_cur = open + spare;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &previous_); }

  private:
    struct rlimit previous_ {};
};

TEST(NoFollowRemoval, RemovesWhatItCanAndReportsTheFirstFailure) {
    testing::TempDir dir;
    std::string deep = "junk";
    for (int i = 0; i < 24; ++i)
        deep += "/d";
    dir.write(deep + "/leaf", "x");
    dir.write("junk/shallow", "y");

    std::optional<int> error;
    {
        const ScopedDescriptorLimit limit(8);
        error = removalError(dir / "junk");
    }
    EXPECT_EQ(error, EMFILE);
    EXPECT_TRUE(fs::exists(dir / (deep + "/leaf")));
    EXPECT_FALSE(fs::exists(dir / "junk/shallow"));
    EXPECT_FALSE(removalError(dir / "junk"));
    EXPECT_FALSE(fs::exists(dir / "junk"));
}

// What a permanent removal of a junk finding does with file systems mounted in it: a
// tmpfs and a bind mount of a folder outside (same device, another mount) are left with
// all they hold and named, at any depth; the rest of the finding goes. An item that is
// itself a mount point is left whole.
TEST(NoFollowRemoval, NeverEntersAnotherFileSystemAndNamesWhatItLeft) {
    struct Case {
        std::string name;
        std::string mountAt;  // below the finding "junk"; empty: the finding itself
        bool bind;
    };
    const Case cases[] = {
        {"tmpfs in the finding", "junk/mnt", false},
        {"tmpfs deep in the finding", "junk/a/b/mnt", false},
        {"bind mount in the finding", "junk/a/mnt", true},
        {"the finding is a tmpfs", "", false},
        {"the finding is a bind mount", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        dir.write("elsewhere/precious.txt", "keep");
        dir.write("junk/a/b/old.log", "junk");
        dir.write("junk/top.log", "junk");
        const std::string at = dir / (c.mountAt.empty() ? std::string("junk") : c.mountAt);
        fs::create_directories(at);
        std::string why;
        const auto mount = c.bind ? testing::ScopedMount::bind(dir / "elsewhere", at, why)
                                  : testing::ScopedMount::tmpfs(at, why);
        if (!mount)
            GTEST_SKIP() << why;
        if (!c.bind) {
            for (int i = 0; i < 5; ++i)
                dir.write(fs::relative(at, dir.path()).string() + "/f" + std::to_string(i), "x");
        }
        const std::size_t heldThere = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(at), fs::directory_iterator()));

        std::string description;
        std::optional<int> error;
        try {
            removeItemWithoutFollowingLinks(dir / "junk");
        } catch (const NoFollowError& failure) {
            error = failure.errorNumber();
            description = failure.description();
        }
        EXPECT_EQ(error, EXDEV);
        // Everything on the other side of the mount stays.
        EXPECT_EQ(static_cast<std::size_t>(
                      std::distance(fs::directory_iterator(at), fs::directory_iterator())),
                  heldThere);
        EXPECT_EQ(testing::readFile(dir / "elsewhere/precious.txt"), "keep");
        EXPECT_NE(description.find(at), std::string::npos) << description;
        if (c.mountAt.empty()) {
            EXPECT_NE(description.find("is a mount point; it was left in place"), std::string::npos)
                << description;
        } else {
            EXPECT_NE(description.find("left in place: another file system is mounted there"),
                      std::string::npos)
                << description;
            // The rest of the finding went; the folders on the way to the mount stay.
            EXPECT_FALSE(fs::exists(dir / "junk/top.log"));
            EXPECT_FALSE(fs::exists(dir / "junk/a/b/old.log"));
            EXPECT_TRUE(fs::is_directory(fs::path(at).parent_path()));
        }
    }
}

}  // namespace
}  // namespace brivane::platform
