// A folder opened once to look at many entries of it: judging a batch of paths that
// share folders asks every entry's folder the same questions, and each entry is then
// looked up by its name alone, relative to the open folder, instead of by its whole
// path. The answers about the folder are those of the moment it was opened, so one
// lives only as long as one batch of judgements.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/unique_fd.h"

namespace brivane::platform {

class EntryFolder {
  public:
    // The folder at the absolute, standardised `path`, links followed as a lookup of an
    // entry in it by its whole path would follow them; none when it cannot be opened.
    static std::optional<EntryFolder> open(const std::string& path);

    const std::string& path() const { return path_; }

    // The status of the entry `name` (one component) in this folder, a link not followed;
    // none when nothing is there, it cannot be read, or its whole path would be too long
    // to name (as a lookup by that path would fail).
    std::optional<struct stat> entryStatus(std::string_view name) const;

    // Where the entry `name` lies with every link resolved, as
    // FileURL::resolvingSymlinksInPathStrictly gives it for the entry's whole path; `status`
    // is its entryStatus. Only an entry that is no link, in a folder the kernel could name,
    // is answered from the folder; any other is resolved the long way.
    std::optional<std::string> resolvedEntry(std::string_view name,
                                             const std::optional<struct stat>& status) const;

    // Whether this process could remove the entry of this status from the folder, by the
    // rule of isDeletableFile.
    bool mayRemove(const struct stat& entry) const;

    // Whether this process's real user may read the entry `name`, its link followed, as
    // access(R_OK) on its whole path says.
    bool mayRead(std::string_view name) const;

  private:
    EntryFolder() = default;

    std::string entryPath(std::string_view name) const;
    std::size_t entryPathLength(std::string_view name) const;

    std::string path_;
    UniqueFd descriptor_;
    struct stat status_ {};
    bool writable_ = false;
    // The folder's own place with its links resolved, standardised; none when the kernel
    // could not name it.
    std::optional<std::string> resolved_;
};

// A path's place in a batch judged folder by folder: the folder it lies in, opened once
// for every path of the batch in it (none where it cannot be opened, or holds only this
// path, when a lookup of the whole path costs less), and its name there.
struct PathInFolder {
    const EntryFolder* folder = nullptr;
    std::string_view name;
};

// Calls judge(i, place) once for each of the absolute, standardised `paths`, those of
// many folders at a time, on several threads when there are more than `serialLimit`
// in all. At most a few hundred folders are open at once; none stays open afterwards.
void judgeInFolders(const std::vector<std::string_view>& paths, std::size_t serialLimit,
                    const std::function<void(std::size_t, const PathInFolder&)>& judge);

}  // namespace brivane::platform
