/*
 * Writes dpkg file lists below a temporary system root and checks which paths the loaded set
 * holds. The root has to be in place before a set is built, because the lists are looked up below
 * it and their paths are stored with it in front. A filter given to the constructor narrows what
 * is kept.
 */
#include "platform/system/installed_package_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

// The package manager's file lists under a test's system root: what they name is found
// below that root, what they do not name (or only a stray file names) is not.
TEST(PackageManagerFileLists, ReadsEveryPackagesListOnceAndKeepsWhatIsAsked) {
    testing::ScopedSystemRoot root;
    root.dir().write("var/lib/dpkg/info/tool.list",
                     "/.\n/opt\n/opt/Tool.app\n/opt/Tool.app/Contents/Info.plist\n"
                     "/opt/Tool.app/Contents/MacOS/tool\n/usr/share/doc/tool/copyright\n");
    root.dir().write("var/lib/dpkg/info/other.list", "/usr/bin/other\nrelative/path\n\n");
    // Neither this file nor the next is read: one does not end in .list, the other has a hidden
    // name.
    root.dir().write("var/lib/dpkg/info/tool.md5sums",
                     "d41d8cd98f00b204e9800998ecf8427e  opt/Sneaky.app/Contents/Info.plist\n");
    root.dir().write("var/lib/dpkg/info/.hidden.list", "/opt/Hidden.app/Contents/Info.plist\n");
    const std::string r = root.path();

    const PackageManagerFileLists all;
    // The relative/path row joins root and line without a slash, as a list line taken without
    // checking its start would be stored.
    const struct {
        std::string path;
        bool contained;
    } cases[] = {
        {r + "/opt/Tool.app/Contents/Info.plist", true},
        {r + "/opt/Tool.app/Contents/MacOS/tool", true},
        {r + "/usr/bin/other", true},
        {"/usr/bin/other", false},  // the real root's, not the test's
        {r + "/opt/Sneaky.app/Contents/Info.plist", false},
        {r + "/opt/Hidden.app/Contents/Info.plist", false},
        {r + "relative/path", false},
        {r + "/.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(all.contains(c.path), c.contained) << c.path;
    // Five paths from tool.list, where /. is left out, and one from other.list.
    EXPECT_EQ(all.size(), 6u);

    const PackageManagerFileLists bundles(
        [](std::string_view path) { return path.find("/Contents/") != std::string_view::npos; });
    EXPECT_EQ(bundles.size(), 2u);
    EXPECT_TRUE(bundles.contains(r + "/opt/Tool.app/Contents/MacOS/tool"));
    EXPECT_FALSE(bundles.contains(r + "/usr/bin/other"));
}

TEST(PackageManagerFileLists, NoListsNoFiles) {
    testing::ScopedSystemRoot root;
    // A missing lists folder gives an empty set, not an error.
    EXPECT_EQ(PackageManagerFileLists().size(), 0u);
    EXPECT_EQ(PackageManagerFileLists::listsFolder(), root.path() + "/var/lib/dpkg/info");
}

}  // namespace
}  // namespace brivane::platform
