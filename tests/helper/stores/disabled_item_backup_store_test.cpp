/*
 * Runs the backup store for disabled launchd items against a temporary home and system root. The
 * usual path is to prepare a manifest from an action plan, which only reads the plist, then write
 * a bundle holding a copy and its manifest, and later list, read, verify or discard it. Listing
 * shows the newest bundle for each original path and counts those it cannot read. The remaining
 * tests damage bundles, folders and manifests on disk to fix what is refused, what is skipped and
 * what must stay untouched.
 */
#include "helper/stores/disabled_item_backup_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "helper/model/performance_store_json.h"
#include "helper/stores/store_files.h"
#include "platform/fs/atomic_file.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const char* kPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Label</key><string>com.example.agent</string></dict></plist>)";

// Only the action and the target vary between tests. The action decides whether prepareManifest
// gives a manifest at all, and the target is the plist it describes.
PerformanceActionPlan plan(PerformanceActionKind action, std::string target) {
    return PerformanceActionPlan({
        .taskID = platform::Uuid::random(),
        .taskTitle = "Disable",
        .action = action,
        .targetPath = std::move(target),
        .safetyDecision = PerformanceSafetyDecision::allowManual(),
        .wouldExecute = true,
    });
}

struct BackupStoreTest : ::testing::Test {
    testing::ScopedHome home;
    testing::ScopedSystemRoot root;
    // Built from home.path(), so the home has to be declared above it.
    DisabledItemBackupStore store{platform::FileURL(
        home.path() + "/Library/Application Support/Brivane/Disabled Launch Items", true)};

    // An ASSERT cannot be used in a function that returns a value, so a missing manifest is
    // recorded as a failure and a blank one is returned to let the test go on.
    DisabledLaunchItemBackupManifest prepared(const std::string& target) const {
        const auto manifest =
            store.prepareManifest(plan(PerformanceActionKind::disableLaunchdItem, target));
        EXPECT_TRUE(manifest);
        return manifest.value_or(DisabledLaunchItemBackupManifest{});
    }
};

TEST_F(BackupStoreTest, PreparedManifestsDescribeThePlist) {
    EXPECT_FALSE(store.prepareManifest(plan(PerformanceActionKind::flushDNS, "/x.plist")));

    // The mode is set explicitly below, so the umask has no say in the 0640 expected later.
    const std::string agent = home.dir().write("Library/LaunchAgents/x.plist", kPlist);
    ::chmod(agent.c_str(), 0640);
    // The target is given with a tilde, while the manifest has to carry the full path.
    const auto manifest = prepared("~/Library/LaunchAgents/x.plist");
    EXPECT_EQ(manifest.originalPath, agent);
    // Each bundle is a folder named after the manifest's id, with the copy inside under the
    // plist's own file name.
    EXPECT_EQ(manifest.backupPath,
              store.rootURL().path() + "/" + manifest.id.string() + "/x.plist");
    EXPECT_EQ(manifest.launchdDomain, "gui/" + std::to_string(getuid()));
    EXPECT_EQ(manifest.label, "com.example.agent");
    EXPECT_EQ(manifest.ownerUserID, getuid());
    EXPECT_EQ(manifest.groupID, getgid());
    EXPECT_EQ(manifest.permissions, 0640);
    EXPECT_EQ(manifest.fileSize, std::string(kPlist).size());
    EXPECT_TRUE(manifest.modificationDate);
    EXPECT_EQ(manifest.sha256, DisabledItemBackupStore::sha256(agent));
    EXPECT_EQ(manifest.sha256->size(), 64u);
    EXPECT_FALSE(fs::exists(store.rootURL().path()));  // preparing writes nothing

    // The domain follows the folder the plist lies in: an agent in the system-wide folder still
    // belongs to the user's gui domain, while a daemon gets "system".
    EXPECT_EQ(prepared(root.dir().write("Library/LaunchAgents/g.plist", kPlist)).launchdDomain,
              "gui/" + std::to_string(getuid()));
    // Content that does not parse costs only the label; the digest is taken over the raw bytes and
    // is still there.
    const auto daemon = prepared(root.dir().write("Library/LaunchDaemons/d.plist", "not a plist"));
    EXPECT_EQ(daemon.launchdDomain, "system");
    EXPECT_FALSE(daemon.label);
    EXPECT_TRUE(daemon.sha256);

    // A missing file still gives a manifest. What comes from the path is filled in, and whatever
    // would have to be read from the file stays empty.
    const auto missing = prepared(root.path() + "/Library/LaunchDaemons/gone.plist");
    EXPECT_EQ(missing.launchdDomain, "system");
    EXPECT_FALSE(missing.label || missing.ownerUserID || missing.groupID || missing.permissions ||
                 missing.modificationDate || missing.fileSize || missing.sha256);
}

TEST_F(BackupStoreTest, BundlesAreWrittenListedNewestPerPathAndDiscarded) {
    EXPECT_TRUE(store.listManifests().empty());  // no folder yet

    const std::string a = home.dir().write("Library/LaunchAgents/a.plist", kPlist);
    const std::string b = home.dir().write("Library/LaunchAgents/b.plist", kPlist);
    std::vector<DisabledItemBackupStore::BundleURLs> bundlesOfA;
    for (int i = 0; i < 3; ++i) {
        auto manifest = prepared(a);
        // Fixed times make the order certain: the bundles of a.plist get hours 1000, 1001 and
        // 1002, and the one of b.plist falls between the last two at 1001.5.
        manifest.createdAt = platform::WallTime{} + hours(1000 + i);
        bundlesOfA.push_back(store.writeBackupBundle(manifest));
        EXPECT_EQ(testing::readFile(bundlesOfA.back().backupURL.path()), kPlist);
    }
    auto manifestOfB = prepared(b);
    manifestOfB.createdAt = platform::WallTime{} + hours(1001) + minutes(30);
    const auto bundleOfB = store.writeBackupBundle(manifestOfB);

    auto listed = store.listManifests();
    // Four bundles are on disk, but they cover two original paths, so two entries come back,
    // newest first.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].manifestURL, bundlesOfA[2].manifestURL);
    EXPECT_EQ(listed[1].manifest, manifestOfB);
    EXPECT_EQ(store.readManifest(listed[1].manifestURL), manifestOfB);

    // What the listing leaves out.
    const std::string rootPath = store.rootURL().path();
    fs::create_directories(rootPath + "/EMPTY-BUNDLE");
    std::ofstream(rootPath + "/plain-file.json") << "{}";
    fs::create_directories(rootPath + "/.hidden");
    // The manifest copied here is a valid one, so only the dot in the folder's name can keep it
    // out of the list.
    fs::copy_file(listed[1].manifestURL.path(), rootPath + "/.hidden/manifest.json");
    fs::create_directories(rootPath + "/REJECTED");
    // This parses as JSON but is no acceptable manifest, whereas "{" below does not parse at all;
    // readManifest reports the two with different error types further down.
    std::ofstream(rootPath + "/REJECTED/manifest.json") << R"({"id":"nope"})";
    fs::create_directories(rootPath + "/CORRUPT");
    std::ofstream(rootPath + "/CORRUPT/manifest.json") << "{";
    EXPECT_EQ(store.listManifests().size(), 2u);
    // A time without fractional seconds still reads.
    fs::create_directories(rootPath + "/WHOLE-SECOND");
    // The entry also shows what reading tolerates: a lowercase id comes back in capitals, a file
    // size given as text is dropped, and a copy path outside the store does not keep the manifest
    // off the list.
    std::ofstream(rootPath + "/WHOLE-SECOND/manifest.json") << R"({
        "id": "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "createdAt": "1970-01-01T00:00:03Z",
        "originalPath": "/Library/LaunchDaemons/old.plist", "launchdDomain": "system",
        "backupPath": "/elsewhere/old.plist", "label": null, "fileSize": "12"})";
    listed = store.listManifests();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2].manifest.createdAt, platform::WallTime{} + seconds(3));
    EXPECT_EQ(listed[2].manifest.id.string(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_FALSE(listed[2].manifest.fileSize);
    // Taken away again so that the checks below work with two entries.
    fs::remove_all(rootPath + "/WHOLE-SECOND");
    listed = store.listManifests();
    EXPECT_THROW(store.readManifest(platform::FileURL(rootPath + "/REJECTED/manifest.json")),
                 PerformanceStoreJSONError);
    EXPECT_THROW(store.readManifest(platform::FileURL(rootPath + "/CORRUPT/manifest.json")),
                 platform::JsonError);
    EXPECT_THROW(store.readManifest(platform::FileURL(rootPath + "/NONE/manifest.json")), Error);

    // Discarding removes the whole bundle; a second discard, or a URL that is not a
    // bundle manifest of this store, does nothing.
    store.discardManifest(listed[0].manifestURL);
    // The manifest's parent folder is gone, and with it the copy.
    EXPECT_FALSE(fs::exists(listed[0].manifestURL.deletingLastPathComponent().path()));
    store.discardManifest(listed[0].manifestURL);
    store.discardManifest(platform::FileURL(home.path() + "/Library/manifest.json"));
    // The name is right, but the file would sit directly in the store's root, so removing its
    // parent would take every bundle along.
    store.discardManifest(platform::FileURL(rootPath + "/manifest.json"));
    // This one lies in a real bundle but names the copy, not the manifest.
    store.discardManifest(platform::FileURL(bundleOfB.backupURL));
    EXPECT_TRUE(fs::exists(home.path() + "/Library/LaunchAgents"));
    EXPECT_TRUE(fs::exists(bundleOfB.backupURL.path()));

    // With the newest bundle of a.plist gone, the next one shows again: older bundles
    // stay on disk, hidden while a newer one exists.
    listed = store.listManifests();
    ASSERT_EQ(listed.size(), 2u);
    // The order has turned round: b.plist at hour 1001.5 is now newer than the remaining a.plist
    // bundle at hour 1001.
    EXPECT_EQ(listed[0].manifest, manifestOfB);
    EXPECT_EQ(listed[1].manifestURL, bundlesOfA[1].manifestURL);
}

// A bundle whose manifest is damaged is left out of the list but counted, so the list
// can say that it does not show everything; nothing of it is removed.
TEST_F(BackupStoreTest, BundlesWhoseManifestCannotBeReadAreCountedAndKept) {
    const std::string agent = home.dir().write("Library/LaunchAgents/a.plist", kPlist);
    const auto good = store.writeBackupBundle(prepared(agent));
    const std::string rootPath = store.rootURL().path();
    // The folders pile up from case to case, so the expected count runs 1, 2, 3, 4 and then stays
    // at 4 for the empty and the hidden folder.
    const struct {
        const char* folder;
        const char* manifest;  // nullptr: none written
        bool counted;
    } cases[] = {
        {"CORRUPT", "{\"id\": \"3f25", true},
        {"REJECTED", R"({"id":"nope"})", true},
        {"EMPTY-MANIFEST", "", true},
        {"COPY-ONLY", nullptr, true},  // the copy was written, the manifest never was
        {"EMPTY-BUNDLE", nullptr, false},
        {".hidden", "{", false},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = rootPath + "/" + c.folder;
        fs::create_directories(folder);
        // Without a manifest, a folder counts only when something else is in it, so the counted
        // case gets a copy and the other is left empty.
        if (c.manifest)
            std::ofstream(folder + "/manifest.json") << c.manifest;
        else if (c.counted)
            std::ofstream(folder + "/a.plist") << kPlist;
        expected += c.counted ? 1 : 0;
        const auto listing = store.listBackups();
        ASSERT_EQ(listing.manifests.size(), 1u);
        EXPECT_EQ(listing.manifests[0].manifestURL, good.manifestURL);
        EXPECT_EQ(listing.unreadableCount, expected);
    }
    std::ofstream(rootPath + "/plain-file") << "x";  // no bundle
    EXPECT_EQ(store.listBackups().unreadableCount, expected);
    // Listing must not tidy up: even the folders it could not read are still there afterwards.
    for (const auto& c : cases)
        EXPECT_TRUE(fs::exists(rootPath + "/" + c.folder)) << c.folder;
}

// A store not made yet holds no backups; one whose folder cannot be read may hold some,
// and the listing says so rather than reading as empty.
TEST_F(BackupStoreTest, AFolderThatCannotBeReadIsToldFromAnEmptyOne) {
    const std::string rootPath = store.rootURL().path();
    // All three parts matter, since an empty list alone could also mean damaged bundles or an
    // unreadable folder.
    const auto readsEmpty = [&] {
        const auto listing = store.listBackups();
        return listing.manifests.empty() && listing.unreadableCount == 0 &&
               !listing.folderError.has_value();
    };
    ASSERT_FALSE(fs::exists(rootPath));
    EXPECT_TRUE(readsEmpty());

    // A file where the folder should be, and a link that leads round in a loop.
    fs::create_directories(fs::path(rootPath).parent_path());
    std::ofstream(rootPath) << "x";
    auto listing = store.listBackups();
    EXPECT_TRUE(listing.manifests.empty());
    EXPECT_EQ(listing.unreadableCount, 0u);
    ASSERT_TRUE(listing.folderError.has_value());
    EXPECT_FALSE(listing.folderError->empty());

    fs::remove(rootPath);
    // A link to itself can never be resolved, yet something does exist at the path, so it must not
    // pass for a store that was not made yet.
    fs::create_symlink(rootPath, rootPath);
    listing = store.listBackups();
    ASSERT_TRUE(listing.folderError.has_value());
    EXPECT_FALSE(listing.folderError->empty());

    // Made and readable, it reads as empty again.
    fs::remove(rootPath);
    fs::create_directories(rootPath);
    EXPECT_TRUE(readsEmpty());
}

TEST_F(BackupStoreTest, PayloadsAreVerifiedAgainstTheirDigest) {
    const std::string agent = home.dir().write("Library/LaunchAgents/v.plist", kPlist);
    auto manifest = prepared(agent);
    const auto urls = store.writeBackupBundle(manifest);
    EXPECT_TRUE(store.verifyBackupPayload(manifest));

    // Digests are compared letter for letter: the same value in capitals does not match the
    // lowercase one the store computes.
    auto upper = manifest;
    for (char& c : *upper.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(store.verifyBackupPayload(upper));

    // One added byte is enough to make the copy fail.
    std::ofstream(urls.backupURL.path(), std::ios::app) << " ";
    EXPECT_FALSE(store.verifyBackupPayload(manifest));

    // With no digest to compare, the check comes down to whether the copy exists, so the altered
    // file passes and the removed one does not.
    auto unhashed = manifest;
    unhashed.sha256.reset();
    EXPECT_TRUE(store.verifyBackupPayload(unhashed));
    fs::remove(urls.backupURL.path());
    EXPECT_FALSE(store.verifyBackupPayload(unhashed));
}

TEST_F(BackupStoreTest, WritesReplaceTheCopyAndStayInsideTheStore) {
    const std::string agent = home.dir().write("Library/LaunchAgents/r.plist", kPlist);
    const auto manifest = prepared(agent);
    // Puts an old file where the copy will go, creating the bundle folder on the way. The helper
    // takes paths relative to the home, hence the cut after the home's path and its slash.
    home.dir().write(manifest.backupPath.substr(home.path().size() + 1), "stale");
    EXPECT_EQ(testing::readFile(store.writeBackup(manifest).path()), kPlist);
    fs::remove(manifest.backupPath);
    // Now a folder that is not empty stands in the copy's place, which a plain rename over it
    // could not replace.
    home.dir().write(manifest.backupPath.substr(home.path().size() + 1) + "/inside", "folder");
    EXPECT_EQ(testing::readFile(store.writeBackup(manifest).path()), kPlist);
    EXPECT_EQ(
        store_files::listFolder(fs::path(manifest.backupPath).parent_path().string(), true).size(),
        1u);  // no temporary left beside the copy

    // The copy path is pointed at the original plist itself, so a write that ignored the store's
    // bounds would land on the user's own file.
    auto outside = manifest;
    outside.backupPath = home.path() + "/Library/LaunchAgents/r.plist";
    EXPECT_THROW(store.writeBackup(outside), platform::FileWriteError);
    // The manifest is refused as well, so no record can be left that names a copy outside the
    // store.
    EXPECT_THROW(store.writeManifest(outside), platform::FileWriteError);
    EXPECT_EQ(testing::readFile(agent), kPlist);

    // Here the copy path is fine but there is nothing to copy from, and the bundle write fails
    // with an error instead of leaving the copy out silently.
    auto gone = manifest;
    gone.originalPath = home.path() + "/Library/LaunchAgents/none.plist";
    EXPECT_THROW(store.writeBackupBundle(gone), platform::FileWriteError);
}

}  // namespace
}  // namespace brivane
