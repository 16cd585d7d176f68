#include "platform/fs/trash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "platform/core/clock.h"
#include "platform/scoped_mount.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::string localDate(WallTime when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

ExpectedEntry entryOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return ExpectedEntry{status.st_dev, status.st_ino};
}

void writeAt(const std::string& path, const std::string& contents) {
    std::ofstream(path) << contents;
}

// Gives a file the times it would have had if written at `when`.
void setAge(const std::string& path, WallTime when) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000},
                               {nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string ownVolumeTrash() {
    return ".Trash-" + std::to_string(::geteuid());
}

class TrashTest : public ::testing::Test {
  protected:
    std::string h() const { return home_.path(); }
    std::string trash() const { return h() + "/.local/share/Trash"; }

    // Moves the item, as examined now, while its name is exchanged with `swap` just
    // before the rename; `puttingBack` runs as what went in its place is put back.
    static TrashResult moveWhileExchanged(const std::string& item, const std::string& swap,
                                          const std::function<void()>& puttingBack = {}) {
        const ExpectedEntry examined = entryOf(item);
        const ScopedTrashMoveHook hook([&](TrashMoveStage stage, const std::string&) {
            if (stage == TrashMoveStage::beforeRename) {
                ASSERT_EQ(
                    ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE),
                    0);
            } else if (stage == TrashMoveStage::beforePuttingBack && puttingBack) {
                puttingBack();
            }
        });
        return moveToTrash(item, examined);
    }

    testing::ScopedHome home_;
    ManualClock clock_{WallTime{} + std::chrono::hours(24 * 365 * 54)};
    ClockOverride clockOverride_{[this] { return clock_.wall(); }, nullptr};
};

TEST_F(TrashTest, HomeTrashLiesInTheDataFolder) {
    EXPECT_EQ(homeTrash(), (TrashLocation{trash(), trash() + "/files", trash() + "/info", ""}));
    setenv("XDG_DATA_HOME", (h() + "//data/").c_str(), 1);
    EXPECT_EQ(homeTrash().folder, h() + "/data/Trash");
    // Only an absolute data folder counts.
    setenv("XDG_DATA_HOME", "data", 1);
    EXPECT_EQ(homeTrash().folder, trash());
    EXPECT_EQ(volumeTrash("/media/usb/").folder, "/media/usb/" + ownVolumeTrash());
    EXPECT_EQ(volumeTrash("/media/usb").topdir, "/media/usb");
}

TEST_F(TrashTest, MoveRecordsWhereTheItemCameFromAndNeverOverwrites) {
    const std::string first = home_.dir().write("My Docs/r\u00e9sum\u00e9 100%.txt", "one");
    const TrashResult moved = moveToTrash(first);
    ASSERT_TRUE(moved.succeeded()) << moved.error;
    EXPECT_EQ(moved.trashedPath, trash() + "/files/r\u00e9sum\u00e9 100%.txt");
    EXPECT_EQ(moved.infoPath, trash() + "/info/r\u00e9sum\u00e9 100%.txt.trashinfo");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(testing::readFile(moved.trashedPath), "one");
    EXPECT_EQ(testing::readFile(moved.infoPath),
              "[Trash Info]\nPath=" + h() + "/My%20Docs/r%C3%A9sum%C3%A9%20100%25.txt\n" +
                  "DeletionDate=" + localDate(clock_.wall()) + "\n");
    // Everything the move made is private.
    for (const std::string& folder : {trash(), trash() + "/files", trash() + "/info"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;

    // A second item of that name, a name held only by an info file, and one held only by
    // a left-over item are all passed over.
    home_.dir().write(".local/share/Trash/info/r\u00e9sum\u00e9 100% 2.txt.trashinfo", "kept");
    home_.dir().write(".local/share/Trash/files/r\u00e9sum\u00e9 100% 3.txt", "kept");
    const std::string second = home_.dir().write("My Docs/r\u00e9sum\u00e9 100%.txt", "two");
    const TrashResult again = moveToTrash(second);
    ASSERT_TRUE(again.succeeded()) << again.error;
    EXPECT_EQ(again.trashedPath, trash() + "/files/r\u00e9sum\u00e9 100% 4.txt");
    EXPECT_EQ(testing::readFile(again.trashedPath), "two");
    EXPECT_EQ(testing::readFile(moved.trashedPath), "one");
    EXPECT_EQ(testing::readFile(trash() + "/info/r\u00e9sum\u00e9 100% 2.txt.trashinfo"), "kept");
    EXPECT_FALSE(fs::exists(trash() + "/info/r\u00e9sum\u00e9 100% 3.txt.trashinfo"));
}

TEST_F(TrashTest, AHomeReachedThroughALinkStillHasItsFilesMoved) {
    // As where /home leads to /var/home: the link is on the way to the home, not in it.
    const std::string real = home_.dir().mkdir("var/home/user");
    const std::string linked = h() + "/user";
    fs::create_symlink(real, linked);
    setenv("HOME", linked.c_str(), 1);
    const std::string item = home_.dir().write("var/home/user/Library/Caches/x.bin", "x");
    const TrashResult moved = moveToTrash(linked + "/Library/Caches/x.bin", entryOf(item));
    ASSERT_TRUE(moved.succeeded()) << moved.error;
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(testing::readFile(real + "/.local/share/Trash/files/x.bin"), "x");
    // Below the home, a link is still refused.
    fs::create_directories(real + "/Library/Caches/folder");
    home_.dir().write("var/home/user/Documents/y.bin", "y");
    fs::remove_all(real + "/Library/Caches/folder");
    fs::create_symlink(real + "/Documents", real + "/Library/Caches/folder");
    EXPECT_FALSE(moveToTrash(linked + "/Library/Caches/folder/y.bin").succeeded());
    EXPECT_TRUE(fs::exists(real + "/Documents/y.bin"));
}

TEST_F(TrashTest, LinksAreMovedThemselvesAndLongNamesAreCutToFit) {
    const std::string target = home_.dir().write("Documents/keep.txt", "k");
    fs::create_symlink(target, h() + "/link");
    const TrashResult link = moveToTrash(h() + "/link");
    ASSERT_TRUE(link.succeeded()) << link.error;
    EXPECT_TRUE(fs::is_symlink(link.trashedPath));
    EXPECT_EQ(testing::readFile(target), "k");

    // The item's name may take all 255 bytes; its info file's name must fit as well.
    const std::string longName = std::string(239, 'a') + "\u00e9\u00e9\u00e9.data";
    ASSERT_EQ(longName.size(), 250u);
    const TrashResult cut = moveToTrash(home_.dir().write(longName, "x"));
    ASSERT_TRUE(cut.succeeded()) << cut.error;
    const std::string trashedName = fs::path(cut.trashedPath).filename().string();
    // Cut at a character boundary, the extension kept.
    EXPECT_EQ(trashedName, std::string(239, 'a') + ".data");
    EXPECT_NE(testing::readFile(cut.infoPath)
                  .find("Path=" + h() + "/" + std::string(239, 'a') + "%C3%A9%C3%A9%C3%A9.data\n"),
              std::string::npos);
}

TEST_F(TrashTest, RefusesWhatItCannotMoveSafelyAndLeavesTheItem) {
    const std::string item = home_.dir().write("Documents/a.txt", "a");
    EXPECT_FALSE(moveToTrash("Documents/a.txt").succeeded());
    EXPECT_FALSE(moveToTrash(h() + "/Documents/missing.txt").succeeded());
    EXPECT_EQ(moveToTrash("/").succeeded(), false);
    // The home holds the Trash.
    EXPECT_FALSE(moveToTrash(h()).succeeded());

    // A Trash that is a link, or a Trash others may write to, is not used.
    const std::string elsewhere = home_.dir().mkdir("elsewhere");
    home_.dir().mkdir(".local/share");
    fs::create_directory_symlink(elsewhere, trash());
    const TrashResult linked = moveToTrash(item);
    EXPECT_FALSE(linked.succeeded());
    EXPECT_NE(linked.error.find("link"), std::string::npos) << linked.error;
    fs::remove(trash());
    home_.dir().mkdir(".local/share/Trash");
    ::chmod(trash().c_str(), 0777);
    EXPECT_FALSE(moveToTrash(item).succeeded());
    ::chmod(trash().c_str(), 0700);
    fs::create_directory_symlink(elsewhere, trash() + "/files");
    EXPECT_FALSE(moveToTrash(item).succeeded());
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(testing::readFile(item), "a");
    fs::remove(trash() + "/files");

    // Once moved, an item is in the Trash and is not moved again.
    const TrashResult moved = moveToTrash(item);
    ASSERT_TRUE(moved.succeeded()) << moved.error;
    EXPECT_FALSE(moveToTrash(moved.trashedPath).succeeded());
    EXPECT_TRUE(fs::exists(moved.trashedPath));
}

// A cache folder holding x.bin, and the user's own x.bin in Documents: what a folder
// swapped for a link to Documents would send to the Trash in the cache file's place.
class TrashSwapTest : public TrashTest {
  protected:
    void SetUp() override {
        home_.dir().write("Documents/x.bin", "mine");
        home_.dir().mkdir("Library/Caches/x");
    }
    std::string folder() const { return h() + "/Library/Caches/x"; }
    std::string item() const { return folder() + "/x.bin"; }
    std::string victim() const { return h() + "/Documents/x.bin"; }
    bool victimStays() const {
        return fs::exists(victim()) && testing::readFile(victim()) == "mine";
    }
    void swapFolderForLink() const {
        fs::rename(folder(), folder() + ".away");
        fs::create_directory_symlink(h() + "/Documents", folder());
    }
    void swapBack() const {
        fs::remove(folder());
        fs::rename(folder() + ".away", folder());
    }
};

TEST_F(TrashSwapTest, AFolderSwappedForALinkAfterTheCheckSendsNothingElseToTheTrash) {
    // Before the folder is opened: the link on the way is refused, with or without the
    // checked identity.
    for (const bool withIdentity : {true, false}) {
        home_.dir().write("Library/Caches/x/x.bin", "junk");
        const std::optional<ExpectedEntry> checked =
            withIdentity ? std::optional(entryOf(item())) : std::nullopt;
        TrashResult result;
        {
            const ScopedTrashMoveHook hook([&](TrashMoveStage stage, const std::string&) {
                if (stage == TrashMoveStage::beforeOpeningFolder)
                    swapFolderForLink();
            });
            result = moveToTrash(item(), checked);
        }
        EXPECT_FALSE(result.succeeded()) << withIdentity;
        EXPECT_TRUE(result.changedAfterCheck) << result.error;
        EXPECT_NE(result.error.find("changed after it was checked"), std::string::npos)
            << result.error;
        EXPECT_TRUE(victimStays()) << withIdentity;
        swapBack();
        EXPECT_EQ(testing::readFile(item()), "junk");
        fs::remove(item());
    }

    // Once the folder is open the swap no longer reaches the move: the file that was
    // checked goes, from the folder it was checked in.
    home_.dir().write("Library/Caches/x/x.bin", "junk");
    const ScopedTrashMoveHook hook([&](TrashMoveStage stage, const std::string&) {
        if (stage == TrashMoveStage::beforeRename)
            swapFolderForLink();
    });
    const TrashResult moved = moveToTrash(item(), entryOf(item()));
    ASSERT_TRUE(moved.succeeded()) << moved.error;
    EXPECT_EQ(testing::readFile(moved.trashedPath), "junk");
    EXPECT_TRUE(victimStays());
    EXPECT_FALSE(fs::exists(folder() + ".away/x.bin"));
}

TEST_F(TrashSwapTest, AnotherFileUnderTheCheckedNameIsRefused) {
    // A real folder put where the checked one was: no link anywhere, so only the
    // checked identity tells the user's file from the cache file.
    home_.dir().write("Library/Caches/x/x.bin", "junk");
    const ExpectedEntry checked = entryOf(item());
    const ScopedTrashMoveHook hook([&](TrashMoveStage stage, const std::string&) {
        if (stage == TrashMoveStage::beforeOpeningFolder) {
            fs::rename(folder(), folder() + ".away");
            fs::rename(h() + "/Documents", folder());
        }
    });
    const TrashResult result = moveToTrash(item(), checked);
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(result.changedAfterCheck) << result.error;
    EXPECT_EQ(testing::readFile(item()), "mine");
    EXPECT_EQ(testing::readFile(folder() + ".away/x.bin"), "junk");
    // Refused before the Trash was even made.
    EXPECT_FALSE(fs::exists(trash()));
}

// No seam: a thread flips the folder between itself and a link to Documents while
// moves run, in bounded rounds. Whatever the interleaving, only the checked cache file
// may ever reach the Trash.
TEST_F(TrashSwapTest, AFolderFlippingToALinkDuringMovesNeverMovesTheUsersFile) {
    constexpr int kRounds = 2000;
    // Follows the real folder wherever the flipping renames it.
    const int real = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop.load()) {
            std::error_code ignored;
            fs::rename(folder(), folder() + ".away", ignored);
            fs::create_directory_symlink(h() + "/Documents", folder(), ignored);
            fs::remove(folder(), ignored);
            fs::rename(folder() + ".away", folder(), ignored);
        }
    });
    int victimMoves = 0;
    int moved = 0;
    int wrongFileMoved = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int made = ::openat(real, "x.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(made, 0);
        ASSERT_EQ(::write(made, "junk", 4), 4);
        struct stat status {};
        ASSERT_EQ(::fstat(made, &status), 0);
        ::close(made);
        const TrashResult result = moveToTrash(item(), ExpectedEntry{status.st_dev, status.st_ino});
        if (result.succeeded()) {
            ++moved;
            if (testing::readFile(result.trashedPath) != "junk")
                ++wrongFileMoved;
            fs::remove(result.trashedPath);
            fs::remove(result.infoPath);
        }
        if (!victimStays()) {
            ++victimMoves;
            home_.dir().write("Documents/x.bin", "mine");
        }
    }
    stop = true;
    flipper.join();
    ::close(real);
    EXPECT_EQ(victimMoves, 0) << "the user's file was moved in " << victimMoves << " of " << kRounds
                              << " rounds";
    EXPECT_EQ(wrongFileMoved, 0);
    RecordProperty("rounds", kRounds);
    RecordProperty("moved", moved);
    RecordProperty("victimMoves", victimMoves);
}

TEST_F(TrashTest, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
    const testing::TempDir volume;
    const ScopedVolumeTops tops({volume.path()});
    const std::string item = volume.write("Projects/build.log", "b");
    const std::string volumeFolder = volume.path() + "/" + ownVolumeTrash();
    EXPECT_EQ(trashFor(item), volumeTrash(volume.path()));
    EXPECT_EQ(trashFor(h() + "/x"), homeTrash());

    const TrashResult moved = moveToTrash(item);
    ASSERT_TRUE(moved.succeeded()) << moved.error;
    EXPECT_EQ(moved.trashedPath, volumeFolder + "/files/build.log");
    EXPECT_EQ(modeOf(volumeFolder), 0700u);
    // Named relative to the volume's top, so it can be put back wherever it is mounted.
    EXPECT_NE(testing::readFile(moved.infoPath).find("\nPath=Projects/build.log\n"),
              std::string::npos);
    EXPECT_EQ(trashFolders(), (std::vector<TrashLocation>{volumeTrash(volume.path())}));
    home_.dir().mkdir(".local/share/Trash");
    EXPECT_EQ(trashFolders(),
              (std::vector<TrashLocation>{homeTrash(), volumeTrash(volume.path())}));

    // A volume Trash that is not a folder of this user's is refused; nothing is copied.
    fs::remove_all(volumeFolder);
    fs::create_directory_symlink(h(), volumeFolder);
    const std::string other = volume.write("other.txt", "o");
    EXPECT_FALSE(moveToTrash(other).succeeded());
    fs::remove(volumeFolder);
    volume.write(ownVolumeTrash(), "a file");
    EXPECT_FALSE(moveToTrash(other).succeeded());
    EXPECT_EQ(testing::readFile(other), "o");
    EXPECT_FALSE(fs::exists(h() + "/.local/share/Trash/files/other.txt"));
}

TEST_F(TrashTest, AnItemThatCannotBeRenamedIntoItsTrashIsNotCopied) {
    // A folder on another file system than the home, which the volume tops do not know.
    struct stat tmp {};
    struct stat shm {};
    if (::stat(h().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to try";
    std::string folder = "/dev/shm/brivane-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string item = folder + "/a.txt";
    std::FILE* file = std::fopen(item.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const ScopedVolumeTops tops({});
    const TrashResult result = moveToTrash(item);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.errorNumber, EXDEV);
    EXPECT_TRUE(fs::exists(item));
    EXPECT_TRUE(fs::is_empty(trash() + "/files"));
    EXPECT_TRUE(fs::is_empty(trash() + "/info"));
    fs::remove_all(folder);
}

TEST_F(TrashTest, RecognisesTrashFoldersOnlyWhereTheyBelong) {
    const ScopedVolumeTops tops({"/media/usb", "/Volumes/Backup"});
    const std::string own = ownVolumeTrash();
    const std::string otherUser = ".Trash-" + std::to_string(::geteuid() + 1);
    const struct {
        std::string path;
        bool inTrash;
    } cases[] = {
        {trash(), true},
        {trash() + "/files/a", true},
        {trash() + "/../Trash-old/a", false},
        {trash() + "Old/a", false},
        {h() + "/.Trash/a", false},
        {"/media/usb/" + own + "/files/a", true},
        {"/media/usb/" + own, true},
        {"/media/usb//" + own + "/./info", true},
        {"/media/usb/" + otherUser + "/files/a", false},
        {"/media/usb/" + own + "0/files/a", false},
        {"/media/usb/.Trash-/files/a", false},
        {"/media/usb/.Trashy/" + std::to_string(::geteuid()) + "/files/a", false},
        {"/media/usb/sub/" + own + "/files/a", false},
        {"/" + own + "/files/a", true},
        {"/media/" + own + "/a", false},
        {"/.Trashes/501", true},
        {"/.Trashes", false},
        {"/Volumes/Backup/.Trashes/501/x", true},
        {"/Volumes/Backup/x/.Trashes/501", false},
        {"/Volumes/.Trashes/501", false},
        {"relative/.Trashes/501", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isInTrash(c.path), c.inTrash) << c.path;
}

TEST_F(TrashTest, RemovingATrashedItemRemovesItsRecordAndNothingOutside) {
    const std::string outside = home_.dir().write("Documents/keep/inner.txt", "k");
    home_.dir().write("Old/notes/a.txt", "a");
    const TrashResult folder = moveToTrash(h() + "/Old/notes");
    ASSERT_TRUE(folder.succeeded()) << folder.error;
    fs::create_directory_symlink(h() + "/Documents/keep", h() + "/keep-link");
    const TrashResult link = moveToTrash(h() + "/keep-link");
    ASSERT_TRUE(link.succeeded()) << link.error;

    // Through a trashed link nothing is removed.
    EXPECT_THROW(removeTrashed(link.trashedPath + "/inner.txt"), TrashError);
    EXPECT_THROW(removeTrashed(h() + "/Documents/keep/inner.txt"), TrashError);
    EXPECT_THROW(removeTrashed(trash() + "/files"), TrashError);
    EXPECT_THROW(removeTrashed(trash() + "/info/keep-link.trashinfo"), TrashError);
    removeTrashed(link.trashedPath);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.trashedPath)));
    EXPECT_FALSE(fs::exists(link.infoPath));
    EXPECT_EQ(testing::readFile(outside), "k");

    // Something inside a trashed folder has no record of its own; the folder keeps its.
    removeTrashed(folder.trashedPath + "/a.txt");
    EXPECT_TRUE(fs::exists(folder.infoPath));
    removeTrashed(folder.trashedPath);
    EXPECT_FALSE(fs::exists(folder.trashedPath));
    EXPECT_FALSE(fs::exists(folder.infoPath));
}

// The name is given to another entry between the check and the rename (exchanged with
// it, as its owner could): what lands in the Trash is not the file examined, so it goes
// back under its name and the examined file is left where the exchange put it.
TEST_F(TrashTest, AFileExchangedForTheExaminedOneIsPutBack) {
    struct Case {
        std::string name;
        std::function<void(const std::string& at)> make;
    };
    const std::string outside = home_.dir().write("Documents/other.txt", "other");
    const Case cases[] = {
        {"a link", [&](const std::string& at) { fs::create_symlink(outside, at); }},
        {"another file",
         [&](const std::string& at) {
             home_.dir().write(fs::relative(at, h()).string(), "another");
         }},
        {"a hard link", [&](const std::string& at) { fs::create_hard_link(outside, at); }},
        {"a folder", [&](const std::string& at) { fs::create_directories(at + "/inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string item = home_.dir().write("Library/Caches/app/item.cache", "examined");
        const std::string swap = h() + "/Library/Caches/app/swap";
        c.make(swap);
        const ExpectedEntry examined = entryOf(item);
        const ExpectedEntry other = entryOf(swap);
        const TrashResult result = moveWhileExchanged(item, swap);
        EXPECT_FALSE(result.succeeded());
        EXPECT_TRUE(result.changedAfterCheck);
        EXPECT_NE(result.error.find("changed since it was examined"), std::string::npos)
            << result.error;
        // Each entry lies where the exchange put it; the Trash holds nothing.
        EXPECT_EQ(entryOf(item).inode, other.inode);
        EXPECT_EQ(entryOf(swap).inode, examined.inode);
        EXPECT_TRUE(fs::is_empty(trash() + "/files"));
        EXPECT_TRUE(fs::is_empty(trash() + "/info"));
        EXPECT_EQ(testing::readFile(outside), "other");
        fs::remove_all(h() + "/Library/Caches/app");
    }
}

// The file that took the examined one's place went into the Trash; as it is put back,
// its name is taken again, or its folder is gone. It never stays in the Trash, never
// goes under a name someone could have chosen for it, and comes back under its own name
// whenever that is free, however long.
TEST_F(TrashTest, AFileThatTookTheExaminedOnesPlaceNeverStaysInTheTrash) {
    const std::string app = h() + "/Library/Caches/app";
    const std::string box = app + "/box";
    const std::string caches = h() + "/Library/Caches";
    constexpr uid_t kOwner = 4321;  // the other file's owner, where the case needs one
    struct Case {
        std::string name;
        std::string item;                             // the entry's name in the box
        std::function<void()> prepare;                // before the move
        std::function<void(const std::string&)> act;  // as it is put back; the examined file's path
        std::string folder;                           // where the other file comes back
        bool ownName;                                 // under its own name there
        bool needsRoot = false;
    };
    const std::string longName = std::string(248, 'n') + ".cache";
    ASSERT_EQ(longName.size(), 254u);
    const auto take = [&](const std::string& name) {
        return [=](const std::string&) { writeAt(box + "/" + name, "taker"); };
    };
    const auto removeFolders = [&](const std::vector<std::string>& folders) {
        return [=](const std::string& examined) {
            fs::rename(examined, caches + "/examined");
            for (const std::string& folder : folders)
                fs::remove(folder);
        };
    };
    const Case cases[] = {
        {"its own name free, 254 bytes long", longName, [] {}, [](const std::string&) {}, box,
         true},
        {"its name taken again", "item.cache", [] {}, take("item.cache"), box, false},
        {"its name and every numbered name after it taken", "item.cache",
         [&] {
             for (int n = 2; n <= 10'000; ++n)
                 writeAt(box + "/item " + std::to_string(n) + ".cache", "");
         },
         take("item.cache"), box, false},
        {"its folder removed", "item.cache", [] {}, removeFolders({box}), app, false},
        {"its folder and the one above removed", "item.cache", [] {}, removeFolders({box, app}),
         caches, false},
        {"its folder removed, the one above closed to its owner", "item.cache",
         [&] { ::chmod(app.c_str(), 0700); }, removeFolders({box}), caches, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": needs root to give a file away\n";
            continue;
        }
        // Every folder up to the home may be searched by the owner, as a home's are.
        ::chmod(h().c_str(), 0755);
        const std::string item =
            home_.dir().write(fs::relative(box, h()).string() + "/" + c.item, "examined");
        const std::string swap =
            home_.dir().write(fs::relative(box, h()).string() + "/swap", "the other file");
        if (c.needsRoot) {
            ASSERT_EQ(::chown(swap.c_str(), kOwner, kOwner), 0);
        }
        c.prepare();
        const ExpectedEntry examined = entryOf(item);
        const ExpectedEntry other = entryOf(swap);
        const TrashResult result = moveWhileExchanged(item, swap, [&] { c.act(swap); });
        EXPECT_FALSE(result.succeeded());
        EXPECT_TRUE(result.changedAfterCheck);
        EXPECT_TRUE(fs::is_empty(trash() + "/files"));
        EXPECT_TRUE(fs::is_empty(trash() + "/info"));
        // The other file lies in `folder`, under its name or one that is nobody's guess.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(c.folder)) {
            if (entryOf(entry.path()).inode == other.inode)
                found.push_back(entry.path().filename().string());
        }
        ASSERT_EQ(found.size(), 1u) << result.error;
        if (c.ownName) {
            EXPECT_EQ(found.front(), c.item);
            EXPECT_NE(result.error.find("was put back); it was not moved."), std::string::npos)
                << result.error;
        } else {
            const std::string stem = c.item.substr(0, c.item.rfind('.'));
            ASSERT_EQ(found.front().size(), stem.size() + 17 + 6) << found.front();
            EXPECT_TRUE(found.front().starts_with(stem + " ")) << found.front();
            EXPECT_TRUE(found.front().ends_with(".cache")) << found.front();
            EXPECT_EQ(found.front().find_first_not_of("0123456789abcdef", stem.size() + 1),
                      stem.size() + 17)
                << found.front();
            const std::string where = c.folder == box ? std::string() : " in " + c.folder;
            EXPECT_NE(result.error.find("was put back" + where + " as \"" + found.front() + "\")"),
                      std::string::npos)
                << result.error;
        }
        EXPECT_EQ(testing::readFile(c.folder + "/" + found.front()), "the other file");
        // The examined file was never touched.
        const std::string examinedNow = fs::exists(swap) ? swap : caches + "/examined";
        EXPECT_EQ(entryOf(examinedNow).inode, examined.inode);
        ::chmod(app.c_str(), 0755);
        fs::remove_all(app);
        fs::remove(caches + "/examined");
        for (const auto& entry : fs::directory_iterator(caches))
            fs::remove_all(entry.path());
    }
}

TEST_F(TrashTest, AMountPointIsLeftInPlaceAndSaysSo) {
    const std::string at = home_.dir().mkdir("Library/Caches/mounted");
    std::string why;
    const auto mount = testing::ScopedMount::tmpfs(at, why);
    if (!mount)
        GTEST_SKIP() << why;
    home_.dir().write("Library/Caches/mounted/data.bin", "on the tmpfs");
    const TrashResult result = moveToTrash(at, entryOf(at));
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.error, at + " is a mount point; it was left in place.");
    EXPECT_EQ(result.errorNumber, EBUSY);
    EXPECT_EQ(testing::readFile(at + "/data.bin"), "on the tmpfs");
    EXPECT_FALSE(fs::exists(at + "/" + ownVolumeTrash()));
    EXPECT_FALSE(fs::exists(trash() + "/files/mounted"));
}

// A folder with another file system mounted anywhere inside it stays where it is, whole,
// and the result names the mount: a move would carry the mount along, and whatever
// empties the Trash would then empty the other file system. Every kind of mount, one,
// three and six folders down.
TEST_F(TrashTest, AFolderHoldingAMountAtAnyDepthIsLeftInPlaceAndNamesIt) {
    enum class Kind { tmpfs, bind, readOnlyBind, fileBind, overlay };
    const std::pair<Kind, std::string> kinds[] = {{Kind::tmpfs, "a tmpfs"},
                                                  {Kind::bind, "a bind mount of a folder"},
                                                  {Kind::readOnlyBind, "a read-only bind mount"},
                                                  {Kind::fileBind, "a bind mount of a file"},
                                                  {Kind::overlay, "an overlay"}};
    const std::string depths[] = {"mnt", "a/b/mnt", "a/b/c/d/e/mnt"};
    const testing::TempDir outside;
    outside.write("shared/precious.txt", "keep");
    const std::string lone = outside.write("lone.txt", "a file of its own");
    outside.write("lower/base.txt", "the overlay's lower layer");
    // The overlay's upper layers on a tmpfs, which every file system here can overlay.
    const std::string layers = outside.mkdir("layers");
    std::string why;
    const auto layerDisk = testing::ScopedMount::tmpfs(layers, why);
    if (!layerDisk)
        GTEST_SKIP() << why;
    const std::string junk = h() + "/Library/Caches/junk";
    int made = 0;
    for (const auto& [kind, kindName] : kinds) {
        for (const std::string& depth : depths) {
            SCOPED_TRACE(kindName + " at junk/" + depth);
            home_.dir().write("Library/Caches/junk/top.log", "junk");
            const std::string at = junk + "/" + depth;
            std::unique_ptr<testing::ScopedMount> mount;
            std::string seen;  // a file on the mounted side, as it reads before the move
            if (kind == Kind::fileBind) {
                home_.dir().write("Library/Caches/junk/" + depth, "covered");
                mount = testing::ScopedMount::bind(lone, at, why);
                seen = at;
            } else {
                fs::create_directories(at);
                if (kind == Kind::tmpfs) {
                    mount = testing::ScopedMount::tmpfs(at, why);
                    if (mount)
                        home_.dir().write("Library/Caches/junk/" + depth + "/data.bin", "tmpfs");
                    seen = at + "/data.bin";
                } else if (kind == Kind::overlay) {
                    const std::string layer = layers + "/" + std::to_string(made);
                    fs::create_directories(layer + "/upper");
                    fs::create_directories(layer + "/work");
                    mount = testing::ScopedMount::overlay(outside / "lower", layer + "/upper",
                                                          layer + "/work", at, why);
                    seen = at + "/base.txt";
                } else {
                    mount = kind == Kind::bind
                                ? testing::ScopedMount::bind(outside / "shared", at, why)
                                : testing::ScopedMount::readOnlyBind(outside / "shared", at, why);
                    seen = at + "/precious.txt";
                }
            }
            if (!mount) {
                // Overlays are not available everywhere; every other kind is.
                EXPECT_EQ(kind, Kind::overlay) << why;
                std::cout << "[  SKIPPED ] " << kindName << ": " << why << "\n";
                fs::remove_all(junk);
                continue;
            }
            ++made;
            const std::string before = testing::readFile(seen);

            const TrashResult result = moveToTrash(junk, entryOf(junk));
            EXPECT_FALSE(result.succeeded());
            EXPECT_EQ(result.error, junk + " holds another file system mounted at " + at +
                                        "; it was left in place.");
            EXPECT_EQ(result.errorNumber, EBUSY);
            EXPECT_FALSE(result.changedAfterCheck);
            EXPECT_EQ(testing::readFile(junk + "/top.log"), "junk");
            EXPECT_EQ(testing::readFile(seen), before);
            EXPECT_FALSE(fs::exists(trash() + "/files/junk"));
            mount.reset();
            fs::remove_all(junk);
        }
    }
    EXPECT_GE(made, 12);

    // Two at once are both named; without them the folder moves.
    home_.dir().write("Library/Caches/junk/a/b/c/keep.txt", "k");
    fs::create_directories(junk + "/a/b/disk");
    fs::create_directories(junk + "/a/b/shared");
    {
        const auto disk = testing::ScopedMount::tmpfs(junk + "/a/b/disk", why);
        const auto shared =
            testing::ScopedMount::bind(outside / "shared", junk + "/a/b/shared", why);
        ASSERT_TRUE(disk && shared) << why;
        const TrashResult result = moveToTrash(junk);
        EXPECT_EQ(result.error, junk + " holds other file systems mounted at " + junk +
                                    "/a/b/disk, " + junk + "/a/b/shared; it was left in place.");
    }
    const TrashResult moved = moveToTrash(junk);
    ASSERT_TRUE(moved.succeeded()) << moved.error;
    EXPECT_EQ(testing::readFile(moved.trashedPath + "/a/b/c/keep.txt"), "k");
    EXPECT_EQ(testing::readFile(outside / "shared/precious.txt"), "keep");
}

// The folder reached through another mount of its own file system, where the mount
// inside it does not show: it is found by where it lies in that file system.
TEST_F(TrashTest, AMountInsideAFolderReachedThroughAnotherMountOfItsFileSystemIsFound) {
    home_.dir().write("real/junk/a/b/keep.txt", "k");
    const std::string at = home_.dir().mkdir("real/junk/a/b/mnt");
    const std::string alias = home_.dir().mkdir("alias");
    std::string why;
    const auto view = testing::ScopedMount::privateBind(h() + "/real", alias, why);
    if (!view)
        GTEST_SKIP() << why;
    const auto disk = testing::ScopedMount::tmpfs(at, why);
    ASSERT_TRUE(disk) << why;
    home_.dir().write("real/junk/a/b/mnt/data.bin", "tmpfs");
    ASSERT_FALSE(fs::exists(alias + "/junk/a/b/mnt/data.bin"));

    const TrashResult result = moveToTrash(alias + "/junk");
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.error, alias + "/junk holds another file system mounted at " + alias +
                                "/junk/a/b/mnt; it was left in place.");
    EXPECT_EQ(testing::readFile(at + "/data.bin"), "tmpfs");
    EXPECT_EQ(testing::readFile(alias + "/junk/a/b/keep.txt"), "k");
}

// A volume's shared ".Trash" is used where it is a real, sticky folder, with this user's
// folder in it; anything else falls back to ".Trash-<uid>". Readers read both.
TEST_F(TrashTest, AVolumesSharedTrashIsUsedWhereItPassesTheChecks) {
    const std::string user = std::to_string(::geteuid());
    struct Case {
        std::string name;
        std::function<void(const testing::TempDir& volume)> prepare;
        bool shared;
    };
    const Case cases[] = {
        {"sticky and open to all",
         [](const testing::TempDir& volume) { ::chmod(volume.mkdir(".Trash").c_str(), 01777); },
         true},
        {"sticky, the user's folder there already",
         [&](const testing::TempDir& volume) {
             ::chmod(volume.mkdir(".Trash").c_str(), 01777);
             ::chmod(volume.mkdir(".Trash/" + user).c_str(), 0700);
         },
         true},
        {"missing", [](const testing::TempDir&) {}, false},
        {"not sticky",
         [](const testing::TempDir& volume) { ::chmod(volume.mkdir(".Trash").c_str(), 0777); },
         false},
        {"a link to a sticky folder",
         [](const testing::TempDir& volume) {
             ::chmod(volume.mkdir("sticky").c_str(), 01777);
             fs::create_directory_symlink(volume / "sticky", volume / ".Trash");
         },
         false},
        {"a file", [](const testing::TempDir& volume) { volume.write(".Trash", "x"); }, false},
        {"the user's folder there open to others",
         [&](const testing::TempDir& volume) {
             ::chmod(volume.mkdir(".Trash").c_str(), 01777);
             ::chmod(volume.mkdir(".Trash/" + user).c_str(), 0777);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir volume;
        const ScopedVolumeTops tops({volume.path()});
        c.prepare(volume);
        const std::string item = volume.write("Projects/build.log", "b");
        const TrashResult moved = moveToTrash(item);
        ASSERT_TRUE(moved.succeeded()) << moved.error;
        const std::string folder =
            volume.path() + (c.shared ? "/.Trash/" + user : "/" + ownVolumeTrash());
        EXPECT_EQ(moved.trashedPath, folder + "/files/build.log");
        EXPECT_EQ(moved.infoPath, folder + "/info/build.log.trashinfo");
        EXPECT_NE(testing::readFile(moved.infoPath).find("\nPath=Projects/build.log\n"),
                  std::string::npos);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_TRUE(isInTrash(moved.trashedPath));
        const std::vector<TrashLocation> read = trashFolders();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read.front().folder, folder);
    }

    // Items in both Trashes of a volume are read, the shared one's first.
    const testing::TempDir volume;
    const ScopedVolumeTops tops({volume.path()});
    ASSERT_TRUE(moveToTrash(volume.write("a.txt", "a")).succeeded());
    ::chmod(volume.mkdir(".Trash").c_str(), 01777);
    ASSERT_TRUE(moveToTrash(volume.write("b.txt", "b")).succeeded());
    EXPECT_EQ(trashFolders(), volumeTrashes(volume.path()));
    EXPECT_EQ(volumeTrashes(volume.path()).front().folder, volume.path() + "/.Trash/" + user);
    EXPECT_TRUE(fs::exists(volume.path() + "/.Trash/" + user + "/files/b.txt"));
    EXPECT_TRUE(fs::exists(volume.path() + "/" + ownVolumeTrash() + "/files/a.txt"));
    removeTrashed(volume.path() + "/.Trash/" + user + "/files/b.txt");
    EXPECT_FALSE(fs::exists(volume.path() + "/.Trash/" + user + "/info/b.txt.trashinfo"));
    // Another user's folder in the shared Trash is no Trash of this user's.
    EXPECT_FALSE(
        isInTrash(volume.path() + "/.Trash/" + std::to_string(::geteuid() + 1) + "/files/x"));
    EXPECT_FALSE(isInTrash(volume.path() + "/.Trash"));
    EXPECT_FALSE(isInTrash(volume.path() + "/.Trash/" + user + "0/files/x"));
}

// A reader takes a volume's Trash only where a move would write it: a shared ".Trash"
// that is a link or not sticky, or a user's folder (there or ".Trash-<uid>") that is a
// link or not this user's alone, is not read, and nothing in it is tidied away.
TEST_F(TrashTest, AVolumesTrashIsReadOnlyWhereAMoveWouldWriteIt) {
    const std::string user = std::to_string(::geteuid());
    struct Case {
        std::string name;
        // Lays the Trash out; gives the folder that holds its "files" and "info".
        std::function<std::string(const testing::TempDir& volume, const testing::TempDir& away)>
            prepare;
        bool read;
        bool needsRoot = false;
    };
    const auto folderAt = [](const std::string& path, mode_t mode) {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        return path;
    };
    const Case cases[] = {
        {"a sticky shared Trash with the user's private folder",
         [&](const testing::TempDir& volume, const testing::TempDir&) {
             folderAt(volume / ".Trash", 01777);
             return folderAt(volume / (".Trash/" + user), 0700);
         },
         true},
        {"a private .Trash-<uid>",
         [&](const testing::TempDir& volume, const testing::TempDir&) {
             return folderAt(volume / ownVolumeTrash(), 0700);
         },
         true},
        {"a shared Trash that is a link to a sticky folder off the volume",
         [&](const testing::TempDir& volume, const testing::TempDir& away) {
             folderAt(away / "sticky", 01777);
             fs::create_directory_symlink(away / "sticky", volume / ".Trash");
             return folderAt(away / ("sticky/" + user), 0700);
         },
         false},
        {"a shared Trash without the sticky bit",
         [&](const testing::TempDir& volume, const testing::TempDir&) {
             folderAt(volume / ".Trash", 0777);
             return folderAt(volume / (".Trash/" + user), 0700);
         },
         false},
        {"the user's folder in the shared Trash open to others",
         [&](const testing::TempDir& volume, const testing::TempDir&) {
             folderAt(volume / ".Trash", 01777);
             return folderAt(volume / (".Trash/" + user), 0777);
         },
         false},
        {"a .Trash-<uid> that is a link",
         [&](const testing::TempDir& volume, const testing::TempDir& away) {
             fs::create_directory_symlink(folderAt(away / "own", 0700), volume / ownVolumeTrash());
             return away / "own";
         },
         false},
        {"a .Trash-<uid> open to others",
         [&](const testing::TempDir& volume, const testing::TempDir&) {
             return folderAt(volume / ownVolumeTrash(), 0777);
         },
         false},
        {"a .Trash-<uid> of another user's",
         [&](const testing::TempDir& volume, const testing::TempDir&) {
             const std::string folder = folderAt(volume / ownVolumeTrash(), 0700);
             EXPECT_EQ(::chown(folder.c_str(), 4321, 4321), 0);
             return folder;
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": needs root to give a folder away\n";
            continue;
        }
        const testing::TempDir volume;
        const testing::TempDir away;
        const ScopedVolumeTops tops({volume.path()});
        const std::string folder = c.prepare(volume, away);
        const std::string files = folderAt(folder + "/files", 0700);
        const std::string info = folderAt(folder + "/info", 0700);
        writeAt(files + "/kept.txt", "in the Trash");
        writeAt(info + "/gone.txt.trashinfo", "[Trash Info]\n");
        setAge(info + "/gone.txt.trashinfo", clock_.wall() - std::chrono::hours(1));

        const std::vector<TrashLocation> read = trashFolders();
        EXPECT_EQ(read.size(), c.read ? 1u : 0u);
        if (c.read && read.size() == 1) {
            EXPECT_EQ(read.front().files, files);
        }
        // A stale record goes only from a Trash that is read.
        EXPECT_EQ(fs::exists(info + "/gone.txt.trashinfo"), !c.read);
        dropOrphanedTrashInfo(TrashLocation{volume / ".Trash/" + user,
                                            volume / ".Trash/" + user + "/files",
                                            volume / ".Trash/" + user + "/info", volume.path()});
        dropOrphanedTrashInfo(volumeTrashes(volume.path()).back());
        EXPECT_EQ(fs::exists(info + "/gone.txt.trashinfo"), !c.read);
        EXPECT_EQ(testing::readFile(files + "/kept.txt"), "in the Trash");
        // Nor may what lies there be removed as an item of this user's Trash.
        if (!c.read) {
            for (const TrashLocation& location : volumeTrashes(volume.path())) {
                if (fs::exists(location.files + "/kept.txt")) {
                    EXPECT_THROW(removeTrashed(location.files + "/kept.txt"), TrashError);
                }
            }
            EXPECT_TRUE(fs::exists(files + "/kept.txt"));
        }
    }
}

// A move stopped between writing its record and moving its item leaves a record of an
// item that is not in the Trash, whole or empty. Reading the Trash drops those, once
// older than a move takes, and touches nothing else.
TEST_F(TrashTest, RecordsOfItemsThatNeverArrivedAreDroppedWhenTheTrashIsRead) {
    const std::string info = trash() + "/info/";
    const auto aged = [&](const std::string& path, std::chrono::seconds age) {
        setAge(path, clock_.wall() - age);
    };
    const struct {
        std::string record;
        std::string contents;
        std::optional<std::string> item;  // what "files" holds by its name
        std::chrono::seconds age;
        bool kept;
    } cases[] = {
        {"left.txt.trashinfo", "[Trash Info]\nPath=/x/left.txt\n", std::nullopt,
         std::chrono::hours(1), false},
        {"empty.txt.trashinfo", "", std::nullopt, std::chrono::hours(1), false},
        {"here.txt.trashinfo", "[Trash Info]\n", "here.txt", std::chrono::hours(1), true},
        {"empty-but-here.trashinfo", "", "empty-but-here", std::chrono::hours(1), true},
        {"under-way.txt.trashinfo", "", std::nullopt, std::chrono::seconds(10), true},
        {"not-a-record", "", std::nullopt, std::chrono::hours(1), true},
    };
    home_.dir().mkdir(".local/share/Trash/files");
    for (const auto& c : cases) {
        home_.dir().write(".local/share/Trash/info/" + c.record, c.contents);
        if (c.item)
            home_.dir().write(".local/share/Trash/files/" + *c.item, "item");
        aged(info + c.record, c.age);
    }
    // An item in "files" without a record is left alone too.
    home_.dir().write(".local/share/Trash/files/no-record.txt", "item");

    EXPECT_EQ(trashFolders(), std::vector<TrashLocation>{homeTrash()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(fs::exists(info + c.record), c.kept);
        if (c.item) {
            EXPECT_EQ(testing::readFile(trash() + "/files/" + *c.item), "item");
        }
    }
    EXPECT_EQ(testing::readFile(trash() + "/files/no-record.txt"), "item");
}

TEST(TrashInfo, PathsArePercentEncodedButForUnreservedCharacters) {
    EXPECT_EQ(trashInfoEncodedPath("/a b/\u00fc%/A-Z_0.9~x"), "/a%20b/%C3%BC%25/A-Z_0.9~x");
    EXPECT_EQ(trashInfoEncodedPath("/l\nf#?&"), "/l%0Af%23%3F%26");
}

TEST(VolumeTops, TheMountTableHoldsTheRootAndTheLongestTopWins) {
    const std::vector<std::string> real = volumeTops();
    EXPECT_NE(std::find(real.begin(), real.end(), "/"), real.end());
    const ScopedVolumeTops tops({"/media/a", "/media/a/b"});
    EXPECT_EQ(volumeTopOf("/media/a/b/c"), "/media/a/b");
    EXPECT_EQ(volumeTopOf("/media/a/bc"), "/media/a");
    EXPECT_EQ(volumeTopOf("/media/ab"), "/");
}

}  // namespace
}  // namespace brivane::platform
