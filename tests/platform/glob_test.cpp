/*
 * Checks that an escaped path matches only itself, and that wildcards added behind an escaped
 * prefix still expand. The second test uses real folders with wildcard characters in their names,
 * so a missing escape changes what is found.
 */
#include "platform/fs/glob.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;
using ::testing::UnorderedElementsAre;

TEST(GlobTest, EscapingMakesAPatternMatchOnlyItself) {
    EXPECT_EQ(escapeGlobPattern("/a/b[1]*?\\c"), "/a/b\\[1\\]\\*\\?\\\\c");
    EXPECT_EQ(unescapeGlobPattern(escapeGlobPattern("/a/b[1]*?\\c")), "/a/b[1]*?\\c");
    EXPECT_FALSE(hasGlobWildcards(escapeGlobPattern("/we*ird/[home]?")));
    // Only the star added after the escaped part counts as a wildcard.
    EXPECT_TRUE(hasGlobWildcards(escapeGlobPattern("/we*ird") + "/Dropbox*"));
    EXPECT_TRUE(hasGlobWildcards("/a/[xy]"));
    EXPECT_FALSE(hasGlobWildcards("/plain/path"));
}

TEST(GlobTest, ExpandsWildcardsBelowAnEscapedPrefix) {
    TempDir dir;
    // Unescaped, [1] would match the single character 1, so the folder would not even match its
    // own name.
    const std::string base = dir.mkdir("ho*me [1]");
    dir.mkdir("ho*me [1]/Dropbox/.dropbox.cache");
    dir.mkdir("ho*me [1]/Dropbox (Work)/.dropbox.cache");
    dir.mkdir("ho*me [1]/Other/.dropbox.cache");
    // A sibling the unescaped prefix would also match.
    dir.mkdir("hoXme 1/Dropbox/.dropbox.cache");

    EXPECT_THAT(expandGlob(escapeGlobPattern(base) + "/Dropbox*/.dropbox.cache"),
                UnorderedElementsAre(base + "/Dropbox/.dropbox.cache",
                                     base + "/Dropbox (Work)/.dropbox.cache"));
    EXPECT_THAT(expandGlob(escapeGlobPattern(base) + "/Nothing*"), IsEmpty());
    // The explicit length keeps the NUL and what follows it in the pattern.
    EXPECT_THAT(expandGlob(std::string("/a\0b*", 5)), IsEmpty());
    // Without wildcards, an existing path comes back alone and unescaped.
    EXPECT_THAT(expandGlob(escapeGlobPattern(base)), ElementsAre(base));
}

}  // namespace
}  // namespace brivane::platform
