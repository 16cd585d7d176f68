/*
 * Builds a small tree below a scoped system root and checks when isChangeableOnlyByRoot accepts a
 * path in it. From a state that is accepted, each case alters one owner, mode or path step,
 * expects a refusal, then undoes it and expects acceptance again. The last checks cover a missing
 * entry, a path that climbs out and a relative one. Run as anyone but root, the test skips.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/fs/root_owned_path.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

namespace fs = std::filesystem;

// What the system trusts by its place alone is trusted only where no user could have put
// it: every folder from the system root down, and the entry, root's and writable by no
// one else, none a link.
TEST(RootOwnedPath, OnlyWhatRootAloneCanChangeCounts) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a root-owned tree needs root";
    testing::ScopedSystemRoot root;
    ::chmod(root.path().c_str(), 0755);
    const std::string file = root.dir().write("a/b/file", "x");
    ::chmod(file.c_str(), 0644);
    // The modes are set outright because those of newly made folders depend on the umask.
    for (const char* folder : {"a", "a/b"})
        ::chmod((root.path() + "/" + folder).c_str(), 0755);
    EXPECT_TRUE(isChangeableOnlyByRoot(file));
    EXPECT_TRUE(isChangeableOnlyByRoot(root.path() + "/a//b/./file"));
    EXPECT_TRUE(isChangeableOnlyByRoot(root.path()));
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const std::string b = root.path() + "/a/b";
    // The sticky bit only stops users from removing each other's entries; anyone may still add new
    // ones, so 01777 has to be refused as well.
    const Case cases[] = {
        {"the file a user's", [&] { ::lchown(file.c_str(), 4301, 4301); },
         [&] { ::lchown(file.c_str(), 0, 0); }},
        {"the file writable by its group", [&] { ::chmod(file.c_str(), 0664); },
         [&] { ::chmod(file.c_str(), 0644); }},
        {"a folder writable by anyone, sticky", [&] { ::chmod(b.c_str(), 01777); },
         [&] { ::chmod(b.c_str(), 0755); }},
        {"a folder a user's", [&] { ::lchown(b.c_str(), 4301, 4301); },
         [&] { ::lchown(b.c_str(), 0, 0); }},
        {"a link on the way",
         [&] {
             // The real folder keeps its owner and mode, so the link is the only thing that can
             // cause the refusal.
             fs::rename(b, root.path() + "/a/real");
             fs::create_directory_symlink(root.path() + "/a/real", b);
         },
         [&] {
             fs::remove(b);
             fs::rename(root.path() + "/a/real", b);
         }},
        {"the system root writable by others", [&] { ::chmod(root.path().c_str(), 0777); },
         [&] { ::chmod(root.path().c_str(), 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(isChangeableOnlyByRoot(file));
        c.undo();
        // Shows that the refusal came from this change alone and that the next case starts clean.
        EXPECT_TRUE(isChangeableOnlyByRoot(file));
    }
    EXPECT_FALSE(isChangeableOnlyByRoot(root.path() + "/a/none"));
    // One step down into "a" and two up end beside the system root, not below it.
    EXPECT_FALSE(isChangeableOnlyByRoot(root.path() + "/a/../../elsewhere"));
    EXPECT_FALSE(isChangeableOnlyByRoot("relative/file"));
}

}  // namespace
}  // namespace brivane::platform
