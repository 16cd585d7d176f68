// The desktop's Trash, laid out as the file managers here expect it, so what Brivane
// moves there shows in their Trash and can be put back: the home volume's Trash in
// the data folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), and on every
// other volume the user's folder "<top>/.Trash/<uid>" in the volume's shared Trash
// where that is a sticky real folder, else "<top>/.Trash-<uid>". Each holds the items
// in "files" and, for each, an "info/<name>.trashinfo" saying where it came from and
// when. Scans, the guard's allowed area and every move to the Trash name these
// folders through this one layer.
//
// Nothing here honours dry run: the callers decide whether to call at all.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/fs/held_entry.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane::platform {

struct TrashLocation {
    std::string folder;  // the Trash itself
    std::string files;   // the trashed items
    std::string info;    // "<name>.trashinfo" for each item in `files`
    // The top of the volume this Trash serves; its info files name items relative to
    // it. Empty for the home Trash, whose info files name absolute paths.
    std::string topdir;

    bool operator==(const TrashLocation&) const = default;
};

// Every Trash folder this user may have on one volume, and what each is for: which a
// move writes to, which a reader reads, what lies in one and what is a Trash itself.
// Named by resolved paths (the data folder's links resolved, the volumes' tops as the
// mount table has them), so a path compared with them is compared in its resolved form.
// The move, the scans and the deletion guard all ask this one value.
class VolumeTrashes {
  public:
    // The home volume's Trash, in the data folder of the home HOME names.
    static VolumeTrashes home();
    // This user's Trashes on the volume whose top folder is `topdir`: the user's folder
    // in the volume's shared ".Trash", then ".Trash-<uid>".
    static VolumeTrashes atTop(std::string_view topdir);
    // The value for an item at this absolute path: the home's when the item lies on the
    // home Trash's volume, else its own volume's. The item itself is not followed.
    static std::optional<VolumeTrashes> forItem(std::string_view path);
    // The home's first, then those of each mounted volume.
    static std::vector<VolumeTrashes> everyVolume();

    bool isHome() const { return top_.empty(); }
    // The volume's top; empty for the home's.
    const std::string& top() const { return top_; }
    // Every Trash folder it may have, whether it exists or not.
    const std::vector<TrashLocation>& folders() const { return folders_; }
    // Those a move may write to, in the order it tries them: the shared Trash's folder
    // only where the shared ".Trash" is a real folder (not a link) with the sticky bit.
    std::vector<TrashLocation> writable() const;
    // Those that exist and pass the checks a move applies (a real folder, this user's,
    // written by no one else; a shared ".Trash" real and sticky): what a reader reads.
    std::vector<TrashLocation> readable() const;
    // Whether a resolved path is one of its Trash folders, or the "files" or "info" of
    // one: what may be emptied but never removed whole.
    bool isTrashItself(std::string_view resolvedPath) const;
    // Whether a resolved path is one of its Trash folders or lies in one.
    bool contains(std::string_view resolvedPath) const;

    bool operator==(const VolumeTrashes&) const = default;

  private:
    VolumeTrashes(std::string top, std::vector<TrashLocation> folders)
        : top_(std::move(top)), folders_(std::move(folders)) {}

    std::string top_;
    std::vector<TrashLocation> folders_;
};

// The home volume's Trash, for the home HOME names (the account's home when unset).
TrashLocation homeTrash();
// The Trash of this user on the volume whose top folder is `topdir`: the user's folder
// in the volume's shared ".Trash" where that is a real folder with the sticky bit set,
// else ".Trash-<uid>".
TrashLocation volumeTrash(std::string_view topdir);
// Both Trashes this user may have on the volume, the shared one's folder first, whether
// they exist or not: what readers look in.
std::vector<TrashLocation> volumeTrashes(std::string_view topdir);
// The Trash an item at this absolute path goes to: the home Trash when the item lies
// on the home Trash's volume, else its own volume's. Nothing is made or checked; no
// value for a path that is not absolute.
std::optional<TrashLocation> trashFor(std::string_view path);
// The readable Trash folders (VolumeTrashes::readable) of every volume: the home Trash
// first, then those of the mounted volumes. What a scan of the Trash reads. Each is
// tidied first (dropOrphanedTrashInfo).
std::vector<TrashLocation> trashFolders();
// Removes the info files of a Trash of this user's whose item is not in "files" (left
// by a move that was stopped between writing the record and moving the item). Only
// records older than any move takes are looked at, and nothing in "files" is touched.
// The Trash is reached as a move reaches it, with the same checks on every folder on
// the way (a shared ".Trash" that is a link is not followed).
void dropOrphanedTrashInfo(const TrashLocation& location);

// Whether the path (standardised first, links not resolved) is a Trash or lies in
// one: the home Trash, this user's Trash on a volume, and below the ".Trashes" folder
// that volumes written by other systems carry at their top.
bool isInTrash(std::string_view path);
// Whether the path (standardised first, links not resolved) is one of this user's Trash
// folders itself, on any volume, or the "files" or "info" folder of one.
bool isTrashFolderItself(std::string_view path);

// The tops of the mounted volumes ("/" among them), from the mount table.
std::vector<std::string> volumeTops();
// The top of the volume holding a resolved absolute path: the longest volume top the
// path lies at or below.
std::string volumeTopOf(std::string_view resolvedPath);

// Makes volumeTops() answer `tops` until destroyed, so a test can lay out volumes
// in temporary folders. "/" is added when missing.
class ScopedVolumeTops {
  public:
    explicit ScopedVolumeTops(std::vector<std::string> tops);
    ~ScopedVolumeTops();
    ScopedVolumeTops(const ScopedVolumeTops&) = delete;
    ScopedVolumeTops& operator=(const ScopedVolumeTops&) = delete;

  private:
    std::optional<std::vector<std::string>> previous_;
};

struct TrashResult {
    std::string trashedPath;  // where the item now lies, in the Trash's "files"
    std::string infoPath;     // its info file
    std::string error;        // why it did not move; empty on success
    int errorNumber = 0;      // the system's error number where one caused it
    // The item is no longer what the caller checked: a link is now on the way to it, or
    // another file holds its name, or took its place as it was moved (and was put back).
    // The item did not move; `error` says so.
    bool changedAfterCheck = false;

    bool succeeded() const { return error.empty(); }
};

// Moves the item at this absolute path into its Trash (trashFor). The item's folder is
// opened one component at a time, refusing every link on the way, so a folder swapped
// for a link after the caller's check cannot send the move anywhere else; the item
// itself is moved, never what a link points to. With `expected` (the item as the
// caller checked it, through lstat) the entry must still be that file. The entry is
// held from its check on, and once renamed, what lies in the Trash must be that very
// file (device, inode and type), or it is put back where it came from: under its own
// name when that is free, else under a fresh name no one can guess, and when its folder
// is gone meanwhile, in the nearest folder on its way that is still there (one its
// owner can reach where there is one). Each change refuses the move with
// changedAfterCheck. A mount point is left in place, and so is a folder that holds
// another file system mounted anywhere inside it, which a move would carry along.
// Its info file is written (exclusively) before the move and removed again if the move
// fails. A clash of names gets "name 2.ext", "name 3.ext", ...; nothing in the Trash is
// ever overwritten. A Trash that is missing is made (0700); one that is a link, or not
// this user's private folder, is refused. An item on a volume without a usable Trash
// is an error: it is never copied, nor removed in place of a move.
TrashResult moveToTrash(std::string_view path,
                        const std::optional<ExpectedEntry>& expected = std::nullopt);
// The same for the entry `name` of an open folder (a descriptor the caller opened
// without following links, as the privileged helper does); `itemPath` is its absolute
// resolved path, which chooses the Trash and is recorded in the info file.
TrashResult moveToTrash(int parentFolder, std::string_view name, std::string_view itemPath,
                        const std::optional<ExpectedEntry>& expected = std::nullopt);
// The same for an entry the caller examined and holds (HeldEntry::open of `name`).
TrashResult moveToTrash(int parentFolder, std::string_view name, std::string_view itemPath,
                        const HeldEntry& examined);

// The moments of a move that a test can act at: before the item's folder is opened
// (the caller's check lies behind it), once the entry has been checked, just before it
// is renamed into the Trash, and once another file than the one examined was found to
// have gone into the Trash, just before it is put back.
enum class TrashMoveStage { beforeOpeningFolder, beforeRename, beforePuttingBack };

// Calls `hook` with the stage and the item's path at each stage of every move until
// destroyed, so a test can change the disk exactly between a check and the move.
class ScopedTrashMoveHook {
  public:
    using Hook = std::function<void(TrashMoveStage, const std::string& itemPath)>;
    explicit ScopedTrashMoveHook(Hook hook);
    ~ScopedTrashMoveHook();
    ScopedTrashMoveHook(const ScopedTrashMoveHook&) = delete;
    ScopedTrashMoveHook& operator=(const ScopedTrashMoveHook&) = delete;

  private:
    std::shared_ptr<const Hook> previous_;
};

class TrashError : public Error {
  public:
    using Error::Error;
};

// Removes for good an item in a Trash's "files" (a folder with all it holds; links
// are removed, not followed) and, for an item directly in "files", its info file.
// Throws TrashError for a path outside every Trash's "files" and for what cannot be
// removed.
void removeTrashed(std::string_view trashedPath);

// Percent-encodes everything but letters, digits, "-", ".", "_", "~" and "/", as the
// info files' Path= lines hold a path.
std::string trashInfoEncodedPath(std::string_view path);

}  // namespace brivane::platform
