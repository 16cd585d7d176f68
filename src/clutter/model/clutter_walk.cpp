#include "clutter/model/clutter_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/unique_fd.h"
#include "scan/filesystem_adapter.h"

namespace brivane {

namespace {

struct ListedEntry {
    std::string name;
    std::optional<FileStatus> status;
};

struct OpenFolder {
    platform::FileURL url;
    platform::UniqueFd fd;
    std::vector<ListedEntry> entries;
    std::size_t next = 0;
};

// The folder's entries, hidden ones left out, sorted by name; none when unreadable.
std::optional<std::vector<ListedEntry>> listFolder(int fd) {
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return std::nullopt;
    }
    std::vector<ListedEntry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.')
            continue;  // hidden, and "." and ".."
        entries.push_back({std::string(name), std::nullopt});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
    for (ListedEntry& entry : entries) {
        struct stat status {};
        if (::fstatat(fd, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            entry.status = fileStatusFrom(status);
    }
    return entries;
}

platform::UniqueFd openFolder(int parentFd, const char* name) {
    return platform::UniqueFd(
        ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

bool isClutterPackageName(std::string_view name) {
    return isPackageFolderName(name);
}

bool walkClutterScope(const ClutterScanScope& scope, const ClutterWalkVisitor& visit) {
    const std::string& rootPath = scope.root.path();
    if (rootPath.empty())
        return false;
    platform::UniqueFd rootFd(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd)
        return false;
    auto rootEntries = listFolder(rootFd.get());
    if (!rootEntries)
        return false;

    // One open folder per level, each entry opened relative to its parent so a swapped
    // parent cannot send the walk elsewhere.
    std::vector<OpenFolder> stack;
    stack.push_back(
        {platform::FileURL(rootPath, true), std::move(rootFd), std::move(*rootEntries)});
    while (!stack.empty()) {
        OpenFolder& folder = stack.back();
        if (folder.next >= folder.entries.size()) {
            stack.pop_back();
            continue;
        }
        ListedEntry& entry = folder.entries[folder.next++];
        const bool isFolder = entry.status && entry.status->isDirectory;
        const platform::FileURL url = folder.url.appendingPathComponent(entry.name, isFolder);
        const ClutterWalkAction action = visit({url, entry.status});
        if (action == ClutterWalkAction::stop)
            return true;
        if (action != ClutterWalkAction::proceed || !scope.recursive || !isFolder ||
            isClutterPackageName(entry.name))
            continue;
        platform::UniqueFd child = openFolder(folder.fd.get(), entry.name.c_str());
        if (!child)
            continue;
        auto childEntries = listFolder(child.get());
        if (!childEntries)
            continue;
        stack.push_back({url, std::move(child), std::move(*childEntries)});
    }
    return true;
}

}  // namespace brivane
