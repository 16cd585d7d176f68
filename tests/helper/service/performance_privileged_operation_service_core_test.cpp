/*
 * Drives the helper's request core inside the test process and checks three things: the reply, the
 * commands handed to a scripted executor, and the files left below a temporary root. script sets
 * what a command returns, duringSettle acts during the wait after a bootout, and peer and
 * administrator say who asks; tests set them before the request they concern. calls() and sleeps()
 * add up over a test, so later steps compare with an earlier count or the last entry. Bootout and
 * restore form a pair: bootout keeps a record of the plist, and restore needs it.
 */
#include "helper/service/performance_privileged_operation_service_core.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "helper/service/performance_privileged_service_error.h"
#include "helper/service/service_test_support.h"
#include "platform/core/error.h"
#include "platform/text/utf8.h"

namespace brivane {
namespace {

using Core = PerformancePrivilegedOperationServiceCore;
using Op = PerformancePrivilegedOperation;
using Cap = PerformancePrivilegedCapability;
using testing::canonical;
using testing::ExecutorCall;
using testing::existsAt;
using testing::plistWithLabel;
using testing::readFile;

// The wording up to the underlying error is fixed, and the decoder's own message follows it. Tests
// therefore compare this as a prefix and then check that something comes after it.
constexpr std::string_view kUnrecognized =
    "The helper could not recognize this request. The installed helper is probably out of "
    "date. Restart Brivane or reinstall the helper with: sudo launchctl bootout system "
    "/Library/LaunchDaemons/com.brivane.performance.privileged-helper.plist. Underlying "
    "error: ";

bool startsWith(const std::string& text, std::string_view prefix) {
    // substr cuts at the end of a short text instead of failing, so a text shorter than the prefix
    // simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// Adds path builders and request shortcuts to the shared fixture. daemon(), agent() and
// userBackup() merely name a path below the temporary root; the write and file helpers also create
// the file.
class ServiceCoreTest : public ::testing::Test, public testing::ServiceCoreFixture {
  protected:
    std::string launchctl() const { return at("/bin/launchctl"); }
    std::string daemon(std::string_view name = "com.example.daemon.plist") const {
        return at("/Library/LaunchDaemons/") + std::string(name);
    }
    std::string agent(std::string_view name = "com.example.agent.plist") const {
        return inUserHome("Library/LaunchAgents/") + std::string(name);
    }
    std::string userBackup(std::string_view name) const {
        return inUserHome(
                   "Library/Application Support/Brivane/Disabled Launch Items/"
                   "6F1D2C3B-0000-4000-8000-000000000001/") +
               std::string(name);
    }
    // A backup as the application's store leaves it: a plain copy in the peer's home.
    std::string writeUserBackup(std::string_view name, std::string_view contents) {
        // userBackup() gives a full path, but file() takes one as seen from inside the root. The
        // root's length is cut off so that it is not put in front twice.
        const std::string path = userBackup(name);
        return file(path.substr(root.path().size()), contents);
    }
    // A file in the peer's home.
    std::string userFile(std::string_view relative, std::string_view contents) {
        return file(inUserHome(relative).substr(root.path().size()), contents);
    }
    PerformancePrivilegedResponse bootout(const std::string& domain, const std::string& plist) {
        // canonical() fills in the command line that belongs to the operation, so a refusal of
        // such a request comes from its values or from who asks, not from a mismatched command.
        return send(canonical(Op::launchctlBootout(domain, plist)));
    }
    PerformancePrivilegedResponse restore(const std::string& backup, const std::string& original,
                                          const std::string& domain) {
        return send(canonical(Op::restoreLaunchdItem(backup, original, domain)));
    }
};

TEST_F(ServiceCoreTest, HealthCheckRunsNothingAndCarriesTheOnlyMetadata) {
    // The bundle has to be filled in before the request is sent, since the version and build in
    // the reply are taken from it.
    bundle.bundleIdentifier = "com.brivane.performance.privileged-helper";
    bundle.infoDictionary = {{"CFBundleShortVersionString", "0.2.6"}, {"CFBundleVersion", "8"}};
    const PerformanceCommandRequest request = canonical(Op::helperHealthCheck());
    const PerformancePrivilegedResponse reply = send(request);

    EXPECT_EQ(reply.requestID, request.requestID);
    EXPECT_EQ(reply.capability, Cap::helperHealthCheck);
    EXPECT_EQ(reply.terminationStatus, 0);
    // uid and pid are those of the test process, because the core runs inside it and no helper is
    // started.
    EXPECT_EQ(reply.standardOutput,
              "helper-health-ok protocol=2 identifier=com.brivane.performance.privileged-helper "
              "version=0.2.6 build=8 uid=" +
                  std::to_string(::getuid()) + " pid=" + std::to_string(::getpid()));
    EXPECT_EQ(reply.standardError, "");
    ASSERT_TRUE(reply.helperMetadata);
    EXPECT_EQ(reply.helperMetadata->protocolVersion, 2);
    EXPECT_EQ(reply.helperMetadata->pid, ::getpid());
    EXPECT_TRUE(calls().empty());

    // Without an information dictionary the identity falls back.
    const PerformancePrivilegedHelperMetadata fallback = Core::currentHelperMetadata({});
    EXPECT_EQ(fallback.helperIdentifier, "com.brivane.performance.privileged-helper");
    EXPECT_EQ(fallback.helperVersion, "unknown");
    EXPECT_EQ(fallback.helperBuild, "unknown");

    // No other reply carries metadata.
    for (const Op& operation : {Op::flushDNS(), Op::dumpBTM(), Op::purgeMemoryCache()}) {
        // No script is set, so the executor's default answer applies, and the status of 0 below
        // relies on it.
        const PerformancePrivilegedResponse other = send(canonical(operation));
        EXPECT_EQ(other.terminationStatus, 0);
        EXPECT_FALSE(other.helperMetadata) << operation.description();
        EXPECT_EQ(PerformancePrivilegedOperationXPC::encode(other).find("helperMetadata"),
                  std::string::npos);
    }
}

TEST_F(ServiceCoreTest, UndecodableRequestsAnswerInvalidUnderTheirOwnIdentifierWhenThereIsOne) {
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<std::string> echoedID;
    };
    // Written in lower case, while the expected echo is upper case: the reply carries the parsed
    // identifier written anew, not a copy of the request's text.
    const std::string id = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    // The first four rows have no usable identifier and expect a fresh one. The last two carry a
    // valid identifier in a request that still does not decode, and must get it back.
    const std::vector<Row> rows = {
        {"not JSON", "{nope", std::nullopt},
        {"not an object", "[1,2]", std::nullopt},
        {"identifier not a UUID", R"({"requestID":"E621E1F8"})", std::nullopt},
        {"identifier not a string", R"({"requestID":5})", std::nullopt},
        {"malformed operation",
         R"({"requestID":")" + id +
             R"(","operation":{"flushDNS":{},"dumpBTM":{}},"commandPath":"/usr/bin/dscacheutil",)"
             R"("arguments":["-flushcache"],"requiresAdminAuthorization":false})",
         "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"missing member", R"({"requestID":")" + id + R"("})",
         "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PerformancePrivilegedResponse reply = sendBytes(row.bytes);
        EXPECT_EQ(reply.capability, Cap::invalid);
        EXPECT_EQ(reply.terminationStatus, 78);
        EXPECT_EQ(reply.standardOutput, "");
        EXPECT_TRUE(startsWith(reply.standardError, kUnrecognized)) << reply.standardError;
        // Longer than the fixed prefix means that the underlying error was really added.
        EXPECT_GT(reply.standardError.size(), kUnrecognized.size());
        EXPECT_FALSE(reply.helperMetadata);
        if (row.echoedID)
            EXPECT_EQ(reply.requestID.string(), *row.echoedID);
        else
            EXPECT_FALSE(reply.requestID.isNil());
    }
    // Index 4 is the malformed operation row, so a row added above it would make this check look
    // at another request.
    const PerformancePrivilegedResponse twoCases = sendBytes(rows[4].bytes);
    EXPECT_NE(twoCases.standardError.find("Invalid number of keys found, expected one."),
              std::string::npos);
    // Fresh identifiers differ from call to call.
    EXPECT_NE(sendBytes("{nope").requestID, sendBytes("{nope").requestID);
    EXPECT_TRUE(calls().empty());
}

TEST_F(ServiceCoreTest, EveryRequestGetsAReplyThatDecodes) {
    // Text that is not UTF-8 is no JSON, yet the request is answered under its own
    // identifier, and the message quoting the bad byte spells it out.
    const PerformanceCommandRequest request = canonical(Op::runPeriodicScript("daily"));
    std::string bytes = PerformancePrivilegedOperationXPC::encode(request);
    // The replacement is five bytes long like the original: d, a, 0xFF, l, y. The hexadecimal
    // escape ends before the l, which is no hexadecimal digit.
    bytes.replace(bytes.find("daily"), 5, "da\xFFly");
    // handle() is called directly to see the raw reply bytes before anything decodes them.
    const std::string raw = core().handle(bytes, peer);
    ASSERT_FALSE(raw.empty());
    EXPECT_TRUE(platform::isValidUtf8(raw));
    const PerformancePrivilegedResponse reply =
        PerformancePrivilegedOperationXPC::decodeResponse(raw);
    EXPECT_EQ(reply.requestID, request.requestID);
    EXPECT_EQ(reply.capability, Cap::invalid);
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_TRUE(startsWith(reply.standardError, kUnrecognized)) << reply.standardError;
    // The message spells the byte as four plain characters, a backslash, x, F and F. Copied as it
    // is, the byte would make the reply itself impossible to write as JSON.
    EXPECT_NE(reply.standardError.find("\\xFF"), std::string::npos) << reply.standardError;

    // Thousands of byte-mutated requests: not one reply is empty or undecodable.
    const std::vector<std::string> seeds = {
        bytes,
        PerformancePrivilegedOperationXPC::encode(canonical(Op::helperHealthCheck())),
        PerformancePrivilegedOperationXPC::encode(
            canonical(Op::launchctlBootout("gui/" + std::to_string(peer), agent()))),
        PerformancePrivilegedOperationXPC::encode(
            canonical(Op::restoreLaunchdItem(userBackup("x.plist"), daemon(), "system"))),
    };
    // One core serves all rounds, so an odd request must not spoil those after it. The four seeds
    // take turns, 750 rounds each, and the first already holds the 0xFF byte.
    const Core serving = core();
    std::mt19937 random(20240611);
    for (int i = 0; i < 3000; ++i) {
        std::string text = seeds[static_cast<std::size_t>(i) % seeds.size()];
        // Between one and four bytes are overwritten with the low eight bits of a random number.
        // Nothing is inserted or erased, so the size stays above zero for the modulo.
        for (std::uint32_t n = 1 + random() % 4; n > 0; --n)
            text[random() % text.size()] = static_cast<char>(random());
        const std::string answer = serving.handle(text, peer);
        // An empty reply ends the test at once, whereas an undecodable one is reported and the
        // rounds go on. The round number is printed, and with the fixed seed it leads back to the
        // same text.
        ASSERT_FALSE(answer.empty()) << i;
        EXPECT_NO_THROW(PerformancePrivilegedOperationXPC::decodeResponse(answer)) << i;
    }
}

TEST_F(ServiceCoreTest, PolicyRefusalsKeepTheRequestsIdentityAndRunNothing) {
    // The domain is well-formed JSON and decodes, so the refusal comes from the policy. That is
    // why the reply can keep both identifier and capability, unlike the invalid replies above.
    PerformanceCommandRequest request = canonical(Op::launchctlBootout("gui/x", daemon()));
    const PerformancePrivilegedResponse reply = send(request);
    EXPECT_EQ(reply.requestID, request.requestID);
    EXPECT_EQ(reply.capability, Cap::launchctlBootout);
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardOutput, "");
    EXPECT_EQ(reply.standardError, "Launchd gui domain must include a numeric uid.");

    // Another user's gui domain.
    const std::string other = "gui/" + std::to_string(peer + 1);
    // peer + 1 is a proper number and passes the check for a numeric uid; what fails is the
    // comparison with the user who asks.
    EXPECT_EQ(bootout(other, daemon()).standardError,
              "Launchd gui domain must belong to the requesting user.");

    request = canonical(Op::dumpBTM());
    // Only the path is changed after canonical() has built the request. The operation alone does
    // not decide: the command sent along has to be the expected one too.
    request.commandPath = "/usr/bin/sfltool";
    EXPECT_EQ(send(request).standardError, "Unexpected command path /usr/bin/sfltool.");
    EXPECT_TRUE(calls().empty());
}

TEST_F(ServiceCoreTest, CommandsRunTheirCanonicalLineAndPassTheResultOn) {
    // Status, output and error text are distinct values, so a reply that mixes them up or replaces
    // one would show.
    script = [](const ExecutorCall&) {
        return PerformanceCommandResult{124, "partial", "Command timed out after 120 seconds.",
                                        std::nullopt};
    };
    // The volume is asked of the policy instead of being written out, since it depends on the
    // machine running the test.
    const std::string startup = PerformancePrivilegedOperationPolicy::startupVolumePath();
    const PerformancePrivilegedResponse reply =
        send(canonical(Op::thinLocalSnapshots(startup, "1000", "4")));
    EXPECT_EQ(reply.terminationStatus, 124);
    EXPECT_EQ(reply.standardOutput, "partial");
    EXPECT_EQ(reply.standardError, "Command timed out after 120 seconds.");
    // The executable is looked up below the temporary root, as at() shows, but the volume argument
    // reaches the command unchanged.
    EXPECT_EQ(calls(), (std::vector<ExecutorCall>{
                           {at("/usr/bin/tmutil"), {"thinlocalsnapshots", startup, "1000", "4"}}}));

    // A command that cannot start is the helper's failure: 78 and the reason.
    script = [](const ExecutorCall& call) -> PerformanceCommandResult {
        // The lambda states its return type because its body only throws; a deduced type would be
        // void and would not fit the executor.
        throw Error("Could not start " + call.path + ": No such file or directory.");
    };
    const PerformancePrivilegedResponse failed = send(canonical(Op::clearFontCaches()));
    EXPECT_EQ(failed.capability, Cap::clearFontCaches);
    EXPECT_EQ(failed.terminationStatus, 78);
    EXPECT_EQ(failed.standardError,
              "Could not start " + at("/usr/bin/atsutil") + ": No such file or directory.");
}

TEST_F(ServiceCoreTest, FlushDNSRestartsTheResponderOnlyAfterTheFlushSucceeded) {
    // Tells the two commands apart by their arguments: the flush fails with 3, and the restart
    // would succeed. A reply of 3 after one call proves that the second command was not run.
    script = [](const ExecutorCall& call) {
        if (call.arguments == std::vector<std::string>{"-flushcache"})
            return PerformanceCommandResult{3, "", "flush failed", std::nullopt};
        return PerformanceCommandResult{0, "", "", std::nullopt};
    };
    PerformancePrivilegedResponse reply = send(canonical(Op::flushDNS()));
    EXPECT_EQ(reply.terminationStatus, 3);
    EXPECT_EQ(reply.standardError, "flush failed");
    EXPECT_EQ(calls().size(), 1u);

    script = [](const ExecutorCall& call) {
        // Now the flush succeeds and the restart fails. The reply takes the restart's status 1 and
        // its error text, but keeps the flush's output, with the surrounding blanks removed.
        if (call.arguments == std::vector<std::string>{"-flushcache"})
            return PerformanceCommandResult{0, "  flushed \n", "", std::nullopt};
        return PerformanceCommandResult{1, "", "no such process\n", std::nullopt};
    };
    reply = send(canonical(Op::flushDNS()));
    EXPECT_EQ(reply.terminationStatus, 1);
    EXPECT_EQ(reply.standardOutput, "flushed");
    EXPECT_EQ(reply.standardError, "no such process");
    // calls() holds three entries by now, one from the first half and two from this one, so the
    // restart is the last.
    EXPECT_EQ(calls().back(), (ExecutorCall{at("/usr/bin/killall"), {"-HUP", "mDNSResponder"}}));
    // Each part is trimmed before joining: the first becomes a, the second b, and one line feed
    // goes between them. With an empty part no line feed is added, so the next line gives just b.
    EXPECT_EQ(Core::joinCommandOutput(" a\n", "\n b "), "a\nb");
    EXPECT_EQ(Core::joinCommandOutput("", " b"), "b");
}

TEST_F(ServiceCoreTest, BootoutRemovesTheRecordedPlistAndWaitsForItToStayAway) {
    const std::string plist = file("/Library/LaunchDaemons/com.example.daemon.plist",
                                   plistWithLabel("com.example.daemon"));
    // This failure is taken to mean that the service was not loaded, which is no obstacle to
    // disabling it. The plist is still removed, the status becomes 0 and the error text is
    // dropped, while the output is kept. Status 3 in BootoutOutcomes is treated as a real failure.
    script = [](const ExecutorCall&) {
        return PerformanceCommandResult{5, "not loaded", "Boot-out failed: 5", std::nullopt};
    };
    const PerformancePrivilegedResponse reply = bootout("system", plist);
    EXPECT_EQ(reply.terminationStatus, 0);
    EXPECT_EQ(reply.standardOutput, "not loaded");
    EXPECT_EQ(reply.standardError, "");
    EXPECT_FALSE(existsAt(plist));
    EXPECT_EQ(calls(), (std::vector<ExecutorCall>{{launchctl(), {"bootout", "system", plist}}}));
    // One wait of 400 milliseconds was asked for. The removal counts as done only once the plist
    // has stayed away that long.
    EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(400)}));

    // The helper's own record: content, label, digest, in a folder only it can read.
    const auto record = core().records().find(plist);
    // The record is looked up by the original path, the same key a later restore uses. Its content
    // must be the plist as it was before removal.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->content, plistWithLabel("com.example.daemon"));
    EXPECT_EQ(record->label, "com.example.daemon");
    EXPECT_EQ(record->domain, "system");
    EXPECT_TRUE(record->trustedForSystemDomain);
    struct stat folder {};
    ASSERT_EQ(::stat(core().records().folderPath().c_str(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions, which must allow the owner
    // alone to read, write and enter.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_TRUE(startsWith(core().records().folderPath(), at("/var/db/brivane/")));
}

TEST_F(ServiceCoreTest, BootoutOutcomes) {
    const std::string plist = daemon();
    // The wait of 400 milliseconds is part of the message, so a change of the waiting time has to
    // be made here as well.
    const std::string settleNote = " within 400ms \u2014 the owning service likely restored it.";

    // Already absent: the wait still happens, and a file that turns up in it is 81.
    script = [](const ExecutorCall&) {
        return PerformanceCommandResult{0, "done", "", std::nullopt};
    };
    // Runs in the middle of the wait, as the owning service might. The plist does not exist when
    // this bootout starts, so the file found afterwards can only come from here.
    duringSettle = [&] {
        file("/Library/LaunchDaemons/com.example.daemon.plist",
             plistWithLabel("com.example.daemon"));
    };
    PerformancePrivilegedResponse reply = bootout("system", plist);
    EXPECT_EQ(reply.terminationStatus, 81);
    EXPECT_EQ(reply.standardOutput, "done");
    EXPECT_EQ(reply.standardError, "Plist re-appeared at " + plist + settleNote);
    EXPECT_EQ(sleeps().size(), 1u);

    // A plist that was removed and put back by its owner during the wait: 81 as well.
    duringSettle = [&] {
        file("/Library/LaunchDaemons/com.example.daemon.plist",
             plistWithLabel("com.example.daemon"));
    };
    // Here the plist exists at the start, left by the step before. It is removed, then written
    // again during the wait, and so is also on disk for the next step, which needs it.
    EXPECT_EQ(bootout("system", plist).terminationStatus, 81);

    // A failed bootout is answered as it is, and the plist is left alone.
    duringSettle = nullptr;
    script = [](const ExecutorCall&) {
        return PerformanceCommandResult{3, "out", "No such process", std::nullopt};
    };
    reply = bootout("system", plist);
    EXPECT_EQ(reply.terminationStatus, 3);
    EXPECT_EQ(reply.standardOutput, "out");
    EXPECT_EQ(reply.standardError, "No such process");
    EXPECT_TRUE(existsAt(plist));
    // Two waits from the two earlier bootouts. The failed one adds none, since nothing was removed
    // that could come back.
    EXPECT_EQ(sleeps().size(), 2u);

    // Exit 0, plist removed and staying away: the command's own result.
    script = [](const ExecutorCall&) {
        // With status 0 the command's error text is passed on as a warning, unlike the not-loaded
        // case, where it is cleared.
        return PerformanceCommandResult{0, "ok", "warning", std::nullopt};
    };
    reply = bootout("system", plist);
    EXPECT_EQ(reply.terminationStatus, 0);
    EXPECT_EQ(reply.standardError, "warning");
    EXPECT_FALSE(existsAt(plist));
}

TEST_F(ServiceCoreTest, BootoutNeverFollowsALinkToRemoveSomethingElse) {
    script = [](const ExecutorCall&) {
        return PerformanceCommandResult{0, "out", "", std::nullopt};
    };
    // A complete plist with a label, so that it is the link, and not bad content, that stops the
    // removal.
    const std::string target = file("/etc/important.plist", plistWithLabel("important"));
    const std::string prefix = "Bootout succeeded but failed to remove plist at ";

    // The plist itself is a link: from the system domain it is not even booted out (its
    // target is no file only root controls); through the user's domain, as an
    // administrator may ask for a global agent, it is booted out and left in place.
    folder("/Library/LaunchDaemons");
    const std::string link = daemon("com.example.link.plist");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    PerformancePrivilegedResponse reply = bootout("system", link);
    // The refusal comes before launchctl is run, hence 78 and no calls. The next request gets as
    // far as the removal and is answered with 79.
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_TRUE(calls().empty());
    folder("/Library/LaunchAgents");
    const std::string globalLink = at("/Library/LaunchAgents/com.example.link.plist");
    ASSERT_EQ(::symlink(target.c_str(), globalLink.c_str()), 0);
    reply = bootout("gui/" + std::to_string(peer), globalLink);
    // 79 means that the service was booted out but its plist is still there. The command's output
    // is kept, and the reason for the failed removal follows the path in the error text.
    EXPECT_EQ(reply.terminationStatus, 79);
    EXPECT_EQ(reply.standardOutput, "out");
    EXPECT_TRUE(startsWith(reply.standardError, prefix + globalLink + ": ")) << reply.standardError;
    EXPECT_TRUE(existsAt(target));
    EXPECT_TRUE(existsAt(globalLink));

    // A folder on the way is a link.
    folder("/home/peer/Library");
    folder("/etc/agents");
    const std::string agents = inUserHome("Library/LaunchAgents");
    // The LaunchAgents folder itself is the link. The path reads like one of the user's own
    // agents, yet walking it would end in /etc/agents, so comparing the path text is not enough.
    ASSERT_EQ(::symlink(at("/etc/agents").c_str(), agents.c_str()), 0);
    const std::string redirected =
        file("/etc/agents/com.example.agent.plist", plistWithLabel("agent"));
    const std::string agent = agents + "/com.example.agent.plist";
    reply = bootout("gui/" + std::to_string(peer), agent);
    EXPECT_EQ(reply.terminationStatus, 79);
    EXPECT_TRUE(startsWith(reply.standardError, prefix + agent + ": ")) << reply.standardError;
    EXPECT_TRUE(existsAt(redirected));

    // Something that is not a file: nothing is removed.
    folder("/Library/LaunchAgents/com.example.folder.plist/inner");
    reply = bootout("gui/" + std::to_string(peer),
                    at("/Library/LaunchAgents/com.example.folder.plist"));
    // The name ends in .plist but belongs to a folder with something in it. The bootout has run by
    // then, so the answer is again 79.
    EXPECT_EQ(reply.terminationStatus, 79);
    EXPECT_TRUE(existsAt(at("/Library/LaunchAgents/com.example.folder.plist/inner")));
}

TEST_F(ServiceCoreTest, BootoutTakesOutOnlyWhatItCanKeep) {
    // The skip covers runs that may not change a file's owner. Without it the peer would still
    // count as the user running the test, and the rules for ordinary users would not apply.
    if (!becomeNonAdministrator())
        GTEST_SKIP() << "cannot give the peer's home to another user";
    const std::string gui = "gui/" + std::to_string(peer);
    std::mt19937 random(7);
    // One mebibyte of repeatable random bytes stands for a file that is no property list at all.
    std::string blob(1024 * 1024, '\0');
    for (char& byte : blob)
        byte = static_cast<char>(random());
    // The Label key is there but its text is empty, which counts as no label: launchd would have
    // no name to load it by.
    const std::string emptyLabel =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key>"
        "<string></string></dict></plist>\n";
    // Has a proper label, so the size alone must stop it. The added blanks make it longer than one
    // mebibyte by the length of the plist.
    const std::string tooLarge = plistWithLabel("large") + std::string(1024 * 1024, ' ');
    const std::string notPutBack =
        ": it is not a property list with a Label, so it could not be put back. Nothing was "
        "changed.";
    struct Case {
        std::string content;
        std::int32_t status;
        std::string message;
    };
    // Status 82 stands for content without a usable label, 78 for content that is too large. Both
    // are found before launchctl runs, so the message can promise that nothing was changed.
    const std::vector<Case> cases = {
        {blob, 82, notPutBack},
        {std::string(testing::kPlistWithoutLabel), 82, notPutBack},
        {emptyLabel, 82, notPutBack},
        {tooLarge, 78, ": it is too large to be kept for a restore. Nothing was changed."},
    };
    for (const Case& item : cases) {
        const std::string plist =
            userFile("Library/LaunchAgents/com.example.blob.plist", item.content);
        const PerformancePrivilegedResponse reply = bootout(gui, plist);
        EXPECT_EQ(reply.terminationStatus, item.status);
        EXPECT_EQ(reply.standardError, "Refusing to disable " + plist + item.message);
        // Compares the whole content rather than mere existence, so a plist taken out and written
        // back differently would be noticed.
        EXPECT_EQ(readFile(plist), item.content);
    }
    // Nothing booted out, nothing recorded.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(core().records().usage(peer), PrivilegedDisabledItemRecordStore::Usage{});
}

TEST_F(ServiceCoreTest, EachUsersRecordsAreCappedInCountAndBytes) {
    if (!becomeNonAdministrator())
        GTEST_SKIP() << "cannot give the peer's home to another user";
    const std::string gui = "gui/" + std::to_string(peer);
    // Writes the file on each call and returns its path. Calling it again with the same number
    // brings back a plist that a bootout has removed.
    const auto agentNamed = [&](int i) {
        const std::string label = "com.example.agent" + std::to_string(i);
        return userFile("Library/LaunchAgents/" + label + ".plist", plistWithLabel(label));
    };
    // Two records are enough to reach the limit. The byte limit keeps its default of 4194304, four
    // mebibytes, which the refusal below quotes.
    recordLimits.maxRecordsPerUser = 2;
    const std::string first = agentNamed(1);
    ASSERT_EQ(bootout(gui, first).terminationStatus, 0);
    ASSERT_EQ(bootout(gui, agentNamed(2)).terminationStatus, 0);
    const PrivilegedDisabledItemRecordStore::Usage full = core().records().usage(peer);
    EXPECT_EQ(full.records, 2u);
    // The third request is compared with this count, which shows that the limit is checked before
    // launchctl is run.
    const std::size_t callsBefore = calls().size();

    // Over the count: refused before anything is run, the plist left as it was.
    const std::string third = agentNamed(3);
    PerformancePrivilegedResponse reply = bootout(gui, third);
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError,
              "Refusing to disable " + third +
                  ": The helper keeps at most 2 disabled items and 4194304 bytes for one user, "
                  "and already keeps 2 items and " +
                  std::to_string(full.bytes) + " bytes for user " + std::to_string(peer) +
                  ". Restore some of them first. Nothing was changed.");
    EXPECT_EQ(calls().size(), callsBefore);
    EXPECT_EQ(readFile(third), plistWithLabel("com.example.agent3"));

    // An item taken out again replaces its own record; a restore frees its place.
    agentNamed(1);
    EXPECT_EQ(bootout(gui, first).terminationStatus, 0);
    // Usage is unchanged although the user was already at the limit: the new record has the same
    // path and content as the old one and takes its place, so two records stay two.
    EXPECT_EQ(core().records().usage(peer), full);
    const std::string backup =
        writeUserBackup("com.example.agent1.plist", plistWithLabel("com.example.agent1"));
    // The restore brings the count from two down to one, so the third agent, refused before, now
    // fits. The backup must match the recorded content, otherwise the place would not be freed.
    ASSERT_EQ(restore(backup, first, gui).terminationStatus, 0);
    EXPECT_EQ(bootout(gui, third).terminationStatus, 0);

    // Over the bytes, and the count no matter: refused the same way.
    recordLimits.maxRecordsPerUser = 100;
    // Leaves ten bytes beyond what is already kept, too few for another plist, while the count
    // limit of 100 is far away. The refusal can then come from the bytes alone.
    recordLimits.maxBytesPerUser = core().records().usage(peer).bytes + 10;
    reply = bootout(gui, agentNamed(4));
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_TRUE(existsAt(agentNamed(4)));

    // Another user's share is its own.
    peer = static_cast<std::uint32_t>(::geteuid());
    // The tight byte limit still applies, but this peer starts from its own total of zero. Counted
    // together with the first user, the daemon's record would not fit into the ten bytes left.
    administrator = true;
    const std::string plist =
        file("/Library/LaunchDaemons/com.example.daemon.plist", plistWithLabel("daemon"));
    EXPECT_EQ(bootout("system", plist).terminationStatus, 0);
    EXPECT_FALSE(existsAt(plist));
}

TEST_F(ServiceCoreTest, UserPathsAreThePeersOwnHomeOnly) {
    const std::string outside =
        "Launchd plist must be under an allowed LaunchAgents or LaunchDaemons directory.";
    const std::string own =
        userFile("Library/LaunchAgents/com.example.agent.plist", plistWithLabel("agent"));
    // Another user's agents, and the helper's own backup folder, are no places of the peer.
    const std::string others =
        file("/home/bob/Library/LaunchAgents/com.example.agent.plist", plistWithLabel("agent"));
    // Written to the helper's own home, not the peer's. The folder has the same name in both, so
    // the two homes have to be told apart.
    const std::string helpers = home.dir().write(
        "Library/Application Support/Brivane/Disabled Launch Items/A/com.example.kept.plist",
        plistWithLabel("kept"));
    const std::string domain = "gui/" + std::to_string(peer);
    for (const std::string& plist : {others, helpers}) {
        // The domain is the peer's own, so just the place of the plist can cause the refusal. Both
        // loading and unloading are tried, and each must check the place by itself.
        EXPECT_EQ(bootout(domain, plist).standardError, outside);
        EXPECT_EQ(send(canonical(Op::launchctlBootstrap(domain, plist))).standardError, outside);
        EXPECT_TRUE(existsAt(plist));
    }
    EXPECT_TRUE(calls().empty());

    // A peer whose database home is not its own folder has no home at all.
    peer = static_cast<std::uint32_t>(::geteuid()) + 1000;
    // The domain is built from the new peer and so belongs to it. What is missing is a home: the
    // folder's owner is still the first user, which leaves even the path accepted further down
    // without a permitted place.
    const std::string foreign = "gui/" + std::to_string(peer);
    EXPECT_EQ(bootout(foreign, own).standardError, outside);
    EXPECT_TRUE(existsAt(own));
    EXPECT_TRUE(calls().empty());

    // Its own: a "~" names the peer's home, and launchctl is given the path checked.
    peer = static_cast<std::uint32_t>(::geteuid());
    EXPECT_EQ(bootout(domain, "~/Library/LaunchAgents/com.example.agent.plist").terminationStatus,
              0);
    // A single call over the whole test, and it holds the full path instead of the tilde.
    // launchctl gets exactly the path that was checked and has nothing left to expand.
    EXPECT_EQ(calls(), (std::vector<ExecutorCall>{{launchctl(), {"bootout", domain, own}}}));
    EXPECT_FALSE(existsAt(own));
}

TEST_F(ServiceCoreTest, OnlyAnAdministratorActsOnTheSystem) {
    if (!becomeNonAdministrator())
        GTEST_SKIP() << "cannot give the peer's home to another user";
    const std::string gui = "gui/" + std::to_string(peer);
    const std::string content = plistWithLabel("com.example.daemon");
    const std::string plist = file("/Library/LaunchDaemons/com.example.daemon.plist", content);
    const std::string globalAgent =
        file("/Library/LaunchAgents/com.example.global.plist", plistWithLabel("global"));
    const std::string systemDomain = "Only an administrator may act on the system domain.";
    // The two messages show which rule applied: one names the system domain, the other the path of
    // the plist. A gui domain passes the first rule, and the second then stops plists in the
    // shared folders.
    const auto systemPath = [](const std::string& path) {
        return "Only an administrator may act on " + path + ".";
    };

    // Booting a system service out, directly or by its plist through the user's domain.
    PerformancePrivilegedResponse reply = bootout("system", plist);
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.capability, Cap::launchctlBootout);
    EXPECT_EQ(reply.standardError, systemDomain);
    EXPECT_EQ(bootout(gui, plist).standardError, systemPath(plist));
    EXPECT_EQ(bootout(gui, globalAgent).standardError, systemPath(globalAgent));
    EXPECT_EQ(send(canonical(Op::launchctlBootstrap("system", plist))).standardError, systemDomain);
    EXPECT_EQ(send(canonical(Op::launchctlBootstrap(gui, globalAgent))).standardError,
              systemPath(globalAgent));
    EXPECT_TRUE(existsAt(plist));
    EXPECT_TRUE(existsAt(globalAgent));
    EXPECT_TRUE(calls().empty());

    // Putting a system plist back, though the helper holds its record and the peer holds
    // a matching backup, in either domain.
    const std::uint32_t user = peer;
    peer = static_cast<std::uint32_t>(::geteuid());
    administrator = true;
    // An administrator has to do this step, so that the helper holds a real record. The restore
    // below then fails because of who asks, not for want of a record.
    ASSERT_EQ(bootout("system", plist).terminationStatus, 0);
    ASSERT_FALSE(existsAt(plist));
    peer = user;
    administrator = false;
    // Same content as the record, so the backup is in order as well, and the peer's standing is
    // the one thing left to refuse.
    const std::string backup = writeUserBackup("com.example.daemon.plist", content);
    const std::size_t callsBefore = calls().size();
    EXPECT_EQ(restore(backup, plist, "system").standardError, systemDomain);
    reply = restore(backup, plist, gui);
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError, systemPath(plist));
    EXPECT_FALSE(existsAt(plist));
    EXPECT_EQ(calls().size(), callsBefore);

    // Another user's gui domain is no one's to ask for.
    EXPECT_EQ(bootout("gui/" + std::to_string(peer + 1), agent()).standardError,
              "Launchd gui domain must belong to the requesting user.");

    // What is the peer's own it may still do: its agent out and back again.
    const std::string own = userFile("Library/LaunchAgents/com.example.agent.plist",
                                     plistWithLabel("com.example.agent"));
    EXPECT_EQ(bootout(gui, own).terminationStatus, 0);
    EXPECT_FALSE(existsAt(own));
    const std::string ownBackup =
        writeUserBackup("com.example.agent.plist", plistWithLabel("com.example.agent"));
    reply = restore(ownBackup, own, gui);
    // The full round trip in the user's own folder works without an administrator, which shows
    // that the refusals above are not simply aimed at this user.
    EXPECT_EQ(reply.terminationStatus, 0) << reply.standardError;
    EXPECT_EQ(readFile(own), plistWithLabel("com.example.agent"));
    EXPECT_EQ(send(canonical(Op::launchctlBootstrap(gui, own))).terminationStatus, 0);
    EXPECT_EQ(calls().back(), (ExecutorCall{launchctl(), {"bootstrap", gui, own}}));
}

TEST_F(ServiceCoreTest, ASystemBootoutNeverReadsItsTargetFromAFileOthersCanWrite) {
    // launchctl takes the label to boot out from the file: one that others can change
    // could name any service. Refused even for an administrator.
    const std::string loose =
        file("/Library/LaunchDaemons/com.example.loose.plist", plistWithLabel("com.apple.sshd"));
    // The mode is set by chmod because the umask does not affect it, while it could remove the
    // write bits when a file is created.
    ASSERT_EQ(::chmod(loose.c_str(), 0666), 0);
    PerformancePrivilegedResponse reply = bootout("system", loose);
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError, "Refusing to boot out " + loose +
                                       " from the system domain: other users can change it.");
    const std::string own =
        userFile("Library/LaunchAgents/com.example.agent.plist", plistWithLabel("com.apple.sshd"));
    // A plist in the user's own folder is refused for its place, with a message of its own, before
    // its permissions come into question.
    EXPECT_EQ(bootout("system", own).standardError,
              "Refusing to take a system-domain target from a user-writable plist.");
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(existsAt(loose));
    EXPECT_TRUE(existsAt(own));
}

TEST_F(ServiceCoreTest, RestorePutsBackTheRecordedContentOnly) {
    const std::string content = plistWithLabel("com.example.daemon");
    const std::string plist = file("/Library/LaunchDaemons/com.example.daemon.plist", content);
    ASSERT_EQ(bootout("system", plist).terminationStatus, 0);
    ASSERT_FALSE(existsAt(plist));
    const std::string backup = writeUserBackup("com.example.daemon.plist", content);

    // The first argument is the subcommand. Making enable throw, rather than return a failure,
    // tests the harder case: the restore must catch it and go on to bootstrap.
    script = [](const ExecutorCall& call) {
        if (call.arguments.front() == "enable")
            throw Error("enable is not available");
        return PerformanceCommandResult{0, "bootstrapped", "", std::nullopt};
    };
    const PerformanceCommandRequest request =
        canonical(Op::restoreLaunchdItem(backup, plist, "system"));
    const PerformancePrivilegedResponse reply = send(request);
    EXPECT_EQ(reply.requestID, request.requestID);
    EXPECT_EQ(reply.capability, Cap::restoreLaunchdItem);
    EXPECT_EQ(reply.terminationStatus, 0);
    EXPECT_EQ(reply.standardOutput, "bootstrapped");
    EXPECT_FALSE(reply.helperMetadata);

    EXPECT_EQ(readFile(plist), content);
    struct stat status {};
    // lstat does not follow links, so these values belong to the restored entry itself.
    ASSERT_EQ(::lstat(plist.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_gid, ::getegid());
    // The mask also covers the setuid, setgid and sticky bits, so none of them may be set on the
    // restored plist.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    // The enable step failed and did not stop the bootstrap.
    const std::vector<ExecutorCall> all = calls();
    // Stops here on a wrong count, as the indexes below would otherwise run past the end. Entry 0
    // is the bootout that prepared the test.
    ASSERT_EQ(all.size(), 3u);
    // enable names the service by domain and label, here system/com.example.daemon, with the label
    // taken from the plist. bootstrap takes the domain and the path as two arguments.
    EXPECT_EQ(all[1], (ExecutorCall{launchctl(), {"enable", "system/com.example.daemon"}}));
    EXPECT_EQ(all[2], (ExecutorCall{launchctl(), {"bootstrap", "system", plist}}));
    // The backup stays; the record is done with.
    EXPECT_TRUE(existsAt(backup));
    // With the record gone, a second restore of the same path would need a new bootout first.
    EXPECT_FALSE(core().records().find(plist));
}

TEST_F(ServiceCoreTest, RestoreRefusals) {
    const std::string content = plistWithLabel("com.example.daemon");
    const std::string plist = file("/Library/LaunchDaemons/com.example.daemon.plist", content);
    ASSERT_EQ(bootout("system", plist).terminationStatus, 0);
    const std::string backup = writeUserBackup("com.example.daemon.plist", content);
    // One count for all five refusals below. It is compared once at the end, so a command run by
    // any of them would show.
    const std::size_t callsBefore = calls().size();

    // Something already at the original path: 80, nothing copied.
    file("/Library/LaunchDaemons/com.example.daemon.plist", "occupant");
    PerformancePrivilegedResponse reply = restore(backup, plist, "system");
    EXPECT_EQ(reply.terminationStatus, 80);
    EXPECT_EQ(reply.standardOutput, "");
    EXPECT_EQ(reply.standardError, "Original path already exists: " + plist);
    EXPECT_EQ(readFile(plist), "occupant");
    // The occupant has to go, or the following requests would be answered with 80 before their own
    // fault is looked at.
    ASSERT_EQ(::unlink(plist.c_str()), 0);

    // The user's backup is gone.
    const std::string missing = userBackup("com.example.other.plist");
    reply = restore(missing, plist, "system");
    EXPECT_EQ(reply.terminationStatus, 78);
    // The record for this plist still exists, so the missing file in the user's home is what gets
    // reported.
    EXPECT_EQ(reply.standardError, "Backup payload is missing.");

    // The user's backup was changed since the helper took the plist away.
    const std::string forged =
        writeUserBackup("com.example.daemon.plist", plistWithLabel("com.evil"));
    // Same path as the first backup, now with another label inside. The content is compared with
    // the helper's record, since the user can edit a file in their own home.
    reply = restore(forged, plist, "system");
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError,
              "Backup payload does not match the plist the helper disabled at " + plist + ".");
    EXPECT_FALSE(existsAt(plist));

    // A plist the helper never disabled.
    const std::string stranger = daemon("com.example.stranger.plist");
    writeUserBackup("com.example.stranger.plist", content);
    // This backup exists and is a proper plist. Without a record it proves nothing, as the helper
    // has nothing to compare it with.
    reply = restore(userBackup("com.example.stranger.plist"), stranger, "system");
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError, "The helper has no record of disabling " + stranger + ".");
    EXPECT_FALSE(existsAt(stranger));

    // The backup itself a link to the recorded content elsewhere: not read through.
    writeUserBackup("com.example.daemon.plist", content);
    const std::string linked = userBackup("com.example.linked.plist");
    ASSERT_EQ(::symlink(backup.c_str(), linked.c_str()), 0);
    // The link leads to a backup with exactly the recorded content, written again just above. If
    // it were followed, the restore would succeed, so the refusal is due to the link.
    reply = restore(linked, plist, "system");
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_FALSE(existsAt(plist));

    EXPECT_EQ(calls().size(), callsBefore);
}

TEST_F(ServiceCoreTest, RestoreOfAPlistWithoutLabelLeavesTheCopyAndLoadsNothing) {
    // Such a plist is no longer taken out; a record of one may still be there from before.
    folder("/Library/LaunchDaemons");
    const std::string plist = daemon("com.example.stub.plist");
    // The record is written straight into the store, because a bootout of this plist would now be
    // refused with 82 and leave no record.
    core().records().write(PrivilegedDisabledItemRecordStore::makeRecord(
        plist, "system", std::nullopt, true, std::string(testing::kPlistWithoutLabel)));
    const std::string backup =
        writeUserBackup("com.example.stub.plist", testing::kPlistWithoutLabel);
    const std::size_t callsBefore = calls().size();

    const PerformancePrivilegedResponse reply = restore(backup, plist, "system");
    // The status is 82 although the file was put back. The copy succeeded, but without a label
    // neither enable nor bootstrap has a service to name, so neither is run.
    EXPECT_EQ(reply.terminationStatus, 82);
    EXPECT_EQ(reply.standardError,
              "Plist at " + plist +
                  " has no Label \u2014 launchd cannot bootstrap it. The original file was likely "
                  "a stub left by the owning app's installer.");
    EXPECT_FALSE(reply.helperMetadata);
    EXPECT_EQ(readFile(plist), testing::kPlistWithoutLabel);
    EXPECT_EQ(calls().size(), callsBefore);
}

TEST_F(ServiceCoreTest, NothingAUserCouldChangeGoesBackIntoTheSystemDomain) {
    // The folder was writable by its group when the plist was taken away: not from the
    // system domain, which refuses such a plist, but through the user's.
    const std::string content = plistWithLabel("com.example.daemon");
    const std::string plist = file("/Library/LaunchAgents/com.example.daemon.plist", content);
    // Mode 0775 lets the group replace files in the folder. The plist's own permissions are not
    // enough, since a folder's writer can swap the file as a whole.
    ASSERT_EQ(::chmod(at("/Library/LaunchAgents").c_str(), 0775), 0);
    EXPECT_EQ(bootout("system", plist).terminationStatus, 78);
    ASSERT_EQ(bootout("gui/" + std::to_string(peer), plist).terminationStatus, 0);
    // The folder is put right before the restore, so its present state gives no reason to refuse.
    // The decision has to rest on what was recorded when the plist was taken away.
    ASSERT_EQ(::chmod(at("/Library/LaunchAgents").c_str(), 0755), 0);
    const std::string backup = writeUserBackup("com.example.daemon.plist", content);
    PerformancePrivilegedResponse reply = restore(backup, plist, "system");
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError,
              "Refusing to load " + plist +
                  " into the system domain: other users could change it before it was disabled.");
    EXPECT_FALSE(existsAt(plist));

    // A direct bootstrap of a plist others can write is refused too; a sound one runs.
    const std::string loose = file("/Library/LaunchDaemons/com.example.loose.plist", content);
    // Here the file itself is open to others while its folder is not, the opposite of the case
    // above.
    ASSERT_EQ(::chmod(loose.c_str(), 0666), 0);
    const std::size_t callsBefore = calls().size();
    reply = send(canonical(Op::launchctlBootstrap("system", loose)));
    EXPECT_EQ(reply.terminationStatus, 78);
    EXPECT_EQ(reply.standardError,
              "Refusing to load " + loose + " into the system domain: other users can change it.");
    EXPECT_EQ(calls().size(), callsBefore);
    ASSERT_EQ(::chmod(loose.c_str(), 0644), 0);
    // The same file loads once its mode is corrected. A direct bootstrap needs no record and
    // judges the plist as it stands now.
    EXPECT_EQ(send(canonical(Op::launchctlBootstrap("system", loose))).terminationStatus, 0);
    EXPECT_EQ(calls().back(), (ExecutorCall{launchctl(), {"bootstrap", "system", loose}}));
}

TEST_F(ServiceCoreTest, RestoreIntoALinkedFolderWritesNothingThere) {
    const std::string content = plistWithLabel("com.example.daemon");
    const std::string plist = file("/Library/LaunchDaemons/com.example.daemon.plist", content);
    // The record is made while the folder is still a real one, so that the later refusal comes
    // from the link and not from a missing record.
    ASSERT_EQ(bootout("system", plist).terminationStatus, 0);
    const std::string backup = writeUserBackup("com.example.daemon.plist", content);

    // The daemons folder swapped for a link into a folder someone else controls.
    const std::string elsewhere = folder("/tmp/elsewhere");
    // The folder must be gone first, because symlink fails if something already has that name.
    std::filesystem::remove_all(at("/Library/LaunchDaemons"));
    ASSERT_EQ(::symlink(elsewhere.c_str(), at("/Library/LaunchDaemons").c_str()), 0);
    const PerformancePrivilegedResponse reply = restore(backup, plist, "system");
    EXPECT_EQ(reply.terminationStatus, 78);
    // Empty means that not even a temporary file was left at the link's target.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(ServiceCoreTest, RestoreIntoTheUsersAgentsTakesTheHomesOwner) {
    // Changing a folder's owner to another user needs root, and the ownership checks below would
    // prove nothing if both users were the same.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the home folder another owner";
    // An assertion instead of a skip: as root this step is expected to work, so its failure is a
    // real one.
    ASSERT_TRUE(becomeNonAdministrator());
    const std::string gui = "gui/" + std::to_string(peer);
    const std::string content = plistWithLabel("com.example.agent");
    const std::string plist = userFile("Library/LaunchAgents/com.example.agent.plist", content);
    ASSERT_EQ(bootout(gui, plist).terminationStatus, 0);
    // The whole agents folder went away meanwhile: it is made again for the user.
    std::filesystem::remove_all(inUserHome("Library/LaunchAgents"));
    // Written after the agents folder was removed. It lies in another folder of the same home, and
    // the restore compares it with the record.
    const std::string backup = writeUserBackup("com.example.agent.plist", content);

    const PerformancePrivilegedResponse reply = restore(backup, plist, gui);
    EXPECT_EQ(reply.terminationStatus, 0) << reply.standardError;
    struct stat status {};
    ASSERT_EQ(::lstat(plist.c_str(), &status), 0);
    // The process runs as root, so a file it creates would belong to root by default. User and
    // group have to be handed over, or the user could no longer manage their own agent.
    EXPECT_EQ(status.st_uid, kOtherUser);
    EXPECT_EQ(status.st_gid, kOtherUser);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    // The folder was created anew during the restore and must belong to the user as well,
    // otherwise they could not add or remove agents in it.
    ASSERT_EQ(::lstat(inUserHome("Library/LaunchAgents").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOtherUser);
    EXPECT_EQ(calls().back(), (ExecutorCall{launchctl(), {"bootstrap", gui, plist}}));
}

TEST_F(ServiceCoreTest, LabelReading) {
    const std::string good = file("/Library/LaunchDaemons/a.plist", plistWithLabel("a.label"));
    const std::string none = file("/Library/LaunchDaemons/b.plist", testing::kPlistWithoutLabel);
    // Control bytes and plain text that no plist parser accepts. The answer is an empty result,
    // the same as for a missing label, and not an exception.
    const std::string junk = file("/Library/LaunchDaemons/c.plist", "\x01\x02 not a plist");
    EXPECT_EQ(Core::labelInPlist(good), "a.label");
    EXPECT_EQ(Core::labelInPlist(none), std::nullopt);
    EXPECT_EQ(Core::labelInPlist(junk), std::nullopt);
    EXPECT_EQ(Core::labelInPlist(at("/Library/LaunchDaemons/missing.plist")), std::nullopt);
    // Well-formed, but its top level is an array, so there is no dictionary in which a label could
    // be looked up.
    EXPECT_EQ(Core::labelInPlistContent("<plist><array><string>x</string></array></plist>"),
              std::nullopt);
    const std::string link = at("/Library/LaunchDaemons/d.plist");
    ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
    // The target was read successfully above under its own name, so the empty result is caused by
    // the link.
    EXPECT_EQ(Core::labelInPlist(link), std::nullopt);
}

TEST_F(ServiceCoreTest, ExecuteThrowsTheServiceErrorWithTheRequestsIdentity) {
    // Any text decodes as the script name; it is the policy that limits it to three words.
    const PerformanceCommandRequest request = canonical(Op::runPeriodicScript("yearly"));
    try {
        // Requests sent through send() get refusals back as replies. execute() lets them out as an
        // exception, which has to carry all that such a reply needs: identifier, capability,
        // status and message.
        core().execute(request, PeerAuthority(peer, true, std::nullopt));
        ADD_FAILURE() << "accepted";
    } catch (const PerformancePrivilegedServiceError& error) {
        EXPECT_EQ(error.requestID(), request.requestID);
        EXPECT_EQ(error.capability(), Cap::runPeriodicScript);
        EXPECT_EQ(error.terminationStatus(), 78);
        EXPECT_EQ(error.message(), "periodic script must be daily, weekly, or monthly.");
    }
}

}  // namespace
}  // namespace brivane
