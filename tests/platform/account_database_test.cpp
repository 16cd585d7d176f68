/*
 * Checks an account database built from passwd and group text files, and the one the host system
 * supplies. The first two tests write small files into a temporary folder, build the database from
 * their paths and query it by uid, by name and by membership. The last test uses the real machine,
 * so it asserts only what must hold for the user running it.
 */
#include "platform/system/account_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

TEST(AccountDatabase, FilesGiveAccountsGroupsAndMembership) {
    testing::TempDir dir;
    // Five lines give three accounts: the line without fields and the one whose uid is no number
    // are skipped without spoiling the rest. The account cy has 27 as its primary group, though
    // the sudo line lists only ann.
    const std::string passwd = dir.write("passwd",
                                         "root:x:0:0:root:/root:/bin/sh\n"
                                         "ann:x:1001:1001::/tmp/h/ann:/bin/sh\n"
                                         "broken line\n"
                                         "bob:x:notanumber:1:::/bin/sh\n"
                                         "cy:x:1003:27::/tmp/h/cy:/bin/sh\n");
    const std::string group = dir.write("group",
                                        "root:x:0:\n"
                                        "sudo:x:27:ann\n"
                                        "ann:x:1001:\n");
    const FileAccountDatabase accounts(passwd, group);
    ASSERT_TRUE(accounts.allAccounts());
    EXPECT_EQ(accounts.allAccounts()->size(), 3u);
    const auto ann = accounts.accountForUid(1001);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->name, "ann");
    EXPECT_EQ(ann->home, "/tmp/h/ann");
    EXPECT_EQ(accounts.accountNamed("cy")->uid, 1003u);
    EXPECT_FALSE(accounts.accountNamed("bob"));
    EXPECT_FALSE(accounts.accountForUid(4242));
    EXPECT_EQ(accounts.groupNamed("sudo"), gid_t{27});
    EXPECT_FALSE(accounts.groupNamed("wheel"));
    EXPECT_TRUE(accounts.isMember(*ann, 27));                          // listed member
    EXPECT_TRUE(accounts.isMember(*accounts.accountNamed("cy"), 27));  // primary group
    EXPECT_FALSE(accounts.isMember(*accounts.accountNamed("root"), 27));
}

TEST(AccountDatabase, AnUnreadableFileIsNotAnEmptyDatabase) {
    testing::TempDir dir;
    // The group file exists and is empty, so only the missing passwd file can cause the failures
    // below.
    const FileAccountDatabase accounts(dir / "missing", dir.write("group", ""));
    // The result itself tests false, which a caller can tell apart from a list of size zero.
    EXPECT_FALSE(accounts.allAccounts());
    EXPECT_FALSE(accounts.accountForUid(0));
}

TEST(AccountDatabase, TheSystemDatabaseKnowsTheCurrentUser) {
    const auto accounts = systemAccountDatabase();
    const auto me = accounts->accountForUid(::getuid());
    ASSERT_TRUE(me);
    EXPECT_EQ(accounts->accountNamed(me->name)->uid, ::getuid());
    // Holds through the primary group even where no group entry lists the user.
    EXPECT_TRUE(accounts->isMember(*me, me->gid));
    const auto all = accounts->allAccounts();
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->empty());
}

}  // namespace
}  // namespace brivane::platform
