/*
 * Keeps backups of launchd plists, each in a bundle folder named by a random id that holds the
 * copy and its manifest. prepareManifest only works out where the copy will go and what the
 * original looks like; writeBackupBundle then puts both files on disk. listBackups reads the
 * bundles back, and verifyBackupPayload compares a copy with the digest in its manifest. There is
 * no index besides the folders, so a path is checked against rootURL_ before a bundle is written
 * or removed.
 */
#include "helper/stores/disabled_item_backup_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "helper/model/performance_store_json.h"
#include "helper/stores/store_files.h"
#include "platform/core/digest.h"
#include "platform/core/locations.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/file_times.h"
#include "platform/plist/plist.h"
#include "platform/text/json.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

std::string launchdDomain(const std::string& originalPath) {
    // The closing slash keeps a sibling such as "LaunchAgentsOld" from matching. A plist in either
    // agents folder gives "gui/501" for user 501; any other path gives "system".
    const std::string userAgents = platform::homePath("Library/LaunchAgents") + "/";
    const std::string globalAgents = platform::systemPath("/Library/LaunchAgents") + "/";
    if (originalPath.starts_with(userAgents) || originalPath.starts_with(globalAgents))
        return "gui/" + std::to_string(getuid());
    return "system";
}

std::optional<std::string> plistLabel(const std::string& path) {
    try {
        // The label is optional in the manifest, so a plist that cannot be read or parsed still
        // gets a backup entry, just without one.
        return platform::readPropertyListFile(path).stringForKey("Label");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Times are kept to the millisecond the manifest file holds, so a prepared manifest
// equals the one read back.
platform::WallTime toMilliseconds(platform::WallTime time) {
    // floor rounds towards the past on both sides of the epoch: 1.2349 s becomes 1.234 s, and -0.5
    // ms becomes -1 ms.
    return std::chrono::floor<std::chrono::milliseconds>(time);
}

platform::WallTime modificationTime(const struct stat& info) {
    return toMilliseconds(platform::fileTimesOf(info).modification);
}

std::optional<platform::Json> parsed(const std::string& bytes) {
    // Bytes that are not JSON give no value, so listBackups handles them like a manifest file it
    // could not read.
    try {
        return platform::parseJson(bytes);
    } catch (const platform::JsonError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<DisabledLaunchItemBackupManifest> DisabledItemBackupStore::prepareManifest(
    const PerformanceActionPlan& plan) const {
    if (plan.action() != PerformanceActionKind::disableLaunchdItem)
        return std::nullopt;
    try {
        const platform::Uuid id = platform::Uuid::random();
        const platform::FileURL original(platform::expandingTilde(plan.targetPath()));
        // The path is the root, then the id, then the original's file name: the depth bundleFolder
        // insists on when the bundle is written.
        const platform::FileURL backup = rootURL_.appendingPathComponent(id.string(), true)
                                             .appendingPathComponent(original.lastPathComponent());

        DisabledLaunchItemBackupManifest manifest{
            .id = id,
            .createdAt = toMilliseconds(platform::wallNow()),
            .originalPath = original.path(),
            .backupPath = backup.path(),
            .label = plistLabel(original.path()),
            .launchdDomain = launchdDomain(original.path()),
        };
        struct stat info {};
        // Without a successful stat the manifest goes on without these details. stat follows
        // links, so for a link they describe the file it points to.
        if (::stat(original.path().c_str(), &info) == 0) {
            manifest.ownerUserID = static_cast<std::uint32_t>(info.st_uid);
            manifest.groupID = static_cast<std::uint32_t>(info.st_gid);
            // The mask drops the file type and keeps the permission, set-id and sticky bits:
            // 0100644 becomes 0644.
            manifest.permissions = static_cast<std::uint16_t>(info.st_mode & 07777);
            manifest.modificationDate = modificationTime(info);
            manifest.fileSize = static_cast<std::uint64_t>(info.st_size);
        }
        manifest.sha256 = sha256(original.path());
        return manifest;
    } catch (const std::exception&) {
        // Only an exhausted random source or memory can land here; the plan then gets
        // no backup and so is not run.
        return std::nullopt;
    }
}

platform::FileURL DisabledItemBackupStore::bundleFolder(
    const DisabledLaunchItemBackupManifest& manifest) const {
    // With the root at /b, /b/ID/x.plist passes. /b/x.plist and /b/ID/sub/x.plist fail because the
    // folder above their bundle is not the root, and a copy named like the manifest fails because
    // writeManifest would overwrite it.
    const platform::FileURL backup(manifest.backupPath);
    const platform::FileURL folder = backup.deletingLastPathComponent();
    // Writing removes what sits at backupPath, so it must lie in a bundle of this store.
    if (folder.deletingLastPathComponent() != rootURL_ || folder == rootURL_ ||
        backup.lastPathComponent() == manifestFileName) {
        throw platform::FileWriteError("Backup path " + manifest.backupPath +
                                       " is not inside the backup folder " + rootURL_.path() + ".");
    }
    return platform::FileURL(folder.path(), true);
}

platform::FileURL DisabledItemBackupStore::writeBackup(
    const DisabledLaunchItemBackupManifest& manifest) const {
    // Checked before anything is created or removed, as backupPath comes from the manifest and the
    // removal below is recursive.
    const platform::FileURL folder = bundleFolder(manifest);
    const platform::FileURL backup(manifest.backupPath);
    store_files::createFolder(folder.path());
    // A file or link in the copy's place is replaced in one step; a folder cannot be
    // renamed over, so it goes first.
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder counts as a link and the folder
    // behind it is not emptied.
    if (fs::is_directory(fs::symlink_status(backup.path(), ec))) {
        fs::remove_all(backup.path(), ec);
        if (ec) {
            throw platform::FileWriteError("Cannot replace " + backup.path() + ": " + ec.message());
        }
    }
    platform::copyFileAtomically(manifest.originalPath, backup.path());
    return backup;
}

platform::FileURL DisabledItemBackupStore::writeManifest(
    const DisabledLaunchItemBackupManifest& manifest) const {
    const platform::FileURL folder = bundleFolder(manifest);
    const platform::FileURL target = folder.appendingPathComponent(manifestFileName);
    store_files::createFolder(folder.path());
    // Encoded before the target is touched, so a manifest that cannot be encoded leaves an
    // existing file as it was.
    const std::string bytes = PerformanceStoreJSON::data(manifest);
    platform::writeFileAtomically(target.path(), bytes);
    return target;
}

DisabledItemBackupStore::BundleURLs DisabledItemBackupStore::writeBackupBundle(
    const DisabledLaunchItemBackupManifest& manifest) const {
    // Braced initialisers run in order, so the copy is in place before a manifest describes it. A
    // throw from either skips the discarding below, and a failed backup costs no earlier one.
    BundleURLs urls{.backupURL = writeBackup(manifest), .manifestURL = writeManifest(manifest)};
    discardOlderManifests(manifest.originalPath, manifest.id);
    return urls;
}

DisabledItemBackupStore::Listing DisabledItemBackupStore::listBackups() const {
    Listing listing;
    std::vector<ListedManifest>& listed = listing.manifests;
    try {
        std::vector<std::string> names;
        // A store not made yet holds nothing; one that cannot be read may hold anything.
        if (const auto failure = store_files::listFolderOrError(rootURL_.path(), false, names)) {
            listing.folderError = *failure;
            return listing;
        }
        for (const std::string& name : names) {
            const platform::FileURL url = rootURL_.appendingPathComponent(name, true)
                                              .appendingPathComponent(manifestFileName);
            const auto bytes = store_files::readSmallFile(url.path());
            // A missing file and broken JSON both end up as no value here, and JSON of the wrong
            // shape throws below; all three reach the unreadable count.
            const auto json = bytes ? parsed(*bytes) : std::nullopt;
            try {
                if (json) {
                    listed.push_back({PerformanceStoreJSON::manifest(*json), url});
                    continue;
                }
            } catch (const PerformanceStoreJSONError&) {
            }
            // A backup whose manifest cannot be read is not lost: it is counted, so the
            // list can say what it does not show. Only a bundle folder that holds
            // something is a backup.
            const std::string folder = rootURL_.appendingPathComponent(name).path();
            std::error_code ec;
            // is_empty answers false when it fails, so `ec` is tested last to keep a folder that
            // could not be looked into out of the count.
            if (fs::is_directory(fs::symlink_status(folder, ec)) && !fs::is_empty(folder, ec) &&
                !ec)
                ++listing.unreadableCount;
        }
        // The newest must come first, because the pass below keeps the first entry of each
        // original path. P at 5, Q at 7 and P at 9 sort to P9, Q7, P5, and P5 is dropped.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const ListedManifest& a, const ListedManifest& b) {
                             return a.manifest.createdAt > b.manifest.createdAt;
                         });
        std::set<std::string> seen;
        // `seen` is captured by reference, so copies the algorithm makes of the predicate share
        // one set.
        std::erase_if(listed, [&seen](const ListedManifest& entry) {
            return !seen.insert(entry.manifest.originalPath).second;
        });
        return listing;
    } catch (const std::exception& error) {
        // A fresh listing, so the error does not arrive with a half-filled list that looks
        // complete.
        Listing failed;
        failed.folderError = error.what();
        return failed;
    }
}

DisabledLaunchItemBackupManifest DisabledItemBackupStore::readManifest(
    const platform::FileURL& manifestURL) const {
    // Unlike listBackups, this lets read, parse and shape errors through to the caller, who asked
    // for this one manifest.
    const platform::Json json =
        platform::parseJson(store_files::readSmallFileOrThrow(manifestURL.path()));
    return PerformanceStoreJSON::manifest(json);
}

void DisabledItemBackupStore::discardManifest(const platform::FileURL& manifestURL) const {
    const platform::FileURL folder = manifestURL.deletingLastPathComponent();
    // Removal is recursive: only a bundle folder directly in this store qualifies.
    if (manifestURL.lastPathComponent() != manifestFileName ||
        folder.deletingLastPathComponent() != rootURL_ || folder == rootURL_) {
        return;
    }
    std::error_code ec;
    fs::remove_all(folder.path(), ec);
}

void DisabledItemBackupStore::discardOlderManifests(const std::string& originalPath,
                                                    const platform::Uuid& keeping) const {
    for (const ListedManifest& entry : listManifests()) {
        if (entry.manifest.originalPath == originalPath && entry.manifest.id != keeping)
            discardManifest(entry.manifestURL);
    }
}

bool DisabledItemBackupStore::verifyBackupPayload(
    const DisabledLaunchItemBackupManifest& manifest) const {
    try {
        std::error_code ec;
        if (!fs::exists(manifest.backupPath, ec))
            return false;
        // Without a recorded digest there is nothing to compare, so the copy's existence decides.
        if (!manifest.sha256)
            return true;
        const auto digest = sha256(manifest.backupPath);
        // A copy that cannot be read has no digest and fails the check, as does one whose content
        // differs.
        return digest && *digest == *manifest.sha256;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> DisabledItemBackupStore::sha256(const std::string& path) {
    // A file that cannot be digested gives no value instead of a throw: prepareManifest then
    // records no digest, and verifyBackupPayload answers false.
    const platform::FileDigest digest =
        platform::sha256OfFile(path, platform::kFileDigestChunkSize);
    if (!digest)
        return std::nullopt;
    return platform::toHex(*digest.digest);
}

}  // namespace brivane
