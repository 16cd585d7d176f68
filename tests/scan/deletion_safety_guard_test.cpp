#include "scan/deletion_safety_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/bundle.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/trash.h"
#include "platform/process/running_applications.h"
#include "platform/text/text.h"
#include "scan/knowledge_base.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using platform::FileURL;

// A chain of folders below `base` whose whole path is longer than PATH_MAX, made and
// removed through descriptors since no path can name its bottom.
class DeepFolders {
  public:
    DeepFolders(const std::string& base, int levels) {
        fds_.push_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < levels; ++i) {
            ::mkdirat(fds_.back(), segment().c_str(), 0755);
            fds_.push_back(::openat(fds_.back(), segment().c_str(), O_RDONLY | O_DIRECTORY));
        }
        ::close(::openat(fds_.back(), "secret.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    ~DeepFolders() {
        ::unlinkat(fds_.back(), "secret.txt", 0);
        for (std::size_t i = fds_.size() - 1; i > 0; --i) {
            ::close(fds_[i]);
            ::unlinkat(fds_[i - 1], segment().c_str(), AT_REMOVEDIR);
        }
        ::close(fds_.front());
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;

    static std::string segment() { return std::string(200, 'd'); }
    static std::string chain(int levels) {
        std::string path;
        for (int i = 0; i < levels; ++i)
            path += "/" + segment();
        return path;
    }

  private:
    std::vector<int> fds_;
};

// A macOS-shaped home and system root in temporary folders, with a knowledge base
// built for that home; the system root and a backup volume count as volume tops.
class DeletionSafetyGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_.dir().write("Library/Caches/com.example/data", "x");
        home_.dir().write("Documents/secret.txt", "s");
        home_.dir().mkdir("Library/Logs");
        fs::create_symlink(h() + "/Documents", h() + "/Library/Caches/docs-link");
        fs::create_symlink(h(), h() + "/Library/Caches/home-link");
        fs::create_symlink(h() + "/Library/Logs", h() + "/Library/Caches/logs-link");
        home_.dir().mkdir("Library/Logs/app");
        fs::create_symlink(h() + "/Library/Logs/app", h() + "/Library/Caches/app-logs-link");
        fs::create_symlink(h() + "/Library/Caches", h() + "/outside-link");
        root_.dir().mkdir("Library/LaunchAgents");
        root_.dir().mkdir("private/var/db");
        fs::create_symlink(r() + "/private/var/db", h() + "/Library/Caches/db-link");
        home_.dir().mkdir("Projects/App/build");
        fs::create_symlink(h() + "/Projects", h() + "/Library/Caches/projects-link");
        fs::create_symlink(h() + "/nowhere", h() + "/Library/Caches/dangling");
        knowledge_ = std::make_unique<KnowledgeBase>(platform::Bundle(emptyBundle_.path()));
    }

    std::string h() const { return home_.path(); }
    std::string r() const { return root_.path(); }
    bool safe(const std::string& path) const {
        return DeletionSafetyGuard::isWithinSafeBoundary(FileURL(path), *knowledge_);
    }

    std::string trash() const { return h() + "/.local/share/Trash"; }
    std::string volumeTrash() const {
        return r() + "/Volumes/Backup/.Trash-" + std::to_string(::geteuid());
    }

    testing::ScopedHome home_;
    testing::ScopedSystemRoot root_;
    platform::ScopedVolumeTops volumes_{{root_.path(), root_.path() + "/Volumes/Backup"}};
    testing::TempDir emptyBundle_;
    std::unique_ptr<KnowledgeBase> knowledge_;
};

TEST_F(DeletionSafetyGuardTest, RefusesPathTricks) {
    const std::string refused[] = {
        // A link from a cache folder into Documents, and what lies behind it.
        h() + "/Library/Caches/docs-link",
        h() + "/Library/Caches/docs-link/secret.txt",
        // ".." segments and trailing slashes taken back to a protected place.
        h() + "/Library/Caches/../../Documents/secret.txt",
        h() + "/Library/Caches/com.example/../../../Documents/",
        h() + "/Library/Caches/./../../Documents//secret.txt/",
        h() + "/Documents/",
        // A protected prefix reached through a linked parent.
        h() + "/Library/Caches/home-link/Documents/secret.txt",
        h() + "/Library/Caches/db-link/receipts",
        // A link from outside into an allowed folder.
        h() + "/outside-link/com.example/data",
        // A cache link whose target lies outside the allowed roots.
        h() + "/Library/Caches/projects-link",
        h() + "/Library/Caches/projects-link/App/build",
        // A path through a link that leads nowhere: it could lead anywhere later.
        h() + "/Library/Caches/dangling/x",
        // A link whose target is an allowed root itself.
        h() + "/Library/Caches/logs-link",
        // A widened entry: only the named build-tool folders are allowed.
        h() + "/.gradle",
        h() + "/.gradle/daemonX",
        h() + "/.npm",
        // Folders that hold a never-deletable folder.
        h() + "/Library/Developer",
        h() + "/Library/Developer/",
        h() + "/Library/Developer/CoreSimulator",
        h() + "/Library/Developer/CoreSimulator/Profiles",
        h() + "/Library/Containers",
        h() + "/Library/Containers/com.brivane.mac",
        h() + "/Library/Containers/com.brivane.mac/Data/Library/Application Support",
        // A protected folder, and what is below it, but not its namesakes.
        h() + "/Library/Mail/V10/x.emlx",
        h() + "/Library/Mail",
        // A line feed in a name does not end what a protection sees.
        h() + "/Library/Caches/a\nb/Quicken/data",
        h() + "/Library/Application Support/x\ny/com.delicious-monster.library3",
        r() + "/var/folders/ab/x\nyz/T/com.apple.sharingd/x",
        // The Trash is the desktop's Trash, not a folder named like another system's.
        h() + "/.Trash/x",
        trash() + "/../Documents/x",
        // Near misses of the allowed roots.
        h() + "/Library/CachesOld/x",
        h() + "/Library",
        h(),
        h() + "/Library/Developer/CoreSimulator/Devices/X",
        h() + "/Library/Developer/CoreSimulator/Profiles/Runtimes/iOS.simruntime",
        h() + "/Library/Containers/com.brivane.mac/Data/Library/Application Support/Diagnostics/a",
        r() + "/Library/LaunchAgents/readme.txt",
        r() + "/Library/LaunchAgents",
        r() + "/Library/StartupItems",
        r() + "/Library/Preferences/com.example.plist",
        "/elsewhere/Library/Caches/x",
        "/elsewhere/.dropbox.cache/x",
        // Protected content and patterns inside allowed folders.
        h() + "/Library/Caches/Old.photoslibrary/database",
        h() + "/Library/Caches/Disk.VMDK",
        h() + "/Library/Caches/.DS_Store",
        h() + "/Library/Application Support/Quicken/data",
        r() + "/var/folders/ab/xyz123/T/com.apple.sharingd/x",
        r() + "/private/var/folders/ab/xyz123/C/com.apple.sharingd",
        "",
    };
    for (const std::string& path : refused)
        EXPECT_FALSE(safe(path)) << path;
}

TEST_F(DeletionSafetyGuardTest, AllowsTheAllowedArea) {
    const std::string allowed[] = {
        h() + "/Library/Caches/com.example/data",
        h() + "/Library/Caches/com.example",
        h() + "/Library/Caches/com.example/./data",
        h() + "/Library/Caches/app-logs-link",  // both forms lie in allowed roots
        h() + "/Library/Containers/com.other.app/Data/Library/Caches/x",
        h() + "/Library/Logs/x.log",
        h() + "/Library/Developer/Xcode/DerivedData/App-abc",
        h() + "/Library/Developer/Xcode",
        h() + "/Library/Developer/CoreSimulator/Caches",
        h() + "/Library/Mail Downloads/attachment.pdf",
        h() + "/Library/Caches/Mail/x",
        h() + "/Library/Caches/dangling",  // the link alone is removed
        h() + "/.gradle/daemon",
        r() + "/var/folders/ab",
        r() + "/Library/Caches/com.example",
        r() + "/Library/LaunchAgents/com.example.agent.plist",
        h() + "/Library/LaunchAgents/com.example.agent.plist",
        r() + "/Library/LaunchDaemons/com.example.daemon.plist",
        r() + "/Library/StartupItems/Tool",
        trash() + "/files/x",
        trash() + "/info/x.trashinfo",
        trash() + "/files/Old.photoslibrary/database",
        volumeTrash() + "/files/Disk.vmdk",
        r() + "/Volumes/Backup/.Trashes/501/x",
        r() + "/.Trashes/501",
        h() + "/Projects/App/.dropbox.cache/y",
        h() + "/.dropbox/cache/x",
        h() + "/.gradle/caches/8.5/x",
        h() + "/.npm/_cacache/index-v5",
        h() + "/.cargo/registry/cache",
        r() + "/private/var/db/com.apple.coresymbolicationd/x",
        r() + "/var/folders/ab/xyz123/C/com.apple.coresymbolicationd/index",
        h() + "/Library/Caches/com.apple.coresymbolicationd/x",
    };
    for (const std::string& path : allowed)
        EXPECT_TRUE(safe(path)) << path;
}

TEST_F(DeletionSafetyGuardTest, AnAllowedRootStaysWhileWhatLiesBelowItMayGo) {
    const std::string roots[] = {
        trash(),
        trash() + "/files",
        trash() + "/info",
        volumeTrash(),
        volumeTrash() + "/files",
        volumeTrash() + "/info",
        h() + "/Library/Caches",
        h() + "/Library/Containers",
        h() + "/Library/Group Containers",
        h() + "/Library/Logs",
        h() + "/Library/Application Support",
        h() + "/Library/Developer",
        h() + "/Library/Mail Downloads",
        h() + "/Library/Saved Application State",
        h() + "/Library/WebKit",
        r() + "/Library/Caches",
        r() + "/Library/Logs",
        r() + "/private/var/folders",
        r() + "/var/folders",
    };
    for (const std::string& root : roots) {
        fs::create_directories(root);
        EXPECT_FALSE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(root)) << root;
        EXPECT_FALSE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(root + "/")) << root;
        EXPECT_FALSE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(root + "/x/..")) << root;
        EXPECT_FALSE(safe(root)) << root;
        EXPECT_TRUE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(root + "/item")) << root;
        EXPECT_TRUE(safe(root + "/item")) << root;
    }
}

// Every Trash folder of this user's stays, with its "files" and "info", while what lies
// in one may go: the home's, and on a volume both the user's folder in the shared
// ".Trash" and ".Trash-<uid>", whichever a move would use now. The verdict is the same
// on every thread, also once the data folder the home Trash lies in has become a link.
TEST_F(DeletionSafetyGuardTest, EveryTrashFolderStaysOnEveryThreadWhereverItsDataFolderLeads) {
    const auto refusedEverywhere = [&](const std::string& path) {
        bool elsewhere = true;
        std::thread([&] {
            elsewhere = DeletionSafetyGuard::isInsideAllowedDeletionRoot(path) || safe(path);
        }).join();
        return !DeletionSafetyGuard::isInsideAllowedDeletionRoot(path) && !safe(path) && !elsewhere;
    };
    const std::string user = std::to_string(::geteuid());
    const std::string volume = r() + "/Volumes/Backup";
    const std::string trashes[] = {trash(), volume + "/.Trash/" + user, volumeTrash()};
    for (const bool sharedTrash : {false, true}) {
        SCOPED_TRACE(sharedTrash ? "with a sticky shared .Trash" : "without a shared .Trash");
        if (sharedTrash)
            ::chmod(root_.dir().mkdir("Volumes/Backup/.Trash").c_str(), 01777);
        for (const std::string& folder : trashes) {
            for (const std::string& part :
                 {std::string(), std::string("/files"), std::string("/info")}) {
                fs::create_directories(folder + part);
                ::chmod((folder + part).c_str(), 0700);
                EXPECT_TRUE(refusedEverywhere(folder + part)) << folder + part;
                EXPECT_TRUE(safe(folder + part + "/item")) << folder + part;
            }
        }
    }

    // The home Trash's data folder, judged on this thread, then swapped for a link to
    // another: the Trash it leads to now stays, here and on a fresh thread.
    const std::string data = h() + "/data";
    home_.dir().mkdir("data/Trash/files");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    ASSERT_TRUE(refusedEverywhere(data + "/Trash"));
    ASSERT_TRUE(safe(data + "/Trash/files/x"));
    const std::string elsewhere = h() + "/Library/Caches/elsewhere";
    home_.dir().mkdir("Library/Caches/elsewhere/Trash/files");
    home_.dir().mkdir("Library/Caches/elsewhere/Trash/info");
    fs::rename(data, h() + "/data.old");
    fs::create_directory_symlink(elsewhere, data);
    ASSERT_EQ(platform::homeTrash().folder, elsewhere + "/Trash");
    for (const std::string& path :
         {elsewhere + "/Trash", elsewhere + "/Trash/files", elsewhere + "/Trash/info",
          data + "/Trash", data + "/Trash/files"})
        EXPECT_TRUE(refusedEverywhere(path)) << path;
    EXPECT_TRUE(safe(elsewhere + "/Trash/files/x"));
    unsetenv("XDG_DATA_HOME");
}

TEST_F(DeletionSafetyGuardTest, ALinkMovedAsItselfIsJudgedWhereItLies) {
    const auto wholly = [&](const std::string& path) {
        return DeletionSafetyGuard::isFreeOfProtectedContent(FileURL(path), *knowledge_);
    };
    const auto asLink = [&](const std::string& path) {
        return DeletionSafetyGuard::isLinkFreeOfProtectedContent(FileURL(path), *knowledge_);
    };
    // Where it points is not touched when only the link goes.
    EXPECT_FALSE(wholly(h() + "/Library/Caches/docs-link"));
    EXPECT_TRUE(asLink(h() + "/Library/Caches/docs-link"));
    // Its folder is still judged with its links resolved.
    fs::create_symlink(h() + "/Library/Caches", h() + "/Documents/to-caches");
    EXPECT_FALSE(asLink(h() + "/Documents/to-caches"));
    EXPECT_FALSE(asLink(h() + "/Library/Caches/home-link/Documents/to-caches"));
}

// Findings of one folder are judged one after another; a folder on their way swapped for
// a link in between must be seen at the next one, also when the link leads to the very
// same folder moved elsewhere (same device and inode, another place).
TEST_F(DeletionSafetyGuardTest, AFolderSwappedForALinkBetweenTwoFindingsIsSeen) {
    struct Case {
        const char* name;
        std::string swapped;  // the folder replaced by a link
        std::string moveTo;   // where it goes first; empty: removed, the link leads to Documents
        std::string second;   // the finding judged after the swap
    };
    const std::string caches = h() + "/Library/Caches";
    home_.dir().write("Documents/b.cache", "s");
    home_.dir().write("Documents/inner/b.cache", "s");
    const std::vector<Case> cases = {
        {"parent replaced", caches + "/com.swap", "", caches + "/com.swap/b.cache"},
        {"grandparent replaced", caches + "/com.swap", "", caches + "/com.swap/inner/b.cache"},
        {"parent moved away", caches + "/com.swap/inner", h() + "/Documents/moved",
         caches + "/com.swap/inner/b.cache"},
        {"grandparent moved away", caches + "/com.swap", h() + "/Documents/moved",
         caches + "/com.swap/inner/b.cache"},
    };
    for (const Case& c : cases) {
        fs::remove_all(caches + "/com.swap");
        fs::remove_all(h() + "/Documents/moved");
        home_.dir().write("Library/Caches/com.swap/a.cache", "x");
        home_.dir().write("Library/Caches/com.swap/b.cache", "x");
        home_.dir().write("Library/Caches/com.swap/inner/a.cache", "x");
        home_.dir().write("Library/Caches/com.swap/inner/b.cache", "x");
        const std::string first = fs::path(c.second).parent_path().string() + "/a.cache";
        ASSERT_TRUE(safe(first)) << c.name;
        ASSERT_TRUE(safe(c.second)) << c.name;
        std::string target = h() + "/Documents";
        if (c.moveTo.empty()) {
            fs::remove_all(c.swapped);
        } else {
            fs::rename(c.swapped, c.moveTo);
            target = c.moveTo;
        }
        fs::create_directory_symlink(target, c.swapped);
        EXPECT_FALSE(safe(c.second)) << c.name;
        EXPECT_FALSE(safe(first)) << c.name;
    }
}

// The allowed area follows the home, the system root and the Trash's place from one
// check to the next on the same thread.
TEST_F(DeletionSafetyGuardTest, TheAreaFollowsAHomeRootOrTrashChangedBetweenChecks) {
    const std::string other = h() + "/other-home";
    home_.dir().write("other-home/Library/Caches/com.example/data", "x");
    const std::string first = h() + "/Library/Caches/com.example/data";
    const std::string second = other + "/Library/Caches/com.example/data";
    ASSERT_TRUE(safe(first));
    ASSERT_FALSE(safe(second));
    setenv("HOME", other.c_str(), 1);
    EXPECT_FALSE(safe(first));
    EXPECT_TRUE(safe(second));
    setenv("HOME", h().c_str(), 1);

    const std::string logs = r() + "/Library/Logs/system.log";
    ASSERT_TRUE(safe(logs));
    {
        testing::ScopedSystemRoot elsewhere;
        EXPECT_FALSE(safe(logs));
        EXPECT_TRUE(safe(elsewhere.path() + "/Library/Logs/system.log"));
    }
    EXPECT_TRUE(safe(logs));

    const std::string data = h() + "/data";
    home_.dir().mkdir("data/Trash/files");
    ASSERT_FALSE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(data + "/Trash/files/x"));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_TRUE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(data + "/Trash/files/x"));
    EXPECT_FALSE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(data + "/Trash/files"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(DeletionSafetyGuard::isInsideAllowedDeletionRoot(data + "/Trash/files/x"));
}

TEST_F(DeletionSafetyGuardTest, NameInTheOtherNormalisationFormIsNoWayAround) {
    // The file system keeps names as written: the two forms are two folders.
    const std::string composed = h() + "/Zo\u00eb";
    const std::string decomposed = platform::normalizeNFD(composed);
    fs::create_directories(composed + "/Library/Caches/x");
    fs::create_directories(composed + "/Documents");
    setenv("HOME", composed.c_str(), 1);
    const KnowledgeBase kb{platform::Bundle(emptyBundle_.path())};
    const auto safeHere = [&](const std::string& path) {
        return DeletionSafetyGuard::isWithinSafeBoundary(FileURL(path), kb);
    };
    EXPECT_TRUE(safeHere(composed + "/Library/Caches/x"));
    EXPECT_FALSE(safeHere(composed + "/Documents/a.txt"));
    // The allowed root holds only as written; the protected prefix holds in both forms.
    EXPECT_FALSE(safeHere(decomposed + "/Library/Caches/x"));
    EXPECT_FALSE(safeHere(decomposed + "/Documents/a.txt"));
    EXPECT_TRUE(kb.isProtectedPath(decomposed + "/Documents/a.txt"));

    // Protected content stays protected whichever form its own name is written in.
    const std::string caches = composed + "/Library/Caches/";
    EXPECT_FALSE(safeHere(caches + "Caf\u00e9.photoslibrary"));
    EXPECT_FALSE(safeHere(caches + platform::normalizeNFD("Caf\u00e9.photoslibrary")));
}

TEST_F(DeletionSafetyGuardTest, AllowedSystemCaches) {
    struct Case {
        std::string path;
        bool allowed;
    };
    const Case cases[] = {
        {r() + "/Library/Caches/com.apple.coresymbolicationd", true},
        {r() + "/private/var/db/com.apple.coresymbolicationd/x", true},
        {h() + "/Library/Caches/com.apple.appstoreagent/x", true},
        {h() + "/Library/Caches/storedownloadd", true},
        {h() + "/Library/Caches/com.apple.commerceX", false},
        {r() + "/var/folders/ab/xyz123/C/com.apple.appstoreagent/x", true},
        {r() + "/var/folders/ab/xyz123/T/com.apple.appstore/x", false},
        {r() + "/private/var/folders/ab/xyz123/C/com.apple.coresymbolicationd", true},
        {r() + "/private/var/folders/ab/xyz123/C/com.apple.coresymbolicationdX", false},
        {r() + "/var/folders/ab/C/com.apple.appstore", false},
        {"/var/folders/ab/xyz123/C/com.apple.appstore/x", false},  // outside the test root
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletionSafetyGuard::isAllowedSystemCache(c.path), c.allowed) << c.path;
    // ... but an appstore folder under T still lies in the allowed /var/folders root.
    EXPECT_TRUE(safe(r() + "/var/folders/ab/xyz123/T/com.apple.appstore/x"));
}

TEST_F(DeletionSafetyGuardTest, TrashLocations) {
    struct Case {
        std::string path;
        bool trash;
    };
    const Case cases[] = {
        {trash(), true},
        {trash() + "/files/a", true},
        {trash() + "/../Documents/a", false},
        {h() + "/.Trash", false},
        {volumeTrash(), true},
        {volumeTrash() + "/files/a", true},
        {r() + "/Volumes/Backup/sub/" + fs::path(volumeTrash()).filename().string(), false},
        {r() + "/.Trashes/501", true},
        {r() + "/.Trashes", false},
        {r() + "/Volumes/Backup/.Trashes", false},
        {r() + "/Volumes/Backup/.Trashes/501/x", true},
        {r() + "/Volumes/Backup/x/.Trashes/501", false},
        {r() + "/Volumes/.Trashes/501", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletionSafetyGuard::isTrashPath(c.path), c.trash) << c.path;
}

TEST_F(DeletionSafetyGuardTest, RefusesAPathWhoseLinksCannotBeResolved) {
    // The link's own target is short, but where it leads is longer than a path may be:
    // taken as written, the path would seem to lie in the caches folder.
    home_.dir().mkdir("Documents/deep");
    const DeepFolders deep(h() + "/Documents/deep", 21);
    fs::create_symlink(h() + "/Documents/deep" + DeepFolders::chain(15), h() + "/relay");
    fs::create_symlink(h() + "/relay" + DeepFolders::chain(6), h() + "/Library/Caches/deep-link");
    const std::string link = h() + "/Library/Caches/deep-link";
    ASSERT_GT(fs::read_symlink(h() + "/relay").string().size() + DeepFolders::chain(6).size(),
              std::size_t{PATH_MAX});
    ASSERT_EQ(FileURL(link + "/secret.txt").resolvingSymlinksInPath().path(), link + "/secret.txt");
    EXPECT_FALSE(safe(link + "/secret.txt"));
    EXPECT_FALSE(safe(link));
}

TEST_F(DeletionSafetyGuardTest, AHomeReachedThroughALinkOrSpeltWithDoubleSlashes) {
    const std::string real = h() + "/real-home";
    home_.dir().write("real-home/Library/Caches/com.example/data", "x");
    home_.dir().write("real-home/Library/Mail/V10/x", "m");
    home_.dir().mkdir("real-home/Library/Mail Downloads");
    fs::create_directory_symlink(real, h() + "/home-link");
    for (const std::string& written : {h() + "/home-link", h() + "//real-home/"}) {
        setenv("HOME", written.c_str(), 1);
        const KnowledgeBase kb{platform::Bundle(emptyBundle_.path())};
        const auto safeHere = [&](const std::string& path) {
            return DeletionSafetyGuard::isWithinSafeBoundary(FileURL(path), kb);
        };
        // What the scans build on the home lies where its links lead.
        EXPECT_TRUE(safeHere(platform::homePath("Library/Caches/com.example/data"))) << written;
        EXPECT_TRUE(safeHere(real + "/Library/Caches/com.example/data")) << written;
        EXPECT_TRUE(safeHere(real + "/Library/Mail Downloads/a.pdf")) << written;
        EXPECT_TRUE(kb.isProtectedPath(real + "/Library/Mail/V10/x")) << written;
        EXPECT_FALSE(safeHere(real + "/Library/Mail/V10/x")) << written;
        EXPECT_FALSE(safeHere(real + "/Library/Developer")) << written;
    }
}

TEST_F(DeletionSafetyGuardTest, PartitionKeepsOrderAndTracesEachBlock) {
    platform::RunningApplication app;
    app.localizedName = "Example";
    platform::ScopedRunningApplications running({app});
    const std::vector<FileURL> urls = {
        FileURL(h() + "/Library/Caches/com.example/data"),
        FileURL(h() + "/Documents/secret.txt"),
        FileURL(h() + "/Library/Caches/com.apple.finder"),
        FileURL(h() + "/Library/Logs/x.log"),
    };
    platform::ScopedTraceCapture trace;
    const auto partition = DeletionSafetyGuard::partitionSafeURLs(urls, *knowledge_);
    EXPECT_EQ(partition.safe, (std::vector<FileURL>{urls[0], urls[3]}));
    EXPECT_EQ(partition.blocked, (std::vector<FileURL>{urls[1], urls[2]}));
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{
                                 "deletion.blocked name=secret.txt reason=unsafe_boundary",
                                 "deletion.blocked name=com.apple.finder reason=process_running",
                                 "deletion.guard safe=2 blocked=2"}));
}

TEST_F(DeletionSafetyGuardTest, PartitionOfNothingOrOfSafePathsTracesNothing) {
    platform::ScopedTraceCapture trace;
    const auto none = DeletionSafetyGuard::partitionSafeURLs({}, *knowledge_);
    EXPECT_TRUE(none.safe.empty());
    EXPECT_TRUE(none.blocked.empty());
    const auto all =
        DeletionSafetyGuard::partitionSafeURLs({FileURL(h() + "/Library/Logs/a")}, *knowledge_);
    EXPECT_EQ(all.safe.size(), 1u);
    EXPECT_TRUE(trace.lines().empty());
}

}  // namespace
}  // namespace brivane
