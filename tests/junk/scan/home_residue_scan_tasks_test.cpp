// The tasks for what other users, the revision store and Electron applications leave in
// the home folder and under /Users.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/deleted_users_scan_task.h"
#include "junk/scan/document_versions_scan_task.h"
#include "junk/scan/electron_apps_cache_scan_task.h"
#include "junk/scan/junk_scan_fixture.h"
#include "platform/dispatch/dispatch_semaphore.h"

namespace brivane {
namespace {

using ::testing::IsEmpty;
using testing::itemPaths;
using ::testing::UnorderedElementsAre;

// Never answers in time: the listing waits until the test lets it go.
class SlowAccountDatabase : public platform::AccountDatabase {
  public:
    // The test keeps its own semaphore object and signals that one after its expectation has been
    // checked.
    explicit SlowAccountDatabase(platform::DispatchSemaphore release) : release_(release) {}
    std::optional<platform::Account> accountForUid(uid_t) const override { return std::nullopt; }
    std::optional<platform::Account> accountNamed(const std::string&) const override {
        return std::nullopt;
    }
    // Blocks the calling thread until the signal. What it returns then is a present but empty
    // list, not nullopt, so a late answer is a different case from an account list that cannot be
    // read.
    std::optional<std::vector<platform::Account>> allAccounts() const override {
        release_.wait();
        return std::vector<platform::Account>{};
    }
    std::optional<gid_t> groupNamed(const std::string&) const override { return std::nullopt; }
    bool isMember(const platform::Account&, gid_t) const override { return false; }

  private:
    platform::DispatchSemaphore release_;
};

class HomeResidueTest : public testing::JunkScanTest {
  protected:
    // Writes the account files below the made-up system root and reads accounts from there, so the
    // machine's real accounts play no part. The known ids are 0, 501 and 70; the tests use ids
    // from 777 up for owners without an account.
    std::shared_ptr<const platform::AccountDatabase> accounts() {
        const std::string passwd =
            root.dir().write("accounts/passwd",
                             "root:x:0:0:root:/root:/bin/sh\n"
                             "alice:x:501:20::" +
                                 systemPath("Users/alice") +
                                 ":/bin/sh\n"
                                 "_www:x:70:70::/var/empty:/usr/bin/false\n");
        const std::string group = root.dir().write("accounts/group", "staff:x:20:\n");
        return std::make_shared<platform::FileAccountDatabase>(passwd, group);
    }
};

// Giving files to other ids needs rights that a normal run may lack, hence the skip at the start.
// Each entry under Users then varies one thing: who owns it, its name, whether it holds anything,
// or whether it is a folder.
TEST_F(HomeResidueTest, DeletedUsersAreFoldersOwnedByNoAccount) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    systemTree.file("Users/alice/Documents/a").size(4096).owner(501, 20);
    systemTree.folder("Users/alice").owner(501, 20);
    // Renamed by its owner: still alice's.
    systemTree.file("Users/alice-old/b").size(4096).owner(501, 20);
    systemTree.folder("Users/alice-old").owner(501, 20);
    // Id 777 is in no passwd line, so this folder is residue and must be reported.
    systemTree.file("Users/bob/c").size(8192).owner(777, 20);
    systemTree.folder("Users/bob").owner(777, 20);
    // A leading underscore, as service accounts have, does not exempt a folder: 778 is unknown
    // too, and the folder is expected in the result.
    systemTree.file("Users/_svc/d").size(4096).owner(778, 20);
    systemTree.folder("Users/_svc").owner(778, 20);
    // Shared stays out of the result although 779 belongs to no account either.
    systemTree.file("Users/Shared/e").size(4096).owner(779, 20);
    systemTree.folder("Users/Shared").owner(779, 20);
    // An unknown owner is not enough: a folder with nothing in it is not reported, and neither is
    // the plain file on the next line.
    systemTree.folder("Users/empty").owner(780, 20);
    systemTree.file("Users/loose").size(4096).owner(781, 20);

    const auto items =
        DeletedUsersScanTask(accounts(), std::nullopt,
                             DeletedUsersScanTask::kDefaultAccountQueryTimeout, adapter)
            .scan({});

    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(systemPath("Users/bob"), systemPath("Users/_svc")));
    const ScanItem* bob = find(items, systemPath("Users/bob"));
    EXPECT_FALSE(bob->isDefaultSelected);
    // The folder's size is the allocated size of its one file; the folder itself adds nothing.
    EXPECT_EQ(bob->size, systemTree.allocatedSize("Users/bob/c"));
    EXPECT_EQ(bob->category, "Deleted Users");
    EXPECT_EQ(bob->classification->reason, RemovalReason::deletedUserResidue);
    EXPECT_EQ(bob->classification->recoverability, Recoverability::irreplaceable);
}

// Without a usable account list bob's folder would look ownerless whoever owned it, so the task
// has to stay silent instead of guessing. Both ways of having no list are tried on a folder that
// the test above shows being reported.
TEST_F(HomeResidueTest, UnreadableOrSlowAccountsReportNothing) {
    BRIVANE_SKIP_UNLESS_OWNERS_CAN_CHANGE();
    systemTree.file("Users/bob/c").size(8192).owner(777, 20);
    systemTree.folder("Users/bob").owner(777, 20);
    // Nothing is written at these two paths, so reading the accounts fails.
    const auto unreadable = std::make_shared<platform::FileAccountDatabase>(
        systemPath("none/passwd"), systemPath("none/group"));
    EXPECT_THAT(DeletedUsersScanTask(unreadable, std::nullopt,
                                     DeletedUsersScanTask::kDefaultAccountQueryTimeout, adapter)
                    .scan({}),
                IsEmpty());
    const platform::DispatchSemaphore release;
    // The listing cannot answer within the 20 milliseconds, because the signal comes after this
    // statement. The task has to give up waiting and report nothing.
    EXPECT_THAT(DeletedUsersScanTask(std::make_shared<SlowAccountDatabase>(release), std::nullopt,
                                     std::chrono::milliseconds(20), adapter)
                    .scan({}),
                IsEmpty());
    // Lets the listing that is still waiting finish. Signalled any earlier, it could answer in
    // time and the timeout would go untested.
    release.signal();
}

// Entries are picked by name, directly in the revision folder and directly in PerUID, and a
// matching folder is reported whole instead of file by file.
TEST_F(HomeResidueTest, DocumentVersionsAreTheRevisionDatabaseEntries) {
    homeTree.file(".DocumentRevisions-V100/db-V1/db.sqlite").size(8192);
    homeTree.file(".DocumentRevisions-V100/store.sqlite").size(4096);
    homeTree.file(".DocumentRevisions-V100/store.sqlite-wal").size(4096);
    homeTree.file(".DocumentRevisions-V100/store.sqlite-shm").size(4096);
    // Names are compared with case: neither DB-v1 nor other.SQLITE is expected in the result.
    homeTree.file(".DocumentRevisions-V100/DB-v1").size(4096);
    homeTree.file(".DocumentRevisions-V100/other.SQLITE").size(4096);
    // The link's name matches, but it must be left out, or store.sqlite would be offered a second
    // time under another name.
    homeTree.symlink(".DocumentRevisions-V100/link.sqlite",
                     homePath(".DocumentRevisions-V100/store.sqlite"));
    // The 501 folder has no database name and is not reported, while uid.sqlite beside it is.
    homeTree.file(".DocumentRevisions-V100/PerUID/501/x").size(4096);
    homeTree.file(".DocumentRevisions-V100/PerUID/uid.sqlite").size(4096);

    std::vector<std::string> progress;
    const auto items = DocumentVersionsScanTask(adapter).scan(
        [&](const std::string& path) { progress.push_back(path); });

    const std::string root = homePath(".DocumentRevisions-V100");
    EXPECT_THAT(
        itemPaths(items),
        UnorderedElementsAre(root + "/db-V1", root + "/store.sqlite", root + "/store.sqlite-wal",
                             root + "/store.sqlite-shm", root + "/PerUID/uid.sqlite"));
    for (const auto& item : items) {
        // Version history is never ticked in advance; the user has to choose it.
        EXPECT_FALSE(item.isDefaultSelected);
        EXPECT_EQ(item.classification->reason, RemovalReason::documentVersionHistory);
    }
    EXPECT_EQ(find(items, root + "/db-V1")->size,
              homeTree.allocatedSize(".DocumentRevisions-V100/db-V1/db.sqlite"));
    // The revision folder itself is announced before any path inside it.
    EXPECT_EQ(progress.front(), root);
}

// An application counts as Electron when its bundle holds the Electron framework, and its caches
// are then looked up under Application Support by the application's name.
TEST_F(HomeResidueTest, ElectronCachesOfAppsInEitherApplicationsFolder) {
    const std::string framework = "/Contents/Frameworks/Electron Framework.framework/x";
    systemTree.file("Applications/Chat.app" + framework).size(10);
    homeTree.file("Applications/Chat.app" + framework).size(10);  // the same app twice
    // Native has no such framework, so its Cache folder below must not be reported even though it
    // looks the same as Chat's.
    systemTree.file("Applications/Native.app/Contents/MacOS/Native").size(10);
    // Deep.app lies one folder further down than the search goes, so its cache is not reported
    // either.
    systemTree.file("Applications/Sub/Deep.app" + framework).size(10);
    const std::string support = "Library/Application Support/";
    homeTree.file(support + "Chat/Cache/a").size(4096);
    homeTree.file(support + "Chat/Code Cache/b").size(4096);
    // An empty cache folder gives no finding.
    homeTree.folder(support + "Chat/GPUCache");
    homeTree.file(support + "Chat/Service Worker/CacheStorage/c").size(4096);
    homeTree.file(support + "Native/Cache/d").size(4096);
    homeTree.file(support + "Deep/Cache/e").size(4096);

    ElectronAppsCacheScanTask task(std::nullopt, std::nullopt, adapter);
    const auto items = task.scan({});

    const std::string chat = homePath(support + "Chat");
    // Chat is installed in both Applications folders and the task reports its caches once per
    // installation. It does not merge them itself; the engine keeps one item per path later.
    EXPECT_THAT(itemPaths(items),
                UnorderedElementsAre(chat + "/Cache", chat + "/Code Cache",
                                     chat + "/Service Worker/CacheStorage", chat + "/Cache",
                                     chat + "/Code Cache", chat + "/Service Worker/CacheStorage"));
    // For a nested cache the display name is the path below the application's support folder,
    // while the container is the direct parent, here Service Worker and not Chat.
    const ScanItem* worker = find(items, chat + "/Service Worker/CacheStorage");
    EXPECT_EQ(worker->displayName, "Service Worker/CacheStorage");
    EXPECT_EQ(worker->containerURL->path(), chat + "/Service Worker");
    EXPECT_EQ(worker->subCategory, "Chat");
    EXPECT_EQ(find(items, chat + "/Cache")->containerURL->path(), chat);
    EXPECT_EQ(find(items, chat + "/Cache")->category, "Electron App Cache");
}

}  // namespace
}  // namespace brivane
