/*
 * Tests removing one architecture from a universal binary, and the backup that makes this
 * reversible. A thinning writes a pending receipt and a copy of the original, runs lipo, swaps the
 * result in, checks the signature and leaves a final receipt; restoring puts the copy back and
 * removes its folder. Since the state lives on disk, the tests imitate crashes and tampering by
 * renaming or editing files between calls, then let a new thinner read them. Most checks compare
 * hashes of the binary and look for leftover folders.
 */
#include "junk/binaries/universal_binary_thinner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/iso8601.h"
#include "support/fixture_tree.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "universal_fixture.h"

namespace brivane {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Kind = UniversalBinaryThinningError::Kind;
using Retention = UniversalBinaryBackupRetention;

// Looks at the entry itself without following it, so a dangling link still counts as existing. An
// error while looking counts as absent.
bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

std::string hashOf(const std::string& path) {
    return UniversalBinaryThinner::sha256Hex(platform::FileURL(path));
}

// A folder that cannot be listed gives no names, so an empty result stands for a missing folder as
// well as an empty one.
std::vector<std::string> folderNames(const std::string& path) {
    return platform::directoryEntryNames(path).value_or(std::vector<std::string>{});
}

// A universal object inside an application under the system root's /Applications, a
// codesign stand-in that fails its check while a flag file exists, and lipo from LLVM.
class ThinnerTest : public ::testing::Test {
  protected:
    // Needs real tools, because lipo must accept the object; without them the tests are skipped,
    // not failed. Paths come first, then the binary, then its hash, since later steps use earlier
    // ones.
    void SetUp() override {
        if (!llvmLipo() || !clangForMachO())
            GTEST_SKIP()
                << "clang and llvm-lipo are not installed (scripts/bootstrap installs them)";
        app = root.dir().mkdir("Applications/Tool.app");
        root.dir().mkdir("Applications/Tool.app/Contents/MacOS");
        binary = app + "/Contents/MacOS/Tool";
        buildUniversalObject(binary, work.path());
        ::chmod(binary.c_str(), 0751);
        // The reference for "unchanged" and "restored" throughout the tests. Mode 0751 was set
        // just before because it is an unusual value, so a result with default permissions would
        // be noticed.
        hashBefore = hashOf(binary);
        // The flag file lies in the work folder, outside the application, so switching the outcome
        // does not alter the bundle being checked.
        root.dir().writeExecutable("usr/bin/codesign",
                                   "#!/bin/sh\n[ -e '" + work.path() +
                                       "/fail-codesign' ] && "
                                       "{ echo 'invalid signature' >&2; exit 1; }\nexit 0\n");
        tools.lipoPath = *llvmLipo();
        tools.codesignPath = root.path() + "/usr/bin/codesign";
        backups = work.path() + "/Backups";
    }
    // Returns a new object each time, so what a later call knows must have come from disk. It is
    // built from tools and backups as they are at that moment; a test that changes a tool has to
    // do so before calling this.
    UniversalBinaryThinner thinner() {
        UniversalBinaryThinner made(platform::FileURL(backups, true),
                                    UniversalBinaryThinner::defaultApplicationRoots(), tools);
        made.executionMode = ExecutionMode::live;
        return made;
    }
    UniversalBinaryThinningReceipt thin(Retention retention = Retention::keepSevenDays) {
        return thinner().thinBinary(platform::FileURL(binary), platform::FileURL(app, true),
                                    retention);
    }
    // Clearing the flag when it is not set is harmless, as fs::remove reports a missing file
    // without throwing.
    void failCodesign(bool fail) {
        if (fail)
            work.write("fail-codesign", "");
        else
            fs::remove(work.path() + "/fail-codesign");
    }
    // Catches thinning errors alone; another exception leaves the helper and fails the test. If
    // nothing is thrown, the failure is recorded and the returned kind merely satisfies the
    // signature.
    Kind kindOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const UniversalBinaryThinningError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no thinning error";
        return Kind::processFailed;
    }

    ScopedSystemRoot root;
    ScopedHome home;
    TempDir work;
    // An Intel machine: x86_64 is kept and arm64 removed in these tests.
    ScopedMachineArchitecture machine{UniversalBinaryArchitecture::x86_64};
    UniversalBinaryTools tools;
    std::string app, binary, backups, hashBefore;
};

TEST_F(ThinnerTest, ThinsKeepsABackupAndRestoresTheOriginal) {
    const auto receipt = thin();
    EXPECT_EQ(receipt.originalSHA256, hashBefore);
    EXPECT_EQ(receipt.thinnedSHA256, hashOf(binary));
    EXPECT_LT(receipt.thinnedSize, receipt.originalSize);
    EXPECT_EQ(receipt.keptArchitecture, "x86_64");
    EXPECT_EQ(receipt.removedArchitecture, "arm64");
    // Seven days of 86,400 seconds.
    EXPECT_EQ(*receipt.backupExpiresAt - receipt.createdAt, std::chrono::seconds(604'800));
    EXPECT_EQ(hashOf(receipt.backupPath), hashBefore);
    // With one architecture left, the file has no fat header to read.
    EXPECT_FALSE(UniversalBinaryMachOAnalyzer::readFatSlices(platform::FileURL(binary)));
    struct stat status {};
    ::stat(binary.c_str(), &status);
    // The swapped-in file must carry the permissions of the original, not those lipo gave its
    // output.
    EXPECT_EQ(status.st_mode & 07777, 0751u);
    // Only the backup folder holds anything of the thinning; no temporary is left.
    EXPECT_EQ(folderNames(app + "/Contents/MacOS"), (std::vector<std::string>{"Tool"}));

    auto listed = thinner().loadReceipts();
    ASSERT_EQ(listed.size(), 1u);
    // A different thinner object reads the receipt, so equality shows that no member is lost on
    // disk.
    EXPECT_EQ(listed[0], receipt);

    // Restoring uses up the backup: its folder and its receipt are gone afterwards.
    thinner().restoreBinary(listed[0]);
    EXPECT_EQ(hashOf(binary), hashBefore);
    EXPECT_TRUE(folderNames(backups).empty());
    EXPECT_TRUE(thinner().loadReceipts().empty());
}

TEST_F(ThinnerTest, FailedSignatureCheckPutsTheOriginalBackAndLeavesNoFolder) {
    failCodesign(true);
    try {
        thin();
        FAIL() << "thinning passed a failing signature check";
    } catch (const UniversalBinaryThinningError& error) {
        EXPECT_EQ(error.kind(), Kind::processFailed);
        // The message shows the tool's path without the replaced system root, while the
        // application keeps its full path as an argument. The tool's error output follows, so the
        // user can see why the check failed.
        EXPECT_TRUE(
            error.description().starts_with("/usr/bin/codesign --verify --deep --strict " + app))
            << error.description();
        EXPECT_NE(error.description().find("invalid signature"), std::string::npos);
    }
    EXPECT_EQ(hashOf(binary), hashBefore);
    EXPECT_TRUE(folderNames(backups).empty());
    EXPECT_EQ(folderNames(app + "/Contents/MacOS"), (std::vector<std::string>{"Tool"}));
}

TEST_F(ThinnerTest, RefusalsBeforeAnythingIsMade) {
    FixtureTree tree(app);
    // The binary now has two names and is refused; the second is removed again so that the cases
    // after it are not refused for the same reason.
    tree.hardLink("Contents/MacOS/Second", "Contents/MacOS/Tool");
    EXPECT_EQ(kindOf([&] { thin(); }), Kind::hardLinked);
    fs::remove(app + "/Contents/MacOS/Second");

    // A link is not followed to the binary it names; it counts as no binary at all.
    tree.symlink("Contents/MacOS/Link", binary);
    EXPECT_EQ(kindOf([&] {
                  thinner().thinBinary(platform::FileURL(app + "/Contents/MacOS/Link"),
                                       platform::FileURL(app, true), Retention::keepSevenDays);
              }),
              Kind::missingBinary);

    // Universal, but without an arm64 slice, so there is nothing to remove on this machine.
    writeUniversalFile(app + "/Contents/MacOS/Intel", {{kCpuX86_64, 100}, {kCpuPowerPC, 100}});
    EXPECT_EQ(kindOf([&] {
                  thinner().thinBinary(platform::FileURL(app + "/Contents/MacOS/Intel"),
                                       platform::FileURL(app, true), Retention::keepSevenDays);
              }),
              Kind::notThinnable);
    // Three refusals and still no backup folder: the checks come before the first write.
    EXPECT_FALSE(exists(backups));
}

TEST_F(ThinnerTest, ApplicationsOutsideTheRootsAreNotChanged) {
    // A copy of a binary that can be thinned elsewhere, so the location alone is the reason for
    // the refusal.
    const std::string elsewhere = work.mkdir("Else.app/Contents/MacOS") + "/Tool";
    fs::copy_file(binary, elsewhere);
    EXPECT_EQ(kindOf([&] {
                  thinner().thinBinary(platform::FileURL(elsewhere),
                                       platform::FileURL(work.path() + "/Else.app", true),
                                       Retention::keepSevenDays);
              }),
              Kind::untrustedLocation);
    // The root itself is not an application, even though the binary does lie below it.
    EXPECT_EQ(kindOf([&] {
                  thinner().thinBinary(platform::FileURL(binary),
                                       platform::FileURL(root.path() + "/Applications", true),
                                       Retention::keepSevenDays);
              }),
              Kind::untrustedLocation);
    EXPECT_EQ(hashOf(binary), hashBefore);
}

TEST_F(ThinnerTest, DryRunMakesNothingAndRunsNoTool) {
    // A lipo that cannot be started makes an attempt to run it in dry run show up as an error.
    tools.lipoPath = "/nonexistent/lipo";
    auto dry = thinner();
    dry.executionMode = ExecutionMode::dryRun;
    const auto preview = dry.thinBinary(platform::FileURL(binary), platform::FileURL(app, true),
                                        Retention::keepSevenDays);
    // The empty fields mark a preview: no backup exists and no content was hashed.
    EXPECT_TRUE(preview.backupPath.empty());
    EXPECT_TRUE(preview.originalSHA256.empty());
    EXPECT_TRUE(preview.thinnedSHA256.empty());
    EXPECT_FALSE(preview.backupExpiresAt);
    const auto removable = UniversalBinaryMachOAnalyzer::removableBytes(
        platform::FileURL(binary), UniversalBinaryArchitecture::arm64);
    // Computed as the original size minus the arm64 slices, since no thinned file exists to be
    // measured.
    EXPECT_EQ(preview.thinnedSize, preview.originalSize - static_cast<std::int64_t>(*removable));
    EXPECT_FALSE(exists(backups));
    EXPECT_EQ(hashOf(binary), hashBefore);
    // A preview names no backup, so it cannot be used for a restore, not even a dry one.
    EXPECT_EQ(kindOf([&] { dry.restoreBinary(preview); }), Kind::missingBackup);
}

TEST_F(ThinnerTest, ImmediatePurgeAndExpiry) {
    const auto immediate = thin(Retention::purgeImmediately);
    // Expiry equals creation, and the backup is already removed when the call returns. A receipt
    // is still returned but none stays on disk.
    EXPECT_EQ(immediate.backupExpiresAt, immediate.createdAt);
    EXPECT_FALSE(exists(immediate.backupPath));
    EXPECT_TRUE(thinner().loadReceipts().empty());

    // A second thinning of a fresh universal binary, kept a week.
    buildUniversalObject(binary, work.path());
    const auto kept = thin(Retention::keepSevenDays);
    // The limit is inclusive: one second before the expiry nothing is purged, at the expiry itself
    // the backup goes.
    EXPECT_EQ(thinner().purgeExpiredBackups(*kept.backupExpiresAt - std::chrono::seconds(1)), 0);
    EXPECT_EQ(thinner().purgeExpiredBackups(*kept.backupExpiresAt), 1);
    EXPECT_TRUE(folderNames(backups).empty());
}

TEST_F(ThinnerTest, ListingSkipsReceiptsItCannotTrustAndLeavesThemOnDisk) {
    const auto receipt = thin();
    const std::string folder = backups + "/" + receipt.id.string();
    std::string text = encodeReceipt(receipt);

    // A retention that is not one of the three.
    std::string badRetention = text;
    // Keeps the text valid JSON of the same length, so only the meaning of the retention is wrong.
    badRetention.replace(badRetention.find("7_days"), 6, "8_days");
    work.write("Backups/" + receipt.id.string() + "/receipt.json", badRetention);
    EXPECT_TRUE(thinner().loadReceipts().empty());
    // The time given would expire the intact receipt; a receipt that cannot be read must not lead
    // to a deletion.
    EXPECT_EQ(thinner().purgeExpiredBackups(*receipt.backupExpiresAt), 0);
    EXPECT_TRUE(exists(folder));

    // The original deleted by hand.
    work.write("Backups/" + receipt.id.string() + "/receipt.json", text);
    // The valid receipt was put back first, so the missing backup file is the single fault left.
    // The folder stays on disk in this case too.
    fs::remove(receipt.backupPath);
    EXPECT_TRUE(thinner().loadReceipts().empty());
    EXPECT_EQ(thinner().purgeExpiredBackups(*receipt.backupExpiresAt), 0);
    EXPECT_TRUE(exists(folder));
}

TEST_F(ThinnerTest, AnEditedReceiptCannotDeleteOrOverwriteAnythingElse) {
    const auto receipt = thin();
    const std::string victim = work.write("victim/keep.txt", "precious");

    // Points the backup path at a file outside the backups, as a changed receipt on disk could.
    auto edited = receipt;
    edited.backupPath = victim;
    EXPECT_EQ(kindOf([&] { thinner().restoreBinary(edited); }), Kind::receiptMismatch);
    // The folder to remove is found by the receipt's id, not by backupPath, so the file named
    // there is untouched.
    thinner().purgeBackup(edited);  // removes the receipt's own folder only
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(exists(backups + "/" + receipt.id.string()));
}

TEST_F(ThinnerTest, RestoreChecksWhereItWritesAndWhatItWrites) {
    const auto receipt = thin();
    const std::string victim = work.write("victim.app/Contents/MacOS/Tool", "precious");

    // Binary and application move together and agree with each other, and the backup is the real
    // one, so it is the check against the application roots that refuses.
    auto outside = receipt;
    outside.binaryPath = victim;
    outside.appPath = work.path() + "/victim.app";
    outside.backupPath = backups + "/" + receipt.id.string() + "/Tool.original";
    EXPECT_EQ(kindOf([&] { thinner().restoreBinary(outside); }), Kind::untrustedLocation);
    EXPECT_EQ(readFile(victim), "precious");

    auto escaping = receipt;
    // The text begins with the application's path but leads out of it through "..", so comparing
    // prefixes without resolving the path would let it through.
    escaping.binaryPath = app + "/../Other.app/Contents/MacOS/Tool";
    EXPECT_EQ(kindOf([&] { thinner().restoreBinary(escaping); }), Kind::untrustedLocation);

    // A backup that no longer has the original's bytes is not put in place.
    const std::string thinnedHash = hashOf(binary);
    { std::ofstream(receipt.backupPath, std::ios::app) << "tampered"; }
    // The backup is hashed against originalSHA256 before the swap, so the thinned binary in place
    // keeps its bytes.
    EXPECT_EQ(kindOf([&] { thinner().restoreBinary(receipt); }), Kind::receiptMismatch);
    EXPECT_EQ(hashOf(binary), thinnedHash);
}

TEST_F(ThinnerTest, RestoreOfADeletedBinaryAndARestoreThatFailsItsCheck) {
    const auto receipt = thin();
    const std::string thinnedHash = hashOf(binary);
    // The failure now happens during the restore: the thinned binary must return, and the receipt
    // must remain listed so that the restore can be tried again.
    failCodesign(true);
    EXPECT_EQ(kindOf([&] { thinner().restoreBinary(receipt); }), Kind::processFailed);
    EXPECT_EQ(hashOf(binary), thinnedHash);
    EXPECT_EQ(thinner().loadReceipts().size(), 1u);

    failCodesign(false);
    // A missing binary is no obstacle, since the receipt says where it belongs and the backup
    // holds its content.
    fs::remove(binary);
    thinner().restoreBinary(receipt);
    EXPECT_EQ(hashOf(binary), hashBefore);
    EXPECT_TRUE(folderNames(backups).empty());
}

// What a crash between the swap and the receipt leaves: the pending receipt alone.
TEST_F(ThinnerTest, PendingThinningsAreSettledByTheNextListing) {
    const auto swapped = thin();
    const std::string folder = backups + "/" + swapped.id.string();
    // With this name the state on disk is that of a thinning stopped after the swap: backup and
    // thinned binary are there, the final receipt is not.
    fs::rename(folder + "/receipt.json", folder + "/receipt.pending.json");
    // In live mode listing first settles pending receipts, then returns the ones that remain.
    const auto listed = thinner().loadReceipts();
    ASSERT_EQ(listed.size(), 1u);  // completed: the thinned binary is in place
    EXPECT_EQ(listed[0].id, swapped.id);
    EXPECT_FALSE(exists(folder + "/receipt.pending.json"));

    // The binary gone: the original is put back.
    fs::rename(folder + "/receipt.json", folder + "/receipt.pending.json");
    fs::remove(binary);
    EXPECT_TRUE(thinner().loadReceipts().empty());
    EXPECT_EQ(hashOf(binary), hashBefore);
    EXPECT_FALSE(exists(folder));

    // Cut off before the swap: the untouched original keeps no backup.
    const auto again = thin();
    const std::string second = backups + "/" + again.id.string();
    fs::rename(second + "/receipt.json", second + "/receipt.pending.json");
    // The binary again has the original's hash, as if the swap had never happened. The count
    // returned is the number of thinnings settled.
    fs::copy_file(again.backupPath, binary, fs::copy_options::overwrite_existing);
    EXPECT_EQ(thinner().reconcilePendingThinnings(), 1);
    EXPECT_FALSE(exists(second));
    EXPECT_EQ(hashOf(binary), hashBefore);
}

// A backup folder swapped for a link into ~/Documents after it was listed, or while it
// is being removed: the link is never followed, and a purge says it left the folder.
TEST_F(ThinnerTest, ABackupFolderSwappedForALinkIsRefusedAndItsTargetKept) {
    const std::string documents = home.dir().mkdir("Documents/Taxes");
    const std::string kept = home.dir().write("Documents/Taxes/return.pdf", "precious");
    // The real folder is moved aside rather than deleted, so it can be cleaned up later, and the
    // link takes over the exact path the thinner knows.
    const auto swapForLink = [&](const std::string& folder) {
        fs::rename(folder, folder + ".aside");
        fs::create_symlink(documents, folder);
    };
    enum class Action { purge, restore, settle };
    struct Row {
        const char* name;
        Action action;
        bool duringRemoval;  // else between the listing and the action
        bool refusalNamed;
    };
    // A purge exists to remove the folder, so it has to report that it did not. Restoring and
    // settling have done their main work by then and stay silent about the folder left behind.
    const Row rows[] = {
        {"purge after listing", Action::purge, false, true},
        {"purge while removing", Action::purge, true, true},
        {"restore while cleaning up", Action::restore, true, false},
        {"settling an untouched original", Action::settle, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row may have left a thinned binary, which could not be thinned again, so
        // each row begins with a fresh one.
        buildUniversalObject(binary, work.path());
        const auto receipt = thin();
        const std::string folder = backups + "/" + receipt.id.string();
        // An original in place beside a pending receipt is the case in which settling wants to
        // remove the backup folder, which is when the swap happens.
        if (row.action == Action::settle) {
            fs::rename(folder + "/receipt.json", folder + "/receipt.pending.json");
            fs::copy_file(receipt.backupPath, binary, fs::copy_options::overwrite_existing);
        }
        // The hook is called with the folder just before its removal, which makes the race happen
        // at the same point every time.
        auto acting = thinner();
        if (row.duringRemoval)
            acting.beforeRemovingBackup = swapForLink;
        else
            swapForLink(folder);
        std::string refusal;
        try {
            switch (row.action) {
                case Action::purge:
                    acting.purgeBackup(receipt);
                    break;
                case Action::restore:
                    acting.restoreBinary(receipt);
                    break;
                case Action::settle:
                    // The folder could not be removed, so this thinning does not count as settled.
                    EXPECT_EQ(acting.reconcilePendingThinnings(), 0);
                    break;
            }
        } catch (const std::exception& error) {
            refusal = error.what();
        }
        if (row.refusalNamed) {
            EXPECT_NE(refusal.find(folder), std::string::npos) << refusal;
        } else {
            EXPECT_EQ(refusal, "");
        }
        // The link itself is left as well, not just the file behind it.
        EXPECT_TRUE(fs::is_symlink(folder));
        EXPECT_EQ(readFile(kept), "precious");
        // Removes the link without following it, then the real folder, so the next row does not
        // meet this one's backup.
        fs::remove(folder);
        fs::remove_all(folder + ".aside");
    }
}

// Listing in dry run settles nothing: no receipt written, no backup copied over a binary,
// no folder removed; it lists what a live listing would keep.
TEST_F(ThinnerTest, ADryRunListingSettlesNothingAndListsWhatALiveOneWouldKeep) {
    // Thins a separate application and takes back its final receipt, leaving the state of a
    // thinning that was cut off after the swap.
    const auto cutOff = [&](const std::string& name) {
        const std::string other = root.dir().mkdir("Applications/" + name + ".app/Contents/MacOS");
        const std::string executable = other + "/" + name;
        buildUniversalObject(executable, work.path());
        const auto receipt = thinner().thinBinary(
            platform::FileURL(executable),
            platform::FileURL(fs::path(other).parent_path().parent_path().string(), true),
            Retention::keepSevenDays);
        const std::string folder = backups + "/" + receipt.id.string();
        fs::rename(folder + "/receipt.json", folder + "/receipt.pending.json");
        return std::make_pair(receipt, executable);
    };
    // Four states side by side: finished, pending with the thinned binary in place, pending with
    // the binary gone, and pending with the original still there.
    const auto finished = thin();
    const auto [thinned, thinnedBinary] = cutOff("Thinned");
    const auto [missing, missingBinary] = cutOff("Missing");
    fs::remove(missingBinary);
    const auto [untouched, untouchedBinary] = cutOff("Untouched");
    fs::copy_file(untouched.backupPath, untouchedBinary, fs::copy_options::overwrite_existing);
    // Taken after the states are set up and before the listing. Binaries lie under root and
    // backups under work, so both need watching, and the home besides.
    const TreeSnapshot rootBefore = TreeSnapshot::of(root.path());
    const TreeSnapshot workBefore = TreeSnapshot::of(work.path());
    const TreeSnapshot homeBefore = TreeSnapshot::of(home.path());

    auto dry = thinner();
    dry.executionMode = ExecutionMode::dryRun;
    std::vector<platform::Uuid> listed;
    for (const auto& receipt : dry.loadReceipts())
        listed.push_back(receipt.id);
    EXPECT_EQ(TreeSnapshot::of(root.path()).differencesFrom(rootBefore),
              std::vector<std::string>{});
    EXPECT_EQ(TreeSnapshot::of(work.path()).differencesFrom(workBefore),
              std::vector<std::string>{});
    EXPECT_EQ(TreeSnapshot::of(home.path()).differencesFrom(homeBefore),
              std::vector<std::string>{});
    // A live listing would have put this binary back from its backup.
    EXPECT_FALSE(exists(missingBinary));

    std::vector<platform::Uuid> settled;
    // Runs after the dry listing because it really changes the disk; in the other order both would
    // see settled states.
    for (const auto& receipt : thinner().loadReceipts())
        settled.push_back(receipt.id);
    // The ids are random, so both lists are sorted to compare which receipts they hold, not their
    // order.
    std::sort(listed.begin(), listed.end());
    std::sort(settled.begin(), settled.end());
    EXPECT_EQ(listed, settled);
    std::vector<platform::Uuid> expected{finished.id, thinned.id};
    std::sort(expected.begin(), expected.end());
    // The missing binary is restored and the untouched one needs no backup, so neither keeps a
    // receipt.
    EXPECT_EQ(settled, expected);
    EXPECT_EQ(hashOf(missingBinary), missing.originalSHA256);
}

TEST_F(ThinnerTest, AThinningCutOffDuringLipoLeavesNothingBehindOnceSettled) {
    const auto receipt = thin();
    const std::string folder = backups + "/" + receipt.id.string();
    // Brings back the original and removes the backup folder; the receipt in memory then supplies
    // matching ids and paths for the state built by hand below.
    thinner().restoreBinary(receipt);
    ASSERT_EQ(hashOf(binary), hashBefore);

    // Re-create what a crash during lipo leaves: the backup, the first pending receipt
    // (no thinned hash yet) and a partial temporary beside the binary.
    fs::create_directories(folder);
    fs::copy_file(binary, receipt.backupPath);
    auto pending = receipt;
    // An empty hash says that lipo had not finished, so there is no thinned content to recognise.
    pending.thinnedSHA256.clear();
    work.write("Backups/" + receipt.id.string() + "/receipt.pending.json", encodeReceipt(pending));
    // The name contains the receipt's id, which lets settling tell which temporary belongs to this
    // thinning.
    const std::string temporary =
        app + "/Contents/MacOS/.Tool.brivane-" + receipt.id.string() + ".thin";
    { std::ofstream(temporary) << "partial"; }

    EXPECT_TRUE(thinner().loadReceipts().empty());
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(temporary));
    EXPECT_EQ(hashOf(binary), hashBefore);
}

TEST_F(ThinnerTest, AListingDuringAThinningLeavesItsPendingReceiptAlone) {
    // lipo waits on two pipes, so the listing runs while the thinning is in its middle.
    const std::string started = work.path() + "/started";
    // Opening a pipe blocks until the other end is opened too, so the two sides meet without
    // sleeps or timing.
    const std::string go = work.path() + "/go";
    ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // Reports that it has started, waits for permission, then becomes the real lipo with the same
    // arguments. Each run needs one round over both pipes, and the thinning runs lipo twice.
    tools.lipoPath = root.dir().writeExecutable(
        "usr/bin/lipo", "#!/bin/sh\necho x > '" + started + "'\nread line < '" + go + "'\nexec " +
                            *llvmLipo() + " \"$@\"\n");
    // Filled in by the thread and read only after join, so it needs no lock.
    std::optional<UniversalBinaryThinningReceipt> receipt;
    std::thread thinning([&] { receipt = thin(); });
    {
        std::ifstream wait(started);  // opens once lipo is running
        std::string line;
        std::getline(wait, line);
    }
    // The pending receipt belongs to a thinning still at work. It is neither listed nor settled;
    // removing its folder now would take away the backup that thinning relies on.
    EXPECT_TRUE(thinner().loadReceipts().empty());
    EXPECT_EQ(folderNames(backups).size(), 1u);
    { std::ofstream(go) << "go\n"; }
    // The second lipo run (-verify_arch) waits on the pipes as well.
    {
        std::ifstream wait(started);
        std::string line;
        std::getline(wait, line);
    }
    { std::ofstream(go) << "go\n"; }
    // The backup must have survived the listing, which can be judged once the thinning has
    // finished.
    thinning.join();
    ASSERT_TRUE(receipt);
    ASSERT_EQ(thinner().loadReceipts().size(), 1u);
    EXPECT_EQ(hashOf(receipt->backupPath), hashBefore);
}

TEST_F(ThinnerTest, ToolsHaveADeadlineAndAMissingToolSaysSo) {
    // With exec the sleep takes the place of the shell, so stopping the tool's process stops the
    // sleep as well.
    tools.lipoPath = root.dir().writeExecutable("usr/bin/lipo", "#!/bin/sh\nexec sleep 30\n");
    tools.timeout = std::chrono::milliseconds(200);
    try {
        thin();
        FAIL();
    } catch (const UniversalBinaryThinningError& error) {
        // Status 124 is how a tool stopped at its deadline is reported; the description still
        // gives the command that hung.
        EXPECT_EQ(error.status(), 124);
        EXPECT_TRUE(error.description().starts_with("/usr/bin/lipo " + binary + " -thin x86_64"));
    }
    EXPECT_EQ(hashOf(binary), hashBefore);
    EXPECT_TRUE(folderNames(backups).empty());

    // The real lipo runs here, as long as the machine needs: only the hanging one above
    // has the short deadline.
    tools.timeout = UniversalBinaryTools{}.timeout;
    tools.lipoPath = *llvmLipo();
    // lipo succeeds this time and the signature check cannot be started, so the failure comes late
    // and the original still has to be in place afterwards.
    tools.codesignPath = root.path() + "/usr/bin/missing-codesign";
    try {
        thin();
        FAIL();
    } catch (const UniversalBinaryThinningError&) {
        // A tool that could not be started has no exit status, so it must arrive as the general
        // error, not as a thinning error.
        FAIL() << "a missing tool is a launch error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().starts_with("/usr/bin/codesign: ")) << error.description();
    }
    EXPECT_EQ(hashOf(binary), hashBefore);
    EXPECT_TRUE(folderNames(backups).empty());
}

TEST(ThinningReceipt, RoundTripsAndRejectsWhatIsMalformed) {
    UniversalBinaryThinningReceipt receipt;
    receipt.id = platform::Uuid::random();
    // Receipts store whole seconds, so a finer time would not compare equal after the round trip.
    receipt.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    receipt.appPath = "/Applications/A.app";
    receipt.binaryPath = "/Applications/A.app/Contents/MacOS/A";
    receipt.backupPath = "/b/A.original";
    receipt.backupRetention = Retention::keepThirtyDays;
    // Thirty days of 86,400 seconds.
    receipt.backupExpiresAt = receipt.createdAt + std::chrono::seconds(2'592'000);
    receipt.keptArchitecture = "arm64";
    receipt.removedArchitecture = "x86_64";
    receipt.originalSize = 10;
    receipt.thinnedSize = 5;
    receipt.originalSHA256 = std::string(64, 'a');
    receipt.thinnedSHA256 = std::string(64, 'b');
    const std::string text = encodeReceipt(receipt);
    EXPECT_EQ(decodeReceipt(text), receipt);
    EXPECT_NE(text.find("\"appPath\""), std::string::npos);
    EXPECT_LT(text.find("\"appPath\""), text.find("\"backupExpiresAt\""));  // sorted keys

    // Unset optionals are left out of the text altogether, and their absence reads back as unset.
    auto withoutOptionals = receipt;
    withoutOptionals.backupRetention.reset();
    withoutOptionals.backupExpiresAt.reset();
    const std::string bare = encodeReceipt(withoutOptionals);
    EXPECT_EQ(bare.find("backupRetention"), std::string::npos);
    EXPECT_EQ(decodeReceipt(bare), withoutOptionals);

    const std::string created =
        platform::formatISO8601(receipt.createdAt, platform::Iso8601Precision::seconds);
    // Each edit breaks one rule: a number given as text, a required key missing, a date with a
    // fraction, and an unknown retention.
    const struct {
        std::string from, to;
    } edits[] = {
        {"\"originalSize\": 10", "\"originalSize\": \"10\""},
        {"\"keptArchitecture\"", "\"kept\""},
        {created, platform::formatISO8601(receipt.createdAt)},  // with milliseconds
        {"30_days", "forever"},
    };
    for (const auto& edit : edits) {
        std::string broken = text;
        // Makes sure the edit finds its text; otherwise a change in formatting would leave the
        // case without a meaning.
        ASSERT_NE(broken.find(edit.from), std::string::npos) << edit.from;
        broken.replace(broken.find(edit.from), edit.from.size(), edit.to);
        EXPECT_FALSE(decodeReceipt(broken)) << edit.to;
    }
    // Cutting the last two characters opens the object so that one more member can be added.
    // Unknown members are accepted, unlike wrong or missing ones.
    EXPECT_TRUE(decodeReceipt(text.substr(0, text.size() - 2) + ", \"extra\": 1}"));
}

// The raw values are what receipts hold on disk, so changing one would make existing receipts
// unreadable; titles are separate text.
TEST(BackupRetention, RawValuesAndIntervals) {
    EXPECT_EQ(rawValue(Retention::purgeImmediately), "immediate");
    EXPECT_EQ(universalBinaryBackupRetentionFromRawValue("7_days"), Retention::keepSevenDays);
    EXPECT_EQ(expiryInterval(Retention::keepThirtyDays), std::chrono::seconds(2'592'000));
    EXPECT_EQ(title(Retention::keepSevenDays), "7 Days");
    EXPECT_EQ(allUniversalBinaryBackupRetentions().size(), 3u);
}

}  // namespace
}  // namespace brivane
