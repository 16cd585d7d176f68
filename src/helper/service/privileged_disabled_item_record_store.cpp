#include "helper/service/privileged_disabled_item_record_store.h"

#include <unistd.h>

#include "platform/core/digest.h"
#include "platform/core/locations.h"
#include "platform/fs/no_follow_folder.h"
#include "platform/text/json_object_reader.h"

namespace brivane {

namespace {

constexpr std::size_t kMaxMetadataBytes = 64 * 1024;
constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

// Named by the digest of the path, so any path text maps to one plain file name.
std::string recordKey(std::string_view originalPath) {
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
    if (status.st_uid != ::geteuid())
        throw Error("The helper's record folder " + folderPath + " belongs to another user.");
    if ((status.st_mode & 0777) != kPrivateFolder)
        folder.setMode(kPrivateFolder);
    return folder;
}

}  // namespace

std::string PrivilegedDisabledItemRecordStore::defaultFolderPath() {
    return platform::systemPath("/var/db/brivane/disabled-launch-items");
}

PrivilegedDisabledItemRecord PrivilegedDisabledItemRecordStore::makeRecord(
    std::string originalPath, std::string domain, std::optional<std::string> label,
    bool trustedForSystemDomain, std::string content) {
    PrivilegedDisabledItemRecord record;
    record.originalPath = std::move(originalPath);
    record.domain = std::move(domain);
    record.label = std::move(label);
    record.sha256 = contentDigest(content);
    record.trustedForSystemDomain = trustedForSystemDomain;
    record.content = std::move(content);
    return record;
}

void PrivilegedDisabledItemRecordStore::write(const PrivilegedDisabledItemRecord& record) const {
    if (record.content.size() > maxContentBytes)
        throw Error("The plist at " + record.originalPath + " is too large to record.");
    const platform::NoFollowFolder folder = openStore(folderPath_, trustedBase_);
    const std::string key = recordKey(record.originalPath);

    platform::Json metadata = {
        {"originalPath", record.originalPath},
        {"domain", record.domain},
        {"label", platform::optionalToJson(record.label)},
        {"sha256", contentDigest(record.content)},
        {"trustedForSystemDomain", record.trustedForSystemDomain},
    };
    // The content first: the metadata is what makes a record exist.
    folder.replaceFile(key + ".plist", record.content, kPrivateFile);
    folder.replaceFile(
        key + ".json",
        platform::jsonText(metadata, platform::JsonStyle::compact, platform::JsonSlashes::plain),
        kPrivateFile);
}

std::optional<PrivilegedDisabledItemRecord> PrivilegedDisabledItemRecordStore::find(
    std::string_view originalPath) const {
    const platform::NoFollowFolder folder = openStore(folderPath_, trustedBase_);
    const std::string key = recordKey(originalPath);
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
    if (!path || *path != originalPath || !domain || !digest || !trusted)
        throw Error(damaged);
    record.originalPath = *path;
    record.domain = *domain;
    record.label = members.optionalString("label");
    record.sha256 = *digest;
    record.trustedForSystemDomain = *trusted;
    record.content = folder.readRegularFile(key + ".plist", maxContentBytes, &status);
    if (status.st_uid != ::geteuid() || contentDigest(record.content) != record.sha256)
        throw Error(damaged);
    return record;
}

void PrivilegedDisabledItemRecordStore::remove(std::string_view originalPath) const noexcept {
    try {
        const platform::NoFollowFolder folder = openStore(folderPath_, trustedBase_);
        const std::string key = recordKey(originalPath);
        folder.removeFileIfPresent(key + ".json");
        folder.removeFileIfPresent(key + ".plist");
    } catch (...) {
        // A record left behind is refused by the occupied-path check anyway.
    }
}

}  // namespace brivane
