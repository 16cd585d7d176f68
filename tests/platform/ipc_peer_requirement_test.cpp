/*
 * Checks the text form of a peer requirement: key=value pairs that name clients by uid or group
 * and may add a check of their executable. Accepted texts are compared field by field and then
 * sent through text() and parse() again, which must give an equal requirement. Refused texts are
 * listed in a table with the exact reason expected for each, so a change of wording in the parser
 * needs a change here.
 */
#include "platform/ipc/peer_requirement.h"

#include <gtest/gtest.h>

namespace brivane::platform {
namespace {

// In lower case, the form in which a parsed digest is kept; a text in capitals must compare equal
// to it.
const std::string kDigest(64, 'a');

TEST(PeerRequirementTest, ParsesWhoMayConnectAndTheExecutableCheck) {
    const auto quoted = PeerRequirement::parse(
        "uid=501 exe=\"/usr/lib/brivane/brivane\" sha256=\"" + std::string(64, 'A') + "\"");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->uids, std::vector<uid_t>{501});
    EXPECT_FALSE(quoted->group);
    ASSERT_TRUE(quoted->executable);
    EXPECT_EQ(quoted->executable->path, "/usr/lib/brivane/brivane");
    EXPECT_EQ(quoted->executable->sha256, kDigest);  // case folded
    EXPECT_TRUE(quoted->namesClients());

    // The keys may come in any order, separated by spaces, tabs or line breaks, and simple values
    // need no quotes.
    const auto bare = PeerRequirement::parse("  sha256=" + kDigest + "\texe=/opt/b\ngroup=staff");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->uids.empty());
    EXPECT_EQ(bare->group, "staff");
    EXPECT_EQ(bare->executable->path, "/opt/b");

    const auto several = PeerRequirement::parse("uid=0,501,1000 group=\"brivane-admins\"");
    ASSERT_TRUE(several);
    EXPECT_EQ(several->uids, (std::vector<uid_t>{0, 501, 1000}));
    EXPECT_EQ(several->group, "brivane-admins");
    EXPECT_FALSE(several->executable);

    // The executable alone names nobody: it parses, and admits no one.
    const auto executableOnly = PeerRequirement::parse("exe=/opt/b sha256=" + kDigest);
    ASSERT_TRUE(executableOnly);
    EXPECT_FALSE(executableOnly->namesClients());
    // Empty text is not an error: it gives a requirement that names nobody.
    EXPECT_FALSE(PeerRequirement::parse("")->namesClients());

    // Inside quotes a backslash stands before a quote or another backslash, and parsing removes
    // it: \"App\" becomes "App" and a\\b becomes a\b.
    const auto escaped =
        PeerRequirement::parse(R"(uid=7 exe="/opt/My \"App\"/a\\b" sha256=)" + kDigest);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->executable->path, "/opt/My \"App\"/a\\b");
    // Holds for the escaped path too, so text() must put back the escapes that parse() removed.
    for (const auto& requirement : {*quoted, *bare, *several, *executableOnly, *escaped})
        EXPECT_EQ(PeerRequirement::parse(requirement.text()), requirement) << requirement.text();
    EXPECT_EQ(several->text(), "uid=0,501,1000 group=\"brivane-admins\"");
}

TEST(PeerRequirementTest, AnythingElseDoesNotParseAndSaysWhy) {
    // A valid start for the cases whose fault lies further on, so that the expected reason is the
    // first one found.
    const std::string exe = "uid=1 exe=/opt/b ";
    struct Case {
        std::string text;
        std::string why;
    };
    // Reasons quote the value after its quotes are removed, as with group=a b. The case with a
    // zero byte in the path passes its length, 21, because the literal would otherwise end at that
    // byte and lose the rest.
    const std::vector<Case> refused = {
        {"uid=1 exe=/opt/b", "exe needs sha256"},
        {"uid=1 sha256=" + kDigest, "sha256 needs exe"},
        {"uid=1 exe=opt/b sha256=" + kDigest, "exe is not an absolute path"},
        {"uid=1 exe= sha256=" + kDigest, "exe is not an absolute path"},
        {exe + "sha256=" + std::string(63, 'a'), "sha256 is not 64 hex digits"},
        {exe + "sha256=" + std::string(63, 'a') + "g", "sha256 is not 64 hex digits"},
        {"uid=", "uid= is not a list of user ids"},
        {"uid=-1", "uid=-1 is not a list of user ids"},
        {"uid=+5", "uid=+5 is not a list of user ids"},
        {"uid=\xD9\xA5", "uid=\xD9\xA5 is not a list of user ids"},      // a non-ASCII digit
        {"uid=4294967295", "uid=4294967295 is not a list of user ids"},  // the kernel's "nobody"
        {"uid=99999999999", "uid=99999999999 is not a list of user ids"},
        {"uid=1,", "uid=1, is not a list of user ids"},
        {"uid=1,,2", "uid=1,,2 is not a list of user ids"},
        {"uid=1 2", "\"2\" is not key=value"},
        {"uid=1,2,1", "uid 1 is named twice"},
        {"uid=1 uid=2", "uid is given twice"},
        {"group=a group=b", "group is given twice"},
        {"group=", "group= is not a group name"},
        {"group=-x", "group=-x is not a group name"},
        {"group=a:b", "group=a:b is not a group name"},
        {"group=\"a b\"", "group=a b is not a group name"},
        {"group=a$b", "group=a$b is not a group name"},
        {exe + "exe=/opt/c sha256=" + kDigest, "exe is given twice"},
        {exe + "sha256=" + kDigest + " team=ABC", "unknown key \"team\""},
        {exe + "sha256=" + kDigest + " trailing", "\"trailing\" is not key=value"},
        {"exe=\"/opt/b sha256=" + kDigest, "the value of exe is malformed"},  // unterminated
        {"exe=\"/opt/b\"x sha256=" + kDigest, "the value of exe is malformed"},
        {"exe=\"/opt/\\n\" sha256=" + kDigest, "the value of exe is malformed"},  // escape
        {std::string("exe=\"/opt/\0b\" sha256=", 21) + kDigest, "the value of exe is malformed"},
        {"exe=/op\"t sha256=" + kDigest, "the value of exe is malformed"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(PeerRequirement::parse(c.text, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    // A dollar sign is allowed as the last character only; a$b is refused above.
    EXPECT_TRUE(PeerRequirement::parse("group=machine$"));
}

}  // namespace
}  // namespace brivane::platform
