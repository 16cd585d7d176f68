#include "platform/fs/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/core/clock.h"
#include "platform/core/errno_text.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/random.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/held_entry.h"
#include "platform/fs/no_follow_folder.h"
#include "platform/text/utf8.h"

namespace brivane::platform {

namespace {

constexpr std::string_view kInfoExtension = ".trashinfo";
// The longest name an item may take in "files", so that its info file's name fits too.
constexpr std::size_t kMaxTrashedName = NAME_MAX - kInfoExtension.size();
constexpr int kMaxNameAttempts = 10'000;
// Fresh names drawn for one entry put back before giving up: each is taken only by chance.
constexpr int kFreshNameAttempts = 8;
constexpr mode_t kPrivateFolder = 0700;
// Longer than any move takes from writing its record to renaming its item.
constexpr auto kOrphanedInfoAge = std::chrono::minutes(5);

std::mutex& volumeTopsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::vector<std::string>>& volumeTopsOverride() {
    static std::optional<std::vector<std::string>> tops;
    return tops;
}

std::mutex& moveHookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const ScopedTrashMoveHook::Hook>& moveHook() {
    static std::shared_ptr<const ScopedTrashMoveHook::Hook> hook;
    return hook;
}

void runMoveHook(TrashMoveStage stage, const std::string& itemPath) {
    std::shared_ptr<const ScopedTrashMoveHook::Hook> hook;
    {
        std::lock_guard lock(moveHookMutex());
        hook = moveHook();
    }
    if (hook)
        (*hook)(stage, itemPath);
}

// A mount point as the mount table writes it: space, tab, line feed and backslash
// as three octal digits after a backslash.
std::string decodeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size()) {
            if (octal(i + 1) && octal(i + 2) && octal(i + 3)) {
                out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// One line of the mount table.
struct MountRecord {
    std::uint64_t id = 0;
    std::uint64_t parent = 0;
    std::string device;  // "major:minor" of its file system
    std::string root;    // the folder of that file system that is mounted here
    std::string point;   // where it is mounted, standardised
};

std::uint64_t mountNumber(std::string_view field) {
    std::uint64_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

// This process's mount table; no value when it cannot be read.
std::optional<std::vector<MountRecord>> readMountTable() {
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return std::nullopt;
    std::vector<MountRecord> records;
    std::string line;
    while (std::getline(table, line)) {
        // "<id> <parent> <major:minor> <root> <mount point> ..."
        std::vector<std::string_view> fields;
        for (std::size_t start = 0; fields.size() < 5;) {
            const std::size_t end = line.find(' ', start);
            fields.push_back(std::string_view(line).substr(
                start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (fields.size() < 5)
            continue;
        const std::string point = decodeMountField(fields[4]);
        if (point.empty() || point.front() != '/')
            continue;
        records.push_back(MountRecord{mountNumber(fields[0]), mountNumber(fields[1]),
                                      std::string(fields[2]), decodeMountField(fields[3]),
                                      standardizePath(point)});
    }
    if (table.bad())
        return std::nullopt;
    return records;
}

std::vector<std::string> mountTableTops() {
    std::vector<std::string> tops{"/"};
    for (MountRecord& record : readMountTable().value_or(std::vector<MountRecord>{}))
        tops.push_back(std::move(record.point));
    return tops;
}

bool isAtOrBelowFolder(std::string_view path, std::string_view folder) {
    return folder == "/" ? !path.empty() && path.front() == '/' : isPathAtOrBelow(path, folder);
}

// What follows `folder` in a path at or below it: empty for the folder itself, else
// "/..."; no value for a path elsewhere.
std::optional<std::string> pathBelow(std::string_view path, std::string_view folder) {
    if (!isAtOrBelowFolder(path, folder))
        return std::nullopt;
    if (folder == "/")
        return path == "/" ? std::string() : std::string(path);
    return std::string(path.substr(folder.size()));
}

// `folder` followed by what pathBelow gave.
std::string pathUnder(const std::string& folder, const std::string& rest) {
    if (rest.empty())
        return folder;
    return folder == "/" ? rest : folder + rest;
}

// Where an open file lies now, as this process sees it; none once it has been deleted.
std::optional<std::string> openFilePath(int descriptor) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/')
        return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(length));
    if (path.ends_with(" (deleted)"))
        return std::nullopt;
    return path;
}

// Where other file systems are mounted inside the held folder, at any depth, named as
// paths below `item` (the folder's path as the caller knows it). Found both by where
// the mount table puts them below the folder and by the place in the folder's own file
// system each is mounted on, which finds them also when the folder was reached through
// another mount of that file system. No value when the mount table cannot be read.
std::optional<std::vector<std::string>> mountsInside(const HeldEntry& folder,
                                                     const std::string& item) {
    const std::optional<std::vector<MountRecord>> table = readMountTable();
    if (!table)
        return std::nullopt;
    std::vector<std::string> found;
    const auto add = [&](const std::string& rest) {
        std::string path = pathUnder(item, rest);
        if (std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(std::move(path));
    };
    std::vector<std::string> places{item};
    if (std::optional<std::string> now = openFilePath(folder.descriptor()); now && *now != item)
        places.push_back(std::move(*now));
    for (const MountRecord& record : *table) {
        for (const std::string& place : places) {
            if (const std::optional<std::string> rest = pathBelow(record.point, place);
                rest && !rest->empty())
                add(*rest);
        }
    }
    const auto byId = [&](std::uint64_t id) -> const MountRecord* {
        const auto at = std::find_if(table->begin(), table->end(),
                                     [&](const MountRecord& record) { return record.id == id; });
        return at == table->end() ? nullptr : &*at;
    };
    const MountRecord* own = folder.mount().mountId != 0 ? byId(folder.mount().mountId) : nullptr;
    if (own == nullptr) {
        std::sort(found.begin(), found.end());
        return found;
    }
    std::optional<std::string> inOwnSystem;
    for (const std::string& place : places) {
        if (const std::optional<std::string> rest = pathBelow(place, own->point)) {
            inOwnSystem = pathUnder(own->root, *rest);
            break;
        }
    }
    for (const MountRecord& record : *table) {
        if (!inOwnSystem)
            break;
        const MountRecord* parent = byId(record.parent);
        if (parent == nullptr || parent->device != own->device)
            continue;
        const std::optional<std::string> rest = pathBelow(record.point, parent->point);
        if (!rest)
            continue;
        const std::string mountedOn = pathUnder(parent->root, *rest);
        if (const std::optional<std::string> inside = pathBelow(mountedOn, *inOwnSystem);
            inside && !inside->empty())
            add(*inside);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string mountsInsideText(const std::vector<std::string>& mounts) {
    std::string names;
    for (const std::string& mount : mounts)
        names += (names.empty() ? "" : ", ") + mount;
    return (mounts.size() == 1 ? " holds another file system mounted at "
                               : " holds other file systems mounted at ") +
           names;
}

std::string trashJoined(std::string_view folder, std::string_view name) {
    return (folder == "/" ? std::string() : std::string(folder)) + "/" + std::string(name);
}

TrashLocation locationAt(std::string folder, std::string topdir) {
    TrashLocation location;
    location.files = folder + "/files";
    location.info = folder + "/info";
    location.folder = std::move(folder);
    location.topdir = std::move(topdir);
    return location;
}

// The volume's shared Trash, which holds one folder per user, and this user's name in it.
constexpr std::string_view kSharedTrashName = ".Trash";

std::string sharedTrashUserName() {
    return std::to_string(::geteuid());
}

std::string volumeTrashName(const std::string& user = sharedTrashUserName()) {
    return ".Trash-" + user;
}

// Whether a status is of a shared Trash a user's folder may be kept in: a real folder
// (not a link) with the sticky bit, so no one can take away or replace another's folder.
bool isUsableSharedTrash(const struct stat& status) {
    return S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
}

bool hasUsableSharedTrash(const std::string& top) {
    struct stat status {};
    return ::lstat(trashJoined(top, kSharedTrashName).c_str(), &status) == 0 &&
           isUsableSharedTrash(status);
}

TrashLocation sharedVolumeTrash(const std::string& top) {
    return locationAt(trashJoined(trashJoined(top, kSharedTrashName), sharedTrashUserName()), top);
}

TrashLocation ownVolumeTrash(const std::string& top) {
    return locationAt(trashJoined(top, volumeTrashName()), top);
}

bool isSharedLocation(const TrashLocation& location) {
    return !location.topdir.empty() && location == sharedVolumeTrash(location.topdir);
}

bool isRealFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A folder of a Trash must be this user's and writable by nobody else, or another user
// could put entries (or links) where the trashed items go.
bool isPrivateStatus(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isPrivateFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && isPrivateStatus(status);
}

TrashResult failure(std::string text, int errorNumber = 0) {
    TrashResult result;
    result.error = std::move(text);
    result.errorNumber = errorNumber;
    return result;
}

TrashResult systemFailure(const std::string& what, int errorNumber) {
    return failure(what + ": " + errnoText(errorNumber) + ".", errorNumber);
}

TrashResult changedFailure(const std::string& item, const std::string& how) {
    TrashResult result =
        failure(item + " changed after it was checked (" + how + "); it was not moved.");
    result.changedAfterCheck = true;
    return result;
}

// One folder of a Trash, opened without following a link and made when missing; it
// must be private (isPrivateStatus).
UniqueFd openPrivateFolder(int parent, const std::string& name, const std::string& path,
                           std::string& error, bool create) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd folder(::openat(parent, name.c_str(), kFlags));
    if (!folder && errno == ENOENT && create) {
        if (::mkdirat(parent, name.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
            error = "Cannot create the Trash folder " + path + ": " + errnoText(errno) + ".";
            return UniqueFd();
        }
        folder.reset(::openat(parent, name.c_str(), kFlags));
    }
    if (!folder) {
        const int cause = errno;
        error = cause == ELOOP || cause == ENOTDIR
                    ? "The Trash folder " + path + " is not a folder (it may be a link)."
                    : "Cannot open the Trash folder " + path + ": " + errnoText(cause) + ".";
        return UniqueFd();
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) {
        error = "Cannot examine the Trash folder " + path + ": " + errnoText(errno) + ".";
        return UniqueFd();
    }
    if (!isPrivateStatus(status)) {
        error = "The Trash folder " + path + " is not a private folder of this user.";
        return UniqueFd();
    }
    return folder;
}

// The folders a home Trash lies in; those that are missing are made private, as
// the data folder should be.
bool makeMissingFolders(const std::string& path, std::string& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return true;
    const std::string parent = FileURL(path).deletingLastPathComponent().path();
    if (parent != path && !makeMissingFolders(parent, error))
        return false;
    if (::mkdir(path.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
        error = "Cannot create " + path + ": " + errnoText(errno) + ".";
        return false;
    }
    return true;
}

UniqueFd openHomeTrashParent(const std::string& folder, std::string& error, bool create) {
    const std::string parent = FileURL(folder).deletingLastPathComponent().path();
    if (create && !makeMissingFolders(parent, error))
        return UniqueFd();
    UniqueFd fd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        error = "Cannot open " + parent + ": " + errnoText(errno) + ".";
    return fd;
}

struct OpenTrash {
    UniqueFd files;
    UniqueFd info;
};

// The Trash's "files" and "info", reached with the checks on every folder on the way;
// with `create`, what is missing is made.
std::optional<OpenTrash> openTrash(const TrashLocation& location, std::string& error,
                                   bool create = true) {
    const std::string name = FileURL(location.folder).lastPathComponent();
    UniqueFd parent;
    if (location.topdir.empty()) {
        parent = openHomeTrashParent(location.folder, error, create);
    } else if (isSharedLocation(location)) {
        // Checked again through the descriptor the folder is made in.
        const std::string shared = trashJoined(location.topdir, kSharedTrashName);
        parent.reset(::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!parent || ::fstat(parent.get(), &status) != 0 || !isUsableSharedTrash(status)) {
            error = "The shared Trash " + shared + " cannot be used.";
            parent.reset();
        }
    } else {
        parent.reset(::open(location.topdir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent)
            error = "Cannot open the volume " + location.topdir + ": " + errnoText(errno) + ".";
    }
    if (!parent)
        return std::nullopt;
    UniqueFd trash = openPrivateFolder(parent.get(), name, location.folder, error, create);
    if (!trash)
        return std::nullopt;
    OpenTrash open;
    open.files = openPrivateFolder(trash.get(), "files", location.files, error, create);
    if (!open.files)
        return std::nullopt;
    open.info = openPrivateFolder(trash.get(), "info", location.info, error, create);
    if (!open.info)
        return std::nullopt;
    return open;
}

// The name with `suffix` before its extension, the stem cut (at a character boundary)
// so that the whole takes at most `limit` bytes.
std::string nameWithSuffix(const std::string& name, const std::string& suffix, std::size_t limit) {
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size() &&
                              name.size() - dot <= limit / 2;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string tail = suffix + (hasExtension ? name.substr(dot) : std::string());
    return std::string(utf8PrefixWithin(stem, limit - tail.size())) + tail;
}

// "name", then "stem 2.ext", "stem 3.ext", ..., each cut to leave room for the info
// file's extension.
std::string candidateName(const std::string& name, int attempt) {
    if (attempt == 1 && name.size() <= kMaxTrashedName)
        return name;
    return nameWithSuffix(name, attempt == 1 ? std::string() : " " + std::to_string(attempt),
                          kMaxTrashedName);
}

// "stem <16 hex digits>.ext", drawn from the kernel's random source, so no one can have
// taken it ahead; none when that source cannot be read.
std::optional<std::string> freshName(const std::string& name) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::vector<std::uint8_t> bytes;
    try {
        bytes = secureRandomBytes(8);
    } catch (const Error&) {
        return std::nullopt;
    }
    std::string suffix = " ";
    for (const std::uint8_t byte : bytes) {
        suffix += kDigits[byte >> 4];
        suffix += kDigits[byte & 0x0F];
    }
    return nameWithSuffix(name, suffix, NAME_MAX);
}

std::string deletionDate() {
    const std::time_t now = std::chrono::system_clock::to_time_t(wallNow());
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string trashInfo(const TrashLocation& location, std::string_view itemPath) {
    std::string recorded(itemPath);
    if (!location.topdir.empty()) {
        // Relative to the volume's top, so the volume can be mounted elsewhere.
        recorded = location.topdir == "/" ? recorded.substr(1)
                                          : recorded.substr(location.topdir.size() + 1);
    }
    return "[Trash Info]\nPath=" + trashInfoEncodedPath(recorded) +
           "\nDeletionDate=" + deletionDate() + "\n";
}

// The info file under a name no one holds yet. Empty when the name is taken (by an
// info file or, left over, by an item); `error` says why anything else failed.
UniqueFd claimInfoFile(const OpenTrash& trash, const std::string& infoName,
                       const std::string& candidate, std::string& error, int& errorNumber) {
    UniqueFd info(::openat(trash.info.get(), infoName.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!info) {
        if (errno != EEXIST) {
            errorNumber = errno;
            error = "Cannot write the Trash's record " + infoName + ": " + errnoText(errno) + ".";
        }
        return UniqueFd();
    }
    struct stat existing {};
    if (::fstatat(trash.files.get(), candidate.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        return UniqueFd();
    }
    return info;
}

// The folders on the way to the item's own folder, nearest first, up to "/".
std::vector<std::string> foldersAbove(const std::string& item) {
    std::vector<std::string> folders;
    std::optional<SplitPath> split = splitParentPath(item);
    while (split && (split = splitParentPath(split->parent)))
        folders.push_back(split->parent);
    return folders;
}

// Whether the owner of a file may search every folder from "/" to `folder`, by the
// folders' permission bits for the file's user and group (root may search them all).
bool isReachableBy(const std::string& folder, const struct stat& file) {
    if (file.st_uid == 0)
        return true;
    std::vector<std::string> steps{"/"};
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        if (slash == std::string::npos) {
            if (folder != "/")
                steps.push_back(folder);
            break;
        }
        steps.push_back(folder.substr(0, slash));
    }
    for (const std::string& step : steps) {
        struct stat status {};
        if (::stat(step.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        const mode_t search = status.st_uid == file.st_uid   ? S_IXUSR
                              : status.st_gid == file.st_gid ? S_IXGRP
                                                             : S_IXOTH;
        if ((status.st_mode & search) == 0)
            return false;
    }
    return true;
}

// Another file than the one examined went into the Trash under `candidate` (`moved` is
// its status there): it goes back at once, through the folder it was taken from, under
// its own name or, when that has been taken meanwhile, a fresh one no one can guess.
// When that folder is gone, it goes to the nearest folder on its way that is still
// there, one its owner can reach first, under a fresh name: never a name someone could
// have chosen for it. Its record goes. The move is refused.
TrashResult putBack(const OpenTrash& trash, const std::string& candidate,
                    const std::string& infoName, int folder, const std::string& name,
                    const std::string& item, const std::string& trashedPath,
                    const struct stat& moved) {
    runMoveHook(TrashMoveStage::beforePuttingBack, item);
    const auto moveBack = [&](int into, const std::string& as) {
        return ::renameat2(trash.files.get(), candidate.c_str(), into, as.c_str(),
                           RENAME_NOREPLACE) == 0;
    };
    // Under a fresh name: that name, or none when no fresh name could be used.
    const auto moveBackFresh = [&](int into) -> std::optional<std::string> {
        for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
            const std::optional<std::string> fresh = freshName(name);
            if (!fresh)
                errno = EIO;
            if (!fresh || moveBack(into, *fresh))
                return fresh;
            if (errno != EEXIST)
                break;
        }
        return std::nullopt;
    };
    // Where it went, as the result tells it; empty for its own name.
    std::optional<std::string> where;
    if (moveBack(folder, name)) {
        where = std::string();
    } else if (errno == EEXIST) {
        if (const std::optional<std::string> fresh = moveBackFresh(folder))
            where = " as \"" + *fresh + "\"";
    }
    if (!where) {
        // Its folder is gone, or takes no entry: the folders above it, those its owner
        // can reach first.
        std::vector<NoFollowFolder> reachable;
        std::vector<NoFollowFolder> others;
        for (const std::string& above : foldersAbove(item)) {
            try {
                NoFollowFolder open = NoFollowFolder::open(above);
                (isReachableBy(above, moved) ? reachable : others).push_back(std::move(open));
            } catch (const NoFollowError&) {
            }
        }
        for (std::vector<NoFollowFolder>* group : {&reachable, &others}) {
            for (const NoFollowFolder& above : *group) {
                if (where)
                    break;
                if (const std::optional<std::string> fresh = moveBackFresh(above.descriptor()))
                    where = " in " + above.path() + " as \"" + *fresh + "\"";
            }
        }
    }
    if (where) {
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        TrashResult result =
            failure(item +
                    " changed since it was examined (another file took its place and was put "
                    "back" +
                    *where + "); it was not moved.");
        result.changedAfterCheck = true;
        return result;
    }
    // Its record stays, so it can be put back from the Trash.
    TrashResult result = failure(item +
                                 " changed since it was examined; the file that took its "
                                 "place could not be put back and lies in the Trash as " +
                                 trashedPath + ".");
    result.changedAfterCheck = true;
    return result;
}

}  // namespace

namespace {

// The home Trash's own folder, its data folder's links resolved.
std::string homeTrashFolder() {
    // The data folder's variable counts only when it names an absolute path.
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string written = data != nullptr && data[0] == '/'
                                    ? standardizePath(data)
                                    : trashJoined(homeDirectory(), ".local/share");
    const std::unique_ptr<char, decltype(&free)> resolved(realpath(written.c_str(), nullptr),
                                                          &free);
    return trashJoined(resolved ? standardizePath(resolved.get()) : written, "Trash");
}

// Whether a Trash folder passes the checks a move applies on its way to it (lstat, so a
// link is never taken for the folder): a private folder of this user's, and, in the
// volume's shared Trash, that Trash a real folder with the sticky bit.
bool passesTrashChecks(const TrashLocation& location) {
    return isPrivateFolder(location.folder) &&
           (!isSharedLocation(location) || hasUsableSharedTrash(location.topdir));
}

// The volume top a path names a Trash folder of this user's at, by its text, when its
// component from `start` to `end` is the ".Trash-<uid>" or the ".Trash" (followed by
// "<uid>") of "<top>/.Trash-<uid>" or "<top>/.Trash/<uid>"; none otherwise.
std::optional<std::string> namedVolumeTop(std::string_view path, std::size_t start, std::size_t end,
                                          const std::string& user) {
    const std::string_view component = path.substr(start, end - start);
    const std::string_view next = end < path.size() ? path.substr(end + 1) : std::string_view();
    const bool own = component == volumeTrashName(user);
    const bool shared = component == kSharedTrashName && next.starts_with(user) &&
                        (next.size() == user.size() || next[user.size()] == '/');
    if (!own && !shared)
        return std::nullopt;
    return start <= 1 ? std::string("/") : std::string(path.substr(0, start - 1));
}

bool isVolumeTop(const std::string& folder) {
    const std::vector<std::string> tops = volumeTops();
    return std::find(tops.begin(), tops.end(), folder) != tops.end();
}

}  // namespace

VolumeTrashes VolumeTrashes::home() {
    return VolumeTrashes({}, {locationAt(homeTrashFolder(), {})});
}

VolumeTrashes VolumeTrashes::atTop(std::string_view topdir) {
    const std::string top = standardizePath(topdir);
    return VolumeTrashes(top, {sharedVolumeTrash(top), ownVolumeTrash(top)});
}

std::optional<VolumeTrashes> VolumeTrashes::forItem(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    // The item itself is not followed: a link goes to the Trash of its own volume.
    const FileURL url(path);
    const std::string item =
        url.path() == "/"
            ? url.path()
            : trashJoined(url.deletingLastPathComponent().resolvingSymlinksInPath().path(),
                          url.lastPathComponent());
    VolumeTrashes home = VolumeTrashes::home();
    const std::string homeVolume =
        volumeTopOf(FileURL(home.folders().front().folder).resolvingSymlinksInPath().path());
    const std::string itemVolume = volumeTopOf(item);
    if (itemVolume == homeVolume)
        return home;
    return atTop(itemVolume);
}

std::vector<VolumeTrashes> VolumeTrashes::everyVolume() {
    std::vector<VolumeTrashes> volumes{home()};
    std::vector<std::string> tops = volumeTops();
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    for (const std::string& top : tops)
        volumes.push_back(atTop(top));
    return volumes;
}

std::vector<TrashLocation> VolumeTrashes::writable() const {
    if (isHome() || hasUsableSharedTrash(top_))
        return folders_;
    return {folders_.back()};
}

std::vector<TrashLocation> VolumeTrashes::readable() const {
    std::vector<TrashLocation> readable;
    for (const TrashLocation& location : folders_) {
        if (passesTrashChecks(location))
            readable.push_back(location);
    }
    return readable;
}

bool VolumeTrashes::isTrashItself(std::string_view resolvedPath) const {
    return std::any_of(folders_.begin(), folders_.end(), [&](const TrashLocation& location) {
        return resolvedPath == location.folder || resolvedPath == location.files ||
               resolvedPath == location.info;
    });
}

bool VolumeTrashes::contains(std::string_view resolvedPath) const {
    return std::any_of(folders_.begin(), folders_.end(), [&](const TrashLocation& location) {
        return isAtOrBelowFolder(resolvedPath, location.folder);
    });
}

TrashLocation homeTrash() {
    return VolumeTrashes::home().folders().front();
}

TrashLocation volumeTrash(std::string_view topdir) {
    // The volume's shared Trash first, where it passes the checks; else one of our own.
    return VolumeTrashes::atTop(topdir).writable().front();
}

std::vector<TrashLocation> volumeTrashes(std::string_view topdir) {
    return VolumeTrashes::atTop(topdir).folders();
}

std::vector<std::string> volumeTops() {
    {
        std::lock_guard lock(volumeTopsMutex());
        if (volumeTopsOverride())
            return *volumeTopsOverride();
    }
    return mountTableTops();
}

std::string volumeTopOf(std::string_view resolvedPath) {
    std::string best = "/";
    for (const std::string& top : volumeTops()) {
        if (top.size() > best.size() && isAtOrBelowFolder(resolvedPath, top))
            best = top;
    }
    return best;
}

ScopedVolumeTops::ScopedVolumeTops(std::vector<std::string> tops) {
    for (std::string& top : tops)
        top = standardizePath(top);
    if (std::find(tops.begin(), tops.end(), "/") == tops.end())
        tops.insert(tops.begin(), "/");
    std::lock_guard lock(volumeTopsMutex());
    previous_ = std::exchange(volumeTopsOverride(), std::move(tops));
}

ScopedVolumeTops::~ScopedVolumeTops() {
    std::lock_guard lock(volumeTopsMutex());
    volumeTopsOverride() = std::move(previous_);
}

ScopedTrashMoveHook::ScopedTrashMoveHook(Hook hook) {
    auto installed = std::make_shared<const Hook>(std::move(hook));
    std::lock_guard lock(moveHookMutex());
    previous_ = std::exchange(moveHook(), std::move(installed));
}

ScopedTrashMoveHook::~ScopedTrashMoveHook() {
    std::lock_guard lock(moveHookMutex());
    moveHook() = std::move(previous_);
}

std::optional<TrashLocation> trashFor(std::string_view path) {
    const std::optional<VolumeTrashes> volume = VolumeTrashes::forItem(path);
    if (!volume)
        return std::nullopt;
    return volume->writable().front();
}

std::vector<TrashLocation> trashFolders() {
    std::vector<TrashLocation> folders;
    for (const VolumeTrashes& volume : VolumeTrashes::everyVolume()) {
        for (TrashLocation& location : volume.readable()) {
            const bool known = std::any_of(
                folders.begin(), folders.end(),
                [&](const TrashLocation& seen) { return seen.folder == location.folder; });
            if (!known)
                folders.push_back(std::move(location));
        }
    }
    for (const TrashLocation& location : folders)
        dropOrphanedTrashInfo(location);
    return folders;
}

void dropOrphanedTrashInfo(const TrashLocation& location) {
    // Only a Trash of this user's own, which no one else can have put entries in, reached
    // as a move reaches it.
    const VolumeTrashes volume =
        location.topdir.empty() ? VolumeTrashes::home() : VolumeTrashes::atTop(location.topdir);
    const std::vector<TrashLocation>& known = volume.folders();
    if (std::find(known.begin(), known.end(), location) == known.end())
        return;
    std::string ignored;
    const std::optional<OpenTrash> trash = openTrash(location, ignored, false);
    if (!trash)
        return;
    // The stream owns a descriptor of its own; `info` stays for the removals.
    UniqueFd listing(::dup(trash->info.get()));
    DIR* stream = listing ? ::fdopendir(listing.get()) : nullptr;
    if (stream == nullptr)
        return;
    listing.release();
    struct Closer {
        void operator()(DIR* open) const { ::closedir(open); }
    };
    const std::unique_ptr<DIR, Closer> closer(stream);
    const WallTime now = wallNow();
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name.size() <= kInfoExtension.size() || !name.ends_with(kInfoExtension))
            continue;
        struct stat record {};
        if (::fstatat(trash->info.get(), name.c_str(), &record, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(record.st_mode))
            continue;
        // A move writes its record first: a young one may belong to a move under way.
        const WallTime written = WallTime{} + std::chrono::seconds(record.st_mtim.tv_sec) +
                                 std::chrono::nanoseconds(record.st_mtim.tv_nsec);
        if (now - written < kOrphanedInfoAge)
            continue;
        const std::string item = name.substr(0, name.size() - kInfoExtension.size());
        struct stat status {};
        if (::fstatat(trash->files.get(), item.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT)
            continue;
        ::unlinkat(trash->info.get(), name.c_str(), 0);
    }
}

namespace {

// The path standardised, where it is absolute and could lie in a Trash at all: every
// Trash's folder has a name holding "Trash", and standardising only drops components,
// so a path without that text is in none; most paths a scan asks about.
std::optional<std::string> possibleTrashPath(std::string_view raw) {
    if (raw.find("Trash") == std::string_view::npos)
        return std::nullopt;
    std::string path = standardizePath(raw);
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return path;
}

}  // namespace

bool isInTrash(std::string_view raw) {
    const std::optional<std::string> standardized = possibleTrashPath(raw);
    if (!standardized)
        return false;
    const std::string& path = *standardized;
    if (VolumeTrashes::home().contains(path))
        return true;
    // A volume's Trash counts only at the volume's top, so a folder of that name
    // anywhere else is no Trash. The user id is asked only once a component could name
    // a Trash of a volume: most paths have none.
    std::string user;
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string_view component = std::string_view(path).substr(start, end - start);
        const std::size_t at = start;
        start = end + 1;
        if (!component.starts_with(kSharedTrashName))
            continue;
        if (component == ".Trashes" && end < path.size()) {
            // Below the folder volumes written by other systems keep at their top.
            if (isVolumeTop(at <= 1 ? std::string("/") : path.substr(0, at - 1)))
                return true;
            continue;
        }
        if (user.empty())
            user = sharedTrashUserName();
        const std::optional<std::string> top = namedVolumeTop(path, at, end, user);
        if (top && isVolumeTop(*top) && VolumeTrashes::atTop(*top).contains(path))
            return true;
    }
    return false;
}

bool isTrashFolderItself(std::string_view raw) {
    const std::optional<std::string> standardized = possibleTrashPath(raw);
    if (!standardized)
        return false;
    const std::string& path = *standardized;
    if (VolumeTrashes::home().isTrashItself(path))
        return true;
    // On a volume: "<top>/.Trash-<uid>" or "<top>/.Trash/<uid>", or "files" or "info" in it.
    std::optional<SplitPath> split = splitParentPath(path);
    if (split && (split->name == "files" || split->name == "info"))
        split = splitParentPath(split->parent);
    if (!split)
        return false;
    const std::string user = sharedTrashUserName();
    std::optional<std::string> top;
    if (split->name == volumeTrashName(user)) {
        top = split->parent;
    } else if (const std::optional<SplitPath> shared = splitParentPath(split->parent);
               split->name == user && shared && shared->name == kSharedTrashName) {
        top = shared->parent;
    }
    return top && isVolumeTop(*top) && VolumeTrashes::atTop(*top).isTrashItself(path);
}

TrashResult moveToTrash(std::string_view path, const std::optional<ExpectedEntry>& expected) {
    const std::string written(path);
    if (path.empty() || path.front() != '/')
        return failure("Cannot move \"" + written + "\" to the Trash: it is not an absolute path.");
    const FileURL url(path);
    if (url.path() == "/")
        return failure("The root folder cannot be moved to the Trash.");
    const std::optional<SplitPath> split = splitParentPath(url.path());
    if (!split)
        return failure("Cannot move " + url.path() + " to the Trash: it is not a file name.");
    runMoveHook(TrashMoveStage::beforeOpeningFolder, url.path());
    // Resolving the folder (realpath) would follow a link put in since the check; the
    // walk refuses one instead, and the descriptor keeps the folder that was walked.
    std::optional<NoFollowFolder> folder;
    try {
        folder = NoFollowFolder::open(split->parent);
    } catch (const NoFollowError& error) {
        if (error.errorNumber() == ELOOP)
            return changedFailure(url.path(), "a link is now on the way to it");
        return systemFailure("Cannot move " + url.path() + " to the Trash",
                             error.errorNumber() != 0 ? error.errorNumber() : EIO);
    }
    return moveToTrash(folder->descriptor(), split->name, trashJoined(folder->path(), split->name),
                       expected);
}

TrashResult moveToTrash(int parentFolder, std::string_view name, std::string_view itemPath,
                        const std::optional<ExpectedEntry>& expected) {
    const std::string item = standardizePath(itemPath);
    std::optional<HeldEntry> examined;
    try {
        examined = HeldEntry::open(parentFolder, name);
    } catch (const NoFollowError& error) {
        if (error.errorNumber() == EINVAL)
            return failure("Cannot move " + item + " to the Trash: it is not a file name.");
        return systemFailure("Cannot move " + item + " to the Trash", error.errorNumber());
    }
    if (!examined)
        return systemFailure("Cannot move " + item + " to the Trash", ENOENT);
    if (expected && (examined->status().st_dev != expected->device ||
                     examined->status().st_ino != expected->inode))
        return changedFailure(item, "another file now has its name");
    return moveToTrash(parentFolder, name, item, *examined);
}

TrashResult moveToTrash(int parentFolder, std::string_view name, std::string_view itemPath,
                        const HeldEntry& examined) {
    const std::string item = standardizePath(itemPath);
    const std::string entry(name);
    if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string::npos)
        return failure("Cannot move " + item + " to the Trash: it is not a file name.");
    const struct stat& status = examined.status();
    // A mount point cannot be renamed, and what is mounted there is not the folder's.
    const std::optional<MountPlace> parentMount = mountPlaceOf(parentFolder);
    if (examined.mount().isMountRoot || !parentMount || !parentMount->isSameMount(examined.mount()))
        return failure(item + " is a mount point; it was left in place.", EBUSY);

    const std::optional<VolumeTrashes> volume = VolumeTrashes::forItem(item);
    if (!volume)
        return failure("Cannot move " + item + " to the Trash: it is not an absolute path.");
    if (isInTrash(item))
        return failure(item + " is already in the Trash.");
    for (const TrashLocation& folder : volume->folders()) {
        if (isAtOrBelowFolder(folder.folder, item))
            return failure(item + " holds the Trash and cannot be moved into it.");
    }

    // Renaming a folder carries every file system mounted inside it along, and whatever
    // empties the Trash later would empty those.
    if (S_ISDIR(status.st_mode)) {
        const std::optional<std::vector<std::string>> mounts = mountsInside(examined, item);
        if (!mounts) {
            return failure("Cannot tell whether another file system is mounted inside " + item +
                               " (the mount table cannot be read); it was left in place.",
                           EIO);
        }
        if (!mounts->empty())
            return failure(item + mountsInsideText(*mounts) + "; it was left in place.", EBUSY);
    }

    // The first that can be used: where this user's folder in the shared Trash is not,
    // the volume's own.
    std::string error;
    TrashLocation location;
    std::optional<OpenTrash> trash;
    for (const TrashLocation& candidate : volume->writable()) {
        error.clear();
        trash = openTrash(candidate, error);
        if (trash) {
            location = candidate;
            break;
        }
    }
    if (!trash)
        return failure(error);
    struct stat filesStatus {};
    if (::fstat(trash->files.get(), &filesStatus) == 0 && filesStatus.st_dev != status.st_dev) {
        return failure(item + " is on another volume than its Trash " + location.folder +
                           "; it was not moved.",
                       EXDEV);
    }

    const std::string info = trashInfo(location, item);
    runMoveHook(TrashMoveStage::beforeRename, item);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string candidate = candidateName(entry, attempt);
        const std::string infoName = candidate + std::string(kInfoExtension);
        int errorNumber = 0;
        const UniqueFd infoFile = claimInfoFile(*trash, infoName, candidate, error, errorNumber);
        if (!infoFile) {
            if (!error.empty())
                return failure(error, errorNumber);
            continue;
        }
        // The record goes in one write; a short one fails like an error.
        errno = 0;
        if (::write(infoFile.get(), info.data(), info.size()) !=
                static_cast<ssize_t>(info.size()) ||
            ::fsync(infoFile.get()) != 0) {
            const int cause = errno ? errno : EIO;
            ::unlinkat(trash->info.get(), infoName.c_str(), 0);
            return systemFailure("Cannot write the Trash's record " + infoName, cause);
        }
        if (::renameat2(parentFolder, entry.c_str(), trash->files.get(), candidate.c_str(),
                        RENAME_NOREPLACE) == 0) {
            const std::string trashedPath = location.files + "/" + candidate;
            // The name may have been given to another file since it was examined. What
            // lies in the Trash now (which no one else writes) tells which file moved.
            struct stat moved {};
            if (::fstatat(trash->files.get(), candidate.c_str(), &moved, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                !examined.isSameFile(moved)) {
                return putBack(*trash, candidate, infoName, parentFolder, entry, item, trashedPath,
                               moved);
            }
            TrashResult result;
            result.trashedPath = trashedPath;
            result.infoPath = location.info + "/" + infoName;
            return result;
        }
        const int cause = errno;
        ::unlinkat(trash->info.get(), infoName.c_str(), 0);
        if (cause == EEXIST)
            continue;
        if (cause == EXDEV) {
            return failure(item + " is on another volume than its Trash " + location.folder +
                               "; it was not moved.",
                           EXDEV);
        }
        return systemFailure("Cannot move " + item + " to the Trash", cause);
    }
    return failure("Cannot move " + item + " to the Trash: too many items of that name.");
}

void removeTrashed(std::string_view trashedPath) {
    const std::string path = standardizePath(trashedPath);
    std::optional<TrashLocation> owner;
    for (const VolumeTrashes& volume : VolumeTrashes::everyVolume()) {
        for (const TrashLocation& location : volume.folders()) {
            if (!owner && path.size() > location.files.size() &&
                isPathAtOrBelow(path, location.files))
                owner = location;
        }
    }
    if (!owner)
        throw TrashError(path + " is not an item in the Trash.");
    // Neither the Trash nor anything on the way to it or below it may be a link, or the
    // removal would reach out of the Trash.
    if (!passesTrashChecks(*owner) || !isRealFolder(owner->files))
        throw TrashError("The Trash " + owner->folder + " is not a folder (it may be a link).");
    const std::string rest = path.substr(owner->files.size() + 1);
    if (rest.find('/') != std::string::npos) {
        const std::string parent = FileURL(path).deletingLastPathComponent().path();
        const std::string middle = rest.substr(0, rest.rfind('/'));
        const std::unique_ptr<char, decltype(&free)> resolvedParent(
            realpath(parent.c_str(), nullptr), &free);
        if (!resolvedParent && errno == ENOENT)
            return;  // its folder is gone already, and the item with it
        const std::unique_ptr<char, decltype(&free)> resolvedFiles(
            realpath(owner->files.c_str(), nullptr), &free);
        if (!resolvedParent || !resolvedFiles ||
            std::string(resolvedParent.get()) != trashJoined(resolvedFiles.get(), middle)) {
            throw TrashError(path + " lies behind a link in the Trash; it was not removed.");
        }
    }

    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec)
        throw TrashError("Cannot remove " + path + ": " + ec.message() + ".");
    if (rest.find('/') != std::string::npos)
        return;  // inside a trashed folder: only the top item has a record
    const std::string info = owner->info + "/" + rest + std::string(kInfoExtension);
    if (::unlink(info.c_str()) != 0 && errno != ENOENT)
        throw TrashError("Cannot remove the Trash's record " + info + ": " + errnoText(errno) +
                         ".");
}
std::string trashInfoEncodedPath(std::string_view path) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '_' || byte == '~' || byte == '/';
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace brivane::platform
