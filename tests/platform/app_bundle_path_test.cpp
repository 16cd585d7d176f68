/*
 * Exercises two sides of application bundles: pure string work that cuts a path at its first or
 * last component ending in ".app", and a search for a bundle by name through an ordered list of
 * folders. The string cases need no files. The search test builds real folders and links, since
 * its answers depend on what exists on disk.
 */
#include "platform/fs/app_bundle_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

TEST(AppBundlePath, InnermostAndOutermostBundleOfAPath) {
    // A null optional means no component qualifies. The cut keeps the text before it as written,
    // so doubled slashes stay, while a trailing slash goes. The suffix is matched with its case,
    // and a bare ".app" component does not count.
    const struct {
        const char* path;
        std::optional<std::string> innermost;
        std::optional<std::string> outermost;
    } cases[] = {
        {"/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x",
         "/Applications/Outer.app/Contents/Helpers/Inner.app", "/Applications/Outer.app"},
        {"/Applications/Example.app", "/Applications/Example.app", "/Applications/Example.app"},
        {"/Applications/Example.app/", "/Applications/Example.app", "/Applications/Example.app"},
        {"Relative.app/x", "Relative.app", "Relative.app"},
        {"//Applications//Two.app//x", "//Applications//Two.app", "//Applications//Two.app"},
        {"/x.app", "/x.app", "/x.app"},
        {"/Applications/.app/Contents/MacOS/x", std::nullopt, std::nullopt},
        {"/Applications/Example.APP/Contents", std::nullopt, std::nullopt},
        {"/Applications/Example.apps/Contents", std::nullopt, std::nullopt},
        {"/usr/bin/tool", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(innermostAppBundlePath(c.path), c.innermost);
        EXPECT_EQ(outermostAppBundlePath(c.path), c.outermost);
    }
    // Something must stand before the suffix; "a." is enough.
    EXPECT_TRUE(isAppBundleName("a..app"));
    EXPECT_FALSE(isAppBundleName(".app"));
}

TEST(AppBundlePath, AnApplicationIsFoundByNameInTheFirstFolderThatHasIt) {
    testing::TempDir dir;
    const std::string first = dir.mkdir("first");
    const std::string second = dir.mkdir("second");
    dir.mkdir("second/Tool.app/Contents");
    dir.mkdir("first/Both.app");
    dir.mkdir("second/Both.app");
    dir.mkdir("elsewhere/Real.app");
    ::symlink((dir / "elsewhere/Real.app").c_str(), (first + "/Linked.app").c_str());
    ::symlink((dir / "nowhere").c_str(), (first + "/Dangling.app").c_str());
    // Joined blindly, "Sub/Nested" would name this existing folder, so the null result expected
    // below comes from refusing the name, not from a missing target.
    dir.mkdir("first/Sub/Nested.app");

    const std::vector<std::string> folders = {first, second, dir / "missing"};
    // The first folder has no such entry, so the search moves on to the second.
    EXPECT_EQ(findAppBundle("Tool", folders), second + "/Tool.app");
    EXPECT_EQ(findAppBundle("Tool.app", folders), second + "/Tool.app");
    EXPECT_EQ(findAppBundle("Both", folders), first + "/Both.app");
    // The answer is the path of the link, not of the folder it points to.
    EXPECT_EQ(findAppBundle("Linked", folders), first + "/Linked.app");
    // The link is there but leads nowhere, so it does not count as a bundle.
    EXPECT_EQ(findAppBundle("Dangling", folders), std::nullopt);
    EXPECT_EQ(findAppBundle("Absent", folders), std::nullopt);
    EXPECT_EQ(findAppBundle("", folders), std::nullopt);
    // Only names directly in the folders: nothing below them, nothing above.
    EXPECT_EQ(findAppBundle("Sub/Nested", folders), std::nullopt);
    // first/../elsewhere/Real.app does exist, so only refusing the name gives null.
    EXPECT_EQ(findAppBundle("../elsewhere/Real", folders), std::nullopt);
    EXPECT_EQ(findAppBundle("Tool", {}), std::nullopt);
}

}  // namespace
}  // namespace brivane::platform
