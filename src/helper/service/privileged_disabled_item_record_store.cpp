/*
 * Keeps each record as two files named by the digest of its original path: a .json with the
 * metadata and a .plist with the content. write checks the user's share and replaces both files
 * under one mutex; find returns a record only when its path, file owner and content digest agree.
 * usage adds up what is on disk, as no totals are kept in memory. Each of these opens the folder
 * anew through openStore, which creates it when needed, so even a lookup can make the folder.
 */
#include "helper/service/privileged_disabled_item_record_store.h"

#include <dirent.h>
#include <unistd.h>

#include <limits>
#include <mutex>
#include <vector>

#include "platform/core/digest.h"
#include "platform/core/locations.h"
#include "platform/fs/no_follow_folder.h"
#include "platform/text/json_object_reader.h"

namespace brivane {

namespace {

constexpr std::size_t kMaxMetadataBytes = 64 * 1024;
constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr std::string_view kMetadataSuffix = ".json";

// One writer at a time, so no two requests of a user both fit in the last place.
std::mutex& writeMutex() {
    // One mutex for the process, shared by every store object whatever its folder.
    static std::mutex mutex;
    return mutex;
}

// Named by the digest of the path, so any path text maps to one plain file name.
std::string recordKey(std::string_view originalPath) {
    // The text is hashed as given, so "/a/b.plist" and "/a//b.plist" name different records; find
    // and remove need the path exactly as write recorded it.
    return platform::toHex(platform::sha256(originalPath));
}

std::string contentDigest(std::string_view content) {
    return platform::toHex(platform::sha256(content));
}

platform::NoFollowFolder openStore(const std::string& folderPath,
                                   const std::optional<std::string>& trustedBase) {
    platform::NoFollowFolder::Options options;
    options.trustedBase = trustedBase;
    options.create = platform::NoFollowFolder::Creation{0755, ::geteuid(), ::getegid()};
    options.requireTrustedChain = true;
    platform::NoFollowFolder folder = platform::NoFollowFolder::open(folderPath, options);
    const struct stat status = folder.status();
    // The owner is checked before the mode is touched, so only a folder of this process's own user
    // is changed.
    if (status.st_uid != ::geteuid())
        throw Error("The helper's record folder " + folderPath + " belongs to another user.");
    // Creation asks for 0755, and a folder found here may have any mode; either way the record
    // folder itself ends up as 0700.
    if ((status.st_mode & 0777) != kPrivateFolder)
        folder.setMode(kPrivateFolder);
    return folder;
}

// The digest is computed from `content` again instead of taken from record.sha256, so the metadata
// matches the content written beside it even when the caller never filled that field in. A missing
// peerUID is left out altogether, which find reads back as no value.
std::string metadataText(const PrivilegedDisabledItemRecord& record) {
    platform::Json metadata = {
        {"originalPath", record.originalPath},
        {"domain", record.domain},
        {"label", platform::optionalToJson(record.label)},
        {"sha256", contentDigest(record.content)},
        {"trustedForSystemDomain", record.trustedForSystemDomain},
    };
    if (record.peerUID)
        metadata["peerUID"] = *record.peerUID;
    return platform::jsonText(metadata, platform::JsonStyle::compact, platform::JsonSlashes::plain);
}

// What a record takes up on disk: both of its files.
std::size_t recordBytes(const PrivilegedDisabledItemRecord& record) {
    // write stores this same metadata text, so the figure is the exact size of the files and not
    // an estimate.
    return metadataText(record).size() + record.content.size();
}

bool isMetadataName(std::string_view name) {
    // The name must be longer than the suffix: a file called just ".json" has no key in front of
    // it and is not a record.
    return name.size() > kMetadataSuffix.size() &&
           name.substr(name.size() - kMetadataSuffix.size()) == kMetadataSuffix;
}

// The names in a folder.
std::vector<std::string> entryNames(platform::NoFollowFolder folder) {
    const std::string path = folder.path();
    // The descriptor is taken out of the folder, which is why the folder is passed by value and is
    // of no use afterwards.
    platform::UniqueFd fd = folder.releaseDescriptor();
    DIR* stream = ::fdopendir(fd.get());
    if (stream == nullptr)
        throw Error("Cannot list the helper's record folder " + path + ".");
    // A successful fdopendir takes the descriptor over and closedir closes it, so it is let go
    // here to avoid closing it twice. When fdopendir fails, `fd` still owns and closes it.
    fd.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

}  // namespace

std::string PrivilegedDisabledItemRecordStore::defaultFolderPath() {
    return platform::systemPath("/var/db/brivane/disabled-launch-items");
}

PrivilegedDisabledItemRecord PrivilegedDisabledItemRecordStore::makeRecord(
    std::string originalPath, std::string domain, std::optional<std::string> label,
    bool trustedForSystemDomain, std::string content, std::optional<std::uint32_t> peerUID) {
    PrivilegedDisabledItemRecord record;
    record.originalPath = std::move(originalPath);
    record.domain = std::move(domain);
    record.label = std::move(label);
    // Computed before `content` is moved into the record below.
    record.sha256 = contentDigest(content);
    record.trustedForSystemDomain = trustedForSystemDomain;
    record.content = std::move(content);
    record.peerUID = peerUID;
    return record;
}

PrivilegedDisabledItemRecordStore::Usage PrivilegedDisabledItemRecordStore::usage(
    std::uint32_t peerUID) const {
    return usageExcluding(peerUID, {});
}

PrivilegedDisabledItemRecordStore::Usage PrivilegedDisabledItemRecordStore::usageExcluding(
    std::uint32_t peerUID, std::string_view excludedPath) const {
    const platform::NoFollowFolder folder = openStore(folderPath_, trustedBase_);
    // An empty path excludes nothing, because no folder entry has an empty name.
    const std::string excluded = excludedPath.empty()
                                     ? std::string()
                                     : recordKey(excludedPath) + std::string(kMetadataSuffix);
    Usage usage;
    // Opened a second time because entryNames uses up the folder it gets, while `folder` is still
    // needed to read each record.
    for (const std::string& name : entryNames(openStore(folderPath_, trustedBase_))) {
        if (!isMetadataName(name) || name == excluded)
            continue;
        try {
            struct stat status {};
            const platform::Json metadata =
                platform::parseJson(folder.readRegularFile(name, kMaxMetadataBytes, &status));
            const auto owner =
                platform::JsonObjectReader::lenient(metadata).optionalInt64("peerUID");
            // Compared as 64-bit values, so a stored -1 does not pass for user 4294967295. Records
            // without a peerUID count for no one.
            if (!owner || *owner != static_cast<std::int64_t>(peerUID))
                continue;
            const std::string key = name.substr(0, name.size() - kMetadataSuffix.size());
            const auto content = folder.entryStatus(key + ".plist");
            ++usage.records;
            // Both files count, as in recordBytes; a record whose content file is missing still
            // counts as one, with its metadata size alone.
            usage.bytes += static_cast<std::size_t>(status.st_size) +
                           (content ? static_cast<std::size_t>(content->st_size) : 0);
        } catch (const std::exception&) {
            // A record that cannot be read counts for no one; find refuses it.
        }
    }
    return usage;
}

void PrivilegedDisabledItemRecordStore::requireRoom(
    const PrivilegedDisabledItemRecord& record) const {
    // The answer holds only until the lock is released, so write checks again under its own lock.
    std::lock_guard lock(writeMutex());
    requireRoomLocked(record);
}

void PrivilegedDisabledItemRecordStore::requireRoomLocked(
    const PrivilegedDisabledItemRecord& record) const {
    // find reads no more than these sizes, so a larger record could be written but not read back.
    if (record.content.size() > maxContentBytes || metadataText(record).size() > kMaxMetadataBytes)
        throw Error("The plist at " + record.originalPath + " is too large to record.");
    // A record without a user has no share to count against; only the size checks above apply to
    // it.
    if (!record.peerUID)
        return;
    // A record of the same path is replaced, so its place is taken over.
    const Usage held = usageExcluding(*record.peerUID, record.originalPath);
    // With 256 records held, a new path makes 257 and is refused, while replacing one of them
    // counts 255 + 1 and passes. The byte limit can come first: four contents of 1 MiB fill 4 MiB
    // exactly, and their metadata goes over it, so only three of that size fit.
    if (held.records + 1 > limits_.maxRecordsPerUser ||
        held.bytes + recordBytes(record) > limits_.maxBytesPerUser) {
        throw Error("The helper keeps at most " + std::to_string(limits_.maxRecordsPerUser) +
                    " disabled items and " + std::to_string(limits_.maxBytesPerUser) +
                    " bytes for one user, and already keeps " + std::to_string(held.records) +
                    " items and " + std::to_string(held.bytes) + " bytes for user " +
                    std::to_string(*record.peerUID) + ". Restore some of them first.");
    }
}

void PrivilegedDisabledItemRecordStore::write(const PrivilegedDisabledItemRecord& record) const {
    // Held from the check until both files are in place, so another write cannot use up the room
    // in between. requireRoom would lock the mutex a second time, hence the Locked variant.
    std::lock_guard lock(writeMutex());
    requireRoomLocked(record);
    const platform::NoFollowFolder folder = openStore(folderPath_, trustedBase_);
    const std::string key = recordKey(record.originalPath);
    // The content first: the metadata is what makes a record exist.
    folder.replaceFile(key + ".plist", record.content, kPrivateFile);
    folder.replaceFile(key + ".json", metadataText(record), kPrivateFile);
}

std::optional<PrivilegedDisabledItemRecord> PrivilegedDisabledItemRecordStore::find(
    std::string_view originalPath) const {
    const platform::NoFollowFolder folder = openStore(folderPath_, trustedBase_);
    const std::string key = recordKey(originalPath);
    // Only missing metadata means "no record"; whatever goes wrong from here on throws, so a
    // caller can tell an absent record from an unusable one.
    if (!folder.entryStatus(key + ".json"))
        return std::nullopt;

    struct stat status {};
    const std::string text = folder.readRegularFile(key + ".json", kMaxMetadataBytes, &status);
    if (status.st_uid != ::geteuid())
        throw Error("The helper's record of " + std::string(originalPath) + " is not its own.");
    const std::string damaged =
        "The helper's record of " + std::string(originalPath) + " is damaged.";
    platform::Json metadata;
    try {
        metadata = platform::parseJson(text);
    } catch (const platform::JsonError&) {
        throw Error(damaged);
    }
    PrivilegedDisabledItemRecord record;
    const auto members = platform::JsonObjectReader::lenient(metadata);
    const auto path = members.optionalString("originalPath");
    const auto domain = members.optionalString("domain");
    const auto digest = members.optionalString("sha256");
    const auto trusted = members.optionalBoolean("trustedForSystemDomain");
    // The stored path must equal the one asked for, so metadata copied under another key is
    // refused. A missing label is no damage, as the label is optional.
    if (!path || *path != originalPath || !domain || !digest || !trusted)
        throw Error(damaged);
    record.originalPath = *path;
    record.domain = *domain;
    record.label = members.optionalString("label");
    record.sha256 = *digest;
    record.trustedForSystemDomain = *trusted;
    // A number outside the 32-bit range is read as no user, not cut down to some other user's
    // number.
    if (const auto owner = members.optionalInt64("peerUID");
        owner && *owner >= 0 && *owner <= std::numeric_limits<std::uint32_t>::max()) {
        record.peerUID = static_cast<std::uint32_t>(*owner);
    }
    // `status` now describes the content file, so the check below covers the owner of the second
    // file too.
    record.content = folder.readRegularFile(key + ".plist", maxContentBytes, &status);
    if (status.st_uid != ::geteuid() || contentDigest(record.content) != record.sha256)
        throw Error(damaged);
    return record;
}

void PrivilegedDisabledItemRecordStore::remove(std::string_view originalPath) const noexcept {
    try {
        const platform::NoFollowFolder folder = openStore(folderPath_, trustedBase_);
        const std::string key = recordKey(originalPath);
        // The metadata goes first: if the second removal fails, what is left is a content file
        // without metadata, which find treats as no record.
        folder.removeFileIfPresent(key + ".json");
        folder.removeFileIfPresent(key + ".plist");
    } catch (...) {
        // A record left behind is refused by the occupied-path check anyway.
    }
}

}  // namespace brivane
