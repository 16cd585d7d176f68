/*
 * Checks the scans of fixed places: device backups, sandbox container caches, system caches and
 * trash folders. Each test lays out files in the fixture's trees, builds a task with the shared
 * adapter and looks at the items it returns. The system cache scan also takes two callbacks, one
 * that says whether a path can be read and one that measures a folder through the privileged
 * helper, so the tests can play both without changing permissions. Where trace lines are checked,
 * the capture must exist before the scan starts.
 */
#include "junk/scan/system_location_scan_tasks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "junk/scan/junk_scan_engine.h"
#include "junk/scan/junk_scan_fixture.h"
#include "platform/core/trace.h"
#include "platform/fs/trash.h"
#include "platform/plist/plist.h"
#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {
namespace {

using ::testing::Contains;

class SystemLocationScanTest : public testing::JunkScanTest {
  protected:
    void fill(testing::FixtureTree& tree, std::string_view relative) {
        // The 4096 byte file gives the folder a size, so being empty can't be the reason when a
        // scan leaves it out.
        tree.file(std::string(relative) + "/data").size(4096);
    }
};

TEST_F(SystemLocationScanTest, MobileBackupsAreNamedByDeviceAndNeverSelected) {
    const std::string backups = "Library/Application Support/MobileSync/Backup/";
    fill(homeTree, backups + "AAA");
    platform::PlistDictionary info;
    info["Device Name"] = platform::PlistValue("Ana's iPhone");
    homeTree.file(backups + "AAA/Info.plist")
        .contents(platform::writeXmlPropertyList(platform::PlistValue(info)));
    fill(homeTree, backups + "BBB");
    // A file that does not parse must not lose the backup: BBB is still listed, under its folder
    // name instead of a device name.
    homeTree.file(backups + "BBB/Info.plist").contents("not a property list");
    // A file beside the backup folders is not a backup, hence two items.
    homeTree.file(backups + "loose.bin").size(4096);

    MobileBackupsScanTask task(false, adapter);
    const auto items = task.scanApplyingPredicates({}, {});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(find(items, homePath(backups + "AAA"))->displayName, "Ana's iPhone");
    EXPECT_EQ(find(items, homePath(backups + "BBB"))->displayName, "BBB");
    for (const auto& item : items) {
        EXPECT_FALSE(item.isDefaultSelected);
        EXPECT_EQ(item.category, "iOS Device Backups");
        EXPECT_EQ(item.classification->contentClass, RemovalContentClass::userData);
    }
}

TEST_F(SystemLocationScanTest, SandboxCachesFallBackToTheContainer) {
    const std::string container = "Library/Containers/com.example.sandboxed";
    fill(homeTree, container + "/Data/Library/Caches/Blobs");
    homeTree.file(container + "/Data/Library/Caches/file.db").size(4096);
    // The link points up to Data, which contains it. It is not reported; following it would
    // measure the same caches again.
    homeTree.symlink(container + "/Data/Library/Caches/link", homePath(container + "/Data"));
    // This container has no Caches folder. It is counted in containers=2 in the trace but gives no
    // item.
    homeTree.folder("Library/Containers/com.example.nocaches/Data");

    SandboxContainerCachesScanTask task(homePath("Library/Containers"), adapter);
    platform::ScopedTraceCapture trace;
    const auto items = task.scan({});
    ASSERT_EQ(items.size(), 2u);
    const ScanItem* blobs = find(items, homePath(container + "/Data/Library/Caches/Blobs"));
    ASSERT_TRUE(blobs);
    // The container stands for the owner: its folder name becomes the subcategory and its path the
    // container URL.
    EXPECT_EQ(blobs->subCategory, "com.example.sandboxed");
    EXPECT_EQ(blobs->containerURL, platform::FileURL(homePath(container)));
    EXPECT_EQ(blobs->classification->reason, RemovalReason::sandboxContainerCache);
    EXPECT_EQ(find(items, homePath(container + "/Data/Library/Caches/file.db"))->size,
              homeTree.allocatedSize(container + "/Data/Library/Caches/file.db"));
    EXPECT_THAT(trace.lines(), Contains("task.sandbox.start containers=2"));
    EXPECT_THAT(trace.lines(), Contains("task.sandbox.finish items=2"));
}

TEST_F(SystemLocationScanTest, SystemCachesUseTheHelperForWhatCannotBeRead) {
    // Seven folders go in and four come out: the readable one, the two locked ones and
    // com.apple.coresymbolicationd. The other three com.apple folders can be read and are still
    // held back.
    fill(systemTree, "Library/Caches/com.example.readable");
    fill(systemTree, "Library/Caches/com.example.locked");
    fill(systemTree, "Library/Caches/com.example.locked2");
    fill(systemTree, "Library/Caches/com.apple.kext.caches");
    fill(systemTree, "Library/Caches/com.apple.amsengagementd");
    fill(systemTree, "Library/Caches/com.apple.LaunchServices-1");  // protected when readable
    fill(systemTree, "System/Library/Caches/com.apple.coresymbolicationd");
    const std::set<std::string> unreadable = {
        systemPath("Library/Caches/com.example.locked"),
        systemPath("Library/Caches/com.example.locked2"),
        systemPath("System/Library/Caches/com.apple.coresymbolicationd")};
    std::vector<std::string> asked;
    const auto inspector = [&](const std::string& path, const std::string& reason) {
        asked.push_back(reason);
        // The fields are the size, a count and whether the helper is missing. "locked2" does not
        // end with "locked", so com.example.locked gets 5000 and the other two unreadable folders
        // get 7000.
        return PrivilegedDirectoryInspection{path.ends_with("locked") ? 5000 : 7000, 3, false};
    };
    SystemCacheScanTask task(inspector, adapter,
                             [&](const std::string& path) { return !unreadable.contains(path); });
    platform::ScopedTraceCapture trace;
    const auto items = task.scanApplyingPredicates({}, {});
    ASSERT_EQ(items.size(), 4u);
    const ScanItem* readable = find(items, systemPath("Library/Caches/com.example.readable"));
    ASSERT_TRUE(readable);
    EXPECT_TRUE(readable->isDefaultSelected);
    EXPECT_FALSE(readable->requiresPrivilegedRemoval);
    const ScanItem* locked = find(items, systemPath("Library/Caches/com.example.locked"));
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->size, 5000);
    // What the helper had to measure also needs privileged removal, and it is left unselected,
    // unlike the readable folder.
    EXPECT_TRUE(locked->requiresPrivilegedRemoval);
    EXPECT_FALSE(locked->isDefaultSelected);
    EXPECT_TRUE(find(items, systemPath("System/Library/Caches/com.apple.coresymbolicationd")));
    // The reason given to the helper is "systemcache:" and the folder's own name, not its path.
    EXPECT_THAT(asked, Contains("systemcache:com.example.locked"));
    EXPECT_THAT(trace.lines(),
                Contains("systemCache.item.privileged path=" +
                         systemPath("Library/Caches/com.example.locked") + " size=5000 n=3"));
}

TEST_F(SystemLocationScanTest, AMissingHelperIsAskedOnce) {
    fill(systemTree, "Library/Caches/a.locked");
    fill(systemTree, "Library/Caches/b.locked");
    // Readable but protected, so it adds no item and the expected list stays empty.
    fill(systemTree, "Library/Caches/com.apple.LaunchServices-1");
    int asked = 0;
    SystemCacheScanTask task(
        [&](const std::string&, const std::string&) {
            ++asked;
            // The last field says that there is no helper. After this answer the scan must not ask
            // again for the second locked folder, so the count stays at 1 and neither folder
            // becomes an item.
            return PrivilegedDirectoryInspection{0, 0, true};
        },
        adapter, [](const std::string& path) { return !path.ends_with(".locked"); });
    EXPECT_TRUE(task.scan({}).empty());
    EXPECT_EQ(asked, 1);
}

TEST_F(SystemLocationScanTest, TrashFoldersListHiddenAndEmptyItemsButNotDsStore) {
    const platform::TrashLocation home = platform::homeTrash();
    testing::FixtureTree trash(home.files);
    trash.file(".hidden").size(4096);
    trash.file(".DS_Store").size(4096);
    trash.file("Old Folder/doc.txt").size(8192);
    trash.file("empty.txt");
    trash.folder("Empty Folder");
    const std::string volume = root.dir().mkdir("media/usb");
    testing::FixtureTree volumeTrash(platform::volumeTrash(volume).files);
    volumeTrash.file("photo.jpg").size(4096);
    // Makes the temporary folder count as a mounted volume for as long as tops lives, so it has to
    // stay in scope during the scan.
    platform::ScopedVolumeTops tops({"/", volume});

    // As the junk scan runs it, with every predicate it applies.
    const auto items =
        TrashScanTask(adapter).scanApplyingPredicates({}, JunkScanEngine::defaultPredicates());
    // Four items come from the home Trash and photo.jpg from the volume; .DS_Store is the one left
    // out.
    ASSERT_EQ(items.size(), 5u);
    // Taking no room, they are still in the Trash, and emptying it takes them too.
    for (const std::string& empty : {home.files + "/empty.txt", home.files + "/Empty Folder"}) {
        const ScanItem* item = find(items, empty);
        ASSERT_TRUE(item) << empty;
        EXPECT_EQ(item->size, 0) << empty;
        EXPECT_EQ(item->category, "System Trash") << empty;
        EXPECT_TRUE(item->isDefaultSelected) << empty;
    }
    const ScanItem* hidden = find(items, home.files + "/.hidden");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->group, "Trash");
    EXPECT_EQ(hidden->category, "System Trash");
    EXPECT_EQ(hidden->classification->reason, RemovalReason::userTrash);
    EXPECT_TRUE(find(items, home.files + "/Old Folder"));
    const ScanItem* photo = find(items, platform::volumeTrash(volume).files + "/photo.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->category, "Mounted Volume Trash");
}

// A volume's Trash is listed only where a move would have put things there: not through
// a shared ".Trash" that is a link to a folder off the volume.
TEST_F(SystemLocationScanTest, ATrashReachedThroughALinkedSharedTrashIsNotListed) {
    const std::string volume = root.dir().mkdir("media/usb");
    const std::string away = root.dir().mkdir("elsewhere/sticky");
    ::chmod(away.c_str(), 01777);
    // The sticky bit on the parent and a private folder named after the user's id make this look
    // like a properly set up shared trash, so that the link itself is what the scan has to refuse.
    testing::FixtureTree linked(away + "/" + std::to_string(::geteuid()) + "/files");
    linked.file("someone-elses.txt").size(4096);
    ::chmod((away + "/" + std::to_string(::geteuid())).c_str(), 0700);
    ASSERT_EQ(::symlink(away.c_str(), (volume + "/.Trash").c_str()), 0);
    platform::ScopedVolumeTops tops({"/", volume});
    // The linked folder does hold a file of 4096 bytes, so an empty result means that the link was
    // not followed.
    EXPECT_TRUE(TrashScanTask(adapter).scan({}).empty());
}

TEST_F(SystemLocationScanTest, CancellationDropsEverything) {
    fill(homeTree, "Library/Containers/c/Data/Library/Caches/x");
    // The token is cancelled before it is installed, and the scan finds it through the scope, not
    // as an argument. Folder x would otherwise be an item, so the exception shows that no partial
    // list is returned.
    auto token = ScanCancellationToken::make();
    token->cancel();
    ScopedScanCancellationToken installed(token);
    EXPECT_THROW(SandboxContainerCachesScanTask(homePath("Library/Containers"), adapter).scan({}),
                 CancellationError);
}

}  // namespace
}  // namespace brivane
