/*
 * Checks what a peer known by its user id may do: whether it counts as an administrator, which
 * home folder is its own, and which launchd domains and paths it may act on. The first two tests
 * fill an account database for each row and derive the peer from it with PeerAuthority::of, while
 * the last constructs peers directly and needs no accounts. Checks that refuse do so by throwing
 * Error, which refusal() turns into text to compare.
 */
#include "helper/authority/peer_authority.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/error.h"
#include "support/test_accounts.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

// The message a check throws, or no value when it passes.
template <typename Check>
std::optional<std::string> refusal(Check check) {
    try {
        // Only Error counts as a refusal. Any other exception leaves this function and fails the
        // test, so it cannot pass for an expected message.
        check();
    } catch (const Error& error) {
        return error.description();
    }
    return std::nullopt;
}

TEST(PeerAuthority, AdministratorsAreRootAndMembersOfTheAdministratorsGroup) {
    testing::TempDir homes;
    struct Row {
        const char* name;
        bool sudoExists;
        // No value leaves the choice of group to the default, where wheel counts only if sudo does
        // not exist. A value replaces that choice altogether.
        std::optional<std::string> group;
        uid_t uid;
        bool administrator;
    };
    // A named group has no fallback: ann (1001) is in sudo, yet is refused when the group is
    // "staff", which does not exist. Root passes in both rows that have it, although no account
    // with id 0 is ever added.
    const std::vector<Row> rows = {
        {"root, even unknown to the database", true, std::nullopt, 0, true},
        {"listed member of sudo", true, std::nullopt, 1001, true},
        // sudo exists, so wheel (bob's primary group) and admin do not count.
        {"wheel while sudo exists", true, std::nullopt, 1002, false},
        {"admin while sudo exists", true, std::nullopt, 1003, false},
        {"in no group", true, std::nullopt, 1004, false},
        {"unknown to the database", true, std::nullopt, 4242, false},
        {"primary group wheel, no sudo", false, std::nullopt, 1002, true},
        {"the named group", true, "admin", 1003, true},
        {"not in the named group", true, "admin", 1001, false},
        {"a named group that does not exist", true, "staff", 1001, false},
        {"root with the named group missing", true, "staff", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, since whether sudo exists differs between rows and must not
        // carry over.
        testing::TestAccounts accounts;
        accounts.addUser("ann", 1001, 100, homes / "ann");
        accounts.addUser("bob", 1002, 10, homes / "bob");
        accounts.addUser("carl", 1003, 100, homes / "carl");
        accounts.addUser("dora", 1004, 100, homes / "dora");
        // The member list is empty, so bob belongs to wheel only through his primary group id 10.
        // Carl is the opposite case, listed in admin while his primary group is 100.
        accounts.addGroup("wheel", 10, {});
        accounts.addGroup("admin", 80, {"carl"});
        if (row.sudoExists)
            accounts.addGroup("sudo", 27, {"ann"});
        const PeerAuthority peer = PeerAuthority::of(row.uid, {accounts.database(), row.group});
        EXPECT_EQ(peer.isAdministrator(), row.administrator);
        EXPECT_EQ(peer.uid(), row.uid);
    }
}

TEST(PeerAuthority, TheHomeIsTheDatabasesFolderOnlyWhenItIsThePeersOwn) {
    testing::TempDir dir;
    // Folders made by the test belong to the effective user, so this id is the one that owns them.
    const uid_t self = ::geteuid();
    const std::string own = dir.mkdir("home/own");
    fs::create_directory_symlink(own, dir / "linked");
    dir.write("home/file", "x");
    dir.mkdir("home/theirs");

    struct Row {
        const char* name;
        std::string home;
        uid_t uid;
        std::optional<std::string> expected;
    };
    // The folder of "someone else" also belongs to the test's user. The mismatch comes from giving
    // the peer the id self + 1, which avoids a change of owner and the rights that would take.
    const std::vector<Row> rows = {
        {"own folder", own, self, own},
        {"trailing slash", own + "/", self, own},
        {"reached through a link: the resolved folder", dir / "linked", self, own},
        {"someone else's folder", dir / "home/theirs", self + 1, std::nullopt},
        {"missing", dir / "home/none", self, std::nullopt},
        {"a file", dir / "home/file", self, std::nullopt},
        {"relative", "home/own", self, std::nullopt},
        {"the root folder", "/", self, std::nullopt},
        {"empty", "", self, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TestAccounts accounts;
        accounts.addUser("u", row.uid, 100, row.home);
        const PeerAuthority peer = PeerAuthority::of(row.uid, {accounts.database(), {}});
        EXPECT_EQ(peer.homePath(), row.expected);
        if (row.expected) {
            struct stat status {};
            // The expected owner and group are read from the folder itself, so the group need not
            // be the 100 given to the account.
            ASSERT_EQ(::stat(own.c_str(), &status), 0);
            EXPECT_EQ(peer.home(), (PeerHome{own, status.st_uid, status.st_gid}));
        }
    }
}

TEST(PeerAuthority, ChecksNameWhatThePeerMayNotDo) {
    // The id, the administrator flag and the home are set independently here, so an administrator
    // without a home can be tested as well.
    const PeerAuthority user(501, false, PeerHome{"/home/al", 501, 20});
    const PeerAuthority admin(502, true, std::nullopt);

    EXPECT_EQ(user.guiDomain(), "gui/501");
    EXPECT_TRUE(user.isOwnPath("/home/al"));
    EXPECT_TRUE(user.isOwnPath("/home/al/Library/LaunchAgents/x.plist"));
    EXPECT_FALSE(user.isOwnPath("/home/alice/x"));  // a whole component, not a prefix
    EXPECT_FALSE(user.isOwnPath("/home"));
    EXPECT_FALSE(admin.isOwnPath("/home/al/x"));  // no home, nothing of its own

    const std::string notOwnDomain = "Launchd gui domain must belong to the requesting user.";
    EXPECT_EQ(refusal([&] { user.requireDomain("gui/501"); }), std::nullopt);
    // The domain is compared as text: "gui/0501" is refused although 0501 and 501 are the same
    // number, and "gui/5010" although it begins with "gui/501".
    EXPECT_EQ(refusal([&] { user.requireDomain("gui/0501"); }), notOwnDomain);
    EXPECT_EQ(refusal([&] { user.requireDomain("gui/5010"); }), notOwnDomain);
    // Being an administrator opens the system domain, but not another user's gui domain.
    EXPECT_EQ(refusal([&] { admin.requireDomain("gui/501"); }), notOwnDomain);
    EXPECT_EQ(refusal([&] { user.requireDomain("system"); }),
              "Only an administrator may act on the system domain.");
    EXPECT_EQ(refusal([&] { admin.requireDomain("system"); }), std::nullopt);
    // Other texts are the command policy's to refuse.
    EXPECT_EQ(refusal([&] { user.requireDomain("user/501"); }), std::nullopt);

    EXPECT_EQ(refusal([&] { user.requireOwnPath("/home/alice/x"); }),
              "Refusing to act on /home/alice/x: it is not in the requesting user's home folder.");
    // The caller's words are placed in the message unchanged, so they have to read on from "may".
    EXPECT_EQ(refusal([&] { user.requireAdministrator("move /Library/x to the Trash"); }),
              "Only an administrator may move /Library/x to the Trash.");
    EXPECT_EQ(refusal([&] { admin.requireAdministrator("do it"); }), std::nullopt);
}

}  // namespace
}  // namespace brivane
