#include "platform/fs/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/core/clock.h"
#include "platform/core/errno_text.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/held_entry.h"
#include "platform/text/utf8.h"

namespace brivane::platform {

namespace {

constexpr std::string_view kInfoExtension = ".trashinfo";
// The longest name an item may take in "files", so that its info file's name fits too.
constexpr std::size_t kMaxTrashedName = NAME_MAX - kInfoExtension.size();
constexpr int kMaxNameAttempts = 10'000;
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

std::vector<std::string> mountTableTops() {
    std::vector<std::string> tops{"/"};
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        // "<id> <parent> <major:minor> <root> <mount point> ..."
        std::size_t start = 0;
        for (int field = 0; field < 4 && start != std::string::npos; ++field) {
            start = line.find(' ', start);
            if (start != std::string::npos)
                ++start;
        }
        if (start == std::string::npos)
            continue;
        const std::size_t end = line.find(' ', start);
        const std::string top = decodeMountField(
            std::string_view(line).substr(start, end == std::string::npos ? end : end - start));
        if (!top.empty() && top.front() == '/')
            tops.push_back(standardizePath(top));
    }
    return tops;
}

bool isAtOrBelowFolder(std::string_view path, std::string_view folder) {
    return folder == "/" ? !path.empty() && path.front() == '/' : isPathAtOrBelow(path, folder);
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

bool isPrivateFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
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

// One folder of a Trash, opened without following a link and made when missing. It
// must be this user's and writable by nobody else, or another user could put entries
// (or links) where the trashed items go.
UniqueFd openPrivateFolder(int parent, const std::string& name, const std::string& path,
                           std::string& error, bool create = true) {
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
    if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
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

UniqueFd openHomeTrashParent(const std::string& folder, std::string& error) {
    const std::string parent = FileURL(folder).deletingLastPathComponent().path();
    if (!makeMissingFolders(parent, error))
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

std::optional<OpenTrash> openTrash(const TrashLocation& location, std::string& error) {
    const std::string name = FileURL(location.folder).lastPathComponent();
    UniqueFd parent;
    if (location.topdir.empty()) {
        parent = openHomeTrashParent(location.folder, error);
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
    UniqueFd trash = openPrivateFolder(parent.get(), name, location.folder, error);
    if (!trash)
        return std::nullopt;
    OpenTrash open;
    open.files = openPrivateFolder(trash.get(), "files", location.files, error);
    if (!open.files)
        return std::nullopt;
    open.info = openPrivateFolder(trash.get(), "info", location.info, error);
    if (!open.info)
        return std::nullopt;
    return open;
}

// "name", then "stem 2.ext", "stem 3.ext", ..., each cut (at a character boundary)
// to leave room for the info file's extension.
std::string candidateName(const std::string& name, int attempt) {
    if (attempt == 1 && name.size() <= kMaxTrashedName)
        return name;
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size() &&
                              name.size() - dot <= kMaxTrashedName / 2;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string suffix =
        (attempt == 1 ? std::string() : " " + std::to_string(attempt)) + extension;
    return std::string(utf8PrefixWithin(stem, kMaxTrashedName - suffix.size())) + suffix;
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

// Another file than the one examined went into the Trash under `candidate`: it goes
// back to the folder it came from, under its own name or, when that has been taken
// meanwhile, the first free one after it; its record goes. The move is refused.
TrashResult putBack(const OpenTrash& trash, const std::string& candidate,
                    const std::string& infoName, int folder, const std::string& name,
                    const std::string& item, const std::string& trashedPath) {
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string back = candidateName(name, attempt);
        if (::renameat2(trash.files.get(), candidate.c_str(), folder, back.c_str(),
                        RENAME_NOREPLACE) == 0) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            const std::string where = back == name ? std::string() : " as \"" + back + "\"";
            TrashResult result =
                failure(item +
                        " changed since it was examined (another file took its place and was put "
                        "back" +
                        where + "); it was not moved.");
            result.changedAfterCheck = true;
            return result;
        }
        if (errno != EEXIST)
            break;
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

// The home Trash's own folder: all a test of whether a path lies in it needs.
std::string homeTrashFolder() {
    // The data folder's variable counts only when it names an absolute path.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        const std::string written = standardizePath(data);
        const std::unique_ptr<char, decltype(&free)> resolved(realpath(written.c_str(), nullptr),
                                                              &free);
        const std::string base = resolved ? standardizePath(resolved.get()) : written;
        return trashJoined(base, "Trash");
    }
    return trashJoined(homeDirectory(), ".local/share/Trash");
}

}  // namespace

TrashLocation homeTrash() {
    return locationAt(homeTrashFolder(), {});
}

TrashLocation volumeTrash(std::string_view topdir) {
    const std::string top = standardizePath(topdir);
    // The volume's shared Trash first, where it passes the checks; else one of our own.
    return hasUsableSharedTrash(top) ? sharedVolumeTrash(top) : ownVolumeTrash(top);
}

std::vector<TrashLocation> volumeTrashes(std::string_view topdir) {
    const std::string top = standardizePath(topdir);
    return {sharedVolumeTrash(top), ownVolumeTrash(top)};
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
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    // The item itself is not followed: a link goes to the Trash of its own volume.
    const FileURL url(path);
    const std::string item =
        url.path() == "/"
            ? url.path()
            : trashJoined(url.deletingLastPathComponent().resolvingSymlinksInPath().path(),
                          url.lastPathComponent());
    const TrashLocation home = homeTrash();
    const std::string homeVolume =
        volumeTopOf(FileURL(home.folder).resolvingSymlinksInPath().path());
    const std::string itemVolume = volumeTopOf(item);
    if (itemVolume == homeVolume)
        return home;
    return volumeTrash(itemVolume);
}

std::vector<TrashLocation> trashFolders() {
    std::vector<TrashLocation> folders;
    const TrashLocation home = homeTrash();
    if (isRealFolder(home.folder))
        folders.push_back(home);
    std::vector<std::string> tops = volumeTops();
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    for (const std::string& top : tops) {
        for (TrashLocation& location : volumeTrashes(top)) {
            // Others may make entries in the shared Trash: only a folder there that is
            // this user's alone is read.
            if (location.folder != home.folder && isRealFolder(location.folder) &&
                (!isSharedLocation(location) || isPrivateFolder(location.folder)))
                folders.push_back(std::move(location));
        }
    }
    for (const TrashLocation& location : folders)
        dropOrphanedTrashInfo(location);
    return folders;
}

void dropOrphanedTrashInfo(const TrashLocation& location) {
    std::string ignored;
    const UniqueFd trash(
        ::open(location.folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!trash)
        return;
    // Only a Trash of this user's own, which no one else can have put entries in.
    const UniqueFd files = openPrivateFolder(trash.get(), "files", location.files, ignored, false);
    const UniqueFd info = openPrivateFolder(trash.get(), "info", location.info, ignored, false);
    if (!files || !info)
        return;
    // The stream owns a descriptor of its own; `info` stays for the removals.
    UniqueFd listing(::dup(info.get()));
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
        if (::fstatat(info.get(), name.c_str(), &record, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(record.st_mode))
            continue;
        // A move writes its record first: a young one may belong to a move under way.
        const WallTime written = WallTime{} + std::chrono::seconds(record.st_mtim.tv_sec) +
                                 std::chrono::nanoseconds(record.st_mtim.tv_nsec);
        if (now - written < kOrphanedInfoAge)
            continue;
        const std::string item = name.substr(0, name.size() - kInfoExtension.size());
        struct stat status {};
        if (::fstatat(files.get(), item.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT)
            continue;
        ::unlinkat(info.get(), name.c_str(), 0);
    }
}

bool isInTrash(std::string_view raw) {
    // Every Trash's folder has a name holding "Trash", and standardising only drops
    // components, so a path without that text is in none; most paths a scan asks about.
    if (raw.find("Trash") == std::string_view::npos)
        return false;
    const std::string path = standardizePath(raw);
    if (path.empty() || path.front() != '/')
        return false;
    if (isPathAtOrBelow(path, homeTrashFolder()))
        return true;
    // A volume's Trash counts only at the volume's top, so a folder of that name
    // anywhere else is no Trash. The user id is asked only once a component could name
    // a Trash of a volume: most paths have none.
    std::string user;
    const auto userName = [&]() -> const std::string& {
        if (user.empty())
            user = sharedTrashUserName();
        return user;
    };
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string_view component = std::string_view(path).substr(start, end - start);
        start = end + 1;
        if (!component.starts_with(kSharedTrashName))
            continue;
        const bool ownTrash = component.starts_with(".Trash-") &&
                              component.substr(std::string_view(".Trash-").size()) == userName();
        const bool foreignTrash = component == ".Trashes" && end < path.size();
        // The volume's shared Trash counts from this user's folder in it on.
        const std::string_view next =
            end < path.size() ? std::string_view(path).substr(end + 1) : std::string_view();
        const bool sharedTrash =
            component == kSharedTrashName && next.starts_with(userName()) &&
            (next.size() == userName().size() || next[userName().size()] == '/');
        if (ownTrash || foreignTrash || sharedTrash) {
            const std::size_t top = end - component.size() - 1;
            const std::string topFolder = top == 0 ? std::string("/") : path.substr(0, top);
            const std::vector<std::string> tops = volumeTops();
            if (std::find(tops.begin(), tops.end(), topFolder) != tops.end())
                return true;
        }
    }
    return false;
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

    const std::optional<TrashLocation> chosen = trashFor(item);
    if (!chosen)
        return failure("Cannot move " + item + " to the Trash: it is not an absolute path.");
    if (isInTrash(item))
        return failure(item + " is already in the Trash.");
    if (isAtOrBelowFolder(chosen->folder, item))
        return failure(item + " holds the Trash and cannot be moved into it.");

    std::string error;
    TrashLocation location = *chosen;
    std::optional<OpenTrash> trash = openTrash(location, error);
    if (!trash && isSharedLocation(location)) {
        // This user's folder in the shared Trash is unusable: the volume's own then.
        location = ownVolumeTrash(location.topdir);
        error.clear();
        trash = openTrash(location, error);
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
                return putBack(*trash, candidate, infoName, parentFolder, entry, item, trashedPath);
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
    std::vector<TrashLocation> candidates{homeTrash()};
    for (const std::string& top : volumeTops()) {
        for (TrashLocation& location : volumeTrashes(top))
            candidates.push_back(std::move(location));
    }
    for (const TrashLocation& location : candidates) {
        if (path.size() > location.files.size() && isPathAtOrBelow(path, location.files)) {
            owner = location;
            break;
        }
    }
    if (!owner)
        throw TrashError(path + " is not an item in the Trash.");
    // Neither the Trash nor anything on the way below it may be a link, or the removal
    // would reach out of the Trash.
    if (!isRealFolder(owner->folder) || !isRealFolder(owner->files))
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
