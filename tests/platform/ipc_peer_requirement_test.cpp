#include "platform/ipc/peer_requirement.h"

#include <gtest/gtest.h>

namespace brivane::platform {
namespace {

const std::string kDigest(64, 'a');

TEST(PeerRequirementTest, ParsesQuotedAndBareForms) {
    const auto quoted = PeerRequirement::parse("exe=\"/usr/lib/brivane/brivane\" sha256=\"" +
                                               std::string(64, 'A') + "\" uid=501");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->executablePath, "/usr/lib/brivane/brivane");
    EXPECT_EQ(quoted->sha256, kDigest);  // case folded
    EXPECT_EQ(quoted->uid, 501u);

    const auto bare = PeerRequirement::parse("  sha256=" + kDigest + "\texe=/opt/b\n");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->executablePath, "/opt/b");
    EXPECT_FALSE(bare->uid);

    const auto escaped = PeerRequirement::parse(R"(exe="/opt/My \"App\"/a\\b" sha256=)" + kDigest);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->executablePath, "/opt/My \"App\"/a\\b");
    EXPECT_EQ(PeerRequirement::parse(escaped->text()), escaped);
}

TEST(PeerRequirementTest, AnythingElseDoesNotParse) {
    const std::string exe = "exe=/opt/b ";
    const std::vector<std::string> refused = {
        "",
        "   ",
        "exe=/opt/b",                                  // no digest
        "sha256=" + kDigest,                           // no executable
        "exe=opt/b sha256=" + kDigest,                 // relative
        "exe= sha256=" + kDigest,                      // empty
        exe + "sha256=" + std::string(63, 'a'),        // short digest
        exe + "sha256=" + std::string(63, 'a') + "g",  // not hex
        exe + "sha256=" + kDigest + " uid=",           // empty uid
        exe + "sha256=" + kDigest + " uid=-1",         // sign
        exe + "sha256=" + kDigest + " uid=+5",
        exe + "sha256=" + kDigest + " uid=\xD9\xA5",    // a non-ASCII digit
        exe + "sha256=" + kDigest + " uid=4294967295",  // the kernel's "nobody"
        exe + "sha256=" + kDigest + " uid=99999999999",
        exe + "sha256=" + kDigest + " uid=1 uid=1",  // repeated
        exe + "exe=/opt/c sha256=" + kDigest,
        exe + "sha256=" + kDigest + " team=ABC",  // unknown key
        exe + "sha256=" + kDigest + " trailing",
        "exe=\"/opt/b sha256=" + kDigest,  // unterminated quote
        "exe=\"/opt/b\"x sha256=" + kDigest,
        "exe=\"/opt/\\n\" sha256=" + kDigest,  // unknown escape
        std::string("exe=\"/opt/\0b\" sha256=", 21) + kDigest,
        "exe=/op\"t sha256=" + kDigest,
    };
    for (const auto& text : refused)
        EXPECT_FALSE(PeerRequirement::parse(text)) << text;
}

}  // namespace
}  // namespace brivane::platform
