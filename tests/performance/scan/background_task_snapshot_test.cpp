/*
 * Checks how a login and background item dump is turned into a BTMSnapshot, and how that dump is
 * obtained. The parser tests feed fixture or handwritten text straight to BTMSnapshot::parse, then
 * query the resulting items. The fetch tests take two routes to the same parser: a stub tool run
 * in-process under a temporary system root, and a callback standing in for the privileged helper.
 * Both routes must end in the parsed fixture or, on failure, in the shared empty snapshot, so
 * callers get no partial result. Captured trace lines tell the failure causes apart, since the
 * returned snapshot looks the same for each.
 */
#include "performance/scan/background_task_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "helper/model/performance_privileged_operation_policy.h"
#include "platform/core/trace.h"
#include "performance/scan/scan_test_helpers.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::chrono_literals;

std::string dumpFixture() {
    return testing::readFile(testing::performanceScanFixture("btm_dumpbtm.txt"));
}

// Fills only the six fields passed in. The optional ones stay unset, so a test that compares whole
// items also checks that the parser left those fields absent.
BTMItem item(std::string uuid, std::string name, std::string type, std::string disposition,
             std::string identifier, std::int64_t uid) {
    BTMItem result;
    result.uuid = std::move(uuid);
    result.name = std::move(name);
    result.type = std::move(type);
    result.disposition = std::move(disposition);
    result.identifier = std::move(identifier);
    result.uid = uid;
    return result;
}

// Keeps the order and any duplicates, so one comparison covers which records survived, how many
// there are and their sequence.
std::vector<std::string> namesOf(const BTMSnapshot& snapshot) {
    std::vector<std::string> names;
    for (const auto& i : snapshot.items)
        names.push_back(i.name);
    return names;
}

// Matching on a prefix lets a test pin the stable start of a trace line while leaving out tails
// such as byte counts or the end of an error text.
bool anyLineStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines) {
        if (line.starts_with(prefix))
            return true;
    }
    return false;
}

TEST(BTMSnapshot, ParsesTheFixtureDumpIntoItsRecords) {
    const BTMSnapshot snapshot = BTMSnapshot::parse(dumpFixture());

    // The record without a name and the one without a disposition are dropped.
    EXPECT_EQ(namesOf(snapshot),
              (std::vector<std::string>{"com.example.vpn.daemon", "Example", "Example Helper",
                                        "com.example.updater.agent", "Sync Agent", "Menu Clock"}));

    BTMItem daemon =
        item("6A8E2F40-1C9D-4E35-A7B1-5D2C8E9F0A21", "com.example.vpn.daemon", "legacy daemon",
             "[enabled, allowed, visible, notified]", "16.com.example.vpn.daemon", 0);
    daemon.developerName = "Example Networks";
    daemon.teamIdentifier = "ABCDE12345";
    daemon.url = "file:///Library/LaunchDaemons/com.example.vpn.daemon.plist";
    daemon.executablePath = "/Library/PrivilegedHelperTools/com.example.vpn.daemon";
    // The parent is kept as the text found in the dump. Here it is a developer name, while the
    // helper item further down has another item's identifier in the same field, so code using it
    // must expect both forms.
    daemon.parentIdentifier = "Example Networks";
    // Compares the entire record. The daemon's bundle identifier is not set above, so a parser
    // that filled it from some other line would fail here.
    EXPECT_EQ(snapshot.items[0], daemon);

    BTMItem app = item("0B7F4A52-8E21-4C3A-9F6D-1A2B3C4D5E61", "Example", "app",
                       "[enabled, allowed, visible, notified]", "2.com.example.app", 501);
    app.developerName = "Example Corp";
    app.teamIdentifier = "ABCDE12345";
    app.url = "file:///Applications/Example.app/";
    app.bundleIdentifier = "com.example.app";
    EXPECT_EQ(snapshot.items[1], app);

    // "(null)" optional values are absent, never the literal text.
    const BTMItem& sync = snapshot.items[4];
    EXPECT_EQ(sync.uid, 501);
    EXPECT_EQ(sync.type, "developer");
    EXPECT_FALSE(sync.developerName.has_value());
    EXPECT_FALSE(sync.teamIdentifier.has_value());
    EXPECT_EQ(sync.executablePath, "/Users/jane/.local/bin/sync-agent");

    EXPECT_EQ(snapshot.items[2].parentIdentifier, "2.com.example.app");
    EXPECT_EQ(snapshot.items[3].type, "legacy agent");
}

TEST(BTMSnapshot, ParserRulesForSectionsRecordsAndValues) {
    const auto parse = [](const std::string& text) { return BTMSnapshot::parse(text); };
    // Holds the five keys that these tests treat as a complete record, but no "#" header and no
    // section line. Each case puts its own in front and so tests just that part of the grammar.
    const std::string record =
        "UUID: U\nName: N\nType: agent (0x10)\nDisposition: [enabled] (0x1)\nIdentifier: I\n";

    // Records before any section carry uid -1; signed and unreadable section numbers.
    EXPECT_EQ(parse("#1:\n" + record).items.at(0).uid, -1);
    EXPECT_EQ(parse("Records for UID -2 : X\n#1:\n" + record).items.at(0).uid, -2);
    EXPECT_EQ(parse("Records for UID +7 : X\n#1:\n" + record).items.at(0).uid, 7);
    // A section whose number can't be read falls back to -1, the same value as for no section at
    // all. The record itself is still kept.
    EXPECT_EQ(parse("Records for UID x : X\n#1:\n" + record).items.at(0).uid, -1);
    EXPECT_EQ(parse(" == Records for UID 501 : X ==\n#1:\n" + record).items.at(0).uid, 501);

    // The hexadecimal annotation goes only when the value ends with ")".
    const BTMItem annotated = parse("#1:\n" + record).items.at(0);
    EXPECT_EQ(annotated.type, "agent");
    EXPECT_EQ(annotated.disposition, "[enabled]");
    // This value has a hexadecimal group in the middle but ends in "Bar", so nothing is cut.
    // "agent (0x10)" above ends with the bracket and becomes "agent".
    EXPECT_EQ(parse("#1:\nUUID: U\nName: N\nType: Foo (0x2) Bar\nDisposition: d\nIdentifier: I\n")
                  .items.at(0)
                  .type,
              "Foo (0x2) Bar");

    // A later key replaces an earlier one; values never run on to the next line.
    const auto twice = parse("#1:\n" + record + "Name: Later\ncontinued without colon\n");
    // The record first sets the name to "N", then "Later" overwrites it. The line without a colon
    // is neither appended to the name nor a reason to drop the record.
    EXPECT_EQ(twice.items.at(0).name, "Later");

    // Lines between a section line and the first record are ignored, colons and all.
    EXPECT_TRUE(parse("Records for UID 501 : X\n" + record).items.empty());

    // "#:" opens a record; "#12: text" is a key line inside the current one.
    EXPECT_EQ(parse("#:\n" + record).items.size(), 1u);
    EXPECT_EQ(parse("#1:\n" + record + "#12: 4.com.example.embedded\n").items.size(), 1u);
    // A header needs plain digits or nothing between "#" and ":". With "#1a:" no record is opened,
    // so the complete set of keys after it belongs to nothing and is ignored.
    EXPECT_TRUE(parse("#1a:\n" + record).items.empty());

    // A section line ends the current record, which is kept.
    const auto split = parse("#1:\n" + record + "Records for UID 502 : Y\n#1:\n" + record);
    ASSERT_EQ(split.items.size(), 2u);
    // The uid comes from the section in force when the record was opened. Section 502 closes the
    // first record without changing its -1, and applies only to the record that follows.
    EXPECT_EQ(split.items[0].uid, -1);
    EXPECT_EQ(split.items[1].uid, 502);
}

TEST(BTMSnapshot, GarbledOrTruncatedTextNeverCrashes) {
    // The cuts fall at 0, 97, 194 and so on, inside keys, values and headers alike. Cutting the
    // end off can lose records but not add any, so the six items of the whole dump are the upper
    // bound.
    const std::string dump = dumpFixture();
    // Every prefix of a real dump parses; records cut before a required key are dropped.
    for (std::size_t length = 0; length <= dump.size(); length += 97)
        EXPECT_LE(BTMSnapshot::parse(dump.substr(0, length)).items.size(), 6u);

    // These inputs must give no items, each for its own reason: no header, a number too large for
    // 64 bits with no record after it, a required value of "(null)", or one of blanks only. The
    // explicit length of 22 matters for the entry with a NUL byte, because building the string
    // from the literal alone would stop after "Name: ", at 19 bytes.
    const std::vector<std::string> garbage = {
        "",
        "\n\n\n",
        "not a dump at all",
        "#\n:\n#:\n::::\n",
        std::string("#1:\nUUID: \xff\xfe\nName: \0x\n", 22),
        "Records for UID\nRecords for UID \nRecords for UID 99999999999999999999999 :\n",
        "#1:\nUUID: (null)\nName: N\nType: T\nDisposition: D\nIdentifier: I\n",
        "#1:\nUUID: U\nName:    \nType: T\nDisposition: D\nIdentifier: I\n",
    };
    for (const auto& text : garbage)
        EXPECT_TRUE(BTMSnapshot::parse(text).items.empty()) << text;
}

TEST(BTMSnapshot, DispositionTokensAndDisabledReasons) {
    // Tokens are split at commas, trimmed, and dropped when empty, so "[ disallowed ,, disabled ]"
    // gives two. That same case fixes the precedence: when both words are present, the reason for
    // "disabled" wins. Matching is case-sensitive, which is why "[Disabled]" keeps its token but
    // has no reason.
    const struct {
        std::string disposition;
        std::vector<std::string> tokens;
        std::optional<std::string> reason;
    } cases[] = {
        {"[enabled, allowed, visible]", {"enabled", "allowed", "visible"}, std::nullopt},
        {"[disabled, allowed]",
         {"disabled", "allowed"},
         "BTM: Not registered by the system (disabled)"},
        {"[enabled, disallowed, visible, notified]",
         {"enabled", "disallowed", "visible", "notified"},
         "BTM: Turned off in System Settings"},
        {"[ disallowed ,, disabled ]",
         {"disallowed", "disabled"},
         "BTM: Not registered by the system (disabled)"},
        {"[Disabled]", {"Disabled"}, std::nullopt},
        {"[]", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the disposition is set, so tokens and reason have to be computed from that field
        // alone.
        BTMItem i;
        i.disposition = c.disposition;
        EXPECT_EQ(i.dispositionTokens(), c.tokens) << c.disposition;
        EXPECT_EQ(i.disabledReason(), c.reason) << c.disposition;
    }
}

TEST(BTMSnapshot, FindsTheItemWhoseURLNamesAPath) {
    const BTMSnapshot snapshot = BTMSnapshot::parse(dumpFixture());
    EXPECT_EQ(snapshot.itemForPath("/Applications/Example.app")->name, "Example");
    EXPECT_EQ(snapshot.itemForPath("/Applications/Menu Clock.app")->name, "Menu Clock");
    EXPECT_EQ(
        snapshot
            .itemForPath("/Applications/Example.app/Contents/Library/LoginItems/Example Helper.app")
            ->name,
        "Example Helper");
    EXPECT_FALSE(snapshot.itemForPath("/Applications/Example.app/").has_value());
    EXPECT_FALSE(snapshot.itemForPath("/Applications/example.app").has_value());
    EXPECT_FALSE(snapshot.itemForPath("").has_value());

    // The parser turns "(null)" into an absent value, so an item with that literal URL has to be
    // built by hand. Asking for the same text must still find nothing.
    BTMSnapshot nulls;
    nulls.items.push_back(item("U", "N", "T", "D", "I", 1));
    nulls.items.back().url = "(null)";
    EXPECT_FALSE(nulls.itemForPath("(null)").has_value());
}

TEST(BTMSnapshot, EqualityAndHashCoverEveryField) {
    const BTMSnapshot a = BTMSnapshot::parse(dumpFixture());
    BTMSnapshot b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<BTMSnapshot>{}(a), std::hash<BTMSnapshot>{}(b));
    // The daemon's uid was 0, so this changes a single field of a single item. It must show both
    // in the comparison of the snapshots and in the hash of the item.
    b.items[0].uid = 1;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<BTMItem>{}(a.items[0]), std::hash<BTMItem>{}(b.items[0]));
    EXPECT_TRUE(BTMSnapshot::empty().items.empty());
    // Compares addresses, not contents: empty() has to hand out one shared object on each call.
    EXPECT_EQ(&BTMSnapshot::empty(), &BTMSnapshot::empty());
}

// --- in-process fetch ------------------------------------------------------------------

class InProcessFetch : public ::testing::Test {
  protected:
    // Writes the stub where the fetch looks for the tool inside the temporary root, and supplies
    // the interpreter line. Calling it again within a test replaces the previous stub.
    void installTool(const std::string& body) const {
        root_.dir().writeExecutable("usr/bin/sfltool", "#!/bin/sh\n" + body);
    }

    testing::ScopedSystemRoot root_;
    platform::ScopedTraceCapture trace_;
};

TEST_F(InProcessFetch, RunsTheDumpToolAndParsesItsOutput) {
    // The stub exits with 64 unless its first argument is "dumpbtm", so success also proves the
    // argument. The word on standard error must not disturb the parsed result.
    installTool("[ \"$1\" = dumpbtm ] || exit 64\necho noise >&2\ncat '" +
                testing::performanceScanFixture("btm_dumpbtm.txt") + "'\n");
    const BTMSnapshot snapshot = BTMSnapshot::fetchInProcess();
    EXPECT_EQ(snapshot, BTMSnapshot::parse(dumpFixture()));
    EXPECT_TRUE(anyLineStartsWith(trace_.lines(), "btm.fetch.ok mode=in-process items=6"));
}

TEST_F(InProcessFetch, EveryFailureGivesTheEmptySnapshot) {
    // No tool at all.
    EXPECT_EQ(BTMSnapshot::fetchInProcess(), BTMSnapshot::empty());
    EXPECT_TRUE(anyLineStartsWith(trace_.lines(), "btm.fetch.error"));

    // The complete, valid dump is printed before the exit status of 3. The empty result shows that
    // the status decides and that good-looking output doesn't rescue a failed run.
    installTool("cat '" + testing::performanceScanFixture("btm_dumpbtm.txt") + "'\nexit 3\n");
    EXPECT_EQ(BTMSnapshot::fetchInProcess(), BTMSnapshot::empty());
    EXPECT_TRUE(anyLineStartsWith(trace_.lines(), "btm.fetch.failure status=3"));

    // The shell's printf turns \377 into the byte 0xFF, which is not valid UTF-8. The record has
    // all five required keys, so that byte is what makes the result empty.
    installTool(
        "printf '#1:\\nUUID: U\\nName: \\377\\nType: T\\nDisposition: D\\nIdentifier: I\\n'\n");
    EXPECT_EQ(BTMSnapshot::fetchInProcess(), BTMSnapshot::empty());
}

TEST_F(InProcessFetch, StuckOrRunawayToolIsCutOffAndNotTrusted) {
    // A tool that never ends is stopped at the deadline instead of holding up the scan.
    installTool("echo '#1:'\nexec sleep 30\n");
    BTMInProcessFetchLimits limits;
    limits.timeout = 200ms;
    limits.terminationGrace = 200ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BTMSnapshot::fetchInProcess(platform::defaultProcessRunner(), limits),
              BTMSnapshot::empty());
    // Timeout and grace add up to 400 ms and the stub would sleep for 30 s. A bound of 10 s tells
    // the two apart and still tolerates a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(anyLineStartsWith(trace_.lines(), "btm.fetch.timeout"));

    // A dump beyond the cap may end inside a record, so none of it is used.
    installTool("cat '" + testing::performanceScanFixture("btm_dumpbtm.txt") + "'\n");
    // The deadline is raised again so that the output cap of 2048 bytes is the limit that trips,
    // not the clock.
    limits.timeout = 20s;
    limits.outputLimit = 2048;
    EXPECT_EQ(BTMSnapshot::fetchInProcess(platform::defaultProcessRunner(), limits),
              BTMSnapshot::empty());
    EXPECT_TRUE(
        anyLineStartsWith(trace_.lines(), "btm.fetch.failure mode=in-process truncated=true"));
}

// --- fetch through the helper ------------------------------------------------------------

PerformancePrivilegedResponse replyTo(const PerformanceCommandRequest& request,
                                      std::string output = dumpFixture()) {
    // Builds a reply that the fetch accepts: it echoes the request's ID, names the dump capability
    // and reports status 0. Tests for rejection start from this and spoil one field.
    PerformancePrivilegedResponse response;
    response.requestID = request.requestID;
    response.capability = PerformancePrivilegedCapability::dumpBTM;
    response.terminationStatus = 0;
    response.standardOutput = std::move(output);
    return response;
}

TEST(BTMHelperFetch, SendsTheCanonicalDumpRequestAndParsesTheReply) {
    platform::ScopedTraceCapture trace;
    // Keeps a copy of each request, so its fields can be checked after the fetch has returned and
    // the number of calls can be counted.
    std::vector<PerformanceCommandRequest> sent;
    const BTMSnapshot snapshot = BTMSnapshot::fetchViaHelper([&](const auto& request) {
        sent.push_back(request);
        return replyTo(request);
    });
    EXPECT_EQ(snapshot, BTMSnapshot::parse(dumpFixture()));

    ASSERT_EQ(sent.size(), 1u);
    const PerformanceCommandRequest& request = sent[0];
    EXPECT_EQ(request.operation, PerformancePrivilegedOperation::dumpBTM());
    EXPECT_EQ(request.commandPath, "/usr/bin/sfltool");
    EXPECT_EQ(request.arguments, std::vector<std::string>{"dumpbtm"});
    EXPECT_FALSE(request.requiresAdminAuthorization);
    EXPECT_FALSE(request.auditID || request.backupID);
    // The reply is matched to its request by this ID, so a nil one could not tell two requests
    // apart.
    EXPECT_FALSE(request.requestID.isNil());
    EXPECT_NO_THROW(PerformancePrivilegedOperationPolicy::validate(request));

    // The byte count is that of the raw reply text, not of the six records kept from it.
    EXPECT_TRUE(anyLineStartsWith(trace.lines(), "btm.fetch.ok mode=helper items=6 bytes=" +
                                                     std::to_string(dumpFixture().size())));
}

TEST(BTMHelperFetch, RepliesThatCannotBeTrustedGiveTheEmptySnapshot) {
    platform::ScopedTraceCapture trace;
    // Passes a valid reply through the given change before returning it. Each case below therefore
    // differs from a good reply in just the part it alters, and that part must cause the
    // rejection.
    const auto fetch = [](auto alter) {
        return BTMSnapshot::fetchViaHelper([&](const PerformanceCommandRequest& request) {
            PerformancePrivilegedResponse response = replyTo(request);
            alter(response);
            return response;
        });
    };

    // A reply to another request.
    EXPECT_EQ(fetch([](auto& r) { r.requestID = platform::Uuid::random(); }), BTMSnapshot::empty());
    // A reply of another capability.
    EXPECT_EQ(fetch([](auto& r) { r.capability = PerformancePrivilegedCapability::flushDNS; }),
              BTMSnapshot::empty());
    EXPECT_TRUE(anyLineStartsWith(
        trace.lines(),
        "btm.fetch.error mode=helper response-mismatch=capability capability=flushDNS"));
    // The tool failed as root.
    EXPECT_EQ(fetch([](auto& r) { r.terminationStatus = 78; }), BTMSnapshot::empty());
    EXPECT_TRUE(anyLineStartsWith(trace.lines(), "btm.fetch.failure mode=helper status=78"));
    // The helper cut the dump at its capture limit.
    EXPECT_EQ(fetch([](auto& r) {
                  // Status stays 0 and the text is only about 1,500 bytes, far below the 1,048,576
                  // named in the marker. The fetch has to recognise the cut from the marker line
                  // at the end, not from the size or the status.
                  r.standardOutput =
                      r.standardOutput.substr(0, 1500) + "\n[output truncated at 1048576 bytes]";
              }),
              BTMSnapshot::empty());
    EXPECT_TRUE(anyLineStartsWith(trace.lines(), "btm.fetch.failure mode=helper truncated=true"));
}

TEST(BTMHelperFetch, TransportErrorsGiveTheEmptySnapshot) {
    platform::ScopedTraceCapture trace;
    EXPECT_EQ(BTMSnapshot::fetchViaHelper(
                  [](const PerformanceCommandRequest&) -> PerformancePrivilegedResponse {
                      // An exception thrown by the sender must not leave fetchViaHelper. It
                      // becomes the empty snapshot, and its message goes into the trace line
                      // checked below.
                      throw std::runtime_error("Privileged helper timed out after 30 seconds");
                  }),
              BTMSnapshot::empty());
    EXPECT_TRUE(anyLineStartsWith(
        trace.lines(), "btm.fetch.error mode=helper error=Privileged helper timed out after 30"));
    // A default-constructed sender must also end in the empty snapshot and not in an exception
    // reaching the caller.
    EXPECT_EQ(BTMSnapshot::fetchViaHelper(BTMHelperSend{}), BTMSnapshot::empty());
}

}  // namespace
}  // namespace brivane
