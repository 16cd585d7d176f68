/*
 * Checks the policy that decides which privileged commands may run. An operation is turned into a
 * request with its canonical tool path and arguments, and validate then accepts it or throws an
 * error with a message and a kind. The tests feed validate canonical and altered requests, then
 * build requests from action plans and from backup manifests and pass them through the same check.
 * User folders are judged against a home, either the running user's, which the fixture points at a
 * test folder, or one passed in.
 */
#include "helper/model/performance_privileged_operation_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/locations.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using namespace std::string_literals;
using Policy = PerformancePrivilegedOperationPolicy;
using Op = PerformancePrivilegedOperation;
using Kind = PerformancePrivilegedPolicyError::Kind;

// Builds the request without judging it: unsuitable values such as the script "hourly" pass
// through here and are refused only by validate.
PerformanceCommandRequest canonical(Op operation) {
    return Policy::canonicalRequest(std::move(operation));
}

// Keeps the operation but swaps its command line, which gives a request whose two halves disagree.
// That is how the tests reach the comparison of the line with the canonical one.
PerformanceCommandRequest withLine(Op operation, std::string path,
                                   std::vector<std::string> arguments) {
    PerformanceCommandRequest request = canonical(std::move(operation));
    request.commandPath = std::move(path);
    request.arguments = std::move(arguments);
    return request;
}

// The message validate throws for the running user, or no value when it accepts.
std::optional<std::string> refusal(const PerformanceCommandRequest& request) {
    // Only a policy error counts as a refusal. Any other exception leaves this helper and fails
    // the test instead of passing for an answer.
    try {
        Policy::validate(request);
    } catch (const PerformancePrivilegedPolicyError& error) {
        return error.message();
    }
    return std::nullopt;
}

// The same for the user whose home is given.
std::optional<std::string> refusalFor(const PerformanceCommandRequest& request,
                                      const std::optional<std::string>& home) {
    try {
        Policy::validate(request, home);
    } catch (const PerformancePrivilegedPolicyError& error) {
        return error.message();
    }
    return std::nullopt;
}

// One case of the table: the name appears in failure output, and the message must match in full,
// not just in part.
struct Row {
    const char* name;
    PerformanceCommandRequest request;
    std::optional<std::string> message;  // no value: accepted
};

// The running user's home is a test folder; its plists and backups are the user's own.
class PolicyTest : public ::testing::Test {
  protected:
    // Must stay the first member. Members are initialised in the order they are declared, and both
    // paths below read home.path() while they are being built.
    testing::ScopedHome home;
    const std::string kUserAgent = home.path() + "/Library/LaunchAgents/com.example.agent.plist";
    const std::string kBackup =
        ownBackup("6F1D2C3B-0000-4000-8000-000000000001/com.example.agent.plist");

    // Appends the rest unchecked, so tests can form bad places too; an empty rest gives the
    // storage folder with its closing slash.
    std::string ownBackup(std::string_view rest) const {
        return home.path() + "/Library/Application Support/Brivane/Disabled Launch Items/" +
               std::string(rest);
    }
};

TEST_F(PolicyTest, ValidateAcceptsCanonicalLinesAndRefusesNearMisses) {
    // Folders are compared by whole names, so /Library/LaunchDaemonsX and a home with "x" added
    // both fall outside. The user's own agents must lie directly in their folder:
    // LaunchAgents/s/x.plist is refused there, while a sub-folder of /Library/LaunchDaemons is
    // accepted.
    const std::string outside =
        "Launchd plist must be under an allowed LaunchAgents or "
        "LaunchDaemons directory.";
    const std::string notPlist = "Launchd plist path must be a plist without parent traversal.";
    // Covers 0, signs, empty text, digits outside ASCII, and 9223372036854775808, which is one
    // past the largest signed 64-bit value. Leading zeros are allowed: "000123" passes and stays
    // as written.
    const std::string amount = "Purge amount must be a positive integer.";
    // A volume has to be "/" or something below /Volumes, so /Volumes/Data passes and /Volumes
    // itself does not. A path that starts there but climbs out with ".." gets a message of its
    // own.
    const std::string volume = "Volume path must be / or under /Volumes.";
    // A backup sits exactly one folder below the storage folder. A/x.plist fits; x.plist,
    // A/B/x.plist and A//x.plist do not.
    const std::string storage = "Backup plist must be under Brivane disabled-items storage.";
    // Jobs in launchd's system domain run as root unless their plist says otherwise, so loading a
    // file the user can edit would let that user choose what root runs. The same plist is accepted
    // for gui/501.
    const std::string systemDomain =
        "Refusing to load a user-writable plist into the system domain.";
    // A bootout given a plist takes the job to stop from that file. If the user could write it,
    // the user could pick which system job is removed, so the system domain accepts only plists
    // from system places.
    const std::string systemTarget =
        "Refusing to take a system-domain target from a user-writable plist.";
    const std::string restorePrefix = ownBackup("");
    // Ends in a slash, so appending "s/x.plist" means a sub-folder called s, not a folder called
    // LaunchAgentss.
    const std::string agents = home.path() + "/Library/LaunchAgents/";

    // Some cases have two faults to pin down which check comes first: a thin request with volume
    // "/Volumes" and amount "0" reports the volume, and a restore from "/tmp/x" into "gui/x"
    // reports the domain. The NUL case needs the s suffix, since a plain literal would end at the
    // NUL and the path would be just /Library/LaunchDaemons/a. It is refused as an unexpected
    // argument, before the place of the plist is judged.
    const std::vector<Row> rows = {
        // Every canonical line.
        {"health check", canonical(Op::helperHealthCheck()), std::nullopt},
        {"flush DNS", canonical(Op::flushDNS()), std::nullopt},
        {"purge", canonical(Op::purgeMemoryCache()), std::nullopt},
        {"periodic weekly", canonical(Op::runPeriodicScript("weekly")), std::nullopt},
        {"reindex /", canonical(Op::reindexSpotlight("/")), std::nullopt},
        {"reindex volume", canonical(Op::reindexSpotlight("/Volumes/Data")), std::nullopt},
        {"thin, leading zeros", canonical(Op::thinLocalSnapshots("/", "000123", "4")),
         std::nullopt},
        {"fonts", canonical(Op::clearFontCaches()), std::nullopt},
        {"bootout user agent", canonical(Op::launchctlBootout("gui/501", kUserAgent)),
         std::nullopt},
        {"bootout daemon in sub-folder",
         canonical(Op::launchctlBootout("system", "/Library/LaunchDaemons/sub/com.x.plist")),
         std::nullopt},
        {"bootout own backup folder, tilde",
         canonical(Op::launchctlBootout(
             "gui/501", "~/Library/Application Support/Brivane/Disabled Launch Items/A/x.plist")),
         std::nullopt},
        {"bootout user agent, tilde",
         canonical(Op::launchctlBootout("gui/501", "~/Library/LaunchAgents/x.plist")),
         std::nullopt},
        {"bootstrap daemon",
         canonical(Op::launchctlBootstrap("system", "/Library/LaunchDaemons/com.x.plist")),
         std::nullopt},
        {"bootstrap user agent", canonical(Op::launchctlBootstrap("gui/501", kUserAgent)),
         std::nullopt},
        {"restore user agent", canonical(Op::restoreLaunchdItem(kBackup, kUserAgent, "gui/501")),
         std::nullopt},
        {"restore daemon",
         canonical(Op::restoreLaunchdItem(kBackup, "/Library/LaunchDaemons/com.x.plist", "system")),
         std::nullopt},
        {"dump", canonical(Op::dumpBTM()), std::nullopt},

        // The command line itself.
        {"trailing space in path", withLine(Op::helperHealthCheck(), "/usr/bin/true ", {}),
         "Unexpected command path /usr/bin/true ."},
        {"another case's tool", withLine(Op::flushDNS(), "/usr/sbin/purge", {"-flushcache"}),
         "Unexpected command path /usr/sbin/purge."},
        {"extra argument", withLine(Op::flushDNS(), "/usr/bin/dscacheutil", {"-flushcache", "x"}),
         "Unexpected arguments [\"-flushcache\", \"x\"]."},
        {"argument quoted and escaped",
         withLine(Op::helperHealthCheck(), "/usr/bin/true", {"a\"b\\c\n"}),
         "Unexpected arguments [\"a\\\"b\\\\c\\n\"]."},
        {"missing argument", withLine(Op::clearFontCaches(), "/usr/bin/atsutil", {"databases"}),
         "Unexpected arguments [\"databases\"]."},
        {"NUL byte in a path",
         canonical(Op::launchctlBootout("system", "/Library/LaunchDaemons/a\0/b.plist"s)),
         "Unexpected arguments [\"bootout\", \"system\", "
         "\"/Library/LaunchDaemons/a\\0/b.plist\"]."},

        // Scripts and volumes.
        {"periodic hourly", canonical(Op::runPeriodicScript("hourly")),
         "periodic script must be daily, weekly, or monthly."},
        {"periodic capitalised", canonical(Op::runPeriodicScript("Daily")),
         "periodic script must be daily, weekly, or monthly."},
        {"volumes folder itself", canonical(Op::reindexSpotlight("/Volumes")), volume},
        {"volume elsewhere", canonical(Op::reindexSpotlight("/tmp")), volume},
        {"volume traversal", canonical(Op::reindexSpotlight("/Volumes/../private")),
         "Volume path must not contain parent traversal."},

        // Numbers: ASCII digits only.
        {"zero bytes", canonical(Op::thinLocalSnapshots("/", "0", "4")), amount},
        {"negative bytes", canonical(Op::thinLocalSnapshots("/", "-5", "4")), amount},
        {"signed bytes", canonical(Op::thinLocalSnapshots("/", "+5", "4")), amount},
        {"empty bytes", canonical(Op::thinLocalSnapshots("/", "", "4")), amount},
        {"beyond 64 bits", canonical(Op::thinLocalSnapshots("/", "9223372036854775808", "4")),
         amount},
        {"Arabic-Indic digits", canonical(Op::thinLocalSnapshots("/", "\u0661\u0662", "4")),
         amount},
        {"empty urgency", canonical(Op::thinLocalSnapshots("/Volumes/D", "10", "")),
         "Purge urgency must be numeric."},
        {"urgency with letter", canonical(Op::thinLocalSnapshots("/", "10", "4a")),
         "Purge urgency must be numeric."},
        {"thin volume checked first", canonical(Op::thinLocalSnapshots("/Volumes", "0", "")),
         volume},

        // Domains.
        {"gui without uid", canonical(Op::launchctlBootout("gui/", kUserAgent)),
         "Launchd gui domain must include a numeric uid."},
        {"gui with full-width digits",
         canonical(Op::launchctlBootout("gui/\uFF15\uFF10\uFF11", kUserAgent)),
         "Launchd gui domain must include a numeric uid."},
        {"user domain", canonical(Op::launchctlBootout("user/501", kUserAgent)),
         "Launchd domain must be system or gui/<uid>."},
        {"System capitalised", canonical(Op::launchctlBootstrap("System", kUserAgent)),
         "Launchd domain must be system or gui/<uid>."},

        // Plist places.
        {"user agent in sub-folder",
         canonical(Op::launchctlBootout("gui/501", agents + "s/x.plist")), outside},
        {"user folder without agents", canonical(Op::launchctlBootout("gui/501", agents)), outside},
        {"another user's home",
         canonical(Op::launchctlBootout("gui/501", "/Users/alice/Library/LaunchAgents/x.plist")),
         outside},
        {"look-alike home",
         canonical(Op::launchctlBootout("gui/501", home.path() + "x/Library/LaunchAgents/x.plist")),
         outside},
        {"look-alike folder",
         canonical(Op::launchctlBootout("system", "/Library/LaunchDaemonsX/x.plist")), outside},
        {"elsewhere", canonical(Op::launchctlBootout("system", "/etc/x.plist")), outside},
        {"another user's home by tilde",
         canonical(Op::launchctlBootout("gui/0", "~root/Library/LaunchAgents/x.plist")), outside},
        {"further extension",
         canonical(Op::launchctlBootout("gui/501", "/Library/LaunchAgents/x.plist.bak")), notPlist},
        {"parent traversal",
         canonical(Op::launchctlBootout("system", "/Library/LaunchDaemons/../x/y.plist")),
         notPlist},

        // Restores.
        {"backup three levels deep",
         canonical(Op::restoreLaunchdItem(restorePrefix + "A/B/x.plist", kUserAgent, "gui/501")),
         storage},
        {"backup with empty segment",
         canonical(Op::restoreLaunchdItem(restorePrefix + "A//x.plist", kUserAgent, "gui/501")),
         storage},
        {"backup directly in storage",
         canonical(Op::restoreLaunchdItem(restorePrefix + "x.plist", kUserAgent, "gui/501")),
         storage},
        {"backup outside storage",
         canonical(Op::restoreLaunchdItem("/tmp/A/x.plist", kUserAgent, "gui/501")), storage},
        {"backup not a plist",
         canonical(Op::restoreLaunchdItem(restorePrefix + "A/x.txt", kUserAgent, "gui/501")),
         "Backup plist path must be a plist without parent traversal."},
        {"restore domain checked first",
         canonical(Op::restoreLaunchdItem("/tmp/x", kUserAgent, "gui/x")),
         "Launchd gui domain must include a numeric uid."},
        {"restore original outside",
         canonical(Op::restoreLaunchdItem(kBackup, "/etc/x.plist", "system")), outside},

        // Nothing a user writes is loaded into the system domain.
        {"restore user agent into system",
         canonical(Op::restoreLaunchdItem(kBackup, kUserAgent, "system")), systemDomain},
        {"bootstrap user agent into system",
         canonical(Op::launchctlBootstrap("system", kUserAgent)), systemDomain},
        {"bootstrap backup copy into system",
         canonical(Op::launchctlBootstrap("system", ownBackup("A/x.plist"))), systemDomain},
        // Nor does a system-domain bootout take its target from such a file.
        {"bootout user agent from system", canonical(Op::launchctlBootout("system", kUserAgent)),
         systemTarget},
        {"bootout backup copy from system, tilde",
         canonical(Op::launchctlBootout(
             "system", "~/Library/Application Support/Brivane/Disabled Launch Items/A/x.plist")),
         systemTarget},
    };

    // Both sides are optional, so a request wrongly accepted and one wrongly refused fail the same
    // comparison; the trace tells which case it was.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(refusal(row.request), row.message);
    }
}

TEST_F(PolicyTest, RefusalKindsFollowWhatWasWrong) {
    const auto kindOf = [](const PerformanceCommandRequest& request) {
        try {
            Policy::validate(request);
        } catch (const PerformancePrivilegedPolicyError& error) {
            return error.kind();
        }
        // The lambda has to return a kind, which rules out FAIL, as that returns nothing. The
        // value returned below matches none of the expected kinds, so the caller's check fails as
        // well.
        ADD_FAILURE() << "accepted";
        return Kind::unsupportedAction;
    };
    // The arguments are the right ones, leaving the tool path as the only fault. A wrong tool, a
    // value that is not allowed and a path in the wrong place each have their own kind, which
    // callers can tell apart without reading the message.
    EXPECT_EQ(kindOf(withLine(Op::flushDNS(), "/bin/sh", {"-flushcache"})), Kind::invalidCommand);
    EXPECT_EQ(kindOf(canonical(Op::runPeriodicScript("x"))), Kind::invalidArguments);
    EXPECT_EQ(kindOf(canonical(Op::reindexSpotlight("/x"))), Kind::unsafePath);
}

TEST_F(PolicyTest, TildeNamesOnlyTheUsersOwnHome) {
    // Without a second argument the home is the running user's, here the test folder.
    EXPECT_EQ(Policy::expandingTilde("~"), home.path());
    EXPECT_EQ(Policy::expandingTilde("~/Library/LaunchAgents/x.plist"),
              home.path() + "/Library/LaunchAgents/x.plist");
    // The slash at the end of the given home is dropped before joining, so the result is
    // /home/al/x and not /home/al//x.
    EXPECT_EQ(Policy::expandingTilde("~/x", "/home/al/"), "/home/al/x");
    // Without a home (or with "/" for one) the tilde stays, and so is refused.
    EXPECT_EQ(Policy::expandingTilde("~/x", std::nullopt), "~/x");
    EXPECT_EQ(Policy::expandingTilde("~/x", "/"), "~/x");
    // Another account's home stays unexpanded, though the account database knows it.
    const std::string otherUser = "~root/Library/LaunchAgents/x.plist";
    // Makes the next check mean something: if the platform's own expansion also left this path
    // alone, the policy's refusal to expand it would show nothing.
    ASSERT_NE(platform::expandingTilde(otherUser), otherUser);
    EXPECT_EQ(Policy::expandingTilde(otherUser), otherUser);
    EXPECT_EQ(Policy::expandingTilde("~root"), "~root");
    // Only a tilde at the very start is expanded; elsewhere it is an ordinary character in a name.
    EXPECT_EQ(Policy::expandingTilde("/a/~/b"), "/a/~/b");
}

// With a home passed in, validate judges user places by that home alone and no longer by the
// running user's. The checks cross the two homes in both directions to show that neither is let in
// by the other.
TEST_F(PolicyTest, UserPlacesLieInTheGivenHomeOnly) {
    const std::string al = "/home/al";
    const std::string agent = al + "/Library/LaunchAgents/x.plist";
    const std::string backup =
        al + "/Library/Application Support/Brivane/Disabled Launch Items/A/x.plist";
    const std::string daemon = "/Library/LaunchDaemons/x.plist";
    const std::string outside =
        "Launchd plist must be under an allowed LaunchAgents or LaunchDaemons directory.";
    const std::string storage = "Backup plist must be under Brivane disabled-items storage.";
    const auto bootout = [](const std::string& domain, const std::string& plist) {
        return canonical(Op::launchctlBootout(domain, plist));
    };

    EXPECT_EQ(refusalFor(bootout("gui/501", agent), al), std::nullopt);
    // This passes only if the tilde is expanded against the given home. Expanded against the
    // running user's, the path would land in the test folder and be refused as outside.
    EXPECT_EQ(refusalFor(bootout("gui/501", "~/Library/LaunchAgents/x.plist"), al), std::nullopt);
    EXPECT_EQ(refusalFor(canonical(Op::restoreLaunchdItem(backup, agent, "gui/501")), al),
              std::nullopt);
    // The running user's home is not the given one's.
    EXPECT_EQ(refusalFor(bootout("gui/501", kUserAgent), al), outside);
    EXPECT_EQ(refusal(bootout("gui/501", agent)), outside);
    // A user without a home has only the system places.
    for (const std::optional<std::string>& none :
         {std::optional<std::string>(), std::optional<std::string>("/"),
          std::optional<std::string>("")}) {
        EXPECT_EQ(refusalFor(bootout("gui/501", agent), none), outside);
        // System places need no home, so a daemon is accepted even for a user who has none.
        EXPECT_EQ(refusalFor(bootout("system", daemon), none), std::nullopt);
        // This is what the storage path becomes when an empty home, or "/" without its slash, is
        // put in front of it. It must not count as the user's storage, or a user without a home
        // would gain a folder in the system's own Library.
        const std::string rootBackup =
            "/Library/Application Support/Brivane/Disabled Launch Items/A/x.plist";
        EXPECT_EQ(refusalFor(canonical(Op::restoreLaunchdItem(rootBackup, daemon, "system")), none),
                  storage);
    }
}

TEST_F(PolicyTest, CanonicalLinesLiveUnderTheSystemRoot) {
    // While this object lives, the system's places are taken to lie below its folder: tools,
    // volumes and launchd folders alike. The test therefore adds the prefix to every path that
    // should pass.
    testing::ScopedSystemRoot root;
    const std::string r = root.path();
    EXPECT_EQ(Policy::commandLine(Op::flushDNS()),
              (PerformanceCommandLine{r + "/usr/bin/dscacheutil", {"-flushcache"}}));
    // The tool that is right on a plain system is refused here, since the canonical path now
    // starts with the test root.
    EXPECT_EQ(refusal(withLine(Op::helperHealthCheck(), "/usr/bin/true", {})),
              "Unexpected command path /usr/bin/true.");
    // The test root itself stands in for "/", so it is accepted as a volume, while the real "/" in
    // the next check is not.
    EXPECT_EQ(refusal(canonical(Op::reindexSpotlight(r))), std::nullopt);
    EXPECT_EQ(refusal(canonical(Op::reindexSpotlight("/"))),
              "Volume path must be / or under /Volumes.");
    EXPECT_EQ(refusal(canonical(
                  Op::launchctlBootstrap("system", r + "/Library/LaunchDaemons/com.x.plist"))),
              std::nullopt);
    EXPECT_EQ(refusal(canonical(Op::launchctlBootout("system", "/Library/LaunchDaemons/x.plist"))),
              "Launchd plist must be under an allowed LaunchAgents or LaunchDaemons directory.");
}

// The admin flag sets both the safety decision and the requirement, so the two always agree in
// these plans. An empty path makes a plan without a command.
PerformanceActionPlan plan(PerformanceActionKind action, std::optional<std::string> path,
                           std::vector<std::string> arguments, bool admin = false) {
    return PerformanceActionPlan({
        .taskID = platform::Uuid::random(),
        .taskTitle = "Task",
        .action = action,
        .targetPath = "/",
        .commandPath = std::move(path),
        .arguments = std::move(arguments),
        .safetyDecision = admin ? PerformanceSafetyDecision::requiresAdminAuthorization("root")
                                : PerformanceSafetyDecision::allowManual(),
        .requiresAdminAuthorization = admin,
    });
}

// The request that was built is dropped, because only the refusal matters. Audit and backup
// identifiers are left to their defaults.
std::optional<std::string> builderRefusal(const PerformanceActionPlan& p) {
    try {
        Policy::request(p);
    } catch (const PerformancePrivilegedPolicyError& error) {
        return error.message();
    }
    return std::nullopt;
}

TEST_F(PolicyTest, RequestBuilderRefusesPlansItCannotMap) {
    using A = PerformanceActionKind;
    struct BuilderRow {
        const char* name;
        PerformanceActionPlan plan;
        std::string message;
    };
    // The order of the checks shows in the cases: a missing command path is reported even for an
    // unsupported action, and a wrong tool even when its arguments are right. After that come the
    // number and form of the arguments, and then the values, which are refused in the same words
    // validate uses. Disabling a launchd item accepts only the bootout form, so "unload" fails
    // even with a good domain and plist.
    const std::vector<BuilderRow> rows = {
        {"no command path wins", plan(A::vacuumMailIndex, std::nullopt, {}),
         "Missing command path."},
        {"no command path, supported action", plan(A::flushDNS, std::nullopt, {}),
         "Missing command path."},
        {"unsupported", plan(A::vacuumMailIndex, "/usr/bin/sqlite3", {}),
         "Action vacuumMailIndex is not supported by the privileged command policy."},
        {"login item", plan(A::disableLoginItem, "/usr/bin/osascript", {}),
         "Action disableLoginItem is not supported by the privileged command policy."},
        {"blocked", plan(A::blocked, "/usr/bin/true", {}),
         "Action blocked is not supported by the privileged command policy."},
        {"wrong tool", plan(A::runMaintenance, "/usr/bin/periodic", {"daily"}),
         "Unexpected command path /usr/bin/periodic."},
        {"periodic without script", plan(A::runMaintenance, "/usr/sbin/periodic", {}),
         "periodic requires exactly one script argument."},
        {"periodic bad script", plan(A::runMaintenance, "/usr/sbin/periodic", {"yearly"}),
         "periodic script must be daily, weekly, or monthly."},
        {"flush without flag", plan(A::flushDNS, "/usr/bin/dscacheutil", {}),
         "Unexpected arguments []."},
        {"purge with argument", plan(A::releaseMemory, "/usr/sbin/purge", {"-f"}),
         "Unexpected arguments [\"-f\"]."},
        {"reindex one argument", plan(A::reindexSpotlight, "/usr/bin/mdutil", {"-E"}),
         "Spotlight reindex arguments must be [-E, <volume>]."},
        {"reindex volumes folder", plan(A::reindexSpotlight, "/usr/bin/mdutil", {"-E", "/Volumes"}),
         "Volume path must be / or under /Volumes."},
        {"tmutil three arguments",
         plan(A::releasePurgeableSpace, "/usr/bin/tmutil", {"thinlocalsnapshots", "/", "1"}),
         "tmutil arguments must be thinlocalsnapshots <volume> <bytes> <urgency>."},
        {"tmutil zero bytes",
         plan(A::releasePurgeableSpace, "/usr/bin/tmutil", {"thinlocalsnapshots", "/", "0", "4"}),
         "Purge amount must be a positive integer."},
        {"tmutil empty urgency",
         plan(A::releasePurgeableSpace, "/usr/bin/tmutil", {"thinlocalsnapshots", "/", "1", ""}),
         "Purge urgency must be numeric."},
        {"launchctl two arguments",
         plan(A::disableLaunchdItem, "/bin/launchctl", {"bootout", "gui/501"}),
         "launchctl arguments must be bootout <domain> <plist>."},
        {"launchctl unload",
         plan(A::disableLaunchdItem, "/bin/launchctl", {"unload", "gui/501", kUserAgent}),
         "launchctl arguments must be bootout <domain> <plist>."},
        {"launchctl elsewhere",
         plan(A::disableLaunchdItem, "/bin/launchctl", {"bootout", "system", "/etc/x.plist"}),
         "Launchd plist must be under an allowed LaunchAgents or LaunchDaemons directory."},
    };
    for (const BuilderRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(builderRefusal(row.plan), row.message);
    }
}

TEST_F(PolicyTest, RequestBuilderMapsPlansToOperationsThatValidate) {
    using A = PerformanceActionKind;
    // Both identifiers are fixed in advance so that the loop can check they arrive in the request
    // unchanged.
    const platform::Uuid audit = platform::Uuid::random();
    const platform::Uuid backup = platform::Uuid::random();
    struct BuilderRow {
        PerformanceActionPlan plan;
        Op operation;
    };
    // The amount "0042" has to come out as the same text, because the arguments are later compared
    // with the plan's word for word. Two plans ask for admin rights and the rest do not, which
    // shows the flag is taken from the plan.
    const std::vector<BuilderRow> rows = {
        {plan(A::runMaintenance, "/usr/sbin/periodic", {"daily"}, true),
         Op::runPeriodicScript("daily")},
        {plan(A::flushDNS, "/usr/bin/dscacheutil", {"-flushcache"}), Op::flushDNS()},
        {plan(A::releaseMemory, "/usr/sbin/purge", {}), Op::purgeMemoryCache()},
        {plan(A::reindexSpotlight, "/usr/bin/mdutil", {"-E", "/Volumes/Data"}),
         Op::reindexSpotlight("/Volumes/Data")},
        {plan(A::releasePurgeableSpace, "/usr/bin/tmutil",
              {"thinlocalsnapshots", "/", "0042", "4"}),
         Op::thinLocalSnapshots("/", "0042", "4")},
        {plan(A::clearFontCaches, "/usr/bin/atsutil", {"databases", "-remove"}),
         Op::clearFontCaches()},
        {plan(A::disableLaunchdItem, "/bin/launchctl", {"bootout", "gui/501", kUserAgent}, true),
         Op::launchctlBootout("gui/501", kUserAgent)},
    };
    for (const BuilderRow& row : rows) {
        SCOPED_TRACE(row.operation.description());
        const PerformanceCommandRequest request = Policy::request(row.plan, audit, backup);
        EXPECT_EQ(request.operation, row.operation);
        // The path is optional in a plan; it can be read directly here because every case above
        // gives one.
        EXPECT_EQ(request.commandPath, *row.plan.commandPath());
        EXPECT_EQ(request.arguments, row.plan.arguments());
        EXPECT_EQ(request.requiresAdminAuthorization, row.plan.requiresAdminAuthorization());
        EXPECT_EQ(request.auditID, audit);
        EXPECT_EQ(request.backupID, backup);
        // Closes the circle: a request built from a supported plan must also pass validate, so the
        // builder and the canonical command lines have to agree.
        EXPECT_EQ(refusal(request), std::nullopt);
    }
    // A fresh identifier for every request; the builder leaves the domain to validate.
    const PerformanceActionPlan p = plan(A::flushDNS, "/usr/bin/dscacheutil", {"-flushcache"});
    // Two requests from one and the same plan still differ in their identifier.
    EXPECT_NE(Policy::request(p).requestID, Policy::request(p).requestID);
    // The builder lets "nowhere" through as a domain. A request that was built without an error is
    // therefore not yet approved and still has to go through validate.
    const PerformanceCommandRequest odd = Policy::request(
        plan(A::disableLaunchdItem, "/bin/launchctl", {"bootout", "nowhere", kUserAgent}));
    EXPECT_EQ(refusal(odd), "Launchd domain must be system or gui/<uid>.");
}

TEST_F(PolicyTest, RollbackRequestRestoresIntoTheManifestsDomain) {
    // One manifest is reused and altered for three cases: a user agent, a system daemon and a path
    // that must be refused.
    DisabledLaunchItemBackupManifest manifest;
    manifest.id = platform::Uuid::random();
    manifest.originalPath = kUserAgent;
    manifest.backupPath = kBackup;
    manifest.launchdDomain = "gui/501";
    const platform::Uuid audit = platform::Uuid::random();

    const PerformanceCommandRequest gui = Policy::rollbackRequest(manifest, audit);
    EXPECT_EQ(gui.operation, Op::restoreLaunchdItem(kBackup, kUserAgent, "gui/501"));
    EXPECT_EQ(gui.commandPath, "/bin/launchctl");
    // The command names the original place and not the backup, so the plist has to be back there
    // by the time launchctl runs. The backup path travels only in the operation.
    EXPECT_EQ(gui.arguments, (std::vector<std::string>{"bootstrap", "gui/501", kUserAgent}));
    // A manifest has no admin flag set here, and the requirement differs with the case: none for
    // the gui/501 restore, and admin rights for the system one below.
    EXPECT_FALSE(gui.requiresAdminAuthorization);
    EXPECT_EQ(gui.auditID, audit);
    EXPECT_EQ(gui.backupID, manifest.id);
    EXPECT_EQ(refusal(gui), std::nullopt);

    manifest.originalPath = "/Library/LaunchDaemons/com.x.plist";
    manifest.launchdDomain = "system";
    const PerformanceCommandRequest system = Policy::rollbackRequest(manifest);
    EXPECT_TRUE(system.requiresAdminAuthorization);
    // No audit identifier was passed, and the request leaves it empty instead of making one up.
    EXPECT_EQ(system.auditID, std::nullopt);
    EXPECT_EQ(refusal(system), std::nullopt);

    // The last extension is now .old, while the backup path and the domain are still good. The
    // error must come from rollbackRequest itself, so a manifest with a bad original path never
    // becomes a request.
    manifest.originalPath = "/Library/LaunchDaemons/com.x.plist.old";
    try {
        Policy::rollbackRequest(manifest);
        ADD_FAILURE() << "accepted";
    } catch (const PerformancePrivilegedPolicyError& error) {
        EXPECT_EQ(error.message(), "Launchd plist path must be a plist without parent traversal.");
        EXPECT_EQ(error.kind(), Kind::unsafePath);
    }
}

}  // namespace
}  // namespace brivane
