// The helper's own record of every launch-item plist it took out of place: path,
// domain, label, digest and a copy of the content, in a folder only root can read.
// A restore puts back only content recorded here, never what a user's backup folder
// holds, so nothing a user can write ever reaches a system folder through the helper.
// Each record counts against the share of the user whose request made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

struct PrivilegedDisabledItemRecord {
    std::string originalPath;  // as the bootout named it
    std::string domain;        // the domain it was booted out of
    std::optional<std::string> label;
    std::string sha256;  // of `content`, 64 lower-case hex digits
    // The plist sat in folders and a file only root could change, so its content may
    // go back into the system domain.
    bool trustedForSystemDomain = false;
    std::string content;
    // The user whose request took it out, whose share it counts against; no value in
    // records kept before shares were counted.
    std::optional<std::uint32_t> peerUID;

    bool operator==(const PrivilegedDisabledItemRecord&) const = default;
};

// How much one user may have the helper keep: records are root's files, made at a
// user's request, so no user may fill the disk with them.
struct PrivilegedDisabledItemRecordLimits {
    std::size_t maxRecordsPerUser = 256;
    // Both files of each record together.
    std::size_t maxBytesPerUser = 4 * 1024 * 1024;
};

class PrivilegedDisabledItemRecordStore {
  public:
    // Launchd plists are small; anything larger is not recorded (nor restored).
    static constexpr std::size_t maxContentBytes = 1024 * 1024;
    using Limits = PrivilegedDisabledItemRecordLimits;

    // "/var/db/brivane/disabled-launch-items" under the system root.
    static std::string defaultFolderPath();

    // Every folder on the way to the record folder must be one only root or this user
    // can change, from `trustedBase` down (no value: the system root).
    explicit PrivilegedDisabledItemRecordStore(std::string folderPath = defaultFolderPath(),
                                               std::optional<std::string> trustedBase = {},
                                               Limits limits = {})
        : folderPath_(std::move(folderPath)),
          trustedBase_(std::move(trustedBase)),
          limits_(limits) {}

    const std::string& folderPath() const { return folderPath_; }
    const Limits& limits() const { return limits_; }

    // What the records of one user's requests take up.
    struct Usage {
        std::size_t records = 0;
        std::size_t bytes = 0;
        bool operator==(const Usage&) const = default;
    };
    Usage usage(std::uint32_t peerUID) const;

    // Throws brivane::Error, with a message for the user, when the record could not be
    // written: content over maxContentBytes, or a record that would take its user past
    // a limit (a record it replaces no longer counts).
    void requireRoom(const PrivilegedDisabledItemRecord& record) const;

    // Replaces any record of the same path, after requireRoom, as one step with it. The
    // folder is made on first use, mode 0700, owned by this process's user, and refused
    // when anyone else could change it. Throws brivane::Error.
    void write(const PrivilegedDisabledItemRecord& record) const;

    // The record of a path; no value when there is none. Throws brivane::Error when a
    // record exists but cannot be read or its content no longer matches its digest.
    std::optional<PrivilegedDisabledItemRecord> find(std::string_view originalPath) const;

    // Ignores every failure.
    void remove(std::string_view originalPath) const noexcept;

    // A record of `content`, with its digest filled in.
    static PrivilegedDisabledItemRecord makeRecord(
        std::string originalPath, std::string domain, std::optional<std::string> label,
        bool trustedForSystemDomain, std::string content,
        std::optional<std::uint32_t> peerUID = std::nullopt);

  private:
    Usage usageExcluding(std::uint32_t peerUID, std::string_view excludedPath) const;
    void requireRoomLocked(const PrivilegedDisabledItemRecord& record) const;

    std::string folderPath_;
    std::optional<std::string> trustedBase_;
    Limits limits_;
};

}  // namespace brivane
