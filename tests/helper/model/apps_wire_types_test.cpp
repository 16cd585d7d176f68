/*
 * Checks the JSON text in which file-removal and directory-inspection requests and responses
 * travel. Round trips encode an object, in several tests compare the text with a literal, and
 * expect decoding to give an equal object. Refusal tables break one thing at a time in a message
 * and expect AppsCodingError, with its description wherever the wording is fixed. Two small
 * helpers turn text into wire bytes and back so that the literals stay readable.
 */
#include <gtest/gtest.h>

#include "helper/model/apps_directory_inspection.h"
#include "helper/model/apps_file_removal.h"

namespace brivane {
namespace {

// Copies byte for byte and checks nothing, so text that is not valid UTF-8 reaches the decoder as
// it stands; the last refused message in this group of tests depends on that.
AppsWireBytes bytes(std::string_view text) {
    return AppsWireBytes(text.begin(), text.end());
}
std::string text(const AppsWireBytes& data) {
    return std::string(data.begin(), data.end());
}

TEST(AppsWireTypesTest, RequestsEncodeSortedWithEscapedSlashesAndReadBack) {
    const AppsFileRemovalRequest request{
        *platform::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), 2, "/Library/Caches/x",
        "uninstall"};
    // Peers see exactly this text: keys in alphabetical order, no spaces, every slash written as
    // \/ and the UUID in capitals although it was parsed from small letters.
    EXPECT_EQ(
        text(request.encode()),
        R"({"protocolVersion":2,"reason":"uninstall","requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","targetPath":"\/Library\/Caches\/x"})");
    EXPECT_EQ(AppsFileRemovalRequest::decode(request.encode()), request);

    // Reading is looser than writing. Keys may come in any order, slashes may stand unescaped, the
    // UUID may be in small letters, and an unknown member such as "extra" is passed over instead
    // of failing the message.
    const auto lower = AppsDirectoryInspectionRequest::decode(bytes(
        R"({"requestID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","protocolVersion":2,"targetPath":"/a","reason":"r","extra":[1]})"));
    EXPECT_EQ(lower.requestID.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(lower.targetPath, "/a");
}

TEST(AppsWireTypesTest, TheExaminedEntryTravelsAsDecimalTextBothOrNeither) {
    AppsFileRemovalRequest request{*platform::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                                   2, "/Library/Caches/x", "uninstall"};
    // The largest 64-bit value shows why these travel as text: a JSON number read as a double is
    // exact only up to 2^53, while the string keeps all twenty digits. Both marks are empty, so no
    // member is written for them.
    request.expectedIdentity = platform::EntryIdentity{UINT64_MAX, 42, std::nullopt, std::nullopt};
    EXPECT_EQ(
        text(request.encode()),
        R"({"expectedDevice":"18446744073709551615","expectedInode":"42","protocolVersion":2,"reason":"uninstall","requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","targetPath":"\/Library\/Caches\/x"})");
    EXPECT_EQ(AppsFileRemovalRequest::decode(request.encode()), request);

    // Left without its closing brace, so that each case can append its own members and close the
    // object itself.
    const std::string head =
        R"({"requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","protocolVersion":2,"targetPath":"/a","reason":"r")";
    // An explicit null counts as absent. With both members null the request decodes and carries no
    // identity, instead of failing on the type.
    EXPECT_EQ(AppsFileRemovalRequest::decode(
                  bytes(head + R"(,"expectedDevice":null,"expectedInode":null})"))
                  .expectedIdentity,
              std::nullopt);
    // Giving one of device and inode makes the other required, and a generation alone asks for the
    // device. Values must be plain decimal digits in range: 18446744073709551616 is one past
    // UINT64_MAX and 4294967296 one past UINT32_MAX. A sign, a leading space and empty text fail
    // for device and inode.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"(,"expectedDevice":"1"})", "No value for key \"expectedInode\"."},
        {R"(,"expectedInode":"1"})", "No value for key \"expectedDevice\"."},
        {R"(,"expectedDevice":1,"expectedInode":"1"})",
         "Key \"expectedDevice\" does not hold a string."},
        {R"(,"expectedDevice":"-1","expectedInode":"1"})",
         "Key \"expectedDevice\" does not hold a decimal number."},
        {R"(,"expectedDevice":"1","expectedInode":"18446744073709551616"})",
         "Key \"expectedInode\" does not hold a decimal number."},
        {R"(,"expectedDevice":"1","expectedInode":" 2"})",
         "Key \"expectedInode\" does not hold a decimal number."},
        {R"(,"expectedDevice":"","expectedInode":"2"})",
         "Key \"expectedDevice\" does not hold a decimal number."},
        {R"(,"expectedGeneration":"7"})", "No value for key \"expectedDevice\"."},
        {R"(,"expectedDevice":"1","expectedInode":"2","expectedGeneration":"4294967296"})",
         "Key \"expectedGeneration\" does not hold a decimal number."},
        {R"(,"expectedDevice":"1","expectedInode":"2","expectedBirthTime":1})",
         "Key \"expectedBirthTime\" does not hold a string."},
    };
    for (const auto& [members, description] : refused) {
        SCOPED_TRACE(members);
        try {
            AppsFileRemovalRequest::decode(bytes(head + members));
            // Reached only when decode did not throw. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const AppsCodingError& error) {
            EXPECT_EQ(error.description(), description);
        }
    }
}

// The marks that tell a remade file from the examined one travel beside device and inode;
// a request from a client that sends none still reads, as it was sent.
TEST(AppsWireTypesTest, TheExaminedEntrysMarksTravelWhereItHasThem) {
    AppsFileRemovalRequest request{*platform::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                                   2, "/Library/Caches/x", "uninstall"};
    // Each case lists just the members expected ahead of protocolVersion, comma included, which
    // works because all the identity keys sort before it. The values sit at edges: a generation of
    // 0 is still written, since present and zero differs from absent, and the birth time may be
    // negative.
    const struct {
        platform::EntryIdentity identity;
        std::string members;
    } cases[] = {
        {{1, 2, UINT32_MAX, std::nullopt},
         R"("expectedDevice":"1","expectedGeneration":"4294967295","expectedInode":"2",)"},
        {{1, 2, std::nullopt, -1'500'000'000},
         R"("expectedBirthTime":"-1500000000","expectedDevice":"1","expectedInode":"2",)"},
        {{1, 2, 0, INT64_MAX},
         R"("expectedBirthTime":"9223372036854775807","expectedDevice":"1","expectedGeneration":"0","expectedInode":"2",)"},
        {{1, 2, std::nullopt, std::nullopt}, R"("expectedDevice":"1","expectedInode":"2",)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        request.expectedIdentity = c.identity;
        EXPECT_EQ(
            text(request.encode()),
            "{" + c.members +
                R"("protocolVersion":2,"reason":"uninstall","requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","targetPath":"\/Library\/Caches\/x"})");
        EXPECT_EQ(AppsFileRemovalRequest::decode(request.encode()), request);
    }
    // A null generation beside a valid device and inode leaves the identity in place but without
    // marks.
    const auto old = AppsFileRemovalRequest::decode(bytes(
        R"({"requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","protocolVersion":2,"targetPath":"/a","reason":"r","expectedDevice":"1","expectedInode":"2","expectedGeneration":null})"));
    ASSERT_TRUE(old.expectedIdentity);
    EXPECT_FALSE(old.expectedIdentity->isMarked());
}

TEST(AppsWireTypesTest, MissingOrMistypedMembersFailTheWholeMessage) {
    const std::string id = R"("requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    // A string, a fraction and a number too large for 64 bits all give this one text, so the
    // message does not tell a peer which of them it sent.
    const std::string notInteger = "Key \"protocolVersion\" does not hold a 64-bit integer.";
    // The texts peers see; an empty one is the parser's own.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", ""},
        {"[]", "The data is not a JSON object."},
        {R"({"protocolVersion":2,"targetPath":"/a","reason":"r"})",
         "No value for key \"requestID\"."},
        {R"({"requestID":null,"protocolVersion":2,"targetPath":"/a","reason":"r"})",
         "No value for key \"requestID\"."},
        {R"({"requestID":"nope","protocolVersion":2,"targetPath":"/a","reason":"r"})",
         "Key \"requestID\" does not hold a UUID."},
        {R"({"requestID":5,"protocolVersion":2,"targetPath":"/a","reason":"r"})",
         "Key \"requestID\" does not hold a string."},
        {"{" + id + R"(,"protocolVersion":"2","targetPath":"/a","reason":"r"})", notInteger},
        {"{" + id + R"(,"protocolVersion":2.5,"targetPath":"/a","reason":"r"})", notInteger},
        {"{" + id + R"(,"protocolVersion":1e30,"targetPath":"/a","reason":"r"})", notInteger},
        {"{" + id + R"(,"protocolVersion":2,"targetPath":7,"reason":"r"})",
         "Key \"targetPath\" does not hold a string."},
        {"{" + id + R"(,"protocolVersion":2,"targetPath":"/a"})", "No value for key \"reason\"."},
        {"{" + id + ",\"protocolVersion\":2,\"targetPath\":\"/\xFF\",\"reason\":\"r\"}", ""},
    };
    // The first message is empty and the last holds the byte FF, which never occurs in UTF-8. Both
    // have an empty description, so only the type of the exception is checked for them.
    for (const auto& [message, description] : refused) {
        SCOPED_TRACE(message);
        try {
            AppsFileRemovalRequest::decode(bytes(message));
            ADD_FAILURE() << "decoded";
        } catch (const AppsCodingError& error) {
            if (!description.empty()) {
                EXPECT_EQ(error.description(), description);
            }
        }
        // The inspection request must refuse the same messages, since it needs the same members;
        // here the wording is left unchecked.
        EXPECT_THROW(AppsDirectoryInspectionRequest::decode(bytes(message)), AppsCodingError);
    }
}

TEST(AppsWireTypesTest, ResponsesRoundTripAndKnowOnlyTheirOutcomes) {
    const auto id = platform::Uuid::random();
    const AppsFileRemovalResponse removal{id, AppsFileRemovalResponse::Outcome::ok, "/a", "/t/a",
                                          3};
    EXPECT_EQ(AppsFileRemovalResponse::decode(removal.encode()), removal);
    // The flag is written only when set, so an ordinary response has no such key, and decoding one
    // without it must give back an equal object.
    EXPECT_EQ(text(removal.encode()).find("changedSinceExamined"), std::string::npos);
    AppsFileRemovalResponse changed{id, AppsFileRemovalResponse::Outcome::failedIOError, "/a",
                                    std::nullopt, 3};
    changed.changedSinceExamined = true;
    EXPECT_NE(text(changed.encode()).find("\"changedSinceExamined\":true"), std::string::npos);
    EXPECT_EQ(AppsFileRemovalResponse::decode(changed.encode()), changed);
    const AppsDirectoryInspectionResponse inspection{
        id, AppsDirectoryInspectionResponse::Outcome::rejectedPathMissing, std::nullopt, 0, 0, 1};
    // An empty resolved path is left out of the text altogether rather than written as null.
    EXPECT_EQ(text(inspection.encode()).find("resolvedPath"), std::string::npos);
    EXPECT_EQ(AppsDirectoryInspectionResponse::decode(inspection.encode()), inspection);
    // Each type has its own name for a missing path.
    EXPECT_FALSE(appsFileRemovalOutcome("rejectedPathMissing"));
    EXPECT_FALSE(appsDirectoryInspectionOutcome("rejectedFileMissing"));
}

}  // namespace
}  // namespace brivane
