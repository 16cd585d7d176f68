/*
 * Pins the JSON form of performance requests, responses and command results. Fixed values are
 * encoded and compared byte for byte, then decoded and compared with the original, so a change in
 * key order, escaping or number range shows up here. Bad input is made by editing one valid text
 * at a time, and the decoder must answer with the expected error kind or wording. The last two
 * tests cover text that does not decode at all: the identifier may still be recovered from it, and
 * random edits may raise no other exception than the decoding error.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "helper/model/performance_privileged_operation_xpc.h"

namespace brivane {
namespace {

using platform::Uuid;
using Op = PerformancePrivilegedOperation;
using XPC = PerformancePrivilegedOperationXPC;
using DecodingKind = PerformanceDecodingError::Kind;

const Uuid kRequestID = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
const Uuid kAuditID = *Uuid::parse("00000000-0000-4000-8000-0000000000AA");

// The error a decode throws; fails the test when it decodes.
PerformanceDecodingError requestError(const std::string& text) {
    // The catch names one type on purpose: an exception of another type leaves the helper and
    // fails the calling test.
    try {
        XPC::decodeRequest(text);
    } catch (const PerformanceDecodingError& e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function, so a filler error still has to
    // be returned for the caller to go on with.
    ADD_FAILURE() << "decoded: " << text;
    return PerformanceDecodingError(DecodingKind::dataCorrupted, {}, {});
}

// The operation text is pasted in unchecked, so callers can pass a wrong type, an empty object or
// several cases while the rest of the request stays valid. Keys are unsorted and slashes unescaped
// here, unlike encoder output, so decoding must depend on neither.
std::string requestWithOperation(const std::string& operation) {
    return R"({"requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","operation":)" + operation +
           R"(,"commandPath":"/usr/bin/true","arguments":[],"requiresAdminAuthorization":false})";
}

TEST(PerformanceWire, RequestBytesAreCompactSortedAndStable) {
    const PerformanceCommandRequest request{
        .requestID = kRequestID,
        .operation = Op::thinLocalSnapshots("/", "1000", "4"),
        .commandPath = "/usr/bin/tmutil",
        .arguments = {"thinlocalsnapshots", "/", "1000", "4"},
        .requiresAdminAuthorization = true,
        .auditID = kAuditID,
    };
    // Keys are sorted at both levels: bytesToPurge, urgency, volumePath inside the operation,
    // although the factory takes the volume first. Slashes are written as a backslash and a slash,
    // which the raw literals hold as two characters. The unset backupID leaves no key behind.
    const std::string golden =
        R"({"arguments":["thinlocalsnapshots","\/","1000","4"],)"
        R"("auditID":"00000000-0000-4000-8000-0000000000AA",)"
        R"("commandPath":"\/usr\/bin\/tmutil",)"
        R"("operation":{"thinLocalSnapshots":{"bytesToPurge":"1000","urgency":"4","volumePath":"\/"}},)"
        R"("requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
        R"("requiresAdminAuthorization":true})";
    EXPECT_EQ(XPC::encode(request), golden);
    EXPECT_EQ(XPC::encode(PerformanceCommandRequest(request)), golden);
    EXPECT_EQ(XPC::decodeRequest(golden), request);
}

TEST(PerformanceWire, EveryOperationRoundTripsAndNamesItsCapability) {
    // The order is part of the check, since position i must hold the operation whose capability
    // has the number i + 1. A new operation belongs where its number puts it; inserted elsewhere
    // it shifts those after it.
    const std::vector<Op> operations = {
        Op::helperHealthCheck(),
        Op::flushDNS(),
        Op::purgeMemoryCache(),
        Op::runPeriodicScript("daily"),
        Op::reindexSpotlight("/"),
        Op::thinLocalSnapshots("/Volumes/Data", "5", "1"),
        Op::clearFontCaches(),
        Op::launchctlBootout("gui/501", "/Library/LaunchAgents/a.plist"),
        Op::launchctlBootstrap("system", "/Library/LaunchDaemons/b.plist"),
        Op::restoreLaunchdItem("/Users/me/x/B.plist", "/Library/LaunchDaemons/b.plist", "system"),
        Op::dumpBTM(),
    };
    std::unordered_set<Op> distinct;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const Op& op = operations[i];
        // For example flushDNS sits at index 1 and must have the number 2, and dumpBTM at index 10
        // the number 11.
        EXPECT_EQ(static_cast<std::size_t>(op.capability()), i + 1);
        // Command path and arguments are left empty even for operations that run something. The
        // codec accepts that, because matching a command to its operation is no concern of the
        // wire format.
        const PerformanceCommandRequest request{.requestID = kRequestID, .operation = op};
        EXPECT_EQ(XPC::decodeRequest(XPC::encode(request)), request) << op.description();
        distinct.insert(op);
    }
    // Eleven distinct entries mean that no two operations compare equal, those with payload and
    // those without.
    EXPECT_EQ(distinct.size(), operations.size());
    EXPECT_EQ(rawValue(Op::dumpBTM().capability()), "dumpBTM");
    // Raw names are matched by exact case, so a capital first letter is enough to find no
    // capability.
    EXPECT_FALSE(performancePrivilegedCapabilityFromRawValue("DumpBTM"));
    // A case without payload holds an empty object.
    EXPECT_EQ(XPC::encode(
                  PerformanceCommandRequest{.requestID = kRequestID, .operation = Op::flushDNS()}),
              R"({"arguments":[],"commandPath":"","operation":{"flushDNS":{}},)"
              R"("requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("requiresAdminAuthorization":false})");
}

TEST(PerformanceWire, OperationTextQuotesAndEscapesItsValues) {
    EXPECT_EQ(Op::flushDNS().description(), "flushDNS");
    // The first path holds real quotes, the second a real backslash and a line feed. The text must
    // show each as a two-character escape, while slashes stay as they are, unlike in the JSON.
    EXPECT_EQ(Op::restoreLaunchdItem("/b/\"q\".plist", "/o\\p\n", "system").description(),
              R"(restoreLaunchdItem(backupPath: "/b/\"q\".plist", originalPath: "/o\\p\n", )"
              R"(domain: "system"))");
}

TEST(PerformanceWire, OperationObjectsMustNameExactlyOneCase) {
    struct Case {
        std::string operation;
        DecodingKind kind;
        std::string debugText;
    };
    // Only known case names count towards the one key. Two known names give two, an empty object
    // gives none, and an object with just unknownCase also gives none, so all three share this
    // message.
    const std::string oneKey = "Invalid number of keys found, expected one.";
    const Case failures[] = {
        {R"({"flushDNS":{},"dumpBTM":{}})", DecodingKind::typeMismatch, oneKey},
        {R"({})", DecodingKind::typeMismatch, oneKey},
        {R"({"unknownCase":{}})", DecodingKind::typeMismatch, oneKey},
        {R"({"flushDNS":null})", DecodingKind::typeMismatch,
         "Expected to decode Dictionary<String, Any> but found null instead."},
        {R"({"flushDNS":"x"})", DecodingKind::typeMismatch,
         "Expected to decode Dictionary<String, Any> but found a string instead."},
        {R"({"flushDNS":[]})", DecodingKind::typeMismatch,
         "Expected to decode Dictionary<String, Any> but found an array instead."},
        {R"({"reindexSpotlight":{}})", DecodingKind::keyNotFound,
         "No value associated with key \"volumePath\"."},
        {R"({"reindexSpotlight":{"volumePath":1}})", DecodingKind::typeMismatch,
         "Expected to decode String but found a number instead."},
        {R"("flushDNS")", DecodingKind::typeMismatch,
         "Expected to decode Dictionary<String, Any> but found a string instead."},
    };
    for (const Case& c : failures) {
        const PerformanceDecodingError e = requestError(requestWithOperation(c.operation));
        EXPECT_EQ(e.kind(), c.kind) << c.operation;
        EXPECT_EQ(e.debugDescription(), c.debugText) << c.operation;
    }
    // Both keys are unknown, so the count is zero. description() adds the place of the error to
    // the message, while debugDescription() in the table above carries the message alone.
    EXPECT_EQ(requestError(requestWithOperation(R"({"a":1,"b":2})")).description(),
              oneKey + " (at operation)");

    // Unknown members are ignored, outside and inside the case.
    EXPECT_EQ(XPC::decodeRequest(
                  requestWithOperation(R"({"reindexSpotlight":{"volumePath":"/","x":1},"y":{}})"))
                  .operation,
              Op::reindexSpotlight("/"));
    EXPECT_EQ(XPC::decodeRequest(requestWithOperation(R"({"flushDNS":{}})")).operation,
              Op::flushDNS());
}

TEST(PerformanceWire, RequestFieldsAreRequiredAndOptionalsStayOut) {
    const std::string base = requestWithOperation(R"({"flushDNS":{}})");
    std::string withoutAdmin = base;
    // The leading comma is erased along with the member. Left behind, it would make the text
    // invalid JSON and the error dataCorrupted instead of keyNotFound.
    withoutAdmin.erase(withoutAdmin.find(R"(,"requiresAdminAuthorization":false)"),
                       std::string(R"(,"requiresAdminAuthorization":false)").size());
    const PerformanceDecodingError missing = requestError(withoutAdmin);
    EXPECT_EQ(missing.kind(), DecodingKind::keyNotFound);
    EXPECT_EQ(missing.debugDescription(),
              "No value associated with key \"requiresAdminAuthorization\".");

    const auto request = XPC::decodeRequest(base);
    EXPECT_FALSE(request.auditID);
    EXPECT_FALSE(request.backupID);
    // An absent optional is left out on writing, not written as null, so the key name must not
    // occur anywhere in the text.
    EXPECT_EQ(XPC::encode(request).find("auditID"), std::string::npos);
    EXPECT_EQ(XPC::encode(request).find("backupID"), std::string::npos);

    // null means no value; a lower-case UUID decodes and is written upper case.
    std::string lower = base;
    // A UUID in text form is 36 characters long, 32 digits and 4 hyphens, so the replacement keeps
    // the length.
    lower.replace(lower.find("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), 36,
                  "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // Inserting at size() - 1 puts the new members just before the closing brace, which keeps the
    // object valid.
    lower.insert(lower.size() - 1,
                 R"(,"auditID":null,"backupID":"00000000-0000-4000-8000-0000000000aa")");
    const auto decoded = XPC::decodeRequest(lower);
    EXPECT_EQ(decoded.requestID, kRequestID);
    EXPECT_FALSE(decoded.auditID);
    EXPECT_EQ(decoded.backupID, kAuditID);
    EXPECT_NE(XPC::encode(decoded).find("\"backupID\":\"00000000-0000-4000-8000-0000000000AA\""),
              std::string::npos);

    struct Case {
        std::string text;
        DecodingKind kind;
    };
    // Each row breaks one thing in a fresh copy of base, so offsets found in base fit the copy.
    // The kinds differ by cause: a string that is no UUID is dataCorrupted, a number in its place
    // is typeMismatch. Null for the required arguments is valueNotFound, while null for the
    // optional auditID was accepted above. The number 0 does not pass for false.
    const Case failures[] = {
        {"not json", DecodingKind::dataCorrupted},
        {"null", DecodingKind::typeMismatch},
        {"[]", DecodingKind::typeMismatch},
        {std::string(base).replace(base.find("E621"), 4, "X621"), DecodingKind::dataCorrupted},
        {std::string(base).replace(base.find("false"), 5, "0"), DecodingKind::typeMismatch},
        {std::string(base).replace(base.find("[]"), 2, "[1]"), DecodingKind::typeMismatch},
        {std::string(base).replace(base.find("[]"), 2, "null"), DecodingKind::valueNotFound},
        {std::string(base).insert(base.size() - 1, R"(,"auditID":5)"), DecodingKind::typeMismatch},
        {std::string(base).insert(base.size() - 1, R"(,"auditID":"nope")"), DecodingKind::dataCorrupted},
    };
    for (const Case& c : failures)
        EXPECT_EQ(requestError(c.text).kind(), c.kind) << c.text;
}

TEST(PerformanceWire, ResponsesCarryMetadataOnlyWhenPresentAndCheckIntegerWidths) {
    // uid and pid sit at the ends of their ranges: 4294967295 is the largest unsigned 32-bit value
    // and -2147483648 the smallest signed one. The latter is written as a subtraction because
    // 2147483648 does not fit a 32-bit int before the minus applies.
    const PerformancePrivilegedHelperMetadata metadata{
        .protocolVersion = XPC::protocolVersion,
        .helperIdentifier = std::string(XPC::serviceName),
        .helperVersion = "0.2.6",
        .helperBuild = "8",
        .executablePath = "/usr/lib/brivane/brivane-helper",
        .uid = 4294967295u,
        .pid = -2147483647 - 1,
    };
    const PerformancePrivilegedResponse health{
        .requestID = kRequestID,
        .capability = PerformancePrivilegedCapability::helperHealthCheck,
        .terminationStatus = 0,
        .standardOutput = "helper-health-ok protocol=2",
        .helperMetadata = metadata,
    };
    EXPECT_EQ(XPC::decodeResponse(XPC::encode(health)), health);

    const PerformancePrivilegedResponse refused{
        .requestID = kRequestID,
        .capability = PerformancePrivilegedCapability::invalid,
        .terminationStatus = 78,
        .standardError = "no",
    };
    const std::string refusedText = XPC::encode(refused);
    // The unset standardOutput is still written, as an empty string, whereas the unset
    // helperMetadata has no key at all.
    EXPECT_EQ(refusedText,
              R"({"capability":"invalid","requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("standardError":"no","standardOutput":"","terminationStatus":78})");
    EXPECT_EQ(XPC::decodeResponse(refusedText), refused);

    const PerformanceCommandResult result{
        .terminationStatus = -1, .standardOutput = "o", .helperMetadata = metadata};
    EXPECT_EQ(XPC::decodeCommandResult(XPC::encode(result)), result);

    // Edits a copy, so each check starts from the same valid reply. The searched text must occur
    // in it: otherwise find gives npos and replace throws std::out_of_range.
    const auto responseWith = [&](const std::string& from, const std::string& to) {
        std::string text = refusedText;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Returns the word "decoded" on success, so a reply that wrongly decodes shows up as a
    // readable mismatch.
    const auto fails = [](const std::string& text) {
        try {
            XPC::decodeResponse(text);
        } catch (const PerformanceDecodingError& e) {
            return e.debugDescription();
        }
        return std::string("decoded");
    };
    // 2147483648 is one more than the largest Int32. It has to be refused rather than wrapped
    // round to a negative status, and the fraction below rather than cut to 7.
    EXPECT_EQ(fails(responseWith("78}", "2147483648}")),
              "Parsed JSON number <2147483648> does not fit in Int32.");
    EXPECT_EQ(fails(responseWith("78}", "7.5}")),
              "Parsed JSON number <7.5> does not fit in Int32.");
    EXPECT_EQ(XPC::decodeResponse(responseWith("78}", "-2147483648}")).terminationStatus,
              -2147483647 - 1);
    EXPECT_EQ(fails(responseWith("\"invalid\"", "\"reboot\"")),
              "Cannot initialize PerformancePrivilegedCapability from invalid String value reboot");
    EXPECT_NE(fails(""), "decoded");  // empty reply data never decodes
    // A reply that cannot be written as JSON is an error, never partial bytes.
    PerformancePrivilegedResponse unwritable = refused;
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so this output has no JSON string
    // form.
    unwritable.standardOutput = "\xff\xfe";
    EXPECT_THROW(XPC::encode(unwritable), Error);

    // The text comes from health, whose metadata holds the extreme uid and pid, so the exact
    // fragments searched for below are present.
    const std::string metadataText = XPC::encode(health);
    const auto withMetadata = [&](const std::string& from, const std::string& to) {
        std::string text = metadataText;
        text.replace(text.find(from), from.size(), to);
        return fails(text);
    };
    EXPECT_EQ(withMetadata("\"uid\":4294967295", "\"uid\":4294967296"),
              "Parsed JSON number <4294967296> does not fit in UInt32.");
    EXPECT_EQ(withMetadata("\"uid\":4294967295", "\"uid\":-1"),
              "Parsed JSON number <-1> does not fit in UInt32.");
    EXPECT_EQ(withMetadata("\"pid\":-2147483648", "\"pid\":2147483648"),
              "Parsed JSON number <2147483648> does not fit in Int32.");
}

TEST(PerformanceWire, RequestIDIsReadFromRawTextWhenTheRequestDoesNotDecode) {
    struct Case {
        std::string text;
        std::optional<Uuid> expected;
    };
    // The identifier needs a JSON object with a requestID string that is a whole UUID, in either
    // letter case. An unknown operation or missing members do not matter, as the first two rows
    // show.
    const Case cases[] = {
        {R"({"requestID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","operation":{"x":{}}})",
         kRequestID},
        {R"({"requestID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", kRequestID},
        {"not json", std::nullopt},
        {R"(["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"])", std::nullopt},
        {R"({"operation":{}})", std::nullopt},
        {R"({"requestID":5})", std::nullopt},
        {R"({"requestID":"E621E1F8"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XPC::requestIDFromRawRequest(c.text), c.expected) << c.text;
}

TEST(PerformanceWire, MutatedRequestsFailOnlyWithDecodingErrors) {
    const std::string golden = XPC::encode(PerformanceCommandRequest{
        .requestID = kRequestID,
        .operation =
            Op::restoreLaunchdItem("/b/x.plist", "/Library/LaunchDaemons/x.plist", "system"),
        .commandPath = "/bin/launchctl",
        .arguments = {"bootstrap", "system", "/Library/LaunchDaemons/x.plist"},
        .auditID = kAuditID,
    });
    // The seed is fixed, and the standard fixes the output of mt19937, so a failing round can be
    // repeated.
    std::mt19937 random(20260305);
    // Mostly characters with a meaning in JSON, so that edits often reach deep into the parser,
    // plus two bytes that are not valid UTF-8 on their own.
    const std::string alphabet = "{}[]\":,0123456789-.eE\\ntrufalsn \x80\xff";
    int decoded = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string text = golden;
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    // erase stops at the end of the string, so a length running past it is
                    // allowed.
                    text.erase(at, 1 + random() % 8);
                    break;
                default:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
            }
            // Keeps the size above zero for the modulo of the next edit. Four edits remove at most
            // 32 characters from a much longer text, so this guards the rule rather than a case
            // expected here.
            if (text.empty())
                text = "{";
        }
        // Just the decoding error is caught, so another exception fails the test. The identifier
        // lookup after the block stands outside it and may not throw at all, whatever the text.
        try {
            XPC::decodeRequest(text);
            ++decoded;
        } catch (const PerformanceDecodingError&) {
        }
        (void)XPC::requestIDFromRawRequest(text);
    }
    // An edit inside a path or argument can leave a valid request, so some rounds may decode. All
    // 2000 doing so would mean that nothing is being checked.
    EXPECT_LT(decoded, 2000);
}

}  // namespace
}  // namespace brivane
